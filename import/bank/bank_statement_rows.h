#pragma once

#include "import/bank/bank_statement.h"
#include "import/parsed_statement.h"

namespace kesto {

// A bank file's statement as the review takes it: the payee is the merchant, the memo the
// description (left out when it repeats the payee), full confidence (the bank wrote the
// rows), no category (the rules decide, else "Uncategorized"), the bank's row id as the
// duplicate key. A row the bank converted keeps both amounts; a row only printed in another
// currency is converted like a model's foreign-only row. Balances are kept only in pairs.
ParsedStatement parsedStatementOf(const BankStatement& statement);

}  // namespace kesto
