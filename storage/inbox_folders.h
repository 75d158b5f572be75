#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kesto {

// Files uploaded in browser mode wait in "inbox/<random id>/<name>" of the data directory
// until their import ends; they are copies, and the statement keeps its own copy.

// The upload folder "<dataDir>/inbox/<id>" holding `filePath`, or nothing when the path is
// not inside such a folder (a file straight in "inbox", or anywhere else).
std::optional<std::filesystem::path> inboxFolderOf(const std::filesystem::path& dataDir,
                                                   std::string_view filePath);

// Removes an upload folder with what it holds; a failure is logged.
void removeInboxFolder(const std::filesystem::path& folder);

// Removes every upload folder of the inbox (each logged). Only safe while nothing is queued,
// i.e. at start, before any upload can arrive.
void removeInboxFolders(const std::filesystem::path& dataDir);

}  // namespace kesto
