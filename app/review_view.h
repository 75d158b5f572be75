#pragma once

#include <optional>
#include <string>

#include "app/contract/review.h"
#include "import/review_state.h"

namespace kesto {

// The `review` area as the page receives it: each row with its texts and flags, and the
// counts the page's buttons go by, and each statement's balance check. `queueLabel` is
// "Statement {i} of {n}" or none; `converting` while the rows are converted anew.
contract::ReviewState reviewView(const ReviewState& review, std::optional<std::string> queueLabel,
                                 bool converting = false);

}  // namespace kesto
