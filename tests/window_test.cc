// The real bmp16 in a real window: an Xvfb server of its own, keys typed with
// xdotool, and screenshots of the window compared pixel for pixel, scaled
// back to 640 x 480, with the PNG that bmp16-render writes for the same keys.
// Skipped only where Xvfb cannot start.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/bmp_builder.h"
#include "tests/render_runner.h"
#include "tests/temp_dir.h"
#include "tests/test_pictures.h"
#include "tests/virtual_screen.h"

namespace bmp16::testing {
namespace {

using namespace std::chrono_literals;

// Under the sanitizers everything is slower; these are limits, not waits.
constexpr auto kWindowLimit = 30s;
constexpr auto kScreenLimit = 20s;
constexpr auto kExitLimit = 30s;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps a screenshot for a person to look at (PPM), beside the test's folder.
std::string keep_screenshot(const Screenshot& shot, const std::filesystem::path& dir) {
  std::string path = dir.string() + "-window.ppm";
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
  for (std::uint32_t p : shot.pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
  return path;
}

// Where the 640 x 480 picture stands in a window of this size: the largest
// whole-number scale that fits, centred.
struct Placement {
  int scale, x, y;
};
Placement placement(int width, int height) {
  int scale = std::max(1, std::min(width / 640, height / 480));
  return {scale, (width - 640 * scale) / 2, (height - 480 * scale) / 2};
}

// Differences between a screenshot and the screen bmp16-render wrote; pixel
// rows [skip_from, skip_to) of the 640 x 480 screen are left out. Empty when
// they agree.
std::string differences(const Screenshot& shot, const IndexedPng& png, int skip_from = 0, int skip_to = 0) {
  if (png.width != 640 || png.height != 480) return "no 640 x 480 PNG from bmp16-render";
  const Placement p = placement(shot.width, shot.height);
  long wrong = 0;
  std::string first;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const int sx = (x - p.x) / p.scale, sy = (y - p.y) / p.scale;
      const bool inside = x >= p.x && y >= p.y && sx < 640 && sy < 480;
      if (inside && sy >= skip_from && sy < skip_to) continue;
      std::uint32_t want = 0;  // the bars around the picture are black
      if (inside) {
        const auto& c = png.palette[png.at(sx, sy)];
        want = static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
      }
      if (shot.at(x, y) == want) continue;
      if (wrong++ == 0) {
        std::ostringstream s;
        s << std::hex << "first at window (" << std::dec << x << ", " << y << "): 0x" << std::hex << shot.at(x, y)
          << " instead of 0x" << want;
        first = s.str();
      }
    }
  }
  if (wrong == 0) return "";
  return std::to_string(wrong) + " of " + std::to_string(shot.width * shot.height) + " pixels differ, " + first;
}

class RealWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    screen_ = new VirtualScreen;
    if (!screen_->start(why_)) {
      delete screen_;
      screen_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete screen_;
    screen_ = nullptr;
  }
  void SetUp() override {
    if (screen_ == nullptr) GTEST_SKIP() << "no X server for the window tests: " << why_;
  }
  void TearDown() override {
    if (viewer_ > 0) wait_for_exit(viewer_, 0ms);  // a viewer still running is killed
  }

  // Starts bmp16 with `args` in `cwd` (the test's directory when empty) and
  // waits for its window.
  void start_viewer(const std::vector<std::string>& args = {}, const std::filesystem::path& cwd = {},
                    bool stdout_closed = false) {
    std::vector<std::string> env;
#ifdef BMP16_SANITIZED
    // The X, GL and D-Bus libraries under the window keep memory to the end,
    // some of it in modules unloaded before the leak check, where no
    // suppression can name them; the slow unwinder that could deadlocks in
    // the GL compiler. So the real window runs without the leak check, with
    // every other check on. Leaks of the viewer itself are checked where the
    // same code runs without X: the in-process runs, bmp16-render and the
    // window backend on SDL's dummy driver.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    std::vector<std::string> argv = {BMP16_VIEWER};
    argv.insert(argv.end(), args.begin(), args.end());
    viewer_ = spawn_in((cwd.empty() ? dir.path() : cwd).string(), argv, screen_->display_name(), env, output_path(),
                       stdout_closed);
    ASSERT_GT(viewer_, 0);
    window_ = screen_->wait_for_window("bmp16", kWindowLimit);
    ASSERT_NE(window_, 0u) << "no window appeared; stderr: " << slurp(output_path());
  }
  // The viewer's stdout and stderr, in the test's folder, where the viewer's
  // listing of "*.bmp" does not show it.
  std::string output_path() const { return (dir / "viewer-output.txt").string(); }

  void type(const std::string& text) { ASSERT_TRUE(screen_->xdotool(window_, {"type", "--delay", "20", text})); }
  void key(const std::string& name) { ASSERT_TRUE(screen_->xdotool(window_, {"key", name})); }

  // Waits until the window shows `expected` in two screenshots taken at least
  // 100 ms apart: the program has drawn everything and sits at a key wait.
  void wait_for_screen(const IndexedPng& expected, int skip_from = 0, int skip_to = 0) {
    const auto deadline = std::chrono::steady_clock::now() + kScreenLimit;
    std::string last = "no screenshot";
    int agreeing = 0;
    Screenshot shot;
    while (std::chrono::steady_clock::now() < deadline) {
      if (screen_->capture(window_, shot)) {
        last = differences(shot, expected, skip_from, skip_to);
        agreeing = last.empty() ? agreeing + 1 : 0;
        if (agreeing == 2) return;
      }
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the window never showed the screen bmp16-render wrote: " << last
                  << "; the last screenshot is in " << keep_screenshot(shot, dir.path());
  }

  // Waits until the window stays the same for 100 ms: the program sits at a key wait.
  void wait_until_still() {
    Screenshot a, b;
    const auto deadline = std::chrono::steady_clock::now() + kScreenLimit;
    do {
      std::this_thread::sleep_for(100ms);
      a = b;
      ASSERT_TRUE(screen_->capture(window_, b));
    } while ((a.pixels.empty() || a.pixels != b.pixels) && std::chrono::steady_clock::now() < deadline);
  }

  // Destroys the window as another X client can (xdotool windowclose).
  void destroy_window() { ASSERT_TRUE(screen_->xdotool(window_, {"windowclose", std::to_string(window_)})); }

  // A photo drawn in the viewer's window with the standard palette, waiting
  // for the last key; what bmp16-render wrote for it.
  RenderResult draw_standard_photo() {
    write_photo(dir / "photo.bmp", 480);
    RenderResult r = run_render(dir.path(), "photo\\nSN");
    EXPECT_EQ(r.exit_status, 0);
    start_viewer();
    type("photo");
    key("Return");
    type("SN");
    wait_for_screen(r.png);
    return r;
  }

  // The viewer's exit status once it ends by itself.
  int exit_status() {
    int status = wait_for_exit(viewer_, kExitLimit);
    viewer_ = 0;
    // The viewer itself only ends with 0 or 255; anything else came from
    // below it (a sanitizer, X, a signal), and its output says what.
    if (status != 0 && status != 255) {
      std::cerr << "viewer ended with " << status << "; its output:\n" << slurp(output_path()) << "\n";
    }
    return status;
  }

  // The pixel rows of the listing's free-space line: the figure may change
  // between two runs, as other programs write to the disk.
  static std::pair<int, int> free_space_rows(const RenderResult& r) {
    for (std::size_t i = 0; i < r.text.size(); ++i) {
      if (r.text[i].ends_with("Bytes free")) return {static_cast<int>(i) * 16, static_cast<int>(i) * 16 + 16};
    }
    return {0, 0};
  }

  TempDir dir;
  pid_t viewer_ = 0;
  ::Window window_ = 0;
  static VirtualScreen* screen_;
  static std::string why_;
};

VirtualScreen* RealWindow::screen_ = nullptr;
std::string RealWindow::why_;

TEST_F(RealWindow, TwentyFourBitOptimizedWithDiffusion) {
  write_photo(dir / "photo.bmp", 480);
  RenderResult r = run_render(dir.path(), "photo\\nODN");
  ASSERT_EQ(r.exit_status, 0);

  start_viewer();
  EXPECT_EQ(screen_->title(window_), "bmp16");
  Screenshot first;
  ASSERT_TRUE(screen_->capture(window_, first));
  // The largest whole-number scale that fits the 1280 x 1024 screen.
  EXPECT_EQ(first.width, 1280);
  EXPECT_EQ(first.height, 960);
  type("photo");
  key("Return");
  type("oDn");  // lower and upper case, the capital typed with Shift
  wait_for_screen(r.png);
  EXPECT_EQ(screen_->title(window_), "bmp16 - photo.bmp");  // the name on disk, not the one typed

  // Resized, the picture keeps its whole-number scale, centred in black bars.
  ASSERT_TRUE(screen_->xdotool(window_, {"windowsize", "--sync", std::to_string(window_), "1100", "900"}));
  wait_for_screen(r.png);

  key("space");
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(RealWindow, EightBitOptimized) {
  write_ramp(dir / "ramp.bmp");
  RenderResult r = run_render(dir.path(), "ramp\\nON");
  ASSERT_EQ(r.exit_status, 0);

  start_viewer();
  type("ramp");
  key("Return");
  // Alt+Enter and F11 are the window's own keys: toggled twice, the window is
  // back as it was and the prompt saw nothing of them.
  key("alt+Return");
  key("F11");
  type("ON");
  wait_for_screen(r.png);
  key("shift");  // a shift key alone ends the last key wait
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(RealWindow, OpeningErrorShowsItsLineAndWaitsForAKey) {
  write_photo(dir / "photo.bmp", 2);
  RenderResult r = run_render(dir.path(), "missing\\n");
  ASSERT_EQ(r.exit_status, 0);

  start_viewer();
  type("missing");
  key("Return");
  auto [from, to] = free_space_rows(r);
  wait_for_screen(r.png, from, to);
  key("Escape");
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(RealWindow, RefusedFileStaysOnTheScreenUntilAKey) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 16;
  bmp.height = 2;
  bmp.pixels.assign(2 * 1280, 0);
  write_file(dir / "Deep.bmp", build_bmp(bmp));
  RenderResult r = run_render(dir.path(), "deep\\n");
  ASSERT_EQ(r.exit_status, 0);

  for (bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "a key" : "closing the window");
    start_viewer();
    type("deep");
    key("Return");
    // The run has ended by itself: its last screen stays, and the title says so.
    auto [from, to] = free_space_rows(r);
    wait_for_screen(r.png, from, to);
    EXPECT_EQ(screen_->title(window_), "bmp16 - Deep.bmp - ended: any key or closing the window closes it");
    EXPECT_TRUE(still_running_after(viewer_, 500ms));
    if (by_key) {
      key("space");
    } else {
      screen_->close_window(window_);
    }
    EXPECT_EQ(exit_status(), 0);
    // The terminal has the text as well.
    const std::string left = slurp(output_path());
    EXPECT_NE(left.find("--- deep.BMP ---\n"), std::string::npos) << left;
    EXPECT_NE(left.find("Unsupported Bpp\n"), std::string::npos) << left;
  }
}

TEST_F(RealWindow, FileNamesReachTheTerminalWithoutTheirControlCodes) {
  // Listed raw, this name would clear the terminal the viewer was started from.
  write_file(dir / "x\x1b[2J.bmp", {});
  RenderResult r = run_render(dir.path(), "nosuch\\n");
  ASSERT_EQ(r.exit_status, 0);

  start_viewer();
  type("nosuch");
  key("Return");
  auto [from, to] = free_space_rows(r);
  wait_for_screen(r.png, from, to);  // the window shows the name's glyphs, as bmp16-render's screen does
  key("space");
  EXPECT_EQ(exit_status(), 0);
  const std::string left = slurp(output_path());
  EXPECT_EQ(left.find('\x1b'), std::string::npos) << left;
  EXPECT_NE(left.find("x?[2J"), std::string::npos) << left;
  EXPECT_NE(left.find("Error 53 while opening 'nosuch.BMP'\n"), std::string::npos) << left;
}

TEST_F(RealWindow, KeyDuringATwentyFourBitPictureEndsTheProgram) {
  write_photo(dir / "tall.bmp", 4000);

  start_viewer();
  type("tall");
  key("Return");
  type("S");
  // The answer and a key right behind it (1 ms), so that the key is pending
  // as the picture starts. Were it not taken during drawing, the final key
  // wait would ignore it as typed before the wait, and the viewer would not
  // end by itself.
  ASSERT_TRUE(screen_->xdotool(window_, {"type", "--delay", "1", "Nx"}));
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(RealWindow, ClosingTheWindowAtAPromptEndsWithStatus0) {
  write_photo(dir / "photo.bmp", 2);
  RenderResult r = run_render(dir.path(), "photo\\n");
  ASSERT_EQ(r.exit_status, 3);  // bmp16-render's keys ran out at the palette prompt

  start_viewer();
  type("photo");
  key("Return");
  auto [from, to] = free_space_rows(r);
  wait_for_screen(r.png, from, to);
  screen_->close_window(window_);
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(RealWindow, ClosingTheWindowAtAFailuresKeyWaitEndsWithStatus255) {
  start_viewer();  // an empty directory: "File not found", then the failure's key wait
  wait_until_still();
  screen_->close_window(window_);
  EXPECT_EQ(exit_status(), 255);
}

// Another program destroying the window ends the run as closing it does,
// and the text is left on the terminal.
TEST_F(RealWindow, AWindowDestroyedByAnotherProgramEndsTheRunLikeAClose) {
  write_photo(dir / "photo.bmp", 2);
  RenderResult r = run_render(dir.path(), "photo\\n");
  ASSERT_EQ(r.exit_status, 3);  // bmp16-render's keys ran out at the palette prompt

  start_viewer();
  type("photo");
  key("Return");
  auto [from, to] = free_space_rows(r);
  wait_for_screen(r.png, from, to);
  destroy_window();
  EXPECT_EQ(exit_status(), 0);
  const std::string left = slurp(output_path());
  EXPECT_NE(left.find("--- photo.BMP ---\n"), std::string::npos) << left;
  EXPECT_EQ(left.find("X Error"), std::string::npos) << left;
}

TEST_F(RealWindow, AWindowDestroyedAtAFailuresKeyWaitEndsWithStatus255) {
  start_viewer();  // an empty directory: "File not found", then the failure's key wait
  wait_until_still();
  destroy_window();
  EXPECT_EQ(exit_status(), 255);
  const std::string left = slurp(output_path());
  EXPECT_NE(left.find("File not found"), std::string::npos) << left;
  EXPECT_EQ(left.find("X Error"), std::string::npos) << left;
}

// Started with standard output closed (`bmp16 >&-`), the viewer must not
// take that descriptor for its X connection and write the console's text
// into it: the run ends as for any destroyed window.
TEST_F(RealWindow, WithStandardOutputClosedTheTextNeverReachesTheXConnection) {
  write_photo(dir / "photo.bmp", 2);
  RenderResult r = run_render(dir.path(), "photo\\n");
  ASSERT_EQ(r.exit_status, 3);
  start_viewer({}, {}, /*stdout_closed=*/true);
  type("photo");
  key("Return");
  auto [from, to] = free_space_rows(r);
  wait_for_screen(r.png, from, to);
  destroy_window();
  EXPECT_EQ(exit_status(), 0);
  const std::string left = slurp(output_path());  // standard error alone
  EXPECT_EQ(left.find("X Error"), std::string::npos) << left;
  EXPECT_EQ(left.find("photo"), std::string::npos) << left;
}

// What bmp16 DIR and bmp16 FILE show: the same as typing in that directory.
TEST_F(RealWindow, DirectoryOrFileOnTheCommandLine) {
  write_photo(dir / "Photo.bmp", 2);
  RenderResult r = run_render(dir.path(), "Photo.bmp\\n");
  ASSERT_EQ(r.exit_status, 3);  // the keys ran out at the palette prompt
  auto [from, to] = free_space_rows(r);
  TempDir elsewhere;
  struct Case {
    std::vector<std::string> args;
    std::string typed;  // by the test, at the name prompt
  };
  const std::vector<Case> cases = {
      {{dir.path().string()}, "Photo.bmp"},
      {{(dir / "Photo.bmp").string()}, ""},  // typed for the user
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    start_viewer(c.args, elsewhere.path());
    if (!c.typed.empty()) {
      type(c.typed);
      key("Return");
    }
    wait_for_screen(r.png, from, to);
    EXPECT_EQ(screen_->title(window_), "bmp16 - Photo.bmp");
    screen_->close_window(window_);
    EXPECT_EQ(exit_status(), 0);
  }
}

TEST_F(RealWindow, BlinkingCursorAtTheNamePromptIsNotInTheScreen) {
  write_photo(dir / "photo.bmp", 2);
  RenderResult r = run_render(dir.path(), "");
  ASSERT_EQ(r.exit_status, 3);  // at the name prompt
  ASSERT_EQ(r.text.back(), "?");  // "? ", its blank trimmed
  const int row = static_cast<int>(r.text.size());  // the prompt's row, from 1; the cursor stands in column 3
  auto [from, to] = free_space_rows(r);

  start_viewer();
  type("ph");
  key("BackSpace");
  key("BackSpace");  // the prompt as at the start, the cursor back in column 3
  // At scale 2: the cursor is the bottom two pixel rows of its cell.
  const int x0 = 2 * 8 * 2, y0 = ((row - 1) * 16 + 14) * 2;
  // Everything but the cursor's cell is the screen bmp16-render wrote; the
  // number of the cell's pixels lit, or -1 when the rest differs.
  auto cursor_pixels = [&](std::string& why) {
    Screenshot shot;
    if (!screen_->capture(window_, shot) || shot.width != 1280) return -1;
    int cell_lit = 0;
    for (int y = y0; y < y0 + 4; ++y) {
      for (int x = x0; x < x0 + 16; ++x) {
        cell_lit += shot.at(x, y) == 0xFFFFFF;
        shot.pixels[static_cast<std::size_t>(y * shot.width + x)] = 0;
      }
    }
    why = differences(shot, r.png, from, to);
    return why.empty() ? cell_lit : -1;
  };
  std::string why;
  const auto deadline = std::chrono::steady_clock::now() + kScreenLimit;
  while (cursor_pixels(why) < 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  // Watched until it has been seen both lit and dark: on a loaded machine a
  // screenshot can take longer than a blink phase, so no fixed time is enough.
  int lit = 0, dark = 0;
  const auto until = std::chrono::steady_clock::now() + kScreenLimit;
  while ((lit == 0 || dark == 0) && std::chrono::steady_clock::now() < until) {
    const int cell_lit = cursor_pixels(why);
    EXPECT_TRUE(cell_lit == 0 || cell_lit == 64) << cell_lit << " of the cursor's 64 pixels lit; " << why;
    lit += cell_lit == 64;
    dark += cell_lit == 0;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GT(lit, 0);
  EXPECT_GT(dark, 0);  // it blinks
  screen_->close_window(window_);
  EXPECT_EQ(exit_status(), 0);
}

// Without a window manager, SDL's full-screen request reaches no one.
TEST_F(RealWindow, FullScreenWithoutAWindowManagerIsCentred) {
  RenderResult r = draw_standard_photo();
  key("F11");
  // The whole X screen: 1280 x 1024 holds the picture at scale 2, 32 rows of black above and below.
  const auto deadline = std::chrono::steady_clock::now() + kScreenLimit;
  std::string last;
  Screenshot shot;
  do {
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(screen_->capture(screen_->root(), shot));
    last = differences(shot, r.png);
  } while (!last.empty() && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(last, "") << "the last screenshot is in " << keep_screenshot(shot, dir.path());
  key("F11");  // back in the window as it was
  wait_for_screen(r.png);
  Screenshot back;
  ASSERT_TRUE(screen_->capture(window_, back));
  EXPECT_EQ(back.width, 1280);
  EXPECT_EQ(back.height, 960);
  key("space");
  EXPECT_EQ(exit_status(), 0);
}

// A window made smaller than 640 x 480 (nothing stops it without a window
// manager) shows the whole screen scaled down, not a part of it.
TEST_F(RealWindow, SmallWindowShowsTheWholeScreenScaledDown) {
  RenderResult r = draw_standard_photo();
  ASSERT_TRUE(screen_->xdotool(window_, {"windowsize", "--sync", std::to_string(window_), "320", "240"}));
  // Smoothed to half size: each window pixel is near the mean of a 2 x 2 block.
  const auto deadline = std::chrono::steady_clock::now() + kScreenLimit;
  long far = 0;
  Screenshot shot;
  do {
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(screen_->capture(window_, shot));
    if (shot.width != 320 || shot.height != 240) continue;
    far = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        for (int shift : {16, 8, 0}) {
          int sum = 0;
          for (int k = 0; k < 4; ++k) {
            const auto& c = r.png.palette[r.png.at(2 * x + k % 2, 2 * y + k / 2)];
            sum += c[static_cast<std::size_t>(2 - shift / 8)];
          }
          far += std::abs(static_cast<int>((shot.at(x, y) >> shift) & 0xFF) - sum / 4) > 8;
        }
      }
    }
  } while ((shot.width != 320 || far != 0) && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(shot.width, 320);
  EXPECT_EQ(far, 0) << "components away from the scaled-down screen; the last screenshot is in "
                    << keep_screenshot(shot, dir.path());
  key("space");
  EXPECT_EQ(exit_status(), 0);
}

// The X server ending while the viewer draws or waits for a key is taken as
// a closed window: the console's text is left on the terminal, one line says
// what happened, and the status is a close's. Each case has an Xvfb of its
// own, which it kills.
TEST(DisplayGone, TheRunEndsAsForAClosedWindow) {
  struct Case {
    const char* name;
    int photo_rows;          // 0: no picture, an empty folder ("File not found")
    std::string typed;       // after the name and Enter
    int status;
    std::string text;        // a line of the console's text left behind
  };
  const Case cases[] = {
      {"at the palette prompt", 2, "", 0, "--- photo.BMP ---\n"},
      {"at a failure's key wait", 0, "", 255, "File not found in list_files\n"},
      {"while a tall picture draws", 4000, "SDN", 0, "--- photo.BMP ---\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen x;
    std::string why;
    if (!x.start(why)) {
      GTEST_SKIP() << "no X server for the window tests: " << why;
    }
    TempDir dir;
    if (c.photo_rows > 0) write_photo(dir / "photo.bmp", c.photo_rows);
    std::vector<std::string> env;
#ifdef BMP16_SANITIZED
    env.push_back("ASAN_OPTIONS=detect_leaks=0");  // as for every real window (RealWindow::start_viewer)
#endif
    const std::string out = (dir / "viewer-output.txt").string();
    const pid_t viewer = spawn_in(dir.path().string(), {BMP16_VIEWER}, x.display_name(), env, out);
    const Window w = x.wait_for_window("bmp16", kWindowLimit);
    ASSERT_NE(w, 0u) << slurp(out);
    if (c.photo_rows > 0) {
      ASSERT_TRUE(x.xdotool(w, {"type", "--delay", "20", "photo"}));
      ASSERT_TRUE(x.xdotool(w, {"key", "Return"}));
    }
    if (!c.typed.empty()) {
      ASSERT_TRUE(x.xdotool(w, {"type", "--delay", "20", c.typed}));
    }
    // At a prompt: once the window stays the same for 100 ms, the viewer
    // waits there. While drawing: at once, the last answer just typed.
    if (c.typed.empty()) {
      Screenshot a, b;
      const auto limit = std::chrono::steady_clock::now() + kScreenLimit;
      do {
        std::this_thread::sleep_for(100ms);
        a = b;
        ASSERT_TRUE(x.capture(w, b));
      } while ((a.pixels.empty() || a.pixels != b.pixels) && std::chrono::steady_clock::now() < limit);
    }
    x.kill_server();
    EXPECT_EQ(wait_for_exit(viewer, kExitLimit), c.status) << slurp(out);
    const std::string left = slurp(out);
    EXPECT_NE(left.find(c.text), std::string::npos) << left;
    EXPECT_TRUE(left.ends_with("bmp16: the display closed\n")) << left;
    EXPECT_EQ(left.find("X connection"), std::string::npos) << left;
    EXPECT_EQ(left.find("XIO"), std::string::npos) << left;
  }
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  TempDir dir;
  std::ofstream(dir / "a.bmp") << "BM";
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string output_starts;  // stdout and stderr together
  };
  const std::vector<Case> cases = {
      {{BMP16_VIEWER, "--help"}, 0, "usage: bmp16 [DIR | FILE]\n"},
      {{BMP16_VIEWER, "--version"}, 0, "bmp16 " BMP16_VERSION "\n"},
      {{BMP16_RENDER, "--version"}, 0, "bmp16-render " BMP16_VERSION "\n"},
      {{BMP16_VIEWER, "missing.bmp"}, 2, "bmp16: 'missing.bmp' is neither a directory nor a file"},
      {{BMP16_VIEWER, "x\x1b[2J.bmp"}, 2, "bmp16: 'x?[2J.bmp' is neither a directory nor a file"},
      {{BMP16_VIEWER, "--size"}, 2, "bmp16: unknown option '--size'"},
      {{BMP16_VIEWER, "a.bmp", "sub"}, 2, "bmp16: one directory or file at most"},
  };
  for (const Case& c : cases) {
    const std::string out = (dir / "out.txt").string();
    pid_t pid = spawn_in(dir.path().string(), c.argv, "", {}, out);
    EXPECT_EQ(wait_for_exit(pid, kExitLimit), c.status) << c.argv[1];
    const std::string text = slurp(out);
    EXPECT_TRUE(text.starts_with(c.output_starts)) << text;
    if (c.status == 2) {
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
  }
  // --help goes to standard output.
  ASSERT_EQ(std::system((std::string(BMP16_VIEWER) + " --help 2>/dev/null | grep -q 'usage: bmp16'").c_str()), 0);
}

TEST(NoDisplay, OneLineAndStatus1) {
  // No display named at all, and one named where no server answers.
  for (std::string display : {"", ":4242"}) {
    TempDir dir;
    std::vector<std::string> env;
#ifdef BMP16_SANITIZED
    env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" BMP16_LSAN_SUPPRESSIONS);
#endif
    pid_t pid = spawn_in(dir.path().string(), {BMP16_VIEWER}, display, env, (dir / "stderr.txt").string());
    EXPECT_EQ(wait_for_exit(pid, kExitLimit), 1) << "DISPLAY=" << display;
    std::string text = slurp(dir / "stderr.txt");
    EXPECT_NE(text.find("no window could be opened"), std::string::npos) << text;
    EXPECT_NE(text.find("bmp16-render"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    if (!display.empty()) {
      EXPECT_NE(text.find("cannot connect to display " + display), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace bmp16::testing
