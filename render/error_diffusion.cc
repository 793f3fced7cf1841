#include "render/error_diffusion.h"

#include "bitmap/pixel_rows.h"
#include "palette/standard_palette.h"
#include "render/row_loop.h"

namespace bmp16 {
namespace {

// `source(x)` gives the colour of pixel x of the row just read.
template <typename Source>
void diffuse(Program& p, int divisor, bool key_check, Source source) {
  ErrorRows rows;  // every entry 0
  const std::int16_t last = last_column(p.header);
  for (std::int16_t y = first_row(p.header); y >= 1; --y) {
    if (key_check) stop_on_key(p);
    read_pixel_row(p);
    Carry carry{};
    for (int c = 0; c < 3; ++c) rows.at(c, -1) = 0;
    for (int x = 0; x <= last; ++x) p.console.set_pixel(x, y, diffuse_pixel(rows, carry, x, source(x), p.ScreenPalette, divisor));
    p.console.present();
  }
}

}  // namespace

std::int16_t diffuse_pixel(ErrorRows& rows, Carry& carry, int x, const Colour& source, const ScreenColours& palette,
                           int divisor) {
  const std::int16_t src[3] = {source.red, source.green, source.blue};
  std::int16_t target[3];
  for (int c = 0; c < 3; ++c) {
    target[c] = sat16(std::int32_t{src[c]} + rows.at(c, x) + carry[static_cast<std::size_t>(c)]);
  }
  const std::int16_t k = find_nearest_colour(palette, target[0], target[1], target[2]);
  const Colour& chosen = palette[static_cast<std::size_t>(k)];
  const std::int16_t pal[3] = {chosen.red, chosen.green, chosen.blue};
  for (int c = 0; c < 3; ++c) {
    // At most 65535 / 3 in size: always fits.
    const auto share = static_cast<std::int16_t>((std::int32_t{target[c]} - pal[c]) / divisor);
    carry[static_cast<std::size_t>(c)] = share;
    rows.at(c, x) = share;  // its old value has already gone into the target
    rows.at(c, x - 1) = sat16(std::int32_t{rows.at(c, x - 1)} + share);
  }
  return k;
}

void diffuse_8bit(Program& p, int divisor) {
  diffuse(p, divisor, false, [&p](int x) { return p.FilePalette[p.RowBuffer8[static_cast<std::size_t>(x)]]; });
}

void diffuse_24bit(Program& p, int divisor) {
  diffuse(p, divisor, true, [&p](int x) {
    const std::uint8_t* px = &p.RowBuffer24[static_cast<std::size_t>(3 * x)];
    return Colour{px[2], px[1], px[0]};
  });
}

void diffuse_32bit(Program& p, int divisor) {
  diffuse(p, divisor, false, [&p](int x) {
    const std::uint8_t* px = &p.RowBuffer32[static_cast<std::size_t>(4 * x)];
    return Colour{px[2], px[1], px[0]};
  });
}

}  // namespace bmp16
