#include "palette/optimize_palette_24bit.h"

#include <algorithm>
#include <array>

#include "base/int_width.h"
#include "palette/standard_palette.h"

namespace bmp16 {
namespace {

// Later progress lines cover earlier ones; even on the bottom row, where each
// line scrolls the screen, the last 32 give the same screen as all of them.
constexpr std::int64_t kProgressLinesThatShow = 32;

void show_progress(Progress& con, int r0, std::int64_t row, std::int32_t height) {
  con.locate(r0 + 1, 1);
  con.print_number(row * 100 / height, false);
  con.print_text("%", true);
}

}  // namespace

void optimize_palette_24bit(const BitmapHeader& h, RowSource& rows, Progress& con, SearchForm search,
                            ScreenColours& screen_palette) {
  fill_standard_palette(screen_palette);

  // 64-bit counts and sums: exact for any picture the header can describe.
  // Neighbouring pixels mostly go to the same colour, and adding into one
  // table entry pixel after pixel waits for the previous addition each time,
  // so pixel x adds into tally x mod 4 and the tallies are summed at the end.
  struct Tally {
    std::array<std::int64_t, 16> counts{};
    // One table per channel: three adjacent sums invite the compiler to pack
    // the pixel's bytes into a vector through memory, which stalls.
    std::array<std::int64_t, 16> red{}, green{}, blue{};
  };
  std::array<Tally, 4> tallies{};
  std::array<std::uint8_t, kPictureWidth> row_colours;  // the screen colour of each pixel of a row
  RowBuffer row;
  rows.seek_pixel_rows();
  const int r0 = con.current_row();
  const std::size_t width = static_cast<std::size_t>(h.Width);
  // ScreenPalette holds the standard colours throughout the pass.
  with_nearest_colour_search(screen_palette, search, [&](auto nearest) {
    for (std::int64_t r = 0; r < h.Height; ++r) {
      if (rows.at_end()) {
        // The rest of the rows read as black pixels: sort them at once.
        std::int64_t rows_left = h.Height - r;
        tallies[0].counts[static_cast<std::size_t>(nearest(0, 0, 0))] += rows_left * static_cast<std::int64_t>(width);
        for (std::int64_t q = std::max(r, h.Height - kProgressLinesThatShow); q < h.Height; ++q) {
          show_progress(con, r0, q, h.Height);
        }
        break;
      }
      rows.read_row_or_fail(row.data());
      // Sorting the whole row first keeps the table updates out of the
      // searches: an update whose address waits on a search makes the next
      // pixel's loads guess, and guess wrong, whether they overlap it.
      // Locals, not captured references: every byte stored could otherwise
      // be the width, and the loops would load it again after each pixel.
      const std::size_t n = width;
      const std::uint8_t* px = row.data();
      std::uint8_t* out = row_colours.data();
      std::size_t i = 0;  // pixels two at a time: their searches are independent
      for (; i + 2 <= n; i += 2, px += 6) {
        const auto both = nearest.two(Colour{px[2], px[1], px[0]}, Colour{px[5], px[4], px[3]});
        out[i] = static_cast<std::uint8_t>(both[0]);
        out[i + 1] = static_cast<std::uint8_t>(both[1]);
      }
      if (i < n) out[i] = static_cast<std::uint8_t>(nearest(px[2], px[1], px[0]));
      px = row.data();
      for (std::size_t x = 0; x < n; ++x, px += 3) {
        const std::size_t k = row_colours[x];
        Tally& t = tallies[x % 4];
        ++t.counts[k];
        t.red[k] += px[2];
        t.green[k] += px[1];
        t.blue[k] += px[0];
      }
      show_progress(con, r0, r, h.Height);
    }
  });

  for (std::size_t i = 0; i < 16; ++i) {
    std::int64_t count = 0, red = 0, green = 0, blue = 0;
    for (const Tally& t : tallies) {
      count += t.counts[i];
      red += t.red[i];
      green += t.green[i];
      blue += t.blue[i];
    }
    const std::int64_t m = count == 0 ? 1 : count;
    screen_palette[i] = {wrap16(red / m), wrap16(green / m), wrap16(blue / m)};
  }
}

}  // namespace bmp16
