/*
 * Checks a statement's rows against its printed balances and collects likely causes when the two
 * disagree. checkBalances sums the included rows, settles the account kind and compares the
 * printed totals before it looks at the balances, so total mismatches are reported whatever the
 * status. The gap between the balance movement and the row sum then decides between balanced and
 * off. Rounded to cents, that gap is also what the cause helpers test single rows and groups of
 * rows against. Those helpers append to one shared list, so the order of the calls is the order of
 * the sentences.
 */
#include "import/balance_check.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "common/text.h"
#include "currency/currency_format.h"

namespace kesto {
namespace {

bool same(double a, double b) {
  return std::fabs(a - b) < kBalanceTolerance;
}

// Drops the sign and rounds to whole cents, which lets amounts serve as exact set keys: -42.17 and
// 42.17 both give 4217.
long long cents(double amount) {
  return std::llround(std::fabs(amount) * 100);
}

// The rows the balances are missing, in the row's own sign.
double missing(const BalanceStatementFacts& facts, AccountKind kind, double rowSum) {
  // For a card going from 100 to 150 the movement is -50. Rows summing to -38 then leave -12, a
  // purchase of 12 that no row shows.
  const double movement = kind == AccountKind::Card ? facts.openingBalance - facts.closingBalance
                                                    : facts.closingBalance - facts.openingBalance;
  return movement - rowSum;
}

AccountKind guessKind(const BalanceStatementFacts& facts, const std::vector<BalanceRow>& rows,
                      double rowSum) {
  if (facts.kind) return *facts.kind;
  // Card is tried first, so it wins when both kinds fit, as when the opening and closing balances
  // are equal and the rows sum to 0.
  for (const AccountKind kind : {AccountKind::Card, AccountKind::Bank}) {
    if (same(missing(facts, kind, rowSum), 0)) return kind;
  }
  // Neither kind adds up, so a card payment among the rows decides; rows that are not included
  // count here too.
  const bool paidOff =
      std::any_of(rows.begin(), rows.end(), [](const BalanceRow& r) { return r.payment; });
  return paidOff ? AccountKind::Card : AccountKind::Bank;
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Only money out qualifies, so interest paid to the account holder is not held against the printed
// interest.
bool isInterest(const BalanceRow& row) {
  return row.amount < 0 && toUpperCase(row.merchant).find("INTEREST") != std::string::npos;
}

// Gives the whole group one sentence. Rows of -5 and -7 against a difference of -12 are marked as
// exactly the difference; any other sum is still listed, without that remark.
void addGroupCause(std::vector<std::string>& causes, const std::vector<const BalanceRow*>& group,
                   const char* one, const char* many, double off, const std::string& currency) {
  if (group.empty()) return;
  double sum = 0;
  for (const BalanceRow* r : group) sum += r->amount;
  std::string text = plural(group.size(), one, many) + " (" + formatCurrency(sum, currency) + ")";
  if (same(sum, off)) text += ": exactly the difference";
  causes.push_back(std::move(text));
}

void addSignCauses(std::vector<std::string>& causes, const std::vector<BalanceRow>& rows,
                   double off, const std::string& currency) {
  for (const BalanceRow& r : rows) {
    if (!r.included) continue;
    const bool disagrees = (r.side == PrintedSide::Debit && r.amount > 0) ||
                           (r.side == PrintedSide::Credit && r.amount < 0);
    // A conflict with the printed side is reported whatever the size of the difference, and it
    // takes precedence, so a row gets at most one sentence.
    if (disagrees) {
      causes.push_back(r.merchant + " (" + formatCurrency(r.amount, currency) +
                       ") is printed as a " +
                       std::string(r.side == PrintedSide::Debit ? "debit" : "credit") +
                       " but its sign says otherwise");
    } else if (r.amount != 0 && same(off, -2 * r.amount)) {
      // Flipping a row's sign moves the sum by twice its amount: a 10 that should be -10 makes the
      // rows 20 too high, so the difference is -20.
      causes.push_back(r.merchant + " (" + formatCurrency(r.amount, currency) +
                       ") may have the wrong sign");
    }
  }
}

// Pages with printed amounts of which no row has one, the balances and totals aside.
void addPageCauses(std::vector<std::string>& causes, const BalanceStatementFacts& facts,
                   const std::vector<BalanceRow>& rows) {
  // Rows that are not included count as well, so a page whose rows were all deselected is not
  // reported as having given none.
  std::set<long long> known;
  for (const BalanceRow& r : rows) known.insert(cents(r.amount));
  std::set<long long> summary{cents(facts.openingBalance), cents(facts.closingBalance)};
  for (const auto& total :
       {facts.totals.totalDebits, facts.totals.totalCredits, facts.totals.payments,
        facts.totals.purchases, facts.totals.fees, facts.totals.interest}) {
    if (total) summary.insert(cents(*total));
  }
  for (const PageAmounts& page : facts.pages) {
    bool anyAmount = false;
    bool anyRow = false;
    for (const double amount : page.amounts) {
      if (summary.contains(cents(amount))) continue;
      anyAmount = true;
      anyRow = anyRow || known.contains(cents(amount));
    }
    const bool unread = std::find(facts.unreadPages.begin(), facts.unreadPages.end(), page.page) !=
                        facts.unreadPages.end();
    // One amount matching a row from anywhere in the statement is enough to keep a page off the
    // list, since rows carry no page number.
    if (anyAmount && !anyRow && !unread) {
      causes.push_back("No row came from page " + std::to_string(page.page) + " of the statement");
    }
  }
}

void compareTotals(BalanceCheck& check, const BalanceStatementFacts& facts,
                   const std::vector<BalanceRow>& rows) {
  double debits = 0;
  double credits = 0;
  double payments = 0;
  double fees = 0;
  double interest = 0;
  for (const BalanceRow& r : rows) {
    if (!r.included) continue;
    (r.amount < 0 ? debits : credits) += std::fabs(r.amount);
    if (r.payment) payments += std::fabs(r.amount);
    // Interest is tested before the fee flag so that a row that is both counts once. Otherwise
    // purchases, taken as debits less fees and interest, would lose it twice: debits of 100 with
    // 10 in fees and 5 in interest leave 85.
    if (isInterest(r)) {
      interest += std::fabs(r.amount);
    } else if (r.fee) {
      fees += std::fabs(r.amount);
    }
  }
  const auto compare = [&check](const char* name, const std::optional<double>& printed,
                                double fromRows) {
    // A total that was not printed is skipped. The printed sign is dropped because the sums from
    // the rows are built from absolute amounts.
    if (printed && !same(std::fabs(*printed), fromRows)) {
      check.totals.push_back({name, std::fabs(*printed), fromRows});
    }
  };
  compare("Total debits", facts.totals.totalDebits, debits);
  compare("Total credits", facts.totals.totalCredits, credits);
  compare("Payments", facts.totals.payments, payments);
  compare("Purchases", facts.totals.purchases, debits - fees - interest);
  compare("Fees", facts.totals.fees, fees);
  compare("Interest", facts.totals.interest, interest);
}

}  // namespace

std::string_view balanceStatusText(BalanceStatus status) {
  switch (status) {
    case BalanceStatus::Balanced:
      return "balanced";
    case BalanceStatus::Off:
      return "off";
    case BalanceStatus::NoBalances:
      return "no_balances";
    case BalanceStatus::NotChecked:
      return "not_checked";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new status is not handled.
  return "not_checked";
}

BalanceStatus parseBalanceStatus(std::string_view text) {
  if (text == "balanced") return BalanceStatus::Balanced;
  if (text == "off") return BalanceStatus::Off;
  if (text == "no_balances") return BalanceStatus::NoBalances;
  return BalanceStatus::NotChecked;
}

BalanceCheck checkBalances(const BalanceStatementFacts& facts,
                           const std::vector<BalanceRow>& rows) {
  BalanceCheck check;
  double rowSum = 0;
  for (const BalanceRow& r : rows) {
    if (r.included) rowSum += r.amount;
  }
  check.kind = guessKind(facts, rows, rowSum);
  compareTotals(check, facts, rows);
  // The difference stays 0 here, while the kind and total mismatches found above are kept.
  if (facts.openingBalance == 0 && facts.closingBalance == 0) {
    check.status = BalanceStatus::NoBalances;
    check.causes = facts.readingNotes;
    return check;
  }
  const double off = missing(facts, check.kind, rowSum);
  if (same(off, 0)) {
    check.status = BalanceStatus::Balanced;
    return check;
  }
  check.status = BalanceStatus::Off;
  // Removes floating-point residue, so a gap of -11.9999999 is reported and compared as -12.
  check.difference = std::round(off * 100) / 100;
  check.causes = facts.readingNotes;
  // The pointers refer into rows, which must stay unchanged until the causes are written.
  std::vector<const BalanceRow*> deselected;
  std::vector<const BalanceRow*> skipped;
  for (const BalanceRow& r : rows) {
    if (r.deselected) deselected.push_back(&r);
    if (r.skippedDuplicate) skipped.push_back(&r);
  }
  addGroupCause(check.causes, deselected, "row you deselected", "rows you deselected",
                check.difference, facts.currency);
  addGroupCause(check.causes, skipped, "row marked a duplicate and skipped",
                "rows marked duplicates and skipped", check.difference, facts.currency);
  addPageCauses(check.causes, facts, rows);
  addSignCauses(check.causes, rows, check.difference, facts.currency);
  return check;
}

std::string balanceCheckTitle(BalanceStatus status, double difference,
                              const std::string& currency) {
  switch (status) {
    case BalanceStatus::Balanced:
      return "Balanced";
    case BalanceStatus::Off:
      return "Off by " + formatCurrency(std::fabs(difference), currency);
    case BalanceStatus::NoBalances:
      return "No balances printed";
    case BalanceStatus::NotChecked:
      break;
  }
  return "Not checked";
}

}  // namespace kesto
