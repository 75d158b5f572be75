#pragma once

#include <cstdint>
#include <string>

namespace kesto {

// The seam for "now" and "today": production reads the system clock, tests fix it.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual int64_t nowMs() const = 0;
  // Seconds east of UTC of the machine's local time zone at the given instant.
  virtual int64_t utcOffsetSeconds(int64_t epochMs) const = 0;

  // ISO 8601 in UTC with milliseconds and a trailing Z: "2026-12-15T02:03:04.005Z".
  std::string nowIso() const;
  // The local calendar date, "yyyy-MM-dd".
  std::string todayLocal() const;
};

class SystemClock final : public Clock {
 public:
  int64_t nowMs() const override;
  int64_t utcOffsetSeconds(int64_t epochMs) const override;
};

// A clock that stands still until moved; for tests.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(int64_t nowMs, int64_t utcOffsetSeconds = 0)
      : now_(nowMs), offset_(utcOffsetSeconds) {}
  int64_t nowMs() const override { return now_; }
  int64_t utcOffsetSeconds(int64_t) const override { return offset_; }
  void set(int64_t nowMs) { now_ = nowMs; }
  void advance(int64_t ms) { now_ += ms; }

 private:
  int64_t now_;
  int64_t offset_;
};

// Formats epoch milliseconds as ISO 8601 UTC with milliseconds and a trailing Z.
std::string formatIsoUtc(int64_t epochMs);

}  // namespace kesto
