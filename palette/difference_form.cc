#include "palette/difference_form.h"

#include <array>
#include <cmath>
#include <numbers>

#include "palette/colour_difference.h"
#include "palette/portable_math.h"

namespace bmp16 {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// CIEDE2000 for small steps from `x`, as a quadratic form in CIELAB
// (L, a, b): its weights taken at `x` (lightness, chroma and hue divided by
// S_L, S_C and S_H, a stretched by 1 + G, the rotation term R_T), as the
// formula gives them when both colours are nearly `x`.
Matrix lab_form(const Lab& x) {
  // portable_math's functions, not the C library's, and powers as
  // products: the page and bmp16-convert must choose the same palette.
  const double g = 0.5 * (1.0 - chroma_weight(std::sqrt(x.a * x.a + x.b * x.b)));
  const double a_stretched = (1.0 + g) * x.a;
  const double cp = std::sqrt(a_stretched * a_stretched + x.b * x.b);
  double hue = portable::atan2(x.b, a_stretched) * 180.0 / std::numbers::pi;
  if (hue < 0.0) hue += 360.0;
  const double t = hue_weight(hue);
  const double l50 = (x.l - 50.0) * (x.l - 50.0);
  const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
  const double sc = 1.0 + 0.045 * cp;
  const double sh = 1.0 + 0.015 * cp * t;
  const double rt = rotation_term(hue, cp);
  // The chroma and hue directions in the (a', b) plane; a grey has none,
  // and there S_C = S_H = 1 and R_T = 0, so any pair of axes serves.
  double along[2] = {1.0, 0.0};
  if (cp > 1e-9) along[0] = a_stretched / cp, along[1] = x.b / cp;
  const double across[2] = {-along[1], along[0]};
  // Chroma and hue steps as functions of (a, b) steps.
  const double dc[2] = {along[0] * (1.0 + g) / sc, along[1] / sc};
  const double dh[2] = {across[0] * (1.0 + g) / sh, across[1] / sh};
  Matrix q{};
  q[0][0] = 1.0 / (sl * sl);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      q[1 + i][1 + j] = dc[i] * dc[j] + dh[i] * dh[j] + 0.5 * rt * (dc[i] * dh[j] + dh[i] * dc[j]);
    }
  }
  return q;
}

}  // namespace

DifferenceForm ciede2000_form(double red, double green, double blue) {
  auto lab = [](double r, double g, double b) { return srgb_to_lab(r / 255.0, g / 255.0, b / 255.0); };
  const Matrix q = lab_form(lab(red, green, blue));
  // How CIELAB moves for a step of one level in each component (central
  // differences of half a level each way).
  Matrix jacobian;  // [L, a, b][red, green, blue]
  for (int k = 0; k < 3; ++k) {
    const double h[3] = {k == 0 ? 0.5 : 0.0, k == 1 ? 0.5 : 0.0, k == 2 ? 0.5 : 0.0};
    const Lab up = lab(red + h[0], green + h[1], blue + h[2]);
    const Lab down = lab(red - h[0], green - h[1], blue - h[2]);
    jacobian[0][k] = up.l - down.l;
    jacobian[1][k] = up.a - down.a;
    jacobian[2][k] = up.b - down.b;
  }
  auto entry = [&](int i, int j) {
    double sum = 0.0;
    for (int u = 0; u < 3; ++u) {
      for (int v = 0; v < 3; ++v) sum += jacobian[u][i] * q[u][v] * jacobian[v][j];
    }
    return sum;
  };
  return {entry(0, 0), entry(1, 1), entry(2, 2), entry(0, 1), entry(0, 2), entry(1, 2)};
}

}  // namespace bmp16
