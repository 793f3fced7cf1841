#include "palette/best_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "palette/colour_difference.h"
#include "render/best_dither.h"
#include "render/blurred_search.h"

namespace bmp16 {
namespace {

// The histogram keeps 5 bits per component.
constexpr int kBits = 5;
constexpr int kBins = 1 << (3 * kBits);
constexpr int kClusteringRounds = 12;

struct Point {
  std::array<double, 3> rgb;  // mean 8-bit colour of the bin
  std::array<double, 3> lab;
  double weight;
};

std::array<double, 3> lab_of(const std::array<double, 3>& rgb) {
  const Lab lab = srgb_to_lab(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
  return {lab.l, lab.a, lab.b};
}

double distance2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

std::vector<Point> colour_points(const RgbPicture& picture, WorkCrew& crew) {
  std::vector<std::uint32_t> count(kBins);
  std::vector<std::array<std::uint32_t, 3>> sum(kBins);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* p = picture.row(y);
    for (int x = 0; x < picture.width; ++x, p += 3) {
      const int bin = (p[0] >> (8 - kBits)) << (2 * kBits) | (p[1] >> (8 - kBits)) << kBits | p[2] >> (8 - kBits);
      ++count[bin];
      for (int c = 0; c < 3; ++c) sum[bin][c] += p[c];
    }
  }
  std::vector<Point> points;
  for (int bin = 0; bin < kBins; ++bin) {
    if (count[bin] == 0) continue;
    Point point;
    for (int c = 0; c < 3; ++c) point.rgb[c] = static_cast<double>(sum[bin][c]) / count[bin];
    point.weight = count[bin];
    points.push_back(point);
  }
  // Each point's CIELAB on its own: shared out in fixed groups.
  constexpr int kPointsPerTask = 1024;
  crew.run(static_cast<int>((points.size() + kPointsPerTask - 1) / kPointsPerTask), [&](int group) {
    const size_t end = std::min(points.size(), static_cast<size_t>(group + 1) * kPointsPerTask);
    for (size_t i = static_cast<size_t>(group) * kPointsPerTask; i < end; ++i) points[i].lab = lab_of(points[i].rgb);
  });
  return points;
}

// Weighted k-means in CIELAB, seeded greedily: each seed is the point that
// most outweighs its distance to the seeds so far (weight × distance²), so
// small clusters far from the rest, the picture's extremes, get a seed too.
// Returns the clusters' mean colours in 8-bit RGB.
std::vector<std::array<double, 3>> cluster(const std::vector<Point>& points) {
  std::vector<std::array<double, 3>> centre;
  std::vector<double> nearest(points.size(), 1e300);
  size_t first = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i].weight > points[first].weight) first = i;
  }
  centre.push_back(points[first].lab);
  while (centre.size() < 16 && centre.size() < points.size()) {
    size_t pick = 0;
    double pick_score = -1.0;
    for (size_t i = 0; i < points.size(); ++i) {
      nearest[i] = std::min(nearest[i], distance2(points[i].lab, centre.back()));
      const double score = points[i].weight * nearest[i];
      if (score > pick_score) {
        pick_score = score;
        pick = i;
      }
    }
    if (pick_score <= 0.0) break;
    centre.push_back(points[pick].lab);
  }
  const size_t k = centre.size();
  std::vector<size_t> member(points.size());
  std::vector<std::array<double, 3>> rgb(k);
  for (int round = 0; round < kClusteringRounds; ++round) {
    std::vector<std::array<double, 3>> lab_sum(k, {0, 0, 0}), rgb_sum(k, {0, 0, 0});
    std::vector<double> weight(k, 0.0);
    for (size_t i = 0; i < points.size(); ++i) {
      size_t best = 0;
      double best_d = distance2(points[i].lab, centre[0]);
      for (size_t j = 1; j < k; ++j) {
        const double d = distance2(points[i].lab, centre[j]);
        if (d < best_d) {
          best_d = d;
          best = j;
        }
      }
      weight[best] += points[i].weight;
      for (int c = 0; c < 3; ++c) {
        lab_sum[best][c] += points[i].weight * points[i].lab[c];
        rgb_sum[best][c] += points[i].weight * points[i].rgb[c];
      }
    }
    for (size_t j = 0; j < k; ++j) {
      if (weight[j] == 0.0) continue;  // keeps its place
      for (int c = 0; c < 3; ++c) {
        centre[j][c] = lab_sum[j][c] / weight[j];
        rgb[j][c] = rgb_sum[j][c] / weight[j];
      }
    }
  }
  return rgb;
}

RegisterColour register_colour(const std::array<double, 3>& rgb) {
  auto component = [](double v) {
    return static_cast<std::uint8_t>(nearest_register_component(static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)))));
  };
  return {component(rgb[0]), component(rgb[1]), component(rgb[2])};
}

RegisterPalette from_rgb(const std::vector<std::array<double, 3>>& colours) {
  RegisterPalette palette{};
  for (size_t j = 0; j < colours.size() && j < 16; ++j) palette[j] = register_colour(colours[j]);
  return palette;
}

// The picture at half its width and height, each pixel the mean of four.
std::vector<std::uint8_t> halved(const RgbPicture& picture) {
  const int width = picture.width / 2, height = picture.height / 2;
  std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* upper = picture.row(2 * y);
    const std::uint8_t* lower = picture.row(2 * y + 1);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int i = 6 * x + c;
        rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>((upper[i] + upper[i + 3] + lower[i] + lower[i + 3] + 2) / 4);
      }
    }
  }
  return rgb;
}

// The picture drawn by error diffusion, a start for the search: in bands
// of rows, each diffused on its own (its first row takes no error from the
// band above), so that the bands can be drawn at the same time. The search
// that follows evens out the seams.
constexpr int kDiffusionBandRows = 16;

std::vector<std::uint8_t> diffused(const RgbPicture& picture, const RegisterPalette& palette, WorkCrew& crew) {
  std::vector<std::uint8_t> drawing(static_cast<size_t>(picture.width) * picture.height);
  const int bands = (picture.height + kDiffusionBandRows - 1) / kDiffusionBandRows;
  crew.run(bands, [&](int band) {
    const int y0 = band * kDiffusionBandRows;
    const RgbPicture rows{picture.row(y0), picture.width, std::min(kDiffusionBandRows, picture.height - y0)};
    draw_best_dither(rows, palette, [&](int y, const std::uint8_t* indices, const int*) {
      std::copy(indices, indices + picture.width, drawing.begin() + static_cast<long>(y0 + y) * picture.width);
    });
  });
  return drawing;
}

// The search on `picture`, drawn first by error diffusion in `palette`,
// then `rounds` times the palette moved and the search again, each round
// kept only while the blurred difference falls. Returns the drawing and
// leaves the palette it is drawn in in `palette`.
std::vector<std::uint8_t> searched(const RgbPicture& picture, int reduction, RegisterPalette& palette, int rounds,
                                   WorkCrew& crew) {
  constexpr int kPasses = 4;
  BlurredSearch search(picture, reduction, crew);
  search.start(palette, diffused(picture, palette, crew));
  search.refine(kPasses);
  std::vector<std::uint8_t> kept = search.indices();
  double score = search.blurred_error();
  for (int round = 0; round < rounds; ++round) {
    const RegisterPalette moved = search.moved_palette();
    if (moved == search.palette()) break;
    search.start(moved, search.indices());
    search.refine(kPasses);
    const double now = search.blurred_error();
    if (now >= score) break;
    score = now;
    palette = moved;
    kept = search.indices();
  }
  return kept;
}

}  // namespace

BestDrawing draw_in_best_palette(const RgbPicture& picture, int threads) {
  BestDrawing best;
  if (picture.width <= 0 || picture.height <= 0) return best;
  WorkCrew crew(threads);
  // The start: the picture's colours clustered, each weighed by the square
  // root of its count (rare colours, the picture's extremes among them,
  // weigh more than their share).
  std::vector<Point> points = colour_points(picture, crew);
  for (Point& p : points) p.weight = std::sqrt(p.weight);
  best.palette = from_rgb(cluster(points));
  // The palette is found on the picture at half size, a quarter of the
  // work a round, and the full picture then drawn in it (a picture too
  // small to halve well is used as it is).
  constexpr int kRounds = 4;
  if (picture.width >= 64 && picture.height >= 64) {
    const std::vector<std::uint8_t> small_rgb = halved(picture);
    const RgbPicture small{small_rgb.data(), picture.width / 2, picture.height / 2};
    searched(small, 2, best.palette, kRounds, crew);
    best.indices = searched(picture, 1, best.palette, 0, crew);
  } else {
    best.indices = searched(picture, 1, best.palette, kRounds, crew);
  }
  return best;
}

}  // namespace bmp16
