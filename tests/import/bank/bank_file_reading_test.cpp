/*
 * Reads whole bank files through one entry point and checks when it refuses, answers or asks. A
 * reading either holds finished statements or needs an answer: a column mapping for CSV, a date
 * order for QIF. The caller hands that same reading back with the answer and gets the statements,
 * so the file's bytes are not passed a second time.
 */
#include "import/bank/bank_file_reading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/error.h"

namespace kesto {
namespace {

using ::testing::HasSubstr;

// The empty second argument offers no remembered CSV mapping.
std::string errorOf(std::string_view bytes) {
  try {
    readBankFile(bytes, {});
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(BankFileReading, RefusesWhatIsNoBankFile) {
  EXPECT_EQ(errorOf(""), "The file is empty.");
  EXPECT_EQ(errorOf("\n \r\n"), "The file is empty.");
  EXPECT_EQ(errorOf("%PDF-1.7\n1 0 obj"), "This file is not a bank statement file Kesto can read.");
  // One byte over the limit is enough to be refused.
  EXPECT_EQ(errorOf(std::string(kMaxBankFileBytes + 1, 'a')),
            "The file is larger than 100 MB; Kesto reads bank files up to 100 MB.");
  EXPECT_THAT(errorOf("<?xml version=\"1.0\"?><Invoice/>"), HasSubstr("not a CAMT.053"));
}

TEST(BankFileReading, AsksAboutCsvColumnsOnlyUntilTheLayoutIsKnown) {
  const std::string first = "Date,Text,Value\n05/01/2024,Coffee,-3.50\n06/02/2024,Rent,-700\n";
  const auto asked = readBankFile(first, {});
  ASSERT_TRUE(asked.needsAnswer());
  ASSERT_TRUE(asked.csvGuess.has_value());
  auto mapping = asked.csvGuess->mapping;
  mapping.date = 0;
  mapping.description = 1;
  mapping.amount = 2;
  // Both dates also read month first, so the order must come from the answer: 06/02/2024 becomes
  // 2024-02-06.
  mapping.dateOrder = DateOrder::DayMonthYear;
  const auto answered = answerCsvMapping(asked, mapping);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].rows[1].date, "2024-02-06");

  // The next file of the same layout reads with the remembered mapping, no question.
  const std::string second = "Date,Text,Value\n07/03/2024,Grocer,-20.00\n";
  // Answers only for the first file's layout key, so the second file must yield the same key
  // although its rows differ.
  const auto remembered = [&](const std::string& layout) -> std::optional<CsvMapping> {
    if (layout == asked.csvLayout) return mapping;
    return std::nullopt;
  };
  const auto next = readBankFile(second, remembered);
  ASSERT_FALSE(next.needsAnswer());
  EXPECT_EQ(next.statements[0].rows[0].date, "2024-03-07");

  // A remembered mapping that no longer reads the file asks again, with it chosen.
  const auto changed = readBankFile("Date,Text,Value\nsoon,Grocer,-20.00\n", remembered);
  ASSERT_TRUE(changed.needsAnswer());
  EXPECT_EQ(changed.csvGuess->mapping, mapping);
}

TEST(BankFileReading, AsksForTheDateOrderOfAnAmbiguousQifFile) {
  const auto reading =
      readBankFile("!Type:Bank\nD03/04/2024\nT-1\nPA\n^\nD05/06/2024\nT-2\nPB\n^\n", {});
  ASSERT_TRUE(reading.needsAnswer());
  EXPECT_EQ(reading.dateExamples, (std::vector<std::string>{"03/04/2024", "05/06/2024"}));
  EXPECT_EQ(answerDateOrder(reading, DateOrder::DayMonthYear)[0].rows[1].date, "2024-06-05");
  // 13 cannot be a month, so this one date settles the order.
  const auto clear = readBankFile("!Type:Bank\nD13/04/2024\nT-1\nPA\n^\n", {});
  ASSERT_FALSE(clear.needsAnswer());
  EXPECT_EQ(clear.statements[0].rows[0].date, "2024-04-13");
}

}  // namespace
}  // namespace kesto
