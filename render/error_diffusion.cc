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

// The per-pixel step as the row loop uses it: `Carry` is the carry's form,
// step(rows, carry, x, source) diffuses pixel x and gives its colour.
template <int kDivisor, typename Nearest>
struct ScalarStep {
  using CarryState = Carry;
  const ScreenColours& palette;
  Nearest nearest;
  std::int16_t step(ErrorRows& rows, Carry& carry, int x, const Colour& source) const {
    return diffuse_step(rows, carry, x, source, palette, kDivisor, nearest);
  }
};

#if defined(BMP16_X86_DISPATCH)
// The same step with everything in vector lanes (red, green, blue and a
// fourth lane), for processors with AVX2 and palettes within 0..255 (the
// only ones Avx2Nearest is given for):
//   target = sat16(source + entry x + carry), by packing the exact 32-bit sum;
//   the chosen index from the keys of NearestColourSearch;
//   share = (target - chosen colour) / divisor toward zero: |x| / d by
//   multiplying (|x| <= 33,023, and 43,691 / 2^17 is 1/3 + 1/393,216, close
//   enough that no quotient moves) with the sign put back;
//   entry x = share, and entry x - 1 = sat16(entry x - 1 + share), a
//   saturating 16-bit add.
// The fourth lanes hold 1 in the target (the keys need (blue, 1) pairs) and
// 1 in the colours, so the fourth lane of every share, carry and error row
// entry stays 0.
template <int kDivisor>
struct Avx2Step {
  using CarryState = __m128i;  // 32-bit lanes
  Avx2Nearest nearest;
  std::array<std::array<std::int32_t, 4>, 16> colours;  // ScreenPalette entries, fourth lane 1

  explicit Avx2Step(const Avx2Nearest& n) : nearest(n) {
    for (std::size_t i = 0; i < 16; ++i) {
      const Colour& c = n.search.palette()[i];
      colours[i] = {c.red, c.green, c.blue, 1};
    }
  }

  __attribute__((target("avx2"))) std::int16_t step(ErrorRows& rows, __m128i& carry, int x, const Colour& source) const {
    std::int16_t* entry = rows.entry(x);
    std::int16_t* left = rows.entry(x - 1);
    const __m128i src = _mm_setr_epi32(source.red, source.green, source.blue, 1);
    const __m128i err = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entry)));
    const __m128i target = _mm_packs_epi32(_mm_add_epi32(_mm_add_epi32(src, err), carry), _mm_setzero_si128());
    const __m128i key = nearest.lowest_key(_mm_shuffle_epi32(target, _MM_SHUFFLE(0, 0, 0, 0)),
                                           _mm_shuffle_epi32(target, _MM_SHUFFLE(1, 1, 1, 1)));
    const int k = _mm_cvtsi128_si32(key) & 15;
    const __m128i chosen = _mm_load_si128(reinterpret_cast<const __m128i*>(colours[static_cast<std::size_t>(k)].data()));
    const __m128i error = _mm_sub_epi32(_mm_cvtepi16_epi32(target), chosen);
    const __m128i size = _mm_abs_epi32(error);
    const __m128i quotient = kDivisor == 4 ? _mm_srli_epi32(size, 2)
                                           : _mm_srli_epi32(_mm_mullo_epi32(size, _mm_set1_epi32(43691)), 17);
    const __m128i share = _mm_sign_epi32(quotient, error);
    carry = share;
    const __m128i share16 = _mm_packs_epi32(share, share);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(entry), share16);
    const __m128i left_sum = _mm_adds_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(left)), share16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(left), left_sum);
    return static_cast<std::int16_t>(k);
  }
};
#endif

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
template <typename Step, typename Source>
void diffuse_rows(Program& p, const std::uint8_t* row_buffer, bool key_check, Source source, const Step& step);

template <int kDivisor, typename Source>
void diffuse_rows(Program& p, const std::uint8_t* row_buffer, bool key_check, Source source) {
  with_nearest_colour_search(p.ScreenPalette, [&](auto nearest) {
#if defined(BMP16_X86_DISPATCH)
    if constexpr (decltype(nearest)::kAvx2) {
      diffuse_rows(p, row_buffer, key_check, source, Avx2Step<kDivisor>(nearest));
      return;
    }
#endif
    diffuse_rows(p, row_buffer, key_check, source, ScalarStep<kDivisor, decltype(nearest)>{p.ScreenPalette, nearest});
  });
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

template <typename Step, typename Source>
void diffuse_rows(Program& p, const std::uint8_t* row_buffer, bool key_check, Source source, const Step& step_tables) {
  // A local copy stays in registers; through the reference its tables would
  // be loaded again after every byte the loop stores.
  const Step step = step_tables;
  ErrorRows rows;  // every entry 0
  const std::int16_t last = last_column(p.header);
  std::array<std::uint8_t, 2560> upper_row;  // the next row of the file, read early
  std::array<std::uint8_t, 640> upper_colours;

  RepeatFinder repeats;
  bool passed_over = false;

  for (std::int16_t y = first_row(p.header); y >= 1; y = static_cast<std::int16_t>(y - 2)) {
    if (key_check) stop_on_key(p);
    const bool zero_rows = p.file.at_end();  // this row and the next read as zero bytes only
    read_pixel_row(p);
    typename Step::CarryState carry{};
    for (int c = 0; c < 3; ++c) rows.at(c, -1) = 0;
    if (y == 1 || last < 0) {
      for (int x = 0; x <= last; ++x) p.console.set_pixel(x, y, step.step(rows, carry, x, source(row_buffer, x)));
      p.console.present();
      continue;
    }

    const bool upper_read = read_pixel_row_into(p, upper_row.data());
    typename Step::CarryState upper_carry{};
    p.console.set_pixel(0, y, step.step(rows, carry, 0, source(row_buffer, 0)));
    for (int c = 0; c < 3; ++c) rows.at(c, -1) = 0;  // the upper row starts afresh
    for (int x = 1; x <= last; ++x) {
      p.console.set_pixel(x, y, step.step(rows, carry, x, source(row_buffer, x)));
      upper_colours[static_cast<std::size_t>(x - 1)] =
          static_cast<std::uint8_t>(step.step(rows, upper_carry, x - 1, source(upper_row.data(), x - 1)));
    }
    upper_colours[static_cast<std::size_t>(last)] =
        static_cast<std::uint8_t>(step.step(rows, upper_carry, last, source(upper_row.data(), last)));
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
