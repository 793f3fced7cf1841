// How CIEDE2000 weighs a small step away from a colour: for steps of a few
// 8-bit levels the difference is, nearly, the square root of a quadratic
// form in the step's red, green and blue. The best drawing weighs its
// blurred errors with it, so that it spends them where the eye sees them
// least (CIEDE2000 near a dark grey counts a step in hue far more than one
// in lightness).
#pragma once

namespace bmp16 {

// The form's entries: the difference squared of a step (r, g, b) from the
// colour is rr r² + gg g² + bb b² + 2 (rg r g + rb r b + gb g b).
// Positive semi-definite: no step has a negative weight.
struct DifferenceForm {
  double rr, gg, bb, rg, rb, gb;
};

// For a gamma-encoded sRGB colour, components 0..255.
DifferenceForm ciede2000_form(double red, double green, double blue);

}  // namespace bmp16
