#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kesto {

// What a statement's text says about its currency: how often each code is named or shown by
// an unambiguous symbol ("£", "€", "CA$"), and how many bare "$" signs it holds (a dollar of
// some country).
struct CurrencyEvidence {
  std::map<std::string, int> mentions;
  int bareDollarSigns = 0;

  // The text shows the code: named or by its symbol, or a bare "$" for a dollar currency.
  bool supports(std::string_view code) const;
  // The code named most, when it is named at least twice and more than any other.
  std::optional<std::string> leader() const;
};

CurrencyEvidence currencyEvidence(std::string_view text);

// Whether a text is an ISO 4217 code in form: three upper-case ASCII letters.
bool isCurrencyCode(std::string_view text);

// The statement's currency as decided, and whether the user should be asked to confirm it.
struct StatementCurrencyChoice {
  std::string code;
  bool needsConfirmation = false;
};

// The model's reading (`modelCurrency`, "" when it gave none) checked against the text and
// the currency the account's earlier statements were in (none for a new account). The
// model's code stands unasked when the text supports it and the account, if any, agrees;
// without a code from the model the account's currency stands unasked when the text supports
// it. Every other case asks, with the best guess chosen: the model's code, else the
// account's, else the base currency when the text shows it, else the text's leader, else the
// base currency.
StatementCurrencyChoice chooseStatementCurrency(const std::string& modelCurrency,
                                                const CurrencyEvidence& text,
                                                const std::optional<std::string>& accountCurrency,
                                                const std::string& baseCurrency);

}  // namespace kesto
