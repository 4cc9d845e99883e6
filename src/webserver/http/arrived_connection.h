#pragma once
#include <string>

namespace quorvane::http {

// An accepted connection handed on for serving, with what was read from it
// while its request head arrived: the head, whole or past the size limit,
// and whatever came after it in the same reads.
struct ArrivedConnection {
  int fd = -1;
  std::string received = {};
};

}  // namespace quorvane::http
