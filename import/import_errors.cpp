#include "import/import_errors.h"

namespace kesto {

ExtractionFailureMessage extractionFailureMessage(std::string_view errorText) {
  if (errorText == "NETWORK_ERROR") {
    return {"Failed to reach Anthropic. Check your internet connection and API key.", true};
  }
  if (errorText == "NO_API_KEY") {
    return {"API key not configured. Go to Settings to add your Anthropic API key.", false};
  }
  return {"Failed to parse statement with AI. Please try again.", false};
}

}  // namespace kesto
