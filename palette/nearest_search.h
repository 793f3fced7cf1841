// The nearest-colour search as the loops of the renderers and the 24-bit
// optimizer take it: the fastest form the build and the processor have, or
// the baseline form, chosen once per loop.
#pragma once

#include "palette/colour.h"
#include "palette/nearest_colour.h"
#if defined(BMP16_SIMD_SSE2)
#include "palette/nearest_colour_x86.h"
#endif

namespace bmp16 {

// Which form of the search a loop takes: the fastest that this build and
// processor run, or the baseline form that every processor of this build
// runs (SSE2 on x86-64, the plain scan with BMP16_SIMD=OFF). The answers are
// the same; tests and benchmarks ask for the baseline to cover it.
enum class SearchForm { kFastest, kBaseline };

// Runs body(nearest) once, where nearest(red, green, blue) gives
// find_nearest_colour of `palette` for any colour, and nearest.two(a, b) the
// answers for two colours at once, in the form `form` asks for
// (PlainNearest, Sse2Nearest or, for a palette within 0..255 on a processor
// with AVX2, Avx2Nearest), inlined into the whole of body.
template <typename Body>
void with_nearest_colour_search(const ScreenColours& palette, SearchForm form, Body body) {
#if defined(BMP16_SIMD_SSE2)
  const NearestColourSearch search(palette);
#if defined(BMP16_SIMD_AVX2)
  if (form == SearchForm::kFastest && cpu_has_avx2() && search.fast()) {
    nearest_colour_detail::run_avx2(search, body);
    return;
  }
#endif
  (void)form;
  body(Sse2Nearest{search});
#else
  (void)form;
  body(PlainNearest{palette});
#endif
}

}  // namespace bmp16
