#include "screen/sdl_x11_window_watch.h"

#include <SDL_syswm.h>

#include <atomic>

namespace bmp16 {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib calls its error handler with no pointer of ours, so what it needs
// lives here: the one window watched (the program has one), whether it is
// gone, and whether the program is closing it. Errors about anything else
// go to the handler that was there before.
struct WatchedWindow {
  std::atomic<unsigned long> id{0};
  std::atomic<bool> gone{false};
  std::atomic<bool> closing{false};
  std::atomic<bool> display_lost{false};
  XErrorHandler previous = nullptr;
  XIOErrorHandler previous_io = nullptr;
};
WatchedWindow watched;

// Xlib calls this when the connection breaks, and then the display's exit
// handler; the window's display has on_x_connection_lost, which returns, so
// that Xlib marks the connection dead instead of ending the process.
int on_x_io_error(Display*) {
  watched.display_lost = true;
  return 0;
}

void on_x_connection_lost(Display*, void*) { watched.display_lost = true; }

int on_x_error(Display* display, XErrorEvent* error) {
  const bool about_window = watched.id != 0 && error->resourceid == watched.id;
  if (about_window && watched.closing) return 0;  // a request the window outlived
  if (watched.gone || about_window) {
    watched.gone = true;
    return 0;  // the window is gone; its run ends at the next look
  }
  return watched.previous != nullptr ? watched.previous(display, error) : 0;
}
#endif

}  // namespace

void X11WindowWatch::take_errors() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (taking_errors_) return;
  watched.id = 0;
  watched.gone = false;
  watched.closing = false;
  watched.previous = XSetErrorHandler(on_x_error);
  taking_errors_ = true;
#endif
}

void X11WindowWatch::start(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!taking_errors_ || window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  watched.id = info.info.x11.window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // After SDL_Init, which puts its own handler of lost connections in place.
  watched.display_lost = false;
  watched.previous_io = XSetIOErrorHandler(on_x_io_error);
  XSetIOErrorExitHandler(info.info.x11.display, on_x_connection_lost, nullptr);
  watching_ = true;
#else
  (void)window;
#endif
}

X11WindowWatch::~X11WindowWatch() {
#if defined(SDL_VIDEO_DRIVER_X11)
  // The handler before the watch comes back, unless another has been put
  // in place meanwhile (SDL_Quit puts back the one SDL found at its start).
  if (!taking_errors_) return;
  const XErrorHandler current = XSetErrorHandler(watched.previous);
  if (current != on_x_error) XSetErrorHandler(current);
  if (watching_) {
    const XIOErrorHandler current_io = XSetIOErrorHandler(watched.previous_io);
    if (current_io != on_x_io_error) XSetIOErrorHandler(current_io);
  }
  watched.display_lost = false;
  watched.id = 0;
  watched.gone = false;
  watched.closing = false;
#endif
}

bool X11WindowWatch::window_gone(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (watching_ && event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watched.id && !watched.closing) watched.gone = true;
  }
#else
  (void)event;
#endif
  return window_gone();
}

void X11WindowWatch::closing() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (watching_) watched.closing = true;
#endif
}

bool X11WindowWatch::display_lost() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  return watching_ && watched.display_lost;
#else
  return false;
#endif
}

bool X11WindowWatch::window_gone() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  return watching_ && watched.gone;
#else
  return false;
#endif
}

}  // namespace bmp16
