// The AVX2 form of error diffusion (render/error_diffusion_avx2.cc), for a
// build with BMP16_SIMD_AVX2.
#pragma once

#include "palette/colour.h"
#include "render/diffusion_order.h"
#include "render/diffusion_rule.h"
#include "render/diffusion_sources.h"

namespace bmp16 {

// Diffuses the rows of `run` as diffuse_rows does with the plain step, and
// gives true; or does nothing and gives false when this processor has no
// AVX2 or the palette has a component outside 0..255. Source is one of
// StoredColours<3>, StoredColours<4> and IndexedColours.
template <typename Source>
bool diffuse_rows_avx2(DiffusionRun& run, const ScreenColours& palette, Bleeding bleeding, const Source& source);

}  // namespace bmp16
