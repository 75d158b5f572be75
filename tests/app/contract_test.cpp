// The declared contract: arguments are read strictly with one wording for every fault, the
// registry holds exactly the declared operations, and the page's description refuses
// declarations it could not type.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "app/contract/all.h"
#include "app/contract/typescript.h"
#include "app/operations.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

enum class Shade { Light, Dark };
// Each value is tied to the text used for it in JSON. The same texts appear in the error for a
// wrong value and in the page's type.
KESTO_ENUM(Shade, (Light, "light"), (Dark, "dark"))

enum class Priority { Low, High };
// The numbers in JSON, 1 and 3, differ from the C++ values 0 and 1, so a plain cast would show up
// as a wrong result. The gap leaves 2 as a number that must be refused.
KESTO_NUMBER_ENUM(Priority, (Low, 1), (High, 3))

struct Swatch {
  // Used in Palette both inside a list and on its own, which gives error paths such as
  // swatches[1].shade and accent.glow.
  std::string label;
  Shade shade = Shade::Light;
};
// The member names listed here are also the JSON keys, so renaming one changes what the page sends
// and receives.
KESTO_RECORD(Swatch, label, shade)

struct Palette {
  // Brings together the kinds of field that the cases below break one at a time. A C++ default
  // does not make a field optional for the reader: `shared` defaults to false, yet leaving it out
  // is refused. Only the std::optional members may be missing or null.
  std::string name;
  bool shared = false;
  int64_t uses = 0;
  double weight = 0;
  std::optional<std::string> note;
  std::vector<Swatch> swatches;
  std::optional<Swatch> accent;
  Priority priority = Priority::Low;
};
KESTO_RECORD(Palette, name, shared, uses, weight, note, swatches, accent, priority)

// Answers later with what it read, so a case shows the reader and the writer together.
struct EchoPalette {
  static constexpr std::string_view name = "test/echoPalette";
  using Args = Palette;
  using Result = Palette;
};
// With Empty on both sides, the operation takes no fields and its result reaches the page as null.
struct Ping {
  static constexpr std::string_view name = "test/ping";
  using Args = contract::Empty;
  using Result = contract::Empty;
};

struct Answer {
  // Starts as false, so a handler that gave no answer would read as a failure.
  bool ok = false;
  Json value;
};

// The completion writes into a local variable, so this works only with handlers that answer before
// invoke returns, as the ones in these tests do.
Answer invoke(const OperationRegistry& ops, const std::string& name, const Json& args) {
  Answer answer;
  ops.invoke(name, args, Completion([&answer](bool ok, Json value) {
               answer = {ok, std::move(value)};
             }));
  return answer;
}

// A valid set of arguments with every field filled in. Each case changes a new copy, so a failure
// can only come from that one change.
Json fullPalette() {
  return Json::parse(R"({"name":"Autumn","shared":true,"uses":3,"weight":0.5,"note":"warm",
    "swatches":[{"label":"rust","shade":"dark"},{"label":"sand","shade":"light"}],
    "accent":{"label":"gold","shade":"light"},"priority":3})");
}

TEST(Contract, ArgumentsAreReadStrictlyWithOneWording) {
  OperationRegistry ops;
  // Sends the arguments straight back, so an accepted case passes through the reader and then the
  // writer.
  ops.on<EchoPalette>([](const Palette& args, Reply<Palette> done) { done.ok(args); });
  // Together with `op` this frames the path of the faulty field, for example: Bad argument "uses"
  // for test/echoPalette: expected a whole number.
  const std::string bad = "Bad argument ";
  const std::string op = " for test/echoPalette: ";
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string error;  // empty: accepted
  } cases[] = {
      {"everything", [](Json&) {}, ""},
      {"optionals left out", [](Json& a) { a.erase("note"), a.erase("accent"); }, ""},
      {"null for optionals", [](Json& a) { a["note"] = nullptr, a["accent"] = nullptr; }, ""},
      {"a whole number sent as 3.0", [](Json& a) { a["uses"] = 3.0; }, ""},
      {"an unknown field", [](Json& a) { a["colour"] = "red"; },
       bad + "\"colour\"" + op + "unknown field"},
      {"a missing field", [](Json& a) { a.erase("shared"); }, bad + "\"shared\"" + op + "missing"},
      {"a number for a text", [](Json& a) { a["name"] = 5; },
       bad + "\"name\"" + op + "expected a string"},
      {"null for a required text", [](Json& a) { a["name"] = nullptr; },
       bad + "\"name\"" + op + "expected a string"},
      {"a text for true or false", [](Json& a) { a["shared"] = "yes"; },
       bad + "\"shared\"" + op + "expected true or false"},
      {"a fraction for a whole number", [](Json& a) { a["uses"] = 1.5; },
       bad + "\"uses\"" + op + "expected a whole number"},
      {"a number too large to be exact", [](Json& a) { a["uses"] = 1e300; },
       bad + "\"uses\"" + op + "expected a whole number"},
      {"a text for a number", [](Json& a) { a["weight"] = "0.5"; },
       bad + "\"weight\"" + op + "expected a number"},
      {"an object for a list", [](Json& a) { a["swatches"] = Json::object(); },
       bad + "\"swatches\"" + op + "expected a list"},
      {"an enum text outside the set", [](Json& a) { a["swatches"][1]["shade"] = "grey"; },
       bad + "\"swatches[1].shade\"" + op + "expected one of \"light\", \"dark\""},
      {"an unknown field in a nested record", [](Json& a) { a["accent"]["glow"] = 1; },
       bad + "\"accent.glow\"" + op + "unknown field"},
      {"a number outside the set", [](Json& a) { a["priority"] = 2; },
       bad + "\"priority\"" + op + "expected one of 1, 3"},
      {"a text for a nested record", [](Json& a) { a["accent"] = "gold"; },
       bad + "\"accent\"" + op + "expected an object"},
      {"a list for the arguments", [](Json& a) { a = Json::array(); },
       "Bad arguments for test/echoPalette: expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json args = fullPalette();
    c.change(args);
    const Answer answer = invoke(ops, "test/echoPalette", args);
    if (!c.error.empty()) {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, c.error);
      continue;
    }
    ASSERT_TRUE(answer.ok) << answer.value;
    // What was left out comes back as null: the page always sees every field.
    Json expected = args;
    if (!expected.contains("note")) expected["note"] = nullptr;
    if (!expected.contains("accent")) expected["accent"] = nullptr;
    // JSON numbers compare by value, so the 3.0 that was sent equals the whole number 3 that comes
    // back.
    EXPECT_EQ(answer.value, expected);
  }
}

// A change whose nullable field may be cleared: left out it stays, null clears it.
struct PaletteChange {
  std::optional<std::optional<std::string>> note;
};
KESTO_RECORD(PaletteChange, note)

struct ChangePalette {
  static constexpr std::string_view name = "test/changePalette";
  using Args = PaletteChange;
  using Result = std::string;
};

TEST(Contract, AClearableFieldTellsLeftOutFromNull) {
  OperationRegistry ops;
  ops.on<ChangePalette>([](const PaletteChange& change) -> std::string {
    // The outer optional is tested first, because the inner one may be read only when the field
    // was sent. Sent as null, the outer is filled and the inner empty, which gives "cleared".
    if (!change.note) return "kept";
    return *change.note ? "set to " + **change.note : "cleared";
  });
  EXPECT_EQ(invoke(ops, "test/changePalette", Json::object()).value, "kept");
  EXPECT_EQ(invoke(ops, "test/changePalette", Json{{"note", nullptr}}).value, "cleared");
  EXPECT_EQ(invoke(ops, "test/changePalette", Json{{"note", "warm"}}).value, "set to warm");
  // The wrong type is refused before the handler runs, with the same wording as for a plain text
  // field.
  EXPECT_EQ(invoke(ops, "test/changePalette", Json{{"note", 1}}).value,
            "Bad argument \"note\" for test/changePalette: expected a string");

  // The first list names the areas and the second the operations. In the page's type, the question
  // mark stands for leaving the field out and the null for clearing it.
  const std::string page =
      contract::TypeScriptModule::generate(contract::List<>{}, contract::List<ChangePalette>{});
  EXPECT_NE(page.find("  note?: string | null;\n"), std::string::npos) << page;
}

TEST(Contract, AnOperationWithoutArgumentsTakesNothingOrAnEmptyObject) {
  OperationRegistry ops;
  int calls = 0;
  ops.on<Ping>([&calls] { ++calls; });
  EXPECT_TRUE(invoke(ops, "test/ping", Json::object()).ok);
  // Null in place of the arguments counts as an empty object.
  EXPECT_TRUE(invoke(ops, "test/ping", nullptr).ok);
  const Answer extra = invoke(ops, "test/ping", Json{{"force", true}});
  EXPECT_FALSE(extra.ok);
  EXPECT_EQ(extra.value, "Bad argument \"force\" for test/ping: unknown field");
  // Three calls were made but only two counted, so the refused one did not reach the handler.
  EXPECT_EQ(calls, 2);
}

// A change that may set a field to null tells "left out" from "null".
struct Relabel {
  std::optional<std::optional<std::string>> label;
};
KESTO_RECORD(Relabel, label)
struct RelabelOp {
  static constexpr std::string_view name = "test/relabel";
  using Args = Relabel;
  using Result = contract::Empty;
};

TEST(Contract, AnOptionalOptionalTellsALeftOutFieldFromANullOne) {
  using Label = std::optional<std::optional<std::string>>;
  // The null case needs std::in_place to build a filled outer optional around an empty inner one.
  // Passing std::nullopt would empty the outer one and mean "left out" instead.
  const std::pair<Json, Label> cases[] = {
      {Json::object(), std::nullopt},
      {Json{{"label", nullptr}}, Label(std::in_place)},
      {Json{{"label", "new"}}, Label("new")},
  };
  for (const auto& [json, label] : cases) {
    EXPECT_EQ(contract::fromJson<Relabel>(json).label, label) << json.dump();
  }
  // Read directly, a wrong type throws; through the registry, as in the tests above, the caller
  // gets a failed answer.
  EXPECT_THROW(contract::fromJson<Relabel>(Json{{"label", 3}}), contract::ArgumentError);
  // The writer keeps the distinction too: a filled outer optional with nothing inside is written
  // as an explicit null.
  EXPECT_EQ(contract::toJson(Relabel{Label(std::in_place)}), (Json{{"label", nullptr}}));
  const std::string page =
      contract::TypeScriptModule::generate(contract::List<>{}, contract::List<RelabelOp>{});
  EXPECT_NE(page.find("  label?: string | null;\n"), std::string::npos) << page;
}

// The argument only carries its types; the pack expands to one name for each, and an empty list
// gives an empty set.
template <class... T>
std::set<std::string> namesOf(contract::List<T...>) {
  return {std::string(T::name)...};
}

// Every declared operation and area is served, through its declaration; what is still
// registered by hand belongs to an area that has no declarations yet.
TEST(Contract, TheCoreServesExactlyTheDeclaredOperationsAndAreas) {
  fixtures::TempDir tmp;
  Config config;
  config.dataDir = tmp / "data";
  AppCore core(config, HostServices{});
  // The names are collected inside a call on the core and copied into JSON, so the checks
  // afterwards no longer touch the registry or the state. The core has not been started: its
  // operations and areas are registered by construction.
  const Json served = core.call([&core] {
    return Json{{"declaredOps", core.registry().declaredNames()},
                {"allOps", core.registry().names()},
                {"declaredAreas", core.state().declaredNames()},
                {"allAreas", core.state().names()}};
  });
  // Turning the lists into sets makes the comparison independent of the order of registration.
  const auto set = [](const Json& list) { return list.get<std::set<std::string>>(); };
  const std::set<std::string> declaredOps = namesOf(contract::AllOperations{});
  // Equality works in both directions: a declared operation that is not served fails here, and so
  // does one served through a declaration missing from the list.
  EXPECT_EQ(set(served["declaredOps"]), declaredOps);
  EXPECT_EQ(set(served["declaredAreas"]), namesOf(contract::AllAreas{}));

  // The area is the part of the name before the slash, so "category/createCategory" belongs to
  // "category".
  std::set<std::string> declaredOpAreas;
  for (const std::string& name : declaredOps)
    declaredOpAreas.insert(name.substr(0, name.find('/')));
  // An operation registered by hand is tolerated only while its area has no declared operation.
  // Once the first is declared, the rest of that area must follow.
  for (const std::string& name : set(served["allOps"])) {
    if (declaredOps.contains(name)) continue;
    EXPECT_FALSE(declaredOpAreas.contains(name.substr(0, name.find('/'))))
        << name << " is registered by hand beside its area's declared operations";
  }
  const std::set<std::string> declaredAreas = set(served["declaredAreas"]);
  // The same rule for state: an area with declared operations must have its state declared as
  // well.
  for (const std::string& name : set(served["allAreas"])) {
    if (declaredAreas.contains(name)) continue;
    EXPECT_FALSE(declaredOpAreas.contains(name)) << "the area " << name << " is not declared";
  }
}

// Makes Palette travel to the page as published state, whereas StorePalette only takes it in as
// arguments.
struct PaletteArea {
  static constexpr std::string_view name = "palette";
  using State = Palette;
};
struct StorePalette {
  static constexpr std::string_view name = "test/storePalette";
  using Args = Palette;
  using Result = contract::Empty;
};

// Optional fields may be left out only by the page's own arguments: wherever the page
// receives a record, they are always there.
TEST(Contract, ThePageDescriptionTypesOptionalsByWhereTheRecordTravels) {
  using contract::List;
  using contract::TypeScriptModule;
  // Palette is used only as an argument here, so its optional fields get the question mark.
  const std::string argumentOnly = TypeScriptModule::generate(List<>{}, List<StorePalette>{});
  EXPECT_NE(argumentOnly.find("  note?: string | null;\n"), std::string::npos) << argumentOnly;
  EXPECT_NE(argumentOnly.find("  accent?: Swatch | null;\n"), std::string::npos);
  EXPECT_NE(argumentOnly.find("export type Shade = \"light\" | \"dark\";"), std::string::npos);
  EXPECT_NE(argumentOnly.find("export type Priority = 1 | 3;"), std::string::npos);
  EXPECT_NE(argumentOnly.find("\"test/storePalette\": { args: Palette; result: null };"),
            std::string::npos);

  // Now the same record is also the state of an area. It gets a single description for both
  // directions, and the stricter form wins: the fields are always present, though they may be
  // null.
  const std::string both =
      TypeScriptModule::generate(List<PaletteArea>{}, List<StorePalette, Ping>{});
  EXPECT_NE(both.find("  note: string | null;\n"), std::string::npos) << both;
  // Searches the whole text, so an optional mark left on another type would fail as well.
  EXPECT_EQ(both.find("?:"), std::string::npos);
  EXPECT_NE(both.find("\"test/ping\": { args: Record<string, never>; result: null };"),
            std::string::npos);
  // The area's initial state is written out too, with Priority::Low as its JSON number 1 rather
  // than the C++ value 0.
  EXPECT_NE(both.find("\"priority\": 1"), std::string::npos) << "the defaults";
}

}  // namespace
}  // namespace kesto
