#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "storage/database_service.h"
#include "storage/transaction_store.h"

namespace kesto {

// A new row as the duplicate check sees it.
struct DuplicateProbe {
  std::string date;
  std::string merchantNormalized;
  double amount = 0;
  std::string bankReference;  // "" when the bank gave the row no id
};

// The stored transactions a batch of new rows could repeat, read in two queries for the whole
// batch (those on the rows' days, those carrying the rows' bank ids) instead of two per row: a
// bank file of 50,000 rows is checked in memory.
class DuplicateCandidates {
 public:
  DuplicateCandidates(DatabaseService& service, const std::vector<DuplicateProbe>& probes);

  // The stored rows the bank gave this id; none for an empty id.
  std::vector<Transaction> withBankReference(const std::string& reference) const;
  // Stored rows of the same day, the same normalized merchant in any letter case and exactly
  // the same amount; a stored row the bank gave another id is another transaction.
  std::vector<Transaction> lookalikes(const DuplicateProbe& probe) const;

 private:
  std::vector<Transaction> stored_;
  std::unordered_map<std::string, std::vector<std::size_t>> byReference_;
  std::unordered_map<std::string, std::vector<std::size_t>> byKey_;
};

}  // namespace kesto
