/*
 * Checks a feedback form's address and posts the finished report as JSON to the configured
 * service. The send blocks until the HTTP call ends and turns each result into either nothing, for
 * success, or a text to show the user. Technical details go to the log only.
 */
#include "app/feedback.h"

#include <exception>

#include "common/error.h"
#include "common/http_client.h"
#include "common/json.h"
#include "common/log.h"
#include "common/text.h"

namespace kesto {

std::optional<std::string> feedbackEmailError(const std::string& email) {
  const std::string trimmed = trimWhiteSpace(email);
  if (!trimmed.empty() && trimmed.find('@') == std::string::npos) return kFeedbackEmailError;
  return std::nullopt;
}

std::optional<std::string> sendFeedbackReport(const std::string& serviceUrl,
                                              const FeedbackReport& report) {
  if (serviceUrl.empty()) {
    log::error("[Feedback] Failed to send report:", "no feedback service is configured");
    return kFeedbackNotEnabled;
  }
  // The email key is present even without an address, as an explicit null.
  OrderedJson body = {
      {"kind", report.kind},
      {"message", report.message},
      {"email", report.email ? OrderedJson(*report.email) : OrderedJson(nullptr)},
      {"platform", report.platform},
      {"version", report.version},
      {"metadata",
       {{"installationId", report.installationId},
        {"activePage", report.activePage},
        {"debugBuild", report.debugBuild}}},
  };
  HttpRequest request;
  request.method = "POST";
  request.url = serviceUrl;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = toJsonText(body);
  request.followRedirects = true;
  request.purpose = "Feedback";
  try {
    const HttpResponse response = httpSend(request);
    if (response.status >= 200 && response.status < 300) return std::nullopt;
    log::error("[Feedback] Failed to send report:",
               "HTTP " + std::to_string(response.status) + ": " + response.body);
    // The service says so when feedback is not enabled for this build.
    const Json reply = Json::parse(response.body, nullptr, false);
    // Parsing with exceptions off turns a body that is not JSON into a value that is_object()
    // rejects. A 404 counts as disabled whatever its body says, while a 500 does so only when its
    // error field is "feedback_disabled".
    const bool disabled = response.status == 404 ||
                          (reply.is_object() && reply.value("error", "") == "feedback_disabled");
    return disabled ? kFeedbackNotEnabled : kFeedbackFailed;
  } catch (const Error& e) {
    log::error("[Feedback] Failed to send report:", e.what());
    // Only this exact error text means the service was not reached; other errors get the general
    // message.
    return std::string(e.what()) == "NETWORK_ERROR" ? kFeedbackUnreachable : kFeedbackFailed;
  }
}

}  // namespace kesto
