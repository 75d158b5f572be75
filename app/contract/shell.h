#pragma once

// The shell's areas (app, navigation, toast, feedback) and the host operations of the page.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contract/record.h"

namespace kesto {

enum class PageId { Dashboard, Transactions, Import, Categories, Settings };
KESTO_ENUM(PageId, (Dashboard, "dashboard"), (Transactions, "transactions"), (Import, "import"),
           (Categories, "categories"), (Settings, "settings"))

enum class StartStatus { Starting, Ready, Failed };
KESTO_ENUM(StartStatus, (Starting, "starting"), (Ready, "ready"), (Failed, "failed"))

// The `app` area: where start-up stands, and what the page needs to know about the host.
struct AppState {
  StartStatus status = StartStatus::Starting;
  std::optional<std::string> error;
  std::string version;
  std::string osType;
  bool browserMode = false;
  bool feedbackEnabled = false;
};
KESTO_RECORD(AppState, status, error, version, osType, browserMode, feedbackEnabled)

// The `navigation` area: the active page and the history the back button walks, oldest first.
struct NavigationState {
  PageId activePage = PageId::Dashboard;
  std::vector<PageId> pageHistory;
};
KESTO_RECORD(NavigationState, activePage, pageHistory)

enum class ToastType { Success, Warning, Error, Info };
KESTO_ENUM(ToastType, (Success, "success"), (Warning, "warning"), (Error, "error"), (Info, "info"))

struct ToastAction {
  std::string label;
  PageId page = PageId::Dashboard;
};
KESTO_RECORD(ToastAction, label, page)

struct Toast {
  std::string id;
  ToastType type = ToastType::Info;
  std::string message;
  std::optional<ToastAction> action;
};
KESTO_RECORD(Toast, id, type, message, action)

// The `toast` area.
struct ToastState {
  std::vector<Toast> toasts;
};
KESTO_RECORD(ToastState, toasts)

// The `feedback` area.
struct FeedbackState {
  bool isModalOpen = false;
  bool isSubmitting = false;
  std::optional<std::string> submitError;
};
KESTO_RECORD(FeedbackState, isModalOpen, isSubmitting, submitError)

namespace contract {

struct AppArea {
  static constexpr std::string_view name = "app";
  using State = AppState;
};
struct NavigationArea {
  static constexpr std::string_view name = "navigation";
  using State = NavigationState;
};
struct ToastArea {
  static constexpr std::string_view name = "toast";
  using State = ToastState;
};
struct FeedbackArea {
  static constexpr std::string_view name = "feedback";
  using State = FeedbackState;
};

struct PageArgs {
  PageId page = PageId::Dashboard;
};
KESTO_RECORD(PageArgs, page)

struct SetActivePage {
  static constexpr std::string_view name = "navigation/setActivePage";
  using Args = PageArgs;
  using Result = Empty;
};
// Changes the page without remembering the one left (the back button skips it).
struct NavigateWithoutHistory {
  static constexpr std::string_view name = "navigation/navigateWithoutHistory";
  using Args = PageArgs;
  using Result = Empty;
};
struct GoBack {
  static constexpr std::string_view name = "navigation/goBack";
  using Args = Empty;
  using Result = Empty;
};

struct ShowToastArgs {
  ToastType type = ToastType::Info;
  std::string message;
  std::optional<int64_t> duration;  // milliseconds; none: the usual five seconds
  std::optional<ToastAction> action;
};
KESTO_RECORD(ShowToastArgs, type, message, duration, action)

// Answers the new toast's id.
struct ShowToast {
  static constexpr std::string_view name = "toast/showToast";
  using Args = ShowToastArgs;
  using Result = std::string;
};

struct ToastIdArgs {
  std::string id;
};
KESTO_RECORD(ToastIdArgs, id)

struct RemoveToast {
  static constexpr std::string_view name = "toast/removeToast";
  using Args = ToastIdArgs;
  using Result = Empty;
};

struct FeedbackModalArgs {
  bool open = false;
};
KESTO_RECORD(FeedbackModalArgs, open)

struct SetFeedbackModalOpen {
  static constexpr std::string_view name = "feedback/setFeedbackModalOpen";
  using Args = FeedbackModalArgs;
  using Result = Empty;
};

struct FeedbackSubmittingArgs {
  bool submitting = false;
};
KESTO_RECORD(FeedbackSubmittingArgs, submitting)

struct SetFeedbackSubmitting {
  static constexpr std::string_view name = "feedback/setFeedbackSubmitting";
  using Args = FeedbackSubmittingArgs;
  using Result = Empty;
};

struct FeedbackSubmitErrorArgs {
  std::optional<std::string> error;
};
KESTO_RECORD(FeedbackSubmitErrorArgs, error)

struct SetFeedbackSubmitError {
  static constexpr std::string_view name = "feedback/setFeedbackSubmitError";
  using Args = FeedbackSubmitErrorArgs;
  using Result = Empty;
};

enum class FeedbackKind { Feedback, Bug };
KESTO_ENUM(FeedbackKind, (Feedback, "feedback"), (Bug, "bug"))

struct SubmitFeedbackArgs {
  FeedbackKind kind = FeedbackKind::Feedback;
  std::string message;
  std::optional<std::string> email;
};
KESTO_RECORD(SubmitFeedbackArgs, kind, message, email)

// `sent` is false when the address was refused (with `emailError`) or sending failed (the
// feedback area's `submitError` says why).
struct SubmitFeedbackResult {
  bool sent = false;
  std::optional<std::string> emailError;
};
KESTO_RECORD(SubmitFeedbackResult, sent, emailError)

struct SubmitFeedback {
  static constexpr std::string_view name = "feedback/submitFeedback";
  using Args = SubmitFeedbackArgs;
  using Result = SubmitFeedbackResult;
};

struct UrlArgs {
  std::string url;
};
KESTO_RECORD(UrlArgs, url)

// Opens an http, https, mailto or tel link in the user's browser.
struct OpenUrl {
  static constexpr std::string_view name = "host/openUrl";
  using Args = UrlArgs;
  using Result = Empty;
};

struct LogLineArgs {
  std::string line;
};
KESTO_RECORD(LogLineArgs, line)

// Writes one line of the page's to the core's log.
struct LogLine {
  static constexpr std::string_view name = "app/log";
  using Args = LogLineArgs;
  using Result = Empty;
};

using ShellAreaList = List<AppArea, NavigationArea, ToastArea, FeedbackArea>;
using ShellOperationList = List<SetActivePage, NavigateWithoutHistory, GoBack, ShowToast,
                                RemoveToast, SetFeedbackModalOpen, SetFeedbackSubmitting,
                                SetFeedbackSubmitError, SubmitFeedback, OpenUrl, LogLine>;

}  // namespace contract
}  // namespace kesto
