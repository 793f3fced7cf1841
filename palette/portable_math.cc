#include "palette/portable_math.h"

#include <array>
#include <cmath>

namespace bmp16::portable {
namespace {

// Constants as hexadecimal literals, so that every compiler reads the same
// bits. A constant split in two (high, low) carries more precision than a
// double where a rounding of it would cost an ULP of the result.
constexpr double kPi = 0x1.921fb54442d18p+1, kPiLow = 0x1.1a62633145c07p-53;
constexpr double kHalfPi = 0x1.921fb54442d18p+0, kHalfPiLow = 0x1.1a62633145c07p-54;
constexpr double kSixthPi = 0x1.0c152382d7366p-1, kSixthPiLow = -0x1.ee6913347c2a6p-55;
constexpr double kSqrt3 = 0x1.bb67ae8584caap+0;
// pi/2 in three parts for taking multiples of it away: the first two have
// 33 significant bits, so their products with a multiple below 2^20 are
// exact, and together they are pi/2 to 2^-120.
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kHalfPiPart1 = 0x1.921fb544p+0, kHalfPiPart2 = 0x1.0b4611a6p-34, kHalfPiPart3 = 0x1.3198a2e037073p-69;
// ln 2 in two parts, the first of 32 bits (exact products with the
// multiples exp needs, below 2^11); together ln 2 to 2^-89.
constexpr double kInverseLn2 = 0x1.71547652b82fep+0;
constexpr double kLn2Part1 = 0x1.62e42ffp-1, kLn2Part2 = -0x1.718432a1b0e26p-35;

// Series coefficients, rounded once at compile time (the factorials up to
// 19! are exact in a double, so each is 1 / n! correctly rounded).
template <int kCount>
constexpr std::array<double, kCount> inverse_factorials() {
  std::array<double, kCount> out{};
  double factorial = 1.0;
  for (int n = 0; n < kCount; ++n) {
    if (n > 1) factorial *= n;
    out[n] = 1.0 / factorial;
  }
  return out;
}
constexpr auto kInverseFactorial = inverse_factorials<20>();

// e^r for |r| <= ln2 / 2 (a little more is fine), by its Taylor series to
// r^13 / 13! (the first term left out is below 2^-56 of the sum), summed
// so that 1 + r, the largest part, is added last.
double exp_near_zero(double r) {
  double p = kInverseFactorial[13];
  for (int n = 12; n >= 2; --n) p = p * r + kInverseFactorial[n];
  return 1.0 + (r + (r * r) * p);
}

// sin r and cos r for |r| <= pi/4 (a little more is fine), by their Taylor
// series to r^19 and r^18: the terms left out are below 2^-60 of the sum.
double sin_near_zero(double r) {
  const double z = r * r;
  double p = -kInverseFactorial[19];
  for (int n = 17; n >= 3; n -= 2) p = p * z + ((n / 2) % 2 == 0 ? kInverseFactorial[n] : -kInverseFactorial[n]);
  return r + (r * z) * p;
}

double cos_near_zero(double r) {
  const double z = r * r;
  double p = -kInverseFactorial[18];
  for (int n = 16; n >= 4; n -= 2) p = p * z + ((n / 2) % 2 == 0 ? kInverseFactorial[n] : -kInverseFactorial[n]);
  return 1.0 - (0.5 * z - (z * z) * p);
}

// atan u for |u| <= 0.4 by its series to u^43 (the terms left out are below
// 2^-61 of the sum).
double atan_near_zero(double u) {
  const double z = u * u;
  constexpr int kLast = 21;  // u^(2 kLast + 1)
  double p = (kLast % 2 == 0 ? 1.0 : -1.0) / (2 * kLast + 1);
  for (int j = kLast - 1; j >= 1; --j) p = p * z + (j % 2 == 0 ? 1.0 : -1.0) / (2 * j + 1);
  return u + (u * z) * p;
}

// atan t for t in [0, 1]. Above 0.4, as pi/6 + atan u with
// u = (sqrt3 t - 1) / (sqrt3 + t), in [-0.145, 0.268]: the series converges
// fast there, and the result (0.38 or more) is far from cancelling.
double atan_unit(double t) {
  if (t <= 0.4) return atan_near_zero(t);
  const double u = (kSqrt3 * t - 1.0) / (kSqrt3 + t);
  return kSixthPi + (kSixthPiLow + atan_near_zero(u));
}

// The root a^(1/n), n = 3 or 5, of a > 0 by Newton's method. With
// a = m 2^(n q + s), m in [0.5, 1) and s in 0..n-1, the root is
// 2^q 2^(s/n) m^(1/n); the guess takes m^(1/n) on the chord through 0.5 and
// 1 (within 1.5%), three steps bring it below 2^-40, and the last, written
// as a correction, to within the rounding of its own arithmetic.
template <int n>
double positive_root(double a) {
  static_assert(n == 3 || n == 5);
  // 2^(s/n) for each s, and the chord's slope (1 - 0.5^(1/n)) / 0.5; a guess
  // needs few digits.
  constexpr double kScale3[] = {1.0, 1.2599210498948732, 1.5874010519681996};
  constexpr double kScale5[] = {1.0, 1.148698354997035, 1.3195079107728942, 1.515716566510398, 1.7411011265922482};
  constexpr double kSlope = n == 3 ? 0.4125989480318005 : 0.2588988734077517;
  int e = 0;
  const double m = std::frexp(a, &e);
  int q = e / n, s = e % n;
  if (s < 0) {
    s += n;
    --q;
  }
  const double scaled = std::ldexp(m, s);
  double g = (n == 3 ? kScale3[s] : kScale5[s]) * (1.0 - kSlope * (1.0 - m));
  // g^(n-1), by products.
  auto power_below = [](double v) {
    const double v2 = v * v;
    return n == 3 ? v2 : v2 * v2;
  };
  for (int step = 0; step < 3; ++step) g = ((n - 1) * g + scaled / power_below(g)) / n;
  const double below = power_below(g);
  g = g - (below * g - scaled) / (n * below);
  return std::ldexp(g, q);
}

}  // namespace

double exp(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.8) return HUGE_VAL;
  if (x < -745.2) return 0.0;
  // x = k ln2 + r, |r| <= ln2 / 2: e^x = 2^k e^r.
  const double k = std::floor(x * kInverseLn2 + 0.5);
  const double r = (x - k * kLn2Part1) - k * kLn2Part2;
  return std::ldexp(exp_near_zero(r), static_cast<int>(k));
}

namespace {

// x = k pi/2 + r, |r| <= pi/4: the quarter turn k mod 4 and r. The first
// subtraction is exact (x and k pi/2 are within a factor of two), the
// others lose only r's last bits.
struct QuarterTurns {
  int quarter;
  double r;
};

QuarterTurns reduced(double x) {
  const double k = std::floor(x * kTwoOverPi + 0.5);
  const double r = ((x - k * kHalfPiPart1) - k * kHalfPiPart2) - k * kHalfPiPart3;
  int quarter = static_cast<int>(std::fmod(k, 4.0));
  if (quarter < 0) quarter += 4;
  return {quarter, r};
}

}  // namespace

double sin(double x) {
  if (!std::isfinite(x)) return x - x;
  const QuarterTurns t = reduced(x);
  switch (t.quarter) {
    case 0: return sin_near_zero(t.r);
    case 1: return cos_near_zero(t.r);
    case 2: return -sin_near_zero(t.r);
    default: return -cos_near_zero(t.r);
  }
}

double cos(double x) {
  if (!std::isfinite(x)) return x - x;
  const QuarterTurns t = reduced(x);
  switch (t.quarter) {
    case 0: return cos_near_zero(t.r);
    case 1: return -sin_near_zero(t.r);
    case 2: return -cos_near_zero(t.r);
    default: return sin_near_zero(t.r);
  }
}

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  // On the x axis: 0 or pi by the sign of x, either signed as y.
  if (y == 0.0) return std::copysign(std::signbit(x) ? kPi : 0.0, y);
  if (x == 0.0) return std::copysign(kHalfPi, y);
  const double ax = std::abs(x), ay = std::abs(y);
  // The angle of (|x|, |y|), 0..pi/2, from the smaller quotient.
  const double angle = ay <= ax ? atan_unit(ay / ax) : kHalfPi + (kHalfPiLow - atan_unit(ax / ay));
  const double turned = x < 0.0 ? kPi + (kPiLow - angle) : angle;
  return std::copysign(turned, y);
}

double cbrt(double x) {
  if (x == 0.0 || !std::isfinite(x)) return x + x;
  return x < 0.0 ? -positive_root<3>(-x) : positive_root<3>(x);
}

double pow_2_4(double x) {
  if (x == 0.0 || !std::isfinite(x)) return x * x;
  // x^2.4 = x^2 (x^2)^(1/5): the root of x^2 carries a fifth of its
  // rounding.
  const double square = x * x;
  return square * positive_root<5>(square);
}

}  // namespace bmp16::portable
