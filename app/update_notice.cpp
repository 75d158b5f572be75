/*
 * Fetches a notice about the running version from a service, decides what the user interface shows
 * for it, and turns download events into percentages. fetchUpdateNotice sends the request and
 * passes the JSON to UpdateNotice::fromJson, which throws on malformed fields. presentUpdateNotice
 * then combines the notice with the dismissed version and the install stage, without changing any
 * state. DownloadPercentages works apart from these and keeps running totals between events.
 */
#include "app/update_notice.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/error.h"
#include "common/http_client.h"

namespace kesto {
namespace {

// Unlike a missing or null field, which gives no value, an empty string counts as present and is
// returned as such.
std::optional<std::string> optionalText(const Json& json, const char* field) {
  if (!json.contains(field) || json[field].is_null()) return std::nullopt;
  if (!json[field].is_string()) {
    throw Error(std::string("The notice field \"") + field + "\" must be a text or null");
  }
  return json[field].get<std::string>();
}

// The severity may be a number or a name: 2 and "Optional" mean the same. Names are
// case-sensitive, and a floating-point 2.0 matches neither branch, so it ends in the error below.
NoticeSeverity severityFrom(const Json& value) {
  if (value.is_number_integer()) {
    switch (value.get<int64_t>()) {
      case 1:
        return NoticeSeverity::None;
      case 2:
        return NoticeSeverity::Optional;
      case 3:
        return NoticeSeverity::Required;
      default:
        break;
    }
  } else if (value.is_string()) {
    const std::string name = value.get<std::string>();
    if (name == "None") return NoticeSeverity::None;
    if (name == "Optional") return NoticeSeverity::Optional;
    if (name == "Required") return NoticeSeverity::Required;
  }
  throw Error("The notice has no valid severity");
}

std::string percentEncode(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would be invalid for isalnum and would give a
  // negative index into kHex. UTF-8 text is encoded byte by byte, so "é" becomes "%C3%A9", and the
  // plus in "1.0.0+5" becomes "%2B".
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace

// Identifies a notice for dismissal. When the notice names no version, the running version stands
// in, so such a dismissal stops matching once the program's version changes.
std::string UpdateNotice::versionKey(const std::string& runningVersion) const {
  if (latestVersion) return *latestVersion;
  if (minimumVersion) return *minimumVersion;
  return runningVersion;
}

UpdateNotice UpdateNotice::fromJson(const Json& json) {
  if (!json.is_object() || !json.contains("severity")) throw Error("The notice is not a record");
  UpdateNotice notice;
  notice.severity = severityFrom(json["severity"]);
  notice.title = optionalText(json, "title");
  notice.message = optionalText(json, "message");
  notice.latestVersion = optionalText(json, "latestVersion");
  notice.minimumVersion = optionalText(json, "minimumVersion");
  notice.url = optionalText(json, "url");
  notice.ctaLabel = optionalText(json, "ctaLabel");
  // An absent or null value leaves the default set by UpdateNotice in place.
  if (json.contains("dismissible") && !json["dismissible"].is_null()) {
    if (!json["dismissible"].is_boolean())
      throw Error("The notice field \"dismissible\" must be a boolean");
    notice.dismissible = json["dismissible"].get<bool>();
  }
  return notice;
}

UpdateNotice fetchUpdateNotice(const std::string& serviceUrl, const std::string& appVersion,
                               const std::string& platform) {
  HttpRequest request;
  // A service address that already has a query is extended with "&" instead of starting a second
  // one.
  request.url = serviceUrl + (serviceUrl.find('?') == std::string::npos ? "?" : "&") +
                "app_version=" + percentEncode(appVersion) + "&platform=" + percentEncode(platform);
  request.headers.emplace_back("Accept", "application/json");
  request.connectTimeout = std::chrono::seconds(10);
  request.totalTimeout = std::chrono::seconds(20);
  request.followRedirects = true;
  request.purpose = "Update notice";
  const HttpResponse response = httpSend(request);
  // Only 200 counts as an answer; even another success status such as 204 is an error.
  if (response.status != 200) {
    throw Error("The notice service answered with status " + std::to_string(response.status));
  }
  const Json body = Json::parse(response.body, nullptr, false);
  if (body.is_discarded()) throw Error("The notice service did not answer with JSON");
  return UpdateNotice::fromJson(body);
}

UpdateNoticeView presentUpdateNotice(const std::optional<UpdateNotice>& notice,
                                     const std::optional<std::string>& dismissedVersion,
                                     UpdateStage installStage, int64_t percentComplete,
                                     bool canInstallByItself, const std::string& runningVersion) {
  UpdateNoticeView view;
  // Without a notice the default view is returned, whatever the install stage.
  if (!notice) return view;
  const bool required = notice->severity == NoticeSeverity::Required;
  view.showOverlay = required;
  // An empty dismissedVersion differs from every key, so the banner shows until something is
  // dismissed. A new latestVersion changes the key and brings the banner back. Required notices
  // ignore dismissal, and severity None shows neither overlay nor banner, though the texts below
  // are still filled in.
  view.showBanner = notice->severity == NoticeSeverity::Optional &&
                    dismissedVersion != notice->versionKey(runningVersion);

  if (notice->title) {
    view.title = *notice->title;
  } else if (required) {
    view.title = "This version of Kesto is no longer supported.";
  } else if (notice->latestVersion) {
    view.title = "Version " + *notice->latestVersion + " is available.";
  } else {
    view.title = "A new version of Kesto is available.";
  }
  view.message = notice->message;

  // Progress of an installation takes precedence over the notice's own ctaLabel, which applies
  // only in the remaining stages, including Failed.
  if (installStage == UpdateStage::Checking) {
    view.actionLabel = "Checking…";
  } else if (installStage == UpdateStage::Downloading) {
    view.actionLabel = "Downloading… " + std::to_string(percentComplete) + "%";
  } else if (installStage == UpdateStage::Installed) {
    view.actionLabel = "Restart to finish";
  } else if (notice->ctaLabel) {
    view.actionLabel = *notice->ctaLabel;
  } else {
    view.actionLabel = canInstallByItself ? "Download and install" : "Get the update";
  }
  // The action needs something to do: either an installation by the program itself or a url to
  // offer.
  view.showAction = canInstallByItself || notice->url.has_value();
  view.actionDisabled =
      installStage == UpdateStage::Checking || installStage == UpdateStage::Downloading;
  view.showDismiss = !required && notice->dismissible;
  // After a failure the action stays enabled, so the user can try again beside this line.
  if (installStage == UpdateStage::Failed) view.statusLine = "Could not check for updates.";
  return view;
}

std::optional<int> DownloadPercentages::next(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      // An unknown length is stored as 0, which Progress takes as the sign that no percentage can
      // be worked out. Resetting both totals lets the same object follow another download.
      total_ = event.contentLength.value_or(0);
      received_ = 0;
      return 0;
    case DownloadEvent::Kind::Progress: {
      // Chunks are added up, so each event must carry only its own bytes: 512 and then 512 of 2048
      // give 25 and 50.
      received_ += event.chunkLength;
      if (total_ == 0) return std::nullopt;
      const double percent =
          std::round(static_cast<double>(received_) / static_cast<double>(total_) * 100.0);
      // The cap covers more bytes than announced: 1100 of 1000 would otherwise give 110. Rounding
      // can also reach 100 before Finished, as with 995 of 1000.
      return static_cast<int>(std::min(percent, 100.0));
    }
    case DownloadEvent::Kind::Finished:
      return 100;
  }
  return std::nullopt;
}

}  // namespace kesto
