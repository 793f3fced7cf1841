// The vector kernel of error diffusion for processors with AVX2: the rule
// of render/diffusion_rule.h for two pixels at once, run in the row order of
// render/diffusion_order.h. Built only with BMP16_SIMD_AVX2; every function
// that uses AVX2 is marked for it, so nothing here runs on a processor
// without it unless cpu_has_avx2() said yes.
#include "render/error_diffusion_avx2.h"

#include <cstring>
#include <type_traits>

#include "palette/nearest_colour_x86.h"
#include "render/diffusion_order.h"

namespace bmp16 {
namespace {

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
template <Bleeding kBleeding>
struct Avx2Step : PlainStep<kBleeding, Avx2Nearest> {
  static constexpr int kDivisor = bleeding_divisor(kBleeding);
  static_assert(kDivisor == 3 || kDivisor == 4, "the vector division knows only thirds and quarters");
  // Single pixels (the ten at the ends of each row of a group, one pixel in
  // 64) take the plain step of the base, with the AVX2 search.
  __m256i colours_low;   // entries 0..7, (red, green, blue, 1) bytes per lane
  __m256i colours_high;  // entries 8..15
  Avx2Nearest::Keys2 keys2;  // the key tables in both halves, for step_pair

  __attribute__((target("avx2"))) explicit Avx2Step(const Avx2Nearest& n)
      : PlainStep<kBleeding, Avx2Nearest>{n.search.palette(), n}, keys2(n.broadcast_keys()) {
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
    // The entries through a pointer to the rows that the compiler cannot
    // follow from step to step (the empty asm). Otherwise it knows which
    // entries the steps before stored and keeps them in general registers,
    // moved there and back, rotated and spilled, instead of loading them
    // again: about 4 more instructions a pixel than the loads.
    ErrorRows* opaque_rows = &rows;
    asm("" : "+r"(opaque_rows));
    std::int16_t* lower_entry = opaque_rows->entry(x);
    std::int16_t* upper_entry = opaque_rows->entry(x - kUpperLag);
    std::int16_t* lower_left = opaque_rows->entry(x - 1);
    std::int16_t* upper_left = opaque_rows->entry(x - kUpperLag - 1);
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
    __m256i quotient;
    if constexpr (kDivisor == 4) {
      quotient = _mm256_srli_epi32(size, 2);
    } else {
      quotient = _mm256_srli_epi32(_mm256_mullo_epi32(size, _mm256_set1_epi32(43691)), 17);
    }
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
    // The high half stored straight from its lane (one vpextrq).
    const std::int64_t upper_sums = _mm_extract_epi64(left_sums, 1);
    std::memcpy(upper_left, &upper_sums, sizeof upper_sums);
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

template <Bleeding kBleeding, typename Source>
__attribute__((target("avx2"), flatten)) void diffuse_with(DiffusionRun& run, const Source& source,
                                                          const NearestColourSearch& search) {
  diffuse_rows(run, source, Avx2Step<kBleeding>(Avx2Nearest(search)));
}

}  // namespace

template <typename Source>
bool diffuse_rows_avx2(DiffusionRun& run, const ScreenColours& palette, Bleeding bleeding, const Source& source) {
  const NearestColourSearch search(palette);
  if (!cpu_has_avx2() || !search.fast()) return false;
  switch (bleeding) {
    case Bleeding::kNormal: diffuse_with<Bleeding::kNormal>(run, source, search); break;
    case Bleeding::kReduced: diffuse_with<Bleeding::kReduced>(run, source, search); break;
  }
  return true;
}

template bool diffuse_rows_avx2(DiffusionRun&, const ScreenColours&, Bleeding, const StoredColours<3>&);
template bool diffuse_rows_avx2(DiffusionRun&, const ScreenColours&, Bleeding, const StoredColours<4>&);
template bool diffuse_rows_avx2(DiffusionRun&, const ScreenColours&, Bleeding, const IndexedColours&);

}  // namespace bmp16
