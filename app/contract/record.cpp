/*
 * Builds the single error text from an ArgumentError's path and problem.
 */
#include "app/contract/record.h"

namespace kesto::contract {

std::string badArgumentText(std::string_view operation, const ArgumentError& error) {
  // The path stays empty when the outermost value has the wrong type, since no inside() call added
  // a segment.
  if (error.path().empty()) {
    return "Bad arguments for " + std::string(operation) + ": " + error.problem();
  }
  return "Bad argument \"" + error.path() + "\" for " + std::string(operation) + ": " +
         error.problem();
}

}  // namespace kesto::contract
