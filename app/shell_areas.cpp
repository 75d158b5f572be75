#include "app/shell_areas.h"

#include <exception>

#include "app/app_core.h"
#include "app/page_log.h"
#include "app/settings_currency.h"
#include "app/url_policy.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "common/text.h"
#include "storage/database_service.h"
#include "storage/kv_store.h"
#include "storage/settings_store.h"
#include "storage/statement_copies.h"
#include "storage/statement_store.h"

namespace kesto {
namespace {

constexpr size_t kFeedbackMaxLength = 5000;

PageId pageArg(const Json& args) {
  const std::string text = argString(args, "page");
  if (auto page = parsePageId(text)) return *page;
  throw Error("Unknown page: " + text);
}

std::optional<ToastAction> toastActionArg(const Json& args) {
  if (!args.contains("action") || args["action"].is_null()) return std::nullopt;
  const Json& action = args["action"];
  return ToastAction{argString(action, "label"), pageArg(action)};
}

// Counts UTF-16 code units, as the page's text field does when it limits the message.
size_t utf16Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xc0) != 0x80) n += (c >= 0xf0) ? 2 : 1;
  }
  return n;
}

}  // namespace

ShellAreas::ShellAreas(AppCore& core) : core_(core), toasts_(core.executor()) {}

ShellAreas::~ShellAreas() = default;

void ShellAreas::registerAll() {
  StateHub& state = core_.state();
  state.addArea("app", [this] {
    return Json{{"status", status_.status},
                {"error", status_.error ? Json(*status_.error) : Json(nullptr)},
                {"version", kAppVersion},
                {"osType", core_.host().osType},
                {"browserMode", core_.host().browserMode},
                {"feedbackEnabled", !core_.config().feedbackUrl.empty()}};
  });
  state.addArea("navigation", [this] { return navigation_.toJson(); });
  state.addArea("toast", [this] { return toasts_.toJson(); });
  state.addArea("feedback", [this] { return feedback_.toJson(); });
  registerOperations();
}

void ShellAreas::startUp() {
  // The settings load beside the database; a failure there is logged by the operation itself
  // and leaves the defaults.
  core_.registry().invoke("settings/load", Json::object(), Completion([](bool ok, Json error) {
                            if (!ok) log::error("Failed to load settings:", toJsonText(error));
                          }));
  try {
    core_.database().initDatabase();
    status_.status = "ready";
  } catch (const std::exception& e) {
    status_.status = "failed";
    status_.error = e.what();
    log::error("Failed to initialize database:", e.what());
  }
  if (status_.status == "ready") {
    // A settings save cut short by a crash may have left the database copies behind.
    try {
      restoreSettingsMirror(core_.stores(), core_.database(), isBaseCurrencyChoice);
    } catch (const std::exception& e) {
      log::error("[Settings] Could not bring the database settings up to date:", e.what());
    }
    // Copies whose statement is gone: a removal that failed, a crash, a restored database.
    try {
      const std::vector<std::string> ids = listStatementIds(core_.database());
      removeStatementCopiesExcept(core_.config().dataDir, {ids.begin(), ids.end()});
    } catch (const std::exception& e) {
      log::error("[Import] Could not list the statements to tidy their kept copies:", e.what());
    }
  }
  if (HostWindow* window = core_.host().window) {
    try {
      windowState_ = std::make_unique<WindowStatePersistence>(
          core_.executor(), *window, core_.stores().open("window-state.json"));
      windowState_->start();
    } catch (const std::exception& e) {
      log::error("Failed to initialize window state persistence:", e.what());
    }
  }
}

void ShellAreas::registerOperations() {
  OperationRegistry& ops = core_.registry();

  ops.addSync("navigation/setActivePage", [this](const Json& args) {
    navigation_.setActivePage(pageArg(args));
    return Json(nullptr);
  });
  ops.addSync("navigation/navigateWithoutHistory", [this](const Json& args) {
    navigation_.navigateWithoutHistory(pageArg(args));
    return Json(nullptr);
  });
  ops.addSync("navigation/goBack", [this](const Json&) {
    navigation_.goBack();
    return Json(nullptr);
  });

  ops.addSync("toast/showToast", [this](const Json& args) {
    const auto type = parseToastType(argString(args, "type"));
    if (!type) throw Error("Unknown toast type: " + args["type"].get<std::string>());
    auto duration = Toasts::kDefaultDuration;
    if (args.contains("duration") && !args["duration"].is_null()) {
      if (!args["duration"].is_number() || args["duration"].get<double>() < 0) {
        throw Error("Argument \"duration\" must be a number of milliseconds");
      }
      duration = std::chrono::milliseconds(args["duration"].get<int64_t>());
    }
    return Json(toasts_.show(*type, argString(args, "message"), duration, toastActionArg(args)));
  });
  ops.addSync("toast/removeToast", [this](const Json& args) {
    toasts_.remove(argString(args, "id"));
    return Json(nullptr);
  });

  ops.addSync("feedback/setFeedbackModalOpen", [this](const Json& args) {
    feedback_.isModalOpen = argBool(args, "open");
    if (feedback_.isModalOpen) feedback_.submitError.reset();
    return Json(nullptr);
  });
  ops.addSync("feedback/setFeedbackSubmitting", [this](const Json& args) {
    feedback_.isSubmitting = argBool(args, "submitting");
    return Json(nullptr);
  });
  ops.addSync("feedback/setFeedbackSubmitError", [this](const Json& args) {
    if (args.contains("error") && args["error"].is_string()) {
      feedback_.submitError = args["error"].get<std::string>();
    } else {
      feedback_.submitError.reset();
    }
    return Json(nullptr);
  });
  ops.add("feedback/submitFeedback",
          [this](const Json& args, Completion done) { submitFeedback(args, std::move(done)); });

  ops.addSync("host/openUrl", [this](const Json& args) {
    const std::string url = argString(args, "url");
    if (!isOpenableUrl(url)) {
      log::line("Refused to open a link that is not http, https, mailto or tel");
      throw Error("This link cannot be opened");
    }
    if (!core_.host().opener) throw Error("Links cannot be opened here");
    core_.host().opener->openUrl(url);
    return Json(nullptr);
  });
  ops.addSync("app/log", [](const Json& args) {
    log::line(pageLogLine(argString(args, "line")));
    return Json(nullptr);
  });
}

void ShellAreas::submitFeedback(const Json& args, Completion done) {
  if (feedback_.isSubmitting) throw Error("A report is already being sent");
  const std::string kind = argString(args, "kind");
  if (kind != "feedback" && kind != "bug") throw Error("Unknown report kind: " + kind);
  const std::string message = trimWhiteSpace(argString(args, "message"));
  if (message.empty()) throw Error("The message is empty");
  if (utf16Length(message) > kFeedbackMaxLength) throw Error("The message is too long");
  const std::string email = args.contains("email") && args["email"].is_string()
                                ? args["email"].get<std::string>()
                                : std::string();
  if (auto emailError = feedbackEmailError(email)) {
    done.ok({{"sent", false}, {"emailError", *emailError}});
    return;
  }

  FeedbackReport report;
  report.kind = kind;
  report.message = message;
  if (const std::string trimmed = trimWhiteSpace(email); !trimmed.empty()) report.email = trimmed;
  report.platform = core_.host().osType;
  report.version = kAppVersion;
  report.installationId = installationId();
  report.activePage = std::string(pageIdText(navigation_.activePage()));
#ifndef NDEBUG
  report.debugBuild = true;
#endif

  feedback_.isSubmitting = true;
  feedback_.submitError.reset();
  const std::string url = core_.config().feedbackUrl;
  core_.workers().run([this, url, report, done] {
    std::optional<std::string> failure = sendFeedbackReport(url, report);
    core_.executor().post([this, failure, done] {
      feedback_.isSubmitting = false;
      if (failure) {
        feedback_.submitError = *failure;
        done.ok({{"sent", false}});
        return;
      }
      feedback_.isModalOpen = false;
      toasts_.show(ToastType::Success, "Thanks, your report is on its way.");
      done.ok({{"sent", true}});
    });
  });
}

// A stable random identifier of this installation, kept in the cache file.
std::string ShellAreas::installationId() {
  try {
    KeyValueStore& cache = core_.stores().open("cache.json");
    if (auto entry = cache.get("installation_id");
        entry && entry->is_object() && entry->contains("value") && (*entry)["value"].is_string()) {
      return (*entry)["value"].get<std::string>();
    }
    std::string id = randomUuid();
    cache.set("installation_id", Json{{"value", id}, {"fetchedAtMs", core_.clock().nowMs()}});
    return id;
  } catch (const std::exception& e) {
    log::error("Failed to read cache entry:", e.what());
    return "unknown";
  }
}

}  // namespace kesto
