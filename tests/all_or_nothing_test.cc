// The outputs of bmp16-render are all or nothing: the complete new file, or,
// when writing fails, the old file as it was (or no file) and status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/bmp_builder.h"
#include "tests/render_runner.h"
#include "tests/small_file_system.h"
#include "tests/temp_dir.h"

namespace bmp16::testing {
namespace {

// A file that cannot be opened reads as an empty string, so a vanished file fails the comparison
// with its old text.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order; sorted, two listings can be compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

// A 24-bit picture whose PNG is about 300 KB.
void write_picture(const std::filesystem::path& path) {
  BmpLayout bmp;
  // The casts wrap at 256: the pixel at x = 300, y = 2 is {44, 2, 7}.
  bmp.pixels = rows_24bit(480, [](int x, int y) { return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7}; });
  write_file(path, build_bmp(bmp));
}

// /dev/full opens normally and fails each write with ENOSPC, so the error appears only once data
// is written out.
TEST(AllOrNothing, AFullDeviceIsAnErrorWithStatus1) {
  TempDir d;
  write_picture(d / "p.bmp");
  for (const char* option : {"--png", "--dump"}) {
    const RenderResult r = run_render(d.path(), "p\\nSN", {option, "/dev/full"});
    EXPECT_EQ(r.exit_status, 1) << option;
    EXPECT_NE(r.stderr_text.find("cannot write '/dev/full': No space left on device"), std::string::npos)
        << option << ": " << r.stderr_text;
  }
}

TEST(AllOrNothing, AFullFileSystemLeavesTheOldFileAsItWas) {
  TempDir d;
  write_picture(d / "p.bmp");
  SmallFileSystem fs(d / "small");
  if (!fs.mounted()) GTEST_SKIP() << "the full file system test needs a tmpfs of its own (" << fs.why() << "); only /dev/full was checked";
  const std::filesystem::path small = d / "small";
  { std::ofstream(small / "old.png") << "the old picture"; }
  { std::ofstream(small / "old.json") << "the old dump"; }
  // Filled after the old files are written, which need the space, and before the listing, so that
  // whatever filling adds counts as already there.
  fs.fill();
  const std::vector<std::string> before = names_in(small);

  // Not a byte left: each output fails, an old file stays as it was and a
  // new name gets no file (not even an empty one).
  const std::pair<const char*, const char*> outputs[] = {
      {"--png", "old.png"}, {"--png", "new.png"}, {"--dump", "old.json"}, {"--dump", "new.json"}};
  for (const auto& [option, name] : outputs) {
    const RenderResult r = run_render(d.path(), "p\\nSN", {option, (small / name).string()});
    EXPECT_EQ(r.exit_status, 1) << option << " " << name;
    EXPECT_NE(r.stderr_text.find("No space left on device"), std::string::npos) << r.stderr_text;
    // EXPECT_TRUE on a comparison, so a failure does not print a whole picture. Both old files are
    // checked after each output, including the ones that name another file.
    EXPECT_TRUE(file_bytes(small / "old.png") == "the old picture") << option << " " << name << " changed old.png";
    EXPECT_TRUE(file_bytes(small / "old.json") == "the old dump") << option << " " << name << " changed old.json";
    // Also catches a temporary file left behind by the failed write.
    EXPECT_EQ(names_in(small), before) << option << " " << name;
  }
}

TEST(AllOrNothing, AReplacedOutputKeepsItsModeAndALinkStaysALink) {
  TempDir d;
  write_picture(d / "p.bmp");
  { std::ofstream(d / "kept.json") << "old"; }
  // A mode that a newly created file would not normally get, so it survives only if the
  // replacement carries it over.
  ASSERT_EQ(::chmod((d / "kept.json").c_str(), 0640), 0);
  std::filesystem::create_directory(d / "elsewhere");
  { std::ofstream(d / "elsewhere" / "real.png") << "old"; }
  // A relative target is resolved from the link's own directory, here d, not from the working
  // directory.
  std::filesystem::create_symlink("elsewhere/real.png", d / "link.png");

  const RenderResult r = run_render(d.path(), "p\\nSN", {"--dump", (d / "kept.json").string(), "--png", (d / "link.png").string()});
  ASSERT_EQ(r.exit_status, 0) << r.stderr_text;
  EXPECT_EQ(file_bytes(d / "kept.json").substr(0, 16), "{\"exit_status\": ");
  struct stat st {};
  ASSERT_EQ(::stat((d / "kept.json").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(std::filesystem::is_symlink(d / "link.png"));
  // A PNG file starts with the byte 0x89, and the letters follow from position 1.
  EXPECT_EQ(file_bytes(d / "elsewhere" / "real.png").substr(1, 3), "PNG");
  // The new picture must reach the link's target, with no extra file left beside it.
  EXPECT_EQ(names_in(d / "elsewhere"), std::vector<std::string>{"real.png"});
}

}  // namespace
}  // namespace bmp16::testing
