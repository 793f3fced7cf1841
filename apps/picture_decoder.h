// Pictures in the formats a photograph or a drawing comes in (PNG, JPEG,
// GIF, WebP, TIFF, HEIF/AVIF, and BMPs the viewer does not take), decoded
// by libvips and fitted to the 640-pixel-wide screen (bitmap/picture_fitting.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/picture_fitting.h"

namespace bmp16 {

// The largest picture decoded, in pixels (of one frame). A larger one is
// refused from its header alone, before any of its pixels is decoded.
constexpr std::int64_t kMaxPicturePixels = 100'000'000;

struct DecodeSettings {
  FitMode mode = FitMode::kFit;
  std::array<std::uint8_t, 3> background{255, 255, 255};  // under transparent pixels
};

struct FittedPicture {
  int rows = 0;                    // 640 pixels each; 0 when it could not be read
  std::vector<std::uint8_t> rgb;   // rows * 640 pixels: red, green, blue, the top row first
  std::vector<std::string> warnings;
  std::string error;               // why it could not be read, when rows is 0
  bool too_large = false;          // refused for its size or shape, not for its bytes
};

// Before any picture: each picture's work on at most `threads` threads of
// libvips's own. libvips starts with the first picture, with no cache of
// operations (a batch never asks for the same one twice).
void set_picture_decoder_threads(int threads);

// Decodes the picture of the open file `descriptor` (read through it alone,
// from its start; the descriptor stays open), turns it upright as its
// orientation tag says, converts it to sRGB (through its ICC profile when it
// has one), puts it on the background colour, and fits it.
FittedPicture decode_and_fit(int descriptor, const DecodeSettings& settings);

}  // namespace bmp16
