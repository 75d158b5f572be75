#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// Messages shown under a queue entry that failed.
inline constexpr const char* kUnreadableFileMessage =
    "Kesto could not read this file. It may have been moved, renamed, or be in a location Kesto "
    "is not allowed to open.";
inline constexpr const char* kCorruptPdfMessage =
    "This file appears to be corrupt or is not a valid PDF.";
inline constexpr const char* kPasswordProtectedMessage =
    "This PDF is password-protected. Please unlock it and try again.";
inline constexpr const char* kImageOnlyMessage =
    "This PDF appears to contain only images. OCR is not supported yet.";
inline constexpr const char* kUnexpectedErrorMessage =
    "An unexpected error occurred while processing this file";

// Dropped or chosen files left out because the queue already holds them.
std::string alreadyQueuedToast(const std::vector<std::string>& fileNames);

// Toasts of the review.
inline constexpr const char* kInitializeReviewFailedToast =
    "Failed to initialize review. Please try again.";
// The file of a review queue whose review could not be prepared, and why; the queue goes on.
std::string skippedReviewToast(std::string_view fileName, std::string_view error);
inline constexpr const char* kSaveFailedToast =
    "Something went wrong saving your data. Your recent changes may not have been saved.";

// What the user is told about a failed extraction, and whether it also deserves a toast.
struct ExtractionFailureMessage {
  std::string message;
  bool toast = false;
};
ExtractionFailureMessage extractionFailureMessage(std::string_view errorText);

}  // namespace kesto
