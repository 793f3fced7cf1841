// Full screen on an X server without a window manager.
//
// SDL asks the window manager to make the window full screen; with none
// there, nothing moves, yet SDL takes the window to be the size of the
// screen, so the picture is drawn off-centre and cut off. These place the
// window on the screen directly in that case.
#pragma once

#include <SDL.h>

#include <optional>

namespace bmp16 {

// The window's place on the X screen, when it is on an X server without a
// window manager that handles full screen; nothing otherwise (another kind
// of display, or a window manager is there).
std::optional<SDL_Rect> x11_unmanaged_geometry(SDL_Window* window);

// Moves and resizes the X window to `place` (in root coordinates).
void x11_place_window(SDL_Window* window, const SDL_Rect& place);

}  // namespace bmp16
