#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kesto {

// Counts the rows of a statement reply while it is still arriving: the objects closed
// inside an array of the reply's root object (the transaction list; no other field of the
// root is a list of objects). Fed the whole text so far each time, it reads only what is
// new, so a long stream costs one pass.
class ReplyRowCounter {
 public:
  // `textSoFar` must begin with the text of the previous call.
  void update(std::string_view textSoFar);
  int rows() const { return rows_; }

 private:
  std::size_t read_ = 0;
  int rows_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
  std::vector<char> open_;  // '{' or '[' per level
};

}  // namespace kesto
