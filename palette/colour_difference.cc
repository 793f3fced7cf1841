/*
 * Converts gamma-encoded sRGB to CIELAB and measures the CIEDE2000 difference of two Lab colours.
 * The conversion decodes each component, given as a fraction from 0 to 1, and passes the linear
 * values through a matrix. The difference is split into lightness, chroma and hue parts, each
 * divided by a weight taken at the pair's mean. Angles are held in degrees and turned into radians
 * just before a trigonometric call.
 */
#include "palette/colour_difference.h"

#include <cmath>
#include <numbers>

#include "palette/portable_math.h"

// Every function past +, -, * and / is portable_math's, and every power a
// product: the page and bmp16-convert, on different C libraries, must
// choose the same best palette.
namespace bmp16 {
namespace {

double lab_f(double t) {
  constexpr double kEpsilon = 216.0 / 24389.0;
  constexpr double kKappa = 24389.0 / 27.0;
  // The two pieces meet at kEpsilon, where both give 6/29, so there is no jump between dark
  // colours. At 0 the line gives 16/116, which makes the lightness of black 0.
  return t > kEpsilon ? portable::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

double linear_from_srgb(double c) {
  return c <= 0.04045 ? c / 12.92 : portable::pow_2_4((c + 0.055) / 1.055);
}

Lab linear_to_lab(double r, double g, double b) {
  // Each row's coefficients add up to about its divisor, so a grey gets a and b close to 0, though
  // not always exactly 0.
  const double x = (0.412453 * r + 0.357580 * g + 0.180423 * b) / 0.95047;
  const double y = 0.212671 * r + 0.715160 * g + 0.072169 * b;
  const double z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 1.08883;
  const double fx = lab_f(x);
  const double fy = lab_f(y);
  const double fz = lab_f(z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double chroma_weight(double c) {
  const double square = c * c;
  const double c7 = square * square * square * c;
  constexpr double kTwentyFiveToTheSeventh = 6103515625.0;  // exact in a double
  // Rises from 0 for greys towards 1 for vivid colours; at chroma 25 it is the square root of 1/2,
  // about 0.71.
  return std::sqrt(c7 / (c7 + kTwentyFiveToTheSeventh));
}

double hue_weight(double hue) {
  return 1.0 - 0.17 * portable::cos(radians(hue - 30.0)) + 0.24 * portable::cos(radians(2.0 * hue)) +
         0.32 * portable::cos(radians(3.0 * hue + 6.0)) - 0.20 * portable::cos(radians(4.0 * hue - 63.0));
}

double rotation_term(double hue, double chroma) {
  const double hue_from_blue = (hue - 275.0) / 25.0;
  // The effect is confined to blues: at hue 275 the angle is the full 30 degrees, while at hue 200
  // the exponent is -9 and almost nothing remains.
  const double d_theta = 30.0 * portable::exp(-(hue_from_blue * hue_from_blue));
  return -portable::sin(radians(2.0 * d_theta)) * (2.0 * chroma_weight(chroma));
}

Lab srgb_to_lab(double red, double green, double blue) {
  return linear_to_lab(linear_from_srgb(red), linear_from_srgb(green), linear_from_srgb(blue));
}

double ciede2000(const Lab& x, const Lab& y) {
  const double c1 = std::sqrt(x.a * x.a + x.b * x.b);
  const double c2 = std::sqrt(y.a * y.a + y.b * y.b);
  // For near-greys g is close to 0.5, stretching a by half; for vivid colours it fades to 0.
  const double g = 0.5 * (1.0 - chroma_weight((c1 + c2) / 2.0));
  const double a1 = (1.0 + g) * x.a;
  const double a2 = (1.0 + g) * y.a;
  const double cp1 = std::sqrt(a1 * a1 + x.b * x.b);
  const double cp2 = std::sqrt(a2 * a2 + y.b * y.b);
  // A colour without chroma has no hue; its angle is taken as 0.
  auto hue = [](double b, double a) {
    if (a == 0.0 && b == 0.0) return 0.0;
    const double h = degrees(portable::atan2(b, a));
    return h < 0.0 ? h + 360.0 : h;
  };
  const double hp1 = hue(x.b, a1);
  const double hp2 = hue(y.b, a2);

  const double dl = y.l - x.l;
  const double dc = cp2 - cp1;
  double dh = 0.0;
  if (cp1 * cp2 != 0.0) {
    dh = hp2 - hp1;
    // Takes the short way round the circle: hues 350 and 10 differ by -340, which becomes 20.
    if (dh > 180.0) dh -= 360.0;
    if (dh < -180.0) dh += 360.0;
  }
  const double d_big_h = 2.0 * std::sqrt(cp1 * cp2) * portable::sin(radians(dh / 2.0));

  const double l_mean = (x.l + y.l) / 2.0;
  const double cp_mean = (cp1 + cp2) / 2.0;
  // If either colour has no chroma, the sum stays undivided: the missing hue counts as 0, so the
  // sum is the other colour's hue.
  double hp_mean = hp1 + hp2;
  if (cp1 * cp2 != 0.0) {
    if (std::abs(hp1 - hp2) <= 180.0) {
      hp_mean /= 2.0;
    } else {
      // Hues 350 and 20 add up to 370 and give 5, between them across 0, where a plain average
      // would give 185 on the opposite side.
      hp_mean = hp_mean < 360.0 ? (hp_mean + 360.0) / 2.0 : (hp_mean - 360.0) / 2.0;
    }
  }
  const double t = hue_weight(hp_mean);
  const double l50 = (l_mean - 50.0) * (l_mean - 50.0);
  // The weight is 1 at lightness 50 and about 1.75 at 0 or 100, so the same step counts for less
  // near black or white.
  const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
  const double sc = 1.0 + 0.045 * cp_mean;
  const double sh = 1.0 + 0.015 * cp_mean * t;
  const double rt = rotation_term(hp_mean, cp_mean);

  const double tl = dl / sl;
  const double tc = dc / sc;
  const double th = d_big_h / sh;
  // The last term couples chroma and hue. Its factor rt is never positive, so it lowers the result
  // when both differences have the same sign and raises it when they oppose.
  return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

}  // namespace bmp16
