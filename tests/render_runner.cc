/*
 * Runs a program with its standard streams redirected, waits for it under a time limit and gathers
 * what it wrote. run_render builds the command line, run_process starts it and wait_or_kill
 * collects its status; then the dump, the messages and the picture are read back into one
 * RenderResult. The outputs pass through a folder named after the input directory and deleted at
 * the end, so two runs on one directory must not overlap.
 */
#include "tests/render_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace bmp16::testing {
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// The "text" array of a dump, decoded (the dumps hold only plain ASCII and \uXXXX).
std::vector<std::string> dump_rows(const std::string& dump) {
  std::vector<std::string> rows;
  std::size_t at = dump.find("\"text\": [");
  if (at == std::string::npos) return rows;
  // The marker is 9 characters long, so this lands on the first row's opening quote, or on the
  // bracket that closes an empty array.
  at += 9;
  while (at < dump.size() && dump[at] == '"') {
    std::string row;
    for (++at; at < dump.size() && dump[at] != '"'; ++at) {
      if (dump[at] == '\\') {
        char e = dump[++at];
        if (e == 'u') {
          row.push_back(static_cast<char>(std::stoi(dump.substr(at + 1, 4), nullptr, 16)));
          at += 4;
        } else {
          row.push_back(e);
        }
      } else {
        row.push_back(dump[at]);
      }
    }
    rows.push_back(row);
    at += 1;
    // Skipping the separator puts the next opening quote here; after the last row it is the
    // closing bracket, which ends the outer loop.
    if (dump.compare(at, 2, ", ") == 0) at += 2;
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The exit status, or -1 when the run was killed or did not exit by itself
// within a minute (a run that blocks fails the test instead of hanging it).
int wait_or_kill(pid_t pid) {
  constexpr auto kLimit = std::chrono::seconds(60);
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > kLimit) {
      kill(pid, SIGKILL);
      // A killed child must still be waited for, or it stays behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int run_process(const std::vector<std::string>& args, const std::string& stderr_path, const std::string& stdout_path) {
  // argv needs writable char pointers. They point into this copy, which must not change until the
  // program has been spawned.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!stdout_path.empty()) posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int status = -1;
  // posix_spawn does not search PATH, so args[0] has to be a path. When the spawn fails, status
  // keeps its -1.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) status = wait_or_kill(pid);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

RenderResult run_render(const std::filesystem::path& dir, const std::string& keys,
                        const std::vector<std::string>& extra) {
  // For /tmp/t/pics this is /tmp/t/pics-out: a sibling, so the run adds nothing to the directory
  // it is given.
  std::filesystem::path out = dir.parent_path() / (dir.filename().string() + "-out");
  std::filesystem::create_directories(out);
  // An output left from before would otherwise be taken for this run's when the program writes
  // none.
  std::filesystem::remove(out / "screen.png");
  std::filesystem::remove(out / "screen.json");
  std::vector<std::string> args = {BMP16_RENDER, "--dir", dir.string(), "--keys", keys,
                                   "--png", (out / "screen.png").string(), "--dump", (out / "screen.json").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  std::string err_path = (out / "stderr.txt").string();
  RenderResult r;
  r.exit_status = run_process(args, err_path);
  r.dump = slurp(out / "screen.json");
  r.stderr_text = slurp(err_path);
  r.text = dump_rows(r.dump);
  std::string error;
  if (std::filesystem::exists(out / "screen.png")) read_indexed_png((out / "screen.png").string(), r.png, error);
  // Comes last because everything in the result is read from this folder.
  std::filesystem::remove_all(out);
  return r;
}

std::string expected_dump(int exit_status, const std::vector<std::array<int, 3>>& registers,
                          const std::vector<std::string>& rows, int cursor_row, int cursor_column) {
  std::string s = "{\"exit_status\": " + std::to_string(exit_status) + ", \"registers\": [";
  for (std::size_t i = 0; i < registers.size(); ++i) {
    s += (i ? ", [" : "[") + std::to_string(registers[i][0]) + ", " + std::to_string(registers[i][1]) + ", " +
         std::to_string(registers[i][2]) + "]";
  }
  s += "], \"text\": [";
  // Writes 30 rows whatever the size of rows: missing ones become "", and any past the thirtieth
  // are ignored.
  for (std::size_t i = 0; i < 30; ++i) {
    s += i ? ", \"" : "\"";
    if (i < rows.size()) {
      for (char c : rows[i]) {
        // Only quotes and backslashes are escaped, so a"b becomes a\"b; other characters go in as
        // they are.
        if (c == '"' || c == '\\') s += '\\';
        s += c;
      }
    }
    s += "\"";
  }
  s += "], \"cursor\": [" + std::to_string(cursor_row) + ", " + std::to_string(cursor_column) + "]}\n";
  return s;
}

// Entries 8 to 15 are entries 0 to 7 with 21 added to each value, except entry 14, because entry 6
// has 21 and not 42 in the middle.
std::vector<std::array<int, 3>> default_registers() {
  return {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
          {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
}

// Entries 9 to 14 repeat 1 to 6 with 63 in place of 32; 7 and 8 are greys, the lighter one first.
std::vector<std::array<int, 3>> standard_registers() {
  return {{0, 0, 0},    {0, 0, 32},   {0, 32, 0},   {0, 32, 32},  {32, 0, 0},   {32, 0, 32},
          {32, 32, 0},  {48, 48, 48}, {32, 32, 32}, {0, 0, 63},   {0, 63, 0},   {0, 63, 63},
          {63, 0, 0},   {63, 0, 63},  {63, 63, 0},  {63, 63, 63}};
}

}  // namespace bmp16::testing
