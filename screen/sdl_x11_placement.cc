/*
 * Finds where a window really is on an X screen that has no window manager, and moves it there on
 * request. Both public functions first get the X display and window id from SDL, and do nothing on
 * other video systems. The geometry comes from the X server, not from SDL's own idea of the size.
 */
#include "screen/sdl_x11_placement.h"

#include <SDL_syswm.h>

namespace bmp16 {
namespace {

struct X11Window {
  ::Display* display = nullptr;
  ::Window window = 0;
};

std::optional<X11Window> x11_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

// A window manager that follows the desktop conventions (and so handles
// full-screen requests) names its own window in this root property.
bool window_manager_running(::Display* display) {
  // True means the atom is only looked up: None says nobody on this server has named it, so no
  // manager can have set it.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool found = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace

std::optional<SDL_Rect> x11_unmanaged_geometry(SDL_Window* window) {
  std::optional<X11Window> x = x11_window(window);
  if (!x || window_manager_running(x->display)) return std::nullopt;
  XWindowAttributes a;
  if (XGetWindowAttributes(x->display, x->window, &a) == 0) return std::nullopt;
  int root_x = 0, root_y = 0;
  ::Window child = 0;
  // The attributes give a position relative to the parent window, so the window's own corner is
  // translated to root coordinates.
  XTranslateCoordinates(x->display, x->window, DefaultRootWindow(x->display), 0, 0, &root_x, &root_y, &child);
  return SDL_Rect{root_x, root_y, a.width, a.height};
}

void x11_place_window(SDL_Window* window, const SDL_Rect& place) {
  std::optional<X11Window> x = x11_window(window);
  if (!x) return;
  XMoveResizeWindow(x->display, x->window, place.x, place.y, static_cast<unsigned>(place.w),
                    static_cast<unsigned>(place.h));
  XRaiseWindow(x->display, x->window);
  // Xlib buffers requests; without the flush the move could wait until some later call.
  XFlush(x->display);
}

}  // namespace bmp16
