/*
 * Connects the shared in-memory transactions to the change channel; the listener keeps references,
 * so both they and the database must outlive its calls.
 */
#include "app/app_events.h"

#include "common/log.h"

namespace kesto {

void followTransactionChanges(AppEvents& events, LoadedTransactions& loaded,
                              DatabaseService& database,
                              std::function<void(const std::string&)> failed) {
  events.transactionsChanged.listen(
      [&loaded, &database, failed = std::move(failed)](const TransactionsChanged& e) {
        try {
          loaded.apply(e.change, database);
        } catch (const std::exception& error) {
          log::error("Failed to load transactions data:", error.what());
          // The callback is optional, and calling an empty std::function would throw.
          if (failed) failed(error.what());
        }
      });
}

}  // namespace kesto
