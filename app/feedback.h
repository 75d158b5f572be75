#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kesto {

struct FeedbackReport {
  std::string kind;  // "feedback" or "bug"
  std::string message;
  std::optional<std::string> email;
  std::string platform;
  std::string version;
  std::string installationId;
  std::string activePage;
  bool debugBuild = false;
};

inline constexpr const char* kFeedbackEmailError = "That doesn't look like an email address.";
inline constexpr const char* kFeedbackNotEnabled = "Feedback isn't switched on for this build yet.";
inline constexpr const char* kFeedbackUnreachable =
    "Couldn't reach the AI service. Check your internet connection.";
inline constexpr const char* kFeedbackFailed = "Couldn't send your report. Try again in a moment.";

// Checks the dialog's fields: the e-mail error text for a non-empty trimmed address without
// "@", else none.
std::optional<std::string> feedbackEmailError(const std::string& email);

// Sends one report to the feedback service (blocking; run on a worker). Returns none on
// success, else the user's message for the failure. An empty service address means feedback
// is not switched on for this build.
std::optional<std::string> sendFeedbackReport(const std::string& serviceUrl,
                                              const FeedbackReport& report);

}  // namespace kesto
