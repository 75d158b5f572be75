/*
 * Parses JSON in two passes over the same text: a structural pass that only counts nesting, then,
 * if that succeeds, the pass that builds the value. Malformed or too deeply nested text comes back
 * as an error string beside an empty value.
 */
#include "common/json_parse.h"

namespace kesto {
namespace {

// Reads the document's structure without building anything; stops at the first level
// deeper than allowed.
class DepthCheck final : public nlohmann::json_sax<Json> {
 public:
  explicit DepthCheck(std::size_t maxDepth) : maxDepth_(maxDepth) {}
  bool tooDeep() const { return tooDeep_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool enter() {
    // Arrays and objects count alike. With a limit of 2, "[[1]]" passes, while the third bracket
    // of "[[[1]]]" makes depth_ 3 and the false return ends the parse there.
    if (++depth_ <= maxDepth_) return true;
    tooDeep_ = true;
    return false;
  }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t maxDepth_;
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

ParsedJson parseJsonWithin(std::string_view text, std::size_t maxDepth) {
  DepthCheck check(maxDepth);
  if (!Json::sax_parse(text, &check)) {
    // Both kinds of failure make sax_parse return false; only this flag tells them apart.
    if (check.tooDeep()) {
      return {std::nullopt, "JSON nested deeper than " + std::to_string(maxDepth) + " levels"};
    }
    return {std::nullopt, "Malformed JSON"};
  }
  // The false turns exceptions off, so a failure gives a discarded value.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return {std::nullopt, "Malformed JSON"};
  return {std::move(value), {}};
}

}  // namespace kesto
