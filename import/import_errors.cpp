/*
 * Words the messages for failed extractions, skipped reviews and files already queued; each
 * function builds its text from its arguments alone.
 */
#include "import/import_errors.h"

#include <string>

namespace kesto {

ExtractionFailureMessage extractionFailureMessage(std::string_view errorText) {
  if (errorText == "NETWORK_ERROR") {
    return {"Failed to reach Anthropic. Check your internet connection and API key.", true};
  }
  if (errorText == "NO_API_KEY") {
    return {"API key not configured. Go to Settings to add your Anthropic API key.", false};
  }
  // Any other text ends up here, an empty one included, since the codes above must match exactly.
  return {"Failed to parse statement with AI. Please try again.", false};
}

std::string skippedReviewToast(std::string_view fileName, std::string_view error) {
  return "The review of " + std::string(fileName) +
         " could not be prepared and was skipped: " + std::string(error);
}

std::string alreadyQueuedToast(const std::vector<std::string>& fileNames) {
  std::string names;
  // Two names give "a.pdf, b.pdf are already in the queue."
  for (const std::string& name : fileNames) names += (names.empty() ? "" : ", ") + name;
  return names + (fileNames.size() == 1 ? " is" : " are") + " already in the queue.";
}

}  // namespace kesto
