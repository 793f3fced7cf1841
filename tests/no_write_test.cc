// The viewer only ever reads the file it shows: whatever a run does and
// however it ends, the bitmap keeps its bytes and its times, and nothing is
// created, removed or changed in its directory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <map>

#include "tests/bmp_builder.h"
#include "tests/render_runner.h"
#include "tests/temp_dir.h"

namespace bmp16::testing {
namespace {

// Every entry of the directory, and the directory itself, with what a write
// or a change of its metadata would alter.
struct EntryState {
  std::string bytes;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::int64_t atime_ns = 0;
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

std::int64_t ns(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

EntryState state_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  EntryState s{"", st.st_size, ns(st.st_mtim), ns(st.st_ctim), ns(st.st_atim)};
  if (S_ISREG(st.st_mode)) {
    // Read without touching the access time (O_NOATIME: the test owns the files).
    int fd = ::open(p.c_str(), O_RDONLY | O_NOATIME);
    EXPECT_GE(fd, 0) << p;
    char buf[4096];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buf, sizeof buf)) > 0;) s.bytes.append(buf, static_cast<std::size_t>(got));
    if (fd >= 0) ::close(fd);
  }
  return s;
}

std::map<std::string, EntryState> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, EntryState> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out[e.path().filename().string()] = state_of(e.path());
  // The directory's own times change when an entry is created or removed,
  // even if it is gone again; its atime moves with every listing, so it is left out.
  EntryState self = state_of(dir);
  self.atime_ns = 0;
  out["."] = self;
  return out;
}

// Times far enough back that reading the file on a "relatime" mount would
// update its access time, so a read that touches the atime shows.
void set_old_times(const std::filesystem::path& p) {
  const timespec times[2] = {{1600000000, 0}, {1500000000, 0}};  // atime, mtime
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(NoWrite, NoRunChangesTheBitmapOrItsDirectory) {
  TempDir dir;
  auto picture = [](std::uint16_t bits, int height) {
    BmpLayout bmp;
    bmp.bits_per_pixel = bits;
    bmp.height = height;
    if (bits <= 8) {
      for (int i = 0; i < (bits == 4 ? 16 : 256); ++i) bmp.color_table.push_back({static_cast<std::uint8_t>(i), 7, 9});
    }
    bmp.pixels = rows_8bit(height * bits / 8, [](int x, int r) { return static_cast<std::uint8_t>(x * 5 + r); });
    return bmp;
  };
  write_file(dir / "eight.bmp", build_bmp(picture(8, 40)));
  write_file(dir / "true.bmp", build_bmp(picture(24, 40)));
  write_file(dir / "four.bmp", build_bmp(picture(4, 40)));
  BmpLayout narrow = picture(8, 4);
  narrow.width = 320;
  write_file(dir / "narrow.bmp", build_bmp(narrow));
  BmpLayout bad_offset = picture(8, 4);
  bad_offset.pixel_offset = 0xFFFFFFFFu;
  write_file(dir / "offset.bmp", build_bmp(bad_offset));
  BmpLayout tall = picture(8, 1);
  tall.height = 0x7FFF8000;  // 32767 rows drawn, all but one past the end of the file
  write_file(dir / "tall.bmp", build_bmp(tall));
  write_file(dir / "notes.txt", {'h', 'i'});
  std::filesystem::create_directory(dir / "album.bmp");
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) set_old_times(e.path());

  const struct {
    const char* keys;
    int exit_status;
  } runs[] = {
      {"eight\\nODN", 0},           {"eight\\nSDR", 0},  {"true\\nODN", 0},  {"true\\nSN ", 0},  // a key ends the drawing
      {"four\\n", 0},               {"narrow\\n", 0},    {"offset\\nSN", 255}, {"tall\\nODN", 0},
      {"nothere\\n", 0},            {"NOTES.TXT\\n", 0}, {"album.bmp\\n", 0},      {"eight\\nO", 3},   // the keys run out
  };
  const std::map<std::string, EntryState> before = snapshot(dir.path());
  for (const auto& run : runs) {
    RenderResult r = run_render(dir.path(), run.keys);
    EXPECT_EQ(r.exit_status, run.exit_status) << run.keys;
    const std::map<std::string, EntryState> after = snapshot(dir.path());
    EXPECT_TRUE(after == before) << "after " << run.keys;
    for (const auto& [name, state] : after) {
      auto was = before.find(name);
      EXPECT_TRUE(was != before.end() && was->second == state) << name << " after " << run.keys;
    }
    EXPECT_EQ(after.size(), before.size()) << run.keys;
  }
}

}  // namespace
}  // namespace bmp16::testing
