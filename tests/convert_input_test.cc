// bmp16-convert on pictures of other formats and sizes, made at test time
// with Debian's tools (ImageMagick's convert, libvips), and on inputs that
// are not what their names say or that change while they are converted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/bmp_builder.h"
#include "tests/convert_runner.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace bmp16::testing {
namespace {

namespace fs = std::filesystem;

// A picture of any size, as its maker means it: pixel (x, y) from the top.
struct Picture {
  int width = 0, height = 0;
  std::function<Rgb(int x, int y)> at;
};

// As a binary PPM, which every tool reads: the tools then make the format
// under test from it.
void write_ppm(const fs::path& path, const Picture& p) {
  std::string header = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const Rgb c = p.at(x, y);
      bytes.insert(bytes.end(), {c.red, c.green, c.blue});
    }
  }
  write_file(path, bytes);
}

// The same picture scaled k times, each pixel a k x k square, centred on
// black bars in a 24-bit bitmap 640 pixels wide: what the viewer is given of
// a pixel-art picture.
std::vector<std::uint8_t> nearest_bitmap(const Picture& p, int k) {
  const int w = p.width * k, h = p.height * k, left = (640 - w) / 2;
  BmpLayout b;
  b.height = h;
  b.pixels = rows_24bit(h, [&](int x, int row_from_bottom) {
    const int y = h - 1 - row_from_bottom;
    if (x < left || x >= left + w) return Rgb{0, 0, 0};
    return p.at((x - left) / k, y / k);
  });
  return build_bmp(b);
}

bool run_shell(const fs::path& dir, const std::string& command) {
  const std::string line = "cd '" + dir.string() + "' && " + command;
  return run_process({"/bin/sh", "-c", line}, (dir / "tool-stderr.txt").string()) == 0;
}

bool have_tool(const std::string& tool) {
  return run_process({"/bin/sh", "-c", "command -v " + tool + " >/dev/null"}, "/dev/null") == 0;
}

// Sprites and flat pictures, with no black at their edges.
const Picture kSprite{16, 16, [](int x, int y) {
                        if (x == y || x + y == 15) return Rgb{255, 255, 255};
                        return Rgb{static_cast<std::uint8_t>(x < 8 ? 255 : 0), static_cast<std::uint8_t>(y < 8 ? 255 : 0),
                                   static_cast<std::uint8_t>((x / 4 + y / 4) % 2 ? 255 : 128)};
                      }};
const Picture kTiles{160, 120, [](int x, int y) {
                       const bool a = (x / 10 + y / 10) % 2 == 0;
                       return a ? Rgb{255, 255, 0} : Rgb{0, 0, 255};
                     }};
const Picture kScreenShot{320, 200, [](int x, int y) {
                            return (x / 40) % 2 == (y / 25) % 2 ? Rgb{255, 255, 255} : Rgb{255, 0, 0};
                          }};
// Four quadrants: red, green at the top; blue, white below. Turned any way,
// it shows which way it was turned.
const Picture kQuadrants{200, 150, [](int x, int y) {
                           if (y < 75) return x < 100 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
                           return x < 100 ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
                         }};
const Picture kLight{300, 200, [](int x, int y) {
                       return Rgb{static_cast<std::uint8_t>(150 + x % 100), static_cast<std::uint8_t>(150 + y % 100), 200};
                     }};

std::array<std::uint8_t, 3> colour_at(const IndexedPng& png, int x, int y) { return png.palette.at(png.at(x, y)); }

enum Colour { kRed, kGreen, kBlue, kWhite, kBlack };
bool looks(const std::array<std::uint8_t, 3>& c, Colour want) {
  const int r = c[0], g = c[1], b = c[2];
  switch (want) {
    case kRed: return r > 150 && g < 80 && b < 80;
    case kGreen: return g > 100 && r < 80 && b < 80;
    case kBlue: return b > 100 && r < 80 && g < 80;
    case kWhite: return r > 200 && g > 200 && b > 200;
    case kBlack: return r == 0 && g == 0 && b == 0;
  }
  return false;
}

// The quadrants' colours where the upright picture has them, inside its
// `left` .. `left + width` columns.
void expect_quadrants(const IndexedPng& png, int left, int width, std::array<Colour, 4> tl_tr_bl_br) {
  const int xs[2] = {left + width / 4, left + width * 3 / 4}, ys[2] = {png.height / 4, png.height * 3 / 4};
  for (int i = 0; i < 4; ++i) {
    const auto c = colour_at(png, xs[i % 2], ys[i / 2]);
    EXPECT_TRUE(looks(c, tl_tr_bl_br[i])) << "quadrant " << i << ": " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
  }
}

// A JPEG of `p` whose orientation tag says how to turn it upright, written
// by libvips (ImageMagick's convert writes no orientation tag).
bool write_oriented_jpeg(const fs::path& dir, const Picture& p, int orientation) {
  static const bool started = VIPS_INIT("bmp16_convert_e2e_tests") == 0;
  if (!started) return false;
  write_ppm(dir / "source.ppm", p);
  VipsImage* in = vips_image_new_from_file((dir / "source.ppm").c_str(), nullptr);
  if (!in) return false;
  VipsImage* copy = nullptr;
  bool ok = vips_copy(in, &copy, nullptr) == 0;
  if (ok) {
    vips_image_set_int(copy, VIPS_META_ORIENTATION, orientation);
    ok = vips_jpegsave(copy, (dir / "in.jpg").c_str(), "Q", 95, nullptr) == 0;
  }
  if (copy) g_object_unref(copy);
  g_object_unref(in);
  return ok;
}

// A PNG of a header alone that claims `width` x `height` pixels, with no
// pixel data: a picture that would take gigabytes decoded.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(size >> s));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(crc >> s));
  };
  std::vector<std::uint8_t> ihdr;
  for (std::uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
  }
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  chunk("IHDR", ihdr);
  // The start of its rows: zeros, compressed to a few bytes.
  std::vector<std::uint8_t> zeros(4096, 0), packed(compressBound(4096));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  compress(packed.data(), &packed_size, zeros.data(), static_cast<uLong>(zeros.size()));
  packed.resize(packed_size);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

struct FormatCase {
  const char* name;
  const char* tool;   // what making the input needs ("" for nothing)
  const char* file;   // the input's name
  std::function<bool(const fs::path& dir)> make;
  std::vector<std::string> options;  // after -p standard -d none
  int status = 0;
  int height = 0;        // of the output, 640 wide; 0: none written
  int left = 0;          // the bars' width on the left (the right one is what the picture leaves)
  int width = 640;       // the picture's width between the bars
  std::string message;   // standard error holds this ("" for nothing)
  std::function<void(const IndexedPng& png, const fs::path& dir)> check;
};

std::function<bool(const fs::path&)> from_ppm(const Picture& p, const std::string& command) {
  return [p, command](const fs::path& dir) {
    write_ppm(dir / "source.ppm", p);
    return run_shell(dir, command);
  };
}

std::function<bool(const fs::path&)> shell(const std::string& command) {
  return [command](const fs::path& dir) { return run_shell(dir, command); };
}

std::function<bool(const fs::path&)> bytes(std::vector<std::uint8_t> b) {
  return [b](const fs::path& dir) {
    write_file(dir / "in", b);
    return true;
  };
}

// The pixels of a whole-number enlargement are those the viewer draws of
// the enlarged picture given to it as a bitmap.
std::function<void(const IndexedPng&, const fs::path&)> same_as_nearest(const Picture& p, int k) {
  return [p, k](const IndexedPng& png, const fs::path& dir) {
    write_file(dir / "nearest.bmp", nearest_bitmap(p, k));
    ASSERT_EQ(run_convert({"-p", "standard", "-d", "none", (dir / "nearest.bmp").string()}, dir).exit_status, 0);
    const IndexedPng want = read_png(dir / "nearest-16.png");
    EXPECT_EQ(png.palette, want.palette);
    EXPECT_TRUE(png.pixels == want.pixels);
  };
}

const std::string kPngMessage = "not a picture it can read (";

const FormatCase kFormatCases[] = {
    {"PngPixelArt", "convert", "in.png", from_ppm(kSprite, "convert source.ppm in.png"), {}, 0, 480, 80, 480, "",
     same_as_nearest(kSprite, 30)},
    {"Png16Bit", "convert", "in.png", shell("convert -size 800x600 gradient:red-blue -depth 16 in.png"), {}, 0, 480, 0,
     640, "", nullptr},
    {"PngGrey", "convert", "in.png", shell("convert -size 300x400 gradient:white-gray60 -colorspace Gray in.png"), {},
     0, 480, 140, 360, "", nullptr},
    {"PngPalette", "convert", "in.png", shell("convert -size 1000x250 gradient:yellow-green -colors 64 PNG8:in.png"),
     {}, 0, 160, 0, 640, "", nullptr},
    {"PngAlphaOnWhite", "convert", "in.png",
     shell("convert -size 200x200 xc:none -fill red -draw 'rectangle 0,0 99,199' in.png"), {}, 0, 480, 80, 480, "",
     [](const IndexedPng& png, const fs::path&) {
       EXPECT_TRUE(looks(colour_at(png, 200, 240), kRed));
       EXPECT_TRUE(looks(colour_at(png, 440, 240), kWhite));
     }},
    {"PngAlphaOnAColour", "convert", "in.png",
     shell("convert -size 200x200 xc:none -fill red -draw 'rectangle 0,0 99,199' in.png"), {"--background", "#00f"}, 0,
     480, 80, 480, "", [](const IndexedPng& png, const fs::path&) { EXPECT_TRUE(looks(colour_at(png, 440, 240), kBlue)); }},
    {"JpegBaseline", "convert", "in.jpg", shell("convert -size 4000x3000 gradient:white-gray40 -quality 90 in.jpg"), {},
     0, 480, 0, 640, "", nullptr},
    {"JpegProgressive", "convert", "in.jpg",
     shell("convert -size 1000x1500 gradient:white-gray40 -interlace JPEG -quality 90 in.jpg"), {}, 0, 480, 160, 320,
     "", nullptr},
    {"JpegCmyk", "convert", "in.jpg", from_ppm(kQuadrants, "convert source.ppm -colorspace CMYK -quality 95 in.jpg"), {},
     0, 480, 0, 640, "",
     [](const IndexedPng& png, const fs::path&) { expect_quadrants(png, 0, 640, {kRed, kGreen, kBlue, kWhite}); }},
    // Stored 200 x 150, tagged to be turned a quarter clockwise (6) or
    // anticlockwise (8): upright 150 x 200, fitted 360 x 480.
    {"JpegTurnedClockwise", "", "in.jpg", [](const fs::path& dir) { return write_oriented_jpeg(dir, kQuadrants, 6); },
     {}, 0, 480, 140, 360, "",
     [](const IndexedPng& png, const fs::path&) { expect_quadrants(png, 140, 360, {kBlue, kRed, kWhite, kGreen}); }},
    {"JpegTurnedAnticlockwise", "", "in.jpg", [](const fs::path& dir) { return write_oriented_jpeg(dir, kQuadrants, 8); },
     {}, 0, 480, 140, 360, "",
     [](const IndexedPng& png, const fs::path&) { expect_quadrants(png, 140, 360, {kGreen, kWhite, kRed, kBlue}); }},
    {"GifPixelArt", "convert", "in.gif", from_ppm(kTiles, "convert source.ppm in.gif"), {}, 0, 480, 0, 640, "",
     same_as_nearest(kTiles, 4)},
    {"GifAnimated", "convert", "in.gif", shell("convert -delay 10 -size 64x48 xc:red xc:lime xc:blue in.gif"), {}, 0,
     480, 0, 640, "in.gif: warning: it holds 3 frames (an animation) or pages: only the first is converted\n",
     [](const IndexedPng& png, const fs::path&) { EXPECT_TRUE(looks(colour_at(png, 320, 240), kRed)); }},
    {"WebP", "convert", "in.webp", shell("convert -size 700x500 gradient:orange-purple in.webp"), {}, 0, 457, 0, 640, "",
     nullptr},
    {"WebPAnimated", "convert", "in.webp", shell("convert -delay 10 -size 64x48 xc:red xc:lime xc:blue in.webp"), {}, 0,
     480, 0, 640, "in.webp: warning: it holds 3 frames (an animation) or pages: only the first is converted\n",
     [](const IndexedPng& png, const fs::path&) { EXPECT_TRUE(looks(colour_at(png, 320, 240), kRed)); }},
    {"Tiff", "convert", "in.tiff", shell("convert -size 641x480 gradient:cyan-magenta in.tiff"), {}, 0, 479, 0, 640, "",
     nullptr},
    {"Avif", "convert", "in.avif", shell("convert -size 300x200 gradient:red-blue in.avif"), {}, 0, 427, 0, 640, "",
     nullptr},
    {"Bmp320Wide", "convert", "in.bmp", from_ppm(kScreenShot, "convert source.ppm -type TrueColor BMP3:in.bmp"), {}, 0,
     400, 0, 640, "", same_as_nearest(kScreenShot, 2)},
    {"Bmp641Wide", "convert", "in.bmp", shell("convert -size 641x100 gradient:red-yellow -type TrueColor BMP3:in.bmp"),
     {}, 0, 100, 0, 640, "", nullptr},
    {"Bmp4000Wide", "convert", "in.bmp", shell("convert -size 4000x3000 gradient:red-yellow -type TrueColor BMP3:in.bmp"),
     {}, 0, 480, 0, 640, "", nullptr},
    {"FillCutsTheSides", "convert", "in.png", from_ppm(kLight, "convert source.ppm in.png"), {"--fill"}, 0, 480, 0, 640,
     "",
     [](const IndexedPng& png, const fs::path&) {
       for (int y : {0, 479}) {
         for (int x : {0, 639}) EXPECT_FALSE(looks(colour_at(png, x, y), kBlack)) << x << "," << y;
       }
     }},
    {"BestPaletteOnAFittedPicture", "convert", "in.png", from_ppm(kLight, "convert source.ppm in.png"), {"-p", "best"},
     0, 427, 0, 640, "", nullptr},
    {"ScreenOfAFittedPicture", "convert", "in.png", from_ppm(kLight, "convert source.ppm in.png"),
     {"--screen", "-p", "optimized"}, 0, 480, 0, 640, "", nullptr},
    {"FillWithAThread", "vips", "in.png", shell("vips black in.png 30000 1"), {"--fill"}, 1, 0, 0, 0,
     "in.png: not converted: it is 30000 x 1 pixels, too long and thin to fill the screen\n", nullptr},
    {"CorruptPng", "", "in", bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'r', 'u', 'b', 'b', 'i', 's', 'h'}), {},
     1, 0, 0, 0, kPngMessage, nullptr},
    {"EmptyFile", "", "in", bytes({}), {}, 1, 0, 0, 0, "in: not a picture it can read (no decoder knows its format)\n",
     nullptr},
    {"DecompressionBomb", "", "in", bytes(png_claiming(30000, 30000)), {}, 1, 0, 0, 0,
     "in: not converted: it is 30000 x 30000 pixels, more than 100 megapixels\n", nullptr},
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ConvertFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ConvertFormats, SizePlacementAndPixels) {
  const FormatCase& c = GetParam();
  if (*c.tool && !have_tool(c.tool)) GTEST_SKIP() << c.tool << " is not installed (tools/deps/build.txt)";
  TempDir dir;
  if (!c.make(dir.path())) GTEST_SKIP() << "the tools could not make the picture: " << slurp(dir / "tool-stderr.txt");
  std::vector<std::string> args = {"-p", "standard", "-d", "none"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back((dir / c.file).string());
  const Converted r = run_convert(args, dir.path());
  EXPECT_EQ(r.exit_status, c.status) << r.stderr_text;
  if (c.message.empty()) {
    EXPECT_EQ(r.stderr_text, "");
  } else {
    EXPECT_NE(r.stderr_text.find(c.message), std::string::npos) << r.stderr_text;
  }
  const fs::path out = dir / (fs::path(c.file).stem().string() + "-16.png");
  if (c.height == 0) {
    EXPECT_FALSE(fs::exists(out));
    return;
  }
  const IndexedPng png = read_png(out);
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, c.height);
  // The bars are the screen's black; the picture between them is not.
  int bar_pixels_not_black = 0, edge_pixels_black = 0;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool bar = x < c.left || x >= c.left + c.width;
      const bool black = looks(colour_at(png, x, y), kBlack);
      bar_pixels_not_black += bar && !black;
      edge_pixels_black += (x == c.left || x == c.left + c.width - 1) && black;
    }
  }
  EXPECT_EQ(bar_pixels_not_black, 0);
  if (c.left > 0) {
    EXPECT_EQ(edge_pixels_black, 0);
  }
  if (c.check) c.check(png, dir.path());
}

INSTANTIATE_TEST_SUITE_P(Pictures, ConvertFormats, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& row) { return std::string(row.param.name); });

Rgb card(int x, int row) {
  return {static_cast<std::uint8_t>(x * 255 / 639), static_cast<std::uint8_t>((row * 7 + x / 3) % 256),
          static_cast<std::uint8_t>(200 - (x + row) % 150)};
}

std::vector<std::uint8_t> card_bitmap(int variant) {
  BmpLayout b;
  b.pixels = rows_24bit(480, [variant](int x, int row) {
    const Rgb c = card(x, row);
    return variant == 0 ? c : Rgb{c.blue, static_cast<std::uint8_t>(255 - c.red), c.green};
  });
  return build_bmp(b);
}

// An output whose name opens the input, in another spelling (the input is
// found ignoring case, as the viewer finds it) or through a link, is never
// written, whatever the options.
TEST(ConvertInput, AnOutputThatOpensTheInputIsNeverWritten) {
  const std::vector<std::vector<std::string>> option_sets = {
      {"-p", "standard"}, {"-p", "optimized"}, {"--screen"}, {"-d", "none"}, {"-F", "png"}, {"-p", "best"}};
  for (const auto& options : option_sets) {
    SCOPED_TRACE(options[0] + " " + options[1 % options.size()]);
    TempDir dir;
    write_file(dir / "x.bmp", card_bitmap(0));
    const std::string before = slurp(dir / "x.bmp");
    fs::create_symlink("x.bmp", dir / "link.bmp");
    for (const std::string output : {"x.bmp", "link.bmp"}) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"-f", "-o", (dir / output).string(), (dir / "X.BMP").string()});
      const Converted c = run_convert(args, dir.path());
      EXPECT_EQ(c.exit_status, 1) << output;
      EXPECT_EQ(c.stderr_text, "bmp16-convert: " + (dir / "X.BMP").string() + ": its output '" +
                                   (dir / output).string() + "' is one of the files to convert; nothing written\n");
      EXPECT_TRUE(slurp(dir / "x.bmp") == before) << "the input was written";
    }
    // Into another file it is converted, read once, from the file it found.
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-o", (dir / "out.png").string(), (dir / "X.BMP").string()});
    EXPECT_EQ(run_convert(args, dir.path()).exit_status, 0);
    EXPECT_TRUE(fs::exists(dir / "out.png"));
  }
}

// Runs bmp16-convert on `input`, and the moment it first opens it puts
// `replacement` in its place. The exit status, or -1 when it had not ended
// after five minutes (it is then killed): a conversion takes a second, or
// a minute under ThreadSanitizer on a busy machine; one that waits on the
// pipe never ends.
int convert_while_replacing(const std::vector<std::string>& args, const fs::path& input, const fs::path& replacement,
                            const fs::path& scratch) {
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, input.c_str(), IN_OPEN) < 0) return -2;
  std::vector<std::string> all = {BMP16_CONVERT};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, (scratch / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -2;
  pollfd p{watch, POLLIN, 0};
  if (poll(&p, 1, 30'000) == 1) std::rename(replacement.c_str(), input.c_str());
  ::close(watch);
  int status = 0;
  for (int waited = 0; waited < 30000; ++waited) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// The input is read from the one file opened at the start: a pipe or
// another file put in its place meanwhile changes nothing (the best palette
// read the picture again by its name, and waited on the pipe for ever or
// drew the other file's rows under the first file's header).
TEST(ConvertInput, AnInputReplacedWhileItIsConvertedIsReadAsItWasOpened) {
  for (const char* replacement : {"pipe", "other file"}) {
    SCOPED_TRACE(replacement);
    TempDir dir;
    fs::create_directories(dir / "reference");
    write_file(dir / "reference" / "x.bmp", card_bitmap(0));
    ASSERT_EQ(run_convert({(dir / "reference" / "x.bmp").string()}, dir.path()).exit_status, 0);
    write_file(dir / "x.bmp", card_bitmap(0));
    if (std::string(replacement) == "pipe") {
      ASSERT_EQ(mkfifo((dir / "new").c_str(), 0600), 0);
    } else {
      write_file(dir / "new", card_bitmap(1));
    }
    const int status = convert_while_replacing({"-p", "best", (dir / "x.bmp").string()}, dir / "x.bmp", dir / "new", dir.path());
    EXPECT_EQ(status, 0) << slurp(dir / "stderr.txt");
    EXPECT_EQ(slurp(dir / "stderr.txt"), "");
    EXPECT_TRUE(slurp(dir / "x-16.png") == slurp(dir / "reference" / "x-16.png"));
  }
}

}  // namespace
}  // namespace bmp16::testing
