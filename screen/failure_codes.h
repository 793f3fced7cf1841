// Failure codes of the viewer and their messages.
#pragma once

#include <cstdint>
#include <string_view>

namespace bmp16 {

enum FailureCode : std::int16_t {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The message shown for a failure code ("File not found" for 53).
std::string_view failure_message(std::int16_t code);

}  // namespace bmp16
