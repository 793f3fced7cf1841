// CIELAB and the CIEDE2000 colour difference: how far apart two colours
// look. The best palette judges its candidates by them, and bench/quality's
// measure judges every way of making 16 colours.
#pragma once

namespace bmp16 {

struct Lab {
  double l, a, b;
};

// An sRGB colour with components 0..1 (gamma-encoded, as stored in a file)
// in CIELAB, D65 white (0.95047, 1, 1.08883), 2° observer.
Lab srgb_to_lab(double red, double green, double blue);

// A gamma-encoded sRGB component (0..1) as linear light (0..1).
double linear_from_srgb(double c);

// A colour in linear-light sRGB (components 0..1) in CIELAB, as above.
Lab linear_to_lab(double red, double green, double blue);

// sqrt(C^7 / (C^7 + 25^7)): how fully CIEDE2000's chroma terms (a's
// stretch, the rotation term) apply at chroma C; 0 for greys, near 1 for
// strong colours.
double chroma_weight(double c);

// CIEDE2000's hue weight T at a hue angle (degrees): how much a hue
// difference counts there (S_H = 1 + 0.015 C T).
double hue_weight(double hue);

// CIEDE2000's rotation term R_T at a hue angle (degrees) and chroma: how
// chroma and hue differences count together in the blues.
double rotation_term(double hue, double chroma);

// CIEDE2000 with kL = kC = kH = 1 (Sharma, Wu and Dalal's formulation:
// hue angles in degrees 0..360, the mean hue taken on the shorter arc).
double ciede2000(const Lab& x, const Lab& y);

}  // namespace bmp16
