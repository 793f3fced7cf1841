// libFuzzer target: one whole run of the viewer per input, on the in-memory
// screen, against a bitmap file made of fuzzed bytes.
//
// Input layout:
//   byte 0          k, the number of key bytes (cut to what the input holds)
//   bytes 1..k      the keys pressed after the name, one byte per key
//   the rest        the bytes of the file "f.bmp"
// The key script is "f", Enter, then the k keys. Each run starts from a fresh
// Program and must end by returning from run_viewer, whatever the file holds.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "driver/program.h"
#include "driver/viewer.h"
#include "screen/memory_screen.h"

namespace {

// The directory holding f.bmp, made once per process and removed at exit.
class FuzzDir {
 public:
  FuzzDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bmp16-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz_viewer: mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~FuzzDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  FuzzDir(const FuzzDir&) = delete;
  FuzzDir& operator=(const FuzzDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const FuzzDir& fuzz_dir() {
  static const FuzzDir dir;
  return dir;
}

void write_whole_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror("fuzz_viewer: writing f.bmp");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t key_count = data[0];
  if (key_count > size - 1) key_count = size - 1;
  const std::uint8_t* keys = data + 1;
  const std::uint8_t* file = keys + key_count;
  const std::size_t file_size = size - 1 - key_count;

  const std::filesystem::path& dir = fuzz_dir().path();
  write_whole_file(dir / "f.bmp", file, file_size);

  std::string script = "f\r";
  script.append(reinterpret_cast<const char*>(keys), key_count);
  bmp16::MemoryScreen screen(std::move(script));
  auto program = std::make_unique<bmp16::Program>(screen, dir);
  (void)bmp16::run_viewer(*program);
  return 0;
}
