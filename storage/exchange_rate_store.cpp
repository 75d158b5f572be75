/*
 * Keeps exchange rates in `exchange_rates`, one lookup or write per call. The `DatabaseService`
 * overloads fetch the open handle, and so throw when the database is closed, then hand over to the
 * `Database` ones, which hold the SQL.
 */
#include "storage/exchange_rate_store.h"

namespace kesto {

std::optional<double> getStoredRate(Database& db, const std::string& from, const std::string& to,
                                    const std::string& date) {
  std::optional<double> rate;
  // Only the exact direction and day match: a stored EUR to USD rate does not answer USD to EUR.
  db.each(
      "SELECT rate FROM exchange_rates WHERE from_currency = $1 AND to_currency = $2 "
      "AND date = $3",
      {from, to, date}, [&](const Row& row) { rate = row.optionalReal(0); });
  return rate;
}

std::optional<double> getStoredRate(DatabaseService& service, const std::string& from,
                                    const std::string& to, const std::string& date) {
  return getStoredRate(service.getDatabase(), from, to, date);
}

void storeRate(Database& db, const std::string& from, const std::string& to,
               const std::string& date, double rate, const std::string& source) {
  // A repeat for the same pair and date overwrites the source along with the rate.
  db.execute(
      "INSERT OR REPLACE INTO exchange_rates (from_currency, to_currency, date, rate, source) "
      "VALUES ($1, $2, $3, $4, $5)",
      {from, to, date, rate, source});
}

void storeRate(DatabaseService& service, const std::string& from, const std::string& to,
               const std::string& date, double rate, const std::string& source) {
  storeRate(service.getDatabase(), from, to, date, rate, source);
}

}  // namespace kesto
