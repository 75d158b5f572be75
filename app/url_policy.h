#pragma once

#include <string>

namespace kesto {

// Only these schemes are handed to the system's default handler: http:, https:, mailto:,
// tel: (compared without regard to case). Control characters are refused outright.
bool isOpenableUrl(const std::string& url);

}  // namespace kesto
