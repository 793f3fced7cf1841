// The watch on a real X server (an Xvfb of its own). What SDL still asked of
// the window when the program closed it (its wake-up messages go out on a
// connection of their own) is answered with errors that may be read only
// once SDL_Quit has put back the handler SDL found at its start.
// GoogleTest before Xlib, whose macro None would rename one of its types.
#include <gtest/gtest.h>

#include "screen/sdl_x11_window_watch.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <cstdlib>
#include <vector>

#include "tests/virtual_screen.h"

namespace bmp16 {
namespace {

// The handler in place before the watch, and the resources of the errors
// it was handed (Xlib passes no pointer of ours).
std::vector<XID> passed_on;
int record_error(::Display*, XErrorEvent* error) {
  passed_on.push_back(error->resourceid);
  return 0;
}

// A message to `window`, as SDL sends one to wake itself up: no reply, so
// an error comes only when the connection next waits for X.
void send_message(::Display* x, Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XA_WM_NAME;
  e.xclient.format = 8;
  XSendEvent(x, window, False, NoEventMask, &e);
}

TEST(X11WindowWatch, ErrorsAboutTheClosedWindowAreTakenUntilSdlHasQuit) {
  testing::VirtualScreen screen;
  std::string why;
  if (!screen.start(why)) GTEST_SKIP() << "no X server: " << why;
  setenv("DISPLAY", screen.display_name().c_str(), 1);
  passed_on.clear();
  const XErrorHandler before = XSetErrorHandler(record_error);
  ::Display* late = XOpenDisplay(screen.display_name().c_str());
  ASSERT_NE(late, nullptr);
  // A window of someone else's, gone too: its errors are not the watch's.
  const Window other = XCreateSimpleWindow(late, DefaultRootWindow(late), 0, 0, 8, 8, 0, 0, 0);
  XDestroyWindow(late, other);
  XSync(late, False);
  {
    X11WindowWatch watch;
    watch.take_errors();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("watched", 0, 0, 64, 48, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    watch.start(window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    const Window id = info.info.x11.window;

    watch.closing();
    SDL_DestroyWindow(window);
    XSync(info.info.x11.display, False);  // gone before the late requests reach X
    send_message(late, id);
    send_message(late, other);
    XFlush(late);
    SDL_Quit();
    XSync(late, False);  // both refused; the errors are read only now

    EXPECT_FALSE(watch.window_gone()) << "the program closed the window; no other program destroyed it";
    EXPECT_EQ(passed_on, std::vector<XID>{other});
  }
  XCloseDisplay(late);
  XSetErrorHandler(before);
}

}  // namespace
}  // namespace bmp16
