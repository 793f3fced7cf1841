#include "driver/best/best_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "palette/colour_difference.h"
#include "driver/best/seeing_search.h"

namespace bmp16 {
namespace {

// The histogram keeps 5 bits per component.
constexpr int kBits = 6;
constexpr int kBins = 1 << (3 * kBits);
constexpr int kClusteringRounds = 12;
// The points shared out among the threads in groups of this many.
constexpr int kPointsPerTask = 1024;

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
  const auto bin_of = [](const std::uint8_t* p) {
    return (p[0] >> (8 - kBits)) << (2 * kBits) | (p[1] >> (8 - kBits)) << kBits | p[2] >> (8 - kBits);
  };
  // The pixels counted in every bin, then summed for the bins in use only
  // (a few thousand of the quarter million): `count` becomes each bin's
  // point.
  std::vector<std::uint32_t> count(kBins);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* p = picture.row(y);
    for (int x = 0; x < picture.width; ++x, p += 3) ++count[bin_of(p)];
  }
  std::vector<Point> points;
  std::vector<std::uint32_t> pixels;
  for (int bin = 0; bin < kBins; ++bin) {
    if (count[bin] == 0) continue;
    pixels.push_back(count[bin]);
    count[bin] = static_cast<std::uint32_t>(points.size());
    points.emplace_back();
  }
  std::vector<std::array<std::uint32_t, 3>> sum(points.size(), {0, 0, 0});
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* p = picture.row(y);
    for (int x = 0; x < picture.width; ++x, p += 3) {
      std::array<std::uint32_t, 3>& s = sum[count[bin_of(p)]];
      for (int c = 0; c < 3; ++c) s[c] += p[c];
    }
  }
  count = {};
  for (size_t i = 0; i < points.size(); ++i) {
    for (int c = 0; c < 3; ++c) points[i].rgb[c] = static_cast<double>(sum[i][c]) / pixels[i];
    points[i].weight = pixels[i];
  }
  // Each point's CIELAB on its own: shared out in fixed groups.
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
std::vector<std::array<double, 3>> cluster(const std::vector<Point>& points, WorkCrew& crew) {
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
    // Each point's nearest centre on its own, shared out in fixed groups;
    // the sums then in the points' order.
    crew.run(static_cast<int>((points.size() + kPointsPerTask - 1) / kPointsPerTask), [&](int group) {
      const size_t end = std::min(points.size(), static_cast<size_t>(group + 1) * kPointsPerTask);
      for (size_t i = static_cast<size_t>(group) * kPointsPerTask; i < end; ++i) {
        size_t best = 0;
        double best_d = distance2(points[i].lab, centre[0]);
        for (size_t j = 1; j < k; ++j) {
          const double d = distance2(points[i].lab, centre[j]);
          if (d < best_d) {
            best_d = d;
            best = j;
          }
        }
        member[i] = best;
      }
    });
    std::vector<std::array<double, 3>> lab_sum(k, {0, 0, 0}), rgb_sum(k, {0, 0, 0});
    std::vector<double> weight(k, 0.0);
    for (size_t i = 0; i < points.size(); ++i) {
      const size_t best = member[i];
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

// A picture of at most 16 colours once rounded to register levels: those
// colours, in the order they first appear, and every pixel in its own.
bool drawn_exactly(const RgbPicture& picture, BestDrawing& best) {
  std::array<std::uint8_t, 256> level;
  for (int v = 0; v < 256; ++v) level[v] = static_cast<std::uint8_t>(nearest_register_component(v));
  int colours = 0;
  std::vector<std::uint8_t> indices(static_cast<size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* p = picture.row(y);
    for (int x = 0; x < picture.width; ++x, p += 3) {
      const RegisterColour c{level[p[0]], level[p[1]], level[p[2]]};
      int k = 0;
      while (k < colours && !(best.palette[k] == c)) ++k;
      if (k == colours) {
        if (colours == 16) return false;
        best.palette[colours++] = c;
      }
      indices[static_cast<size_t>(y) * picture.width + x] = static_cast<std::uint8_t>(k);
    }
  }
  for (int k = colours; k < 16; ++k) best.palette[k] = best.palette[0];
  best.indices = std::move(indices);
  return true;
}

// The drawing in `palette` on `search`'s picture: the search from the
// nearest colours (or the nearest colours alone, without dither), then
// `rounds` times the palette solved for and the drawing searched again,
// each round kept only while the modelled error falls. Returns the drawing
// and leaves its palette in `palette` and its modelled error in `score`.
std::vector<std::uint8_t> searched(SeeingSearch& search, RegisterPalette& palette, int rounds, bool dithered,
                                   double& score) {
  constexpr int kPasses = 6;
  search.start(palette, search.nearest(palette));
  if (dithered) search.refine(kPasses);
  // The drawing kept, when the search has since moved on from it.
  std::vector<std::uint8_t> kept;
  score = search.error();
  for (int round = 0; round < rounds; ++round) {
    const RegisterPalette moved = search.refitted_palette();
    if (moved == search.palette()) break;
    std::vector<std::uint8_t> before = search.indices();
    search.start(moved, dithered ? search.indices() : search.nearest(moved));
    if (dithered) search.refine(kPasses);
    const double now = search.error();
    if (now >= score) {
      kept = std::move(before);
      break;
    }
    score = now;
    palette = moved;
  }
  return kept.empty() ? search.take_indices() : kept;
}

}  // namespace

BestDrawing draw_in_best_palette(const RgbPicture& picture, int threads, bool dithered) {
  BestDrawing best;
  if (picture.width <= 0 || picture.height <= 0) return best;
  if (drawn_exactly(picture, best)) return best;
  WorkCrew crew(threads);
  // Two starts: the picture's colours clustered with each weighed by its
  // count (most colours where most pixels are: flat backgrounds get their
  // own) and by the square root of its count (rare colours, the picture's
  // extremes among them, weigh more than their share). Each is refined on
  // the picture at half size, a quarter of the work a round, and the one
  // whose drawing the model finds closer is kept (and its colours swapped,
  // below); the full picture is then drawn in it (a picture too small to
  // halve well is used as it is).
  std::array<RegisterPalette, 2> starts;
  std::vector<Point> points = colour_points(picture, crew);
  starts[0] = from_rgb(cluster(points, crew));
  for (Point& p : points) p.weight = std::sqrt(p.weight);
  starts[1] = from_rgb(cluster(points, crew));
  const bool halve = picture.width >= 64 && picture.height >= 64;
  constexpr int kRounds = 4;
  {
    SeeingSearch small(picture, halve ? 2 : 1, crew);
    double least = 0.0;
    for (size_t i = 0; i < starts.size(); ++i) {
      RegisterPalette palette = starts[i];
      double error = 0.0;
      std::vector<std::uint8_t> drawing = searched(small, palette, kRounds, dithered, error);
      if (i == 0 || error < least) {
        least = error;
        best.palette = palette;
        if (!halve) best.indices = std::move(drawing);
      }
    }
    // Then up to kSwaps times: of the two palette colours closest together
    // one gives way to the picture's colour that the others leave farthest
    // (weight × distance², as the seeds are chosen), kept while the
    // modelled error falls: a colour the picture needs, a face's skin say,
    // that the clustering merged into its neighbours.
    constexpr int kSwaps = 2;
    for (int swap = 0; swap < kSwaps; ++swap) {
      std::array<std::array<double, 3>, 16> lab;
      for (int k = 0; k < 16; ++k) {
        const Lab l = srgb_to_lab(shown_component(best.palette[k].red) / 255.0,
                                  shown_component(best.palette[k].green) / 255.0,
                                  shown_component(best.palette[k].blue) / 255.0);
        lab[k] = {l.l, l.a, l.b};
      }
      int drop = 1;
      double closest = 1e300;
      for (int a = 0; a < 16; ++a) {
        for (int b = a + 1; b < 16; ++b) {
          const double d = distance2(lab[a], lab[b]);
          if (d < closest) closest = d, drop = b;
        }
      }
      size_t pick = 0;
      double pick_score = -1.0;
      for (size_t i = 0; i < points.size(); ++i) {
        double nearest = 1e300;
        for (int k = 0; k < 16; ++k) {
          if (k != drop) nearest = std::min(nearest, distance2(points[i].lab, lab[k]));
        }
        if (points[i].weight * nearest > pick_score) pick_score = points[i].weight * nearest, pick = i;
      }
      RegisterPalette palette = best.palette;
      palette[drop] = register_colour(points[pick].rgb);
      double error = 0.0;
      std::vector<std::uint8_t> drawing = searched(small, palette, kRounds, dithered, error);
      if (error >= least) break;
      least = error;
      best.palette = palette;
      if (!halve) best.indices = std::move(drawing);
    }
  }
  // The points and the half size's search are gone before the full
  // size's search is made: the process's peak memory is its.
  points = std::vector<Point>();
  if (halve) {
    SeeingSearch full(picture, 1, crew);
    double error = 0.0;
    best.indices = searched(full, best.palette, 0, dithered, error);
  }
  return best;
}

}  // namespace bmp16
