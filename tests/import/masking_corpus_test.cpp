// Statements in the styles of several countries, made into real PDFs, read, and sent to a
// scripted model server: nothing that identifies the holder reaches it, every transaction
// row does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "import/parse_statement.h"
#include "import/pdf_text.h"
#include "tests/support/fake_anthropic.h"
#include "tests/support/pdf_builder.h"

namespace kesto {
namespace {

using fixtures::FakeAnthropic;
using fixtures::PdfPage;

// The secrets are searched for as plain substrings without regard to case, so none may also occur
// in a row of the same statement. This is why towns that appear in rows, such as Springfield or
// Berlin, are not listed, while "NSW 2000" can be, next to a row with "NSW 22.35".
struct CorpusStatement {
  const char* style;
  std::vector<std::string> firstPage;  // header, mailing block, identifiers
  std::vector<std::string> rows;       // transaction rows, on the first page after the header
  std::vector<std::string> laterPage;  // the holder mentioned again
  std::vector<std::string> secrets;    // none of these may reach the model, in any case
};

// The rows deliberately hold text that looks like parts of an address, such as "LEEDS LS1 4AP" or
// "AUSTIN TX 78701", so masking too much fails the test just as masking too little does. The later
// pages repeat the holder's name in other forms, such as surname first or in capitals.
const std::vector<CorpusStatement>& corpus() {
  static const std::vector<CorpusStatement> statements{
      {"US",
       {"Northwind Bank", "Credit Card Statement", "JANE Q. PUBLIC", "123 MAIN ST APT 4B",
        "SPRINGFIELD, IL 62701", "Email: jane.public@example.com", "SSN 123-45-6789",
        "Phone: (217) 555-0143", "Date of birth: 04/12/1980", "Card number 4111 1111 1111 1234",
        "Transaction date Description Amount"},
       {"03/02 WALMART SUPERCENTER 1234 AUSTIN TX 78701 45.00",
        "03/05 SHELL OIL 57442 SPRINGFIELD IL 62704 38.12", "03/09 NETFLIX.COM 15.49"},
       {"Dear Jane Public,", "PUBLIC, JANE Q. has been a member since 2019.",
        "Statements go to 123 Main St Apt 4B, Springfield, IL 62701"},
       {"Jane", "Public", "123 Main", "62701", "jane.public", "123-45-6789", "555-0143",
        "04/12/1980", "4111 1111"}},
      {"UK",
       {"Example Bank plc", "Current Account Statement", "Mr John O'Neil-Smith",
        "Flat 2, 14 Queen's Road", "Manchester M1 1AE",
        "Sort code 12-34-56 Account number 12345678", "NI number AB 12 34 56 C",
        "Mobile 07700 900123", "Email: john.oneil@example.co.uk", "Your transactions"},
       {"02 Mar TESCO STORES 2044 LEEDS LS1 4AP 23.10", "05 Mar PRET A MANGER LONDON 4.95"},
       {"Thank you, JOHN O'NEIL-SMITH.", "O'Neil-Smith, John"},
       {"John", "O'Neil", "Queen's Road", "M1 1AE", "12-34-56", "12345678", "AB 12 34 56 C",
        "07700", "john.oneil"}},
      {"Ireland",
       {"Harbour Bank", "Statement of Account", "Siobh\u00e1n N\u00ed Bhriain", "5 Main Street",
        "Ballincollig", "Co. Cork P31 X2Y5", "IBAN IE29 AIBK 9311 5212 3456 78",
        "Tel: +353 21 456 7890", "Transaction details"},
       {"07 Mar SUPERVALU BALLINCOLLIG 34.20", "09 Mar CIRCLE K CORK 55.00"},
       {"Account holder: Siobh\u00e1n N\u00ed Bhriain"},
       {"Siobh\u00e1n", "Bhriain", "5 Main Street", "P31", "IE29", "9311 5212", "456 7890"}},
      {"Canada",
       {"Maple Trust", "Chequing Statement", "Mr. Tom Tremblay", "100 King St W",
        "Toronto ON M5H 1A1", "SIN: 046 454 286", "Phone: 416-555-0199",
        "Transaction date Description Amount"},
       {"03/04 TIM HORTONS 1234 TORONTO ON 4.50", "03/06 PRESTO FARE TORONTO 3.30"},
       {"Prepared for: TREMBLAY, TOM"},
       {"Tom", "Tremblay", "100 King", "M5H", "046 454 286", "555-0199"}},
      {"Australia",
       {"Southern Cross Bank", "Transaction Statement", "Ms Kylie Brown", "Unit 5, 10 George St",
        "Sydney NSW 2000", "Date of birth: 3 March 1975", "Email kylie.brown@example.com.au",
        "Mobile: 0412 345 678", "Transaction details"},
       {"04 Mar WOOLWORTHS 1234 SYDNEY NSW 22.35", "06 Mar OPAL TRAVEL SYDNEY 4.80"},
       {"Customer: Kylie Brown"},
       {"Kylie", "Brown", "George St", "NSW 2000", "3 March 1975", "kylie.brown", "0412"}},
      {"Germany",
       {"Stadtsparkasse", "Kontoauszug", "Frau Anna M\u00fcller", "Hauptstra\u00dfe 5",
        "10115 Berlin", "IBAN DE89 3704 0044 0532 0130 00", "Geburtsdatum: 01.02.1980",
        "Telefon +49 30 1234567", "Transaction details"},
       {"02.03.2024 REWE MARKT BERLIN -23,45", "05.03.2024 DB VERTRIEB GMBH FRANKFURT -89,00"},
       {"Kontoinhaber: Anna M\u00fcller"},
       {"Anna", "M\u00fcller", "Hauptstra\u00dfe", "10115", "DE89", "3704 0044", "01.02.1980",
        "1234567"}},
      {"France",
       {"Banque Exemple", "Relev\u00e9 de compte", "M. Jean Dupont", "12 rue de Rivoli",
        "75001 Paris", "IBAN FR76 3000 6000 0112 3456 7890 189", "T\u00e9l : 01 23 45 67 89",
        "Email: jean.dupont@example.fr", "Transaction details"},
       {"03/03 CARREFOUR CITY PARIS 12,40", "06/03 SNCF VOYAGES -45,00"},
       {"Titulaire: DUPONT, JEAN"},
       {"Jean", "Dupont", "rue de Rivoli", "75001", "FR76", "3000 6000", "01 23 45 67 89",
        "jean.dupont"}},
  };
  return statements;
}

// The messages of the last request the model server got, as text.
std::string sentText(const FakeAnthropic& model) {
  const auto requests = model.requests();
  if (requests.empty()) return {};
  return OrderedJson::parse(requests.back().body)["messages"].dump();
}

TEST(MaskingCorpus, NoIdentifierReachesTheModelAndEveryRowDoes) {
  FakeAnthropic model;
  // The reply is a valid statement with an empty list, which lets the extraction finish whatever
  // text it was given.
  model.setMessageReply(FakeAnthropic::text(
      R"({"institution":"x","accountLastFour":"","periodStart":"","periodEnd":"",)"
      R"("openingBalance":0,"closingBalance":0,"transactions":[]})"));
  ExtractionRequest request;
  request.config = extractionConfig("test-key", std::nullopt);
  const MessageSender send = messagesApiSender(model.baseUrl());

  std::size_t survivors = 0;
  for (const CorpusStatement& statement : corpus()) {
    SCOPED_TRACE(statement.style);
    // The rows go below the header lines on the first page, after the line that announces the
    // transactions, and the second page holds only the later mentions of the holder.
    PdfPage first{statement.firstPage};
    first.lines.insert(first.lines.end(), statement.rows.begin(), statement.rows.end());
    const std::string pdf = fixtures::buildPdf({first, PdfPage{statement.laterPage}});
    // The text is read back from a real PDF, so masking sees the lines as the reader yields them.
    // The returned statement is ignored, since only what was sent matters here.
    extractFromStatementText(extractPdfText(pdf), request, send);

    // This looks at the last request only, so each statement has to be checked before the next one
    // is extracted.
    const std::string sent = sentText(model);
    ASSERT_FALSE(sent.empty());
    const std::string sentLower = toLowerCase(sent);
    for (const std::string& secret : statement.secrets) {
      // Both sides are lowered, so "Jane" also finds "JANE Q. PUBLIC". Many secrets are fragments,
      // which catches partial masking: "4111 1111" finds a card number of which only the end was
      // replaced.
      if (sentLower.find(toLowerCase(secret)) != std::string::npos) {
        ++survivors;
        // This failure does not stop the test, so one run lists each leak in each style.
        ADD_FAILURE() << "\"" << secret << "\" reached the model:\n" << sent;
      }
    }
    for (const std::string& row : statement.rows) {
      // Rows are compared in their original case and must arrive whole, with dates, shop numbers
      // and amounts untouched.
      EXPECT_NE(sent.find(row), std::string::npos) << "row lost: " << row << "\n" << sent;
    }
  }
  EXPECT_EQ(survivors, 0u);
}

}  // namespace
}  // namespace kesto
