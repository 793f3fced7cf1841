// The sample pictures, made by computation alone: the same bytes on every
// run (the only randomness is a fixed-seed LCG).
#include "tools/sample_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace bmp16::samples {
namespace {

using bmp16::testing::BmpLayout;
using bmp16::testing::Rgb;

constexpr int kWidth = bmp16::testing::kRowPixels;

// Numerical Recipes LCG; deterministic on every platform.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  // Uniform in [0, 1).
  double next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
  }

 private:
  std::uint32_t state_;
};

struct Color {
  double r = 0, g = 0, b = 0;
};

Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Color operator*(Color a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Color mix(Color a, Color b, double t) { return a * (1.0 - t) + b * t; }

std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
Rgb to_rgb(Color c) { return {to_byte(c.r), to_byte(c.g), to_byte(c.b)}; }

struct Stop {
  double at;
  Color color;
};

// Piecewise-linear ramp through stops sorted by `at`.
Color ramp(const std::vector<Stop>& stops, double t) {
  if (t <= stops.front().at) return stops.front().color;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].at) {
      const double span = stops[i].at - stops[i - 1].at;
      return mix(stops[i - 1].color, stops[i].color, (t - stops[i - 1].at) / span);
    }
  }
  return stops.back().color;
}

double smoothstep(double edge0, double edge1, double v) {
  const double t = std::clamp((v - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace

// The sunset scene, rows top-down, kWidth * height pixels.
std::vector<Rgb> sunset_scene(int height) {
  const int horizon = height * 5 / 8;  // first water row
  const double sun_x = kWidth * 0.67;
  const double sun_y = horizon - 62.0;
  const double sun_radius = 42.0;
  const std::vector<Stop> sky = {
      {0.00, {18, 22, 70}},   {0.40, {98, 58, 128}}, {0.70, {214, 104, 92}},
      {0.88, {246, 152, 78}}, {1.00, {255, 206, 120}},
  };

  std::vector<Color> img(static_cast<std::size_t>(kWidth * height));
  auto at = [&](int x, int y) -> Color& { return img[static_cast<std::size_t>(y * kWidth + x)]; };

  // Sky, sun and hills above the waterline.
  for (int y = 0; y < horizon; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double fx = x, fy = y;
      Color c = ramp(sky, fy / horizon);

      // Thin lit clouds in the upper sky.
      const double band = std::sin(fy * 0.045 + std::sin(fx * 0.006) * 2.0);
      const double puff = 0.5 + 0.5 * std::sin(fx * 0.017 + fy * 0.01) * std::sin(fx * 0.041 + 1.3);
      const double cloud = smoothstep(0.55, 0.95, band) * puff * (1.0 - smoothstep(90, 190, fy)) *
                           smoothstep(20, 50, fy);
      c = mix(c, {250, 150, 140}, cloud * 0.55);

      // Sun disc with a soft glow around it.
      const double d = std::hypot(fx - sun_x, fy - sun_y);
      if (d < sun_radius) {
        const double limb = 1.0 - 0.18 * (d / sun_radius) * (d / sun_radius);
        c = mix(c, Color{255, 236, 160} * limb, smoothstep(sun_radius, sun_radius - 1.5, d));
      } else {
        c = c + Color{90, 55, 12} * std::exp(-(d - sun_radius) / 70.0);
      }

      // Far hills, hazy and bluish, in front of the sun.
      const double far_ridge = horizon - 48 + 16 * std::sin(fx * 0.011 + 0.5) + 8 * std::sin(fx * 0.027 + 2.0) +
                               3 * std::sin(fx * 0.071);
      if (fy >= far_ridge) {
        const double depth = (fy - far_ridge) / (horizon - far_ridge + 1.0);
        c = mix(ramp(sky, fy / horizon), mix(Color{118, 82, 120}, Color{70, 52, 96}, depth), 0.8);
      }

      // Near hills, dark green, a warm rim along the ridge on the sun side.
      const double near_ridge = horizon - 22 + 18 * std::sin(fx * 0.008 + 2.5) + 8 * std::sin(fx * 0.023 + 0.7) +
                                3 * std::sin(fx * 0.09 + 1.1);
      if (fy >= near_ridge) {
        const double depth = std::clamp((fy - near_ridge) / 24.0, 0.0, 1.0);
        Color hill = mix(Color{52, 78, 44}, Color{22, 36, 26}, depth);
        const double toward_sun = std::exp(-std::abs(fx - sun_x) / 160.0);
        hill = hill + Color{110, 60, 20} * (toward_sun * (1.0 - smoothstep(0, 4, fy - near_ridge)));
        c = hill;
      }
      at(x, y) = c;
    }
  }

  // Water: a rippled, darkened reflection of what is above, plus a glitter
  // path under the sun.
  Lcg glitter(0x5EED1234u);
  for (int y = horizon; y < height; ++y) {
    const double depth = static_cast<double>(y - horizon) / (height - horizon);
    const int mirror = std::clamp(horizon - 1 - static_cast<int>((y - horizon) * 1.4), 0, horizon - 1);
    for (int x = 0; x < kWidth; ++x) {
      const double fx = x, fy = y;
      const double wave = std::sin(fy * 0.55 + std::sin(fx * 0.03 + fy * 0.05) * 2.2);
      const int sx = std::clamp(x + static_cast<int>(std::lround(wave * (2.0 + 10.0 * depth))), 0, kWidth - 1);
      Color c = at(sx, mirror) * (0.78 - 0.3 * depth) * (1.0 + 0.07 * wave);
      c = mix(c, Color{16, 34, 62}, 0.15 + 0.45 * depth);

      const double path = std::exp(-std::pow((fx - sun_x) / (22.0 + 90.0 * depth), 2.0));
      if (glitter.next() < path * 0.35 && wave > 0.2) {
        c = mix(c, Color{255, 226, 160}, 0.7);
      }
      at(x, y) = c;
    }
  }

  // Fine grain over everything, the same on all three channels.
  Lcg grain(0xC0FFEEu);
  std::vector<Rgb> out(img.size());
  for (std::size_t i = 0; i < img.size(); ++i) {
    const double n = (grain.next() - 0.5) * 10.0;
    out[i] = to_rgb(img[i] + Color{n, n, n});
  }
  return out;
}

std::vector<Rgb> with_sensor_noise(std::vector<Rgb> scene) {
  // Independent on each channel, as a camera's noise is: a photograph has
  // far more distinct colours than a smooth scene.
  Lcg noise(0x5E5502u);
  auto add = [&noise](std::uint8_t v) { return to_byte(v + (noise.next() - 0.5) * 24.0); };
  for (Rgb& p : scene) p = {add(p.red), add(p.green), add(p.blue)};
  return scene;
}

BmpLayout photo(int bits, const std::vector<Rgb>& scene, int height) {
  BmpLayout bmp;
  bmp.height = height;
  bmp.bits_per_pixel = static_cast<std::uint16_t>(bits);
  auto pixel = [&](int x, int row) { return scene[static_cast<std::size_t>((height - 1 - row) * kWidth + x)]; };
  bmp.pixels = bits == 24 ? bmp16::testing::rows_24bit(height, pixel) : bmp16::testing::rows_32bit(height, pixel);
  return bmp;
}

BmpLayout gradient8() {
  constexpr int height = 480;
  const std::vector<Stop> hues = {
      {0, {10, 10, 40}},    {48, {30, 60, 200}},  {96, {20, 190, 200}},  {144, {60, 200, 60}},
      {192, {240, 220, 40}}, {224, {230, 80, 30}}, {255, {250, 240, 230}},
  };
  BmpLayout bmp;
  bmp.height = height;
  bmp.bits_per_pixel = 8;
  for (int i = 0; i < 256; ++i) bmp.color_table.push_back(to_rgb(ramp(hues, i)));

  // Upper half: the ramp left to right. Lower half: wavy rings around a centre.
  bmp.pixels = bmp16::testing::rows_8bit(height, [](int x, int row) {
    const int y = height - 1 - row;
    if (y < height / 2) return static_cast<std::uint8_t>(x * 256 / kWidth);
    const double dx = x - kWidth / 2.0, dy = y - height * 0.75;
    const double d = std::hypot(dx, dy);
    const double swirl = 12.0 * std::sin(3.0 * std::atan2(dy, dx)) * std::min(1.0, d / 60.0);
    return static_cast<std::uint8_t>(static_cast<int>(d * 1.4 + swirl + 256.0) & 0xFF);
  });
  return bmp;
}

BmpLayout poster4() {
  constexpr int height = 480;
  BmpLayout bmp;
  bmp.height = height;
  bmp.bits_per_pixel = 4;
  bmp.color_table = {
      {250, 244, 227}, {32, 32, 48},    {220, 60, 50},   {240, 150, 40}, {250, 210, 60},  {90, 170, 80},
      {40, 110, 90},   {60, 120, 200},  {30, 50, 120},   {150, 80, 170}, {230, 120, 160}, {140, 90, 60},
      {180, 180, 170}, {100, 100, 110}, {200, 230, 240}, {255, 255, 255},
  };
  bmp.pixels = bmp16::testing::rows_4bit(height, [](int x, int row) -> std::uint8_t {
    const int y = height - 1 - row;
    if (y >= 420) return static_cast<std::uint8_t>(x / 40);  // swatches of all 16 colours
    if (y >= 414) return 1;                                  // ink rule above them
    const int r = static_cast<int>(std::hypot(x - 320.0, y - 210.0));
    if (r < 192) {
      static constexpr std::uint8_t rings[] = {4, 3, 2, 10, 9, 7, 5, 6};
      return r % 24 < 3 ? 1 : rings[r / 24];
    }
    return ((x + y) / 40) % 2 == 0 ? 0 : 14;  // diagonal stripes
  });
  return bmp;
}

BmpLayout small8() {
  constexpr int height = 64;
  BmpLayout bmp;
  bmp.height = height;
  bmp.bits_per_pixel = 8;
  for (int i = 0; i < 16; ++i) {
    bmp.color_table.push_back({static_cast<std::uint8_t>(60 + i * 13), static_cast<std::uint8_t>(i * 15),
                                static_cast<std::uint8_t>(120 - i * 7)});
  }
  // Sixteen bars; the middle band runs the other way.
  bmp.pixels = bmp16::testing::rows_8bit(height, [](int x, int row) {
    const int y = height - 1 - row;
    const int bar = x / 40;
    return static_cast<std::uint8_t>(y >= 24 && y < 40 ? 15 - bar : bar);
  });
  return bmp;
}


BmpLayout synthetic24(int height) {
  BmpLayout bmp;
  bmp.height = height;
  bmp.bits_per_pixel = 24;
  // A computer-made picture: hue ramps across, brightness bands down, and
  // hard-edged tiles of flat colour over the lower third.
  bmp.pixels = bmp16::testing::rows_24bit(height, [height](int x, int row) -> Rgb {
    const int y = height - 1 - row;
    if (y % 160 >= 110 && (x / 80 + y / 160) % 2 == 0) {
      static constexpr Rgb tiles[] = {{230, 40, 40}, {40, 180, 60}, {30, 60, 200}, {240, 220, 40}, {250, 250, 250}};
      return tiles[static_cast<std::size_t>((x / 80 + y / 40) % 5)];
    }
    const double hue = 6.0 * x / kWidth;
    const double v = 0.25 + 0.75 * ((y % 120) / 119.0);
    auto channel = [&](double offset) {
      double t = std::fmod(hue + offset, 6.0);
      double c = t < 1 ? t : t < 3 ? 1 : t < 4 ? 4 - t : 0;
      return to_byte(255.0 * v * c);
    };
    return {channel(0), channel(4), channel(2)};
  });
  return bmp;
}

}  // namespace bmp16::samples
