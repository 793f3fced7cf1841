// The x86 forms of the nearest-colour search (SSE2, and AVX2 chosen at run
// time): the same answer as find_nearest_colour, for every input, in a few
// SIMD steps. Included through palette/nearest_search.h when the build has
// SIMD forms (BMP16_SIMD_SSE2); the plain scan is palette/nearest_colour.h.
//
// The palette is laid out once per picture (it does not change while rows
// are sorted or drawn); each search still scans all 16 entries and keeps no
// results between calls.
//
// Why it is exact. For a target t, |t - p|^2 = |t|^2 + |p|^2 - 2 t.p, and
// |t|^2 is the same for every entry, so the entry that minimises
// key(p) = 16 (|p|^2 - 2 t.p) + index minimises the distance, and among equal
// distances the lowest index has the lowest key. With palette components in
// 0..255 and 16-bit targets, |32 t.p| <= 32 * 3 * 32768 * 255 < 2^30 and
// 16 |p|^2 + 15 < 2^22, so every key fits a signed 32-bit lane and no step
// wraps. A palette with a component outside 0..255 (the viewer never makes
// one) is searched by the plain scan instead.
//
// Which forms exist is a build choice (BMP16_SIMD): with AUTO on x86-64 the
// baseline search uses SSE2 (BMP16_SIMD_SSE2) and processors with AVX2 get
// a second form (BMP16_SIMD_AVX2: three-operand instructions and a one-step
// 32-bit minimum), chosen once per loop by with_nearest_colour_search; with
// OFF every search is the plain scan.
#pragma once

#include <array>
#include <cstdint>

#include "palette/colour.h"
#include "palette/nearest_colour.h"

#if defined(BMP16_SIMD_AVX2)
#include <immintrin.h>
#endif
#if defined(BMP16_SIMD_SSE2)
#include <emmintrin.h>
#endif

namespace bmp16 {

class NearestColourSearch {
 public:
  explicit NearestColourSearch(const ScreenColours& palette) : palette_(palette) {
    fast_ = true;
    for (const Colour& c : palette) {
      for (int v : {c.red, c.green, c.blue}) fast_ = fast_ && v >= 0 && v <= 255;
    }
    if (!fast_) return;
    for (std::size_t i = 0; i < 16; ++i) {
      const Colour& c = palette[i];
      // Lanes of four entries: (-32 red, -32 green) and (-32 blue, 0) pairs,
      // multiplied by (t.red, t.green) and (t.blue, 1) pairs.
      const std::size_t v = i / 4, lane = 2 * (i % 4);
      red_green_[v][lane] = static_cast<std::int16_t>(-32 * c.red);
      red_green_[v][lane + 1] = static_cast<std::int16_t>(-32 * c.green);
      blue_[v][lane] = static_cast<std::int16_t>(-32 * c.blue);
      blue_[v][lane + 1] = 0;
      const std::int32_t r = c.red, g = c.green, b = c.blue;
      bias_[v][i % 4] = 16 * (r * r + g * g + b * b) + static_cast<std::int32_t>(i);
    }
  }

  // The index 0..15 that find_nearest_colour gives for this colour.
  std::int16_t find(std::int16_t red, std::int16_t green, std::int16_t blue) const {
#if defined(BMP16_SIMD_SSE2)
    if (fast_) return find_sse2(red, green, blue);
#endif
    return find_nearest_colour(palette_, red, green, blue);
  }

  const ScreenColours& palette() const { return palette_; }

  // False for a palette with a component outside 0..255: find then uses
  // the plain scan.
  bool fast() const { return fast_; }

#if defined(BMP16_SIMD_SSE2)
  // The tables in vectors: (-32 red, -32 green) and (-32 blue, 0) pairs and
  // the biases, four entries per vector.
  struct Keys {
    __m128i red_green[4];
    __m128i blue[4];
    __m128i bias[4];
  };
  Keys keys_by_value() const {
    Keys k;
    for (int v = 0; v < 4; ++v) {
      k.red_green[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(red_green_[v].data()));
      k.blue[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(blue_[v].data()));
      k.bias[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(bias_[v].data()));
    }
    return k;
  }
  static int pair(std::int16_t lo, std::int16_t hi) {
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(lo)) |
                            (static_cast<std::uint32_t>(static_cast<std::uint16_t>(hi)) << 16));
  }
#endif

#if defined(BMP16_SIMD_AVX2)
  // find on a processor with AVX2 (see cpu_has_avx2), for a fast palette.
  __attribute__((target("avx2"))) std::int16_t find_avx2(std::int16_t red, std::int16_t green,
                                                         std::int16_t blue) const {
    const __m128i m = lowest_key_avx2(keys_by_value(), _mm_set1_epi32(pair(red, green)), _mm_set1_epi32(pair(blue, 1)));
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(m) & 15);
  }

  __attribute__((target("avx2"))) static __m128i lowest_key_avx2(const Keys& keys, __m128i rg, __m128i b1) {
    __m128i key[4];
    all_keys(keys, rg, b1, key);
    return lowest_key(key, [](__m128i a, __m128i b) __attribute__((target("avx2"))) { return _mm_min_epi32(a, b); });
  }
#endif

 private:
#if defined(BMP16_SIMD_SSE2)
  // The lowest of the 16 keys, four entries per vector, in every lane.
  template <typename Min32>
  static __m128i lowest_key(const __m128i (&key)[4], Min32 min32) {
    __m128i m = min32(min32(key[0], key[1]), min32(key[2], key[3]));
    m = min32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    return min32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  }

  static void all_keys(const Keys& k, __m128i rg, __m128i b1, __m128i (&key)[4]) {
    for (int v = 0; v < 4; ++v) {
      key[v] = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rg, k.red_green[v]), _mm_madd_epi16(b1, k.blue[v])), k.bias[v]);
    }
  }

  std::int16_t find_sse2(std::int16_t red, std::int16_t green, std::int16_t blue) const {
    __m128i key[4];
    all_keys(keys_by_value(), _mm_set1_epi32(pair(red, green)), _mm_set1_epi32(pair(blue, 1)), key);
    // SSE2 has no 32-bit minimum: select by comparison.
    const __m128i m = lowest_key(key, [](__m128i a, __m128i b) {
      const __m128i b_less = _mm_cmplt_epi32(b, a);
      return _mm_xor_si128(a, _mm_and_si128(b_less, _mm_xor_si128(a, b)));
    });
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(m) & 15);
  }
#endif

  ScreenColours palette_;
  bool fast_ = false;
  alignas(32) std::array<std::array<std::int16_t, 8>, 4> red_green_{};
  alignas(32) std::array<std::array<std::int16_t, 8>, 4> blue_{};
  alignas(32) std::array<std::array<std::int32_t, 4>, 4> bias_{};
};

// The baseline form that with_nearest_colour_search hands to its body.
struct Sse2Nearest {
  static constexpr bool kAvx2 = false;
  const NearestColourSearch& search;
  std::int16_t operator()(std::int16_t r, std::int16_t g, std::int16_t b) const { return search.find(r, g, b); }
  // The searches for two colours, as Avx2Nearest::two gives them.
  std::array<std::int16_t, 2> two(const Colour& a, const Colour& b) const {
    return {search.find(a.red, a.green, a.blue), search.find(b.red, b.green, b.blue)};
  }
};

#if defined(BMP16_SIMD_AVX2)
// True when this processor runs AVX2 (asked once; palette/nearest_colour_avx2.cc).
bool cpu_has_avx2();

// The search's tables by value, so that a loop keeps them in registers:
// through a reference they are loaded again after every byte the loop
// stores, since a byte store may change any memory.
struct Avx2Nearest {
  static constexpr bool kAvx2 = true;
  const NearestColourSearch& search;
  NearestColourSearch::Keys keys;

  explicit Avx2Nearest(const NearestColourSearch& s) : search(s), keys(s.keys_by_value()) {}
  __attribute__((target("avx2"))) std::int16_t operator()(std::int16_t r, std::int16_t g, std::int16_t b) const {
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(lowest_key(r, g, b)) & 15);
  }
  // The lowest key in every lane (its low 4 bits are the index), for the
  // target as (red, green) and (blue, 1) 16-bit pairs in every 32-bit lane.
  __attribute__((target("avx2"))) __m128i lowest_key(__m128i rg, __m128i b1) const {
    return NearestColourSearch::lowest_key_avx2(keys, rg, b1);
  }
  __attribute__((target("avx2"))) __m128i lowest_key(std::int16_t r, std::int16_t g, std::int16_t b) const {
    return lowest_key(_mm_set1_epi32(NearestColourSearch::pair(r, g)), _mm_set1_epi32(NearestColourSearch::pair(b, 1)));
  }

  // Two independent searches in one pass over the keys: the low half of each
  // 256-bit vector holds target a's keys of four entries, the high half
  // target b's, so every step does the work of two. Inlined into a loop, the
  // tables' broadcasts to both halves are made once, before it.
  __attribute__((target("avx2"))) std::array<std::int16_t, 2> two(const Colour& a, const Colour& b) const {
    using NCS = NearestColourSearch;
    const __m256i rg = _mm256_setr_m128i(_mm_set1_epi32(NCS::pair(a.red, a.green)), _mm_set1_epi32(NCS::pair(b.red, b.green)));
    const __m256i b1 = _mm256_setr_m128i(_mm_set1_epi32(NCS::pair(a.blue, 1)), _mm_set1_epi32(NCS::pair(b.blue, 1)));
    const __m256i m = lowest_keys(broadcast_keys(), rg, b1);
    return {static_cast<std::int16_t>(_mm256_cvtsi256_si32(m) & 15),
            static_cast<std::int16_t>(_mm256_extract_epi32(m, 4) & 15)};
  }

  // The tables in both halves of 256-bit vectors, for lowest_keys.
  struct Keys2 {
    __m256i red_green[4];
    __m256i blue[4];
    __m256i bias[4];
  };
  __attribute__((target("avx2"))) Keys2 broadcast_keys() const {
    Keys2 k;
    for (int v = 0; v < 4; ++v) {
      k.red_green[v] = _mm256_broadcastsi128_si256(keys.red_green[v]);
      k.blue[v] = _mm256_broadcastsi128_si256(keys.blue[v]);
      k.bias[v] = _mm256_broadcastsi128_si256(keys.bias[v]);
    }
    return k;
  }

  // Two searches at once: each 128-bit half of rg and b1 holds one target
  // as (red, green) and (blue, 1) pairs in every 32-bit lane; each half of
  // the result holds that target's lowest key in every lane.
  __attribute__((target("avx2"))) static __m256i lowest_keys(const Keys2& k, __m256i rg, __m256i b1) {
    __m256i key[4];
    for (int v = 0; v < 4; ++v) {
      key[v] = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, k.red_green[v]), _mm256_madd_epi16(b1, k.blue[v])),
                                k.bias[v]);
    }
    __m256i m = _mm256_min_epi32(_mm256_min_epi32(key[0], key[1]), _mm256_min_epi32(key[2], key[3]));
    m = _mm256_min_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm256_min_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  }
};

namespace nearest_colour_detail {
template <typename Body>
__attribute__((target("avx2"), flatten)) void run_avx2(const NearestColourSearch& search, Body& body) {
  body(Avx2Nearest(search));
}
}  // namespace nearest_colour_detail
#endif


}  // namespace bmp16
