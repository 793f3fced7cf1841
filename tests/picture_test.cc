// Whole pictures through bmp16-render, checked against colours worked out
// here, independently of the program: the nearest-colour search, the 24-bit
// means and the error diffusion are each computed again in this file from
// their plain definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/bmp_builder.h"
#include "tests/render_runner.h"
#include "tests/temp_dir.h"

namespace bmp16::testing {
namespace {

using Palette = std::vector<std::array<int, 3>>;

const Palette kStandard = {{0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
                           {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
                           {128, 128, 128}, {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
                           {255, 0, 0},     {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};

// Index of the palette colour nearest by squared distance, the first of equals.
int nearest(const Palette& pal, int r, int g, int b) {
  int best = 0;
  long long best_d = -1;
  for (std::size_t i = 0; i < pal.size(); ++i) {
    long long dr = r - pal[i][0], dg = g - pal[i][1], db = b - pal[i][2];
    long long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// A photo-like test card: smooth gradients with a little deterministic grain.
Rgb card(int x, int row) {
  unsigned h = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(row) * 40503u;
  int grain = static_cast<int>((h >> 13) % 23) - 11;
  auto clamp = [](int v) { return static_cast<std::uint8_t>(std::max(0, std::min(255, v))); };
  return {clamp(x * 255 / 639 + grain), clamp(row * 255 / 479 - grain), clamp(128 + (x - row) / 5 + grain)};
}

Palette registers_of(const IndexedPng& png) {
  Palette p;
  for (const auto& e : png.palette) p.push_back({e[0], e[1], e[2]});
  return p;
}

// The PLTE entry a 6-bit register shows for an 8-bit component.
int shown(int component) {
  int c = component / 4;
  return (c << 2) | (c >> 4);
}

// Error diffusion from its definition on the receiving side: the target of
// (x, y) is its colour plus the shares of (x-1, y), (x, y+1) and (x+1, y+1);
// each share is (target - chosen colour) / divisor, truncated toward zero.
std::vector<std::vector<int>> diffuse(const Palette& pal, int height, int divisor, const std::function<Rgb(int, int)>& at) {
  std::vector<std::vector<int>> chosen(static_cast<std::size_t>(height), std::vector<int>(640, -1));
  std::vector<std::vector<std::array<int, 3>>> share(static_cast<std::size_t>(height), std::vector<std::array<int, 3>>(640));
  for (int y = height - 1; y >= 1; --y) {
    int row = height - 1 - y;
    for (int x = 0; x < 640; ++x) {
      Rgb s = at(x, row);
      std::array<int, 3> t = {s.red, s.green, s.blue};
      for (int c = 0; c < 3; ++c) {
        if (x > 0) t[c] += share[y][x - 1][c];
        if (y + 1 < height) t[c] += share[y + 1][x][c];
        if (y + 1 < height && x + 1 < 640) t[c] += share[y + 1][x + 1][c];
      }
      int k = nearest(pal, t[0], t[1], t[2]);
      chosen[y][x] = k;
      for (int c = 0; c < 3; ++c) share[y][x][c] = (t[c] - pal[k][c]) / divisor;
    }
  }
  return chosen;
}

class Pictures : public ::testing::Test {
 protected:
  void write_true_colour(int bits, int height, const ColorAt& at) {
    BmpLayout bmp;
    bmp.bits_per_pixel = static_cast<std::uint16_t>(bits);
    bmp.height = height;
    bmp.pixels = bits == 24 ? rows_24bit(height, at) : rows_32bit(height, at);
    write_file(dir / "card.bmp", build_bmp(bmp));
  }
  void expect_swatch_line(const IndexedPng& png) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(png.at(x, 0), x / 40) << x;
  }
  TempDir dir;
};

TEST_F(Pictures, TwentyFourBitStandardNearestColour) {
  write_true_colour(24, 480, card);
  RenderResult r = run_render(dir.path(), "card\\nSN");
  ASSERT_EQ(r.exit_status, 0);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      Rgb c = card(x, 479 - y);
      ASSERT_EQ(r.png.at(x, y), nearest(kStandard, c.red, c.green, c.blue)) << x << "," << y;
    }
  }
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(registers_of(r.png)[i], (std::array<int, 3>{shown(kStandard[i][0]), shown(kStandard[i][1]), shown(kStandard[i][2])}));
  }
}

TEST_F(Pictures, TwentyFourBitOptimizedUsesTheMeansOfItsClusters) {
  const int height = 120;
  write_true_colour(24, height, card);
  // The means, from the definition: sort to the standard colours, average.
  std::vector<std::array<long, 3>> sums(16, {0, 0, 0});
  std::vector<long> counts(16, 0);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < 640; ++x) {
      Rgb c = card(x, row);
      int k = nearest(kStandard, c.red, c.green, c.blue);
      ++counts[static_cast<std::size_t>(k)];
      sums[static_cast<std::size_t>(k)][0] += c.red;
      sums[static_cast<std::size_t>(k)][1] += c.green;
      sums[static_cast<std::size_t>(k)][2] += c.blue;
    }
  }
  Palette means;
  for (std::size_t i = 0; i < 16; ++i) {
    long m = std::max(counts[i], 1L);
    means.push_back({static_cast<int>(sums[i][0] / m), static_cast<int>(sums[i][1] / m), static_cast<int>(sums[i][2] / m)});
  }
  RenderResult r = run_render(dir.path(), "card\\nON");
  ASSERT_EQ(r.exit_status, 0);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(registers_of(r.png)[i], (std::array<int, 3>{shown(means[i][0]), shown(means[i][1]), shown(means[i][2])})) << i;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 640; ++x) {
      Rgb c = card(x, height - 1 - y);
      ASSERT_EQ(r.png.at(x, y), nearest(means, c.red, c.green, c.blue)) << x << "," << y;
    }
  }
  EXPECT_EQ(r.text.back(), " 99 %");  // the last progress line
}

TEST_F(Pictures, DiffusionWithNormalAndReducedBleeding) {
  struct Case {
    int bits;
    const char* keys;
    int divisor;
  } cases[] = {{24, "card\\nSDN", 3}, {24, "card\\nSDR", 4}, {32, "card\\nSDN", 3}, {32, "card\\nSDR", 4}};
  for (const Case& c : cases) {
    write_true_colour(c.bits, 480, card);
    RenderResult r = run_render(dir.path(), c.keys);
    ASSERT_EQ(r.exit_status, 0) << c.keys;
    auto expected = diffuse(kStandard, 480, c.divisor, card);
    expect_swatch_line(r.png);  // never drawn by diffusion
    for (int y = 1; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) ASSERT_EQ(r.png.at(x, y), expected[y][x]) << c.bits << " " << c.keys << " " << x << "," << y;
    }
  }
}

TEST_F(Pictures, EightBitWithSeventeenColoursMergesOnePair) {
  // Entries 5 and 9 are the same colour, so the first merge joins them (a
  // weighted distance of 0) and the other fifteen keep their own colours.
  BmpLayout bmp;
  bmp.bits_per_pixel = 8;
  bmp.height = 17;
  for (int i = 0; i < 17; ++i) {
    bmp.color_table.push_back(i == 9 ? Rgb{100, 150, 200}
                                      : Rgb{static_cast<std::uint8_t>(15 * i), static_cast<std::uint8_t>(255 - 15 * i),
                                            static_cast<std::uint8_t>(i % 2 ? 40 : 220)});
  }
  bmp.color_table[5] = {100, 150, 200};
  bmp.pixels = rows_8bit(17, [](int, int row) { return static_cast<std::uint8_t>(row); });
  write_file(dir / "seventeen.bmp", build_bmp(bmp));

  Palette survivors;
  for (int i = 0; i < 17; ++i) {
    if (i != 9) survivors.push_back({bmp.color_table[i].red, bmp.color_table[i].green, bmp.color_table[i].blue});
  }
  for (const char* keys : {"seventeen\\nON", "seventeen\\nODN"}) {
    RenderResult r = run_render(dir.path(), keys);
    ASSERT_EQ(r.exit_status, 0);
    auto counting = std::find(r.text.begin(), r.text.end(), "Counting Colors:  17");
    ASSERT_NE(counting, r.text.end()) << keys;
    ASSERT_NE(counting + 1, r.text.end());
    EXPECT_EQ(counting[1], "Colors now:  17");
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(registers_of(r.png)[i],
                (std::array<int, 3>{shown(survivors[i][0]), shown(survivors[i][1]), shown(survivors[i][2])})) << keys << " " << i;
    }
    // Each row is one colour the palette holds exactly: drawn or diffused,
    // every pixel shows it (row 9 shows entry 5's copy).
    for (int row = 0; row < 17; ++row) {
      int y = 16 - row;
      if (y == 0 && std::string(keys).find('D') != std::string::npos) continue;
      int k = row == 9 ? 5 : (row < 9 ? row : row - 1);
      for (int x = 0; x < 640; x += 37) ASSERT_EQ(r.png.at(x, y), k) << keys << " row " << row;
    }
  }
}

TEST_F(Pictures, FourBitPictureShowsItsOwnColours) {
  BmpLayout bmp;
  bmp.bits_per_pixel = 4;
  bmp.height = 480;
  for (int i = 0; i < 16; ++i) bmp.color_table.push_back({static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(i * i), static_cast<std::uint8_t>(255 - 16 * i)});
  auto index_at = [](int x, int row) { return static_cast<std::uint8_t>((x / 40 + row / 30) % 16); };
  bmp.pixels = rows_4bit(480, index_at);
  write_file(dir / "poster.bmp", build_bmp(bmp));
  RenderResult r = run_render(dir.path(), "poster\\n ");
  ASSERT_EQ(r.exit_status, 0);
  for (std::size_t i = 0; i < 16; ++i) {
    const Rgb& c = bmp.color_table[i];
    EXPECT_EQ(registers_of(r.png)[i], (std::array<int, 3>{shown(c.red), shown(c.green), shown(c.blue)})) << i;
  }
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(r.png.at(x, y), index_at(x, 479 - y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace bmp16::testing
