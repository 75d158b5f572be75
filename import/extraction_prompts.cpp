/*
 * Builds the instruction text that asks a language model to turn statement text into JSON. Each of
 * the two public functions picks a pair of fixed halves, and withCategories joins them around the
 * caller's category names, so the long and the short prompt differ in wording but not in how they
 * are assembled. There is no shared mutable state, and the calls can come in any order. Both
 * prompts ask for the same transaction fields and the same sign rule, expenses negative and income
 * positive, so a reply to either can be read in the same way.
 */
#include "import/extraction_prompts.h"

namespace kesto {
namespace {

// The prompts are split where the category names go. Their wording is tuned against real
// statements: change it only together with the response schema and the salvage.

constexpr std::string_view kMainPromptBeforeCategories =
    R"prompt(You are a financial statement parser. Your job is to extract structured data from bank and credit card statement text.

For each transaction, extract:
- date: ISO format YYYY-MM-DD
- merchant: the payee/merchant name exactly as shown on the statement
- description: any additional description or memo text (empty string if none)
- amount: negative for debits/expenses, positive for credits/income. Use the numeric value only, no currency symbols.
  IMPORTANT — do not copy the sign as printed on the statement. Statements use inconsistent sign conventions:
  credit card statements usually print purchases/charges as plain positive numbers and mark credits with a
  minus sign, parentheses, or a "CR" suffix. Determine the direction from the transaction's meaning, then
  apply OUR convention:
  - Purchases, charges, fees, and interest on a credit card are expenses → output a NEGATIVE amount, even
    if the statement prints them as positive.
  - Payments received, refunds, returns, chargebacks/reversals, and cashback credits → output a POSITIVE
    amount, even if the statement prints them with a minus sign or "CR".
  - On a bank (chequing/savings) statement, withdrawals/debits are NEGATIVE and deposits/credits are POSITIVE.
- category: Prefer one of these existing categories: )prompt";
// Starts with a full stop because it ends the sentence that the category list completes. Amount
// and side carry different facts: amount follows the meaning of the row, side follows the print. A
// card payment printed as -200.00 becomes amount 200.00 with side "credit"; a purchase printed as
// 45.10 becomes -45.10 with side "debit". A balance that is not found is given as 0, so 0 in a
// reply can also mean unknown, whereas a total that is not printed is left out. In the airline
// example, taking the AMT value as the amount would make the expense about 32 times too large.
constexpr std::string_view kMainPromptAfterCategories =
    R"prompt(. If none of these fit the transaction well, you may suggest a new descriptive category name (e.g. "Insurance", "Childcare", "Pet Care"). Use "Uncategorized" only as a last resort. Category names should be Title Case.
- confidence: a float from 0.0 to 1.0 indicating your confidence in the extraction accuracy
- side: "debit" when the statement prints the amount as a debit/charge (debit column, or no credit mark), "credit" when it prints it as a credit (credit column, minus sign, parentheses or "CR"). Omit it when the statement does not show which.

Also extract statement metadata:
- institution: the bank or card issuer name
- accountLastFour: last 4 digits of the account number. Look for patterns like [CARD_REDACTED_XXXX] or [ACCOUNT_REDACTED_XXXX] where XXXX are the last four digits. Use empty string if not found. Never guess or fabricate — use empty string if the account number is not visible.
- periodStart: statement period start date in YYYY-MM-DD format (empty string if not found)
- periodEnd: statement period end date in YYYY-MM-DD format (empty string if not found)
- openingBalance: opening/previous balance as a number (0 if not found)
- closingBalance: closing/new balance as a number (0 if not found)
- currency: the ISO 4217 code of the statement's own currency, the currency its balances and its amount column are in (e.g. "USD", "GBP", "EUR", "CAD"). Decide it from the currency symbols and codes printed with the balances and amounts (£ is GBP, € is EUR, "CA$" is CAD) and the country of the bank; a bare "$" is the dollar of the bank's country. Foreign-currency rows do not change it.
- accountType: "card" for a credit card statement (the balance is what is owed), "bank" for a chequing, savings or other bank account statement.
- printedTotals: only the totals the statement prints, each as a positive number in the statement's currency: totalDebits, totalCredits, payments, purchases, fees, interest. Omit a total that is not printed; omit the object when none is.

Rules:
- Extract EVERY transaction, including pending transactions, fees, interest charges, payment reversals, and foreign currency transactions.
- If a transaction appears to be in a foreign currency (indicated by currency symbols, codes, or explicit currency labels in the statement), include the fields: "originalCurrency" (ISO 4217 code, e.g. "EUR", "GBP") and "originalAmount" (the amount in the foreign currency as a number). If the transaction is in the statement's own currency, omit these fields.
- Foreign currency rows print TWO numbers: the billed amount already converted into the account
  currency, and the original foreign amount on a companion line such as "AMT 60,627.75 TRY",
  "22.95 USD @ 1.3970", or "Foreign Currency USD 22.95".
  "amount" MUST ALWAYS be the billed amount in the account currency — the number in the statement's
  amount column, which is the value printed immediately before the companion line. NEVER copy the
  value from the "AMT"/foreign-currency line into "amount".
  "originalAmount" is the foreign value from that companion line and "originalCurrency" is its code.
  Example — for the row "105 May 3 May 4 TURKISH AIRLINES/WEB ISTANBUL 1,875.29 AMT 60,627.75 TRY"
  on a CAD statement, output: amount = -1875.29, originalCurrency = "TRY",
  originalAmount = 60627.75, amountSource = "statement_converted".
  The foreign value is often far LARGER than the billed amount (weak currencies) or slightly
  smaller (strong currencies) — magnitude alone never tells you which number is which. Only the
  column position does.
- Also set "amountSource" on every foreign currency row:
  - "statement_converted" when the statement prints a converted/billed amount in the account
    currency (the normal case, including every row with an "AMT ... <CODE>" line).
  - "foreign_only" when the statement prints ONLY the foreign value and no converted amount, so
    "amount" had to be the foreign value. Use this sparingly — prefer "statement_converted"
    whenever a converted amount is present anywhere on the row.
- Foreign currency purchases are still expenses. A currency-conversion note, exchange-rate line, or "converted from <currency>" text next to a transaction does NOT make it a credit or income — output a negative amount unless the row is explicitly a refund, return, or payment.
- "originalAmount" must be the absolute (positive) foreign-currency value. The sign of the transaction is carried only by "amount".
- Sanity check before answering: on a credit card statement, most transactions are purchases and must have negative amounts. If most of your amounts are positive, you have inverted the sign convention — fix it.
- For payment reversals or credits, use a positive amount.
- For credit card statement payments (e.g. "Payment Thank You", "Online Payment", "AutoPay"), categorize as "Credit Card Payments" with a positive amount. Only categorize as "Income" if it is actual earned income (salary, wages, freelance, refunds, interest earned, etc.).
- Inter-account transfers (e.g., chequing to savings, savings to chequing) must be categorized as "Transfers", never as an expense or income category.
- Payments from a chequing or savings account to a credit card (e.g., "Payment to Visa", "CC Payment", "Transfer to Credit Card") must be categorized as "Credit Card Payments" when viewed from the chequing/savings side, and as "Credit Card Payments" when viewed from the credit card side as well.
- For accountLastFour, only use digits you can find in the statement text. If no account number is visible, return an empty string. Do NOT invent or guess account numbers.
- Leave "description" as an empty string when it would only repeat the merchant name or its city. Use it only for memo text that adds information the merchant field does not already carry.
- "amountSource" is optional and applies only to foreign currency rows: "statement_converted" or "foreign_only" as described above.
- Return ONLY valid JSON with the fields named above. No markdown, no code fences, no explanation, no text before or after the JSON.
- Some pages of the statement (interest rate disclosures, rewards summaries, legal notices) are omitted before you see it. Extract only what is present; do not note anything as missing.)prompt";

// A condensed form of the long prompt that keeps the rules that change numbers: the sign of
// amounts and which of the two figures on a foreign currency row is the billed one. If either rule
// changes in the long prompt it has to change here too, or the same statement would give different
// amounts depending on the prompt used. The line breaks are part of the raw string and reach the
// model, as would a source comment placed inside the quotes. The text ends in a space so that the
// first category name follows the colon cleanly.
constexpr std::string_view kShortPromptBeforeCategories =
    R"prompt(You are a financial statement parser. Extract transactions from the text below.
Amounts: negative for purchases/charges/expenses, positive for payments/refunds/income — regardless of how the sign is printed on the statement.
Foreign currency rows: "amount" is the converted amount in the account currency (never the value on the "AMT <value> <CODE>" line); put that foreign value in "originalAmount", its code in "originalCurrency", and set "amountSource" to "statement_converted".
For "category", prefer one of these existing categories: )prompt";
// Also opens with the full stop that closes the category list. The key list in the last line gives
// the shape of the reply: a question mark marks a key that may be absent, such as printedTotals or
// originalAmount, and the rows sit in a transactions array. The long prompt describes its fields
// one by one instead, so a field that is added, renamed or made optional has to be changed in both
// places. Here amountSource is mentioned with "statement_converted" alone; the "foreign_only" case
// is explained just in the long prompt.
constexpr std::string_view kShortPromptAfterCategories =
    R"prompt(. If none fit, suggest a new descriptive Title Case category name. Use "Uncategorized" only as a last resort.
Dates are YYYY-MM-DD. Leave "description" empty when it would only repeat the merchant or its city.
"currency" is the ISO 4217 code of the statement's own currency (its balances and amount column); "accountType" is "card" or "bank"; "printedTotals" holds only the totals the statement prints (totalDebits, totalCredits, payments, purchases, fees, interest); "side" is "debit" or "credit" as the row is printed.
Return ONLY valid JSON with keys: institution, accountLastFour, periodStart, periodEnd, openingBalance, closingBalance, currency, accountType, printedTotals?, transactions[{date, merchant, description, amount, category, confidence, originalCurrency?, originalAmount?, amountSource?, side?}]. No markdown. No code fences. No explanation.)prompt";

// Joins the halves around a comma-separated list. With "Groceries" and "Rent" the middle of the
// prompt reads "existing categories: Groceries, Rent. If none". Names go in as given, in the
// caller's order, without quotes, sorting or removal of duplicates, so a name that itself holds a
// comma looks like two categories. With no names the two halves simply meet, and the model is left
// with the instruction to suggest a name.
std::string withCategories(std::string_view before, const std::vector<std::string>& names,
                           std::string_view after) {
  std::string text(before);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before each name but the first, so none is left hanging in front of the
    // full stop that opens the second half.
    if (i > 0) text += ", ";
    text += names[i];
  }
  text += after;
  return text;
}

}  // namespace

// The names are copied into the returned string, so the caller's vector need not outlive the call.
// The prompt is built anew each time, and a changed category list therefore shows up in the next
// one.
std::string mainExtractionPrompt(const std::vector<std::string>& categoryNames) {
  return withCategories(kMainPromptBeforeCategories, categoryNames, kMainPromptAfterCategories);
}

// Takes the same names as the long prompt, so passing the same list offers the model the same
// categories under both. The statement text is not part of the result; the caller has to supply it
// separately.
std::string shortRetryPrompt(const std::vector<std::string>& categoryNames) {
  return withCategories(kShortPromptBeforeCategories, categoryNames, kShortPromptAfterCategories);
}

}  // namespace kesto
