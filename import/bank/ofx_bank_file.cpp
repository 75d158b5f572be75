/*
 * Reads OFX bank and card statements, in the SGML form of version 1 or the XML form of version 2,
 * into BankStatement values. OfxTreeBuilder turns the decoded text into a pugixml tree, supplying
 * the end tags that version 1 leaves out and noting each element's line. readOfxStatements then
 * gathers the statement elements below <OFX> and fills one BankStatement from each, with
 * readTransaction handling the rows. A fault in the structure or in a required value throws an
 * Error and ends the whole read, so no partial list is returned.
 */
#include "import/bank/ofx_bank_file.h"

#include <pugixml.hpp>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "import/bank/bank_text.h"

namespace kesto {
namespace {

[[noreturn]] void fail(int line, const std::string& what) {
  throw Error("Line " + std::to_string(line) + " of the OFX file: " + what);
}

// Works in a single pass, so decoded text is not decoded again: "&amp;lt;" becomes "&lt;", not
// "<". A name outside the list below is kept as written.
std::string decodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    const auto semi = text.find(';', i);
    const auto name =
        semi == std::string_view::npos ? std::string_view() : text.substr(i + 1, semi - i - 1);
    if (name == "amp")
      out.push_back('&');
    else if (name == "lt")
      out.push_back('<');
    else if (name == "gt")
      out.push_back('>');
    else if (name == "quot")
      out.push_back('"');
    else if (name == "apos")
      out.push_back('\'');
    else if (name == "nbsp")
      out += "\xC2\xA0";
    else {
      // A lone ampersand, as SGML files write "AT&T".
      out.push_back('&');
      continue;
    }
    // Jumps to the semicolon, which the loop's own step then passes.
    i = semi;
  }
  return out;
}

// Reads OFX of either version into an element tree. Elements are named in upper case; a
// value element is closed at the next tag when the file leaves its end tag out, as OFX 1
// does. Each element carries the line it starts on as the attribute "line".
class OfxTreeBuilder {
 public:
  // Keeps a view, not a copy: the text must outlive the call to build(). The finished document
  // does not depend on it, as pugixml copies names and values.
  explicit OfxTreeBuilder(std::string_view text) : text_(text) {}

  pugi::xml_document build() {
    pugi::xml_document document;
    std::vector<Open> stack;
    // Gathered before the main pass, because at a start tag the builder must already know whether
    // an end tag for that name can follow.
    const auto closed = closedNames();
    std::size_t i = text_.find('<');
    // Whatever stands before the first tag, such as the plain header lines of version 1, is
    // skipped, but its lines are counted to keep later numbers right.
    countLines(0, i == std::string_view::npos ? text_.size() : i);
    while (i != std::string_view::npos && i < text_.size()) {
      const auto close = text_.find('>', i);
      if (close == std::string_view::npos) fail(line_, "a tag is cut off at the end of the file.");
      const auto tag = text_.substr(i + 1, close - i - 1);
      // Taken before the newlines inside the tag are counted, so that errors point to where the
      // tag starts.
      const int tagLine = line_;
      countLines(i, close);
      if (tag.rfind("?", 0) == 0 || tag.rfind("!", 0) == 0) {
        // The XML declaration, the OFX header of version 2, comments.
      } else if (!tag.empty() && tag[0] == '/') {
        const auto name = elementName(tag.substr(1));
        // The open value element is dropped only when the names differ; its own end tag must still
        // find it on the stack. With OFX, STMTTRN and MEMO open, </STMTTRN> first drops MEMO, then
        // matches STMTTRN and leaves OFX.
        if (!stack.empty() && stack.back().implicitEnd && stack.back().name != name) {
          stack.pop_back();  // a value element whose end tag was left out
        }
        // Searches from the innermost element outwards; depth ends as the 1-based position of the
        // match, or 0 for none.
        std::size_t depth = stack.size();
        while (depth > 0 && stack[depth - 1].name != name) --depth;
        if (depth == 0) fail(tagLine, "</" + name + "> closes an element that is not open.");
        // Aggregates are always closed in OFX; only value elements may end implicitly.
        for (std::size_t k = depth; k < stack.size(); ++k) {
          if (!stack[k].implicitEnd) {
            fail(tagLine, "</" + name + "> closes <" + stack[depth - 1].name + "> while <" +
                              stack[k].name + "> (line " + std::to_string(stack[k].line) +
                              ") is still open.");
          }
        }
        // Closes the matched element together with everything still open inside it.
        stack.resize(depth - 1);
      } else {
        // A start tag also ends a value element, so the new element becomes its sibling and not
        // its child.
        if (!stack.empty() && stack.back().implicitEnd) stack.pop_back();
        const auto name = elementName(tag);
        if (name.empty()) fail(tagLine, "a tag has no name.");
        auto into = stack.empty() ? pugi::xml_node(document) : stack.back().node;
        auto node = into.append_child(name.c_str());
        node.append_attribute("line") = tagLine;
        // The name check above has already turned away an empty tag, so back() has a character to
        // read.
        const bool selfClosed = tag.back() == '/';
        // An element whose name is never closed in the file starts out as implicitly ended. In a
        // file cut off early this applies to aggregates as well, so their contents end up beside
        // them instead of inside; readOfxStatements relies on that to explain the failure.
        if (!selfClosed) stack.push_back({name, node, tagLine, closed.count(name) == 0});
      }
      const auto next = text_.find('<', close + 1);
      const auto end = next == std::string_view::npos ? text_.size() : next;
      const auto value = trimWhiteSpace(text_.substr(close + 1, end - close - 1));
      // Continues where the count over the tag stopped, so no newline is missed or counted twice.
      countLines(close, end);
      if (!value.empty()) {
        if (stack.empty()) fail(line_, "text stands outside any element.");
        if (stack.back().node.first_child()) {
          fail(stack.back().line, "<" + stack.back().name + "> mixes elements and text.");
        }
        // Entities are decoded here because pugixml stores a value set through its API as it is,
        // without parsing it.
        stack.back().node.append_child(pugi::node_pcdata).set_value(decodeEntities(value).c_str());
        // Having text marks this as a value element, which may end at the next tag even if the
        // same name is closed elsewhere in the file.
        stack.back().implicitEnd = true;
      }
      i = next;
    }
    // The last value element may run to the end of the text; anything else still open means the
    // file stops too early.
    if (!stack.empty() && stack.back().implicitEnd) stack.pop_back();
    if (!stack.empty()) {
      fail(stack.back().line, "the file is cut off: <" + stack.back().name + "> is never closed.");
    }
    if (!document.first_child()) throw Error("The OFX file holds no elements.");
    return document;
  }

 private:
  struct Open {
    std::string name;
    pugi::xml_node node;
    int line;
    bool implicitEnd;
  };

  // Cuts the name at white space or a slash, which drops attributes and the slash of "<MEMO/>". A
  // name with other unexpected characters gives an empty string, which build() rejects.
  static std::string elementName(std::string_view tag) {
    std::string name;
    for (const char c : tag) {
      if (std::isspace(static_cast<unsigned char>(c)) || c == '/') break;
      name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    for (const char c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') {
        return {};
      }
    }
    return name;
  }

  // Counts the half-open range [from, to); line_ stays right only if successive calls cover
  // adjoining ranges in order.
  void countLines(std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < text_.size(); ++k) {
      if (text_[k] == '\n') ++line_;
    }
  }

  // The names that have an end tag somewhere in the file. OFX 1 closes every aggregate and
  // may leave out the end tags of value elements, so an element whose name is never closed
  // ends at the next tag even when it holds no value.
  std::set<std::string> closedNames() const {
    std::set<std::string> names;
    for (auto at = text_.find("</"); at != std::string_view::npos; at = text_.find("</", at + 2)) {
      const auto close = text_.find('>', at);
      if (close == std::string_view::npos) break;
      names.insert(elementName(text_.substr(at + 2, close - at - 2)));
    }
    return names;
  }

  std::string_view text_;
  int line_ = 1;
};

int lineOf(const pugi::xml_node& node) {
  return node.attribute("line").as_int();
}

// A missing element gives the same empty string as an empty one, since pugixml lets a null node be
// asked for its text. Where the difference matters, requiredAmount tests the element itself.
std::string valueOf(const pugi::xml_node& node, const char* path) {
  return trimWhiteSpace(node.first_element_by_path(path).text().get());
}

std::optional<double> amountIn(const std::string& text) {
  // OFX writes a point; some banks write a comma.
  if (auto value = parseBankAmount(text, DecimalStyle::Point)) return value;
  return parseBankAmount(text, DecimalStyle::Comma);
}

// "20240105", "20240105120000.000[-5:EST]": the date part.
std::optional<std::string> ofxDate(const std::string& text) {
  // Also covers the empty string valueOf gives for a missing element.
  if (text.size() < 8) return std::nullopt;
  return parseBankDate(text.substr(0, 8), DateOrder::YearMonthDay);
}

double requiredAmount(const pugi::xml_node& node, const char* name) {
  const auto element = node.child(name);
  // A missing element is reported at its parent's line, an unreadable one at its own.
  if (!element) fail(lineOf(node), "<" + std::string(node.name()) + "> has no <" + name + ">.");
  const std::string text = trimWhiteSpace(element.text().get());
  const auto value = amountIn(text);
  if (!value)
    fail(lineOf(element), "<" + std::string(name) + "> \"" + text + "\" is not a number.");
  return *value;
}

BankRow readTransaction(const pugi::xml_node& node) {
  BankRow row;
  const auto posted = valueOf(node, "DTPOSTED");
  const auto date = ofxDate(posted);
  if (!date) fail(lineOf(node), "<STMTTRN> has no valid <DTPOSTED> (\"" + posted + "\").");
  row.date = *date;
  row.amount = requiredAmount(node, "TRNAMT");
  row.reference = valueOf(node, "FITID");
  row.payee = valueOf(node, "NAME");
  if (row.payee.empty()) row.payee = valueOf(node, "PAYEE/NAME");
  row.memo = valueOf(node, "MEMO");
  // The payee is empty here, so the swap moves the memo into its place and leaves the memo empty,
  // without showing the text twice.
  if (row.payee.empty()) std::swap(row.payee, row.memo);
  // A row the bank converted: ORIGCURRENCY says the amount is in the statement's currency,
  // CURRENCY that it is in the other one; the rate gives statement currency per unit.
  for (const char* aggregate : {"ORIGCURRENCY", "CURRENCY"}) {
    const auto currency = node.child(aggregate);
    if (!currency) continue;
    const auto symbol = toUpperCase(valueOf(currency, "CURSYM"));
    const auto rate = amountIn(valueOf(currency, "CURRATE"));
    // The rate is a divisor below and must be above zero; an aggregate that fails this check stops
    // the read.
    if (symbol.size() != 3 || !rate || *rate <= 0) {
      fail(lineOf(currency), "<" + std::string(aggregate) + "> needs a CURSYM and a CURRATE.");
    }
    row.originalCurrency = symbol;
    if (std::string_view(aggregate) == "ORIGCURRENCY") {
      // An amount of -110.00 at a rate of 1.1 was -100.00 in the other currency, rounded to two
      // decimals.
      row.originalAmount = std::round(row.amount / *rate * 100) / 100;
    } else {
      // The printed amount must be saved before the next line converts it: -100.00 at a rate of
      // 1.1 becomes -110.00 in the statement's currency.
      row.originalAmount = row.amount;
      row.amount = std::round(row.amount * *rate * 100) / 100;
    }
  }
  return row;
}

// Searches at any depth and keeps the order of the file. A statement found is not searched
// further.
void collectStatements(const pugi::xml_node& node, std::vector<pugi::xml_node>& out) {
  for (auto child : node.children()) {
    const std::string_view name = child.name();
    if (name == "STMTRS" || name == "CCSTMTRS") {
      out.push_back(child);
    } else if (child.type() == pugi::node_element) {
      collectStatements(child, out);
    }
  }
}

}  // namespace

std::vector<BankStatement> readOfxStatements(std::string_view bytes) {
  const auto text = decodeBankText(bytes).text;
  if (trimWhiteSpace(text).empty()) throw Error("The file is empty.");
  auto document = OfxTreeBuilder(text).build();
  const auto root = document.child("OFX");
  if (!root) throw Error("This file is not OFX: it has no <OFX> element.");
  const auto institution = valueOf(root, "SIGNONMSGSRSV1/SONRS/FI/ORG");
  // These are handles into `document`, which must stay alive while they are used.
  std::vector<pugi::xml_node> found;
  collectStatements(root, found);
  if (found.empty()) {
    // Cut off before any aggregate closed: nothing nests, so no statement shows.
    if (text.find("</OFX>") == std::string::npos && text.find("</ofx>") == std::string::npos) {
      throw Error("The OFX file is cut off: it ends before </OFX>, with no whole statement in it.");
    }
    throw Error("This OFX file holds no bank or card statement.");
  }
  std::vector<BankStatement> statements;
  for (const auto& node : found) {
    BankStatement statement;
    statement.format = BankFileFormat::Ofx;
    const bool card = std::string_view(node.name()) == "CCSTMTRS";
    statement.accountKind = card ? BankAccountKind::Card : BankAccountKind::Bank;
    statement.institution = institution;
    statement.currency = toUpperCase(valueOf(node, "CURDEF"));
    statement.accountLastFour =
        lastFourOf(valueOf(node, card ? "CCACCTFROM/ACCTID" : "BANKACCTFROM/ACCTID"));
    // Without a BANKTRANLIST this is a null node: both dates come out empty, the loop does not
    // run, and the statement is still returned without rows.
    const auto list = node.child("BANKTRANLIST");
    statement.periodStart = ofxDate(valueOf(list, "DTSTART")).value_or("");
    statement.periodEnd = ofxDate(valueOf(list, "DTEND")).value_or("");
    for (auto transaction : list.children("STMTTRN")) {
      statement.rows.push_back(readTransaction(transaction));
    }
    // The ledger balance is optional, but once the element is present its BALAMT must be there and
    // readable.
    if (const auto ledger = node.child("LEDGERBAL")) {
      statement.closingBalance = requiredAmount(ledger, "BALAMT");
    }
    statements.push_back(std::move(statement));
  }
  return statements;
}

}  // namespace kesto
