/*
 * Turns a failure code into the words shown to the person, with one fallback for codes outside the
 * table.
 */
#include "screen/failure_codes.h"

namespace bmp16 {

// The views point at string literals, so callers may keep them without copying.
std::string_view failure_message(std::int16_t code) {
  switch (code) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOutOfMemory: return "Out of memory";
    case kFileNotFound: return "File not found";
    case kDeviceIoError: return "Device I/O error";
    case kBadRecordNumber: return "Bad record number";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
  }
  // The parameter is a plain 16-bit number, so values outside the enum, such as 6, can arrive
  // here.
  return "Unprintable error";
}

}  // namespace bmp16
