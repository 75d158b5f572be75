// The transactions CSV export: any field text, however it mixes quotes, commas and line
// breaks, must read back as the same fields, eight to a line, and no text field may start
// like a spreadsheet formula.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/transactions_export.h"
#include "fuzz/fuzz_support.h"
#include "storage/transaction_table.h"

using kesto::fuzz::check;

namespace {

// An RFC 4180 reader: records split on CRLF outside quotes, fields on commas, "" inside a
// quoted field is one quote. Gives nothing (an empty list) for text that breaks the format.
std::vector<std::vector<std::string>> readCsv(std::string_view text) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  std::size_t i = 0;
  while (i < text.size()) {
    std::string& field = records.back().back();
    if (field.empty() && text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) return {};
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\r') return {};
      continue;
    }
    if (text[i] == ',') {
      records.back().emplace_back();
      ++i;
    } else if (text.substr(i, 2) == "\r\n") {
      records.emplace_back(1);
      i += 2;
    } else if (text[i] == '"' || text[i] == '\r' || text[i] == '\n') {
      return {};  // unquoted quote or line break
    } else {
      field += text[i++];
    }
  }
  return records;
}

// Texts of a stored transaction always came through JSON, so they are well-formed UTF-8;
// a fuzzed text that is not keeps only its ASCII bytes.
std::string storedText(FuzzedDataProvider& input, std::size_t maxLength) {
  std::string text = input.ConsumeRandomLengthString(maxLength);
  if (!kesto::fuzz::isValidUtf8(text)) std::erase_if(text, [](char c) { return c & 0x80; });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);

  // One field on its own, any bytes.
  const std::string value = input.ConsumeRandomLengthString(256);
  const auto single = readCsv(kesto::csvField(value));
  check(value.empty() || (single.size() == 1 && single[0] == std::vector<std::string>{value}));

  // A whole export of a few transactions with fuzzed texts and amounts.
  std::vector<kesto::Transaction> transactions(input.ConsumeIntegralInRange<std::size_t>(0, 4));
  for (kesto::Transaction& t : transactions) {
    t.date = storedText(input, 16);
    t.merchant = storedText(input, 64);
    t.description = storedText(input, 64);
    t.notes = storedText(input, 64);
    t.category = storedText(input, 16);
    t.amount = input.ConsumeFloatingPoint<double>();
    for (auto n = input.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
      t.tags.push_back(storedText(input, 16));
    }
    if (input.ConsumeBool()) t.statementId = "s1";
  }
  kesto::Statement statement;
  statement.id = "s1";
  statement.institution = storedText(input, 32);
  statement.accountLastFour = storedText(input, 8);
  std::map<std::string, std::string> accountNames;
  if (input.ConsumeBool()) {
    accountNames[kesto::accountKey(statement.institution, statement.accountLastFour)] =
        storedText(input, 32);
  }
  // The compact table the export reads from must give every text back as it was.
  const kesto::TransactionTable table(transactions);
  std::vector<uint32_t> positions;
  for (uint32_t n = 0; n < transactions.size(); ++n) {
    const kesto::Transaction back = table.at(n);
    check(back.date == transactions[n].date && back.merchant == transactions[n].merchant);
    check(back.description == transactions[n].description && back.notes == transactions[n].notes);
    check(back.category == transactions[n].category && back.tags == transactions[n].tags);
    positions.push_back(n);
  }

  const std::string csv = kesto::transactionsCsv(table, positions, {}, {statement}, accountNames);
  const auto records = readCsv(csv);
  check(records.size() == transactions.size() + 1);
  for (const auto& record : records) check(record.size() == 8);
  for (std::size_t n = 0; n < transactions.size(); ++n) {
    const auto& record = records[n + 1];
    const kesto::Transaction& t = transactions[n];
    // Texts come back as written, behind a "'" where a spreadsheet would take a formula.
    using kesto::spreadsheetSafeText;
    check(record[0] == spreadsheetSafeText(t.date) && record[1] == spreadsheetSafeText(t.merchant));
    check(record[2] == spreadsheetSafeText(t.description) &&
          record[3] == spreadsheetSafeText(t.category));
    check(record[4] == kesto::shortestDecimal(t.amount));
    check(record[7] == spreadsheetSafeText(t.notes));
    for (const std::string& field : {record[1], record[2], record[3], record[5], record[6]}) {
      check(field.empty() || std::string_view("=+-@\t\r").find(field.front()) == std::string::npos);
    }
  }
  return 0;
}
