// A storm on the real window: while bmp16 draws a picture, the window is
// resized at random and switched to full screen and back, many times, then
// keys are pressed until the viewer ends. Each run must end within a time
// limit; one that does not is a hang, and the threads' backtraces
// (gdb -batch -p) are printed before it is killed.
//
//   bmp16_window_stress [--runs N] [--seed S] [--storm EVENTS] [--limit SECONDS]
//
// Prints one line per run and a summary; exits 0 when every run ended by
// itself with status 0, 1 otherwise, 77 when no X server could start.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_pictures.h"
#include "tests/virtual_screen.h"

namespace bmp16::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Settings {
  int runs = 30;
  unsigned seed = 1;
  int storm = 200;  // resizes and full-screen switches per run
  int limit_s = 20;  // from the end of the storm to the viewer's end
};

// The kinds of run, in turn: the picture and the keys that start its drawing.
struct Kind {
  const char* name;
  const char* file;
  const char* keys;  // typed after the name and Enter
};
const Kind kKinds[] = {
    {"24-bit, optimized, diffusion", "photo", "ODN"},
    {"8-bit, optimized, diffusion", "ramp", "ODN"},
    {"24-bit, standard, none", "photo", "SN"},
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The exit status once `pid` ends, or -1 (still running) after `limit`.
int exit_within(pid_t pid, std::chrono::milliseconds limit, bool& ended) {
  const auto deadline = Clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(5ms);
  } while (Clock::now() < deadline);
  return -1;
}

void print_backtraces(pid_t pid) {
  const std::string command = "gdb -batch -p " + std::to_string(pid) + " -ex 'thread apply all bt' 2>&1";
  std::cout << "--- backtraces of all threads of " << pid << " (" << command << ")\n" << std::flush;
  if (std::system(command.c_str()) != 0) std::cout << "(gdb failed)\n";
  std::cout << "---\n" << std::flush;
}

struct Outcome {
  bool ended = false;
  int status = -1;
  double seconds = 0;  // from the start of the viewer to its end
  int keys = 0;        // keys pressed after the storm
};

Outcome one_run(VirtualScreen& screen, const std::filesystem::path& dir, const Kind& kind, std::mt19937& random,
                const Settings& settings, const std::string& output) {
  Outcome o;
  const auto start = Clock::now();
  const pid_t viewer = spawn_in(dir.string(), {BMP16_VIEWER}, screen.display_name(), {}, output);
  const Window w = screen.wait_for_window("bmp16", 30s);
  if (w != 0) {
    screen.xdotool(w, {"type", "--delay", "5", kind.file});
    screen.xdotool(w, {"key", "Return"});
    const std::string options = kind.keys;
    screen.xdotool(w, {"type", "--delay", "5", options.substr(0, options.size() - 1)});
    // The last answer starts the drawing, at a point of the storm that
    // differs from run to run, so that the storm meets the drawing there.
    std::uniform_int_distribution<int> width(200, 1400), height(150, 1100), pause_ms(0, 8), what(0, 9);
    const int drawing_from = std::uniform_int_distribution<int>(0, settings.storm / 2)(random);
    for (int i = 0; i < settings.storm; ++i) {
      if (i == drawing_from) {
        screen.xdotool(w, {"type", options.substr(options.size() - 1)});
      } else if (what(random) == 0) {
        screen.xdotool(w, {"key", i % 2 ? "F11" : "alt+Return"});
      } else {
        screen.resize_window(w, width(random), height(random));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    }
  }
  // A key ends a 24-bit drawing at once and every run at its last key wait;
  // pressed again each second, as a person would, until the viewer ends.
  const auto deadline = Clock::now() + std::chrono::seconds(settings.limit_s);
  while (!o.ended && Clock::now() < deadline) {
    if (w != 0) {
      screen.xdotool(w, {"key", "space"});
      ++o.keys;
    }
    o.status = exit_within(viewer, 1s, o.ended);
  }
  o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!o.ended) {
    print_backtraces(viewer);
    kill(viewer, SIGKILL);
    waitpid(viewer, nullptr, 0);
  }
  return o;
}

int stress(const Settings& settings) {
  VirtualScreen screen;
  std::string why;
  if (!screen.start(why)) {
    std::cout << "no X server for the window stress test: " << why << "\n";
    return 77;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bmp16-stress-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Tall pictures, so that the palette phase and the drawing last long
  // enough for the storm to meet them: 12,000 rows, 0.35 to 0.6 s with the
  // optimized palette and diffusion in the sanitized build (0.03 to 0.08 s
  // in a release build).
  write_photo(dir / "photo.bmp", 12000);
  write_ramp(dir / "ramp.bmp", 12000);
  const std::string output = (dir / "viewer-output.txt").string();

  std::mt19937 random(settings.seed);
  int hung = 0, wrong = 0;
  double slowest = 0, total = 0;
  for (int run = 0; run < settings.runs; ++run) {
    const Kind& kind = kKinds[run % std::size(kKinds)];
    const Outcome o = one_run(screen, dir, kind, random, settings, output);
    total += o.seconds;
    slowest = std::max(slowest, o.seconds);
    std::printf("run %2d  %-30s %s  status %3d  %.1f s  %d key(s) after the storm\n", run + 1, kind.name,
                o.ended ? "ended" : "HUNG ", o.status, o.seconds, o.keys);
    if (!o.ended) {
      ++hung;
    } else if (o.status != 0) {
      ++wrong;
      std::cout << "its output:\n" << slurp(output) << "\n";
    }
    std::fflush(stdout);
  }
  std::filesystem::remove_all(dir);
  std::printf("%d runs (seed %u, %d storm events each): %d ended with status 0, %d hung, %d ended otherwise; "
              "%.1f s a run on average, %.1f s the slowest\n",
              settings.runs, settings.seed, settings.storm, settings.runs - hung - wrong, hung, wrong,
              total / settings.runs, slowest);
  return hung == 0 && wrong == 0 ? 0 : 1;
}

}  // namespace
}  // namespace bmp16::testing

int main(int argc, char** argv) {
  bmp16::testing::Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (arg == "--runs") {
      s.runs = value;
    } else if (arg == "--seed") {
      s.seed = static_cast<unsigned>(value);
    } else if (arg == "--storm") {
      s.storm = value;
    } else if (arg == "--limit") {
      s.limit_s = value;
    } else {
      std::fprintf(stderr, "usage: bmp16_window_stress [--runs N] [--seed S] [--storm EVENTS] [--limit SECONDS]\n");
      return 2;
    }
  }
  return bmp16::testing::stress(s);
}
