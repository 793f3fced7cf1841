// bmp16-convert run as a user runs it, checked against bmp16-render's
// screen of the same run: every picture and every option gives the pixels
// and registers the viewer shows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "tests/bmp_builder.h"
#include "tests/convert_runner.h"
#include "tests/render_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_pictures.h"

namespace bmp16::testing {
namespace {

namespace fs = std::filesystem;

Rgb card(int x, int row) {
  return {static_cast<std::uint8_t>(x * 255 / 639), static_cast<std::uint8_t>((row * 7 + x / 3) % 256),
          static_cast<std::uint8_t>(200 - (x + row) % 150)};
}

BmpLayout picture24(int height) {
  BmpLayout b;
  b.height = height;
  b.pixels = rows_24bit(std::abs(height), card);
  return b;
}

BmpLayout picture8(int height) {
  BmpLayout b;
  b.bits_per_pixel = 8;
  b.height = height;
  for (int i = 0; i < 256; ++i) b.color_table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 128});
  b.pixels = rows_8bit(height, [](int x, int row) { return static_cast<std::uint8_t>((x / 2 + row * 3) % 256); });
  return b;
}

// The sample pictures and a few of other shapes, all of which the viewer shows.
std::map<std::string, BmpLayout> pictures() {
  namespace s = samples;
  const std::vector<Rgb> scene = s::sunset_scene(480);
  std::map<std::string, BmpLayout> p;
  p["photo24"] = s::photo(24, scene, 480);
  p["photo32"] = s::photo(32, scene, 480);
  p["gradient8"] = s::gradient8();
  p["poster4"] = s::poster4();
  p["small8"] = s::small8();
  p["tall24"] = picture24(600);  // the top 480 rows are on the screen
  p["two8"] = picture8(2);       // diffused, one row is drawn
  BmpLayout packed = picture24(100);
  packed.compression = 1;        // taken as uncompressed rows, with a warning
  p["packed24"] = packed;
  BmpLayout info64 = picture8(30);
  info64.info_size = 64;         // the colour table is read after 64 bytes, with a warning
  p["info64"] = info64;
  return p;
}

struct Answers {
  std::string palette, dither, keys;
};
const Answers kAnswers[] = {
    {"standard", "none", "SN"},     {"standard", "normal", "SDN"},  {"standard", "reduced", "SDR"},
    {"optimized", "none", "ON"},    {"optimized", "normal", "ODN"}, {"optimized", "reduced", "ODR"},
};

int bits_of(const BmpLayout& b) { return b.bits_per_pixel; }

// The rows bmp16-render's screen shows a text row on: pixel rows of the
// listing's free-space line, whose figure changes as anything writes to the disk.
std::pair<int, int> free_space_rows(const RenderResult& r) {
  for (std::size_t i = 0; i < r.text.size(); ++i) {
    if (r.text[i].ends_with("Bytes free")) return {static_cast<int>(i) * 16, static_cast<int>(i) * 16 + 16};
  }
  return {0, 0};
}

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(in());
    for (const auto& [name, bmp] : pictures()) write_file(in() / (name + ".bmp"), build_bmp(bmp));
  }
  fs::path in() const { return dir / "in"; }
  std::vector<std::string> inputs() const {
    std::vector<std::string> files;
    for (const auto& [name, bmp] : pictures()) files.push_back((in() / (name + ".bmp")).string());
    return files;
  }
  TempDir dir;
};

// Every picture with every answer, in one batch per answer: the file holds
// the screen's rows that the picture covers (the top row of a diffused
// picture repeats the second), and --screen the whole screen.
TEST_F(ConvertTest, EveryPictureAndAnswerGivesTheViewersPixelsAndRegisters) {
  const std::map<std::string, BmpLayout> pics = pictures();
  const std::vector<std::string> files = inputs();
  for (const Answers& a : kAnswers) {
    SCOPED_TRACE(a.keys);
    const fs::path alone = dir / ("alone-" + a.keys), screen = dir / ("screen-" + a.keys);
    fs::create_directories(alone);
    fs::create_directories(screen);
    std::vector<std::string> args = {"-q", "-p", a.palette, "-d", a.dither, "-o", alone.string()};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<std::string> screen_args = {"-q", "--screen", "--palette=" + a.palette, "--dither=" + a.dither,
                                            "--output", screen.string()};
    screen_args.insert(screen_args.end(), files.begin(), files.end());
    const Converted c = run_convert(args, dir.path());
    const Converted cs = run_convert(screen_args, dir.path());
    EXPECT_EQ(c.exit_status, 0) << c.stderr_text;
    EXPECT_EQ(cs.exit_status, 0) << cs.stderr_text;

    for (const auto& [name, bmp] : pics) {
      SCOPED_TRACE(name);
      const bool four = bits_of(bmp) == 4;
      // bmp16-convert --screen types the whole file name at the prompt.
      const RenderResult r = run_render(in(), name + ".bmp\\n" + (four ? "" : a.keys));
      ASSERT_EQ(r.exit_status, 0);
      ASSERT_EQ(r.png.height, 480);
      const bool diffused = !four && a.dither != "none";
      const int rows = std::min(bmp.height, 480);

      const IndexedPng png = read_png(alone / (name + "-16.png"));
      EXPECT_EQ(png.bit_depth, 4);
      EXPECT_EQ(png.colour_type, 3);
      EXPECT_EQ(png.palette, r.png.palette);
      ASSERT_EQ(png.width, 640);
      ASSERT_EQ(png.height, rows);
      for (int y = 0; y < rows; ++y) {
        const int from = (diffused && y == 0) ? 1 : y;  // the row the viewer never draws repeats the next
        for (int x = 0; x < 640; ++x) {
          if (png.at(x, y) != r.png.at(x, from)) {
            ADD_FAILURE() << "pixel " << x << ", " << y;
            y = rows;
            break;
          }
        }
      }

      const IndexedPng whole = read_png(screen / (name + "-16.png"));
      EXPECT_EQ(whole.palette, r.png.palette);
      ASSERT_EQ(whole.height, 480);
      const auto [skip_from, skip_to] = free_space_rows(r);
      for (int y = 0; y < 480; ++y) {
        if (y >= skip_from && y < skip_to) continue;
        for (int x = 0; x < 640; ++x) {
          if (whole.at(x, y) != r.png.at(x, y)) {
            ADD_FAILURE() << "screen pixel " << x << ", " << y;
            y = 480;
            break;
          }
        }
      }
    }
  }
}

// A 4-bit BMP of the conversion, shown by the viewer as a 4-bit picture,
// gives exactly the conversion's registers and pixels.
TEST_F(ConvertTest, TheFourBitBitmapShowsTheSameRegistersAndPixelsInTheViewer) {
  const fs::path out = dir / "out";
  fs::create_directories(out);
  for (const std::string name : {"photo24", "gradient8", "small8", "tall24"}) {
    for (const Answers& a : {kAnswers[1], kAnswers[3], kAnswers[5]}) {
      SCOPED_TRACE(name + " " + a.keys);
      const std::string in_file = (in() / (name + ".bmp")).string();
      const fs::path bmp = out / "back.bmp", png = out / "ref.png";
      ASSERT_EQ(run_convert({"-f", "-p", a.palette, "-d", a.dither, "-o", bmp.string(), in_file}, dir.path()).exit_status, 0);
      ASSERT_EQ(run_convert({"-f", "-p", a.palette, "-d", a.dither, "-o", png.string(), in_file}, dir.path()).exit_status, 0);
      const IndexedPng want = read_png(png);
      const RenderResult r = run_render(out, "back\\n");
      ASSERT_EQ(r.exit_status, 0);
      ASSERT_EQ(r.text.size() > 6, true);
      EXPECT_NE(std::find(r.text.begin(), r.text.end(), " 640 x " + std::to_string(want.height) + " x 4"), r.text.end());
      EXPECT_EQ(r.png.palette, want.palette);
      for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < 640; ++x) {
          if (r.png.at(x, y) != want.at(x, y)) {
            ADD_FAILURE() << "pixel " << x << ", " << y;
            y = want.height;
            break;
          }
        }
      }
    }
  }
}

// Each refused file gets the viewer's own message, in the order of the
// files whatever order they finish in; the others are converted, some with
// a warning; the status is 1.
TEST_F(ConvertTest, RefusalsAndWarningsInTheOrderOfTheFiles) {
  const fs::path bad = dir / "bad";
  fs::create_directories(bad);
  BmpLayout bpp16 = picture24(10);
  bpp16.bits_per_pixel = 16;
  BmpLayout wide = picture24(10);
  wide.width = 641;
  BmpLayout not_bmp = picture24(10);
  not_bmp.signature = {'B', 'A'};
  BmpLayout far = picture24(10);
  far.pixel_offset = 0x7FFFFFFF;
  BmpLayout top_down = picture24(-20);
  BmpLayout packed = picture24(20);
  packed.compression = 1;
  BmpLayout odd_header = picture8(20);
  odd_header.info_size = 64;
  const std::vector<std::pair<std::string, BmpLayout>> files = {
      {"bpp16.bmp", bpp16}, {"wide.bmp", wide}, {"notbmp.bmp", not_bmp}, {"far.bmp", far},
      {"topdown.bmp", top_down}, {"one.bmp", picture24(1)}, {"packed.bmp", packed}, {"header.bmp", odd_header},
  };
  // The viewer's drawing (diffusion), which leaves the one-row picture empty.
  std::vector<std::string> args = {"-j", "4", "-p", "standard"};
  for (const auto& [name, bmp] : files) {
    write_file(bad / name, build_bmp(bmp));
    args.push_back((bad / name).string());
    if (name == "notbmp.bmp") args.push_back((bad / "missing.bmp").string());
  }
  const std::string b = bad.string() + "/";
  const Converted c = run_convert(args, dir.path());
  EXPECT_EQ(c.exit_status, 1);
  EXPECT_EQ(c.stdout_text, "");
  EXPECT_EQ(c.stderr_text,
            // Bitmaps the viewer refuses are decoded (the 16-bit one is
            // converted), and their messages are the decoder's: the rows
            // of wide.bmp are 640 pixels long, short of its width.
            "bmp16-convert: " + b + "wide.bmp: not a picture it can read (insufficient image data)\n"
            "bmp16-convert: " + b + "notbmp.bmp: not a picture it can read (no decoder knows its format)\n"
            "bmp16-convert: " + b + "missing.bmp: Error 53 while opening '" + b + "missing.bmp'\n"
            "bmp16-convert: " + b + "far.bmp: Bad record number in seek_pixel_rows\n"
            "bmp16-convert: " + b + "topdown.bmp: warning: the height is -20 (rows stored top-down), of which the "
            "viewer draws nothing; save it bottom-up\n"
            "bmp16-convert: " + b + "topdown.bmp: the viewer draws no row of it (height -20): no file written "
            "(--screen writes the whole screen)\n"
            "bmp16-convert: " + b + "one.bmp: the viewer draws no row of it (height 1): no file written "
            "(--screen writes the whole screen)\n"
            "bmp16-convert: " + b + "packed.bmp: warning: the compression field is 1, but the viewer reads the "
            "pixels as uncompressed rows; save it uncompressed\n"
            "bmp16-convert: " + b + "header.bmp: warning: the information header is 64 bytes, not 40, 108 or 124; "
            "save it with a standard 40-byte header\n");
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(bad)) {
    if (e.path().extension() == ".png") written.push_back(e.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"bpp16-16.png", "header-16.png", "packed-16.png"}));

  // One row without diffusion is drawn; --screen writes the top-down picture's screen.
  EXPECT_EQ(run_convert({"-d", "none", (bad / "one.bmp").string()}, dir.path()).exit_status, 0);
  EXPECT_EQ(read_png(bad / "one-16.png").height, 1);
  const Converted s = run_convert({"--screen", (bad / "topdown.bmp").string()}, dir.path());
  EXPECT_EQ(s.exit_status, 0);
  EXPECT_EQ(read_png(bad / "topdown-16.png").height, 480);
}

// An output is replaced only with --force, never when it is an input, and
// a failed write leaves the old file as it was.
TEST_F(ConvertTest, OutputsAreNeverLostOrWrittenOverWithoutForce) {
  const std::string photo = (in() / "small8.bmp").string();
  const fs::path out = in() / "small8-16.png";
  write_file(out, {'o', 'l', 'd'});
  const Converted kept = run_convert({photo}, dir.path());
  EXPECT_EQ(kept.exit_status, 1);
  EXPECT_EQ(kept.stderr_text, "bmp16-convert: " + photo + ": cannot write '" + out.string() +
                                  "': it exists (--force replaces it)\n");
  EXPECT_EQ(slurp(out), "old");

  EXPECT_EQ(run_convert({"--force", photo}, dir.path()).exit_status, 0);
  EXPECT_EQ(read_png(out).height, 64);

  const std::string input_bytes = slurp(photo);
  const Converted self = run_convert({"-f", "-o", photo, photo}, dir.path());
  EXPECT_EQ(self.exit_status, 1);
  EXPECT_EQ(self.stderr_text, "bmp16-convert: " + photo + ": its output '" + photo +
                                  "' is one of the files to convert; nothing written\n");
  EXPECT_EQ(slurp(photo), input_bytes);

  // Two inputs of the same name from two folders cannot share one output.
  fs::create_directories(dir / "other");
  fs::copy_file(photo, dir / "other" / "small8.bmp");
  fs::create_directories(dir / "both");
  const Converted twice = run_convert({"-o", (dir / "both").string(), photo, (dir / "other" / "small8.bmp").string()}, dir.path());
  EXPECT_EQ(twice.exit_status, 1);
  EXPECT_EQ(twice.stderr_text, "bmp16-convert: " + (dir / "other" / "small8.bmp").string() + ": its output '" +
                                   (dir / "both" / "small8-16.png").string() + "' is the output of another file too; nothing written\n");
  // The same folder spelt two ways is still one folder.
  const std::string spelt_again = (dir / "other" / ".." / "other" / "small8.bmp").string();
  const Converted spelt = run_convert({"-f", (dir / "other" / "small8.bmp").string(), spelt_again}, dir.path());
  EXPECT_EQ(spelt.exit_status, 1);
  EXPECT_EQ(spelt.stderr_text, "bmp16-convert: " + spelt_again + ": its output '" +
                                   (dir / "other" / ".." / "other" / "small8-16.png").string() +
                                   "' is the output of another file too; nothing written\n");

  // /dev/full (it exists: only with --force): the write fails, and nothing is left in its folder.
  if (fs::exists("/dev/full")) {
    const Converted full = run_convert({"-f", "-o", "/dev/full", photo}, dir.path());
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_EQ(full.stderr_text, "bmp16-convert: " + photo + ": cannot write '/dev/full': No space left on device\n");
  }
  // Standard output, and no temporary file left behind anywhere.
  const Converted piped = run_convert({"-o", "-", "-F", "bmp", photo}, dir.path());
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.stdout_text.substr(0, 2), "BM");
  EXPECT_EQ(piped.stdout_text.size(), 118u + 64u * 320u);
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// The same batch with one job and with many gives the same files and messages.
TEST_F(ConvertTest, BatchResultsDoNotDependOnTheNumberOfJobs) {
  std::vector<std::string> files = inputs();
  files.push_back((in() / "missing.bmp").string());
  // A file no decoder reads.
  write_file(in() / "zz16.bmp", {'B', 'M', 'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  files.push_back((in() / "zz16.bmp").string());
  // Full-screen pictures: their screens hide the listing, whose free-space
  // figure changes between two batches as anything writes to the disk.
  std::vector<std::string> full_screen;
  for (int copy = 0; copy < 20; ++copy) {  // enough files to keep every job busy
    const fs::path f = dir / "copies" / ("photo" + std::to_string(copy) + ".bmp");
    fs::create_directories(f.parent_path());
    fs::copy_file(in() / (copy % 2 ? "photo24.bmp" : "gradient8.bmp"), f);
    files.push_back(f.string());
    full_screen.push_back(f.string());
  }
  full_screen.push_back((in() / "missing.bmp").string());
  full_screen.push_back((in() / "zz16.bmp").string());
  struct Batch {
    std::vector<std::string> options;
    const std::vector<std::string>& files;
  } batches[] = {{{"-p", "optimized"}, files}, {{"--screen", "-F", "bmp", "-d", "reduced"}, full_screen}};
  for (const Batch& batch : batches) {
    std::map<std::string, std::string> first;
    std::string first_messages;
    for (const char* jobs : {"1", "8"}) {
      SCOPED_TRACE(std::string("-j ") + jobs + " " + batch.options[0]);
      const fs::path out = dir / ("out-" + std::string(jobs));
      fs::remove_all(out);
      fs::create_directories(out);
      std::vector<std::string> args = {"-j", jobs, "-o", out.string()};
      args.insert(args.end(), batch.options.begin(), batch.options.end());
      args.insert(args.end(), batch.files.begin(), batch.files.end());
      const Converted c = run_convert(args, dir.path());
      EXPECT_EQ(c.exit_status, 1);
      std::map<std::string, std::string> outputs;
      for (const auto& e : fs::directory_iterator(out)) outputs[e.path().filename().string()] = slurp(e.path());
      EXPECT_EQ(outputs.size(), batch.files.size() - 2);
      if (first.empty()) {
        first = outputs;
        first_messages = c.stderr_text;
        EXPECT_NE(first_messages, "");
      } else {
        EXPECT_TRUE(outputs == first);
        EXPECT_EQ(c.stderr_text, first_messages);
      }
    }
  }
}

TEST(ConvertCommandLine, HelpVersionAndUsageErrors) {
  TempDir dir;
  const Converted help = run_convert({"--help"}, dir.path());
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.stdout_text.rfind("usage: bmp16-convert [OPTIONS] FILE...\n", 0), 0u);
  EXPECT_NE(help.stdout_text.find("--screen"), std::string::npos);
  EXPECT_EQ(help.stderr_text, "");
  const Converted version = run_convert({"--version"}, dir.path());
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.stdout_text.rfind("bmp16-convert ", 0), 0u);
  EXPECT_EQ(std::count(version.stdout_text.begin(), version.stdout_text.end(), '\n'), 1);

  const fs::path file = dir / "a.bmp";
  write_file(file, build_bmp(picture24(4)));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "no FILE given"},
      {{"-x", "a.bmp"}, "unknown option -x"},
      {{"--colours", "a.bmp"}, "unknown option --colours"},
      {{"-p", "finest", "a.bmp"}, "--palette: 'finest' is not one of standard, optimized, best"},
      {{"-p", "best", "--screen", "a.bmp"}, "--screen: the viewer's screen has no best palette; use -p standard or optimized"},
      {{"--dither=more", "a.bmp"}, "--dither: 'more' is not one of none, normal, reduced"},
      {{"-F", "gif", "a.bmp"}, "--format: 'gif' is not one of png, bmp"},
      {{"--background", "#12345", "a.bmp"},
       "--background: '#12345' is not #rrggbb, #rgb or one of white, black, grey, gray, red, green, blue"},
      {{"--background=pink", "a.bmp"},
       "--background: 'pink' is not #rrggbb, #rgb or one of white, black, grey, gray, red, green, blue"},
      {{"-j", "0", "a.bmp"}, "--jobs: '0' is not a number from 1 to 1024"},
      {{"-j", "2x", "a.bmp"}, "--jobs: '2x' is not a number from 1 to 1024"},
      {{"a.bmp", "-o"}, "option -o needs a value"},
      {{"-o", "-", "a.bmp", "a.bmp"}, "--output -: only one FILE can go to standard output"},
      {{"-o", (dir / "new.png").string(), "a.bmp", "a.bmp"},
       "--output: with several files, '" + (dir / "new.png").string() + "' must be an existing directory"},
  };
  for (const Case& c : cases) {
    const Converted r = run_convert(c.args, dir.path());
    EXPECT_EQ(r.exit_status, 2) << c.message;
    EXPECT_EQ(r.stderr_text.substr(0, r.stderr_text.find('\n')), "bmp16-convert: " + c.message);
    EXPECT_EQ(r.stdout_text, "");
  }
}

// -p best: every palette entry a register colour (shown as (c << 2) | (c >> 4)
// in the PNG), a 4-bit BMP that the viewer shows with the same registers and
// pixels as the PNG, every row drawn, the picture's height (the top 480 rows
// of a taller one), and the same bytes whatever the number of jobs. A 4-bit
// picture keeps its own colours, as with the other palettes.
TEST_F(ConvertTest, BestPaletteRoundTripsThroughTheViewer) {
  const fs::path out = dir / "out";
  fs::create_directories(out);
  // Dithered (the default) and undithered (-d none).
  for (const std::string name : {"photo24", "photo32", "gradient8", "tall24", "photo24 -d none", "gradient8 -d none"}) {
    SCOPED_TRACE(name);
    const bool undithered = name.ends_with(" -d none");
    const std::string in_file = (in() / (name.substr(0, name.find(' ')) + ".bmp")).string();
    const fs::path bmp = out / "back.bmp", png = out / "best.png";
    std::vector<std::string> best = {"-f", "-p", "best"};
    if (undithered) best.insert(best.end(), {"-d", "none"});
    const auto with = [&](std::vector<std::string> args, const fs::path& output) {
      args.insert(args.end(), {"-o", output.string(), in_file});
      return args;
    };
    ASSERT_EQ(run_convert(with(best, bmp), dir.path()).exit_status, 0);
    ASSERT_EQ(run_convert(with(best, png), dir.path()).exit_status, 0);
    const IndexedPng want = read_png(png);
    EXPECT_EQ(want.height, std::min(std::abs(pictures()[name.substr(0, name.find(' '))].height), 480));
    ASSERT_EQ(want.palette.size(), 16u);
    for (const auto& colour : want.palette) {
      for (std::uint8_t c : colour) EXPECT_EQ(c, ((c >> 2) << 2) | (c >> 6)) << int{c};
    }
    const RenderResult r = run_render(out, "back\\n");
    ASSERT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.png.palette, want.palette);
    int differing = 0;
    for (int y = 0; y < want.height; ++y) {
      for (int x = 0; x < 640; ++x) differing += r.png.at(x, y) != want.at(x, y);
    }
    EXPECT_EQ(differing, 0);
    // Not the viewer's drawing: the best palette differs from both of its own.
    for (const char* palette : {"standard", "optimized"}) {
      ASSERT_EQ(run_convert({"-f", "-p", palette, "-o", (out / "viewer.png").string(), in_file}, dir.path()).exit_status, 0);
      EXPECT_NE(read_png(out / "viewer.png").palette, want.palette) << palette;
    }
    // -d none is the best palette's own drawing without its dither.
    if (undithered) {
      ASSERT_EQ(run_convert({"-f", "-p", "best", "-o", (out / "dithered.png").string(), in_file}, dir.path()).exit_status, 0);
      EXPECT_NE(slurp(out / "dithered.png"), slurp(png));
    }
  }
  ASSERT_EQ(run_convert({"-f", "-p", "best", "-o", (out / "poster.png").string(), (in() / "poster4.bmp").string()}, dir.path()).exit_status, 0);
  ASSERT_EQ(run_convert({"-f", "-p", "standard", "-o", (out / "poster-s.png").string(), (in() / "poster4.bmp").string()}, dir.path()).exit_status, 0);
  EXPECT_EQ(slurp(out / "poster.png"), slurp(out / "poster-s.png"));
}

// The best palette's search is shared among the threads a file is given; its
// drawing must not depend on how many there are.
TEST_F(ConvertTest, BestPaletteDoesNotDependOnTheNumberOfJobs) {
  std::vector<std::string> files;
  // One picture: under ThreadSanitizer its search alone takes half a
  // minute at -j 1. With -j 2 and -j 3, two and three threads share it.
  files.push_back((in() / "photo24.bmp").string());
  std::map<std::string, std::string> first;
  for (const char* jobs : {"1", "2", "3"}) {
    const fs::path batch = dir / ("batch-" + std::string(jobs));
    fs::create_directories(batch);
    std::vector<std::string> args = {"-q", "-p", "best", "-j", jobs, "-o", batch.string()};
    args.insert(args.end(), files.begin(), files.end());
    ASSERT_EQ(run_convert(args, dir.path()).exit_status, 0);
    std::map<std::string, std::string> outputs;
    for (const auto& e : fs::directory_iterator(batch)) outputs[e.path().filename().string()] = slurp(e.path());
    EXPECT_EQ(outputs.size(), files.size());
    if (first.empty()) first = outputs;
    else EXPECT_TRUE(outputs == first) << "-j " << jobs;
  }
}

// Without -p the picture gets the best palette, unless the viewer's own
// drawing is asked for: with --screen or -d the default is the standard
// palette.
TEST_F(ConvertTest, TheDefaultPaletteIsBestUnlessTheViewersDrawingIsAskedFor) {
  const std::string photo = (in() / "photo24.bmp").string();
  const fs::path out = dir / "defaults";
  fs::create_directories(out);
  const auto converted = [&](std::vector<std::string> args, const std::string& name) {
    const std::string path = (out / name).string();
    args.insert(args.end(), {"-f", "-o", path, photo});
    EXPECT_EQ(run_convert(args, dir.path()).exit_status, 0) << name;
    return slurp(path);
  };
  const struct {
    std::vector<std::string> without_p, with_p;
  } cases[] = {
      {{}, {"-p", "best"}},
      {{"-d", "none"}, {"-p", "standard", "-d", "none"}},
      {{"--screen"}, {"--screen", "-p", "standard"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(converted(c.without_p, "default.png"), converted(c.with_p, "chosen.png")) << c.with_p[1];
  }
  EXPECT_NE(converted({}, "default.png"), converted({"-p", "standard"}, "standard.png"));
}

// Names reach the terminal with their control characters escaped; --screen
// needs a name that the viewer's prompt can open.
TEST_F(ConvertTest, NamesAreShownSafelyAndScreenNeedsATypeableName) {
  const std::string escape_name = (in() / "x\x1b[2J.bmp").string();
  const Converted missing = run_convert({escape_name}, dir.path());
  EXPECT_EQ(missing.exit_status, 1);
  const std::string shown = (in() / "x?[2J.bmp").string();
  EXPECT_EQ(missing.stderr_text, "bmp16-convert: " + shown + ": Error 53 while opening '" + shown + "'\n");

  fs::copy_file(in() / "small8.bmp", in() / "small\x01.bmp");
  fs::copy_file(in() / "small8.bmp", in() / "a, b.bmp");
  const std::string control = (in() / "small\x01.bmp").string(), comma = (in() / "a, b.bmp").string();
  const Converted screen = run_convert({"--screen", control, comma}, dir.path());
  EXPECT_EQ(screen.exit_status, 1);
  EXPECT_EQ(screen.stderr_text, "bmp16-convert: " + (in() / "small?.bmp").string() +
                                    ": --screen: the viewer's name prompt cannot take this name (it must hold no "
                                    "control characters and be no more than a line)\n");
  // The quoted name opens the file with the comma: its screen shows it typed so.
  const RenderResult r = run_render(in(), "\"a, b.bmp\"\\nSDN");
  const IndexedPng whole = read_png(in() / "a, b-16.png");
  ASSERT_EQ(whole.pixels.size(), 640u * 480u);
  ASSERT_EQ(r.png.pixels.size(), 640u * 480u);
  const auto [skip_from, skip_to] = free_space_rows(r);
  int differ = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640 && (y < skip_from || y >= skip_to); ++x) differ += whole.at(x, y) != r.png.at(x, y);
  }
  EXPECT_EQ(differ, 0);
  // Without --screen any name is converted.
  EXPECT_EQ(run_convert({control}, dir.path()).exit_status, 0);
  EXPECT_EQ(read_png(in() / "small\x01-16.png").height, 64);
}

}  // namespace
}  // namespace bmp16::testing
