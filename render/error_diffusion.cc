#include "render/error_diffusion.h"

#include <algorithm>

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

// How many pixels the upper row of a pair runs behind the lower one.
// Pixel x of the upper row needs entry x, which the lower row finishes at its
// pixel x + 1; three pixels behind, that entry has been stored a whole step
// earlier, so no step waits on one just before it other than through the
// carry, and both rows' pixels go in one vector step.
constexpr int kUpperLag = 3;

// The per-pixel step as the row loop uses it: `Carry` is the carry's form,
// step(rows, carry, x, source) diffuses pixel x and gives its colour.
// step_pair(rows, carries, x, lower, upper) diffuses pixel x of the lower
// row and pixel x - kUpperLag of the upper row (see diffuse_rows), with the
// carries of both rows in `PairCarry` (join and split convert).
template <int kDivisor, typename Nearest>
struct ScalarStep {
  using CarryState = Carry;
  struct PairCarry {
    Carry lower, upper;
  };
  const ScreenColours& palette;
  Nearest nearest;
  std::int16_t step(ErrorRows& rows, Carry& carry, int x, const Colour& source) const {
    return diffuse_step(rows, carry, x, source, palette, kDivisor, nearest);
  }
  void join(const Carry& lower, const Carry& upper, PairCarry& both) const { both = {lower, upper}; }
  void split(const PairCarry& both, Carry& lower, Carry& upper) const {
    lower = both.lower;
    upper = both.upper;
  }
  std::array<std::int16_t, 2> step_pair(ErrorRows& rows, PairCarry& both, int x, const Colour& lower,
                                        const Colour& upper) const {
    return {step(rows, both.lower, x, lower), step(rows, both.upper, x - kUpperLag, upper)};
  }
};

#if defined(BMP16_X86_DISPATCH)
// The same step with everything in vector lanes (red, green, blue and a
// fourth lane), for processors with AVX2 and palettes within 0..255 (the
// only ones Avx2Nearest is given for):
//   target = sat16(source + entry x + carry), by packing the exact 32-bit sum;
//   the chosen index from the keys of NearestColourSearch;
//   the chosen colour looked up in registers: the 16 colours, one per 32-bit
//   lane as (red, green, blue, 1) bytes, are two 8-lane tables, both
//   permuted by the key (its low 3 bits pick the lane) and blended by its
//   bit 3. Going through a general register and memory instead was about a
//   third of the time of a step, which is the time from one pixel's carry
//   to the next;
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
  __m256i colours_low;   // entries 0..7, (red, green, blue, 1) bytes per lane
  __m256i colours_high;  // entries 8..15
  Avx2Nearest::Keys2 keys2;  // the key tables in both halves, for step_pair

  __attribute__((target("avx2"))) explicit Avx2Step(const Avx2Nearest& n) : nearest(n), keys2(n.broadcast_keys()) {
    alignas(32) std::array<std::uint32_t, 16> packed;
    for (std::size_t i = 0; i < 16; ++i) {
      const Colour& c = n.search.palette()[i];
      packed[i] = static_cast<std::uint32_t>(c.red) | static_cast<std::uint32_t>(c.green) << 8 |
                  static_cast<std::uint32_t>(c.blue) << 16 | 1u << 24;
    }
    colours_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(packed.data()));
    colours_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(packed.data() + 8));
  }

  __attribute__((target("avx2"))) std::int16_t step(ErrorRows& rows, __m128i& carry, int x, const Colour& source) const {
    std::int16_t* entry = rows.entry(x);
    std::int16_t* left = rows.entry(x - 1);
    const __m128i src = _mm_setr_epi32(source.red, source.green, source.blue, 1);
    const __m128i err = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entry)));
    // The carry comes last: it is the only operand that waits on the pixel before.
    const __m128i target = _mm_packs_epi32(_mm_add_epi32(carry, _mm_add_epi32(src, err)), _mm_setzero_si128());
    const __m128i key = nearest.lowest_key(_mm_shuffle_epi32(target, _MM_SHUFFLE(0, 0, 0, 0)),
                                           _mm_shuffle_epi32(target, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m256i lane = _mm256_castsi128_si256(key);
    const __m128i low = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(colours_low, lane));
    const __m128i high = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(colours_high, lane));
    const __m128 upper_half = _mm_castsi128_ps(_mm_slli_epi32(key, 28));  // bit 3 of the index as the sign
    const __m128i packed = _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), upper_half));
    const __m128i chosen = _mm_cvtepu8_epi32(packed);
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
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(key) & 15);
  }

  // The step for two pixels at once, the lower row's in the low 128-bit half
  // of every vector and the upper row's in the high half.
  using PairCarry = __m256i;
  // (By reference only: the row loop is not itself compiled for AVX2 until
  // it is inlined into the AVX2 form, and a 256-bit value passed or returned
  // there would change the calling convention.)
  __attribute__((target("avx2"))) void join(const __m128i& lower, const __m128i& upper, __m256i& both) const {
    both = _mm256_setr_m128i(lower, upper);
  }
  __attribute__((target("avx2"))) void split(const __m256i& both, __m128i& lower, __m128i& upper) const {
    lower = _mm256_castsi256_si128(both);
    upper = _mm256_extracti128_si256(both, 1);
  }

  __attribute__((target("avx2"))) std::array<std::int16_t, 2> step_pair(ErrorRows& rows, __m256i& carry, int x,
                                                                       const Colour& lower, const Colour& upper) const {
    std::int16_t* lower_entry = rows.entry(x);
    std::int16_t* upper_entry = rows.entry(x - kUpperLag);
    std::int16_t* lower_left = rows.entry(x - 1);
    std::int16_t* upper_left = rows.entry(x - kUpperLag - 1);
    const __m256i src = _mm256_setr_epi32(lower.red, lower.green, lower.blue, 1, upper.red, upper.green, upper.blue, 1);
    const __m256i err = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(load4(lower_entry), load4(upper_entry)));
    // The carry is added last, being the one operand that waits on the step
    // before (the empty asm keeps the compiler from adding it earlier).
    __m256i base = _mm256_add_epi32(src, err);
    asm("" : "+x"(base));
    const __m256i sum = _mm256_add_epi32(carry, base);
    const __m256i target = _mm256_packs_epi32(sum, _mm256_setzero_si256());
    const __m256i key = Avx2Nearest::lowest_keys(keys2, _mm256_shuffle_epi32(target, _MM_SHUFFLE(0, 0, 0, 0)),
                                                              _mm256_shuffle_epi32(target, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m256i low = _mm256_permutevar8x32_epi32(colours_low, key);
    const __m256i high = _mm256_permutevar8x32_epi32(colours_high, key);
    const __m256 upper_half = _mm256_castsi256_ps(_mm256_slli_epi32(key, 28));
    const __m256i packed = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(low), _mm256_castsi256_ps(high), upper_half));
    // Bytes 0..3 of each half to its four 32-bit lanes.
    const __m256i chosen = _mm256_shuffle_epi8(
        packed, _mm256_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1,  //
                                 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1));
    const __m256i target32 = _mm256_min_epi32(_mm256_max_epi32(sum, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
    const __m256i error = _mm256_sub_epi32(target32, chosen);
    const __m256i size = _mm256_abs_epi32(error);
    const __m256i quotient = kDivisor == 4 ? _mm256_srli_epi32(size, 2)
                                           : _mm256_srli_epi32(_mm256_mullo_epi32(size, _mm256_set1_epi32(43691)), 17);
    const __m256i share = _mm256_sign_epi32(quotient, error);
    carry = share;
    const __m256i share16 = _mm256_packs_epi32(share, share);
    const __m128i lower_share = _mm256_castsi256_si128(share16);
    const __m128i upper_share = _mm256_extracti128_si256(share16, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lower_entry), lower_share);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(upper_entry), upper_share);
    const __m128i left_sums = _mm_adds_epi16(_mm_unpacklo_epi64(load4(lower_left), load4(upper_left)),
                                             _mm_unpacklo_epi64(lower_share, upper_share));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lower_left), left_sums);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(upper_left), _mm_unpackhi_epi64(left_sums, left_sums));
    return {static_cast<std::int16_t>(_mm256_cvtsi256_si32(key) & 15),
            static_cast<std::int16_t>(_mm256_extract_epi32(key, 4) & 15)};
  }

 private:
  // One error row entry: four 16-bit values.
  __attribute__((target("avx2"))) static __m128i load4(const std::int16_t* entry) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(entry));
  }
};
#endif

// Rows are diffused two at a time, interleaved pixel by pixel: pixel x - 3
// of the upper row (kUpperLag) needs only pixels up to x - 2 of the lower
// row, so the two rows' chains of carries run side by side, in one vector
// step, instead of one after the other. The single error row per channel is
// shared exactly as in one-row order: the lower row's pixel x touches
// entries x and x - 1; the upper row's pixel x - 3 reads entry x - 3, which
// the lower row no longer changes, and touches entries x - 3 and x - 4,
// which the lower row no longer reads.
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
    const int lead = std::min<int>(kUpperLag - 1, last);
    for (int x = 1; x <= lead; ++x) p.console.set_pixel(x, y, step.step(rows, carry, x, source(row_buffer, x)));
    typename Step::PairCarry both;
    step.join(carry, upper_carry, both);
    for (int x = kUpperLag; x <= last; ++x) {
      const std::array<std::int16_t, 2> k =
          step.step_pair(rows, both, x, source(row_buffer, x), source(upper_row.data(), x - kUpperLag));
      p.console.set_pixel(x, y, k[0]);
      upper_colours[static_cast<std::size_t>(x - kUpperLag)] = static_cast<std::uint8_t>(k[1]);
    }
    step.split(both, carry, upper_carry);
    for (int x = std::max(0, last - kUpperLag + 1); x <= last; ++x) {
      upper_colours[static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(step.step(rows, upper_carry, x, source(upper_row.data(), x)));
    }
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
