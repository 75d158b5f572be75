/*
 * Reads the recurring charges from the database and turns them into JSON. Rows are copied into
 * plain structs, so callers hold nothing that belongs to the query. The price history is stored as
 * JSON text, parsed on reading and put out as a real JSON list.
 */
#include "storage/recurring_store.h"

namespace kesto {

Json RecurringCharge::toJson() const {
  // Every inner pair starts with a string, which is what makes the outer list a JSON object; one
  // entry of another shape would turn the whole into an array.
  return Json{{"id", id},
              {"merchantNormalized", merchantNormalized},
              {"merchantDisplay", merchantDisplay},
              {"typicalAmount", typicalAmount},
              {"frequency", frequency},
              {"lastChargeDate", lastChargeDate},
              {"nextExpectedDate", nextExpectedDate},
              {"firstSeenDate", firstSeenDate},
              {"categoryId", categoryId},
              {"confidence", confidence},
              {"priceHistory", priceHistory},
              {"isActive", isActive},
              {"isPaused", isPaused},
              {"notes", notes}};
}

std::vector<RecurringCharge> listRecurringCharges(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::vector<RecurringCharge> out;
  db.each(
      "SELECT id, merchant_normalized, merchant_display, typical_amount, frequency, "
      "last_charge_date, next_expected_date, first_seen_date, category_id, confidence, "
      "price_history, is_active, is_paused, notes FROM recurring_charges "
      "ORDER BY typical_amount DESC",
      {}, [&](const Row& row) {
        // The numbers below are positions in the SELECT list, so a column added or moved there
        // must be moved here too.
        RecurringCharge c;
        c.id = row.text(0);
        c.merchantNormalized = row.text(1);
        c.merchantDisplay = row.text(2);
        c.typicalAmount = row.real(3);
        c.frequency = row.text(4);
        c.lastChargeDate = row.text(5);
        c.nextExpectedDate = row.text(6);
        c.firstSeenDate = row.text(7);
        c.categoryId = row.text(8);
        c.confidence = row.text(9);
        Json history = Json::parse(row.textView(10), nullptr, /*allow_exceptions=*/false);
        // Valid JSON that is not a list, such as {"a":1}, also becomes an empty list, so
        // priceHistory is an array for each charge read here.
        c.priceHistory = history.is_array() ? std::move(history) : Json::array();
        c.isActive = row.integer(11) == 1;
        c.isPaused = row.integer(12) == 1;
        c.notes = row.text(13);
        out.push_back(std::move(c));
      });
  return out;
}

// Reads only the names, without building the charges or parsing their histories.
std::set<std::string> recurringMerchants(DatabaseService& service) {
  Database& db = service.getDatabase();
  std::set<std::string> merchants;
  db.each("SELECT DISTINCT merchant_normalized FROM recurring_charges", {},
          [&](const Row& row) { merchants.insert(row.text(0)); });
  return merchants;
}

}  // namespace kesto
