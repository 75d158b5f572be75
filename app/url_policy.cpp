/*
 * Decides whether an address may be opened, by its characters, its scheme and what follows the
 * scheme.
 */
#include "app/url_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace kesto {

bool isOpenableUrl(const std::string& url) {
  // Read as unsigned, UTF-8 bytes above 0x7f do not turn negative and fall below 0x20.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    return false;
  }
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
  if (std::find(kAllowed.begin(), kAllowed.end(), scheme) == kAllowed.end()) return false;
  // A web address needs a host after "//".
  if (scheme == "http" || scheme == "https") {
    return url.size() > colon + 3 && url.compare(colon + 1, 2, "//") == 0;
  }
  return url.size() > colon + 1;
}

}  // namespace kesto
