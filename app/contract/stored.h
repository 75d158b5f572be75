#pragma once

// Stored rows as the page sees them, field for field: categories, category groups, merchant
// rules and transactions. Several areas send them; they are declared once here.

#include "app/contract/record.h"
#include "storage/category_store.h"
#include "storage/group_store.h"
#include "storage/merchant_rule.h"
#include "storage/transaction_store.h"

namespace kesto {

KESTO_RECORD(Category, id, name, color, icon, sortOrder, isDefault, parentId, isIncome)
KESTO_RECORD(CategoryWithCount, id, name, color, icon, sortOrder, isDefault, parentId, isIncome,
             transactionCount)
KESTO_RECORD(CategoryGroup, id, name, sortOrder, categoryIds)
KESTO_NUMBER_ENUM(RecurringOverride, (Always, 1), (Never, 2))
KESTO_RECORD(MerchantRule, id, pattern, categoryId, isAutoLearned, recurringOverride, createdAt)
KESTO_RECORD(Transaction, id, statementId, date, merchant, merchantNormalized, description, amount,
             category, isManual, confidence, tags, notes, createdAt, updatedAt, splitFromId,
             isSplit, reimbursedAmount, isExcluded, originalCurrency, originalAmount, exchangeRate)

}  // namespace kesto
