#include "apps/viewer_arguments.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/temp_dir.h"

namespace bmp16 {
namespace {

TEST(ViewerArguments, KeysThatTypeTheNameAtThePrompt) {
  struct Case {
    std::string name, keys;
  };
  const std::vector<Case> cases = {
      {"photo.bmp", "photo.bmp\r"},
      {"Caf\xC3\xA9.BMP", "Caf\xC3\xA9.BMP\r"},         // the name's bytes, whatever they are
      {"a,b.bmp", "\"a,b.bmp\"\r"},                       // unquoted, the prompt would stop at the comma
      {" lead.bmp", "\" lead.bmp\"\r"},                   // and drop the blanks at either end
      {"trail.bmp ", "\"trail.bmp \"\r"},
      {"\"q.bmp", ""},                                   // a leading quote starts a quoted value: no typing gives it
      {"it\"s.bmp", "it\"s.bmp\r"},                       // a quote inside needs nothing
      {"a,\"b\".bmp", ""},                                // quotes needed and a quote inside: cannot be typed
      {"tab\there.bmp", ""},                              // the prompt takes no control characters
      {std::string(255, 'x'), std::string(255, 'x') + "\r"},
      {std::string(256, 'x'), ""},                        // longer than the prompt takes
  };
  for (const Case& c : cases) EXPECT_EQ(keys_for_name(c.name), c.keys) << c.name;
}

TEST(ViewerArguments, DirectoryFileOrError) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "pics");
  std::ofstream(dir / "pics" / "Sun.bmp") << "BM";
  std::filesystem::create_directory(dir / "-dashed");
  std::ofstream(dir / "-odd-name.bmp") << "BM";
  using Action = ViewerStart::Action;
  struct Case {
    std::vector<const char*> argv;
    Action action;
    std::filesystem::path directory;
    std::string typed;
  };
  const std::string pics = (dir / "pics").string();
  const std::vector<Case> cases = {
      {{"bmp16"}, Action::kRun, dir.path(), ""},
      {{"bmp16", "--help"}, Action::kHelp, {}, ""},
      {{"bmp16", "-h"}, Action::kHelp, {}, ""},
      {{"bmp16", "--version"}, Action::kVersion, {}, ""},
      {{"bmp16", "pics"}, Action::kRun, pics, ""},
      {{"bmp16", "pics/"}, Action::kRun, pics, ""},
      {{"bmp16", "./pics/../pics"}, Action::kRun, pics, ""},
      {{"bmp16", pics.c_str()}, Action::kRun, pics, ""},
      {{"bmp16", "pics/Sun.bmp"}, Action::kRun, pics, "Sun.bmp\r"},
      {{"bmp16", "pics/missing.bmp"}, Action::kUsageError, {}, ""},
      {{"bmp16", ""}, Action::kUsageError, {}, ""},
      {{"bmp16", "--bogus"}, Action::kUsageError, {}, ""},
      {{"bmp16", "pics", "pics"}, Action::kUsageError, {}, ""},
      // "--" ends the options: a name after it may start with "-".
      {{"bmp16", "--", "pics"}, Action::kRun, pics, ""},
      {{"bmp16", "--", "-dashed"}, Action::kRun, (dir / "-dashed").string(), ""},
      {{"bmp16", "--", "-odd-name.bmp"}, Action::kRun, dir.path(), "-odd-name.bmp\r"},
      {{"bmp16", "--", "--help"}, Action::kUsageError, {}, ""},  // a name, and no such file
      {{"bmp16", "--"}, Action::kRun, dir.path(), ""},
      {{"bmp16", "--", "pics", "pics"}, Action::kUsageError, {}, ""},
      {{"bmp16", "-odd-name.bmp"}, Action::kUsageError, {}, ""},  // without "--", an unknown option
      {{"bmp16", "pics", "--"}, Action::kUsageError, {}, ""},
  };
  for (const Case& c : cases) {
    const ViewerStart s = parse_viewer_arguments(static_cast<int>(c.argv.size()), c.argv.data(), dir.path());
    std::string what = "bmp16";  // the whole command line, for the failure's message
    for (std::size_t i = 1; i < c.argv.size(); ++i) what.append(" ").append(c.argv[i]);
    EXPECT_EQ(s.action, c.action) << what;
    if (c.action == Action::kRun) {
      EXPECT_EQ(s.directory, c.directory) << what;
      EXPECT_EQ(s.typed_ahead, c.typed) << what;
    }
    if (c.action == Action::kUsageError) {
      EXPECT_TRUE(s.error.starts_with("bmp16: ")) << what;
      EXPECT_EQ(s.error.find('\n'), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace bmp16
