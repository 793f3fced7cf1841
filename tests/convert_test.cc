// bmp16-convert run as a user runs it, checked against bmp16-render's
// screen of the same run: every picture and every option gives the pixels
// and registers the viewer shows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "tests/bmp_builder.h"
#include "tests/render_runner.h"
#include "tests/temp_dir.h"
#include "tools/sample_pictures.h"

namespace bmp16::testing {
namespace {

namespace fs = std::filesystem;

struct Converted {
  int exit_status = -1;
  std::string stderr_text;
  std::string stdout_text;
};

Converted run_convert(const std::vector<std::string>& args, const fs::path& scratch) {
  std::vector<std::string> all = {BMP16_CONVERT};
  all.insert(all.end(), args.begin(), args.end());
  Converted c;
  c.exit_status = run_process(all, (scratch / "convert-stderr.txt").string(), (scratch / "convert-stdout.txt").string());
  c.stderr_text = slurp(scratch / "convert-stderr.txt");
  c.stdout_text = slurp(scratch / "convert-stdout.txt");
  return c;
}

IndexedPng read_png(const fs::path& path) {
  IndexedPng png;
  std::string error;
  EXPECT_TRUE(read_indexed_png(path.string(), png, error)) << path << ": " << error;
  return png;
}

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

}  // namespace
}  // namespace bmp16::testing
