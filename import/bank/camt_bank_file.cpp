/*
 * Reads a CAMT.053 XML file into one BankStatement per <Stmt>. readCamt053Statements parses the
 * bytes, checks the root and calls readStatement, which takes the account, the balances and then
 * the booked entries through readEntry. Lookups go by local name, and a missing element comes back
 * as a null node with empty text, so optional data needs no checks. Required data that is missing
 * or malformed ends in fail, which throws with the element's path. Balances must be read before
 * entries, because they can supply the currency that entries are checked against.
 */
#include "import/bank/camt_bank_file.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string>

#include "common/error.h"
#include "common/text.h"
#include "import/bank/bank_text.h"

namespace kesto {
namespace {

// Element names without their namespace prefix: files write <Stmt> or <ns2:Stmt>.
std::string_view localName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
  for (auto c : node.children()) {
    if (c.type() == pugi::node_element && localName(c) == name) return c;
  }
  return {};
}

// A path of local names, "Acct/Id/IBAN".
pugi::xml_node at(pugi::xml_node node, std::string_view path) {
  // Stops at the first step that is missing and returns the null node. Each step takes the first
  // child of that name, so later siblings are never searched.
  while (node && !path.empty()) {
    const auto slash = path.find('/');
    node = child(node, path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return node;
}

std::string textAt(const pugi::xml_node& node, std::string_view path) {
  return trimWhiteSpace(at(node, path).text().get());
}

template <typename Visit>
void each(const pugi::xml_node& node, std::string_view name, Visit visit) {
  for (auto c : node.children()) {
    if (c.type() == pugi::node_element && localName(c) == name) visit(c);
  }
}

// The path of an element for messages: "Stmt[2]/Ntry[14]/Amt".
std::string where(const pugi::xml_node& node) {
  std::string path;
  for (auto n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    int index = 1;
    for (auto s = n.previous_sibling(); s; s = s.previous_sibling()) {
      if (s.type() == pugi::node_element && localName(s) == localName(n)) ++index;
    }
    std::string part(localName(n));
    // The number is shown only when a like-named element stands before this one or directly after
    // it: a lone account prints as "Acct", the first of two adjacent entries as "Ntry[1]".
    if (index > 1 || (n.next_sibling() && localName(n.next_sibling()) == localName(n))) {
      part += "[" + std::to_string(index) + "]";
    }
    path = path.empty() ? part : part + "/" + path;
  }
  return path;
}

[[noreturn]] void fail(const pugi::xml_node& node, const std::string& what) {
  throw Error("CAMT.053 element " + where(node) + ": " + what);
}

// <Amt Ccy="EUR">12.50</Amt> with its <CdtDbtInd> beside it: signed, debit negative.
struct Money {
  double amount;
  std::string currency;
};

Money signedAmount(const pugi::xml_node& owner, const char* amountPath = "Amt") {
  const auto element = at(owner, amountPath);
  // A missing element has no path, so the message names its owner instead.
  if (!element) fail(owner, std::string("has no ") + amountPath + ".");
  const std::string text = trimWhiteSpace(element.text().get());
  const auto value = parseBankAmount(text, DecimalStyle::Point);
  // The direction comes from CdtDbtInd alone. A signed "-12.50" marked DBIT would be negated twice
  // and come out as money in, so an amount with its own sign is refused.
  if (!value || text.find_first_of("-+(") != std::string::npos) {
    fail(element, "\"" + text + "\" is not an amount.");
  }
  const auto indicator = textAt(owner, "CdtDbtInd");
  if (indicator != "CRDT" && indicator != "DBIT") fail(owner, "has no CdtDbtInd of CRDT or DBIT.");
  // A missing Ccy attribute gives an empty currency, which readEntry takes as not stated.
  return {indicator == "DBIT" ? -*value : *value, toUpperCase(element.attribute("Ccy").value())};
}

// Reads a plain date or the date part of a date-time, without any time zone shift:
// "2024-01-05T23:30:00+01:00" gives 2024-01-05. An absent date returns "" so that the caller can
// fall back, while one that is present but unreadable throws.
std::string dateOf(const pugi::xml_node& owner, std::string_view name) {
  const auto element = child(owner, name);
  auto text = textAt(element, "Dt");
  if (text.empty()) text = textAt(element, "DtTm");
  if (text.empty()) return {};
  const auto date = parseBankDate(text.substr(0, 10), DateOrder::YearMonthDay);
  if (!date) fail(element, "\"" + text + "\" is not a date.");
  return *date;
}

// The other party: the creditor of money out, the debtor of money in. Newer versions wrap
// the name in <Pty>.
std::string counterparty(const pugi::xml_node& details, bool moneyOut) {
  const auto parties = child(details, "RltdPties");
  const auto party = child(parties, moneyOut ? "Cdtr" : "Dbtr");
  auto name = textAt(party, "Nm");
  if (name.empty()) name = textAt(party, "Pty/Nm");
  return name;
}

BankRow readEntry(const pugi::xml_node& entry, const std::string& accountCurrency) {
  BankRow row;
  const auto money = signedAmount(entry);
  row.amount = money.amount;
  // A row has no currency field for its amount, which counts as being in the statement's currency;
  // an entry in another one must therefore not pass. The check needs both currencies to be known.
  if (!money.currency.empty() && !accountCurrency.empty() && money.currency != accountCurrency) {
    fail(at(entry, "Amt"),
         "is in " + money.currency + ", not the account's " + accountCurrency + ".");
  }
  row.date = dateOf(entry, "BookgDt");
  if (row.date.empty()) row.date = dateOf(entry, "ValDt");
  if (row.date.empty()) fail(entry, "has no booking or value date.");
  // Only the first TxDtls is used. An entry that bundles several payments stays one row with the
  // entry's full amount, and takes its names and fallback references from the first.
  const auto details = at(entry, "NtryDtls/TxDtls");
  row.reference = textAt(entry, "AcctSvcrRef");
  if (row.reference.empty()) row.reference = textAt(details, "Refs/AcctSvcrRef");
  if (row.reference.empty()) {
    const auto endToEnd = textAt(details, "Refs/EndToEndId");
    // NOTPROVIDED is the standard's filler for a missing end-to-end id. Kept as a duplicate key,
    // it would make unrelated rows look alike.
    if (endToEnd != "NOTPROVIDED") row.reference = endToEnd;
  }
  row.payee = counterparty(details, money.amount < 0);
  std::string remittance;
  each(at(details, "RmtInf"), "Ustrd", [&](const pugi::xml_node& line) {
    if (!remittance.empty()) remittance += " ";
    remittance += trimWhiteSpace(line.text().get());
  });
  if (remittance.empty()) remittance = textAt(entry, "AddtlNtryInf");
  // Without a party name the remittance text serves as the payee, and the memo stays empty rather
  // than holding it twice.
  if (row.payee.empty()) {
    row.payee = remittance;
  } else {
    row.memo = remittance;
  }
  // The instructed amount of a payment made in another currency.
  const auto instructed = at(details, "AmtDtls/InstdAmt/Amt");
  if (instructed) {
    const auto currency = toUpperCase(instructed.attribute("Ccy").value());
    const auto value = parseBankAmount(instructed.text().get(), DecimalStyle::Point);
    // An instructed amount in the account's own currency is no conversion and is ignored, as is an
    // unreadable one. It takes its sign from the entry: -18.40 EUR with 20.00 USD instructed gives
    // an original amount of -20.00.
    if (currency.size() == 3 && currency != accountCurrency && value) {
      row.originalCurrency = currency;
      row.originalAmount = money.amount < 0 ? -*value : *value;
    }
  }
  return row;
}

// The status is either the text of <Sts> itself or sits in a nested <Cd>. An entry without a
// status counts as booked; one with any other status, such as pending, is left out of the rows.
bool isBooked(const pugi::xml_node& entry) {
  auto status = textAt(entry, "Sts");
  if (status.empty()) status = textAt(entry, "Sts/Cd");
  return status.empty() || status == "BOOK";
}

BankStatement readStatement(const pugi::xml_node& node) {
  BankStatement statement;
  statement.format = BankFileFormat::Camt053;
  statement.accountKind = BankAccountKind::Bank;
  const auto account = child(node, "Acct");
  auto id = textAt(account, "Id/IBAN");
  if (id.empty()) id = textAt(account, "Id/Othr/Id");
  statement.accountLastFour = lastFourOf(id);
  statement.currency = toUpperCase(textAt(account, "Ccy"));
  statement.institution = textAt(account, "Svcr/FinInstnId/Nm");
  if (statement.institution.empty())
    statement.institution = textAt(account, "Svcr/FinInstnId/BICFI");
  if (statement.institution.empty()) statement.institution = textAt(account, "Svcr/FinInstnId/BIC");
  each(node, "Bal", [&](const pugi::xml_node& balance) {
    const auto code = textAt(balance, "Tp/CdOrPrtry/Cd");
    // Read before the balance type is looked at, so a malformed amount fails the file even in a
    // balance that is not used.
    const auto money = signedAmount(balance);
    // When the account states no currency, the first balance that names one supplies it.
    if (statement.currency.empty()) statement.currency = money.currency;
    // OPBD is the opening balance and PRCD the previous closing one, which serves the same
    // purpose. The first of them found is kept, whereas a later CLBD replaces an earlier one.
    if ((code == "OPBD" || code == "PRCD") && !statement.openingBalance) {
      statement.openingBalance = money.amount;
      statement.periodStart = dateOf(balance, "Dt");
    } else if (code == "CLBD") {
      statement.closingBalance = money.amount;
      statement.periodEnd = dateOf(balance, "Dt");
    }
  });
  // A stated period takes precedence over the balance dates. A missing, short or unreadable bound
  // leaves the date taken from the balance.
  const auto period = child(node, "FrToDt");
  if (period) {
    const auto from = textAt(period, "FrDtTm");
    const auto to = textAt(period, "ToDtTm");
    if (from.size() >= 10)
      statement.periodStart = parseBankDate(from.substr(0, 10), DateOrder::YearMonthDay)
                                  .value_or(statement.periodStart);
    if (to.size() >= 10)
      statement.periodEnd =
          parseBankDate(to.substr(0, 10), DateOrder::YearMonthDay).value_or(statement.periodEnd);
  }
  each(node, "Ntry", [&](const pugi::xml_node& entry) {
    if (isBooked(entry)) statement.rows.push_back(readEntry(entry, statement.currency));
  });
  return statement;
}

}  // namespace

std::vector<BankStatement> readCamt053Statements(std::string_view bytes) {
  // The start is tested first so that a large file is copied whole for this check only when its
  // first 4096 bytes are blank.
  if (trimWhiteSpace(std::string(bytes.substr(0, 4096))).empty() &&
      trimWhiteSpace(std::string(bytes)).empty()) {
    throw Error("The file is empty.");
  }
  pugi::xml_document document;
  // No DOCTYPE or entity expansion is read: pugixml knows only the predefined entities.
  const auto result =
      document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default & ~pugi::parse_doctype);
  if (!result) {
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    const auto line =
        1 + std::count(bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(std::min(offset, bytes.size())),
                       '\n');
    throw Error("Line " + std::to_string(line) + " of the XML file: " + result.description() + ".");
  }
  const auto root = document.document_element();
  const auto statements = child(root, "BkToCstmrStmt");
  // camt.052 and camt.054 share the Document root but hold reports and notifications.
  const bool camt053 = localName(root) == "Document" && statements;
  if (!camt053) {
    throw Error("This XML file is not a CAMT.053 bank statement: its root is <" +
                std::string(root.name()) + ">" + (statements ? "" : " without <BkToCstmrStmt>") +
                ".");
  }
  std::vector<BankStatement> out;
  each(statements, "Stmt", [&](const pugi::xml_node& node) { out.push_back(readStatement(node)); });
  if (out.empty()) throw Error("The CAMT.053 file holds no <Stmt>.");
  return out;
}

}  // namespace kesto
