// A drawing refined for the eye. The eye at viewing distance sees a
// drawing blurred (bench/quality's measure takes a Gaussian of sigma 1.5
// pixels); this compares the blurred drawing with the blurred picture and
// lets each pixel in turn take the palette colour that brings the two
// closest, weighing the difference as CIEDE2000 weighs small steps from the
// picture's colour there. A drawing by error diffusion is a good start; the
// search then takes out the noise that the blur would still show.
//
// The blurred error is kept as its correlation with the blur: for each
// pixel, the sum of the errors (drawn minus picture) around it weighted by
// the blur's autocorrelation (a Gaussian of sigma × √2). A pixel's best
// colour follows from its own entry, and a change adds a fixed pattern to
// the entries around it. Integer arithmetic, and doubles only where every
// value is a whole number below 2^53: the same picture gives the same
// drawing on every machine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/work_crew.h"
#include "palette/rgb_picture.h"

namespace bmp16 {

class BlurredSearch {
 public:
  // `reduction` 2 is for a picture at half its width and height: the blur
  // shrinks with it. `picture` and `crew` must outlive this object. The
  // crew shares out the work; the drawing does not depend on its size.
  BlurredSearch(const RgbPicture& picture, int reduction, WorkCrew& crew);

  // Starts from `indices` (width × height palette indices, row by row)
  // drawn in `palette`.
  void start(const RegisterPalette& palette, std::vector<std::uint8_t> indices);

  // Passes over the pixels whose surroundings changed, until none changes
  // or `passes` have been made. Returns the number of pixels changed.
  long refine(int passes);

  // The palette with each used colour moved to where the blurred error of
  // its pixels, the rest of the drawing as it stands, is least; rounded to
  // register levels.
  RegisterPalette moved_palette() const;

  // The blurred drawing's difference from the blurred picture as the
  // search sees it: the sum of the squared errors under the forms.
  double blurred_error();

  const RegisterPalette& palette() const { return palette_; }
  const std::vector<std::uint8_t>& indices() const { return indices_; }

 private:
  // A difference form (difference_form.h) scaled to whole numbers, and
  // what the search needs of it under the current palette.
  struct Form {
    std::int32_t colour = 0;  // the blocks' mean colour it is for, 5 bits a component
    double m[6];  // rr gg bb rg rb gb
    double scale;  // the form is m times this
    bool ready = false;
    std::array<double, 16> weight;  // s^T M s for each shown colour s, in quarter levels
    std::array<double, 16> keep;    // a colour is kept when its pixel's step is below this
  };
  // Makes the forms of blocks that have none and prepares every form for
  // the palette.
  void make_forms();
  void prepare(Form& form) const;
  long refine_band(int band);
  bool visit(int x, int y, const Form& form);
  void change(int x, int y, int from, int to);

  RgbPicture picture_;
  WorkCrew& crew_;
  int reach_;
  int padded_width_;  // the correlation rows carry reach_ spare pixels at each end
  std::vector<int> kernel_;  // the autocorrelation at distances 0..reach_
  int blocks_across_, blocks_down_;
  std::vector<std::int32_t> block_form_;  // index into forms_, per block
  std::vector<Form> forms_;
  std::vector<std::int32_t> form_of_colour_;  // per 15-bit colour, -1 when not yet made
  RegisterPalette palette_{};
  std::array<std::array<int, 3>, 16> shown_{};
  std::array<double, 16> red_{}, green_{}, blue_{};  // the same, for the search
  // For each colour, its shown colour times the autocorrelation around a
  // pixel: (2 reach_ + 1) rows of (2 reach_ + 1) × red, green, blue.
  std::vector<std::int32_t> patterns_;
  std::vector<std::uint8_t> indices_;
  std::unique_ptr<std::int32_t[]> correlation_;  // padded rows, red, green, blue per pixel
  // To be visited again: per block, when any of its pixels is, and per pixel.
  std::vector<std::uint8_t> dirty_, pending_;
};

}  // namespace bmp16
