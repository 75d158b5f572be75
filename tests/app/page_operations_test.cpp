// The page calls the core's operations by name with JSON arguments; nothing but this test
// ties the two together. It reads the page's sources (the typed operation maps in bridge.ts
// and generated/contract.ts, and every call site) and checks them against the registry of a
// real core.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "app/transactions_area.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

const fs::path kPageSources = fs::path(KESTO_SOURCE_DIR) / "ui" / "src";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The text between the bracket at `open` and its partner (exclusive); brackets inside
// string literals are rare enough in these sources to be ignored.
std::string balanced(const std::string& text, std::size_t open) {
  const char opening = text[open];
  const char closing = opening == '{' ? '}' : opening == '<' ? '>' : ')';
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == opening) ++depth;
    if (text[i] == closing && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return text.substr(open + 1);
}

std::string trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// Splits at the separators that are not nested in brackets.
std::vector<std::string> splitTopLevel(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts;
  int depth = 0;
  std::string current;
  for (const char c : text) {
    if (c == '{' || c == '(' || c == '[' || c == '<') ++depth;
    if (c == '}' || c == ')' || c == ']' || (c == '>' && depth > 0)) --depth;
    if (depth == 0 && separators.find(c) != std::string::npos) {
      parts.push_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(trim(current));
  std::erase_if(parts, [](const std::string& p) { return p.empty(); });
  return parts;
}

// The member names of an object type or an object literal ("name?: T", "name: v", "name").
std::set<std::string> memberNames(const std::string& body, const std::string& separators) {
  static const std::regex member(R"(^(?:readonly\s+)?([A-Za-z_]\w*)\??\s*(?::|$))");
  std::set<std::string> names;
  for (std::string part : splitTopLevel(body, separators)) {
    // Doc comments stand before members in the map.
    while (part.rfind("/*", 0) == 0 || part.rfind("//", 0) == 0) {
      const bool block = part.rfind("/*", 0) == 0;
      const auto end = part.find(block ? "*/" : "\n");
      part = end == std::string::npos ? "" : trim(part.substr(end + (block ? 2 : 1)));
    }
    std::smatch m;
    if (std::regex_search(part, m, member)) names.insert(m[1]);
  }
  return names;
}

// The page's type declarations, enough to name the fields of an operation's arguments.
class PageTypes {
 public:
  explicit PageTypes(std::string source) : source_(std::move(source)) {}

  // The fields a type allows, or none when the type is not an object type this reader knows.
  std::optional<std::set<std::string>> fieldsOf(const std::string& typeText) const {
    const std::string type = trim(typeText);
    if (type == "Record<string, never>") return std::set<std::string>{};
    if (!type.empty() && type.front() == '{') return memberNames(balanced(type, 0), ";,\n");
    if (type.find('&') != std::string::npos) {
      std::set<std::string> all;
      for (const std::string& part : splitTopLevel(type, "&")) {
        const auto fields = fieldsOf(part);
        if (!fields) return std::nullopt;
        all.insert(fields->begin(), fields->end());
      }
      return all;
    }
    if (type.rfind("Partial<", 0) == 0) return fieldsOf(balanced(type, type.find('<')));
    return named(type);
  }

  const std::string& source() const { return source_; }

 private:
  std::optional<std::set<std::string>> named(const std::string& name) const {
    const std::regex declaration("export (interface|type) " + name + R"(\b([^{=]*)(\{|=))");
    std::smatch m;
    if (!std::regex_search(source_, m, declaration)) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(m.position(0) + m.length(0)) - 1;
    if (m[1] == "type") {
      const std::size_t end = source_.find(";\n", at);
      return fieldsOf(source_.substr(at + 1, end - at - 1));
    }
    std::set<std::string> fields = memberNames(balanced(source_, at), ";\n");
    const std::string heritage = m[2];
    const auto extends = heritage.find("extends");
    if (extends != std::string::npos) {
      const auto base = fieldsOf(heritage.substr(extends + 7));
      if (!base) return std::nullopt;
      fields.insert(base->begin(), base->end());
    }
    return fields;
  }

  std::string source_;
};

// The typed map: operation name to the text of its argument type, as generated from the
// declared operations.
std::map<std::string, std::string> typedOperations(const PageTypes& types) {
  const std::string& source = types.source();
  std::string body;
  const char* map = "export interface Operations {";
  const std::size_t start = source.find(map);
  EXPECT_NE(start, std::string::npos) << "no typed operation map: " << map;
  if (start != std::string::npos) body += balanced(source, source.find('{', start)) + "\n";
  std::map<std::string, std::string> ops;
  static const std::regex entry(R"re("([a-zA-Z]+/[a-zA-Z]+)":\s*\{\s*args:\s*)re");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), entry);
       it != std::sregex_iterator(); ++it) {
    const std::size_t argsAt = static_cast<std::size_t>(it->position(0) + it->length(0));
    std::size_t end = argsAt;
    int depth = 0;
    for (; end < body.size(); ++end) {
      const char c = body[end];
      if (c == '{' || c == '<' || c == '(') ++depth;
      if (c == '}' || c == '>' || c == ')') --depth;
      if (depth == 0 && c == ';') break;
    }
    ops[(*it)[1]] = body.substr(argsAt, end - argsAt);
  }
  return ops;
}

struct CallSite {
  std::string where;
  std::string op;
  std::optional<std::set<std::string>> fields;  // of an object literal given in place
};

// Every call in the page's sources whose first argument is an operation name of a known
// area ("transactions/setFilters"), with the keys of the object literal that follows.
std::vector<CallSite> callSites(const std::set<std::string>& areas) {
  static const std::regex call(R"re(\b\w+\(\s*"([a-z][A-Za-z]*)/([a-z][A-Za-z]*)"\s*(,\s*)?)re");
  std::vector<CallSite> sites;
  for (const auto& file : fs::recursive_directory_iterator(kPageSources)) {
    const std::string name = file.path().filename().string();
    const bool code = name.ends_with(".ts") || name.ends_with(".tsx");
    if (!code || name.find(".test.") != std::string::npos) continue;
    const std::string text = readText(file.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call);
         it != std::sregex_iterator(); ++it) {
      if (!areas.contains((*it)[1])) continue;  // "text/plain" and the like
      CallSite site{fs::relative(file.path(), kPageSources).string(),
                    std::string((*it)[1]) + "/" + std::string((*it)[2]), std::nullopt};
      const std::size_t next = static_cast<std::size_t>(it->position(0) + it->length(0));
      if ((*it)[3].matched && next < text.size() && text[next] == '{') {
        site.fields = memberNames(balanced(text, next), ",");
      }
      sites.push_back(std::move(site));
    }
  }
  return sites;
}

class PageOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    Config config;
    config.dataDir = tmp / "data";
    core = std::make_unique<AppCore>(config, HostServices{});
    const Json names = core->call([this] { return Json(core->registry().names()); });
    for (const Json& n : names) registered.insert(n.get<std::string>());
  }

  fixtures::TempDir tmp;
  std::unique_ptr<AppCore> core;
  std::set<std::string> registered;
  PageTypes types{readText(kPageSources / "bridge.ts") +
                  readText(kPageSources / "generated" / "contract.ts")};
};

TEST_F(PageOperations, EveryCallNamesARegisteredOperationWithTheArgumentsOfTheTypedMap) {
  const auto ops = typedOperations(types);
  ASSERT_GT(ops.size(), 50u) << "the typed map could not be read";
  std::set<std::string> areas;
  for (const auto& [name, args] : ops) {
    EXPECT_TRUE(registered.contains(name)) << "the page's map names an unknown operation " << name;
    EXPECT_TRUE(types.fieldsOf(args).has_value()) << name << ": argument type not read: " << args;
    areas.insert(name.substr(0, name.find('/')));
  }
  const std::vector<CallSite> sites = callSites(areas);
  ASSERT_FALSE(sites.empty());
  for (const CallSite& site : sites) {
    SCOPED_TRACE(site.where + ": " + site.op);
    EXPECT_TRUE(registered.contains(site.op)) << "the core has no such operation";
    const auto typed = ops.find(site.op);
    // Outside the map the compiler cannot check the arguments.
    ASSERT_NE(typed, ops.end()) << "called without an entry in the typed map";
    const auto allowed = types.fieldsOf(typed->second);
    if (!site.fields || !allowed) continue;
    for (const std::string& field : *site.fields) {
      EXPECT_TRUE(allowed->contains(field)) << "argument \"" << field << "\" is not in the map";
    }
  }
}

// The filters the page may set are the ones the core takes, each accepted on its own.
TEST_F(PageOperations, TransactionFilterFieldsAreTheCoresFilters) {
  const auto pageFields = types.fieldsOf("TransactionFilters");
  ASSERT_TRUE(pageFields.has_value());
  const Json coreFilters = core->call([this] { return core->transactions().filters().toJson(); });
  std::set<std::string> coreFields;
  for (const auto& [key, value] : coreFilters.items()) coreFields.insert(key);
  EXPECT_EQ(*pageFields, coreFields);
  for (const std::string& field : *pageFields) {
    if (!coreFilters.contains(field)) continue;
    const Json args = Json{{field, coreFilters[field]}};
    const std::string failure = core->call([this, args] {
      std::string error;
      core->registry().invoke(
          "transactions/setFilters", args, Completion([&error](bool ok, Json value) {
            if (!ok) error = value.is_string() ? value.get<std::string>() : toJsonText(value);
          }));
      return Json(error);
    });
    EXPECT_EQ(failure, "") << field;
  }
  // A field the core does not know is refused rather than dropped.
  const Json refused = core->call([this] {
    Json answer = nullptr;
    core->registry().invoke("transactions/setFilters", Json{{"categories", Json::array()}},
                            Completion([&answer](bool ok, Json value) {
                              if (!ok) answer = std::move(value);
                            }));
    return answer;
  });
  EXPECT_FALSE(refused.is_null());
}

}  // namespace
}  // namespace kesto
