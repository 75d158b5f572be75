// A bank's export of 50,000 rows, as CSV and as OFX, from its bytes to a prepared review: the
// reader, the rows, the merchant rules, the duplicate check against a database of stored
// transactions and the review's state as the page receives it. Prints medians; fails on nothing.
// Run: ./build/bench/bank_file_bench [rows] [stored rows]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/contract/record.h"
#include "app/review_view.h"
#include "bench/bench_data.h"
#include "categorization/merchant_normalizer.h"
#include "categorization/rule_application.h"
#include "common/clock.h"
#include "common/ids.h"
#include "common/json.h"
#include "import/bank/bank_file_reading.h"
#include "import/bank/bank_statement_rows.h"
#include "import/review_state.h"
#include "import/statement_commit.h"
#include "storage/database_service.h"

namespace kesto {
namespace {

std::string dayOf(std::size_t i) {
  const std::size_t month = i % 12 + 1;
  const std::size_t day = i % 28 + 1;
  return std::string("2026-") + (month < 10 ? "0" : "") + std::to_string(month) + "-" +
         (day < 10 ? "0" : "") + std::to_string(day);
}

std::string amountOf(std::size_t i) {
  return "-" + std::to_string(i % 500) + "." + std::to_string(10 + i % 90);
}

// A bank account's CSV: a header the reader knows, a running balance.
std::string csvExport(std::size_t rows) {
  std::string out = "Date,Description,Amount,Balance\n";
  out.reserve(rows * 60);
  for (std::size_t i = 0; i < rows; ++i) {
    out += dayOf(i) + ",CARD PURCHASE SQ *MERCHANT " + std::to_string(i % 300) + " SPRINGFIELD," +
           amountOf(i) + "," + std::to_string(100000 - i) + ".00\n";
  }
  return out;
}

// The same rows as OFX 1 (SGML), each with its FITID.
std::string ofxExport(std::size_t rows) {
  std::string out =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
      "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STMTRS><CURDEF>USD\n"
      "<BANKACCTFROM><BANKID>1<ACCTID>000123456789<ACCTTYPE>CHECKING</BANKACCTFROM>\n"
      "<BANKTRANLIST><DTSTART>20260101<DTEND>20261231\n";
  out.reserve(rows * 140);
  for (std::size_t i = 0; i < rows; ++i) {
    std::string day = dayOf(i);
    day.erase(7, 1);
    day.erase(4, 1);
    out += "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>" + day + "<TRNAMT>" + amountOf(i) + "<FITID>F" +
           std::to_string(i) + "<NAME>SQ *MERCHANT " + std::to_string(i % 300) +
           "<MEMO>CARD PURCHASE</STMTTRN>\n";
  }
  out +=
      "</BANKTRANLIST><LEDGERBAL><BALAMT>1000.00<DTASOF>20261231</LEDGERBAL></STMTRS>"
      "</STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  return out;
}

// The file's bytes to the review the user sees, in two steps timed apart: the review prepared
// in the core (reader, rows, rules, duplicate check), then its state as the text the page
// receives.
ReviewState prepared(DatabaseService& service, const Clock& clock, const std::string& bytes) {
  const BankFileReading reading = readBankFile(bytes, {});
  ParsedStatement parsed = parsedStatementOf(reading.statements.at(0));
  applyRulesToParsedTransactions(service, parsed.transactions);
  const std::string id = randomUuid();
  insertNewStatementRow(service, id, "export", "/in/export", "", "", clock);
  auto ready = prepareReview(service, {{"file", id, &parsed}});
  ReviewState review;
  review.setReviewData(std::move(ready->statements), std::move(ready->rows),
                       std::move(ready->categories), "now", ready->parsedTransactionCount);
  return review;
}

std::size_t sentBytes(const ReviewState& review) {
  return toJsonText(contract::toJson(reviewView(review, std::nullopt))).size();
}

void run(std::size_t rows, std::size_t storedRows) {
  const auto dir = std::filesystem::temp_directory_path() / ("kesto-bench-" + randomHex(6));
  {
    DatabaseService service(dir, normalizeMerchant);
    service.initDatabase();
    bench::generateTransactions(service, storedRows);
    SystemClock clock;
    std::printf("%zu rows against %zu stored transactions\n", rows, storedRows);
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"CSV", csvExport(rows)}, {"OFX", ofxExport(rows)}}) {
      ReviewState review;
      const double prepare = bench::medianMs(3, [&] { review = prepared(service, clock, bytes); });
      std::size_t sent = 0;
      const double state = bench::medianMs(3, [&] { sent = sentBytes(review); });
      std::printf(
          "  %s (%zu bytes): %zu rows prepared for review in %.1f ms; their state (%zu "
          "bytes) in %.1f ms\n",
          name.c_str(), bytes.size(), review.transactions().size(), prepare, sent, state);
      std::printf(
          "FIGURE\t%s file of %zu rows to the review, prepared / as the page's state\t%.0f "
          "/ %.0f\tms\t< 1,000 ms together, 50,000 rows\n",
          name.c_str(), rows, prepare, state);
    }
    std::printf("FIGURE\tbank files: peak resident memory\t%ld\tMB\t-\n",
                bench::peakResidentKb() / 1024);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kesto

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50000;
  const std::size_t stored = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
  kesto::run(rows, stored);
  return 0;
}
