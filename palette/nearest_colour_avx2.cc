// The run-time check for the AVX2 forms (built only with BMP16_SIMD_AVX2).
#include "palette/nearest_colour_x86.h"

namespace bmp16 {

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace bmp16
