/*
 * Picks the source reader, the divisor and the step form once per picture, so the row loop is
 * compiled for each combination and tests none of them per pixel. The bit count chooses the
 * source, then the AVX2 kernel is tried, and the plain step runs if that declines.
 */
#include "render/error_diffusion.h"

#include "palette/nearest_colour.h"
#include "render/diffusion_order.h"
#include "render/diffusion_sources.h"
#if defined(BMP16_SIMD_AVX2)
#include "render/error_diffusion_avx2.h"
#endif

namespace bmp16 {
namespace {

template <typename Source>
void diffuse_with(DiffusionRun& run, Bleeding bleeding, const ScreenColours& palette, SearchForm search,
                  const Source& source) {
#if defined(BMP16_SIMD_AVX2)
  // False comes back before any row is touched, so the plain step below can still start from the
  // first row.
  if (search == SearchForm::kFastest && diffuse_rows_avx2(run, palette, bleeding, source)) return;
#else
  (void)search;
#endif
  // The baseline: the plain step with the baseline search.
  with_nearest_colour_search(palette, SearchForm::kBaseline, [&](auto nearest) {
    using Nearest = decltype(nearest);
    switch (bleeding) {
      case Bleeding::kNormal: diffuse_rows(run, source, PlainStep<Bleeding::kNormal, Nearest>{palette, nearest}); break;
      case Bleeding::kReduced: diffuse_rows(run, source, PlainStep<Bleeding::kReduced, Nearest>{palette, nearest}); break;
    }
  });
}

}  // namespace

std::int16_t diffuse_pixel(ErrorRows& rows, Carry& carry, int x, const Colour& source, const ScreenColours& palette,
                           Bleeding bleeding) {
  const PlainNearest nearest{palette};
  switch (bleeding) {
    case Bleeding::kNormal: return diffuse_step<Bleeding::kNormal>(rows, carry, x, source, palette, nearest);
    case Bleeding::kReduced: return diffuse_step<Bleeding::kReduced>(rows, carry, x, source, palette, nearest);
  }
  // Reached only for a value outside the enum; rows and carry are then unchanged.
  return 0;
}

void diffuse_picture(const BitmapHeader& h, Bleeding bleeding, const ScreenColours& palette,
                     const FileColours& file_palette, RowSource& rows, Progress& progress, SearchForm search) {
  DiffusionRun run{rows, progress, first_row(h), last_column(h), h.BitCount == 24};
  switch (h.BitCount) {
    // The temporary lives until the call returns, and its lanes are filled here, so file_palette
    // must already be final.
    case 8: diffuse_with(run, bleeding, palette, search, IndexedColours(file_palette)); break;
    case 24: diffuse_with(run, bleeding, palette, search, StoredColours<3>{}); break;
    case 32: diffuse_with(run, bleeding, palette, search, StoredColours<4>{}); break;
    default: break;
  }
}

}  // namespace bmp16
