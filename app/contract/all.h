#pragma once

// Every declared area and operation: what the generator describes to the page and what the
// registry must hold.

#include "app/contract/shell.h"

namespace kesto::contract {

using AllAreas = Concat<ShellAreaList>::type;
using AllOperations = Concat<ShellOperationList>::type;

}  // namespace kesto::contract
