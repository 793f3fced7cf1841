// libFuzzer target: one file converted by bmp16-convert's own code per
// input, in-process: the options planned, the picture converted, the output
// written all or nothing.
//
// Input layout:
//   byte 0     the options: bits 0..1 the palette (standard, optimized,
//              best, best), bits 2..3 the dithering (none, normal, reduced,
//              normal), bit 4 a 4-bit BMP instead of a PNG, bit 5 --screen
//              (with the standard palette when best was chosen), bit 6 an
//              old output is there already, bit 7 --force
//   the rest   the bytes of the file "f.bmp"
//
// After each conversion: the output exists exactly when the file is
// reported converted (an old output is then replaced, and otherwise left
// byte for byte), it is whole (a PNG decodes to 640 pixels a row, a BMP has
// the size its header gives), and nothing else is left in the folder (no
// temporary file).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "apps/convert_file.h"
#include "apps/convert_options.h"
#include "tests/png_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr char kOld[] = "the old output";

// The folder of this process's runs, $TMPDIR/bmp16-fuzz-convert-XXXXXX,
// removed at a normal exit.
class RunDir {
 public:
  RunDir() {
    std::string pattern = (fs::temp_directory_path() / "bmp16-fuzz-convert-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz_convert: mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~RunDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  if (!out.flush()) {
    std::fprintf(stderr, "fuzz_convert: cannot write %s\n", path.c_str());
    std::abort();
  }
}

[[noreturn]] void finding(const std::string& what, const bmp16::FileReport& report) {
  std::fprintf(stderr, "fuzz_convert: %s (converted: %d; messages: %s)\n", what.c_str(), report.converted ? 1 : 0,
               report.messages.c_str());
  std::abort();
}

std::uint32_t little_endian32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// Whole: a PNG that decodes, 640 pixels a row; a 4-bit BMP of the size its
// header gives, 640 pixels a row packed two to a byte.
bool whole(const fs::path& path, bmp16::OutputFormat format) {
  if (format == bmp16::OutputFormat::kPng) {
    bmp16::testing::IndexedPng png;
    std::string error;
    return bmp16::testing::read_indexed_png(path.string(), png, error) && png.width == 640 && png.height >= 1 &&
           png.height <= 480;
  }
  const std::string b = bytes_of(path);
  if (b.size() < 118 || b[0] != 'B' || b[1] != 'M' || little_endian32(b, 2) != b.size()) return false;
  const std::uint32_t rows = little_endian32(b, 22);
  return little_endian32(b, 18) == 640 && rows >= 1 && rows <= 480 && b.size() == 118 + rows * 320;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const RunDir dir;
  const std::uint8_t choice = data[0];
  for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
  const fs::path input = dir.path() / "f.bmp";
  write_bytes(input, reinterpret_cast<const char*>(data + 1), size - 1);

  bmp16::ConvertOptions o;
  constexpr bmp16::PaletteChoice kPalettes[] = {bmp16::PaletteChoice::kStandard, bmp16::PaletteChoice::kOptimized,
                                                bmp16::PaletteChoice::kBest, bmp16::PaletteChoice::kBest};
  constexpr bmp16::DitherChoice kDithers[] = {bmp16::DitherChoice::kNone, bmp16::DitherChoice::kNormal,
                                              bmp16::DitherChoice::kReduced, bmp16::DitherChoice::kNormal};
  o.palette = kPalettes[choice & 3];
  o.dither = kDithers[(choice >> 2) & 3];
  if (choice & 0x10) o.format = bmp16::OutputFormat::kBmp;
  o.screen = (choice & 0x20) != 0;
  if (o.screen && o.palette == bmp16::PaletteChoice::kBest) o.palette = bmp16::PaletteChoice::kStandard;
  const bool old_there = (choice & 0x40) != 0;
  o.force = (choice & 0x80) != 0;
  o.files = {input.string()};

  bmp16::ConvertPlan plan;
  std::string usage_error;
  if (!bmp16::plan_conversion(o, plan, usage_error) || plan.tasks.size() != 1) {
    std::fprintf(stderr, "fuzz_convert: the plan failed: %s\n", usage_error.c_str());
    std::abort();
  }
  const bmp16::ConvertTask& task = plan.tasks[0];
  const fs::path output = task.output;
  if (old_there) write_bytes(output, kOld, sizeof kOld - 1);

  const bmp16::FileReport report = bmp16::convert_file(task, o, 1);

  const bool exists = fs::exists(output);
  if (!old_there && exists != report.converted) finding("an output exists exactly when the file is converted", report);
  if (old_there && !exists) finding("the old output is gone", report);
  if (old_there && !o.force && report.converted) finding("an old output was replaced without --force", report);
  if (report.converted && !whole(output, task.format)) finding("the output is not whole", report);
  if (old_there && !report.converted && bytes_of(output) != kOld) finding("the old output changed", report);
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path() != input && e.path() != output) finding("a file was left: " + e.path().filename().string(), report);
  }
  if (!report.converted && report.messages.empty()) finding("a file not converted has no message", report);
  for (std::size_t at = 0; report.converted && at < report.messages.size();) {
    const std::size_t end = report.messages.find('\n', at);
    if (report.messages.substr(at, end - at).find(": warning: ") == std::string::npos) {
      finding("a converted file has a message other than a warning", report);
    }
    at = end == std::string::npos ? end : end + 1;
  }
  return 0;
}
