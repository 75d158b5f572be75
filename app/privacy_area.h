#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/operations.h"
#include "common/clock.h"
#include "common/executor.h"
#include "import/parse_statement.h"
#include "import/redaction.h"
#include "storage/database_service.h"
#include "storage/kv_store.h"

namespace kesto {

// What the privacy operations need from the rest of the core.
struct PrivacyEnvironment {
  DatabaseService& database;
  KeyValueStores& stores;
  const Clock& clock;
  Executor& appThread;  // where the record of each outside request is stored
};

// The always-mask list as the user gave it, checked: entries trimmed, a repeat (in any case)
// dropped. Throws kesto::Error naming the entry when one is empty, shorter than two
// characters or longer than kMaxAlwaysMaskCharacters.
std::vector<std::string> checkedAlwaysMask(const std::vector<std::string>& entries);

// The privacy operations (app/contract/privacy.h), the masking options every import uses, the
// keeping of what each statement's extraction sent, and the record of outside requests: while
// this object lives, every request the HTTP client makes is stored with the time, host,
// purpose and byte counts (older than 30 days pruned).
class PrivacyArea {
 public:
  explicit PrivacyArea(PrivacyEnvironment env);
  ~PrivacyArea();
  PrivacyArea(const PrivacyArea&) = delete;
  PrivacyArea& operator=(const PrivacyArea&) = delete;

  void registerWith(OperationRegistry& ops);

  // The user's list to always mask, as the masking takes it. Any thread.
  MaskOptions maskOptions();
  // App thread. A failure is logged: the import goes on without it.
  void keepSentText(const std::string& statementId, const SentToModel& sent);

 private:
  class Recorder;
  PrivacyEnvironment env_;
  std::shared_ptr<Recorder> recorder_;
};

}  // namespace kesto
