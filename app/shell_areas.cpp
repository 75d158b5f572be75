/*
 * Keeps the shell's state on the app thread and lets the page read and change it. registerWith
 * publishes the areas as functions that read the members, then binds the operations that alter
 * those members, so a change shows at the next snapshot. startUp opens the database and lets the
 * outcome decide whether repair and tidying run. submitFeedback alone leaves the app thread: a
 * worker sends the report, and the outcome is posted back before the feedback state changes again.
 */
#include "app/shell_areas.h"

#include <exception>

#include "app/page_log.h"
#include "app/state_hub.h"
#include "app/url_policy.h"
#include "common/config.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "common/text.h"
#include "storage/database_service.h"
#include "storage/kv_store.h"
#include "storage/statement_copies.h"
#include "storage/statement_store.h"

namespace kesto {
namespace {

constexpr size_t kFeedbackMaxLength = 5000;

// Counts UTF-16 code units, as the page's text field does when it limits the message.
size_t utf16Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) {
    // A continuation byte (10xxxxxx) adds nothing, and a lead byte from 0xF0 adds two because its
    // character needs a surrogate pair: C3 A9 counts as 1, F0 9F 98 80 as 2.
    if ((c & 0xc0) != 0x80) n += (c >= 0xf0) ? 2 : 1;
  }
  return n;
}

}  // namespace

ShellAreas::ShellAreas(ShellEnvironment env) : env_(std::move(env)), toasts_(env_.appThread) {
  env_.events.navigateTo.listen([this](const NavigateTo& e) {
    if (e.keepHistory) {
      navigation_.setActivePage(e.page);
    } else {
      navigation_.navigateWithoutHistory(e.page);
    }
  });
}

ShellAreas::~ShellAreas() = default;

// The hub reads each snapshot once while it is being added, so the members must already hold
// showable values here.
void ShellAreas::registerWith(OperationRegistry& ops, StateHub& state) {
  state.publish<contract::AppArea>([this] {
    return AppState{status_,     startError_,      kAppVersion,
                    env_.osType, env_.browserMode, !env_.feedbackUrl.empty()};
  });
  state.publish<contract::NavigationArea>([this] { return navigation_.state(); });
  state.publish<contract::ToastArea>([this] { return toasts_.state(); });
  state.publish<contract::FeedbackArea>([this] { return feedback_; });
  registerOperations(ops);
}

void ShellAreas::startUp() {
  // The settings load beside the database; a failure there is logged and leaves the defaults.
  if (env_.loadSettings) env_.loadSettings();
  // A failed start is not passed on to the caller: it becomes Failed plus the text in startError_,
  // which the app area shows.
  try {
    env_.database.initDatabase();
    status_ = StartStatus::Ready;
  } catch (const std::exception& e) {
    status_ = StartStatus::Failed;
    startError_ = e.what();
    log::error("Failed to initialize database:", e.what());
  }
  if (status_ == StartStatus::Ready) {
    // A settings save cut short by a crash may have left the database copies behind.
    if (env_.repairSettingsCopies) env_.repairSettingsCopies();
    // Copies whose statement is gone: a removal that failed, a crash, a restored database.
    try {
      // If the listing throws, no copy is removed; a failed read must not pass for an empty list,
      // which would match no copy at all.
      const std::vector<std::string> ids = listStatementIds(env_.database);
      removeStatementCopiesExcept(env_.dataDir, {ids.begin(), ids.end()});
    } catch (const std::exception& e) {
      log::error("[Import] Could not list the statements to tidy their kept copies:", e.what());
    }
  }
  // Runs even after a failed database start, as it needs just the window and its own store.
  if (HostWindow* window = env_.window) {
    try {
      windowState_ = std::make_unique<WindowStatePersistence>(
          env_.appThread, *window, env_.stores.open("window-state.json"));
      windowState_->start();
    } catch (const std::exception& e) {
      log::error("Failed to initialize window state persistence:", e.what());
    }
  }
}

void ShellAreas::registerOperations(OperationRegistry& ops) {
  using namespace contract;

  ops.on<SetActivePage>([this](const PageArgs& args) { navigation_.setActivePage(args.page); });
  ops.on<NavigateWithoutHistory>(
      [this](const PageArgs& args) { navigation_.navigateWithoutHistory(args.page); });
  ops.on<GoBack>([this] { navigation_.goBack(); });

  ops.on<ShowToast>([this](const ShowToastArgs& args) {
    // Zero passes and a missing duration takes the 5000 ms default; only a negative one is
    // refused.
    if (args.duration && *args.duration < 0) {
      throw Error("A toast's duration cannot be negative");
    }
    const auto duration =
        args.duration ? std::chrono::milliseconds(*args.duration) : Toasts::kDefaultDuration;
    return toasts_.show(args.type, args.message, duration, args.action);
  });
  ops.on<RemoveToast>([this](const ToastIdArgs& args) { toasts_.remove(args.id); });

  ops.on<SetFeedbackModalOpen>([this](const FeedbackModalArgs& args) {
    feedback_.isModalOpen = args.open;
    // Opening the dialog drops the error of the last attempt; closing it leaves the error in
    // place.
    if (feedback_.isModalOpen) feedback_.submitError.reset();
  });
  ops.on<SetFeedbackSubmitting>(
      [this](const FeedbackSubmittingArgs& args) { feedback_.isSubmitting = args.submitting; });
  ops.on<SetFeedbackSubmitError>(
      [this](const FeedbackSubmitErrorArgs& args) { feedback_.submitError = args.error; });
  ops.on<SubmitFeedback>([this](const SubmitFeedbackArgs& args, Reply<SubmitFeedbackResult> done) {
    submitFeedback(args, std::move(done));
  });

  ops.on<OpenUrl>([this](const UrlArgs& args) {
    if (!isOpenableUrl(args.url)) {
      log::line("Refused to open a link that is not http, https, mailto or tel");
      throw Error("This link cannot be opened");
    }
    if (!env_.opener) throw Error("Links cannot be opened here");
    env_.opener->openUrl(args.url);
  });
  ops.on<LogLine>([](const LogLineArgs& args) { log::line(pageLogLine(args.line)); });
}

void ShellAreas::submitFeedback(const contract::SubmitFeedbackArgs& args,
                                Reply<contract::SubmitFeedbackResult> done) {
  // Every check comes before isSubmitting is set, so a refusal leaves the feedback state as it
  // was. A bad email is an ordinary answer with its text, while the other refusals are thrown.
  if (feedback_.isSubmitting) throw Error("A report is already being sent");
  const std::string message = trimWhiteSpace(args.message);
  if (message.empty()) throw Error("The message is empty");
  if (utf16Length(message) > kFeedbackMaxLength) throw Error("The message is too long");
  const std::string email = args.email.value_or("");
  if (auto emailError = feedbackEmailError(email)) {
    done.ok({false, *emailError});
    return;
  }

  FeedbackReport report;
  report.kind = std::string(contract::enumText(args.kind));
  report.message = message;
  if (const std::string trimmed = trimWhiteSpace(email); !trimmed.empty()) report.email = trimmed;
  report.platform = env_.osType;
  report.version = kAppVersion;
  report.installationId = installationId();
  report.activePage = std::string(contract::enumText(navigation_.activePage()));
#ifndef NDEBUG
  report.debugBuild = true;
#endif

  // Set before the work is handed over, so a second call is refused until the posted task clears
  // it.
  feedback_.isSubmitting = true;
  feedback_.submitError.reset();
  // The worker gets its own copies of the URL and the report, so it reads no feedback state.
  const std::string url = env_.feedbackUrl;
  env_.workers.run([this, url, report, done] {
    std::optional<std::string> failure = sendFeedbackReport(url, report);
    env_.appThread.post([this, failure, done] {
      feedback_.isSubmitting = false;
      // A failure leaves isModalOpen alone and puts its text in submitError, not in the answer.
      if (failure) {
        feedback_.submitError = *failure;
        done.ok({false, std::nullopt});
        return;
      }
      feedback_.isModalOpen = false;
      toasts_.show(ToastType::Success, "Thanks, your report is on its way.");
      done.ok({true, std::nullopt});
    });
  });
}

// A stable random identifier of this installation, kept in the cache file.
std::string ShellAreas::installationId() {
  try {
    KeyValueStore& cache = env_.stores.open("cache.json");
    // An entry of another shape counts as missing and is overwritten by a new identifier.
    if (auto entry = cache.get("installation_id");
        entry && entry->is_object() && entry->contains("value") && (*entry)["value"].is_string()) {
      return (*entry)["value"].get<std::string>();
    }
    std::string id = randomUuid();
    cache.set("installation_id", Json{{"value", id}, {"fetchedAtMs", env_.clock.nowMs()}});
    return id;
  } catch (const std::exception& e) {
    log::error("Failed to read cache entry:", e.what());
    // The report still goes out, and the next call tries the cache again.
    return "unknown";
  }
}

}  // namespace kesto
