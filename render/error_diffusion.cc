#include "render/error_diffusion.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "bitmap/pixel_rows.h"
#include "palette/nearest_colour.h"
#include "palette/standard_palette.h"
#include "render/repeat_finder.h"
#include "render/row_loop.h"

namespace bmp16 {
namespace {

// The source colours of 24- and 32-bit rows: each pixel stored as blue,
// green, red bytes (and one more byte in 32-bit rows) at kBytesPerPixel * x.
template <int kBytes>
struct StoredColours {
  static constexpr int kBytesPerPixel = kBytes;
  Colour operator()(const std::uint8_t* row, int x) const {
    const std::uint8_t* px = row + kBytes * x;
    return Colour{px[2], px[1], px[0]};
  }
};

// The source colours of 8-bit rows: FilePalette as the palette phase left
// it, indexed by the pixel's byte. `lanes` holds the same colours as
// (red, green, blue, 0) 16-bit lanes, for a vector step to load in one read.
struct IndexedColours {
  const FileColours& colours;
  alignas(8) std::array<std::array<std::int16_t, 4>, 256> lanes;
  explicit IndexedColours(const FileColours& c) : colours(c) {
    for (std::size_t i = 0; i < 256; ++i) lanes[i] = {c[i].red, c[i].green, c[i].blue, 0};
  }
  Colour operator()(const std::uint8_t* row, int x) const { return colours[row[x]]; }
};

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

// How many pixels a row runs behind the row below it (see diffuse_rows).
// Pixel x of a row needs entry x, which the row below finishes at its pixel
// x + 1; three pixels behind, that entry was stored a whole step earlier, so
// no step waits on a store just before it, only on its own carry (two
// pixels behind, the wait for the store made diffusion 60 % slower here).
constexpr int kUpperLag = 3;

// The per-pixel step as the row loop uses it: `Carry` is the carry's form,
// step(rows, carry, x, source) diffuses pixel x and gives its colour.
// step_pair(rows, carries, x, source, lower_row, upper_row) diffuses pixel x
// of the lower row and pixel x - kUpperLag of the upper row (see
// diffuse_rows), x - kUpperLag >= 1, with the carries of both rows in
// `PairCarry` (join and split convert).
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
  template <typename Source>
  std::array<std::int16_t, 2> step_pair(ErrorRows& rows, PairCarry& both, int x, const Source& source,
                                        const std::uint8_t* lower_row, const std::uint8_t* upper_row) const {
    return {step(rows, both.lower, x, source(lower_row, x)),
            step(rows, both.upper, x - kUpperLag, source(upper_row, x - kUpperLag))};
  }
};

#if defined(BMP16_SIMD_AVX2)
// The pair step with everything in vector lanes (red, green, blue and a
// fourth lane), for processors with AVX2 and palettes within 0..255 (the
// only ones Avx2Nearest is given for):
//   target = sat16(source + entry x + carry), by packing the exact 32-bit sum;
//   the chosen index from the keys of NearestColourSearch;
//   the chosen colour looked up in registers, for both halves of a pair step
//   at once: the 16 colours, one per 32-bit lane as (red, green, blue, 1)
//   bytes, are two 8-lane tables, both permuted by the key (its low 3 bits
//   pick the lane) and blended by its bit 3;
//   share = (target - chosen colour) / divisor toward zero: |x| / d by
//   multiplying (|x| <= 33,023, and 43,691 / 2^17 is 1/3 + 1/393,216, close
//   enough that no quotient moves) with the sign put back;
//   entry x = share, and entry x - 1 = sat16(entry x - 1 + share), a
//   saturating 16-bit add.
// The fourth lanes hold 1 in the target (the keys need (blue, 1) pairs) and
// 1 in the colours, so the fourth lane of every share, carry and error row
// entry stays 0.
template <int kDivisor>
struct Avx2Step : ScalarStep<kDivisor, Avx2Nearest> {
  // Single pixels (the ten at the ends of each row of a group, one pixel in
  // 64) take the plain step of the base, with the AVX2 search.
  __m256i colours_low;   // entries 0..7, (red, green, blue, 1) bytes per lane
  __m256i colours_high;  // entries 8..15
  Avx2Nearest::Keys2 keys2;  // the key tables in both halves, for step_pair

  __attribute__((target("avx2"))) explicit Avx2Step(const Avx2Nearest& n)
      : ScalarStep<kDivisor, Avx2Nearest>{n.search.palette(), n}, keys2(n.broadcast_keys()) {
    alignas(32) std::array<std::uint32_t, 16> packed;
    for (std::size_t i = 0; i < 16; ++i) {
      const Colour& c = n.search.palette()[i];
      packed[i] = static_cast<std::uint32_t>(c.red) | static_cast<std::uint32_t>(c.green) << 8 |
                  static_cast<std::uint32_t>(c.blue) << 16 | 1u << 24;
    }
    colours_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(packed.data()));
    colours_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(packed.data() + 8));
  }

  // The step for two pixels at once, the lower row's in the low 128-bit half
  // of every vector and the upper row's in the high half.
  using PairCarry = __m256i;
  // (By reference only: the row loop is not itself compiled for AVX2 until
  // it is inlined into the AVX2 form, and a 256-bit value passed or returned
  // there would change the calling convention.)
  __attribute__((target("avx2"))) void join(const Carry& lower, const Carry& upper, __m256i& both) const {
    both = _mm256_setr_epi32(lower[0], lower[1], lower[2], 0, upper[0], upper[1], upper[2], 0);
  }
  __attribute__((target("avx2"))) void split(const __m256i& both, Carry& lower, Carry& upper) const {
    alignas(32) std::array<std::int32_t, 8> lanes;
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data()), both);
    for (std::size_t c = 0; c < 3; ++c) {
      lower[c] = static_cast<std::int16_t>(lanes[c]);  // shares: always 16-bit values
      upper[c] = static_cast<std::int16_t>(lanes[4 + c]);
    }
  }

  template <typename Source>
  __attribute__((target("avx2"))) std::array<std::int16_t, 2> step_pair(ErrorRows& rows, __m256i& carry, int x,
                                                                       const Source& source, const std::uint8_t* lower_row,
                                                                       const std::uint8_t* upper_row) const {
    std::int16_t* lower_entry = rows.entry(x);
    std::int16_t* upper_entry = rows.entry(x - kUpperLag);
    std::int16_t* lower_left = rows.entry(x - 1);
    std::int16_t* upper_left = rows.entry(x - kUpperLag - 1);
    const __m256i src = source_lanes(source, lower_row, x, upper_row, x - kUpperLag);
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
  // The two pixels' colours as (red, green, blue, 1) lanes. Pixels stored
  // as blue, green, red bytes (24- and 32-bit rows) are loaded as one 32-bit
  // word each and spread by one byte shuffle; a 24-bit pixel's word starts a
  // byte early, which every pixel of a vector step has (x >= 1), so that it
  // ends within the row.
  template <typename Source>
  __attribute__((target("avx2"))) static __m256i source_lanes(const Source& source, const std::uint8_t* lower_row, int lower_x,
                                                            const std::uint8_t* upper_row, int upper_x) {
    if constexpr (requires { Source::kBytesPerPixel; }) {
      constexpr int kBytes = Source::kBytesPerPixel;
      static_assert(kBytes == 3 || kBytes == 4);
      constexpr int kStart = kBytes == 3 ? -1 : 0;  // where the word starts, from the pixel
      constexpr char kBlue = static_cast<char>(0 - kStart), kGreen = static_cast<char>(1 - kStart),
                     kRed = static_cast<char>(2 - kStart);
      const auto word = [](const std::uint8_t* p) {
        std::int32_t w;
        std::memcpy(&w, p, sizeof w);
        return _mm_cvtsi32_si128(w);
      };
      const __m256i words = _mm256_setr_m128i(word(lower_row + kBytes * lower_x + kStart),
                                              word(upper_row + kBytes * upper_x + kStart));
      const __m256i spread = _mm256_shuffle_epi8(
          words, _mm256_setr_epi8(kRed, -1, -1, -1, kGreen, -1, -1, -1, kBlue, -1, -1, -1, -1, -1, -1, -1,  //
                                  kRed, -1, -1, -1, kGreen, -1, -1, -1, kBlue, -1, -1, -1, -1, -1, -1, -1));
      return _mm256_or_si256(spread, _mm256_setr_epi32(0, 0, 0, 1, 0, 0, 0, 1));
    } else if constexpr (std::is_same_v<Source, IndexedColours>) {
      const auto entry = [&source](const std::uint8_t* row, int x) { return load4(source.lanes[row[x]].data()); };
      const __m256i lanes = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(entry(lower_row, lower_x), entry(upper_row, upper_x)));
      return _mm256_or_si256(lanes, _mm256_setr_epi32(0, 0, 0, 1, 0, 0, 0, 1));
    } else {
      const Colour lower = source(lower_row, lower_x), upper = source(upper_row, upper_x);
      return _mm256_setr_epi32(lower.red, lower.green, lower.blue, 1, upper.red, upper.green, upper.blue, 1);
    }
  }

  // One error row entry: four 16-bit values.
  __attribute__((target("avx2"))) static __m128i load4(const std::int16_t* entry) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(entry));
  }
};
#endif

// Rows are diffused several at a time, as a wavefront: row j of a group (0
// is the lowest, drawn first) runs kUpperLag * j pixels behind row 0. Pixel
// x of a row needs only pixels up to x + 1 of the row below it, so the
// rows' chains of carries run side by side, two rows to a vector step,
// instead of one after the other. The single error row per channel is
// shared exactly as in one-row order: a row's pixel x reads entry x, which
// the row below finished two steps before and no longer changes, and
// touches entries x and x - 1, which the row below no longer reads.
//
// What anyone can see stays in one-row order: the lowest row is drawn and
// presented first; then, for each further row of the group, a key is looked
// for, a failed read of that row reported, and the row drawn and presented.
// Reading the later rows early is invisible, and a run that ends before one
// of them never shows it.
//
// `source(row, x)` gives the colour of pixel x of a row of the file.
template <typename Step, typename Source>
void diffuse_rows(Program& p, const std::uint8_t* row_buffer, bool key_check, const Source& source, const Step& step);

template <int kDivisor, typename Source>
void diffuse_rows(Program& p, const std::uint8_t* row_buffer, bool key_check, const Source& source) {
  with_nearest_colour_search(p.ScreenPalette, p.search_form, [&](auto nearest) {
#if defined(BMP16_SIMD_AVX2)
    if constexpr (decltype(nearest)::kAvx2) {
      diffuse_rows(p, row_buffer, key_check, source, Avx2Step<kDivisor>(nearest));
      return;
    }
#endif
    diffuse_rows(p, row_buffer, key_check, source, ScalarStep<kDivisor, decltype(nearest)>{p.ScreenPalette, nearest});
  });
}

// Rows per group: two vector steps of two rows each, whose chains of
// carries overlap (a 640 x 480 24-bit picture took 1.6 ms here, against
// 2.0 ms in groups of two rows).
constexpr int kGroupRows = 4;

// The rows of a group above the lowest: read early, drawn after it.
struct LaterRows {
  std::array<std::array<std::uint8_t, 2560>, kGroupRows - 1> file_rows;
  std::array<std::array<std::uint8_t, 640>, kGroupRows - 1> colours;
};

// Past the end of the file every group of rows is the same group of zero
// rows, so the error rows run into a cycle (RepeatFinder). When the group of
// `rows` rows drawn from y down has taken them once round a cycle of `cycle`
// groups, the groups still to come wholly below the screen (from y - rows
// down to row 480) are passed over in whole cycles, each row with its key
// check; the rows after them are the same as if they had been diffused.
// Gives the y of the last group passed over (y itself when there is none).
std::int16_t pass_over_cycles(Program& p, std::int16_t y, int rows, std::int32_t cycle, bool key_check) {
  const std::int32_t groups_below = (y - (kScreenHeight - 1) - rows) / rows;
  const std::int32_t skipped = groups_below / cycle * cycle;
  if (key_check) {
    for (std::int32_t i = 0; i < rows * skipped; ++i) stop_on_key(p);
  }
  return wrap16(y - rows * skipped);
}

// Diffuses and draws rows y down to y - kRows + 1 (see diffuse_rows).
template <int kRows, typename Step, typename Source>
void diffuse_group(Program& p, ErrorRows& rows, std::int16_t y, int last, const std::uint8_t* row_buffer,
                   bool key_check, const Source& source, const Step& step, LaterRows& later) {
  const std::uint8_t* file_row[kRows];
  bool read[kRows];
  read_pixel_row(p);
  file_row[0] = row_buffer;
  read[0] = true;
  for (int j = 1; j < kRows; ++j) {
    file_row[j] = later.file_rows[static_cast<std::size_t>(j - 1)].data();
    read[j] = read_pixel_row_into(p, later.file_rows[static_cast<std::size_t>(j - 1)].data());
  }

  typename Step::CarryState carry[kRows]{};
  const auto draw = [&](int j, int x, std::int16_t k) {
    if (j == 0) {
      p.console.set_pixel(x, y, k);
    } else {
      later.colours[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(k);
    }
  };
  // Column c of the wavefront: pixel c - kUpperLag * j of each row j that has it.
  const auto column = [&](int c) {
    for (int j = 0; j < kRows; ++j) {
      const int x = c - kUpperLag * j;
      if (x < 0 || x > last) continue;
      if (x == 0) {
        for (int ch = 0; ch < 3; ++ch) rows.at(ch, -1) = 0;  // every row starts afresh
      }
      draw(j, x, step.step(rows, carry[j], x, source(file_row[j], x)));
    }
  };
  // From column `full` on every row is under way (the last row began just
  // before), up to column `last`, where the first row ends.
  constexpr int full = kUpperLag * (kRows - 1) + 1;
  int c = 0;
  for (; c < full && c <= last + full - 1; ++c) column(c);
  if constexpr (kRows == 1) {
    for (; c <= last; ++c) draw(0, c, step.step(rows, carry[0], c, source(file_row[0], c)));
  } else {
    typename Step::PairCarry pairs[kRows / 2];
    for (int j = 0; j < kRows; j += 2) step.join(carry[j], carry[j + 1], pairs[j / 2]);
    for (; c <= last; ++c) {
      for (int j = 0; j < kRows; j += 2) {
        const int x = c - kUpperLag * j;
        const std::array<std::int16_t, 2> k =
            step.step_pair(rows, pairs[j / 2], x, source, file_row[j], file_row[j + 1]);
        draw(j, x, k[0]);
        draw(j + 1, x - kUpperLag, k[1]);
      }
    }
    for (int j = 0; j < kRows; j += 2) step.split(pairs[j / 2], carry[j], carry[j + 1]);
  }
  for (; c <= last + full - 1; ++c) column(c);
  p.console.present();

  for (int j = 1; j < kRows; ++j) {
    if (key_check) stop_on_key(p);
    if (!read[j]) fail_pixel_row_read(p);
    const std::array<std::uint8_t, 640>& colours = later.colours[static_cast<std::size_t>(j - 1)];
    for (int x = 0; x <= last; ++x) p.console.set_pixel(x, y - j, colours[static_cast<std::size_t>(x)]);
    p.console.present();
  }
}

template <typename Step, typename Source>
void diffuse_rows(Program& p, const std::uint8_t* row_buffer, bool key_check, const Source& source, const Step& step_tables) {
  // A local copy stays in registers; through the reference its tables would
  // be loaded again after every byte the loop stores.
  const Step step = step_tables;
  ErrorRows rows;  // every entry 0
  const std::int16_t last = last_column(p.header);
  LaterRows later;

  RepeatFinder repeats;
  bool passed_over = false;

  for (std::int16_t y = first_row(p.header); y >= 1;) {
    if (key_check) stop_on_key(p);
    const bool zero_rows = p.file.at_end();  // every row of the group reads as zero bytes only
    // Whole groups while the rows last; the last one to three rows in
    // groups of two and one.
    int group = 1;
    if (y >= kGroupRows) {
      group = kGroupRows;
      diffuse_group<kGroupRows>(p, rows, y, last, row_buffer, key_check, source, step, later);
    } else if (y >= 2) {
      group = 2;
      diffuse_group<2>(p, rows, y, last, row_buffer, key_check, source, step, later);
    } else {
      diffuse_group<1>(p, rows, y, last, row_buffer, key_check, source, step, later);
    }
    // Only whole groups enter the search, and only below the screen.
    if (group == kGroupRows && zero_rows && !passed_over && below_screen(static_cast<std::int16_t>(y - group + 1))) {
      if (std::optional<std::int32_t> cycle = repeats.after_step(rows)) {
        y = pass_over_cycles(p, y, group, *cycle, key_check);
        passed_over = true;
      }
    }
    y = static_cast<std::int16_t>(y - group);
  }
}

template <typename Source>
void diffuse(Program& p, const std::uint8_t* row_buffer, int divisor, bool key_check, const Source& source) {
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
  diffuse(p, p.RowBuffer8.data(), divisor, false, IndexedColours(p.FilePalette));
}

void diffuse_24bit(Program& p, int divisor) { diffuse(p, p.RowBuffer24.data(), divisor, true, StoredColours<3>{}); }

void diffuse_32bit(Program& p, int divisor) { diffuse(p, p.RowBuffer32.data(), divisor, false, StoredColours<4>{}); }

}  // namespace bmp16
