#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/updater.h"

namespace kesto {

inline constexpr const char* kUpdatePlatformKey = "linux-x86_64";
inline constexpr const char* kManifestInvalid =
    "Could not fetch a valid release JSON from the remote";

// Compares two semantic versions ("1.2.3", "1.2.3-beta.2", a leading "v" and build metadata
// after "+" allowed) by their precedence: negative, zero or positive. None when either is
// not a semantic version.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// Reads a release manifest { version, notes, pub_date, platforms: { <target>: { url,
// signature } } } and gives the release for `target`. Throws kesto::Error with
// kManifestInvalid for text that is not such a manifest (or names no entry for the target),
// and with the updater's own texts when the entry lacks `url` or `signature`.
UpdateRelease parseReleaseManifest(std::string_view body, const std::string& target);

}  // namespace kesto
