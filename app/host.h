#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

// The operating-system services the core reaches through the host. Each has a Linux
// implementation in src/ and doubles in tests/support/. Callbacks are delivered on the app
// thread unless a method says otherwise.

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "pdf"
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Picked paths join the file-access allow list. An empty list means cancelled.
  virtual void open(bool multiple, std::vector<FileFilter> filters,
                    std::function<void(std::vector<std::string>)> done) = 0;
  // The chosen path joins the allow list; none when cancelled.
  virtual void save(std::string defaultName, std::vector<FileFilter> filters, std::string title,
                    std::function<void(std::optional<std::string>)> done) = 0;
  virtual void confirm(std::string message, std::function<void(bool)> done) = 0;
  virtual void message(std::string message, std::function<void()> done) = 0;
  // The file a `save` answer named has been written in full. A native dialog chose its final
  // place, so there is nothing left to do; the page's dialogs (browser mode) hand the file to
  // the browser as a download.
  virtual void saved(const std::string& path) { (void)path; }
};

struct FileStat {
  uint64_t size = 0;
};

// File access limited to the allow list (the data directory, dropped and picked paths).
// Every method throws kesto::Error with a text; a refused path is an error, never an empty
// read. Blocking: call from a worker for large files.
class Files {
 public:
  virtual ~Files() = default;
  virtual std::string readFile(const std::string& path) = 0;
  virtual void writeFile(const std::string& path, const std::string& bytes) = 0;
  virtual void remove(const std::string& path) = 0;
  virtual void mkdirAll(const std::string& path) = 0;
  virtual FileStat stat(const std::string& path) = 0;
};

// Opens http:, https:, mailto: and tel: URLs with the system's default handler; anything
// else is refused and logged.
class Opener {
 public:
  virtual ~Opener() = default;
  // Throws kesto::Error when the URL is refused or cannot be handed over.
  virtual void openUrl(const std::string& url) = 0;
};

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Starts the program again in place of this process.
  virtual void restart() = 0;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct Monitor {
  LogicalPosition position;
  LogicalSize size;
};

// The main window's geometry, in logical pixels. Absent in browser mode.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  virtual double scaleFactor() = 0;
  virtual LogicalSize innerSize() = 0;
  virtual LogicalPosition outerPosition() = 0;
  virtual std::vector<Monitor> availableMonitors() = 0;
  virtual void setSize(LogicalSize size) = 0;
  virtual void setPosition(LogicalPosition position) = 0;
  // Brings the window to the front (another start of the program asked for it).
  virtual void present() = 0;
  // Called (on the app thread) after each resize or move of the window.
  virtual void onMovedOrResized(std::function<void()> callback) = 0;
};

class Updater;  // app/updater.h

// Everything the host lends the core. Pointers the host does not offer stay null.
struct HostServices {
  Dialogs* dialogs = nullptr;
  Files* files = nullptr;
  Opener* opener = nullptr;
  ProcessControl* process = nullptr;
  HostWindow* window = nullptr;  // null in browser mode
  Updater* updater = nullptr;    // null when no update site is configured
  std::string osType = "linux";
  bool browserMode = false;
};

}  // namespace kesto
