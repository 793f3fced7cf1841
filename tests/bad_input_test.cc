// Files from anywhere, run end to end through bmp16-render: every refusal,
// cut files, odd heights, widths, positions and colour counts, and names that
// are not regular files. Each case states the console rows from the typed
// name on, the exit status, the registers and what the screen must show,
// as the viewer's rules give them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "tests/bmp_builder.h"
#include "tests/render_runner.h"
#include "tests/temp_dir.h"

namespace bmp16::testing {
namespace {

using Registers = std::vector<std::array<int, 3>>;
using ScreenCheck = std::function<void(const IndexedPng&)>;

// The console rows from the one holding the typed name ("? ...") on.
std::vector<std::string> rows_from_prompt(const RenderResult& r) {
  for (std::size_t i = 0; i < r.text.size(); ++i) {
    if (r.text[i].rfind("? ", 0) == 0) return {r.text.begin() + static_cast<std::ptrdiff_t>(i), r.text.end()};
  }
  return {};
}

// Nothing but text: every pixel is the background or a glyph.
void only_text(const IndexedPng& png) {
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_TRUE(png.at(x, y) == 0 || png.at(x, y) == 15) << x << "," << y;
  }
}

// The swatch row, and nothing but text below it.
void swatches_over_text(const IndexedPng& png) {
  for (int i = 0; i < 16; ++i) ASSERT_EQ(png.at(40 * i + 20, 20), i) << "swatch " << i;
  for (int y = 40; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_TRUE(png.at(x, y) == 0 || png.at(x, y) == 15) << x << "," << y;
  }
}

ScreenCheck every_pixel(int index) {
  return [index](const IndexedPng& png) {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) ASSERT_EQ(png.at(x, y), index) << x << "," << y;
    }
  };
}

// An 8-bit picture whose colour table is black and red, `stored` rows of red
// (index 1) over a header of the given height.
BmpLayout red_rows(int height, int stored) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = height;
  bmp.color_table = {{0, 0, 0}, {255, 0, 0}};
  bmp.pixels.assign(kRowBytes8 * static_cast<std::size_t>(stored), 1);
  return bmp;
}

std::vector<std::uint8_t> with_u32(std::vector<std::uint8_t> file, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  return file;
}

// A number as the console writes it (sign position, digits, one blank).
std::string num(std::int64_t n) {
  std::string s = n < 0 ? "" : " ";
  s += std::to_string(n);
  s += ' ';
  return s;
}

// The dimensions line.
std::string dims(std::int64_t width, std::int64_t height, std::int64_t bits) {
  std::string line = num(width) + "x" + num(height) + "x" + num(bits);
  line.pop_back();  // rows are compared without trailing blanks
  return line;
}

// "Colors on palette: " and n.
std::string colours_line(std::int64_t n) {
  std::string line = "Colors on palette: " + num(n);
  line.pop_back();
  return line;
}

std::vector<std::string> accepted_8bit(std::int64_t height, std::int64_t colours, char palette, char dither) {
  std::vector<std::string> rows = {"? x", "--- x.BMP ---", dims(640, height, 8), colours_line(colours),
                                   std::string("Palette: (S)tandard (O)ptimized ? ") + palette,
                                   std::string("Dither: (N)one (D)iffusion ? ") + dither};
  if (dither == 'D') rows.push_back("Bleeding: (N)ormal (R)educed ? N");
  return rows;
}

std::string keys_for(char palette, char dither) {
  std::string keys = std::string("x\\n") + palette + dither;
  return dither == 'D' ? keys + "N" : keys;
}

struct Case {
  std::string name;
  std::function<void(const std::filesystem::path& dir)> make;  // writes the directory's entries
  std::string keys;
  std::vector<std::string> rows;  // from the typed name on
  int exit_status;
  Registers registers;  // empty: not checked
  ScreenCheck screen;   // empty: not checked
};

std::function<void(const std::filesystem::path&)> file_of(std::vector<std::uint8_t> bytes) {
  return [bytes](const std::filesystem::path& dir) { write_file(dir / "x.bmp", bytes); };
}
std::function<void(const std::filesystem::path&)> file_of(const BmpLayout& bmp) { return file_of(build_bmp(bmp)); }

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir.path());
    RenderResult r = run_render(dir.path(), c.keys);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(rows_from_prompt(r), c.rows);
    if (!c.registers.empty()) {
      ASSERT_EQ(r.png.palette.size(), 16u);
      for (std::size_t i = 0; i < 16; ++i) {
        const auto& want = c.registers[i];
        std::array<std::uint8_t, 3> eight;  // 6-bit components as the PNG widens them
        for (int k = 0; k < 3; ++k) eight[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((want[static_cast<std::size_t>(k)] << 2) | (want[static_cast<std::size_t>(k)] >> 4));
        EXPECT_EQ(r.png.palette[i], eight) << "register " << i;
      }
    }
    ASSERT_EQ(r.png.width, 640);
    if (c.screen) c.screen(r.png);
  }
}

TEST(BadInput, HeaderRefusalsEndAtOnceWithTheirMessage) {
  std::vector<Case> cases;
  auto refused = [&](std::string name, BmpLayout bmp, std::vector<std::string> lines) {
    std::vector<std::string> rows = {"? x", "--- x.BMP ---"};
    rows.insert(rows.end(), lines.begin(), lines.end());
    cases.push_back({std::move(name), file_of(bmp), "x\\n", rows, 0, default_registers(), only_text});
  };
  BmpLayout bmp = red_rows(480, 1);
  for (auto sig : {std::array<char, 2>{'b', 'm'}, std::array<char, 2>{'B', 'A'}, std::array<char, 2>{'M', 'B'}}) {
    BmpLayout b = bmp;
    b.signature = sig;
    refused(std::string("signature ") + sig[0] + sig[1], b, {"Invalid .BMP file"});
  }
  for (std::int32_t width : {641, -640, 639, 0}) {
    BmpLayout b = bmp;
    b.width = width;
    refused("width " + std::to_string(width), b, {dims(width, 480, 8), "For now only 640 pixels width is supported."});
  }
  for (std::uint16_t bits : {0, 1, 2, 16, 64}) {
    BmpLayout b = bmp;
    b.bits_per_pixel = bits;
    refused("bits " + std::to_string(bits), b, {dims(640, 480, bits), "Unsupported Bpp"});
  }
  run_cases(cases);
}

TEST(BadInput, AFileCutAnywhereInItsHeaderReadsTheMissingBytesAsZero) {
  // A 640 x 480 8-bit header with 16 colours; cut at every length 0..54.
  BmpLayout bmp = red_rows(480, 0);
  bmp.colors_used = 16;
  const std::vector<std::uint8_t> whole = build_bmp(bmp);
  std::vector<Case> cases;
  for (std::size_t length = 0; length <= 54; ++length) {
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    // What the fields read as: whole bytes up to the cut, then zeros.
    auto field = [&](std::size_t at, int bytes) {
      std::int64_t v = 0;
      for (int i = bytes - 1; i >= 0; --i) v = v * 256 + (at + static_cast<std::size_t>(i) < length ? whole[at + static_cast<std::size_t>(i)] : 0);
      return v;
    };
    const std::int64_t width = field(18, 4), height = field(22, 4), bits = field(28, 2), colours = field(46, 4);
    std::vector<std::string> rows = {"? x", "--- x.BMP ---"};
    Case c{"cut at " + std::to_string(length), file_of(cut), "x\\nSN", {}, 0, default_registers(), only_text};
    if (length < 2) {
      rows.push_back("Invalid .BMP file");
    } else {
      rows.push_back(dims(width, height, bits));
      if (width != 640) {
        rows.push_back("For now only 640 pixels width is supported.");
      } else if (bits != 8) {
        rows.push_back("Unsupported Bpp");
      } else {
        // Accepted: no colour table and no rows in the file, so the whole
        // picture is colour-table entry 0 read as black, drawn over everything.
        std::vector<std::string> acc = accepted_8bit(height, colours == 16 ? 16 : 256, 'S', 'N');
        rows.insert(rows.end(), acc.begin() + 3, acc.end());
        c.registers = standard_registers();
        c.screen = every_pixel(0);
      }
    }
    c.rows = rows;
    cases.push_back(std::move(c));
  }
  run_cases(cases);
}

TEST(BadInput, AFileCutInTheMiddleOfARowDrawsZerosFromThere) {
  BmpLayout bmp = red_rows(480, 480);
  bmp.truncate_to = default_pixel_offset(bmp) + 10 * kRowBytes8 + 320;  // half of row 10 is stored
  run_cases({{"cut in row 10", file_of(bmp), keys_for('S', 'N'), accepted_8bit(480, 2, 'S', 'N'), 0,
              standard_registers(), [](const IndexedPng& png) {
                // Row r of the file is drawn at y = 479 - r; red is screen colour 12.
                EXPECT_EQ(png.at(0, 479), 12);
                EXPECT_EQ(png.at(639, 470), 12);
                EXPECT_EQ(png.at(319, 469), 12);
                EXPECT_EQ(png.at(320, 469), 0);
                EXPECT_EQ(png.at(639, 469), 0);
                EXPECT_EQ(png.at(0, 468), 0);
                EXPECT_EQ(png.at(0, 0), 0);
              }}});
}

TEST(BadInput, HeightsDrawFromTheLow16BitsOfHeightMinus1) {
  std::vector<Case> cases;
  struct Height {
    std::int32_t height;
    int first_drawn;  // wrap16(height - 1), or below 0 for nothing
  } heights[] = {{0, -1},       {-1, -2},       {-480, -481},   {1, 0},
                 {2, 1},        {32768, 32767}, {65536 + 480, 479}, {2147483647, -2}};
  for (const Height& h : heights) {
    // Two stored rows of red (screen colour 12), the rest past the end of the file.
    ScreenCheck screen = [first = h.first_drawn](const IndexedPng& png) {
      for (int y = 0; y < 480; ++y) {
        const int expected = y <= first ? (first - y < 2 ? 12 : 0) : (y < 40 ? 15 : 0);  // swatch 15 at x = 639
        ASSERT_EQ(png.at(639, y), expected) << "y " << y;
      }
    };
    cases.push_back({"height " + std::to_string(h.height), file_of(red_rows(h.height, 2)), keys_for('S', 'N'),
                     accepted_8bit(h.height, 2, 'S', 'N'), 0, standard_registers(), screen});
  }
  // The largest height with the optimized palette: 2147483647 rows counted,
  // index 0 first met in row 2 (0 %); red and black survive; nothing drawn.
  std::vector<std::string> rows = accepted_8bit(2147483647, 2, 'O', 'N');
  rows.insert(rows.end(), {"Counting Colors:  2", " 0 %"});
  Registers black(16, {0, 0, 0});
  black[1] = {63, 0, 0};
  cases.push_back({"height 2147483647, optimized", file_of(red_rows(2147483647, 2)), keys_for('O', 'N'), rows, 0,
                   black, swatches_over_text});
  run_cases(cases);
}

TEST(BadInput, PositionsThatAreNotPositiveAreFailure63) {
  const BmpLayout bmp = red_rows(480, 2);
  const std::vector<std::uint8_t> file = build_bmp(bmp);
  auto failed = [](std::vector<std::string> rows, const std::string& where) {
    rows.push_back("Bad record number in " + where);
    return rows;
  };
  const std::vector<std::string> sn = accepted_8bit(480, 2, 'S', 'N');
  const std::vector<std::string> on = accepted_8bit(480, 2, 'O', 'N');
  std::vector<Case> cases;
  for (std::uint32_t offset : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u}) {
    // The standard palette and the swatches come first; the drawing fails.
    cases.push_back({"PixelOffset " + std::to_string(offset), file_of(with_u32(file, 10, offset)), keys_for('S', 'N'),
                     failed(sn, "seek_pixel_rows"), 255, standard_registers(), swatches_over_text});
    // The optimizer positions the file first.
    cases.push_back({"PixelOffset " + std::to_string(offset) + ", optimized", file_of(with_u32(file, 10, offset)),
                     keys_for('O', 'N'), failed(on, "seek_pixel_rows"), 255, default_registers(), only_text});
  }
  for (std::uint32_t info : {0xFFFFFFF1u /* -15 */, 0xFFFFFFF0u /* -16 */, 0x7FFFFFFFu, 0x7FFFFFF1u}) {
    cases.push_back({"InfoSize " + std::to_string(static_cast<std::int32_t>(info)), file_of(with_u32(file, 14, info)),
                     keys_for('S', 'N'), failed(sn, "read_colour_table"), 255, default_registers(), only_text});
  }
  // Beyond the end of the file: zero bytes, no failure. A colour table of
  // zeros maps every index to black; rows of zeros are index 0.
  cases.push_back({"PixelOffset past the end", file_of(with_u32(file, 10, 1000000)), keys_for('S', 'N'), sn, 0,
                   standard_registers(), every_pixel(0)});
  cases.push_back({"InfoSize past the end", file_of(with_u32(file, 14, 1000000)), keys_for('S', 'D'),
                   accepted_8bit(480, 2, 'S', 'D'), 0, standard_registers(),
                   [](const IndexedPng& png) {
                     // Diffusion never draws the top row: the swatches stay there.
                     for (int y = 1; y < 480; ++y) ASSERT_EQ(png.at(100, y), 0) << y;
                     EXPECT_EQ(png.at(100, 0), 2);
                   }});
  // InfoSize -14: the colour table is read from the first byte of the file.
  cases.push_back({"InfoSize -14", file_of(with_u32(file, 14, 0xFFFFFFF2u)), keys_for('S', 'N'), sn, 0,
                   standard_registers(), nullptr});
  run_cases(cases);
}

TEST(BadInput, ColourCountsBecomeThePaletteColourCount) {
  std::vector<Case> cases;
  // 4-bit: a table of 16 distinct colours; registers 0..n-1 take them.
  BmpLayout four;
  four.bits_per_pixel = 4;
  four.height = 1;
  for (int i = 0; i < 16; ++i) four.color_table.push_back({static_cast<std::uint8_t>(16 * i), 4, static_cast<std::uint8_t>(255 - 16 * i)});
  four.pixels.assign(kRowBytes4, 0x55);  // register 5 everywhere, also when the count is below 6
  for (auto [count, n] : std::vector<std::pair<std::uint32_t, int>>{{0xFFFFFFFFu, -1}, {0, 16}, {1, 1}, {17, 16}, {300, 16}}) {
    BmpLayout b = four;
    b.colors_used = count;
    Registers regs = default_registers();
    for (int i = 0; i < n; ++i) regs[static_cast<std::size_t>(i)] = {4 * i, 1, (255 - 16 * i) / 4};
    cases.push_back({"4-bit count " + std::to_string(static_cast<std::int32_t>(count)), file_of(b), "x\\n",
                     {"? x", "--- x.BMP ---", dims(640, 1, 4), colours_line(n), "Any Key to render."},
                     0, regs, [](const IndexedPng& png) { EXPECT_EQ(png.at(0, 0), 5); EXPECT_EQ(png.at(639, 0), 5); }});
  }
  for (auto [count, n] : std::vector<std::pair<std::uint32_t, int>>{{0xFFFFFFFFu, -1}, {0, 256}, {1, 1}, {17, 17}, {300, 256}}) {
    BmpLayout b = red_rows(480, 2);
    b.colors_used = count;
    cases.push_back({"8-bit count " + std::to_string(static_cast<std::int32_t>(count)), file_of(b), keys_for('S', 'N'),
                     accepted_8bit(480, n, 'S', 'N'), 0,
                     standard_registers(), nullptr});
  }
  // Count -1 with the optimized palette: two indices counted, but no entry
  // takes part, so nothing survives and all 16 colours are black.
  BmpLayout none = red_rows(480, 2);
  none.colors_used = 0xFFFFFFFFu;
  std::vector<std::string> rows = accepted_8bit(480, -1, 'O', 'N');
  rows.insert(rows.end(), {"Counting Colors:  2", " 0 %"});
  cases.push_back({"8-bit count -1, optimized", file_of(none), keys_for('O', 'N'), rows, 0, Registers(16, {0, 0, 0}),
                   every_pixel(0)});
  run_cases(cases);
}

TEST(BadInput, PixelIndicesBeyondTheColourCount) {
  // Two colours in the table, every pixel index 255: entry 255 is read from
  // the bytes after the table, here pixel bytes 1012..1015, all 255: white.
  BmpLayout bmp = red_rows(480, 480);
  bmp.pixels.assign(bmp.pixels.size(), 255);
  // Diffusion takes the source from FilePalette, which the table never
  // filled beyond entry 1: black, drawn from y = 479 up to y = 1.
  run_cases({{"8-bit, index map", file_of(bmp), keys_for('S', 'N'), accepted_8bit(480, 2, 'S', 'N'), 0,
              standard_registers(), every_pixel(15)},
             {"8-bit, diffused", file_of(bmp), keys_for('S', 'D'), accepted_8bit(480, 2, 'S', 'D'), 0,
              standard_registers(), [](const IndexedPng& png) {
                for (int y = 1; y < 480; ++y) ASSERT_EQ(png.at(639, y), 0) << y;
                EXPECT_EQ(png.at(639, 0), 15);
              }}});
}

// A Unix socket bound at `path` (it stays after the descriptor is closed).
bool bind_socket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || path.string().size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path.c_str());
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return bound;
}

TEST(BadInput, NamesThatAreNotRegularFilesAreRefusedWithoutBlocking) {
  auto opening = [](const std::string& typed, const std::string& name, int code) {
    return std::vector<std::string>{"? " + typed, "Error " + std::to_string(code) + " while opening '" + name + "'"};
  };
  std::vector<Case> cases = {
      {"missing", [](const std::filesystem::path& d) { write_file(d / "other.bmp", {}); }, "x\\n",
       opening("x", "x.BMP", 53), 0, default_registers(), only_text},
      {"missing directory", [](const std::filesystem::path& d) { write_file(d / "other.bmp", {}); }, "nodir/x\\n",
       opening("nodir/x", "nodir/x.BMP", 76), 0, default_registers(), only_text},
      {"directory", [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "album.bmp"); },
       "album.bmp\\n", opening("album.bmp", "album.bmp", 75), 0, default_registers(), only_text},
      {"pipe", [](const std::filesystem::path& d) { ASSERT_EQ(::mkfifo((d / "pipe.bmp").c_str(), 0644), 0); },
       "pipe.bmp\\n", opening("pipe.bmp", "pipe.bmp", 75), 0, default_registers(), only_text},
      {"/dev/zero", [](const std::filesystem::path& d) { std::filesystem::create_symlink("/dev/zero", d / "zero.bmp"); },
       "zero.bmp\\n", opening("zero.bmp", "zero.bmp", 75), 0, default_registers(), only_text},
      {"/dev/null", [](const std::filesystem::path& d) { std::filesystem::create_symlink("/dev/null", d / "null.bmp"); },
       "null\\n", opening("null", "null.BMP", 75), 0, default_registers(), only_text},
      // A socket cannot be opened at all (ENXIO): refused like a pipe.
      {"socket", [](const std::filesystem::path& d) { ASSERT_TRUE(bind_socket(d / "sock.bmp")); },
       "sock\\n", opening("sock", "sock.BMP", 75), 0, default_registers(), only_text},
      // A reason the table does not list (ELOOP): 53.
      {"symlink loop", [](const std::filesystem::path& d) { std::filesystem::create_symlink("loop.bmp", d / "loop.bmp"); },
       "loop.bmp\\n", opening("loop.bmp", "loop.bmp", 53), 0, default_registers(), only_text},
  };
  run_cases(cases);
}

}  // namespace
}  // namespace bmp16::testing
