#pragma once

#include "app/host.h"
#include "src/allow_list.h"

namespace kesto {

// File access for the core, limited to the allow list.
class LinuxFiles final : public Files {
 public:
  explicit LinuxFiles(const AllowList& allowList) : allowList_(allowList) {}
  std::string readFile(const std::string& path) override;
  void writeFile(const std::string& path, const std::string& bytes) override;
  void remove(const std::string& path) override;
  void mkdirAll(const std::string& path) override;
  FileStat stat(const std::string& path) override;

 private:
  void check(const std::string& path) const;
  const AllowList& allowList_;
};

}  // namespace kesto
