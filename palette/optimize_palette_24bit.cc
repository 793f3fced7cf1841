#include "palette/optimize_palette_24bit.h"

#include <algorithm>
#include <array>

#include "base/int_width.h"
#include "bitmap/pixel_rows.h"
#include "driver/program.h"
#include "palette/standard_palette.h"

namespace bmp16 {
namespace {

// Later progress lines cover earlier ones; even on the bottom row, where each
// line scrolls the screen, the last 32 give the same screen as all of them.
constexpr std::int64_t kProgressLinesThatShow = 32;

void show_progress(Console& con, int r0, std::int64_t row, std::int32_t height) {
  con.locate(r0 + 1, 1);
  con.print_number(row * 100 / height, false);
  con.print_text("%", true);
}

}  // namespace

void optimize_palette_24bit(Program& p) {
  const BitmapHeader& h = p.header;
  Console& con = p.console;
  fill_standard_palette(p.ScreenPalette);

  // 64-bit counts and sums: exact for any picture the header can describe.
  std::array<std::int64_t, 16> counts{};
  std::array<std::array<std::int64_t, 3>, 16> sums{};
  seek_pixel_rows(p);
  const int r0 = con.current_row();
  const std::size_t width = static_cast<std::size_t>(h.Width);
  for (std::int64_t r = 0; r < h.Height; ++r) {
    if (p.file.at_end()) {
      // The rest of the rows read as black pixels: sort them at once.
      std::int64_t rows_left = h.Height - r;
      counts[static_cast<std::size_t>(find_nearest_colour(p.ScreenPalette, 0, 0, 0))] +=
          rows_left * static_cast<std::int64_t>(width);
      for (std::int64_t q = std::max(r, h.Height - kProgressLinesThatShow); q < h.Height; ++q) {
        show_progress(con, r0, q, h.Height);
      }
      break;
    }
    read_pixel_row(p);
    const std::uint8_t* px = p.RowBuffer24.data();
    for (std::size_t x = 0; x < width; ++x, px += 3) {
      std::int16_t red = px[2], green = px[1], blue = px[0];
      std::size_t k = static_cast<std::size_t>(find_nearest_colour(p.ScreenPalette, red, green, blue));
      ++counts[k];
      sums[k][0] += red;
      sums[k][1] += green;
      sums[k][2] += blue;
    }
    show_progress(con, r0, r, h.Height);
  }

  for (std::size_t i = 0; i < 16; ++i) {
    std::int64_t m = counts[i] == 0 ? 1 : counts[i];
    Colour& c = p.ScreenPalette[i];
    c = {wrap16(sums[i][0] / m), wrap16(sums[i][1] / m), wrap16(sums[i][2] / m)};
    con.set_palette_register(static_cast<int>(i), register_component(c.red), register_component(c.green),
                             register_component(c.blue));
  }
}

}  // namespace bmp16
