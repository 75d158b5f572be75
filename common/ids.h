#pragma once

#include <string>

namespace kesto {

// A random (version 4) UUID in its 36-character text form.
std::string randomUuid();
// `bytes` random bytes as lower-case hexadecimal.
std::string randomHex(std::size_t bytes);

}  // namespace kesto
