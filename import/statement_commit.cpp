#include "import/statement_commit.h"

#include <sodium.h>

#include <algorithm>
#include <map>

#include "categorization/category_rules.h"
#include "categorization/merchant_normalizer.h"
#include "common/error.h"
#include "common/ids.h"
#include "common/log.h"
#include "common/text.h"
#include "currency/foreign_amount.h"
#include "import/bank/remembered_layouts.h"
#include "import/review_balance.h"
#include "storage/account_store.h"
#include "storage/category_store.h"
#include "storage/duplicate_candidates.h"
#include "storage/rule_store.h"
#include "storage/statement_copies.h"
#include "storage/transaction_store.h"

namespace kesto {

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string baseName(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string keepStatementCopy(const KeptCopyFiles& files, const std::filesystem::path& dataDir,
                              const std::string& statementId, const std::string& fileName,
                              const std::string& bytes, const std::string& readFromPath) {
  try {
    const std::filesystem::path folder = statementCopiesFolder(dataDir);
    // The base name alone: a name can never lead the copy out of the folder.
    const std::string target = (folder / (statementId + "_" + baseName(fileName))).string();
    files.mkdirAll(folder.string());
    files.writeFile(target, bytes);
    const std::size_t readBack = files.readFile(target).size();
    if (readBack != bytes.size()) {
      log::line("[Import] PDF copy verification failed: wrote " + std::to_string(bytes.size()) +
                " bytes, read back " + std::to_string(readBack));
      return readFromPath;
    }
    return target;
  } catch (const std::exception& e) {
    log::error("[Import] Failed to copy PDF to app data directory, using original path", e.what());
    return readFromPath;
  }
}

Statement insertNewStatementRow(DatabaseService& service, const std::string& statementId,
                                const std::string& fileName, const std::string& filePath,
                                const std::string& rawText, const std::string& fileHash,
                                const Clock& clock) {
  Statement s;
  s.id = statementId;
  s.fileName = fileName;
  s.filePath = filePath;
  s.importedAt = clock.nowIso();
  s.rawText = rawText;
  s.fileHash = fileHash;
  insertStatement(service, s);
  return s;
}

namespace {

// Each row that repeats a stored transaction points at it. A bank's row id finds the row
// exactly; without one, the same day, merchant and amount. A statement read again still holds
// the rows this review replaces: those are no duplicates.
void markDuplicates(DatabaseService& service, std::vector<ReviewRow>& rows) {
  std::vector<DuplicateProbe> probes;
  probes.reserve(rows.size());
  for (const ReviewRow& row : rows) {
    probes.push_back(
        {row.date, row.merchantNormalized, row.amount, row.bankReference.value_or("")});
  }
  const DuplicateCandidates stored(service, probes);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ReviewRow& row = rows[i];
    auto candidates = stored.withBankReference(probes[i].bankReference);
    if (candidates.empty()) candidates = stored.lookalikes(probes[i]);
    for (Transaction& found : candidates) {
      if (found.statementId == row.statementId) continue;
      row.duplicate = ReviewDuplicate{std::move(found)};
      break;
    }
  }
}

}  // namespace

std::optional<PreparedReview> prepareReview(DatabaseService& service,
                                            const std::vector<ReviewSource>& sources) {
  PreparedReview review;
  review.categories = listCategories(service);
  const std::vector<MerchantRule> rules = listRules(service);
  std::map<std::string, std::string> idByName;  // categoryNameKey → id
  int64_t highestSortOrder = 0;
  for (const Category& c : review.categories) {
    // A blank stored name is never what an extracted name means.
    if (const std::string key = categoryNameKey(c.name); !key.empty()) idByName.emplace(key, c.id);
    highestSortOrder = std::max(highestSortOrder, c.sortOrder);
  }
  const std::string uncategorizedName = categoryNameKey(kUncategorizedId);
  const auto categoryExists = [&review](const std::string& id) {
    return std::any_of(review.categories.begin(), review.categories.end(),
                       [&id](const Category& c) { return c.id == id; });
  };
  std::size_t created = 0;

  // Reserved: growing the rows one by one copies every row each time the vector moves.
  std::size_t rowCount = 0;
  for (const ReviewSource& source : sources) {
    if (source.statement) rowCount += source.statement->transactions.size();
  }
  review.rows.reserve(rowCount);
  // Row ids need only be unique within and across reviews: one random part per review and a
  // count, instead of a random number drawn from the system per row (a bank file brings tens of
  // thousands of rows).
  const std::string rowIdPrefix = randomHex(8) + "-";
  for (const ReviewSource& source : sources) {
    if (!source.statement) continue;
    const ParsedStatement& parsed = *source.statement;
    ReviewStatement statement;
    statement.fileId = source.fileId;
    statement.statementId = source.statementId;
    statement.institution = parsed.institution;
    statement.accountLastFour = parsed.accountLastFour;
    statement.periodStart = parsed.periodStart;
    statement.periodEnd = parsed.periodEnd;
    statement.openingBalance = parsed.openingBalance;
    statement.closingBalance = parsed.closingBalance;
    statement.currency = parsed.currency;
    statement.currencyNeedsConfirmation = parsed.currencyNeedsConfirmation;
    statement.accountKind = parsed.accountKind;
    statement.printedTotals = parsed.printedTotals;
    statement.pages = parsed.pages;
    statement.unreadPages = parsed.unreadPages;
    statement.readingNotes = parsed.readingNotes;
    statement.reimport = source.reimport;
    statement.sourceFormat = parsed.sourceFormat;
    statement.bankLayout = parsed.bankLayout;
    review.statements.push_back(std::move(statement));
    for (const ParsedTransaction& t : parsed.transactions) {
      const std::string key = categoryNameKey(t.category);
      // A blank name is no category at all: its row stays uncategorized.
      if (key.empty() || key == uncategorizedName || idByName.contains(key)) continue;
      Category category;
      category.id = randomUuid();
      category.name = trimWhiteSpace(t.category);
      category.color = std::string(newCategoryPalette[created % newCategoryPalette.size()]);
      category.icon = std::string(kDefaultCategoryIcon);
      category.sortOrder = ++highestSortOrder;
      insertCategory(service, category);
      review.categories.push_back(category);
      idByName.emplace(key, category.id);
      ++created;
    }
    for (const ParsedTransaction& t : parsed.transactions) {
      ReviewRow row;
      row.tempId = rowIdPrefix + std::to_string(review.rows.size());
      row.statementId = source.statementId;
      row.date = t.date;
      row.merchant = t.merchant;
      row.merchantNormalized = normalizeMerchant(t.merchant);
      row.description = t.description;
      row.amount = t.amount;
      row.confidence = t.confidence;
      const std::string key = categoryNameKey(t.category);
      const auto id = key.empty() ? idByName.end() : idByName.find(key);
      row.categoryId = id != idByName.end() ? id->second : std::string(kUncategorizedId);
      row.originalCurrency = t.originalCurrency;
      row.originalAmount = t.originalAmount;
      row.exchangeRate = t.exchangeRate;
      row.statementAmount = t.statementAmount.value_or(t.amount);
      row.side = t.side;
      row.extracted = t.extracted;
      row.bankReference = t.bankReference;
      // The rules as they are now decide, also one learned or edited since the statement was
      // parsed (in an earlier review of the same batch, say). A rule whose category is gone
      // decides nothing and shows no badge.
      if (auto rule = findMatchingRule(rules, row.merchantNormalized);
          rule && categoryExists(rule->categoryId)) {
        row.matchedRuleId = rule->id;
        row.categoryId = rule->categoryId;
        // As at extraction: full confidence, unless the amount could not be converted.
        const bool unconverted = row.originalCurrency && row.originalAmount && !row.exchangeRate;
        row.confidence = unconverted ? kUnconvertedConfidenceCeiling : 1.0;
      }
      review.rows.push_back(std::move(row));
    }
  }
  if (review.statements.empty()) return std::nullopt;
  markDuplicates(service, review.rows);

  std::vector<ExistingAccount> accounts;
  for (const Account& a : listAccounts(service)) {
    accounts.push_back({a.institution, a.accountLastFour, a.accountKey});
  }
  const ReviewStatement& first = review.statements.front();
  review.accountSelection = proposeAccount(accounts, first.institution, first.accountLastFour);
  review.parsedTransactionCount = static_cast<int64_t>(review.rows.size());
  return review;
}

ChosenAccount chosenAccount(const ReviewState& review) {
  ChosenAccount account;
  if (!review.statements().empty()) {
    account = {review.statements().front().institution,
               review.statements().front().accountLastFour};
  }
  const auto& selection = review.accountSelection();
  if (!selection) return account;
  if (selection->mode == AccountMode::Existing && selection->existingAccountKey) {
    for (const ExistingAccount& a : selection->existingAccounts) {
      if (a.accountKey == *selection->existingAccountKey) {
        return {a.institution, a.accountLastFour};
      }
    }
  } else if (selection->mode == AccountMode::New) {
    return {selection->newInstitution, selection->newAccountLastFour};
  }
  return account;
}

CommitResult commitReview(DatabaseService& service, const ReviewState& review,
                          bool excludeTransfers, const std::set<std::string>& transferIds,
                          const std::string& nowIso) {
  if (review.statements().empty()) throw Error("No statement ID found.");
  const ChosenAccount account = chosenAccount(review);
  CommitResult result;
  result.statementCount = static_cast<int64_t>(review.statements().size());
  Database& db = service.getDatabase();
  db.transaction([&] {
    // A statement read again gives up the rows of its earlier import here, with the commit:
    // until the new review is saved they stay as the user left them.
    for (const ReviewStatement& s : review.statements()) {
      db.execute("DELETE FROM transactions WHERE statement_id = $1", {s.statementId});
    }
    for (const ReviewRow& r : review.transactions()) {
      if (!r.isImportable()) continue;
      Transaction t;
      t.id = randomUuid();
      t.statementId = r.statementId;
      t.date = r.date;
      t.merchant = r.merchant;
      t.merchantNormalized = r.merchantNormalized;
      t.description = r.description;
      t.amount = r.amount;
      t.category = r.categoryId;
      t.isManual = false;
      t.confidence = r.confidence;
      t.createdAt = nowIso;
      t.updatedAt = nowIso;
      t.reimbursedAmount = r.reimbursedAmount;
      t.isExcluded = excludeTransfers && transferIds.contains(r.categoryId);
      t.originalCurrency = r.originalCurrency;
      t.originalAmount = r.originalAmount;
      t.exchangeRate = r.exchangeRate;
      t.bankReference = r.bankReference.value_or("");
      if (r.duplicate && r.duplicate->resolution == DuplicateResolution::Replace) {
        replaceTransaction(service, r.duplicate->existingTransaction.id, t);
      } else {
        insertTransaction(service, t);
      }
      ++result.count;
    }
    // Last, so that each count is the number of rows the statement now holds.
    for (const ReviewStatement& s : review.statements()) {
      const BalanceCheck check = checkReviewStatement(review, s);
      StatementUpdate update;
      update.currency = s.currency;
      update.accountKind = std::string(accountKindText(check.kind));
      update.balanceCheck = std::string(balanceStatusText(check.status));
      update.balanceDifference = check.status == BalanceStatus::Off
                                     ? std::optional<double>(check.difference)
                                     : std::nullopt;
      update.institution = account.institution;
      update.accountLastFour = account.accountLastFour;
      update.periodStart = s.periodStart;
      update.periodEnd = s.periodEnd;
      update.openingBalance = s.openingBalance;
      update.closingBalance = s.closingBalance;
      update.transactionCount = countStatementTransactions(service, s.statementId);
      updateStatement(service, s.statementId, update);
      // The next file of this bank's layout goes to the same account in the same currency.
      if (!s.bankLayout.empty()) {
        rememberLayoutAccount(service, s.bankLayout, account.institution, account.accountLastFour,
                              s.currency);
      }
    }
  });
  return result;
}

void discardStatements(DatabaseService& service, const std::vector<std::string>& statementIds) {
  service.getDatabase().transaction([&] {
    for (const std::string& id : statementIds) deleteStatementWithTransactions(service, id);
  });
}

}  // namespace kesto
