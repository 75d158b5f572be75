#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// The system prompt of the first extraction call, and of the retry after a reply cut at the
// token limit. The category names are offered joined by ", ", in the order given.
std::string mainExtractionPrompt(const std::vector<std::string>& categoryNames);

// The shorter system prompt of the retry after any other unreadable reply.
std::string shortRetryPrompt(const std::vector<std::string>& categoryNames);

}  // namespace kesto
