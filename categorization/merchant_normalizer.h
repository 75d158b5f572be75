#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/merchant_rule.h"

namespace kesto {

// A card-processor or marketplace prefix of printed merchant names. With a replacement the
// whole name becomes the replacement; without one the prefix is cut off.
struct MerchantPrefix {
  std::string_view prefix;
  std::optional<std::string_view> replacement;
};

// The prefixes, in the order they are tried; the first that the name starts with applies.
const std::vector<MerchantPrefix>& merchantPrefixTable();

// Reduces a merchant name as printed on a statement to a stable upper-case key: prefixes,
// store numbers, city and state, postal codes, reference codes and short dates are removed.
// The result may be empty. Safe to call from any thread.
std::string normalizeMerchant(std::string_view rawMerchant);

// True when the trimmed, upper-cased pattern is non-empty and occurs in the upper-cased
// merchant.
bool ruleMatches(std::string_view pattern, std::string_view merchant);

// The first rule of the list (the list order is the precedence) that matches the merchant.
std::optional<MerchantRule> findMatchingRule(const std::vector<MerchantRule>& rules,
                                             std::string_view merchant);

// Whether two patterns are the same once trimmed and upper-cased.
bool patternEquals(std::string_view a, std::string_view b);

}  // namespace kesto
