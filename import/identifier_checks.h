#pragma once

#include <string>
#include <string_view>

namespace kesto {

// The ASCII letters and digits of a number written with separators, letters upper-cased.
std::string compactAlphanumeric(std::string_view text);

// An IBAN (separators allowed): two letters, two check digits and 11 to 30 letters or
// digits whose ISO 7064 mod-97 remainder is 1.
bool isValidIban(std::string_view text);

// Digits (separators allowed) that pass the Luhn check, as Canadian social insurance numbers
// and card numbers do.
bool passesLuhn(std::string_view text);

}  // namespace kesto
