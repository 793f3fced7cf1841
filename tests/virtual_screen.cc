/*
 * Starts a private Xvfb and acts on its windows, partly through its own Xlib connection and partly
 * by running xdotool as a second client. start() must succeed before the window methods are used,
 * since they all go through the connection it opens. Programs under test are launched with
 * spawn_in, and the pid it returns goes to wait_for_exit, which reaps the process. The same
 * function reaps xdotool and the server itself. Windows are polled for rather than announced, so
 * callers pass time limits.
 */
#include "tests/virtual_screen.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace bmp16::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The position of the lowest set bit of a colour mask, and its width.
int shift_of(unsigned long mask) {
  // Counts the zero bits below the mask: 0xFF00 gives 8. A zero mask gives 0 instead of looping
  // for ever.
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Scales one colour channel to 0..255 whatever its width. With the 5-bit mask 0xF800, top is 31,
// so a field of 31 becomes 255 and one of 16 becomes 131.
std::uint32_t component(unsigned long pixel, unsigned long mask) {
  unsigned long v = (pixel & mask) >> shift_of(mask);
  unsigned long top = mask >> shift_of(mask);
  return top == 255 ? static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v * 255 / top);
}

// Windows come and go while the tests look at them: a request about a window
// that has just gone fails, and the caller sees that in its result.
int ignore_x_error(::Display*, XErrorEvent*) { return 0; }

}  // namespace

// The parent returns at once and learns of a failure only through the exit status: 126 when the
// directory or the redirections fail, 127 when the program cannot be executed. A relative
// output_path is taken from dir, as the file is opened after chdir.
pid_t spawn_in(const std::string& dir, const std::vector<std::string>& argv, const std::string& display,
               const std::vector<std::string>& extra_env, const std::string& output_path, bool stdout_closed) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe work would be strictly right here, but
  // the test process has no other threads.
  if (chdir(dir.c_str()) != 0) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  int err = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(err, 1);
  dup2(err, 2);
  // Descriptors 0 to 2 are the child's standard streams by now, so only a higher one is a spare
  // copy to close.
  if (err > 2) ::close(err);
  // Closed last, after stdout was redirected, so that descriptor 1 is free when the program
  // starts.
  if (stdout_closed) ::close(1);
  // Keeps a toolkit from choosing the user's Wayland session over the X display given here.
  unsetenv("WAYLAND_DISPLAY");
  if (display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", display.c_str(), 1);
  }
  // putenv keeps the pointer itself; the strings live until execvp replaces the process. Coming
  // last, these entries can override DISPLAY.
  for (const std::string& kv : extra_env) putenv(const_cast<char*>(kv.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

bool still_running_after(pid_t pid, std::chrono::milliseconds limit) {
  std::this_thread::sleep_for(limit);
  // With WNOHANG, waitid also returns 0 when nothing has ended, and then leaves si_pid at 0; that
  // is what tells the two cases apart.
  siginfo_t info{};
  // WNOWAIT: a process that has ended stays waitable for wait_for_exit.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Polls every 10 ms and reaps the child, so a pid can be waited for only once. A limit of 0 checks
// once and then kills.
int wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // No such child, for instance because it was reaped before.
    if (r < 0) return -1;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

VirtualScreen::~VirtualScreen() {
  if (x_ != nullptr) XCloseDisplay(x_);
  // Guards against 0 and the -1 of a failed fork, which kill would take as a whole group of
  // processes.
  if (server_ > 0) {
    kill(server_, SIGTERM);
    wait_for_exit(server_, std::chrono::seconds(5));  // kills it when it lingers
  }
}

// Learns the display number through a pipe that Xvfb inherits. When it fails after the fork,
// server_ stays set and the destructor ends the process.
bool VirtualScreen::start(std::string& why) {
  int ready[2];
  if (pipe(ready) != 0) {
    why = "no pipe";
    return false;
  }
  server_ = fork();
  if (server_ == 0) {
    ::close(ready[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(ready[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd p{ready[0], POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    // Waits in slices of 100 ms, so that the 20-second deadline is checked even while the server
    // is silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    ssize_t n = read(ready[0], &c, 1);
    // End of file: the child exited without writing, as when Xvfb is not installed. It shows at
    // once because the parent has closed its own write end.
    if (n <= 0) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  ::close(ready[0]);
  if (number.empty()) {
    why = "Xvfb did not start (is the xvfb package installed?)";
    return false;
  }
  name_ = ":" + number;
  // Xlib's default handler would end the test process on the first request for a vanished window.
  // The handler is global to the process, not tied to this connection.
  XSetErrorHandler(ignore_x_error);
  x_ = XOpenDisplay(name_.c_str());
  if (x_ == nullptr) {
    why = "cannot connect to Xvfb on " + name_;
    return false;
  }
  return true;
}

std::string VirtualScreen::title(Window w) {
  char* name = nullptr;
  std::string t;
  // Fails for a window without a name or one already gone; the title is then empty.
  if (XFetchName(x_, w, &name) && name != nullptr) t = name;
  if (name != nullptr) XFree(name);
  return t;
}

// Looks only at direct children of the root, where top-level windows stand as no window manager is
// started here. The loop body runs before the deadline is checked, so even a zero limit gets one
// look.
Window VirtualScreen::wait_for_window(const std::string& prefix, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  do {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(x_, DefaultRootWindow(x_), &root_return, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        // Unmapped windows are passed over, so that the one returned can be captured and given the
        // focus.
        if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable &&
            title(children[i]).starts_with(prefix)) {
          found = children[i];
        }
      }
      if (children != nullptr) XFree(children);
    }
    if (found != 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return 0;
}

bool VirtualScreen::capture(Window w, Screenshot& out) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x_, w, &a)) return false;
  // Null when the request fails, for instance if the window went away after its size was read; out
  // is then left as it was.
  XImage* image = XGetImage(x_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return false;
  out.width = a.width;
  out.height = a.height;
  out.pixels.resize(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      // Packs the channels as 0xRRGGBB using the image's own masks, so the result does not depend
      // on the server's pixel layout.
      out.pixels[static_cast<std::size_t>(y * a.width + x)] = component(p, image->red_mask) << 16 |
                                                              component(p, image->green_mask) << 8 |
                                                              component(p, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return true;
}

bool VirtualScreen::xdotool(Window w, const std::vector<std::string>& args) {
  XSetInputFocus(x_, w, RevertToParent, CurrentTime);
  // xdotool has a connection of its own, and the server promises no order between two clients.
  // Waiting here until the focus change is processed keeps the first key from going elsewhere.
  XSync(x_, False);
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = spawn_in(".", argv, name_, {}, "/dev/null");
  return wait_for_exit(pid, std::chrono::seconds(20)) == 0;
}

void VirtualScreen::resize_window(Window w, int width, int height) {
  XResizeWindow(x_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // Sends the buffered request now without waiting for an answer; otherwise it could sit in Xlib's
  // buffer until a later call.
  XFlush(x_);
}

void VirtualScreen::kill_server() {
  // Must come before the kill: Xlib ends the whole process when it finds its connection broken.
  if (x_ != nullptr) XCloseDisplay(x_);
  x_ = nullptr;
  if (server_ > 0) {
    kill(server_, SIGKILL);
    wait_for_exit(server_, std::chrono::seconds(5));
  }
  // With both members cleared, the destructor has nothing left to do.
  server_ = 0;
}

// Sends the WM_DELETE_WINDOW message, which leaves the program to close itself in its own way,
// unlike destroying the window from outside.
void VirtualScreen::close_window(Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  // Format 32 means the payload is read from data.l, whose items are longs even where a long has
  // 64 bits.
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_, w, False, NoEventMask, &e);
  XFlush(x_);
}

}  // namespace bmp16::testing
