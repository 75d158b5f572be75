#pragma once

#include "app/contract/import.h"
#include "common/clock.h"
#include "import/import_queue.h"

namespace kesto {

// The `import` area as the page receives it: the PDF entries of the queue without their raw
// text, the review queue, and the import lists with their display texts; the recent imports
// are dated in the clock's time zone.
contract::ImportState importView(const ImportQueue& queue, const Clock& clock);

}  // namespace kesto
