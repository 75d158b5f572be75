#pragma once

// Every declared area and operation: what the generator describes to the page and what the
// registry must hold.

#include "app/contract/annual_report.h"
#include "app/contract/anomaly.h"
#include "app/contract/budget.h"
#include "app/contract/category.h"
#include "app/contract/dashboard.h"
#include "app/contract/digest.h"
#include "app/contract/import.h"
#include "app/contract/privacy.h"
#include "app/contract/review.h"
#include "app/contract/settings.h"
#include "app/contract/shell.h"
#include "app/contract/transactions.h"
#include "app/contract/update_notice.h"
#include "app/contract/velocity.h"

namespace kesto::contract {

using AllAreas =
    Concat<ShellAreaList, UpdateNoticeAreaList, VelocityAreaList, AnomalyAreaList, BudgetAreaList,
           DigestAreaList, CategoryAreaList, TransactionsAreaList, DashboardAreaList,
           ImportAreaList, ReviewAreaList, SettingsAreaList, AnnualReportAreaList>::type;
using AllOperations =
    Concat<ShellOperationList, UpdateNoticeOperationList, VelocityOperationList,
           AnomalyOperationList, BudgetOperationList, DigestOperationList, CategoryOperationList,
           TransactionsOperationList, DashboardOperationList, ImportOperationList,
           ReviewOperationList, SettingsOperationList, AnnualReportOperationList,
           PrivacyOperationList>::type;

}  // namespace kesto::contract
