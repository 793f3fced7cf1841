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
// The clustering weighs hue and saturation this many times as much as
// lightness: the drawing makes a lightness between two of the palette's
// from the two, a fine grain, but a hue the palette lacks only from far
// colours, specks of them (a face drawn from grey and orange).
constexpr double kChromaStretch = 2.0;
// The points shared out among the threads in groups of this many.
constexpr int kPointsPerTask = 1024;

struct Point {
  std::array<double, 3> rgb;  // mean 8-bit colour of the bin
  std::array<double, 3> lab;
  double weight;
};

// An 8-bit colour as the clustering measures it: CIELAB with its a and b
// stretched.
std::array<double, 3> lab_of(const std::array<double, 3>& rgb) {
  const Lab lab = srgb_to_lab(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
  return {lab.l, kChromaStretch * lab.a, kChromaStretch * lab.b};
}

std::array<double, 3> shown_rgb(const RegisterColour& c) {
  return {static_cast<double>(shown_component(c.red)), static_cast<double>(shown_component(c.green)),
          static_cast<double>(shown_component(c.blue))};
}

std::array<std::array<double, 3>, 16> lab_of(const RegisterPalette& palette) {
  std::array<std::array<double, 3>, 16> lab;
  for (int k = 0; k < 16; ++k) lab[k] = lab_of(shown_rgb(palette[k]));
  return lab;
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

// Of the two palette colours closest together, the one that gives way to
// a new colour (none of `keep`).
int closest_pair_member(const std::array<std::array<double, 3>, 16>& lab, const std::array<bool, 16>& keep) {
  int drop = -1;
  double closest = 1e300;
  for (int a = 0; a < 16; ++a) {
    for (int b = a + 1; b < 16; ++b) {
      const double d = distance2(lab[a], lab[b]);
      if (d >= closest) continue;
      if (!keep[b]) {
        closest = d, drop = b;
      } else if (!keep[a]) {
        closest = d, drop = a;
      }
    }
  }
  return drop;
}

// The picture's colour that the palette without `drop` leaves farthest
// (weight × distance², as the seeds are chosen).
RegisterColour farthest_colour(const std::vector<Point>& points, const std::array<std::array<double, 3>, 16>& lab,
                               int drop) {
  size_t pick = 0;
  double pick_score = -1.0;
  for (size_t i = 0; i < points.size(); ++i) {
    double nearest = 1e300;
    for (int k = 0; k < 16; ++k) {
      if (k != drop) nearest = std::min(nearest, distance2(points[i].lab, lab[k]));
    }
    if (points[i].weight * nearest > pick_score) pick_score = points[i].weight * nearest, pick = i;
  }
  return register_colour(points[pick].rgb);
}

// The colour (5 bits per component) whose pixels the drawing in `palette`
// leaves the most modelled error, among those the palette lacks once
// rounded to register levels; false if there is none.
bool worst_drawn_colour(SeeingSearch& search, const RegisterPalette& palette, const std::vector<std::uint8_t>& drawing,
                        RegisterColour& colour) {
  search.start(palette, drawing);
  const std::vector<float> left = search.pixel_errors();
  constexpr int kBinBits = 5;
  const auto bin_of = [](const std::uint8_t* p) {
    return (p[0] >> (8 - kBinBits)) << (2 * kBinBits) | (p[1] >> (8 - kBinBits)) << kBinBits | p[2] >> (8 - kBinBits);
  };
  std::vector<double> error(1 << (3 * kBinBits), 0.0), count(error.size(), 0.0);
  std::vector<std::array<double, 3>> sum(error.size(), {0.0, 0.0, 0.0});
  for (int y = 0; y < search.height(); ++y) {
    for (int x = 0; x < search.width(); ++x) {
      const std::uint8_t* p = search.encoded_at(y, x);
      const int bin = bin_of(p);
      error[bin] += left[static_cast<size_t>(y) * search.width() + x];
      count[bin] += 1.0;
      for (int c = 0; c < 3; ++c) sum[bin][c] += p[c];
    }
  }
  double most = -1.0;
  for (size_t bin = 0; bin < error.size(); ++bin) {
    if (count[bin] == 0.0 || error[bin] <= most) continue;
    const RegisterColour c = register_colour({sum[bin][0] / count[bin], sum[bin][1] / count[bin], sum[bin][2] / count[bin]});
    if (std::find(palette.begin(), palette.end(), c) != palette.end()) continue;
    most = error[bin], colour = c;
  }
  return most >= 0.0;
}

// A flat area whose colour lies between register levels (a graphic's
// background, say) can be shown only as a fine mix of two colours around
// it. Of the palette's colours, the one whose nearby picture colours (within
// `kNear` of it) lie farthest from it on average, weighed by their count,
// and not in `done`: its index in `pick` and that mean, in linear light,
// in `mean`. False if every such mean is on its colour.
bool most_offset_colour(const std::vector<Point>& points, const std::vector<double>& counts,
                        const RegisterPalette& palette, const std::array<bool, 16>& done, int& pick,
                        std::array<double, 3>& mean) {
  constexpr double kNear = 2.0;
  const std::array<std::array<double, 3>, 16> lab = lab_of(palette);
  std::array<std::array<double, 3>, 16> sum{};
  std::array<double, 16> weight{};
  for (size_t i = 0; i < points.size(); ++i) {
    int k = 0;
    for (int j = 1; j < 16; ++j) {
      if (distance2(points[i].lab, lab[j]) < distance2(points[i].lab, lab[k])) k = j;
    }
    if (distance2(points[i].lab, lab[k]) > kNear * kNear) continue;
    weight[k] += counts[i];
    for (int c = 0; c < 3; ++c) sum[k][c] += counts[i] * linear_from_srgb(points[i].rgb[c] / 255.0);
  }
  double most = 0.0;
  pick = -1;
  for (int k = 0; k < 16; ++k) {
    if (weight[k] == 0.0 || done[k]) continue;
    const std::array<double, 3> m = {sum[k][0] / weight[k], sum[k][1] / weight[k], sum[k][2] / weight[k]};
    const Lab at = linear_to_lab(m[0], m[1], m[2]);
    const Lab own = srgb_to_lab(shown_component(palette[k].red) / 255.0, shown_component(palette[k].green) / 255.0,
                                shown_component(palette[k].blue) / 255.0);
    const double offset = ciede2000(at, own);
    if (weight[k] * offset * offset > most) most = weight[k] * offset * offset, pick = k, mean = m;
  }
  return pick >= 0;
}

// Two register colours near `own` whose even mix, as light, comes closest
// to `mean` (linear light), counting the difference of their lumas too:
// a mix of two lightnesses is a visible grain, one of two hues at the same
// lightness is not. False if `own` alone comes as close.
bool mixing_pair(const RegisterColour& own, const std::array<double, 3>& mean, RegisterColour& first,
                 RegisterColour& second) {
  // Luma differences are counted as this many CIEDE2000 units per 8-bit
  // step squared.
  constexpr double kGrain = 1.0 / 16.0;
  const auto linear = [](int level) { return linear_from_srgb(shown_component(level) / 255.0); };
  const auto luma = [](int r, int g, int b) {
    return 0.299 * shown_component(r) + 0.587 * shown_component(g) + 0.114 * shown_component(b);
  };
  const auto level = [](int v) { return v >= 0 && v <= 63; };
  const Lab target = linear_to_lab(mean[0], mean[1], mean[2]);
  double least = ciede2000(target, linear_to_lab(linear(own.red), linear(own.green), linear(own.blue)));
  bool found = false;
  for (int ar = own.red - 1; ar <= own.red + 1; ++ar) {
    for (int ag = own.green - 1; ag <= own.green + 1; ++ag) {
      for (int ab = own.blue - 1; ab <= own.blue + 1; ++ab) {
        if (!level(ar) || !level(ag) || !level(ab)) continue;
        for (int br = ar - 2; br <= ar + 2; ++br) {
          for (int bg = ag - 2; bg <= ag + 2; ++bg) {
            for (int bb = ab - 2; bb <= ab + 2; ++bb) {
              if (!level(br) || !level(bg) || !level(bb) || (br == ar && bg == ag && bb == ab)) continue;
              const Lab mix = linear_to_lab((linear(ar) + linear(br)) / 2, (linear(ag) + linear(bg)) / 2,
                                            (linear(ab) + linear(bb)) / 2);
              const double grain = luma(br, bg, bb) - luma(ar, ag, ab);
              const double cost = ciede2000(mix, target) + kGrain * grain * grain;
              if (cost >= least) continue;
              least = cost, found = true;
              first = {static_cast<std::uint8_t>(ar), static_cast<std::uint8_t>(ag), static_cast<std::uint8_t>(ab)};
              second = {static_cast<std::uint8_t>(br), static_cast<std::uint8_t>(bg), static_cast<std::uint8_t>(bb)};
            }
          }
        }
      }
    }
  }
  return found;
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
  std::vector<double> counts(points.size());
  for (size_t i = 0; i < points.size(); ++i) counts[i] = points[i].weight;
  starts[0] = from_rgb(cluster(points, crew));
  for (Point& p : points) p.weight = std::sqrt(p.weight);
  starts[1] = from_rgb(cluster(points, crew));
  const bool halve = picture.width >= 64 && picture.height >= 64;
  constexpr int kRounds = 4;
  {
    SeeingSearch small(picture, halve ? 2 : 1, crew);
    double least = 0.0;
    std::vector<std::uint8_t> best_small;
    const auto keep = [&](const RegisterPalette& palette, std::vector<std::uint8_t>& drawing, double error) {
      least = error;
      best.palette = palette;
      best_small = drawing;
      if (!halve) best.indices = std::move(drawing);
    };
    for (size_t i = 0; i < starts.size(); ++i) {
      RegisterPalette palette = starts[i];
      double error = 0.0;
      std::vector<std::uint8_t> drawing = searched(small, palette, kRounds, dithered, error);
      if (i == 0 || error < least) keep(palette, drawing, error);
    }
    // Then up to kSwaps times: one of the two palette colours closest
    // together gives way to a colour the palette lacks, the better of two
    // candidates kept while the modelled error falls: the picture's colour
    // that the others leave farthest, and the colour whose pixels the
    // drawing leaves the most error (a face's skin, say, that the
    // clustering merged into its neighbours and the drawing makes from
    // specks of far colours).
    constexpr int kSwaps = 2;
    for (int swap = 0; swap < kSwaps; ++swap) {
      const std::array<std::array<double, 3>, 16> lab = lab_of(best.palette);
      const int drop = closest_pair_member(lab, {});
      std::vector<RegisterColour> candidates = {farthest_colour(points, lab, drop)};
      RegisterColour worst{};
      if (worst_drawn_colour(small, best.palette, best_small, worst) && !(worst == candidates[0])) {
        candidates.push_back(worst);
      }
      bool better = false;
      const RegisterPalette before = best.palette;
      for (const RegisterColour& c : candidates) {
        RegisterPalette palette = before;
        palette[drop] = c;
        double error = 0.0;
        std::vector<std::uint8_t> drawing = searched(small, palette, kRounds, dithered, error);
        if (error >= least) continue;
        better = true;
        keep(palette, drawing, error);
      }
      if (!better) break;
    }
    // Then, while it lowers the modelled error (up to kPairs times): the
    // colour of the flat area farthest from its palette colour becomes a
    // pair of colours that mix to it, the second in place of one of the
    // closest pair (on photographs the first try fails and ends it).
    constexpr int kPairs = 4;
    std::array<bool, 16> paired{};
    for (int pair = 0; pair < kPairs; ++pair) {
      int pick = 0;
      std::array<double, 3> mean{};
      if (!most_offset_colour(points, counts, best.palette, paired, pick, mean)) break;
      paired[pick] = true;
      RegisterColour first{}, second{};
      if (!mixing_pair(best.palette[pick], mean, first, second)) continue;
      const int drop = closest_pair_member(lab_of(best.palette), paired);
      if (drop < 0) break;
      RegisterPalette palette = best.palette;
      palette[pick] = first;
      palette[drop] = second;
      double error = 0.0;
      std::vector<std::uint8_t> drawing = searched(small, palette, 0, dithered, error);
      if (error >= least) break;
      paired[drop] = true;
      keep(palette, drawing, error);
    }
  }
  // The points and the half size's search are gone before the full
  // size's search is made: the process's peak memory is its.
  points = std::vector<Point>();
  counts = std::vector<double>();
  if (halve) {
    SeeingSearch full(picture, 1, crew);
    double error = 0.0;
    best.indices = searched(full, best.palette, 0, dithered, error);
  }
  return best;
}

}  // namespace bmp16
