// Text whose bytes are not UTF-8 (a Linux file name, a merchant from a restored backup) goes
// through the core to the page as U+FFFD, and never keeps any state area from the page.
#include <gtest/gtest.h>

#include <chrono>

#include "app/events.h"
#include "app/state_hub.h"
#include "common/error.h"
#include "common/text.h"
#include "tests/app/import_flow_fixture.h"

namespace kesto {
namespace {

// Checks three levels of one rule: malformed bytes become U+FFFD, and an area that cannot be read
// does not hold up the others. The first test runs the conversion alone, the second drives a state
// hub whose areas throw on demand, and the third takes a stored merchant and a file name with a
// bad byte through a real import. That last one then reads the results back as area values, as
// queued events and as log lines.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ToValidUtf8, ReplacesEachMalformedSequenceAndKeepsTheRest) {
  // The number of replacements depends on where a sequence breaks. E2 82 is a correct start of a
  // three-byte character, so the cut-off pair gives one mark. In ED A0 80 the second byte may not
  // follow ED, so each of the three bytes gets its own. The case with a NUL needs the explicit
  // length 3, since a plain literal would end at "a".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"relev\xE9.pdf", "relev" + kReplacement + ".pdf"},            // Latin-1 byte
      {"\xE2\x82", kReplacement},                                    // cut short at the end
      {"\xC0\xAF", kReplacement + kReplacement},                     // overlong slash
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // UTF-16 surrogate
      {"\xFF\xFE", kReplacement + kReplacement},
      {"x\x80y", "x" + kReplacement + "y"},  // stray continuation
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(toValidUtf8(input), expected) << input;
}

TEST(StateHubAreas, AFailingAreaIsLoggedOnceAndKeepsItsLastValueWhileTheOthersGoOn) {
  fixtures::LogCapture logs;
  EventBus bus;
  // Subscribed before anything is published, so the events checked below are all in this stream.
  const auto stream = bus.subscribe();
  StateHub hub(bus);
  int counter = 0;
  bool failing = false;
  hub.addArea("good", [&] { return Json{{"n", counter}}; });
  hub.addArea("flaky", [&] {
    if (failing) throw Error("disk gone");
    return Json{{"n", counter}};
  });
  hub.addArea("broken", []() -> Json { throw Error("never readable"); });

  // An area that has never been read successfully is left out of the whole state, while asking for
  // it by name throws. This read also sets the values that later publishes are compared with: n is
  // 0 for both working areas.
  EXPECT_EQ(hub.all(), (Json{{"good", {{"n", 0}}}, {"flaky", {{"n", 0}}}}));
  EXPECT_THROW(hub.area("broken"), Error);

  failing = true;
  counter = 1;
  // The first publish sends "good" as it goes from 0 to 1. The second finds nothing new there but
  // makes "flaky" fail again, which the single log line below depends on.
  hub.publishChanges();
  hub.publishChanges();
  EXPECT_EQ(hub.area("flaky"), (Json{{"n", 0}})) << "the value last sent stands";
  EXPECT_EQ(hub.all()["good"], (Json{{"n", 1}}));
  const auto event = stream->next(std::chrono::milliseconds(0));
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->data, (Json{{"area", "good"}, {"value", {{"n", 1}}}}));
  // An empty queue shows that neither the unchanged "good" nor the failing "flaky" produced a
  // further event.
  EXPECT_FALSE(stream->next(std::chrono::milliseconds(0)).has_value());

  std::size_t flakyLines = 0;
  for (const std::string& line : logs.lines()) {
    if (line.find("\"flaky\" area could not be read: disk gone") != std::string::npos) ++flakyLines;
  }
  EXPECT_EQ(flakyLines, 1u) << "logged once while it keeps failing";
  EXPECT_TRUE(logs.has("\"broken\" area could not be read: never readable"));

  failing = false;
  // The counter is still 1, so "good" has nothing to send. "flaky" last gave 0 and now gives 1,
  // which makes its event the next one.
  hub.publishChanges();
  const auto recovered = stream->next(std::chrono::milliseconds(0));
  ASSERT_TRUE(recovered.has_value());
  EXPECT_EQ(recovered->data["area"], "flaky");
  EXPECT_EQ(recovered->data["value"], (Json{{"n", 1}}));
}

class NonUtf8Text : public fixtures::ImportFlowTest {};

// A file name handed to "open with" and a stored merchant, both not UTF-8: every area still
// reaches the page, as text, and the file is read by its real name.
TEST_F(NonUtf8Text, FileNameAndStoredMerchantReachThePageAsReplacementCharacters) {
  const std::shared_ptr<Subscription> stream = core->events().subscribe();
  core->call([this] {
    // Hex literals cast to TEXT put the raw bytes into the columns. The lone E9 is followed by a
    // space, so it cannot form a character and becomes one replacement mark.
    core->database().getDatabase().execute(
        "INSERT INTO transactions (id, date, merchant, merchant_normalized, amount, created_at, "
        "updated_at) VALUES ('t-latin1', '2024-03-05', CAST(X'436166e9204e6f7264' AS TEXT), "
        "CAST(X'434146c9204e4f5244' AS TEXT), -12.5, '2024-03-05T10:00:00Z', "
        "'2024-03-05T10:00:00Z')");
    return Json(nullptr);
  });
  model.reply("LATIN", extraction("Northwind Bank", "4321", "03"));
  const std::string path = statementPdf("relev\xE9.pdf", "LATIN");

  EXPECT_EQ(ok("import/addStatementFiles", Json{{"paths", {path}}})["added"], 1);
  // The entry is looked up by its display name, already converted, although the path handed in has
  // the raw byte.
  const Json entry = fileEntry("relev" + kReplacement + ".pdf");
  ASSERT_TRUE(entry.is_object()) << toJsonText(area("import"));
  EXPECT_EQ(ok("import/processQueue")["done"], 1) << "read by its real path";
  // These loads come before the state is read, so that the areas have the stored rows to show.
  ok("transactions/loadTransactionsData");
  ok("dashboard/loadDashboard");
  ok("category/fetchCategories");

  const std::vector<std::string> names =
      core->call([this] { return Json(core->state().names()); }).get<std::vector<std::string>>();
  const Json all = core->call([this] { return core->state().all(); });
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // An area that failed on its first read would be missing here, as "broken" is in the hub test
    // above.
    ASSERT_TRUE(all.contains(name)) << "every area is published";
    const std::string text = toJsonText(area(name));
    EXPECT_TRUE(Json::accept(text));
  }
  const std::string allText = toJsonText(all);
  EXPECT_NE(allText.find("Caf" + kReplacement + " Nord"), std::string::npos);
  EXPECT_NE(allText.find("relev" + kReplacement + ".pdf"), std::string::npos);
  EXPECT_EQ(allText.find("\xE9"), std::string::npos);

  // The state events carry the same, and serialise.
  bool sawMerchant = false;
  // A zero wait takes only what is already queued, so the loop ends once the events so far are
  // drained.
  while (const auto event = stream->next(std::chrono::milliseconds(0))) {
    const std::string text = toJsonText(event->data);
    if (text.find("Caf" + kReplacement + " Nord") != std::string::npos) sawMerchant = true;
  }
  EXPECT_TRUE(sawMerchant);
  // Valid text passes through the conversion unchanged, so equality means the log line held no
  // malformed bytes.
  for (const std::string& line : logs.lines()) EXPECT_EQ(line, toValidUtf8(line));
}

}  // namespace
}  // namespace kesto
