/*
 * Orders version strings by semantic-version precedence and turns the JSON text of a release
 * manifest into an UpdateRelease for one target. Both public functions rely on parseSemVer, which
 * rejects malformed text up front so that the comparison helpers can count on well-formed parts.
 * compareVersions reports bad input as an empty result, while parseReleaseManifest throws Error.
 */
#include "app/update_manifest.h"

#include <charconv>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace kesto {
namespace {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  // These views point into the text given to parseSemVer, so that text must outlive the SemVer. An
  // empty vector marks a plain release.
  std::vector<std::string_view> preRelease;
};

bool isNumeric(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Accepts "0" and "10" but not "", "01" or a value too large for 64 bits, for which from_chars
// reports an error.
std::optional<uint64_t> number(std::string_view s) {
  if (!isNumeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2", and an empty input gives one empty
// piece. Callers depend on this to detect missing parts.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<SemVer> parseSemVer(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // The build metadata has to go before the search for a dash, or "1.0.0+a-b" would be read as
  // having a pre-release "b".
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    text = text.substr(0, plus);  // build metadata plays no part in precedence
  }
  SemVer v;
  std::string_view core = text;
  // Only the first dash separates: "1.0.0-rc-1.2" has the identifiers "rc-1" and "2". A trailing
  // dash, as in "1.0.0-", yields one empty identifier and is rejected.
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    v.preRelease = split(text.substr(dash + 1), '.');
    for (std::string_view id : v.preRelease) {
      if (id.empty() ||
          id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") !=
              std::string_view::npos ||
          (isNumeric(id) && !number(id))) {
        return std::nullopt;
      }
    }
  }
  const auto parts = split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  const auto major = number(parts[0]), minor = number(parts[1]), patch = number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compareIdentifiers(std::string_view a, std::string_view b) {
  const bool an = isNumeric(a), bn = isNumeric(b);
  if (an && bn) {
    // Dereferencing is valid because parseSemVer has already refused numeric identifiers that
    // number() cannot convert. Comparing values puts "2" before "11", which a text comparison
    // would reverse.
    const uint64_t x = *number(a), y = *number(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// An absent field and an explicit null both become "", so the caller cannot tell them apart; a
// value of another type makes the whole manifest invalid.
std::string optionalText(const Json& object, const char* field) {
  if (!object.contains(field) || object[field].is_null()) return "";
  if (!object[field].is_string()) throw Error(kManifestInvalid);
  return object[field].get<std::string>();
}

}  // namespace

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  const auto x = parseSemVer(a), y = parseSemVer(b);
  if (!x || !y) return std::nullopt;
  for (auto [p, q] : {std::pair{x->major, y->major}, std::pair{x->minor, y->minor},
                      std::pair{x->patch, y->patch}}) {
    if (p != q) return p < q ? -1 : 1;
  }
  // A pre-release ranks below its release.
  if (x->preRelease.empty() || y->preRelease.empty()) {
    // Equal emptiness here means that both are releases with the same core, hence 0.
    if (x->preRelease.empty() == y->preRelease.empty()) return 0;
    return x->preRelease.empty() ? 1 : -1;
  }
  for (size_t i = 0; i < x->preRelease.size() && i < y->preRelease.size(); ++i) {
    if (const int c = compareIdentifiers(x->preRelease[i], y->preRelease[i]); c != 0) return c;
  }
  // All shared identifiers are equal, so the longer list wins: "1.0.0-alpha" ranks below
  // "1.0.0-alpha.1".
  if (x->preRelease.size() == y->preRelease.size()) return 0;
  return x->preRelease.size() < y->preRelease.size() ? -1 : 1;
}

UpdateRelease parseReleaseManifest(std::string_view body, const std::string& target) {
  // With exceptions turned off, a syntax error gives a discarded value, which the next check turns
  // into the manifest's own error. The checks run left to right, and each key is tested with
  // contains before the const object is indexed, since indexing a missing key there is not
  // allowed.
  const Json manifest = Json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("version") ||
      !manifest["version"].is_string() || !parseSemVer(manifest["version"].get<std::string>()) ||
      !manifest.contains("platforms") || !manifest["platforms"].is_object()) {
    throw Error(kManifestInvalid);
  }
  const Json& platforms = manifest["platforms"];
  if (!platforms.contains(target) || !platforms[target].is_object()) throw Error(kManifestInvalid);
  const Json& entry = platforms[target];

  UpdateRelease release;
  // Kept as written, so a leading "v" or build metadata stays in the release's version.
  release.version = manifest["version"].get<std::string>();
  release.notes = optionalText(manifest, "notes");
  release.date = optionalText(manifest, "pub_date");
  if (!entry.contains("signature") || !entry["signature"].is_string()) {
    throw Error("the `signature` field was not set on the updater response");
  }
  if (!entry.contains("url") || !entry["url"].is_string()) {
    throw Error("the `url` field was not set on the updater response");
  }
  release.signature = entry["signature"].get<std::string>();
  release.url = entry["url"].get<std::string>();
  return release;
}

}  // namespace kesto
