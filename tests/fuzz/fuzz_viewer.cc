// libFuzzer target: one whole run of the viewer per input, on the in-memory
// screen, against a bitmap file made of fuzzed bytes.
//
// Input layout:
//   byte 0          bits 0..6: k, the number of key bytes (cut to what the
//                   input holds); bit 7: run in the crowded directory
//   bytes 1..k      the keys pressed after the name, one byte per key
//   the rest        the bytes of the file "f.bmp"
// The key script is "f", Enter, then the k keys. Each run starts from a fresh
// Program and must end by returning from run_viewer, whatever the file holds.
// The crowded directory holds kDecoys more bitmaps, so that the listing fills
// the console and every later line scrolls it, the optimizers' progress lines
// included.
//
// Every input is run, whatever its height. The drawing takes the low 16
// bits of the height, so a small file can ask for 32767 rows; rows below the
// screen and past the end of the file cost little. The slowest inputs are
// 8-bit pictures diffused past the end of their file when the palette cannot
// show colour-table entry 0: their errors need not settle into a cycle, so
// all 32767 rows are diffused, a few seconds under the sanitizers.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "driver/program.h"
#include "driver/viewer.h"
#include "screen/memory_screen.h"

namespace {

// The directory holding the run directories, $TMPDIR/bmp16-fuzz-<pid>, made
// once per process and removed at exit: "plain" holds only f.bmp, "crowded"
// f.bmp and kDecoys empty bitmaps. A crash ends the process without removing
// it, so the directories of processes that are gone are swept away first.
class FuzzDir {
 public:
  FuzzDir() {
    const std::filesystem::path tmp = std::filesystem::temp_directory_path();
    sweep_stale(tmp);
    path_ = tmp / (kPrefix + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (!std::filesystem::create_directories(path_ / "plain", ec) ||
        !std::filesystem::create_directories(path_ / "crowded", ec)) {
      std::fprintf(stderr, "fuzz_viewer: cannot create %s: %s\n", path_.c_str(), ec.message().c_str());
      std::abort();
    }
    for (int i = 0; i < kDecoys; ++i) {
      std::FILE* f = std::fopen((path_ / "crowded" / ("d" + std::to_string(100 + i) + ".bmp")).c_str(), "wb");
      if (f == nullptr || std::fclose(f) != 0) std::abort();
    }
  }
  ~FuzzDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  FuzzDir(const FuzzDir&) = delete;
  FuzzDir& operator=(const FuzzDir&) = delete;

  std::filesystem::path run_dir(bool crowded) const { return path_ / (crowded ? "crowded" : "plain"); }

  // 4 entries a listing line: 30 lines, more than the console shows.
  static constexpr int kDecoys = 120;

 private:
  static constexpr const char* kPrefix = "bmp16-fuzz-";

  static void sweep_stale(const std::filesystem::path& tmp) {
    const std::string prefix = kPrefix;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const std::string digits = name.substr(prefix.size());
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const long pid = std::strtol(digits.c_str(), nullptr, 10);
      if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
        std::error_code remove_ec;
        std::filesystem::remove_all(it->path(), remove_ec);
      }
    }
  }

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
  const bool crowded = (data[0] & 0x80) != 0;
  std::size_t key_count = data[0] & 0x7F;
  if (key_count > size - 1) key_count = size - 1;
  const std::uint8_t* keys = data + 1;
  const std::uint8_t* file = keys + key_count;
  const std::size_t file_size = size - 1 - key_count;

  const std::filesystem::path dir = fuzz_dir().run_dir(crowded);
  write_whole_file(dir / "f.bmp", file, file_size);

  std::string script = "f\r";
  script.append(reinterpret_cast<const char*>(keys), key_count);
  bmp16::MemoryScreen screen(std::move(script));
  auto program = std::make_unique<bmp16::Program>(screen, dir);
  (void)bmp16::run_viewer(*program);
  return 0;
}
