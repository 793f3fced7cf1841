#include "render/error_diffusion.h"

#include "bitmap/pixel_rows.h"
#include "palette/nearest_colour.h"
#include "palette/standard_palette.h"
#include "render/repeat_finder.h"
#include "render/row_loop.h"

namespace bmp16 {
namespace {

// One pixel of diffusion, with `nearest(red, green, blue)` choosing the
// screen colour. A constant divisor lets the compiler divide by multiplying.
template <typename Nearest>
inline std::int16_t diffuse_step(ErrorRows& rows, Carry& carry, int x, const Colour& source,
                                 const ScreenColours& palette, int divisor, const Nearest& nearest) {
  const std::int16_t src[3] = {source.red, source.green, source.blue};
  std::int16_t target[3];
  for (int c = 0; c < 3; ++c) {
    target[c] = sat16(std::int32_t{src[c]} + rows.at(c, x) + carry[static_cast<std::size_t>(c)]);
  }
  const std::int16_t k = nearest(target[0], target[1], target[2]);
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

// Rows are diffused two at a time, interleaved pixel by pixel: pixel x - 1
// of the upper row needs only pixels up to x of the lower row, so the two
// rows' chains of carries run side by side instead of one after the other.
// The single error row per channel is shared exactly as in one-row order:
// the lower row's pixel x touches entries x and x - 1, the upper row's pixel
// x - 1 then reads entry x - 1, which the lower row no longer changes.
//
// What anyone can see stays in one-row order: the lower row is drawn and
// presented first; only then is a key looked for, a failed read of the upper
// row reported, and the upper row drawn. Reading the upper row early is
// invisible, and a run that ends there never shows it.
//
// `source(row, x)` gives the colour of pixel x of a row of the file.
template <int kDivisor, typename Source, typename Nearest>
void diffuse_rows(Program& p, const std::uint8_t* row_buffer, bool key_check, Source source, Nearest nearest);

template <int kDivisor, typename Source>
void diffuse_rows(Program& p, const std::uint8_t* row_buffer, bool key_check, Source source) {
  with_nearest_colour_search(p.ScreenPalette, [&](auto nearest) { diffuse_rows<kDivisor>(p, row_buffer, key_check, source, nearest); });
}

// Past the end of the file every pair of rows is the same pair of zero rows,
// so the error rows run into a cycle (RepeatFinder). When the pair drawn at
// y and y - 1 has taken them once round a cycle of `cycle` pairs, the pairs
// still to come wholly below the screen (from y - 2 down to row 480) are
// passed over in whole cycles, each row with its key check; the rows after
// them are the same as if they had been diffused. Gives the next y.
std::int16_t pass_over_cycles(Program& p, std::int16_t y, std::int32_t cycle, bool key_check) {
  const std::int32_t pairs_below = (y - (kScreenHeight + 1)) / 2;
  const std::int32_t skipped = pairs_below / cycle * cycle;
  if (key_check) {
    for (std::int32_t i = 0; i < 2 * skipped; ++i) stop_on_key(p);
  }
  return wrap16(y - 2 * skipped);
}

template <int kDivisor, typename Source, typename Nearest>
void diffuse_rows(Program& p, const std::uint8_t* row_buffer, bool key_check, Source source, Nearest nearest) {
  ErrorRows rows;  // every entry 0
  const ScreenColours& palette = p.ScreenPalette;
  const std::int16_t last = last_column(p.header);
  std::array<std::uint8_t, 2560> upper_row;  // the next row of the file, read early
  std::array<std::uint8_t, 640> upper_colours;

  RepeatFinder repeats;
  bool passed_over = false;

  for (std::int16_t y = first_row(p.header); y >= 1; y = static_cast<std::int16_t>(y - 2)) {
    if (key_check) stop_on_key(p);
    const bool zero_rows = p.file.at_end();  // this row and the next read as zero bytes only
    read_pixel_row(p);
    Carry carry{};
    for (int c = 0; c < 3; ++c) rows.at(c, -1) = 0;
    if (y == 1 || last < 0) {
      for (int x = 0; x <= last; ++x) {
        p.console.set_pixel(x, y, diffuse_step(rows, carry, x, source(row_buffer, x), palette, kDivisor, nearest));
      }
      p.console.present();
      continue;
    }

    const bool upper_read = read_pixel_row_into(p, upper_row.data());
    Carry upper_carry{};
    p.console.set_pixel(0, y, diffuse_step(rows, carry, 0, source(row_buffer, 0), palette, kDivisor, nearest));
    for (int c = 0; c < 3; ++c) rows.at(c, -1) = 0;  // the upper row starts afresh
    for (int x = 1; x <= last; ++x) {
      p.console.set_pixel(x, y, diffuse_step(rows, carry, x, source(row_buffer, x), palette, kDivisor, nearest));
      upper_colours[static_cast<std::size_t>(x - 1)] = static_cast<std::uint8_t>(
          diffuse_step(rows, upper_carry, x - 1, source(upper_row.data(), x - 1), palette, kDivisor, nearest));
    }
    upper_colours[static_cast<std::size_t>(last)] = static_cast<std::uint8_t>(
        diffuse_step(rows, upper_carry, last, source(upper_row.data(), last), palette, kDivisor, nearest));
    p.console.present();

    if (key_check) stop_on_key(p);
    if (!upper_read) fail_pixel_row_read(p);
    for (int x = 0; x <= last; ++x) p.console.set_pixel(x, y - 1, upper_colours[static_cast<std::size_t>(x)]);
    p.console.present();

    if (zero_rows && !passed_over && below_screen(static_cast<std::int16_t>(y - 1))) {
      if (std::optional<std::int32_t> cycle = repeats.after_step(rows)) {
        y = pass_over_cycles(p, y, *cycle, key_check);
        passed_over = true;
      }
    }
  }
}

template <typename Source>
void diffuse(Program& p, const std::uint8_t* row_buffer, int divisor, bool key_check, Source source) {
  if (divisor == 3) {
    diffuse_rows<3>(p, row_buffer, key_check, source);
  } else {
    diffuse_rows<4>(p, row_buffer, key_check, source);
  }
}

}  // namespace

std::int16_t diffuse_pixel(ErrorRows& rows, Carry& carry, int x, const Colour& source, const ScreenColours& palette,
                           int divisor) {
  const auto nearest = [&palette](std::int16_t r, std::int16_t g, std::int16_t b) {
    return find_nearest_colour(palette, r, g, b);
  };
  return diffuse_step(rows, carry, x, source, palette, divisor, nearest);
}

void diffuse_8bit(Program& p, int divisor) {
  diffuse(p, p.RowBuffer8.data(), divisor, false,
          [&p](const std::uint8_t* row, int x) { return p.FilePalette[row[x]]; });
}

void diffuse_24bit(Program& p, int divisor) {
  diffuse(p, p.RowBuffer24.data(), divisor, true, [](const std::uint8_t* row, int x) {
    const std::uint8_t* px = row + 3 * x;
    return Colour{px[2], px[1], px[0]};
  });
}

void diffuse_32bit(Program& p, int divisor) {
  diffuse(p, p.RowBuffer32.data(), divisor, false, [](const std::uint8_t* row, int x) {
    const std::uint8_t* px = row + 4 * x;
    return Colour{px[2], px[1], px[0]};
  });
}

}  // namespace bmp16
