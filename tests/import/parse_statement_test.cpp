#include "import/parse_statement.h"

#include <gtest/gtest.h>

#include "tests/support/app_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "common/executor.h"
#include "import/extraction_prompts.h"
#include "storage/category_store.h"
#include "storage/database_settings_store.h"
#include "storage/merchant_rule.h"
#include "storage/rule_store.h"
#include "tests/storage/store_fixture.h"
#include "tests/support/fake_anthropic.h"
#include "tests/support/fake_frankfurter.h"

namespace kesto {
namespace {

using fixtures::FakeAnthropic;

// Three pages: the first with a card number, a page of transactions, and a rewards page
// that selection drops.
constexpr const char* kRawText =
    "NORTHWIND BANK Visa card 4111 1111 1111 1234\n"
    "Transaction date Description Amount CORNER GROCER 42.17\n"
    "Rewards summary: points earned 120";

// Each row takes its own path through the later steps: a rule that applies, a rule whose category
// is gone, a conversion made by the statement, a foreign value only, a row already in the base
// currency, and a currency without a rate.
constexpr const char* kReply = R"({
  "institution": "Northwind Bank", "accountLastFour": "1234",
  "periodStart": "2024-03-01", "periodEnd": "2024-03-31",
  "openingBalance": 0, "closingBalance": -2000,
  "transactions": [
    {"date": "2024-03-02", "merchant": "CORNER GROCER #12", "description": "", "amount": -42.17,
     "category": "Groceries", "confidence": 0.7},
    {"date": "2024-03-03", "merchant": "UBER TRIP", "description": "", "amount": -9,
     "category": "Transportation", "confidence": 0.6},
    {"date": "2024-03-04", "merchant": "TURKISH AIRLINES", "description": "", "amount": -1875.29,
     "category": "Travel", "confidence": 0.9, "originalCurrency": "TRY",
     "originalAmount": -60627.75, "amountSource": "statement_converted"},
    {"date": "2024-03-05", "merchant": "CAFE DE FLORE", "description": "", "amount": -20,
     "category": "Dining", "confidence": 0.8, "originalCurrency": "EUR",
     "originalAmount": 20, "amountSource": "foreign_only"},
    {"date": "2024-03-06", "merchant": "HOME STORE", "description": "", "amount": -15,
     "category": "Shopping", "confidence": 0.9, "originalCurrency": "CAD",
     "originalAmount": 15, "amountSource": null},
    {"date": "2024-03-07", "merchant": "LONDON TUBE", "description": "", "amount": -5,
     "category": "Transportation", "confidence": 0.9, "originalCurrency": "GBP",
     "originalAmount": 3, "amountSource": "foreign_only"}
  ]
})";

using fixtures::AppQueue;

class ParseStatementTest : public fixtures::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    setSetting(service, kDbSettingLlmModel, "claude-test-model");
    setSetting(service, kDbSettingBaseCurrency, "CAD");
    // The rule's category was renamed after the rule was made: the current name counts.
    updateCategory(service, "groceries", CategoryUpdate{.name = "Food Shopping"});
    addRule("grocer", "CORNER GROCER", "groceries", "2026-01-01T00:00:00.000Z");
    // A newer rule matches too, but its category is gone: the row keeps the model's values
    // and no older rule is tried.
    addRule("uber-old", "UBER", "transportation", "2026-01-01T00:00:00.000Z");
    db().execute("PRAGMA foreign_keys = OFF");
    addRule("uber-new", "UBER TRIP", "deleted-category", "2026-02-01T00:00:00.000Z");
    db().execute("PRAGMA foreign_keys = ON");

    // At this rate 60627.75 TRY would be about 2552.43 CAD, against 1875.29 on the statement, and
    // the statement's amount is still expected to stand. No rate is set for GBP, which leaves the
    // last row unconverted.
    rates.setRate("TRY", "CAD", "2024-03-04", 0.0421);
    rates.setRate("EUR", "CAD", "2024-03-05", 1.5);
    model.setMessageReply(FakeAnthropic::text(kReply));
  }

  void addRule(const std::string& id, const std::string& pattern, const std::string& categoryId,
               const std::string& createdAt) {
    insertRule(service, MerchantRule{id, pattern, categoryId, false, {}, createdAt});
  }

  void expectRulesAndCurrencyApplied(const ParsedStatement& s) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(s.transactions.size(), 6u);
    const auto& t = s.transactions;
    EXPECT_EQ(t[0].category, "Food Shopping");
    // A matching rule replaces the model's 0.7 with full confidence. The next row keeps its 0.6,
    // because its rule could not be applied.
    EXPECT_EQ(t[0].confidence, 1.0);
    EXPECT_EQ(t[1].category, "Transportation");
    EXPECT_EQ(t[1].confidence, 0.6);

    // The statement's own conversion agrees with the day's rate: it stands.
    EXPECT_EQ(t[2].amount, -1875.29);
    // The reply gave -60627.75: the original amount is kept without its sign, and the direction of
    // the payment stays in amount.
    EXPECT_EQ(t[2].originalAmount, 60627.75);
    ASSERT_TRUE(t[2].exchangeRate);
    // The rate is worked out from the statement's own figures: 1875.29 / 60627.75 = 0.030931.
    EXPECT_NEAR(*t[2].exchangeRate, 0.030931, 1e-6);
    // Only the foreign value was printed: the day's rate converts it.
    EXPECT_EQ(t[3].amount, -30);
    // 20 EUR x 1.5 gives 30 CAD, with the minus sign of the reply's amount.
    EXPECT_EQ(t[3].exchangeRate, 1.5);
    // A row in the base currency loses its foreign fields.
    EXPECT_FALSE(t[4].originalCurrency);
    EXPECT_FALSE(t[4].originalAmount);
    EXPECT_EQ(t[4].amount, -15);
    // No rate anywhere: the amount stays and the confidence drops.
    EXPECT_EQ(t[5].amount, -5);
    EXPECT_FALSE(t[5].exchangeRate);
    // The model gave 0.9. The currency stays on the row, so it can still be told apart from a
    // converted one.
    EXPECT_EQ(t[5].confidence, kUnconvertedConfidenceCeiling);
    EXPECT_EQ(t[5].originalCurrency, "GBP");
  }

  void expectTheRequestSent() {
    // A single request also shows that the reply was accepted without a retry.
    ASSERT_EQ(model.requestCount(), 1u);
    const OrderedJson body = OrderedJson::parse(model.requests()[0].body);
    EXPECT_EQ(body["model"], "claude-test-model");
    EXPECT_EQ(model.requests()[0].header("x-api-key"), "stored-key");
    std::vector<std::string> names;
    for (const Category& c : listCategories(service)) names.push_back(c.name);
    // Guards the prompt comparison below, which an empty list of categories could otherwise pass
    // without proving much.
    ASSERT_GT(names.size(), 3u);
    EXPECT_EQ(names[0], "Food Shopping");
    EXPECT_EQ(body["system"], mainExtractionPrompt(names));
    // The rewards page is gone, and only the last four digits of the card number are left.
    EXPECT_EQ(body["messages"][0]["content"],
              "<statement>\nNORTHWIND BANK Visa card [CARD_REDACTED_1234]\n"
              "Transaction date Description Amount CORNER GROCER 42.17\n</statement>");
  }

  FakeAnthropic model;
  fixtures::FakeFrankfurter rates;
};

TEST_F(ParseStatementTest, SelectsRedactsExtractsAndAppliesRulesAndRates) {
  const ParsedStatement s =
      parseStatement(service, kRawText, "stored-key", messagesApiSender(model.baseUrl()),
                     frankfurterFetcher(rates.baseUrl()));
  EXPECT_EQ(s.institution, "Northwind Bank");
  EXPECT_EQ(s.closingBalance, -2000);
  expectRulesAndCurrencyApplied(s);
  expectTheRequestSent();
  // The two are TRY and EUR. The CAD row needs no rate, and the failed GBP lookup leaves no entry.
  EXPECT_EQ(count("SELECT COUNT(*) FROM exchange_rates"), 2) << "fetched rates are cached";
}

TEST_F(ParseStatementTest, WithoutSettingsTheDefaultModelAndUsDollarsApply) {
  db().execute("DELETE FROM settings");
  // With US dollars as the base, the CAD row becomes a foreign one and needs this rate.
  rates.setRate("CAD", "USD", "2024-03-06", 0.74);
  parseStatement(service, kRawText, "stored-key", messagesApiSender(model.baseUrl()),
                 frankfurterFetcher(rates.baseUrl()));
  EXPECT_EQ(OrderedJson::parse(model.requests()[0].body)["model"], "claude-sonnet-5");
  bool askedForUsd = false;
  for (const std::string& target : rates.targets()) {
    askedForUsd = askedForUsd || target.find("to=USD") != std::string::npos;
  }
  EXPECT_TRUE(askedForUsd);
}

class ParseStatementInBackgroundTest : public ParseStatementTest {
 protected:
  // Makes the background call look like a blocking one: it starts the work, then runs the app
  // queue on the test's thread until the outcome has arrived. The callbacks refer to local
  // variables, so this must not return before then.
  StatementParseOutcome parse(std::optional<std::string> apiKey, MaskOptions mask = {}) {
    const auto appThread = std::this_thread::get_id();
    const MessageSender toFake = messagesApiSender(model.baseUrl());
    bool finished = false;
    StatementParseOutcome outcome;
    parseStatementInBackground(
        service, kRawText, std::move(apiKey), std::move(mask),
        [&](const LlmConfig& config, const std::string& system, const std::string& user) {
          EXPECT_NE(std::this_thread::get_id(), appThread) << "model called on the app thread";
          return toFake(config, system, user);
        },
        [&, fetch = frankfurterFetcher(rates.baseUrl())](
            const std::string& from, const std::string& to, const std::string& date) {
          EXPECT_NE(std::this_thread::get_id(), appThread) << "rate fetched on the app thread";
          return fetch(from, to, date);
        },
        [&](std::function<void()> task) { workers.run(std::move(task)); },
        [&](std::function<void()> task) { app.post(std::move(task)); },
        [&](StatementParseOutcome result) {
          // The outcome and the flag need no lock, because this runs on the same thread that waits
          // for them.
          EXPECT_EQ(std::this_thread::get_id(), appThread);
          EXPECT_FALSE(finished) << "done called twice";
          outcome = std::move(result);
          finished = true;
        });
    app.runUntil(finished);
    return outcome;
  }

  WorkerPool workers{2};
  AppQueue app;
};

TEST_F(ParseStatementInBackgroundTest, GivesTheSameStatementWithTheRequestsOnWorkers) {
  const StatementParseOutcome outcome = parse("stored-key");
  ASSERT_TRUE(outcome.statement) << outcome.error;
  expectRulesAndCurrencyApplied(*outcome.statement);
  expectTheRequestSent();
  ASSERT_TRUE(outcome.sent);
  // The text kept as sent is compared with what the server received, which has only the tags
  // around it in addition.
  EXPECT_EQ("<statement>\n" + outcome.sent->maskedText + "\n</statement>",
            OrderedJson::parse(model.requests()[0].body)["messages"][0]["content"]);
}

TEST_F(ParseStatementInBackgroundTest, WhatWasSentFollowsTheRequest) {
  // The user's own entries are masked in what is sent, and kept as sent.
  StatementParseOutcome outcome = parse("stored-key", MaskOptions{{"Northwind Bank"}});
  ASSERT_TRUE(outcome.sent);
  // The entry was given as "Northwind Bank" and the page has it in capitals, so the user's entries
  // match regardless of case.
  EXPECT_EQ(outcome.sent->maskedText,
            "[NAME_REDACTED] Visa card [CARD_REDACTED_1234]\n"
            "Transaction date Description Amount CORNER GROCER 42.17");
  EXPECT_EQ(outcome.sent->droppedPages, std::vector<int>{3});  // the rewards page

  // A reply that cannot be read: the text still left the machine.
  model.setMessageReply(FakeAnthropic::text("Sorry, no."));
  outcome = parse("stored-key");
  EXPECT_FALSE(outcome.statement);
  EXPECT_TRUE(outcome.sent);

  // Without a key nothing is sent, so nothing is kept as sent.
  outcome = parse(std::nullopt);
  EXPECT_EQ(outcome.error, "NO_API_KEY");
  EXPECT_FALSE(outcome.sent);
}

TEST_F(ParseStatementInBackgroundTest, FailuresArriveAsTheirTextOnTheAppThread) {
  StatementParseOutcome outcome = parse(std::nullopt);
  EXPECT_FALSE(outcome.statement);
  EXPECT_EQ(outcome.error, "NO_API_KEY");

  model.setMessageReply(FakeAnthropic::text("Sorry, no."));
  outcome = parse("stored-key");
  EXPECT_EQ(outcome.error, "Failed to parse LLM response as valid JSON after retry");

  // Closing the database comes last, because the cases above need its settings.
  service.closeDatabase();
  outcome = parse("stored-key");
  EXPECT_EQ(outcome.error, "Database not initialized. Call initDatabase() first.");
  // Both requests belong to the unreadable reply, the first try and its retry. The missing key and
  // the closed database add none.
  EXPECT_EQ(model.requestCount(), 2u) << "nothing is sent when the settings cannot be read";
}

}  // namespace
}  // namespace kesto
