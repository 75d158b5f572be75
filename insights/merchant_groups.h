#pragma once

#include <string>
#include <string_view>

namespace kesto {

// The name a merchant is grouped under in the dashboard's lists: the printed name without the
// store numbers and ids that follow it ("STARBUCKS #1234", "STARBUCKS 5678" and
// "STARBUCKS STORE T0042" are all "STARBUCKS"). The first word always stays, so a name that
// is only a number is kept whole. A view into `merchant`, trimmed.
std::string_view merchantGroupName(std::string_view merchant);

// The key names of one group share: the group name in ASCII upper case.
std::string merchantGroupKey(std::string_view merchant);

}  // namespace kesto
