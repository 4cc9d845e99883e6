#pragma once
#include <stdexcept>
#include <string>

namespace quorvane {

// A failure that is not a refusal of the request but whose message is already
// a sentence for the user, shown unchanged: the API answers it with 502, a
// download's job carries it as its error.
class UserFacingFailure : public std::runtime_error {
 public:
  explicit UserFacingFailure(const std::string& sentence) : std::runtime_error(sentence) {}
};

}  // namespace quorvane
