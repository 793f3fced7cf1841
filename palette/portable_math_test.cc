#include "palette/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace bmp16 {
namespace {

// How many doubles lie between a and b (0: the same; +0 and -0 are 1 apart).
std::uint64_t ulps_apart(double a, double b) {
  // Doubles ordered as unsigned integers: negative ones reversed below the
  // positive ones.
  auto ordered = [](double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  };
  const std::uint64_t x = ordered(a), y = ordered(b);
  return x > y ? x - y : y - x;
}

// `count` points spread evenly over [lo, hi], and as many spread evenly in
// their logarithm where lo > 0 (the small values get their share too).
std::vector<double> sweep(double lo, double hi, int count) {
  std::vector<double> points;
  for (int i = 0; i < count; ++i) points.push_back(lo + (hi - lo) * (i + 0.5) / count);
  if (lo > 0.0) {
    for (int i = 0; i <= count; ++i) points.push_back(lo * std::pow(hi / lo, static_cast<double>(i) / count));
  }
  return points;
}

// The functions are measured against the C library's in long double (64
// or 113 bits on x86-64 and aarch64), rounded to double: the nearest double
// to the exact value nearly always. The library's double functions would
// not do: glibc's cbrt is 3 ULP off at times, and std::pow(x, 2.4) takes the
// double nearest 2.4, not 12/5 (up to 5 ULP apart at x = 0.001).
double reference(long double value) { return static_cast<double>(value); }
constexpr bool kLongDoubleIsWider = std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits;

struct OneArgument {
  std::string name;
  std::function<double(double)> portable;
  std::function<long double(long double)> exact;
  double lo, hi;            // the range swept
  std::uint64_t tolerance;  // in ULP, as the header promises
  std::vector<double> also;  // points where an error would most likely show
};

// The promise of portable_math.h: every function within its stated number
// of ULP over its stated range, and over the range the best palette uses.
TEST(PortableMath, FunctionsOfOneArgumentAreWithinTheirUlp) {
  if (!kLongDoubleIsWider) GTEST_SKIP() << "long double is no wider than double here: nothing exact to measure by";
  std::vector<double> near_quarter_turns;
  for (int k = -650; k <= 650; k += 7) {
    const double x = k * (std::numbers::pi / 2);
    near_quarter_turns.insert(near_quarter_turns.end(), {std::nextafter(x, -2000.0), x, std::nextafter(x, 2000.0)});
  }
  constexpr double kQuarterPi = std::numbers::pi / 4;
  const OneArgument cases[] = {
      {"exp", portable::exp, [](long double x) { return std::exp(x); }, -708.0, 709.0, 2,
       {0.0, -0.0, 1e-300, -1e-17, 0.5, -0.5, 1.0, -121.0, -25.0 / 9.0}},
      {"exp (as used)", portable::exp, [](long double x) { return std::exp(x); }, -122.0, 0.0, 2, {}},
      {"sin", portable::sin, [](long double x) { return std::sin(x); }, -1024.0, 1024.0, 2, near_quarter_turns},
      {"sin (as used)", portable::sin, [](long double x) { return std::sin(x); }, -1.6, 1.6, 2, {0.0, -0.0, 1e-300, kQuarterPi}},
      {"cos", portable::cos, [](long double x) { return std::cos(x); }, -1024.0, 1024.0, 2, near_quarter_turns},
      {"cos (as used)", portable::cos, [](long double x) { return std::cos(x); }, -1.2, 25.0, 2, {0.0, kQuarterPi}},
      {"cbrt", portable::cbrt, [](long double x) { return std::cbrt(x); }, 1e-300, 1e300, 1,
       {-27.0, -8.0, -1e-310, 1e-310, 0.125, 1.0, 64.0}},
      {"cbrt (as used)", portable::cbrt, [](long double x) { return std::cbrt(x); }, 0.0088, 1.09, 1, {216.0 / 24389.0}},
      {"pow_2_4", portable::pow_2_4, [](long double x) { return std::pow(x, 2.4L); }, 1e-3, 4.0, 3, {1.0, 0.5, 2.0, 0.25}},
      {"pow_2_4 (as used)", portable::pow_2_4, [](long double x) { return std::pow(x, 2.4L); }, (0.04045 + 0.055) / 1.055,
       1.0, 3, {}},
  };
  for (const OneArgument& c : cases) {
    std::vector<double> points = sweep(c.lo, c.hi, 20000);
    points.insert(points.end(), c.also.begin(), c.also.end());
    std::uint64_t worst = 0;
    double worst_at = 0.0;
    for (double x : points) {
      const std::uint64_t apart = ulps_apart(c.portable(x), reference(c.exact(x)));
      if (apart > worst) {
        worst = apart;
        worst_at = x;
      }
    }
    EXPECT_LE(worst, c.tolerance) << c.name << " at " << worst_at << ": " << c.portable(worst_at) << " against "
                                  << reference(c.exact(worst_at));
  }
}

TEST(PortableMath, Atan2IsWithinItsUlpInEveryQuadrant) {
  if (!kLongDoubleIsWider) GTEST_SKIP() << "long double is no wider than double here: nothing exact to measure by";
  // CIELAB's (a, b) plane and beyond, every quadrant and the axes, and
  // quotients far from 1 both ways.
  std::vector<double> coordinates = sweep(-200.0, 200.0, 300);
  for (double v : {0.0, -0.0, 1e-9, -1e-9, 1e-200, -1e-200, 1e200, -1e200}) coordinates.push_back(v);
  std::uint64_t worst = 0;
  double worst_y = 0.0, worst_x = 0.0;
  for (double y : coordinates) {
    for (double x : coordinates) {
      const double exact = reference(std::atan2(static_cast<long double>(y), static_cast<long double>(x)));
      const std::uint64_t apart = ulps_apart(portable::atan2(y, x), exact);
      if (apart > worst) {
        worst = apart;
        worst_y = y;
        worst_x = x;
      }
    }
  }
  EXPECT_LE(worst, 2u) << "atan2(" << worst_y << ", " << worst_x << ") = " << portable::atan2(worst_y, worst_x);
}

TEST(PortableMath, AnswersOutsideTheRangeAsTheLibraryDoes) {
  // Not promised to the ULP, but a value that runs off its range must not
  // turn into a wrong finite number.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(portable::exp(710.0), inf);
  EXPECT_EQ(portable::exp(-746.0), 0.0);
  EXPECT_EQ(portable::exp(-inf), 0.0);
  EXPECT_TRUE(std::isnan(portable::exp(std::nan(""))));
  EXPECT_TRUE(std::isnan(portable::sin(inf)));
  EXPECT_TRUE(std::isnan(portable::cos(-inf)));
  EXPECT_TRUE(std::isnan(portable::atan2(std::nan(""), 1.0)));
  EXPECT_EQ(portable::cbrt(-inf), -inf);
  EXPECT_TRUE(std::signbit(portable::cbrt(-0.0)));
}

}  // namespace
}  // namespace bmp16
