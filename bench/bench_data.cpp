/*
 * Fills a database with made-up transactions for benchmarks, and measures the median time of a
 * piece of work and the process's peak memory.
 */
#include "bench/bench_data.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/ids.h"
#include "storage/statement_store.h"
#include "storage/transaction_store.h"

namespace kesto::bench {

void generateTransactions(DatabaseService& service, std::size_t count) {
  static constexpr std::array<const char*, 12> names{
      "Starbucks",       "Whole Foods Market", "Shell Oil",    "Uber Trip",
      "Netflix.com",     "Trader Joe's",       "CVS/Pharmacy", "Blue Bottle Coffee",
      "Delta Air Lines", "Home Depot",         "Chipotle",     "Café Élan"};
  static constexpr std::array<const char*, 10> categories{
      "groceries", "dining", "transportation", "shopping",  "entertainment",
      "utilities", "health", "travel",         "transfers", "investment"};
  // The fixed seed repeats the same sequence on each run. Adding or moving a draw changes the
  // values after it; the ids come from randomUuid, outside this sequence.
  std::mt19937 random(7);
  Database& db = service.getDatabase();
  std::vector<std::string> statements;
  // Institution and last four digits repeat every four statements, which gives four accounts with
  // ten statements each.
  for (int s = 0; s < 40; ++s) {
    Statement st;
    st.id = randomUuid();
    st.fileName = "statement-" + std::to_string(s) + ".pdf";
    st.institution = s % 2 ? "Chase" : "Amex";
    st.accountLastFour = std::to_string(1000 + s % 4);
    st.transactionCount = 1;
    st.importedAt = "2026-01-01T00:00:00.000Z";
    insertStatement(service, st);
    statements.push_back(st.id);
  }
  // One transaction around all the inserts spares a commit for each row.
  db.transaction([&] {
    for (std::size_t i = 0; i < count; ++i) {
      Transaction t;
      t.id = randomUuid();
      const int day = static_cast<int>(random() % (365 * 6));
      char date[16];
      // Day 400 gives year 2021, month 1 + 35 / 31 = 2 and day 1 + 400 % 28 = 9, so "2021-02-09".
      // Days stop at 28, which makes them valid in every month.
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2020 + day / 365,
                    1 + (day % 365) / 31 % 12, 1 + day % 28);
      t.date = date;
      t.merchant =
          std::string(names[random() % names.size()]) + " #" + std::to_string(random() % 40);
      t.merchantNormalized = t.merchant;
      t.description = random() % 3 ? "" : "Card purchase";
      // Notes on a few rows, without drawing from the generator, so the other columns stay.
      if (i % 50 == 0) t.notes = "work lunch " + std::to_string(i % 500);
      const bool salary = random() % 40 == 0;
      // Spending lies between -1.00 and -200.99; about one row in 40 is a salary of 4200 instead.
      t.amount = salary ? 4200 : -static_cast<double>(random() % 20000) / 100 - 1;
      t.category = salary ? "income" : categories[random() % categories.size()];
      t.reimbursedAmount = random() % 50 == 0 ? 10 : 0;
      t.statementId = statements[random() % statements.size()];
      t.createdAt = "2026-01-01T00:00:00.000Z";
      t.updatedAt = t.createdAt;
      insertTransaction(service, t);
    }
  });
}

// `runs` must be at least 1, since the middle element is read without a check for an empty list.
// The steady clock keeps changes of the system time out of the figures.
double medianMs(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  // Three runs give index 1, the middle one; an even count gives the upper of the two middle
  // times.
  return times[times.size() / 2];
}

long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // stol skips the blanks after the label and stops at the unit. Where /proc has no such line or
    // file, the result is -1.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace kesto::bench
