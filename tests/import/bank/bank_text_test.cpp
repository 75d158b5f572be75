/*
 * Checks the text helpers for bank files: amounts, dates and character encodings. The parsers
 * return no value for text they cannot read in full, rather than a partial result. Two guessing
 * functions look at sample values to find the decimal style or date orders that the parsers then
 * need as an argument.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "import/bank/bank_text.h"

namespace kesto {
namespace {

TEST(BankAmount, ReadsTheWaysBanksPrintAmounts) {
  struct Case {
    const char* text;
    DecimalStyle style;
    std::optional<double> expected;
  };
  // The style says which mark is the decimal one; the other may only group thousands. So 1.234,56
  // with a decimal comma is 1234.56, while 12,5 with a decimal point is refused because one digit
  // follows the separator. Parentheses, a trailing minus and DR each make the amount negative.
  const Case cases[] = {
      {"12.50", DecimalStyle::Point, 12.5},
      {"-1,234.56", DecimalStyle::Point, -1234.56},
      {"1.234,56", DecimalStyle::Comma, 1234.56},
      {"-12,50", DecimalStyle::Comma, -12.5},
      {"(45.00)", DecimalStyle::Point, -45.0},
      {"45.00-", DecimalStyle::Point, -45.0},
      {"+7", DecimalStyle::Point, 7.0},
      {"\xE2\x82\xAC 1 234,50", DecimalStyle::Comma, 1234.5},
      {"1'234.50 CHF", DecimalStyle::Point, 1234.5},
      {"$-3.10", DecimalStyle::Point, -3.1},
      {"12.00 DR", DecimalStyle::Point, -12.0},
      {"12.00 CR", DecimalStyle::Point, 12.0},
      {"1\xC2\xA0"
       "000,00",
       DecimalStyle::Comma, 1000.0},
      // Not amounts: words, two decimal marks, a separator not before three digits, a sign
      // on both sides, nothing.
      {"12,3x", DecimalStyle::Comma, std::nullopt},
      {"1.2.3", DecimalStyle::Comma, std::nullopt},
      {"12,5", DecimalStyle::Point, std::nullopt},
      {"-12-", DecimalStyle::Point, std::nullopt},
      {"", DecimalStyle::Point, std::nullopt},
      {"n/a", DecimalStyle::Point, std::nullopt},
      {"(12", DecimalStyle::Point, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseBankAmount(c.text, c.style), c.expected) << c.text;
  }
}

TEST(BankAmount, DecimalStyleFollowsTheSamples) {
  // One sample such as 12,50 settles the style, as a thousands separator needs three digits after
  // it.
  EXPECT_EQ(guessDecimalStyle({"12,50", "-3,10", "1.234,00"}), DecimalStyle::Comma);
  EXPECT_EQ(guessDecimalStyle({"12.50", "1,234.00"}), DecimalStyle::Point);
  // "1,234" alone is a thousands group as much as a decimal: the common reading wins.
  EXPECT_EQ(guessDecimalStyle({"1,234", "5"}), DecimalStyle::Point);
}

TEST(BankDate, ReadsEachOrderAndRefusesImpossibleDates) {
  struct Case {
    const char* text;
    DateOrder order;
    std::optional<std::string> expected;
  };
  // The order matters only for all-numeric dates that do not start with a four-digit year. ISO
  // dates and month names read the same under another order, and the time after a T is dropped.
  // Two-digit years such as 24 become 2024. 29 February is accepted for 2024 but not for 2023.
  const Case cases[] = {
      {"2024-01-05", DateOrder::DayMonthYear, "2024-01-05"},
      {"2024-01-05T10:00:00+01:00", DateOrder::YearMonthDay, "2024-01-05"},
      {"05/01/2024", DateOrder::DayMonthYear, "2024-01-05"},
      {"05/01/2024", DateOrder::MonthDayYear, "2024-05-01"},
      {"5.1.24", DateOrder::DayMonthYear, "2024-01-05"},
      {"1/ 5'24", DateOrder::MonthDayYear, "2024-01-05"},
      {"20240105", DateOrder::YearMonthDay, "2024-01-05"},
      {"5 Jan 2024", DateOrder::MonthDayYear, "2024-01-05"},
      {"Jan 5, 2024", DateOrder::DayMonthYear, "2024-01-05"},
      {"31/02/2024", DateOrder::DayMonthYear, std::nullopt},
      {"29/02/2023", DateOrder::DayMonthYear, std::nullopt},
      {"29/02/2024", DateOrder::DayMonthYear, "2024-02-29"},
      {"13/01/2024", DateOrder::MonthDayYear, std::nullopt},
      {"05/01/2024", DateOrder::YearMonthDay, std::nullopt},
      {"yesterday", DateOrder::DayMonthYear, std::nullopt},
      {"", DateOrder::DayMonthYear, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseBankDate(c.text, c.order), c.expected) << c.text;
}

TEST(BankDate, PossibleOrdersNarrowOnTheSamples) {
  using V = std::vector<DateOrder>;
  // An order stays only if it fits all samples: 13/01/2024 rules out month first for the whole
  // list, 01/13/2024 rules out day first. Unreadable text leaves none.
  EXPECT_EQ(possibleDateOrders({"2024-01-05", "2024-02-10"}), V{DateOrder::YearMonthDay});
  EXPECT_EQ(possibleDateOrders({"05/01/2024", "13/01/2024"}), V{DateOrder::DayMonthYear});
  EXPECT_EQ(possibleDateOrders({"01/13/2024", "02/01/2024"}), V{DateOrder::MonthDayYear});
  // Day first is listed before month first, and the comparison depends on that.
  EXPECT_EQ(possibleDateOrders({"05/01/2024", "06/02/2024"}),
            (V{DateOrder::DayMonthYear, DateOrder::MonthDayYear}));
  EXPECT_EQ(possibleDateOrders({"garbage"}), V{});
}

TEST(BankText, DecodesTheEncodingsBanksUse) {
  // The literal is split after the byte order mark because C, a and f are hex digits and would
  // otherwise be taken into the \xBF escape.
  EXPECT_EQ(decodeBankText("\xEF\xBB\xBF"
                           "Caf\xC3\xA9")
                .text,
            "Caf\xC3\xA9");
  EXPECT_EQ(decodeBankText("Caf\xC3\xA9").encoding, "UTF-8");
  // A byte order mark before single-byte text does not make the text UTF-8.
  EXPECT_EQ(decodeBankText("\xEF\xBB\xBF"
                           "Caf\xE9 M\xFCller")
                .text,
            "Caf\xC3\xA9 M\xC3\xBCller");
  // A Windows-1252 euro sign (0x80) and accents.
  const auto cp1252 = decodeBankText(
      "Caf\xE9 M\xFCller \x80"
      "5");
  EXPECT_EQ(cp1252.encoding, "windows-1252");
  // The single byte 0x80 becomes the three UTF-8 bytes of the euro sign.
  EXPECT_EQ(cp1252.text,
            "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC"
            "5");
  const auto latin1 = decodeBankText(
      "Caf\xE9 cr\xE8me br\xFBl\xE9"
      "e, Gen\xE8ve, 12,50");
  // Only the text is compared: these accented bytes mean the same in ISO-8859-1 and windows-1252.
  EXPECT_EQ(latin1.text,
            "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
            "e, Gen\xC3\xA8ve, 12,50");
}

}  // namespace
}  // namespace kesto
