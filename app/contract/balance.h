#pragma once

// How a statement's rows compare with its printed balances, shared by the review and the
// import history.

#include "app/contract/record.h"
#include "import/balance_check.h"

namespace kesto {

KESTO_ENUM(BalanceStatus, (Balanced, "balanced"), (Off, "off"), (NoBalances, "no_balances"),
           (NotChecked, "not_checked"))
KESTO_ENUM(AccountKind, (Card, "card"), (Bank, "bank"))

}  // namespace kesto
