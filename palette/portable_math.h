// The transcendental functions the best palette needs, computed the same
// to the bit on every processor and C library. The C libraries' own (glibc
// natively, musl under emscripten for the page) are not correctly rounded
// and differ in the last bits, and those bits were enough for the page and
// bmp16-convert to choose different palettes for the same picture.
//
// Each function is written with +, -, * and / only (correctly rounded
// under IEEE-754, so the same everywhere) in a fixed order, plus operations
// that are exact (std::floor, std::fmod, std::ldexp, std::frexp,
// std::copysign, comparisons). The source is built without fused
// multiply-adds, as the best palette's other sources are.
//
// Accuracy: the distance in ULP to the exact value rounded to double, over
// the ranges given (the ranges the best palette and the measure use, with
// room to spare); portable_math_test.cc sweeps them against the C
// library's long double functions. Inputs are finite; outside the ranges
// the functions still answer, but nothing is promised.
#pragma once

namespace bmp16::portable {

// e^x for x in [-708, 709] (normal results), within 2 ULP. The best palette
// takes it for Gaussian weights and CIEDE2000's rotation term: x in
// [-122, 0].
double exp(double x);

// sin x and cos x for |x| <= 1024 (radians), within 2 ULP. CIEDE2000's hue
// terms take angles up to 4 × 360° - 63° (24 radians).
double sin(double x);
double cos(double x);

// The angle of (x, y) in radians, -pi..pi, the quadrants and signed zeros
// as std::atan2 gives them, within 2 ULP, for any finite x and y whose
// quotient neither overflows nor underflows (CIELAB's a and b: |a|, |b| <
// 200).
double atan2(double y, double x);

// The cube root, any finite x (negative too), within 1 ULP. CIELAB takes
// it for x in (0.0088, 1.09).
double cbrt(double x);

// x^2.4 for x in [1e-3, 4], within 3 ULP (2.4 exactly, 12/5, where
// std::pow(x, 2.4) takes the double nearest it, up to 5 ULP away at
// x = 0.001). sRGB's transfer curve takes it for x in (0.09, 1].
double pow_2_4(double x);

}  // namespace bmp16::portable
