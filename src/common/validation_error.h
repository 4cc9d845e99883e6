#pragma once
#include <stdexcept>
#include <string>

namespace quorvane {

// A refusal whose message is a sentence for the user, shown unchanged
// (the API answers it with 400).
class ValidationError : public std::runtime_error {
 public:
  explicit ValidationError(const std::string& sentence) : std::runtime_error(sentence) {}
};

}  // namespace quorvane
