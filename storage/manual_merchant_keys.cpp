#include "storage/manual_merchant_keys.h"

#include <string>
#include <utility>
#include <vector>

namespace kesto {

int64_t renormalizeManualMerchants(Database& db, const MerchantKeyFunction& merchantKey) {
  // Collected first, written afterwards: updating an indexed column while scanning the same
  // table could visit a row twice.
  std::vector<std::pair<std::string, std::string>> changes;  // id, new key
  db.each("SELECT id, merchant, merchant_normalized FROM transactions WHERE is_manual = 1", {},
          [&](const Row& row) {
            std::string key = merchantKey(row.textView(1));
            if (key != row.textView(2)) changes.emplace_back(row.text(0), std::move(key));
          });
  if (changes.empty()) return 0;
  db.transaction([&] {
    for (const auto& [id, key] : changes) {
      db.execute("UPDATE transactions SET merchant_normalized = $1 WHERE id = $2", {key, id});
    }
  });
  return static_cast<int64_t>(changes.size());
}

}  // namespace kesto
