#pragma once

// Every declared area and operation: what the generator describes to the page and what the
// registry must hold.

#include "app/contract/shell.h"
#include "app/contract/update_notice.h"

namespace kesto::contract {

using AllAreas = Concat<ShellAreaList, UpdateNoticeAreaList>::type;
using AllOperations = Concat<ShellOperationList, UpdateNoticeOperationList>::type;

}  // namespace kesto::contract
