#pragma once

#include <stdexcept>
#include <string>

namespace kesto {

// Every failure in the core is an error carrying a text. The texts "NO_API_KEY" and
// "NETWORK_ERROR" act as codes; every other text reaches the log, and the user sees the
// calling feature's own message.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace kesto
