#pragma once

// Stored rows as the page sees them, field for field: categories and transactions. Several
// areas send them; they are declared once here.

#include "app/contract/record.h"
#include "storage/default_categories.h"
#include "storage/transaction_store.h"

namespace kesto {

KESTO_RECORD(Category, id, name, color, icon, sortOrder, isDefault, parentId, isIncome)
KESTO_RECORD(Transaction, id, statementId, date, merchant, merchantNormalized, description, amount,
             category, isManual, confidence, tags, notes, createdAt, updatedAt, splitFromId,
             isSplit, reimbursedAmount, isExcluded, originalCurrency, originalAmount, exchangeRate)

}  // namespace kesto
