// bmp16-convert and bmp16-render run where things go wrong around them:
// standard error closed, outputs that are not files, a folder the user may
// not write on a full disk, too few processes or too little memory for the
// threads, a signal in the middle of a batch, other processes writing the
// same output, and arguments holding terminal control codes. Each test runs
// the real programs as a user or a script would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "tests/bmp_builder.h"
#include "tests/render_runner.h"
#include "tests/small_file_system.h"
#include "tests/temp_dir.h"

namespace bmp16::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 60s;

struct Ended {
  int status = -1;  // the exit status; -1 when it ended by a signal or did not end
  int signal = 0;   // the signal that ended it
  bool hung = false;
  std::string err, out;
};

// Runs argv[0] with stdin from /dev/null and stdout and stderr into files in
// `scratch`; `in_child` runs in the new process just before it starts the
// program (to close a descriptor, lower a limit). Killed after a minute.
// `started`, when given, is called with the pid while the program runs, and
// returns when the test has done with it meanwhile.
Ended run(const std::vector<std::string>& argv, const fs::path& scratch, const std::function<void()>& in_child = {},
          const std::function<void(pid_t)>& started = {}) {
  const std::string out = (scratch / "run-stdout.txt").string(), err = (scratch / "run-stderr.txt").string();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
              e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    for (int fd : {in, o, e}) ::close(fd);
    // As from an interactive shell, whatever ran the tests.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    if (in_child) in_child();
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  Ended e;
  if (pid < 0) return e;
  if (started) started(pid);
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      e.hung = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  if (!e.hung && WIFEXITED(status)) e.status = WEXITSTATUS(status);
  if (!e.hung && WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  e.out = slurp(out);
  e.err = slurp(err);
  return e;
}

// The program run as another user when the tests run as root (root may
// write anywhere and start any number of processes): nobody, or for a limit
// on the user's processes a user id of its own, which no other test's
// processes count against.
std::vector<std::string> as_another_user(std::vector<std::string> argv, const std::string& user = "nobody") {
  if (::geteuid() != 0) return argv;
  std::vector<std::string> all = {"setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups", "--"};
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

void limit(int resource, rlim_t value) {
  const rlimit r{value, value};
  if (::setrlimit(resource, &r) != 0) ::_exit(125);
}

// A small 8-bit picture, quick to convert; `seed` makes each one different.
std::vector<std::uint8_t> small_picture(int seed, int height = 16) {
  BmpLayout b;
  b.bits_per_pixel = 8;
  b.height = height;
  for (int i = 0; i < 256; ++i) {
    b.color_table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(seed)});
  }
  b.pixels = rows_8bit(height, [seed](int x, int row) { return static_cast<std::uint8_t>((x + row * 5 + seed) % 256); });
  return build_bmp(b);
}

// A 640 x 480 24-bit picture, for the best palette's search.
std::vector<std::uint8_t> photo(int seed) {
  BmpLayout b;
  b.pixels = rows_24bit(480, [seed](int x, int row) {
    return Rgb{static_cast<std::uint8_t>(x * 255 / 639), static_cast<std::uint8_t>((row + seed) % 256),
               static_cast<std::uint8_t>((x ^ row) % 200)};
  });
  return build_bmp(b);
}

// "q7.bmp", say (built by appending: GCC 12 warns wrongly about a literal
// put before a number's string).
std::string numbered(const char* prefix, int i, const char* suffix) {
  std::string name = prefix;
  name += std::to_string(i);
  name += suffix;
  return name;
}

bool decodes(const fs::path& png) {
  IndexedPng p;
  std::string error;
  return read_indexed_png(png.string(), p, error) && p.width == 640;
}

std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".tmp") left.push_back(e.path().filename().string());
  }
  return left;
}

bool has_control_codes(const std::string& s) {
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  }
  return false;
}

// With standard error closed (`2>&-`), the first file opened would get its
// number and the messages of refused files would be written into it: into
// another file's PNG.
TEST(RunConditions, ClosedStandardErrorIsNeverAnOutput) {
  TempDir d;
  fs::create_directories(d / "out");
  std::vector<std::string> argv = {BMP16_CONVERT, "-j", "8", "-p", "standard", "-d", "none", "-o", (d / "out").string()};
  for (int i = 0; i < 120; ++i) {
    const fs::path f = d / numbered("q", i, ".bmp");
    if (i % 2 == 0) {
      write_file(f, {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'});
    } else {
      write_file(f, small_picture(i));
    }
    argv.push_back(f.string());
  }
  const Ended e = run(argv, d.path(), [] { ::close(2); });
  EXPECT_EQ(e.status, 1);
  int written = 0;
  for (const auto& f : fs::directory_iterator(d / "out")) {
    ++written;
    EXPECT_EQ(slurp(f.path()).find("bmp16-convert"), std::string::npos) << f.path() << " holds a message";
    EXPECT_TRUE(decodes(f.path())) << f.path();
  }
  EXPECT_EQ(written, 60);
}

// An output name that exists is refused without --force, whatever it is;
// with --force a pipe or a device is still never opened for writing (only
// devices that keep nothing are), and a pipe never makes the program wait.
TEST(RunConditions, OutputsThatAreNotFiles) {
  TempDir d;
  write_file(d / "p.bmp", small_picture(1));
  write_file(d / "file.png", {'o', 'l', 'd'});
  write_file(d / "target.png", {'o', 'l', 'd'});
  fs::create_symlink("target.png", d / "link.png");
  fs::create_symlink("nowhere.png", d / "dangling.png");
  ASSERT_EQ(::mkfifo((d / "fifo.png").c_str(), 0644), 0);
  fs::create_symlink("/dev/urandom", d / "device.png");

  // A block device of its own, a loop device over a file, where root may make one.
  std::string loop;
  const std::string backing_bytes(65536, 'b');
  if (::geteuid() == 0) {
    { std::ofstream(d / "backing") << backing_bytes; }
    const std::string command = "losetup --find --show " + (d / "backing").string() + " 2>/dev/null > " + (d / "loop").string();
    if (std::system(command.c_str()) == 0) loop = slurp(d / "loop").substr(0, slurp(d / "loop").find('\n'));
  }
  if (!loop.empty()) fs::create_symlink(loop, d / "block.png");
  if (loop.empty()) std::cout << "[  SKIPPED ] the block device case needs root and a free loop device\n";

  const std::string exists = "it exists (--force replaces it)";
  struct Case {
    std::string name;
    bool force;
    int status;
    std::string message;  // the end of the line on standard error; empty: none
  };
  std::vector<Case> cases = {
      {"file.png", false, 1, exists},
      {"link.png", false, 1, exists},
      {"dangling.png", false, 1, exists},
      {"fifo.png", false, 1, exists},
      {"device.png", false, 1, exists},
      {"fifo.png", true, 1, "it is a pipe, not a file"},
      {"device.png", true, 1, "it is a device, not a file"},
      {"link.png", true, 0, ""},      // the link's target is replaced, the link stays
      {"dangling.png", true, 0, ""},  // the link is replaced by the file
  };
  if (!loop.empty()) {
    cases.push_back({"block.png", false, 1, exists});
    cases.push_back({"block.png", true, 1, "it is a device, not a file"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.force ? " with -f" : " without -f"));
    std::vector<std::string> argv = {BMP16_CONVERT, "-o", (d / c.name).string(), (d / "p.bmp").string()};
    if (c.force) argv.insert(argv.begin() + 1, "-f");
    const Ended e = run(argv, d.path());
    EXPECT_FALSE(e.hung);
    EXPECT_EQ(e.status, c.status) << e.err;
    if (c.message.empty()) {
      EXPECT_EQ(e.err, "");
    } else {
      EXPECT_TRUE(e.err.ends_with(": " + c.message + "\n")) << e.err;
    }
  }
  EXPECT_EQ(slurp(d / "file.png"), "old");
  EXPECT_TRUE(fs::is_symlink(d / "link.png"));
  EXPECT_TRUE(decodes(d / "target.png"));
  EXPECT_FALSE(fs::is_symlink(d / "dangling.png"));
  EXPECT_TRUE(decodes(d / "dangling.png"));
  EXPECT_TRUE(fs::is_fifo(d / "fifo.png"));
  if (!loop.empty()) {
    std::ifstream device(loop, std::ios::binary);
    std::string first(8, '\0');
    device.read(first.data(), 8);
    EXPECT_EQ(first, "bbbbbbbb") << "the block device was written";
    EXPECT_EQ(std::system(("losetup -d " + loop).c_str()), 0);
  }

  // bmp16-render: the PNG only into a file; the dump, text, into a pipe
  // too, but never waiting for a reader.
  const Ended png_to_fifo = run({BMP16_RENDER, "--dir", d.path().string(), "--png", (d / "fifo.png").string()}, d.path());
  EXPECT_FALSE(png_to_fifo.hung);
  EXPECT_EQ(png_to_fifo.status, 1);
  EXPECT_TRUE(png_to_fifo.err.ends_with("': it is a pipe, not a file\n")) << png_to_fifo.err;
  const Ended dump_to_fifo = run({BMP16_RENDER, "--dir", d.path().string(), "--dump", (d / "fifo.png").string()}, d.path());
  EXPECT_FALSE(dump_to_fifo.hung);
  EXPECT_EQ(dump_to_fifo.status, 1);
  EXPECT_TRUE(dump_to_fifo.err.ends_with("': it is a pipe that nothing reads\n")) << dump_to_fifo.err;
  EXPECT_TRUE(temporaries_in(d.path()).empty());
}

// Threads that cannot start (a limit on the user's processes) mean fewer
// threads; a conversion that runs out of memory is that file's failure,
// with its message, and the other files are still converted.
TEST(RunConditions, TooFewProcessesOrTooLittleMemory) {
  TempDir d;
  ASSERT_EQ(::chmod(d.path().c_str(), 0777), 0);  // nobody writes the outputs
  std::vector<std::string> files;
  for (int i = 0; i < 16; ++i) {
    files.push_back((d / numbered("p", i, ".bmp")).string());
    write_file(files.back(), photo(i));
  }
  auto convert = [&](std::vector<std::string> options) {
    options.insert(options.begin(), BMP16_CONVERT);
    options.insert(options.end(), {"-f", "-o", d.path().string()});
    options.insert(options.end(), files.begin(), files.end());
    return options;
  };

  const Ended few = run(as_another_user(convert({"-j", "8", "-p", "standard"}), "64123"), d.path(),
                       [] { limit(RLIMIT_NPROC, 4); });
  EXPECT_EQ(few.signal, 0) << few.err;
  EXPECT_EQ(few.status, 0) << few.err;
  for (const std::string& f : files) EXPECT_TRUE(decodes(fs::path(f).replace_extension().string() + "-16.png")) << f;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the limit on memory is not checked under a sanitizer, which reserves far more address space";
#else
  for (const std::string& f : files) fs::remove(fs::path(f).replace_extension().string() + "-16.png");
  files.resize(4);  // where memory runs short, each allocation retries a new arena: slow
  const Ended little = run(convert({"-j", "8", "-p", "best"}), d.path(), [] { limit(RLIMIT_AS, 150000 * 1024); });
  EXPECT_EQ(little.signal, 0) << little.err;
  int converted = 0;
  for (const std::string& f : files) {
    const bool message = little.err.find("bmp16-convert: " + f + ": out of memory\n") != std::string::npos;
    const fs::path png = fs::path(f).replace_extension().string() + "-16.png";
    EXPECT_NE(message, fs::exists(png)) << f << ": a message or an output, never both or neither";
    if (fs::exists(png)) {
      EXPECT_TRUE(decodes(png)) << png;
      ++converted;
    }
  }
  EXPECT_GT(converted, 0) << little.err;
  EXPECT_EQ(little.status, converted == static_cast<int>(files.size()) ? 0 : 1) << little.err;
  EXPECT_TRUE(temporaries_in(d.path()).empty());
#endif
}

// A user who may write an existing output but not its folder: the new file
// cannot be made beside it, and writing over the old one in place would
// leave it cut on a full disk. Refused instead, the old file byte for byte.
TEST(RunConditions, AFolderThatTakesNoNewFileKeepsTheOldOutput) {
  TempDir d;
  write_file(d / "p.bmp", photo(3));
  SmallFileSystem small(d / "small");
  if (!small.mounted()) GTEST_SKIP() << "needs a tmpfs of its own and another user (" << small.why() << ")";
  const fs::path old_png = d / "small" / "old.png";
  const std::string old_bytes(20000, 'o');
  { std::ofstream(old_png) << old_bytes; }
  ASSERT_EQ(::chmod(old_png.c_str(), 0666), 0);              // anyone may write the file
  ASSERT_EQ(::chmod((d / "small").c_str(), 0755), 0);        // only root its folder
  small.fill();
  const std::vector<std::vector<std::string>> commands = {
      {BMP16_CONVERT, "-f", "-o", old_png.string(), (d / "p.bmp").string()},
      {BMP16_RENDER, "--dir", d.path().string(), "--keys", "p\\nSN", "--png", old_png.string()},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    const Ended e = run(as_another_user(command), d.path());
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_NE(e.err.find("Permission denied (no new file can be made in its folder"), std::string::npos) << e.err;
    EXPECT_TRUE(slurp(old_png) == old_bytes) << "the old file changed";
  }
}

// SIGINT, SIGTERM or SIGHUP while a replacing batch writes: the new file
// being written is removed, and the process ends by the signal.
TEST(RunConditions, ASignalLeavesNoTemporaryFile) {
  TempDir d;
  fs::create_directories(d / "out");
  std::vector<std::string> argv = {BMP16_CONVERT, "-f", "-j", "2", "-p", "standard", "-o", (d / "out").string()};
  for (int i = 0; i < 400; ++i) {
    const std::string name = numbered("s", i, "");
    write_file(d / (name + ".bmp"), small_picture(i, 480));
    write_file(d / "out" / (name + "-16.png"), {'o', 'l', 'd'});  // replaced: through a named new file
    argv.push_back((d / (name + ".bmp")).string());
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    bool caught_in_flight = false;
    for (int attempt = 0; attempt < 5 && !caught_in_flight; ++attempt) {
      const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(::inotify_add_watch(watch, (d / "out").c_str(), IN_CREATE), 0);
      // Stopped as soon as a new file appears; signalled only if it is still
      // there, so that the signal meets a file being written.
      const Ended e = run(argv, d.path(), {}, [&](pid_t pid) {
        alignas(inotify_event) char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!caught_in_flight && std::chrono::steady_clock::now() < deadline) {
          pollfd p{watch, POLLIN, 0};
          siginfo_t info{};
          if (::poll(&p, 1, 100) <= 0) {
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) break;
            continue;
          }
          const ssize_t n = ::read(watch, buffer, sizeof buffer);
          for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (caught_in_flight || ev->len == 0 || !std::string(ev->name).ends_with(".tmp")) continue;
            ::kill(pid, SIGSTOP);
            // Until it has stopped (or ended), left waitable for run().
            info = {};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 ||
                info.si_code != CLD_STOPPED) {
              break;
            }
            if (fs::exists(d / "out" / ev->name)) {
              caught_in_flight = true;
              ::kill(pid, signal_number);
            }
            ::kill(pid, SIGCONT);
          }
        }
      });
      ::close(watch);
      if (!caught_in_flight) continue;
      EXPECT_EQ(e.signal, signal_number) << "status " << e.status << "; " << e.err;
      const std::vector<std::string> left = temporaries_in(d / "out");
      EXPECT_EQ(left, std::vector<std::string>{});
      for (const std::string& name : left) fs::remove(d / "out" / name);  // the next case starts clean
    }
    EXPECT_TRUE(caught_in_flight) << "no run was met with a file in flight";
  }
}

// Many processes replacing the same output at once: with --force each of
// them succeeds, and the file left is one whole picture. Those that looked
// before the first had made the file and finish after it meet the file
// where none was: a window of a write's length, so the rounds are many.
TEST(RunConditions, ManyProcessesForcingOneOutputAllSucceed) {
  TempDir d;
  write_file(d / "in.bmp", photo(5));
  fs::create_directories(d / "out");
  int failed = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(d / "out" / "in-16.png");  // the first of them find no file
    std::vector<pid_t> pids;
    for (int i = 0; i < 50; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(BMP16_CONVERT, BMP16_CONVERT, "-j", "1", "-p", "standard", "-f", "-o", (d / "out").c_str(), (d / "in.bmp").c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      pids.push_back(pid);
    }
    for (pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    EXPECT_TRUE(decodes(d / "out" / "in-16.png"));
    EXPECT_EQ(temporaries_in(d / "out"), std::vector<std::string>{});
  }
  EXPECT_EQ(failed, 0) << "processes failed in 20 rounds of 50";
}

// Usage errors quote what was given, which a glob may have filled with any
// file name: its control codes reach the terminal as '?'.
TEST(RunConditions, UsageErrorsShowNoControlCodes) {
  TempDir d;
  const std::string evil = "\x1b]0;title\x07\x1b[2J";
  const std::vector<std::vector<std::string>> commands = {
      {BMP16_CONVERT, "--x" + evil + ".bmp"},
      {BMP16_CONVERT, "-p", evil, "a.bmp"},
      {BMP16_CONVERT, "-j", evil, "a.bmp"},
      {BMP16_CONVERT, "-F", evil, "a.bmp"},
      {BMP16_CONVERT, "-d", evil, "a.bmp"},
      {BMP16_CONVERT, "-o", evil, "a.bmp", "b.bmp"},
      {BMP16_RENDER, "--keys", evil, "--dir", evil},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[1]);
    const Ended e = run(command, d.path());
    EXPECT_EQ(e.status, 2);
    EXPECT_FALSE(has_control_codes(e.err)) << e.err;
    EXPECT_NE(e.err.find("?]0;title??[2J"), std::string::npos) << e.err;
  }
}

}  // namespace
}  // namespace bmp16::testing
