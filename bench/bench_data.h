#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "common/executor.h"
#include "storage/database_service.h"

namespace kesto::bench {

// Rows as a few years of real statements give: a few hundred merchants, mostly small
// expenses, a salary twice a month, some transfers, descriptions, notes on one row in fifty
// and a few reimbursements.
// Dates fall between 2020-01-01 and 2025-12-28.
void generateTransactions(DatabaseService& service, std::size_t count);

// An executor for the areas under measurement whose timers never fire.
class IdleExecutor final : public Executor {
 public:
  void post(Task) override {}
  TimerId postDelayed(std::chrono::milliseconds, Task) override { return ++next_; }
  void cancel(TimerId) override {}
  bool isCurrentThread() const override { return true; }

 private:
  TimerId next_ = 0;
};

// The median wall time of `runs` calls, in milliseconds.
double medianMs(int runs, const std::function<void()>& work);

// The peak resident memory of the process so far, in kilobytes; -1 when unknown.
long peakResidentKb();

}  // namespace kesto::bench
