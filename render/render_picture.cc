#include "render/render_picture.h"

#include "bitmap/pixel_rows.h"
#include "driver/program.h"
#include "palette/nearest_colour.h"
#include "render/error_diffusion.h"
#include "render/row_loop.h"

namespace bmp16 {
namespace {

void draw_4bit(Program& p) {
  const std::int16_t last = last_column(p.header);
  for (std::int16_t y = first_row(p.header); y >= 0; --y) {
    read_pixel_row(p);
    if (below_screen(y)) continue;
    const std::uint8_t* cursor = p.RowBuffer4.data();
    for (int x = 0; x <= last; x += 2) {
      std::uint8_t b = *cursor++;
      p.console.set_pixel(x, y, b / 16);
      p.console.set_pixel(x + 1, y, b % 16);
    }
    p.console.present();
  }
}

void draw_8bit(Program& p) {
  const std::int16_t last = last_column(p.header);
  for (std::int16_t y = first_row(p.header); y >= 0; --y) {
    read_pixel_row(p);
    if (below_screen(y)) continue;
    const std::uint8_t* cursor = p.RowBuffer8.data();
    for (int x = 0; x <= last; ++x, ++cursor) p.console.set_pixel(x, y, p.IndexMap[*cursor]);
    p.console.present();
  }
}

// 24- and 32-bit rows: blue, green, red, and for 32 bits an unused fourth byte.
template <int kStep>
void draw_true_colour(Program& p, std::uint8_t* row) {
  const std::int16_t last = last_column(p.header);
  // Locals, not captures: a byte stored through set_pixel could otherwise be
  // any captured variable, to be loaded again for the next pixel.
  with_nearest_colour_search(p.ScreenPalette, p.search_form, [&p, row, last](auto nearest) {
    Console& con = p.console;
    const int last_x = last;
    for (std::int16_t y = first_row(p.header); y >= 0; --y) {
      if (kStep == 3) stop_on_key(p);
      read_pixel_row(p);
      if (below_screen(y)) continue;
      // Pixels two at a time: their searches are independent.
      const std::uint8_t* cursor = row;
      int x = 0;
      for (; x + 1 <= last_x; x += 2, cursor += 2 * kStep) {
        const auto both = nearest.two(Colour{cursor[2], cursor[1], cursor[0]},
                                      Colour{cursor[kStep + 2], cursor[kStep + 1], cursor[kStep]});
        con.set_pixel(x, y, both[0]);
        con.set_pixel(x + 1, y, both[1]);
      }
      if (x <= last_x) con.set_pixel(x, y, nearest(cursor[2], cursor[1], cursor[0]));
      con.present();
    }
  });
}

}  // namespace

void render_picture(Program& p) {
  const int divisor = p.ReducedBleeding == 0 ? 3 : 4;
  if (!bitmap_is_open(p.header)) return;
  seek_pixel_rows(p);
  const bool diffuse = (p.header.Options & kDiffusionDither) != 0;
  switch (p.header.BitCount) {
    case 4: draw_4bit(p); break;
    case 8: diffuse ? diffuse_8bit(p, divisor) : draw_8bit(p); break;
    case 24: diffuse ? diffuse_24bit(p, divisor) : draw_true_colour<3>(p, p.RowBuffer24.data()); break;
    case 32: diffuse ? diffuse_32bit(p, divisor) : draw_true_colour<4>(p, p.RowBuffer32.data()); break;
    default: break;
  }
  // The error rows belong to the diffusion branch and are gone with it.
}

}  // namespace bmp16
