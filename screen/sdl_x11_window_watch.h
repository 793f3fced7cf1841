// Notices when another program destroys the window on an X display
// (`xdotool windowclose`, a task manager's "kill window"). SDL says nothing
// of it, and every later request on the window fails; Xlib's answer to a
// failed request is to print it and end the process with status 1, so the
// run's text and its exit status would be lost. With the watch, the window
// counts as closed: the run ends as when the person closes it.
#pragma once

#include <SDL.h>

namespace bmp16 {

class X11WindowWatch {
 public:
  X11WindowWatch() = default;
  ~X11WindowWatch();
  X11WindowWatch(const X11WindowWatch&) = delete;
  X11WindowWatch& operator=(const X11WindowWatch&) = delete;

  // Starts watching `window` when SDL shows it through X11 (nothing
  // happens on other displays). Asks SDL for the X events of the window.
  void start(SDL_Window* window);
  // Looks at one event SDL delivered; true once the window is gone.
  bool window_gone(const SDL_Event& event);
  // True once the window is gone (its destruction, or a request X refused
  // because the window no longer exists).
  bool window_gone() const;
  // Call after SDL_DestroyWindow: waits until X has answered every request
  // made so far, so that the errors about a window that was already gone
  // come while the watch still takes them. (SDL_Quit puts Xlib's own
  // handler back before it closes the display, and that one ends the process.)
  void wait_for_errors();

 private:
  bool watching_ = false;
  void* display_ = nullptr;  // the X Display SDL uses
};

}  // namespace bmp16
