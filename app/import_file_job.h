#pragma once

// The import area's record of one queue entry on its way through the pipeline; shared by the
// files that implement the area.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/import_area.h"

namespace kesto {

struct ImportArea::FileJob {
  std::string id;
  std::string name;
  std::string path;
  bool skipDuplicateCheck = false;
  std::function<void(FileOutcome)> done;
  std::string hash;
  std::string rawText;
  std::string statementId;
  std::string keptPath;
  int64_t size = 0;
  bool finished = false;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  bool cancelled() const { return *cancel; }
};

}  // namespace kesto
