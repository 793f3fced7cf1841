/*
 * Turns stored pixel rows into screen register numbers and hands them to Progress one row at a
 * time. render_picture checks the header, moves the source to the pixel rows and picks a loop by
 * bit count and diffusion bit. The direct loops share one shape: read a row, leave it undrawn if
 * it lies below the screen, convert its pixels, draw. The source is read strictly in sequence, so
 * a row must be read even when it is not drawn.
 */
#include "render/render_picture.h"

#include <array>

#include "render/error_diffusion.h"
#include "render/row_loop.h"

namespace bmp16 {
namespace {

using ScreenRow = std::array<std::uint8_t, kPictureWidth>;

void draw_4bit(const BitmapHeader& h, RowSource& rows, Progress& progress) {
  const std::int16_t last = last_column(h);
  RowBuffer row;
  ScreenRow colours;
  for (std::int16_t y = first_row(h); y >= 0; --y) {
    rows.read_row_or_fail(row.data());
    if (below_screen(y)) continue;
    const std::uint8_t* cursor = row.data();
    int x = 0;
    // Each byte fills two columns, so x ends on an even count: with last = 639 the final pair is
    // 638 and 639, and 640 pixels are drawn.
    for (; x <= last; x += 2) {
      std::uint8_t b = *cursor++;
      colours[static_cast<std::size_t>(x)] = b / 16;
      colours[static_cast<std::size_t>(x + 1)] = b % 16;
    }
    progress.draw_row(y, colours.data(), x);
  }
}

// One byte per pixel: index_map turns a file index straight into a register number, so no colour
// search is needed here.
void draw_8bit(const BitmapHeader& h, const ScreenIndices& index_map, RowSource& rows, Progress& progress) {
  const std::int16_t last = last_column(h);
  RowBuffer row;
  ScreenRow colours;
  for (std::int16_t y = first_row(h); y >= 0; --y) {
    rows.read_row_or_fail(row.data());
    if (below_screen(y)) continue;
    for (int x = 0; x <= last; ++x) {
      colours[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index_map[row[static_cast<std::size_t>(x)]]);
    }
    progress.draw_row(y, colours.data(), last + 1);
  }
}

// 24- and 32-bit rows: blue, green, red, and for 32 bits an unused fourth byte.
template <int kStep>
void draw_true_colour(const BitmapHeader& h, const ScreenColours& palette, RowSource& rows, Progress& progress,
                      SearchForm search) {
  const std::int16_t last = last_column(h);
  const std::int16_t first = first_row(h);
  RowBuffer row;
  ScreenRow colours;
  // Locals, not captures: a byte stored into the row could otherwise be any
  // captured variable, to be loaded again for the next pixel.
  with_nearest_colour_search(palette, search, [&rows, &progress, &row, &colours, first, last](auto nearest) {
    const int last_x = last;
    for (std::int16_t y = first; y >= 0; --y) {
      // This comes before the read and the below-screen test, so rows that are never shown look
      // for a key too.
      if (kStep == 3) progress.stop_on_key();
      rows.read_row_or_fail(row.data());
      if (below_screen(y)) continue;
      // Pixels two at a time: their searches are independent.
      const std::uint8_t* cursor = row.data();
      std::uint8_t* out = colours.data();
      int x = 0;
      for (; x + 1 <= last_x; x += 2, cursor += 2 * kStep) {
        // Colour takes red first while the file stores blue first, hence the falling offsets. With
        // kStep = 4 the second pixel's red is byte 6, and bytes 3 and 7 are never looked at.
        const auto both = nearest.two(Colour{cursor[2], cursor[1], cursor[0]},
                                      Colour{cursor[kStep + 2], cursor[kStep + 1], cursor[kStep]});
        out[x] = static_cast<std::uint8_t>(both[0]);
        out[x + 1] = static_cast<std::uint8_t>(both[1]);
      }
      // An odd pixel count leaves one pixel over: with last_x = 638 the pairs stop at column 637.
      if (x <= last_x) out[x] = static_cast<std::uint8_t>(nearest(cursor[2], cursor[1], cursor[0]));
      progress.draw_row(y, out, last_x + 1);
    }
  });
}

}  // namespace

void render_picture(const BitmapHeader& h, const PaletteTables& tables, Bleeding bleeding, RowSource& rows,
                    Progress& progress, SearchForm search) {
  if (!bitmap_is_open(h)) return;
  rows.seek_pixel_rows();
  const bool diffuse = (h.Options & kDiffusionDither) != 0;
  switch (h.BitCount) {
    case 4: draw_4bit(h, rows, progress); break;
    case 8:
      if (diffuse) {
        diffuse_picture(h, bleeding, tables.ScreenPalette, tables.FilePalette, rows, progress, search);
      } else {
        draw_8bit(h, tables.IndexMap, rows, progress);
      }
      break;
    case 24:
    case 32:
      if (diffuse) {
        diffuse_picture(h, bleeding, tables.ScreenPalette, tables.FilePalette, rows, progress, search);
      } else if (h.BitCount == 24) {
        draw_true_colour<3>(h, tables.ScreenPalette, rows, progress, search);
      } else {
        draw_true_colour<4>(h, tables.ScreenPalette, rows, progress, search);
      }
      break;
    default: break;
  }
  // The error rows belong to the diffusion branch and are gone with it.
}

}  // namespace bmp16
