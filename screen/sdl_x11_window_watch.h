// Notices when another program destroys the window on an X display
// (`xdotool windowclose`, a task manager's "kill window"). SDL says nothing
// of it, and every later request on the window fails; Xlib's answer to a
// failed request is to print it and end the process with status 1, so the
// run's text and its exit status would be lost. With the watch, the window
// counts as closed: the run ends as when the person closes it.
//
// The same holds when the program closes the window itself: a request made
// just before (SDL's wake-up messages to the window go out on a connection
// of their own) can reach X after the window is gone, and its error is read
// only when SDL closes that connection in SDL_Quit. Errors about the window
// are taken from before SDL starts until after SDL_Quit.
//
// When the X server itself goes away (it ends, or the connection breaks),
// Xlib's answer is to print a line of its own and end the process with
// status 1. With the watch, that too counts as a close: the connection is
// marked lost, Xlib's later requests on it do nothing, and the run ends at
// its next look, its text left on the terminal. Nothing asks the lost
// display anything after that (closing the window and SDL's end are left
// out), so the end of the run never waits on it.
#pragma once

#include <SDL.h>

namespace bmp16 {

class X11WindowWatch {
 public:
  X11WindowWatch() = default;
  // Hands X errors back to the handler found by take_errors().
  ~X11WindowWatch();
  X11WindowWatch(const X11WindowWatch&) = delete;
  X11WindowWatch& operator=(const X11WindowWatch&) = delete;

  // Takes the process's X errors until the watch ends. Call before
  // SDL_Init: SDL keeps the handler it finds and puts it back before it
  // closes its connections, so errors read then still come here. Errors
  // about anything but the watched window go on to the handler found here.
  void take_errors();
  // Starts watching `window` when SDL shows it through X11 (nothing
  // happens on other displays). Asks SDL for the X events of the window.
  void start(SDL_Window* window);
  // Looks at one event SDL delivered; true once the window is gone.
  bool window_gone(const SDL_Event& event);
  // True once the window is gone (its destruction, or a request X refused
  // because the window no longer exists).
  bool window_gone() const;
  // True once the connection to the X server is lost.
  bool display_lost() const;
  // Call before the program destroys the window: errors about it from now
  // on are about requests it outlived, and say nothing of another program.
  void closing();

 private:
  bool taking_errors_ = false;
  bool watching_ = false;
};

}  // namespace bmp16
