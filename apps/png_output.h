// The display as an 8-bit indexed PNG: pixel value = palette index, and a
// PLTE chunk of exactly the 16 registers, each 6-bit component as
// eight_bit_component gives it.
#pragma once

#include <cstdint>
#include <string>

#include "screen/display.h"

namespace bmp16 {

// Writes `path`; on failure returns false and sets `error`.
bool write_display_png(const std::string& path, const Display& display, std::string& error);

// A part of the display, the box of `width` x `height` pixels whose top
// left corner is (x, y), which must lie on the display; the same PNG form.
bool write_display_part_png(const std::string& path, const Display& display, int x, int y, int width, int height,
                            std::string& error);

}  // namespace bmp16
