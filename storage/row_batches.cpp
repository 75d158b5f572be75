/*
 * Reads a query on a second thread while the calling thread uses the rows. The reader fills a
 * batch, pushes it to a bounded queue and takes an emptied one; the caller pops a batch, uses it
 * and gives it back. The reader ends by calling finish, with its exception if it had one, and the
 * caller ends a run early with stop. The thread is joined before readInBatches returns or throws.
 */
#include "storage/row_batches.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "common/error.h"

namespace kesto {
namespace {

constexpr std::size_t kRowsPerBatch = 4096;
// Bounds the memory: 4 batches waiting, one being filled and one in use make at most 6, or 24576
// rows.
constexpr std::size_t kBatchesAhead = 4;

// Hands batches from the reading thread to the using one, holding at most a few, and the
// emptied ones back so their memory is used again.
class BatchQueue {
 public:
  std::unique_ptr<RowBatch> emptyBatch(const std::vector<ColumnKind>& kinds) {
    {
      std::lock_guard lock(mutex_);
      if (!empty_.empty()) {
        auto batch = std::move(empty_.back());
        empty_.pop_back();
        return batch;
      }
    }
    return std::make_unique<RowBatch>(kinds, kRowsPerBatch);
  }
  void giveBack(std::unique_ptr<RowBatch> batch) {
    // Cleared before locking, so the other thread does not wait for it.
    batch->clear();
    std::lock_guard lock(mutex_);
    empty_.push_back(std::move(batch));
  }
  // False when the taker has stopped; the reader should stop too.
  bool push(std::unique_ptr<RowBatch> batch) {
    std::unique_lock lock(mutex_);
    // Also wakes on stop; otherwise a reader facing a full queue would wait forever once nobody
    // takes batches.
    changed_.wait(lock, [&] { return stopped_ || batches_.size() < kBatchesAhead; });
    if (stopped_) return false;
    batches_.push_back(std::move(batch));
    changed_.notify_all();
    return true;
  }
  // Null once the reader has finished and every batch was taken.
  std::unique_ptr<RowBatch> pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ || !batches_.empty(); });
    // Checked after the wait instead of finished_, so batches still queued at the finish are
    // handed out first.
    if (batches_.empty()) return nullptr;
    auto batch = std::move(batches_.front());
    batches_.pop_front();
    changed_.notify_all();
    return batch;
  }
  void finish(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the failure, so whoever sees the end also sees its cause.
    finished_ = true;
    failure_ = std::move(failure);
    changed_.notify_all();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  std::exception_ptr failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<RowBatch>> batches_;
  std::vector<std::unique_ptr<RowBatch>> empty_;
  bool finished_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

// Thrown from the row callback to leave the running query once the taker has stopped.
struct Stopped {};

}  // namespace

RowBatch::RowBatch(std::vector<ColumnKind> kinds, std::size_t rows) : kinds_(std::move(kinds)) {
  cells_.reserve(rows * kinds_.size());
  // Room for 16 bytes per cell: 4096 rows of 4 columns reserve 262144 bytes. Longer text just
  // makes the string grow.
  bytes_.reserve(rows * 64 * kinds_.size() / 4);
}

void RowBatch::clear() {
  cells_.clear();
  bytes_.clear();
  rows_ = 0;
}

void RowBatch::append(const Row& row) {
  for (std::size_t c = 0; c < kinds_.size(); ++c) {
    const int column = static_cast<int>(c);
    Cell cell;
    switch (kinds_[c]) {
      case ColumnKind::OptionalText:
      case ColumnKind::Text: {
        cell.isNull = kinds_[c] == ColumnKind::OptionalText && row.isNull(column);
        const std::string_view text = row.textView(column);
        // Offsets are 32-bit. Comparing with the space left, instead of adding the sizes, cannot
        // overflow.
        if (text.size() > std::numeric_limits<uint32_t>::max() - bytes_.size()) {
          throw Error("A stored row is too large to read");
        }
        // A position and not a pointer, since bytes_ may move as it grows.
        cell.offset = static_cast<uint32_t>(bytes_.size());
        cell.length = static_cast<uint32_t>(text.size());
        bytes_.append(text);
        break;
      }
      case ColumnKind::Integer:
        cell.integer = row.integer(column);
        break;
      case ColumnKind::Real:
        cell.real = row.real(column);
        break;
      case ColumnKind::OptionalReal:
        cell.isNull = row.isNull(column);
        if (!cell.isNull) cell.real = row.real(column);
        break;
    }
    cells_.push_back(cell);
  }
  ++rows_;
}

void readInBatches(Database& db, std::string_view sql, const std::vector<ColumnKind>& kinds,
                   const std::function<void(const RowBatch&)>& use) {
  BatchQueue queue;
  const std::string query(sql);
  std::thread reader([&] {
    try {
      auto batch = queue.emptyBatch(kinds);
      db.each(query, {}, [&](const Row& row) {
        batch->append(row);
        if (batch->size() < kRowsPerBatch) return;
        if (!queue.push(std::move(batch))) throw Stopped{};
        batch = queue.emptyBatch(kinds);
      });
      // The last batch is usually only partly full. Nothing follows it, so the result of push does
      // not matter.
      if (batch->size() > 0) queue.push(std::move(batch));
      queue.finish(nullptr);
    } catch (const Stopped&) {
      // Not a failure of its own: the caller is already throwing what made it stop.
      queue.finish(nullptr);
    } catch (...) {
      // An exception leaving the thread's function would end the program, so it is carried over to
      // the caller.
      queue.finish(std::current_exception());
    }
  });
  try {
    while (auto batch = queue.pop()) {
      use(*batch);
      queue.giveBack(std::move(batch));
    }
  } catch (...) {
    // Must come before the join, or a reader waiting for room would never end.
    queue.stop();
    reader.join();
    throw;
  }
  reader.join();
  // Thrown only now, so `use` may already have had the rows read before the failure.
  if (auto failure = queue.failure()) std::rethrow_exception(failure);
}

}  // namespace kesto
