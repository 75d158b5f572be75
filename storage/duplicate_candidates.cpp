/*
 * Loads the stored transactions that a batch of new rows might repeat and answers lookups from
 * memory. The constructor runs at most two queries and appends their rows to `stored_`; `byKey_`
 * and `byReference_` hold positions in that vector. The lookups return copies and do not see rows
 * written after construction.
 */
#include "storage/duplicate_candidates.h"

#include <bit>
#include <cstdint>
#include <set>

#include "common/json.h"

namespace kesto {
namespace {

// Day, merchant in upper case (ASCII, as SQLite's UPPER) and the amount's exact value.
std::string keyOf(const std::string& date, const std::string& merchant, double amount) {
  std::string key = date;
  key += '\x1f';
  for (const char c : merchant) {
    // Bytes outside a to z pass unchanged, so "é" and "É" give different keys.
    key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  key += '\x1f';
  // -0.0 and 0.0 are one amount.
  key += std::to_string(std::bit_cast<std::uint64_t>(amount == 0 ? 0.0 : amount));
  return key;
}

// One JSON text binds a whole list to a single placeholder; the set has already dropped repeats.
std::string jsonArrayOf(const std::set<std::string>& values) {
  Json array = Json::array();
  for (const std::string& v : values) array.push_back(v);
  return toJsonText(array);
}

}  // namespace

DuplicateCandidates::DuplicateCandidates(DatabaseService& service,
                                         const std::vector<DuplicateProbe>& probes) {
  std::set<std::string> dates;
  std::set<std::string> references;
  for (const DuplicateProbe& p : probes) {
    dates.insert(p.date);
    if (!p.bankReference.empty()) references.insert(p.bankReference);
  }
  if (!dates.empty()) {
    for (Transaction& t : selectTransactionsWhere(
             service, "WHERE date IN (SELECT value FROM json_each($1)) ORDER BY rowid",
             {jsonArrayOf(dates)})) {
      // The size before the append is the position this row is about to take. The key has to be
      // built before `t` is moved from.
      byKey_[keyOf(t.date, t.merchantNormalized, t.amount)].push_back(stored_.size());
      stored_.push_back(std::move(t));
    }
  }
  if (!references.empty()) {
    for (Transaction& t : selectTransactionsWhere(
             service,
             "WHERE bank_reference != '' AND bank_reference IN (SELECT value FROM json_each($1)) "
             "ORDER BY rowid",
             {jsonArrayOf(references)})) {
      // A row found by both queries is stored twice, but each index points only at the copies from
      // its own query.
      byReference_[t.bankReference].push_back(stored_.size());
      stored_.push_back(std::move(t));
    }
  }
}

std::vector<Transaction> DuplicateCandidates::withBankReference(
    const std::string& reference) const {
  std::vector<Transaction> out;
  if (reference.empty()) return out;
  const auto found = byReference_.find(reference);
  if (found == byReference_.end()) return out;
  for (const std::size_t i : found->second) out.push_back(stored_[i]);
  return out;
}

std::vector<Transaction> DuplicateCandidates::lookalikes(const DuplicateProbe& probe) const {
  std::vector<Transaction> out;
  const auto found = byKey_.find(keyOf(probe.date, probe.merchantNormalized, probe.amount));
  if (found == byKey_.end()) return out;
  for (const std::size_t i : found->second) {
    const Transaction& t = stored_[i];
    // References "A1" and "B2" rule the row out; "A1" against an empty one lets it through.
    if (t.bankReference.empty() || probe.bankReference.empty() ||
        t.bankReference == probe.bankReference) {
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace kesto
