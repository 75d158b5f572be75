#pragma once

#include <string_view>
#include <vector>

#include "import/bank/bank_statement.h"

namespace kesto {

// The statements (one per account) of an ISO 20022 bank-to-customer statement, CAMT.053,
// of any of its versions. Booked entries only. Throws kesto::Error naming the element at
// fault, for XML that does not parse (with its line) and for XML that is not CAMT.053.
std::vector<BankStatement> readCamt053Statements(std::string_view bytes);

}  // namespace kesto
