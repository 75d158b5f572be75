/*
 * Takes statement text through page selection, masking and the model, then through the merchant
 * rules, the currency choice and the conversion of amounts. The blocking and the background entry
 * points share the extraction and `settleCurrency`, and differ in how rates are resolved and on
 * which thread each step runs. In the background, one shared job carries the state: the worker
 * fills in the statement and what was sent, then posts to the app thread, which does the database
 * passes. The job's steps follow one another through these tasks, so its fields have no lock.
 */
#include "import/parse_statement.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "categorization/rule_application.h"
#include "common/http_client.h"
#include "common/log.h"
#include "currency/rate_resolution.h"
#include "currency/statement_currency.h"
#include "import/page_amounts.h"
#include "import/page_selection.h"
#include "import/redaction.h"
#include "storage/account_store.h"
#include "storage/category_store.h"
#include "storage/database_settings_store.h"

namespace kesto {
namespace {

constexpr const char* kDefaultBaseCurrency = "USD";

// Settles the statement's currency (the model's reading checked against the text and the
// account's earlier statements) and keeps each row as extracted, for a later change of it.
// Gives the rows to convert.
std::vector<ForeignAmount> settleCurrency(DatabaseService& service, const std::string& rawText,
                                          const std::string& baseCurrency,
                                          ParsedStatement& statement) {
  // Stays unset unless both the institution and the last four digits are known, since the two
  // together identify the account to look up.
  std::optional<std::string> remembered;
  if (!statement.institution.empty() && !statement.accountLastFour.empty()) {
    remembered = accountCurrency(service, statement.institution, statement.accountLastFour);
  }
  const StatementCurrencyChoice choice = chooseStatementCurrency(
      statement.currency, currencyEvidence(rawText), remembered, baseCurrency);
  // Has to come before `statement.currency` is overwritten below, because both the test and the
  // log line need the model's own reading.
  if (choice.code != statement.currency || choice.needsConfirmation) {
    log::line("[Parser] Statement currency: model said \"" + statement.currency + "\", using " +
              choice.code + (choice.needsConfirmation ? " (to be confirmed)" : ""));
  }
  statement.currency = choice.code;
  statement.currencyNeedsConfirmation = choice.needsConfirmation;
  std::vector<ForeignAmount> rows = foreignAmountsOf(statement.transactions);
  // Copied before any conversion, so `extracted` keeps the row as the model gave it. Index i fits
  // both lists because `foreignAmountsOf` keeps order and count.
  for (std::size_t i = 0; i < rows.size(); ++i) statement.transactions[i].extracted = rows[i];
  return rows;
}

void resolveForeignAmountsHere(DatabaseService& service, const RateFetcher& fetchRate,
                               const std::string& rawText, const std::string& baseCurrency,
                               ParsedStatement& statement) {
  std::vector<ForeignAmount> rows = settleCurrency(service, rawText, baseCurrency, statement);
  // Works on `rows` alone; the transactions get the converted amounts only from the
  // `applyForeignAmounts` call after it.
  resolveStatementAmounts(
      rows, statement.currency, baseCurrency,
      [&](const std::string& from, const std::string& to, const std::string& date) {
        return resolveRate(service.getDatabase(), fetchRate, from, to, date);
      });
  applyForeignAmounts(statement.transactions, rows);
}

// One background parse, shared by the tasks that carry it from thread to thread.
struct BackgroundParse {
  DatabaseService* service = nullptr;
  std::string rawText;
  StreamingSender send;
  ExtractionControl control;
  RateFetcher fetchRate;
  PostTask runOnWorker;
  PostTask postToApp;
  std::function<void(StatementParseOutcome)> done;
  ExtractionRequest request;
  ParsedStatement statement;
  // Filled on the worker and moved into the outcome on the app thread, for a failure as well as a
  // success.
  std::optional<SentToModel> sent;

  // Posts the report instead of calling `done` directly, because the failure may come from the
  // worker. The captured `self` keeps the job alive until the task has run, and `sent` is moved
  // only then, so it must be set before this is called.
  void fail(std::string error) {
    postToApp([this, error = std::move(error), self = keepAlive()]() mutable {
      done(StatementParseOutcome{std::nullopt, std::move(error), std::move(sent)});
    });
  }

  // Worker.
  void extract() {
    try {
      SentToModel out;
      try {
        statement = extractFromStatementText(rawText, request, send, control, &out);
      } catch (...) {
        // `out` is left alone until a request was made, so an empty masked text is taken to mean
        // that nothing was sent. The rethrow takes the error to the outer handler, which reports
        // it with `sent` already in place.
        if (!out.maskedText.empty()) sent = std::move(out);
        throw;
      }
      sent = std::move(out);
    } catch (const std::exception& e) {
      fail(e.what());
      return;
    }
    // The worker's last step: from here on `statement` and `sent` belong to the app thread.
    postToApp([this, self = keepAlive()] { applyRulesAndCurrency(); });
  }

  // App thread.
  void applyRulesAndCurrency() {
    // The finishing passes know nothing of what went to the model, so the callback adds `sent` to
    // their outcome, be it a statement or an error, before passing it on. It holds `self` because
    // the rate requests may outlast this call.
    finishStatementInBackground(*service, std::move(statement), rawText, fetchRate, runOnWorker,
                                postToApp,
                                [this, self = keepAlive()](StatementParseOutcome outcome) {
                                  outcome.sent = std::move(sent);
                                  done(std::move(outcome));
                                });
  }

  std::shared_ptr<BackgroundParse> keepAlive() { return self_.lock(); }
  // Weak, because a shared pointer to itself would keep the job from ever being freed.
  std::weak_ptr<BackgroundParse> self_;
};

}  // namespace

// Leaves `mask` at its default; both callers in this file set it afterwards.
ExtractionRequest prepareExtraction(DatabaseService& service, std::optional<std::string> apiKey) {
  ExtractionRequest request;
  request.config = extractionConfig(std::move(apiKey), getSetting(service, kDbSettingLlmModel));
  for (const Category& category : listCategories(service)) {
    request.categoryNames.push_back(category.name);
  }
  return request;
}

ParsedStatement extractFromStatementText(const std::string& rawText,
                                         const ExtractionRequest& request,
                                         const MessageSender& send, SentToModel* sent) {
  // Wraps the plain sender and uses default controls, so both overloads run the same extraction.
  return extractFromStatementText(rawText, request, streamingFrom(send), ExtractionControl{}, sent);
}

ParsedStatement extractFromStatementText(const std::string& rawText,
                                         const ExtractionRequest& request,
                                         const StreamingSender& send,
                                         const ExtractionControl& control, SentToModel* sent) {
  const PageSelection selection = selectStatementPages(rawText);
  const std::string redacted = redactPersonalData(selection.text, request.mask);
  std::vector<StatementPage> pages = pagesOf(redacted, selection.keptPageNumbers);
  // Line i of the masked text has to be page `keptPageNumbers[i]`. If pages 1, 2 and 4 were kept
  // and masking joined two lines, two lines would face three numbers and rows could be credited to
  // the wrong page.
  if (pages.size() != selection.keptPageNumbers.size()) {
    // The masking joined or split lines: mask the pages one by one instead.
    log::line("[Parser] Masking changed the page count; masking page by page");
    pages = pagesOf(selection.text, selection.keptPageNumbers);
    // Split before masking, so a match can no longer reach across a page break and each page keeps
    // its number.
    for (StatementPage& page : pages) page.text = redactPersonalData(page.text, request.mask);
  }
  const std::vector<PageGroup> groups =
      groupPagesEvenly(std::move(pages), control.limits, control.maxParallelCalls);

  // Kept once a request is made: a reply came, or the exchange started and failed. Calls in
  // parallel may get here together.
  std::once_flag keptOnce;
  const StreamingSender keepingWhatWasSent =
      [&](const LlmConfig& config, const std::string& systemText, const std::string& userText,
          const StreamProgress& progress) {
        const auto keep = [&] {
          if (sent) {
            // Each call would store the same value, the whole masked text and not its own group.
            // The flag keeps parallel calls from writing `*sent` at the same time.
            std::call_once(keptOnce, [&] {
              *sent = SentToModel{redacted, selection.droppedPageNumbers};
            });
          }
        };
        // Only a reply or a NetworkError counts as a request made. Any other exception passes
        // through without recording anything.
        try {
          LlmResult result = send(config, systemText, userText, progress);
          keep();
          return result;
        } catch (const NetworkError&) {
          keep();
          throw;
        }
      };
  log::line(
      "[Parser] Sanitized PII from statement text: " + std::to_string(utf16Length(selection.text)) +
      " \u2192 " + std::to_string(utf16Length(redacted)) + " chars");
  ExtractionControl watched = control;
  if (watched.totalPages <= 0) {
    // Counts pages as `splitPages` does, on the raw text, so dropped pages are included: two
    // newlines make three pages.
    watched.totalPages = static_cast<int>(std::count(rawText.begin(), rawText.end(), '\n')) + 1;
  }
  ParsedStatement statement = extractPageGroups(redacted, groups, request.config,
                                                request.categoryNames, keepingWhatWasSent, watched);
  // The kept numbers refer to lines of the raw text. With page 2 dropped, page 3 is only the
  // second line of the selected text, so that text would not fit the numbers.
  statement.pages = printedPageAmounts(rawText, selection.keptPageNumbers);
  return statement;
}

std::string baseCurrencySetting(DatabaseService& service) {
  // Only a missing setting falls back to the default; a stored value is returned as it is.
  return getSetting(service, kDbSettingBaseCurrency).value_or(kDefaultBaseCurrency);
}

ParsedStatement parseStatement(DatabaseService& service, const std::string& rawText,
                               std::optional<std::string> apiKey, const MessageSender& send,
                               const RateFetcher& fetchRate, const MaskOptions& mask) {
  ExtractionRequest request = prepareExtraction(service, std::move(apiKey));
  request.mask = mask;
  ParsedStatement statement = extractFromStatementText(rawText, request, send);
  // Runs before the conversion, which overwrites `amount`, so the rules see the amounts as
  // extracted. The background path keeps the same order.
  applyRulesToParsedTransactions(service, statement.transactions);
  resolveForeignAmountsHere(service, fetchRate, rawText, baseCurrencySetting(service), statement);
  return statement;
}

void finishStatementInBackground(DatabaseService& service, ParsedStatement statement,
                                 const std::string& currencyText, RateFetcher fetchRate,
                                 PostTask runOnWorker, PostTask postToApp,
                                 std::function<void(StatementParseOutcome)> done) {
  std::string baseCurrency;
  std::vector<ForeignAmount> rows;
  try {
    applyRulesToParsedTransactions(service, statement.transactions);
    baseCurrency = baseCurrencySetting(service);
    rows = settleCurrency(service, currencyText, baseCurrency, statement);
  } catch (const std::exception& e) {
    // Called directly, since this already runs on the app thread. The return after it keeps `done`
    // from being called a second time.
    done(StatementParseOutcome{std::nullopt, e.what()});
    return;
  }
  // Shared so that the callback, even if copied, refers to one statement and can still move it out
  // at the end.
  auto held = std::make_shared<ParsedStatement>(std::move(statement));
  const std::string currency = held->currency;
  resolveStatementAmountsInBackground(
      [service = &service]() -> Database& { return service->getDatabase(); }, std::move(fetchRate),
      currency, std::move(baseCurrency), std::move(rows), std::move(runOnWorker),
      std::move(postToApp),
      [held, done = std::move(done)](std::vector<ForeignAmount> resolved) {
        applyForeignAmounts(held->transactions, resolved);
        // Moves the statement out, so this callback may run only once.
        done(StatementParseOutcome{std::move(*held), ""});
      });
}

void parseStatementInBackground(DatabaseService& service, std::string rawText,
                                std::optional<std::string> apiKey, MaskOptions mask,
                                MessageSender send, RateFetcher fetchRate, PostTask runOnWorker,
                                PostTask postToApp,
                                std::function<void(StatementParseOutcome)> done) {
  parseStatementInBackground(service, std::move(rawText), std::move(apiKey), std::move(mask),
                             streamingFrom(std::move(send)), ExtractionControl{},
                             std::move(fetchRate), std::move(runOnWorker), std::move(postToApp),
                             std::move(done));
}

void parseStatementInBackground(DatabaseService& service, std::string rawText,
                                std::optional<std::string> apiKey, MaskOptions mask,
                                StreamingSender send, ExtractionControl control,
                                RateFetcher fetchRate, PostTask runOnWorker, PostTask postToApp,
                                std::function<void(StatementParseOutcome)> done) {
  auto job = std::make_shared<BackgroundParse>();
  // Must come before `fail` or `extract` can run: both pin the job through `keepAlive`, which
  // would give null without it.
  job->self_ = job;
  job->service = &service;
  job->rawText = std::move(rawText);
  job->send = std::move(send);
  job->control = std::move(control);
  job->fetchRate = std::move(fetchRate);
  job->runOnWorker = std::move(runOnWorker);
  job->postToApp = std::move(postToApp);
  job->done = std::move(done);

  // Reads the database here, on the app thread, so the worker needs only the finished request.
  try {
    job->request = prepareExtraction(service, std::move(apiKey));
    job->request.mask = std::move(mask);
  } catch (const std::exception& e) {
    job->fail(e.what());
    return;
  }
  // The task's copy of `job` takes over ownership; once this function returns, only tasks and
  // callbacks keep the job alive.
  job->runOnWorker([job] { job->extract(); });
}

}  // namespace kesto
