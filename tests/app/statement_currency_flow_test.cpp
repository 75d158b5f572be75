// A statement in its own currency, through the scripted model and a local rate service, to
// reviewed rows that are checked against the statement's balances and stored.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/app/import_flow_fixture.h"
#include "tests/support/fake_frankfurter.h"

namespace kesto {
namespace {

// The rows and the local service's rates share this day, so each conversion has a rate to find.
constexpr const char* kDay = "2024-03-05";

// The amount is in the statement's currency and signed from the holder's side: purchases are
// negative, payments to the card positive.
Json row(const std::string& merchant, double amount, const std::string& category) {
  return Json{{"date", kDay},     {"merchant", merchant}, {"description", ""},
              {"amount", amount}, {"category", category}, {"confidence", 0.9}};
}

// `amount` is what the statement billed, signed and in its own currency; `foreign` is the printed
// foreign amount, without a sign.
Json foreignRow(const std::string& merchant, double amount, const std::string& currency,
                double foreign) {
  Json r = row(merchant, amount, "Shopping");
  r["originalCurrency"] = currency;
  r["originalAmount"] = foreign;
  r["amountSource"] = "statement_converted";
  return r;
}

// A pound card: owed £100.00, then a £12.00 purchase, a $20.00 one billed £15.75, a €10.00
// one billed £8.00, a £4.50 one on page 2 and a £50.00 payment: owed £90.25.
Json poundRows(bool withPageTwo) {
  // With page 2 the rows add up to -12.00 - 15.75 - 8.00 + 50.00 - 4.50 = 9.75, which takes the
  // debt from 100.00 to 90.25. Without it they add up to 14.25, and the debt would come to 85.75.
  Json rows = Json::array({row("TESCO STORES", -12.00, "Groceries"),
                           foreignRow("AMAZON.COM", -15.75, "USD", 20.00),
                           foreignRow("CAFE DE PARIS", -8.00, "EUR", 10.00),
                           row("PAYMENT THANK YOU", 50.00, "Credit Card Payments")});
  if (withPageTwo) rows.push_back(row("PRET A MANGER", -4.50, "Dining"));
  return rows;
}

// The balances stay the same whichever rows are passed in, so leaving a row out makes the check
// fail. Tests that want other figures change the returned object.
Json poundStatement(Json rows) {
  return Json{{"institution", "Albion Bank"},
              {"accountLastFour", "4321"},
              {"periodStart", "2024-03-01"},
              {"periodEnd", "2024-03-31"},
              {"openingBalance", 100.00},
              {"closingBalance", 90.25},
              {"currency", "GBP"},
              {"accountType", "card"},
              {"transactions", std::move(rows)}};
}

// Runs the whole import against a local rate service. A test scripts the model's reply, imports a
// matching PDF, then drives the review through the same operations as the page and reads the area
// state or the database.
class StatementCurrencyFlow : public fixtures::ImportFlowTest {
 protected:
  // The service's address is assigned before the base set-up runs, so whatever that set-up takes
  // from it already points at the local service.
  void SetUp() override {
    rates.setRate("GBP", "USD", kDay, 1.27);
    rates.setRate("EUR", "GBP", kDay, 0.85);
    rates.setRate("USD", "GBP", kDay, 0.79);
    // This differs on purpose from the rate the pound statement implies for its euro row, so a
    // test can tell which of the two was used.
    rates.setRate("EUR", "USD", kDay, 1.08);
    rateServiceUrl = rates.baseUrl();
    ImportFlowTest::SetUp();
  }

  // A two-page pound statement named `marker` to the scripted model.
  std::string poundPdf(const std::string& marker) {
    // The PDF prints the rows of both pages whatever the scripted reply holds, so a reply can
    // leave out a row that the text still shows.
    fixtures::PdfPage first;
    first.lines = {"Albion Bank credit card statement " + marker,
                   "Previous balance £100.00 New balance £90.25",
                   "Transaction Date Description Amount",
                   "05 Mar TESCO STORES 12.00",
                   "05 Mar AMAZON.COM 15.75 USD 20.00",
                   "05 Mar CAFE DE PARIS 8.00 EUR 10.00",
                   "05 Mar PAYMENT THANK YOU 50.00 CR"};
    fixtures::PdfPage second;
    second.lines = {"Transactions continued", "05 Mar PRET A MANGER 4.50"};
    return writeInbox(marker + ".pdf", fixtures::buildPdf({first, second}));
  }

  // The reply is registered under the marker before the queue runs, because the model is asked
  // during processing. The marker is also printed on the first page and names the file.
  Json importAndReview(const std::string& marker, const Json& reply) {
    model.reply(marker, reply.dump());
    ok("import/addStatementFiles", Json{{"paths", {poundPdf(marker)}}});
    EXPECT_EQ(ok("import/processQueue")["done"], 1);
    return area("review");
  }

  // Returns the first row with this merchant, or null if there is none. The state is held in a
  // local so that it outlives the loop.
  Json rowOf(const std::string& merchant) {
    const Json review = area("review");
    for (const Json& r : review["transactions"]) {
      if (r["merchant"] == merchant) return r;
    }
    return nullptr;
  }
  // Reads the area anew on each call, so a check made after a toggle sees its effect.
  Json check() { return area("review")["balanceChecks"][0]; }

  fixtures::FakeFrankfurter rates;
};

TEST_F(StatementCurrencyFlow, APoundStatementShowsPoundsConvertedToDollarsAndIsStoredSo) {
  const Json review = importAndReview("POUNDS", poundStatement(poundRows(true)));
  EXPECT_EQ(review["statements"][0]["currency"], "GBP");
  EXPECT_EQ(review["statements"][0]["currencyNeedsConfirmation"], false);
  EXPECT_EQ(review["baseCurrency"], "USD");

  // 12.00 pounds at 1.27 are 15.24 dollars. The line below the amount keeps the original without
  // its sign.
  EXPECT_EQ(rowOf("TESCO STORES")["amountText"], "-$15.24");
  EXPECT_EQ(rowOf("TESCO STORES")["foreignLine"], "£12.00 GBP @ 1.2700");
  // The dollar purchase is its printed dollars exactly.
  EXPECT_EQ(rowOf("AMAZON.COM")["amountText"], "-$20.00");
  // The euro purchase keeps its euros, at the euro-to-dollar rate its amount implies.
  EXPECT_EQ(rowOf("CAFE DE PARIS")["amountText"], "-$10.16");
  // The bank billed £8.00, which is 8.00 * 1.27 = $10.16, so ten euros imply 1.0160. The service's
  // own 1.08 would have given $10.80.
  EXPECT_EQ(rowOf("CAFE DE PARIS")["foreignLine"], "€10.00 EUR @ 1.0160");
  EXPECT_EQ(check()["status"], "balanced");
  EXPECT_EQ(check()["title"], "Balanced");
  EXPECT_EQ(check()["kind"], "card");

  // Deselecting a row puts the check off by it at once, and says why.
  ok("review/toggleAllSelected");
  // After the call above every row is selected, so this single toggle takes out just this one. The
  // difference is shown in pounds, the statement's currency.
  ok("review/toggleTransactionSelected", Json{{"tempId", rowOf("TESCO STORES")["tempId"]}});
  EXPECT_EQ(check()["title"], "Off by £12.00");
  EXPECT_EQ(check()["causes"],
            Json::array({"1 row you deselected (-£12.00): exactly the difference"}));
  // The row is selected again before saving, so that the statement is stored as balanced and with
  // all its rows.
  ok("review/toggleTransactionSelected", Json{{"tempId", rowOf("TESCO STORES")["tempId"]}});
  EXPECT_EQ(check()["title"], "Balanced");

  ok("review/saveImport");
  ASSERT_EQ(area("review")["saveStatus"], "success");
  // A balanced statement stores no difference at all, not zero.
  EXPECT_EQ(sql("SELECT currency, account_kind, balance_check, balance_difference FROM "
                "statements WHERE institution = 'Albion Bank'"),
            Json::array({{{"currency", "GBP"},
                          {"account_kind", "card"},
                          {"balance_check", "balanced"},
                          {"balance_difference", nullptr}}}));
  // The amount is stored in the base currency with its sign, and the original amount without one.
  EXPECT_EQ(sql("SELECT amount, original_currency, original_amount, exchange_rate FROM "
                "transactions WHERE merchant = 'TESCO STORES'"),
            Json::array({{{"amount", -15.24},
                          {"original_currency", "GBP"},
                          {"original_amount", 12.0},
                          {"exchange_rate", 1.27}}}));

  passCleanupDelay();
  const Json group = area("import")["accountStatementGroups"][0];
  EXPECT_EQ(group["currency"], "GBP");
  // Balances are not converted: the label shows the closing pounds, dated to the end of the
  // period, although the base is dollars.
  EXPECT_EQ(group["latestBalanceLabel"], "£90.25 on Mar 31, 2024");
  EXPECT_EQ(group["periods"][0]["currency"], "GBP");
  EXPECT_EQ(group["periods"][0]["balanceCheckLabel"], "Balanced");
}

TEST_F(StatementCurrencyFlow, APoundStatementIntoAPoundBaseKeepsItsPounds) {
  // The base is changed before the import, so the rows are converted to pounds from the start.
  ok("settings/changeBaseCurrency", Json{{"baseCurrency", "GBP"}});
  importAndReview("POUNDBASE", poundStatement(poundRows(true)));
  EXPECT_EQ(rowOf("TESCO STORES")["amountText"], "-£12.00");
  // The statement and the base share a currency, so there is no conversion to show.
  EXPECT_EQ(rowOf("TESCO STORES")["foreignLine"], nullptr);
  EXPECT_EQ(rowOf("AMAZON.COM")["amountText"], "-£15.75");
  // The rate comes from the statement: 15.75 / 20.00 = 0.7875. The service's 0.79 would have given
  // £15.80.
  EXPECT_EQ(rowOf("AMAZON.COM")["foreignLine"], "$20.00 USD @ 0.7875");
  EXPECT_EQ(check()["title"], "Balanced");
}

TEST_F(StatementCurrencyFlow, ADroppedRowIsCaughtWithItsPageBeforeSaving) {
  importAndReview("DROPPED", poundStatement(poundRows(false)));
  EXPECT_EQ(check()["status"], "off");
  // The rows lead to 100.00 - 14.25 = 85.75 instead of 90.25. The missing 4.50 is printed on page
  // 2, and no row came from that page, so the check can name it.
  EXPECT_EQ(check()["title"], "Off by £4.50");
  EXPECT_EQ(check()["causes"], Json::array({"No row came from page 2 of the statement"}));

  ok("review/toggleAllSelected");
  // A failed check does not block saving; its result is stored with the statement.
  ok("review/saveImport");
  passCleanupDelay();
  // The stored difference keeps the sign of the missing purchase, while the labels show only its
  // size.
  EXPECT_EQ(sql("SELECT balance_check, balance_difference FROM statements"),
            Json::array({{{"balance_check", "off"}, {"balance_difference", -4.5}}}));
  EXPECT_EQ(area("import")["accountStatementGroups"][0]["periods"][0]["balanceCheckLabel"],
            "Off by £4.50");
}

TEST_F(StatementCurrencyFlow, AnUnsureCurrencyIsAskedAndAChangeConvertsTheRowsAgain) {
  Json reply = poundStatement(Json::array({row("TESCO STORES", -12.00, "Groceries")}));
  reply.erase("currency");
  // One purchase of 12.00 on top of the opening 100.00, so the balances agree in any currency.
  reply["closingBalance"] = 112.00;
  importAndReview("UNSURE", reply);
  // The model named none and the text shows the base among others: it is proposed, and asked
  // about.
  EXPECT_EQ(area("review")["statements"][0]["currency"], "USD");
  EXPECT_EQ(area("review")["statements"][0]["currencyNeedsConfirmation"], true);
  // The proposed currency is the base, so the printed figure is shown unconverted.
  EXPECT_EQ(rowOf("TESCO STORES")["amountText"], "-$12.00");

  ok("review/setStatementCurrency", Json{{"currency", "EUR"}});
  // The new conversion finishes in the background, so the test polls for up to 500 * 10 ms = 5
  // seconds. If it is still running by then, the expectations below fail.
  for (int i = 0; i < 500 && area("review")["converting"] == true; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(area("review")["statements"][0]["currency"], "EUR");
  EXPECT_EQ(area("review")["statements"][0]["currencyNeedsConfirmation"], false);
  // 12.00 euros at 1.08 are 12.96 dollars: the conversion starts from the statement's figure, not
  // from the dollars shown before.
  EXPECT_EQ(rowOf("TESCO STORES")["amountText"], "-$12.96");
  EXPECT_EQ(rowOf("TESCO STORES")["foreignLine"], "€12.00 EUR @ 1.0800");
  EXPECT_EQ(check()["title"], "Balanced");
  // `run` is used because this call must fail: a currency name in place of its code is refused.
  EXPECT_FALSE(run("review/setStatementCurrency", Json{{"currency", "euro"}}).ok);

  // The account remembers its currency for its next statement.
  ok("review/toggleAllSelected");
  ok("review/saveImport");
  passCleanupDelay();
  // The same institution and last four digits make this the same account, and again the model
  // names no currency. This time the saved euros are proposed in place of the base.
  Json next = poundStatement(Json::array({row("TESCO STORES", -12.00, "Groceries")}));
  next.erase("currency");
  next["closingBalance"] = 112.00;
  importAndReview("AGAIN", next);
  EXPECT_EQ(area("review")["statements"][0]["currency"], "EUR");
}

}  // namespace
}  // namespace kesto
