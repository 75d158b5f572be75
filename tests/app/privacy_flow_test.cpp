// What leaves the machine, through the page's operations: the always-mask list in the settings
// file, the text each extraction sent, and the record of outside requests.
#include <gtest/gtest.h>

#include <string>

#include "app/privacy_area.h"
#include "common/error.h"
#include "import/redaction.h"
#include "storage/store_access.h"
#include "tests/app/import_flow_fixture.h"

namespace kesto {
namespace {

// Follows private text from the always-mask list to the model request and back to what the user
// can look up. The first test checks the list's rules alone and the second its storage. The third
// saves an entry, imports a two-page PDF and compares the text kept for that statement with the
// recorded request. The order matters there: the entry is saved before the queue runs, and the
// statement's id is read only afterwards.
class PrivacyFlow : public fixtures::ImportFlowTest {
 protected:
  // Joins the pieces in order into one text, so that a search also finds words that run across the
  // border between two pieces.
  std::string sentText(const Json& sent) {
    std::string text;
    for (const Json& piece : sent["pieces"]) text += piece["text"].get<std::string>();
    return text;
  }
};

TEST(AlwaysMaskList, EntriesAreTrimmedRepeatsDroppedAndBadOnesRefused) {
  // Repeats are found without regard to case, and the first spelling is the one kept. "Jo" shows
  // that two characters are enough, while the single "A" below is refused.
  EXPECT_EQ(checkedAlwaysMask({"  Aurelia Quint ", "AURELIA QUINT", "12 Rue des Lilas", "Jo"}),
            (std::vector<std::string>{"Aurelia Quint", "12 Rue des Lilas", "Jo"}));
  const struct {
    std::vector<std::string> entries;
    const char* reason;
  } refused[] = {
      {{"Aurelia", "   "}, "is empty"},
      {{"A"}, "too short"},
      {{std::string(kMaxAlwaysMaskCharacters + 1, 'a')}, "longer than 120 characters"},
  };
  // Each refusal must give its own reason, so a list turned down for the wrong cause fails too.
  for (const auto& c : refused) {
    try {
      checkedAlwaysMask(c.entries);
      ADD_FAILURE() << "accepted " << c.reason;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // Characters, not bytes: 120 two-byte letters are accepted.
  std::string accented;
  for (std::size_t i = 0; i < kMaxAlwaysMaskCharacters; ++i) accented += "\xc3\xa9";
  EXPECT_EQ(checkedAlwaysMask({accented}).size(), 1u);
}

TEST_F(PrivacyFlow, TheAlwaysMaskListIsKeptInTheSettingsFileAndRefusedWhole) {
  EXPECT_EQ(ok("privacy/loadAlwaysMask")["entries"], Json::array());
  EXPECT_EQ(ok("privacy/saveAlwaysMask", Json{{"entries", {" Aurelia Quint", "aurelia quint"}}}),
            (Json{{"entries", {"Aurelia Quint"}}}));
  // One good entry goes in with an empty one. The load that follows still returns the earlier
  // list, so "Ok entry" was not saved on its own.
  EXPECT_FALSE(run("privacy/saveAlwaysMask", Json{{"entries", {"Ok entry", ""}}}).ok);
  EXPECT_EQ(ok("privacy/loadAlwaysMask")["entries"], Json::array({"Aurelia Quint"}));
  // Reads the store directly, so the check does not rest on the load operation alone.
  EXPECT_EQ(getStoreValue(core->stores(), kSettingsStoreFile, "alwaysMask"),
            Json::array({"Aurelia Quint"}));
}

TEST_F(PrivacyFlow, AnImportShowsWhatWasSentAndRecordsTheRequest) {
  model.reply("ALPHA", extraction("Northwind Bank", "1234", "01"));
  // The entry is capitalised but the page prints the name in lower case, so the masking has to
  // ignore case to pass.
  ok("privacy/saveAlwaysMask", Json{{"entries", {"Aurelia Quint-Whitby"}}});
  fixtures::PdfPage page;
  page.lines = {"Northwind Bank card statement ALPHA",
                "Prepared for aurelia quint-whitby and family",
                "Transaction Date Description Amount Balance", "03/02 CORNER GROCER 42.17 958.00",
                "03/03 CITY CAFE 4.50 953.50"};
  // A page with no transaction rows, there to be left out of what is sent. It is the second page
  // and is reported below as 2, so pages count from one.
  fixtures::PdfPage terms;
  terms.lines = {"Terms and conditions", "Privacy notice for our customers"};
  const std::string path = writeInbox("jan.pdf", fixtures::buildPdf({page, terms}));
  ok("import/addStatementFiles", Json{{"paths", {path}}});
  EXPECT_EQ(ok("import/processQueue")["done"], 1);

  const std::string statementId = fileEntry("jan.pdf")["statementId"];
  const Json sent = ok("privacy/whatWasSent", Json{{"statementId", statementId}});
  ASSERT_TRUE(sent.is_object()) << sent.dump();
  const std::string text = sentText(sent);
  EXPECT_EQ(text.find("Quint"), std::string::npos) << text;
  EXPECT_EQ(text.find("quint"), std::string::npos) << text;
  // Only the name gives way to the token; the words around it stay, as does the transaction row
  // checked next.
  EXPECT_NE(text.find("Prepared for [NAME_REDACTED] and family"), std::string::npos) << text;
  EXPECT_NE(text.find("03/02 CORNER GROCER 42.17 958.00"), std::string::npos) << text;
  bool nameHighlighted = false;
  for (const Json& piece : sent["pieces"]) {
    // The token must be a piece of its own, marked as a name, and not merely appear somewhere
    // within a longer piece.
    nameHighlighted =
        nameHighlighted || (piece["kind"] == "name" && piece["text"] == std::string(kNameToken));
  }
  EXPECT_TRUE(nameHighlighted);
  EXPECT_EQ(sent["counts"][0], (Json{{"kind", "name"}, {"label", "Names"}, {"count", 1}}));
  EXPECT_EQ(sent["droppedPages"], Json::array({2}));
  // An unknown statement is answered with null and is not an error, since the operation still
  // succeeds.
  EXPECT_EQ(ok("privacy/whatWasSent", Json{{"statementId", "no-such-statement"}}), nullptr);

  const Json requests = ok("privacy/listOutsideRequests");
  ASSERT_EQ(requests.size(), 1u) << requests.dump();
  // The recorded host has no scheme, so it is put back before comparing with the model's address.
  EXPECT_EQ("http://" + requests[0]["host"].get<std::string>(), model.baseUrl());
  EXPECT_EQ(requests[0]["purpose"], "Statement extraction");
  // The request carries more than the statement text, so its size must be strictly larger than
  // that text in bytes.
  EXPECT_GT(requests[0]["bytesSent"].get<int64_t>(), static_cast<int64_t>(text.size()));
  EXPECT_GT(requests[0]["bytesReceived"].get<int64_t>(), 0);

  // Cancelling the review deletes the statement, and what was sent for it with it.
  ok("review/cancelImport");
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM sent_statement_texts"), 0);
}

}  // namespace
}  // namespace kesto
