#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/updater.h"

namespace kesto {

// The manifest's key for bundles of this build: "linux-" and the processor architecture
// the program was compiled for, spelt as `uname -m` spells it.
#if defined(__x86_64__)
#define KESTO_UPDATE_ARCHITECTURE "x86_64"
#elif defined(__aarch64__)
#define KESTO_UPDATE_ARCHITECTURE "aarch64"
#elif defined(__i386__)
#define KESTO_UPDATE_ARCHITECTURE "i686"
#elif defined(__arm__)
#define KESTO_UPDATE_ARCHITECTURE "armv7"
#elif defined(__riscv) && __riscv_xlen == 64
#define KESTO_UPDATE_ARCHITECTURE "riscv64"
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KESTO_UPDATE_ARCHITECTURE "ppc64le"
#elif defined(__s390x__)
#define KESTO_UPDATE_ARCHITECTURE "s390x"
#elif defined(__loongarch64)
#define KESTO_UPDATE_ARCHITECTURE "loongarch64"
#else
#error "No update platform key is known for this processor architecture"
#endif
inline constexpr const char* kUpdatePlatformKey = "linux-" KESTO_UPDATE_ARCHITECTURE;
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
