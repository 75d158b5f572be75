// Preparing a review from extracted statements, editing it, and committing or discarding it.
#include <gtest/gtest.h>

#include <set>

#include "categorization/category_rules.h"
#include "categorization/merchant_normalizer.h"
#include "common/error.h"
#include "import/review_state.h"
#include "import/statement_commit.h"
#include "insights/spending_queries.h"
#include "storage/category_store.h"
#include "storage/rule_store.h"
#include "storage/statement_store.h"
#include "tests/storage/store_fixture.h"

namespace kesto {
namespace {

// Only what every row needs is set here. Tests that depend on a bank reference or a foreign
// currency fill those fields in afterwards, and the default confidence of 0.9 is for tests that do
// not look at confidence.
ParsedTransaction parsedRow(std::string date, std::string merchant, double amount,
                            std::string category, double confidence = 0.9) {
  ParsedTransaction t;
  t.date = std::move(date);
  t.merchant = std::move(merchant);
  t.amount = amount;
  t.category = std::move(category);
  t.confidence = confidence;
  return t;
}

// Preparing a review already writes to the store: categories that the extraction names for the
// first time are inserted then, before any commit. Tests that count categories therefore list them
// before and after calling prepared().
class ReviewCommitTest : public fixtures::StoreTest {
 protected:
  // The file name, path and hash are all derived from the id, so distinct ids give distinct files
  // and a test can look one up as "hash-" plus the id. The last four digits and the count are
  // written only when an institution is given; without one they are ignored. The id is returned so
  // the call can sit inside a ReviewSource.
  std::string newStatement(const std::string& id, std::string institution = "",
                           std::string lastFour = "", int64_t count = 0) {
    insertNewStatementRow(service, id, id + ".pdf", "/in/" + id + ".pdf", "text", "hash-" + id,
                          clock);
    if (!institution.empty()) {
      updateStatement(service, id, StatementUpdate{institution, lastFour, {}, {}, {}, {}, count});
    }
    return id;
  }

  // Goes through the same two steps for each test: the prepared data first, then the account
  // proposal. Rows come out unselected, so a test has to select them before a commit writes
  // anything.
  ReviewState prepared(const std::vector<ReviewSource>& sources) {
    auto review = prepareReview(service, sources);
    EXPECT_TRUE(review);
    ReviewState state;
    state.setReviewData(review->statements, review->rows, review->categories, "now",
                        review->parsedTransactionCount);
    state.setAccountSelection(review->accountSelection);
    return state;
  }

  // Sorting by date is what makes the indexes of the result predictable, so tests that read it by
  // position give their rows different dates.
  std::vector<Json> stored(const std::string& statementId) {
    return db().select(
        "SELECT merchant, category, is_excluded, amount FROM transactions WHERE statement_id = $1 "
        "ORDER BY date",
        {statementId});
  }

  // Sources take the address of this member, so it has to stay alive while the review is prepared.
  // Each test starts with a fresh one and may change it between two reviews to play the next file.
  ParsedStatement parsed;
};

TEST_F(ReviewCommitTest, UnknownCategoryNamesBecomeOneNewCategoryEachIgnoringCase) {
  parsed.institution = "Northwind";
  // Five names but only two new categories: "Pet Care" and "pet care" fold into one,
  // "UNCATEGORIZED" and "groceries" find stored ones despite their case, and "Garden" is the
  // second new one.
  parsed.transactions = {parsedRow("2024-03-01", "VET CLINIC", -80, "Pet Care"),
                         parsedRow("2024-03-02", "PET SHOP", -20, "pet care"),
                         parsedRow("2024-03-03", "MYSTERY", -5, "UNCATEGORIZED"),
                         parsedRow("2024-03-04", "CORNER GROCER", -9, "groceries"),
                         parsedRow("2024-03-05", "GARDEN", -7, "Garden")};
  const auto before = listCategories(service);
  int64_t highest = 0;
  // New categories are placed after the highest stored sort order, so that value is needed from
  // before the review is prepared.
  for (const Category& c : before) highest = std::max(highest, c.sortOrder);
  ReviewState review = prepared({{"f1", newStatement("s1"), &parsed}});

  const auto after = listCategories(service);
  ASSERT_EQ(after.size(), before.size() + 2);
  // The new categories stand at the end of the list in the order the rows first name them: Pet
  // Care at highest + 1, then Garden at highest + 2. The first spelling met becomes the name.
  const Category& petCare = after[after.size() - 2];
  EXPECT_EQ(petCare.name, "Pet Care");
  EXPECT_EQ(petCare.color, newCategoryPalette[0]);
  EXPECT_EQ(petCare.icon, "tag");
  EXPECT_EQ(petCare.sortOrder, highest + 1);
  EXPECT_EQ(after.back().color, newCategoryPalette[1]);
  EXPECT_EQ(after.back().sortOrder, highest + 2);

  const auto& rows = review.transactions();
  EXPECT_EQ(rows[0].categoryId, petCare.id);
  EXPECT_EQ(rows[1].categoryId, petCare.id);
  EXPECT_EQ(rows[2].categoryId, "uncategorized");
  EXPECT_EQ(rows[3].categoryId, "groceries");
  // The review must hold the list as it is after the insertions. With the earlier list, rows 0, 1
  // and 4 would carry category ids that the review does not know.
  EXPECT_EQ(review.categories().size(), after.size());
  for (const ReviewRow& r : rows) EXPECT_FALSE(r.selected);
}

TEST_F(ReviewCommitTest, CategoryNamesAreTrimmedAndABlankOneIsUncategorized) {
  // An earlier import may have stored a category of a blank name: nothing blank finds it.
  Category blank;
  blank.id = "blank";
  blank.name = "  ";
  // A new category goes after the highest sort order, so with 90 stored here Pet Care still comes
  // last, where after.back() looks for it.
  blank.sortOrder = 90;
  insertCategory(service, blank);
  struct Case {
    // The value "new" is only a marker for this table: the real id exists once the review has been
    // prepared, and the loop at the end puts it in.
    std::string extracted, categoryId;
  };
  const std::vector<Case> cases{{"", "uncategorized"},         {"   ", "uncategorized"},
                                {"\t\n", "uncategorized"},     {"Groceries ", "groceries"},
                                {" gROCERIES\t", "groceries"}, {" Uncategorized ", "uncategorized"},
                                {" Pet Care ", "new"},         {"pet care", "new"}};
  parsed.transactions.clear();
  // The rows differ in nothing but the category. Equal rows within one file are not merged, which
  // is why row i of the review still belongs to case i.
  for (const Case& c : cases)
    parsed.transactions.push_back(parsedRow("2024-03-01", "X", -1, c.extracted));
  const std::size_t before = listCategories(service).size();
  const ReviewState review = prepared({{"f1", newStatement("s1"), &parsed}});

  const auto after = listCategories(service);
  ASSERT_EQ(after.size(), before + 1) << "only Pet Care is new";
  EXPECT_EQ(after.back().name, "Pet Care");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string expected =
        cases[i].categoryId == "new" ? after.back().id : cases[i].categoryId;
    EXPECT_EQ(review.transactions()[i].categoryId, expected) << "\"" << cases[i].extracted << "\"";
  }
}

TEST_F(ReviewCommitTest, TheRulesOfNowDecideTheRowsAndTheirBadge) {
  // Parsed before these rules existed: the extraction still carries the model's categories.
  insertRule(service, MerchantRule{"cafe", "CITY CAFE", "groceries", true, {}, "2026-01-02"});
  // A category deleted under its rule, as a database written without the constraint holds.
  db().execute("PRAGMA foreign_keys = OFF");
  insertRule(service,
             MerchantRule{"gone", "OLD SHOP", "deleted-category", false, {}, "2026-01-01"});
  db().execute("PRAGMA foreign_keys = ON");
  // This row matches the cafe rule just as the first one does, but its amount could not be
  // converted. It shows that the category and the confidence are decided separately.
  ParsedTransaction abroad = parsedRow("2024-03-03", "CITY CAFE", -4.5, "Dining", 0.3);
  abroad.originalCurrency = "EUR";
  abroad.originalAmount = 4;  // no rate was found for it
  parsed.transactions = {parsedRow("2024-03-01", "CITY CAFE", -4.5, "Dining", 0.6),
                         parsedRow("2024-03-02", "OLD SHOP", -9, "Shopping", 0.8), abroad,
                         parsedRow("2024-03-04", "CORNER GROCER", -9, "Groceries", 0.8)};
  const ReviewState review = prepared({{"f1", newStatement("s1"), &parsed}});
  const auto& rows = review.transactions();
  // A matching rule overrides the extracted category and lifts the confidence, here from Dining at
  // 0.6 to groceries at 1. Where no usable rule matches, the extracted category and confidence
  // pass through unchanged, as in rows 1 and 3.
  EXPECT_EQ(rows[0].categoryId, "groceries");
  EXPECT_EQ(rows[0].matchedRuleId, "cafe");
  EXPECT_EQ(rows[0].confidence, 1);
  EXPECT_EQ(rows[1].categoryId, "shopping") << "a rule of a deleted category decides nothing";
  EXPECT_EQ(rows[1].matchedRuleId, std::nullopt) << "and shows no badge";
  EXPECT_EQ(rows[1].confidence, 0.8);
  EXPECT_EQ(rows[2].categoryId, "groceries");
  EXPECT_EQ(rows[2].confidence, 0.3) << "an unconverted amount keeps its warning";
  EXPECT_EQ(rows[3].matchedRuleId, std::nullopt);
  EXPECT_EQ(rows[3].confidence, 0.8);
}

TEST_F(ReviewCommitTest, TheBadgeStaysOnlyWhileTheRuleSetTheCategory) {
  insertRule(service, MerchantRule{"cafe", "CITY CAFE", "dining", true, {}, "2026-01-02"});
  // The third merchant is a different one, yet the rule reaches it because its text contains the
  // pattern. That gives one row that depends on the rule but not on the merchant CITY CAFE.
  parsed.transactions = {parsedRow("2024-03-01", "CITY CAFE", -4.5, "Dining"),
                         parsedRow("2024-03-02", "CITY CAFE", -5, "Dining"),
                         parsedRow("2024-03-03", "CITY CAFE BAR", -6, "Dining"),
                         parsedRow("2024-03-04", "CORNER GROCER", -9, "Groceries")};
  ReviewState review = prepared({{"f1", newStatement("s1"), &parsed}});
  // Returns a copy taken at the moment of the call, so each check sees the current state and the
  // id passed to an update does not refer into the row being changed.
  const auto rowAt = [&](std::size_t i) { return review.transactions()[i]; };

  review.updateTransactionField(rowAt(0).tempId, ReviewField::Category, "dining");
  EXPECT_EQ(rowAt(0).matchedRuleId, "cafe") << "the same category: still the rule's";
  review.updateTransactionField(rowAt(0).tempId, ReviewField::Category, "shopping");
  EXPECT_EQ(rowAt(0).matchedRuleId, std::nullopt);
  // The bulk change touches selected rows only. Afterwards rows 0 and 1 have lost their badge to
  // shopping and travel, while row 2 is still dining by the rule.
  review.toggleTransactionSelected(rowAt(1).tempId);
  review.bulkUpdateCategory("travel");
  EXPECT_EQ(rowAt(1).matchedRuleId, std::nullopt);

  // The rule is then edited to groceries: the merchant's rows and the rows it still
  // decided take it, with its badge; the other merchant keeps its own.
  review.applyCorrectionToAll("CITY CAFE", "groceries");
  review.applyLearnedRule("cafe", "CITY CAFE", "groceries");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rowAt(i).categoryId, "groceries") << i;
    EXPECT_EQ(rowAt(i).matchedRuleId, "cafe") << i;
  }
  // This row was groceries from the start, so its category proves nothing; the missing badge is
  // what shows that the rule left it alone.
  EXPECT_EQ(rowAt(3).categoryId, "groceries");
  EXPECT_EQ(rowAt(3).matchedRuleId, std::nullopt);
}

TEST_F(ReviewCommitTest, RowsCarryTheRuleAndTheStoredDuplicate) {
  insertRule(service, MerchantRule{"r1", "GROCER", "groceries", false, {}, "2026-01-01"});
  Transaction existing = makeTransaction("old", "2024-03-04", -9);
  existing.merchantNormalized = "corner grocer";  // letter case does not matter
  insertTransaction(service, existing);
  // The two rows differ by one cent. Only -9 equals the stored amount, so there is no tolerance
  // for near matches.
  parsed.transactions = {parsedRow("2024-03-04", "CORNER GROCER", -9, "Groceries"),
                         parsedRow("2024-03-04", "CORNER GROCER", -9.01, "Groceries")};
  ReviewState review = prepared({{"f1", newStatement("s1"), &parsed}});
  const auto& rows = review.transactions();
  EXPECT_EQ(rows[0].merchantNormalized, "CORNER GROCER");
  // The pattern GROCER is only part of the merchant text, and that is enough for a match.
  EXPECT_EQ(rows[0].matchedRuleId, "r1");
  ASSERT_TRUE(rows[0].duplicate);
  EXPECT_EQ(rows[0].duplicate->existingTransaction.id, "old");
  // Skip is the starting resolution, so a duplicate that nobody has decided on is not imported a
  // second time.
  EXPECT_EQ(rows[0].duplicate->resolution, DuplicateResolution::Skip);
  EXPECT_FALSE(rows[1].duplicate) << "the amount must be exactly the same";
}

TEST_F(ReviewCommitTest, ABankRowIdFindsTheStoredRowWhateverItsTextOrDay) {
  // The first file's rows are committed with their bank ids...
  parsed.transactions = {parsedRow("2024-03-04", "CORNER GROCER", -9, "Groceries"),
                         parsedRow("2024-03-05", "BAKERY", -3, "Groceries")};
  // Only the first row gets a bank id. BAKERY stays without one, to cover the fallback in the
  // second review.
  parsed.transactions[0].bankReference = "FIT-1";
  ReviewState first = prepared({{"f1", newStatement("s1"), &parsed}});
  for (const auto& row : first.transactions()) first.toggleTransactionSelected(row.tempId);
  // The second review compares against stored rows, so the commit has to write the bank ids along
  // with them for the lookup below to work.
  ASSERT_EQ(commitReview(service, first, true, {}, "T").count, 2);
  // ...and the next file repeats the first with another text and posting day: still found.
  // A row without an id falls back to day, merchant and amount; a look-alike with another
  // bank id is another transaction.
  parsed.transactions[0].merchant = "CORNER GROCER #12";
  parsed.transactions[0].date = "2024-03-06";
  parsed.transactions.push_back(parsedRow("2024-03-04", "CORNER GROCER", -9, "Groceries"));
  parsed.transactions.back().bankReference = "FIT-2";
  ReviewState second = prepared({{"f2", newStatement("s2"), &parsed}});
  const auto& rows = second.transactions();
  ASSERT_TRUE(rows[0].duplicate);
  // The duplicate carries the stored row with its earlier text, not the changed text of the new
  // file.
  EXPECT_EQ(rows[0].duplicate->existingTransaction.merchant, "CORNER GROCER");
  ASSERT_TRUE(rows[1].duplicate);  // no id: the same day, merchant and amount
  EXPECT_FALSE(rows[2].duplicate) << "the stored look-alike has another bank id: another row";
}

TEST_F(ReviewCommitTest, TheAccountProposalPrefersTheExactAccount) {
  newStatement("a", "Chase", "1234", 3);
  newStatement("b", "Amex", "1234", 3);
  newStatement("c", "Chase", "9999", 3);
  struct Case {
    std::string institution, lastFour;
    AccountMode mode;
    std::optional<std::string> key, suggested;
  };
  const std::string chase = "Chase \u2022\u2022\u20221234", amex = "Amex \u2022\u2022\u20221234";
  for (const Case& c :
       std::vector<Case>{{"CHASE", "1234", AccountMode::Existing, chase, chase},
                         {"Citi", "1234", AccountMode::New, std::nullopt, amex},
                         {"Chase", "", AccountMode::New, std::nullopt, std::nullopt}}) {
    parsed.institution = c.institution;
    parsed.accountLastFour = c.lastFour;
    const ReviewState review =
        prepared({{"f", newStatement("s" + c.institution + c.lastFour), &parsed}});
    const AccountSelection& s = *review.accountSelection();
    EXPECT_EQ(s.mode, c.mode) << c.institution;
    EXPECT_EQ(s.existingAccountKey, c.key) << c.institution;
    EXPECT_EQ(s.suggestedAccount ? std::optional(s.suggestedAccount->accountKey) : std::nullopt,
              c.suggested)
        << c.institution;
    // Still three in each round: the statements added inside the loop are stored without an
    // institution, so they bring no account of their own.
    EXPECT_EQ(s.existingAccounts.size(), 3u);
    EXPECT_EQ(s.newInstitution, c.institution);
  }
  // An existing account is written in its stored form.
  parsed.institution = "CHASE";
  parsed.accountLastFour = "1234";
  // Writing back the stored "Chase" instead of the extracted "CHASE" keeps one account from
  // splitting into two keys.
  EXPECT_EQ(chosenAccount(prepared({{"f", newStatement("x"), &parsed}})).institution, "Chase");
}

TEST_F(ReviewCommitTest, SelectionRulesOfTheTable) {
  // One payment, one purchase with low confidence and one with high confidence, so each selection
  // command gives a different result.
  parsed.transactions = {parsedRow("2024-03-01", "CARD PAYMENT", 500, "Credit Card Payments", 0.9),
                         parsedRow("2024-03-02", "SHOP", -20, "Shopping", 0.5),
                         parsedRow("2024-03-03", "CAFE", -4, "Dining", 0.95)};
  ReviewState review = prepared({{"f1", newStatement("s1"), &parsed}});
  const auto ids = [&] {
    std::vector<bool> selected;
    for (const ReviewRow& r : review.transactions()) selected.push_back(r.selected);
    return selected;
  };
  // Selecting by payment type replaces the selection, while selecting by low confidence adds to
  // it: payments give row 0, low confidence adds row 1, and non-payments then drop row 0 and take
  // rows 1 and 2.
  review.selectByPaymentType(true);
  EXPECT_EQ(ids(), (std::vector<bool>{true, false, false}));
  review.selectLowConfidence();
  EXPECT_EQ(ids(), (std::vector<bool>{true, true, false}));
  review.selectByPaymentType(false);
  EXPECT_EQ(ids(), (std::vector<bool>{false, true, true}));
  // With at least one row unselected, the toggle selects all of them; only when the whole table is
  // selected does it clear it.
  review.toggleAllSelected();
  EXPECT_EQ(ids(), (std::vector<bool>{true, true, true}));
  review.toggleAllSelected();
  EXPECT_EQ(ids(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(review.importableCount(), 0);

  const std::string shop = review.transactions()[1].tempId;
  review.toggleTransactionSelected(shop);
  // Reimbursing in bulk covers the whole amount as a positive number: -20 gives 20.
  review.bulkSetReimbursed();
  EXPECT_EQ(review.row(shop)->reimbursedAmount, 20);
  // The amount is read from what was typed; text that is not a number only ends the editing.
  for (const std::string typed : {"-25.5x", "", "1e999", "abc"}) {
    review.setEditingField(shop, ReviewField::Amount);
    review.updateTransactionField(shop, ReviewField::Amount, typed);
    EXPECT_EQ(review.row(shop)->amount, -20) << typed;
    EXPECT_EQ(review.row(shop)->reimbursedAmount, 20) << typed;
    EXPECT_EQ(review.row(shop)->editingField, std::nullopt) << typed;
  }
  // Blanks around the number are accepted. The reimbursement of 20 belonged to the old amount, so
  // it does not carry over to -25.5.
  review.updateTransactionField(shop, ReviewField::Amount, " -25.5 ");
  EXPECT_EQ(review.row(shop)->amount, -25.5);
  EXPECT_EQ(review.row(shop)->reimbursedAmount, 0) << "a new amount clears the reimbursement";

  // Anything but digits is dropped first and the rest cut to four: 12a3-4567 becomes 1234567, then
  // 1234.
  review.updateNewAccountField(NewAccountField::AccountLastFour, "12a3-4567");
  EXPECT_EQ(review.accountSelection()->newAccountLastFour, "1234");
  review.removeSelectedTransactions();
  EXPECT_EQ(review.transactions().size(), 2u);
}

TEST_F(ReviewCommitTest, CommitWritesImportableRowsWithResolutionsAndExclusion) {
  // The normalized merchant has to be filled in as well, since duplicates are matched on it and
  // not on the displayed text.
  const auto storeLike = [&](const std::string& id, const std::string& date, double amount,
                             const std::string& merchant) {
    Transaction t = makeTransaction(id, date, amount);
    t.merchant = merchant;
    t.merchantNormalized = normalizeMerchant(merchant);
    insertTransaction(service, t);
  };
  storeLike("skipped", "2024-03-01", -10, "ALPHA MART");
  storeLike("imported", "2024-03-02", -11, "BETA MART");
  parsed.institution = "Northwind";
  parsed.accountLastFour = "4321";
  parsed.periodStart = "2024-03-01";
  parsed.periodEnd = "2024-03-31";
  parsed.closingBalance = -33;
  parsed.transactions = {parsedRow("2024-03-01", "ALPHA MART", -10, "Groceries"),
                         parsedRow("2024-03-02", "BETA MART", -11, "Groceries"),
                         parsedRow("2024-03-03", "GAMMA MART", -12, "Groceries"),
                         parsedRow("2024-03-04", "CARD PAYMENT", 300, "Transfers"),
                         parsedRow("2024-03-05", "NOT SELECTED", -1, "Groceries")};
  const std::string s1 = newStatement("s1");
  for (const bool exclude : {true, false}) {
    SCOPED_TRACE(exclude);
    // The statement is shared by both rounds. Its rows from the first round must go, or they would
    // be found as duplicates in the second.
    db().execute("DELETE FROM transactions WHERE statement_id = $1", {s1});
    // Stored again in each round because the commit deletes it, unlike the other two look-alikes,
    // which survive.
    storeLike("replaced", "2024-03-03", -12, "GAMMA MART");
    ReviewState review = prepared({{"f1", s1, &parsed}});
    // The fifth row stays unselected and must not be written, although nothing else speaks against
    // it.
    for (int i = 0; i < 4; ++i) review.toggleTransactionSelected(review.transactions()[i].tempId);
    review.setDuplicateResolution(review.transactions()[1].tempId, DuplicateResolution::Import);
    review.setDuplicateResolution(review.transactions()[2].tempId, DuplicateResolution::Replace);
    // Four rows are selected and ALPHA MART is left on Skip, which leaves three.
    EXPECT_EQ(review.importableCount(), 3) << "the skipped duplicate is not importable";

    // A row is excluded when the flag is set and its category is among the transfer ids, so the
    // same card payment is written both ways across the two rounds.
    const CommitResult result =
        commitReview(service, review, exclude, transferCategoryIds(listCategories(service)), "T");
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(result.statementCount, 1);
    const auto rows = stored(s1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["merchant"], "BETA MART");
    EXPECT_EQ(rows[1]["merchant"], "GAMMA MART");
    EXPECT_EQ(rows[2]["category"], "transfers");
    EXPECT_EQ(rows[2]["is_excluded"], exclude ? 1 : 0);
    // Import adds the new row beside the stored one; Replace removes the stored one. Skip leaves
    // the store as it was.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id IN ('skipped', 'imported')"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = 'replaced'"), 0);
  }
  // The commit also copies the account, period and balance from the extraction to the statement,
  // and sets its count to the rows written, not to the five that were parsed.
  const Statement s = *getStatement(service, s1);
  EXPECT_EQ(s.institution, "Northwind");
  EXPECT_EQ(s.accountLastFour, "4321");
  EXPECT_EQ(s.periodEnd, "2024-03-31");
  EXPECT_EQ(s.closingBalance, -33);
  EXPECT_EQ(s.transactionCount, 3);
}

TEST_F(ReviewCommitTest, AFailureHalfWayLeavesNothingWritten) {
  parsed.transactions = {parsedRow("2024-03-01", "A", -1, "Groceries"),
                         parsedRow("2024-03-02", "B", -2, "Groceries")};
  ReviewState review = prepared({{"f1", newStatement("s1"), &parsed}});
  review.toggleAllSelected();
  // The second row points to a statement that is not stored: its insert fails.
  std::vector<ReviewRow> rows = review.transactions();
  rows[1].statementId = "gone";
  ReviewState broken;
  broken.setReviewData(review.statements(), rows, review.categories(), "now", 2);
  EXPECT_THROW(commitReview(service, broken, true, {}, "T"), Error);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  EXPECT_EQ(getStatement(service, "s1")->transactionCount, 0);
}

TEST_F(ReviewCommitTest, TheKeptCopyFallsBackToTheOriginalPath) {
  std::map<std::string, std::string> disk;
  // A map plays the disk: what is written can be read back, so the first case passes verification
  // without touching a real file.
  KeptCopyFiles files{[](const std::string&) {},
                      [&](const std::string& p, const std::string& b) { disk[p] = b; },
                      [&](const std::string& p) { return disk.at(p); }};
  const std::string kept =
      keepStatementCopy(files, dir.path(), "id1", "march.pdf", "%PDF-1.4", "/in/march.pdf");
  EXPECT_EQ(kept, (dir.path() / "statements" / "id1_march.pdf").string());
  EXPECT_EQ(disk[kept], "%PDF-1.4");

  // Reading back 4 bytes where 8 were written makes the verification fail. The original path is
  // then returned, so the caller still gets a path, and the log records the mismatch.
  files.readFile = [](const std::string&) { return std::string("%PDF"); };
  EXPECT_EQ(keepStatementCopy(files, dir.path(), "id2", "m.pdf", "%PDF-1.4", "/in/m.pdf"),
            "/in/m.pdf");
  EXPECT_NE(logs.lines().back().find("[Import] PDF copy verification failed: wrote"),
            std::string::npos);
  // A write that throws does not reach the caller: it is logged and ends in the same fallback.
  files.writeFile = [](const std::string&, const std::string&) { throw Error("disk full"); };
  EXPECT_EQ(keepStatementCopy(files, dir.path(), "id3", "m.pdf", "%PDF-1.4", "/in/m.pdf"),
            "/in/m.pdf");
  EXPECT_NE(logs.lines().back().find("[Import] Failed to copy PDF to app data directory"),
            std::string::npos);

  // The well-known SHA-256 test vector for "abc", expected as lowercase hex.
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Each statement holds exactly the rows its count says.
void expectCountsMatchRows(Database& db) {
  EXPECT_EQ(db.selectInteger("SELECT COUNT(*) FROM statements s WHERE transaction_count != "
                             "(SELECT COUNT(*) FROM transactions t WHERE t.statement_id = s.id)"),
            0);
}

// A statement read again keeps the rows of its earlier import, edits included, until its new
// review is committed; the commit then swaps them, all at once.
TEST_F(ReviewCommitTest, AStatementReadAgainKeepsItsRowsUntilTheCommitReplacesThem) {
  const std::string s1 = newStatement("s1", "Northwind", "4321", 2);
  const std::string other = newStatement("other", "Harbor", "9876", 1);
  const auto storeRow = [&](const std::string& id, const std::string& statement,
                            const std::string& date, double amount, const std::string& merchant) {
    Transaction t = makeTransaction(id, date, amount);
    t.statementId = statement;
    t.merchant = merchant;
    t.merchantNormalized = normalizeMerchant(merchant);
    // The note marks rows of the earlier import, so that after a failed commit they can be told
    // from newly written ones.
    t.notes = "edited by the user";
    insertTransaction(service, t);
  };
  // Against the new extraction, old1 is identical, old2 differs in amount (-11 against -11.5) and
  // the third row belongs to another statement. The counts given to the two statements above, 2
  // and 1, agree with these rows.
  storeRow("old1", s1, "2024-03-01", -10, "ALPHA MART");
  storeRow("old2", s1, "2024-03-02", -11, "BETA MART");
  storeRow("elsewhere", other, "2024-03-03", -12, "GAMMA MART");
  parsed.institution = "Northwind";
  parsed.accountLastFour = "4321";
  parsed.transactions = {parsedRow("2024-03-01", "ALPHA MART", -10, "Groceries"),
                         parsedRow("2024-03-02", "BETA MART", -11.5, "Groceries"),
                         parsedRow("2024-03-03", "GAMMA MART", -12, "Groceries")};

  ReviewState review = prepared({{"f1", s1, &parsed, /*reimport=*/true}});
  ASSERT_EQ(review.statements().size(), 1u);
  EXPECT_TRUE(review.statements()[0].reimport);
  const auto& rows = review.transactions();
  // Without the reimport exception, this row would start on Skip. The commit, which removes the
  // earlier rows, would then lose it.
  EXPECT_FALSE(rows[0].duplicate) << "its own earlier row is no duplicate";
  ASSERT_TRUE(rows[2].duplicate) << "another statement's row still is";
  EXPECT_EQ(rows[2].duplicate->existingTransaction.id, "elsewhere");
  review.toggleAllSelected();

  // A commit that fails half-way leaves the earlier rows as they were.
  std::vector<ReviewRow> brokenRows = rows;
  brokenRows[1].statementId = "gone";
  ReviewState broken;
  broken.setReviewData(review.statements(), brokenRows, review.categories(), "now", 3);
  EXPECT_THROW(commitReview(service, broken, true, {}, "T"), Error);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE statement_id = 's1' AND notes = "
                  "'edited by the user'"),
            2);
  EXPECT_EQ(getStatement(service, s1)->transactionCount, 2);

  // All three rows are selected, but the duplicate from the other statement is still on Skip, so
  // two are written.
  EXPECT_EQ(commitReview(service, review, true, {}, "T").count, 2);
  const auto stored1 = stored(s1);
  ASSERT_EQ(stored1.size(), 2u);
  // The amount proves the swap: the earlier row had -11.
  EXPECT_EQ(stored1[1]["amount"], -11.5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id IN ('old1', 'old2')"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = 'elsewhere'"), 1);
  EXPECT_EQ(getStatement(service, s1)->transactionCount, 2);
  expectCountsMatchRows(db());
}

// "Replace existing" on a row that was split: its parts go with it, so the money is counted
// once, and every statement concerned keeps the count of the rows it holds.
TEST_F(ReviewCommitTest, ReplacingASplitRowTakesItsPartsAndKeepsEveryCountTrue) {
  const std::string earlier = newStatement("earlier", "Harbor", "9876", 2);
  Transaction parent = makeTransaction("parent", "2024-03-05", -100);
  parent.statementId = earlier;
  parent.merchant = "OUTDOOR STORE";
  parent.merchantNormalized = normalizeMerchant(parent.merchant);
  insertTransaction(service, parent);
  Transaction kept = makeTransaction("kept", "2024-03-06", -7);
  kept.statementId = earlier;
  insertTransaction(service, kept);
  // The parts add up to the parent, -60 and -40 to -100, so the split itself leaves total spending
  // unchanged.
  Transaction tent = makeTransaction("tent", "2024-03-05", -60, "shopping");
  Transaction food = makeTransaction("food", "2024-03-05", -40, "groceries");
  tent.statementId = food.statementId = earlier;
  splitTransaction(service, clock, "parent", {tent, food});
  ASSERT_EQ(getStatement(service, earlier)->transactionCount, 4) << "the parts are its rows";
  // Sums over all months, so the comparison does not depend on the month a row falls in.
  const auto spending = [&] {
    double total = 0;
    for (const MonthlySummary& m : getMonthlySummaries(service)) total += m.totalExpenses;
    return total;
  };
  const double before = spending();
  // 60 + 40 from the parts and 7 from the kept row. The parent stays stored but is not counted
  // beside its parts.
  ASSERT_EQ(before, 107);

  parsed.transactions = {parsedRow("2024-03-05", "OUTDOOR STORE", -100, "Shopping")};
  const std::string s1 = newStatement("s1");
  ReviewState review = prepared({{"f1", s1, &parsed}});
  ASSERT_TRUE(review.transactions()[0].duplicate);
  // The duplicate is the parent, because neither part has the amount of -100.
  EXPECT_EQ(review.transactions()[0].duplicate->existingTransaction.id, "parent");
  review.toggleAllSelected();
  review.setDuplicateResolution(review.transactions()[0].tempId, DuplicateResolution::Replace);
  commitReview(service, review, true, {}, "T");

  // The new row brings 100 and the kept one 7, again 107. Parts left behind would raise it to 207.
  EXPECT_EQ(spending(), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id IN ('parent', 'tent', 'food')"), 0);
  // Of the four rows, the parent and both parts are gone. The count belongs to a statement other
  // than the one being committed, so the replacement has to update it too.
  EXPECT_EQ(getStatement(service, earlier)->transactionCount, 1);
  EXPECT_EQ(getStatement(service, s1)->transactionCount, 1);
  expectCountsMatchRows(db());
  // The earlier file is no longer "already imported" once nothing of it is left.
  deleteTransaction(service, "kept");
  EXPECT_EQ(findImportedStatementByHash(service, "hash-earlier"), std::nullopt);
  expectCountsMatchRows(db());
}

// Discarding takes the whole list of statement ids in one call; no rows were committed here, so
// the statements are all there is to remove.
TEST_F(ReviewCommitTest, DiscardDeletesEveryStatementOfTheReview) {
  for (const char* id : {"s1", "s2", "s3"}) newStatement(id);
  discardStatements(service, {"s1", "s2", "s3"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM statements"), 0);
}

}  // namespace
}  // namespace kesto
