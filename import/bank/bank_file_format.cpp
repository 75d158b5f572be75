/*
 * Recognises a bank file's format from how its content begins. The tests run from specific to
 * general: PDF and binary content are turned away first, OFX, other XML and QIF are known by their
 * opening marks, and the text that is left counts as CSV, so the CSV reader has to cope with text
 * of no known kind.
 */
#include "import/bank/bank_file_format.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/text.h"

namespace kesto {
namespace {

std::string lowerHead(std::string_view bytes) {
  std::string head(bytes.substr(0, 4096));
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return head;
}

}  // namespace

std::optional<BankFileFormat> detectBankFileFormat(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const auto start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::nullopt;
  bytes.remove_prefix(start);
  if (bytes.substr(0, 5) == "%PDF-") return std::nullopt;
  // Text files hold no NUL bytes; images, archives and UTF-16 do.
  if (bytes.substr(0, 4096).find('\0') != std::string_view::npos) return std::nullopt;
  const auto head = lowerHead(bytes);
  // Tested before the "<" check below, because an OFX file can itself start with "<" and would
  // then be taken for CAMT.053.
  if (head.rfind("ofxheader", 0) == 0 || head.find("<?ofx") != std::string::npos ||
      head.find("<ofx>") != std::string::npos) {
    return BankFileFormat::Ofx;
  }
  if (head[0] == '<') return BankFileFormat::Camt053;
  if (head.rfind("!type:", 0) == 0 || head.rfind("!account", 0) == 0 ||
      head.rfind("!option", 0) == 0) {
    return BankFileFormat::Qif;
  }
  return BankFileFormat::Csv;
}

}  // namespace kesto
