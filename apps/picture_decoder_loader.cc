// decode_and_fit through the decoder module (apps/picture_decoder.cc),
// opened the first time a picture needs it: beside the program in the
// build tree, in the library folder once installed.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "apps/picture_decoder.h"

namespace bmp16 {
namespace {

using DecodeEntry = void (*)(int, const DecodeSettings*, int, FittedPicture*);

// Turns each picture request into one call through a function pointer that is looked up a single
// time. The outcome, good or bad, stays in these variables for the rest of the process, so a
// failed load is not tried again and each later picture gets the same error.
std::once_flag opened;
DecodeEntry entry = nullptr;
std::string open_error;
int threads = 1;

std::filesystem::path program_folder() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

void open_module() {
  const std::filesystem::path folder = program_folder();
  for (const std::filesystem::path& candidate :
       {folder / BMP16_DECODER_NAME, folder / BMP16_DECODER_FROM_PROGRAM / BMP16_DECODER_NAME}) {
    // RTLD_NOW makes a missing symbol fail here, where the next place can still be tried, and not
    // in the middle of a decode.
    if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      entry = reinterpret_cast<DecodeEntry>(::dlsym(module, "bmp16_decode_and_fit"));
      if (entry) return;
      open_error = "its module has no entry";
      return;
    }
    // Only a file that exists leaves its message; an absent one is passed over.
    if (const char* e = ::dlerror(); std::filesystem::exists(candidate)) open_error = e ? e : "";
  }
  if (open_error.empty()) open_error = std::string(BMP16_DECODER_NAME) + " is not installed";
}

}  // namespace

void set_picture_decoder_threads(int n) { threads = n < 1 ? 1 : n; }

FittedPicture decode_and_fit(int descriptor, const DecodeSettings& settings) {
  std::call_once(opened, open_module);
  FittedPicture out;
  if (!entry) {
    out.error = "the picture decoder cannot be loaded: " + open_error;
    return out;
  }
  entry(descriptor, &settings, threads, &out);
  return out;
}

}  // namespace bmp16
