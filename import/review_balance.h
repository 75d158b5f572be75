#pragma once

#include "import/balance_check.h"
#include "import/review_state.h"

namespace kesto {

// The balance check of one statement of a review over its rows as they now stand: the
// importable rows count, the deselected and the skipped duplicates are named as causes.
// While none of the statement's rows is selected yet, every row counts but skipped
// duplicates.
BalanceCheck checkReviewStatement(const ReviewState& review, const ReviewStatement& statement);

}  // namespace kesto
