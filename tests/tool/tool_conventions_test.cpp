// The level tool's command line as an author uses it: standard input and output, the option
// spellings, help and version, files of the wrong kind, and outputs that are written whole or not
// at all, never over an input; inputs that never end or would make it wait.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/highscore.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace veltrask {
namespace {

using testing::read_file;
using testing::run_tool;
using testing::tool_setup;
using testing::write_file;

const std::string level_source =
    "[course]\nx = [-20, 20]\nheight = [-30, 30]\ndistance = [0, 200]\ncolor = \"#203040\"\n"
    "[[box]]\nx = [-20, 20]\nheight = [-30, -10]\ndistance = [60, 80]\ncolor = \"#c03020\"\n";

// Every file the cases below read, in a fresh folder: a description, its level, a picture, a
// table, and things that are not what they seem.
class ToolConventions : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("level.toml", level_source);
    ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level.lvl"}).status, 0);
    const std::vector<unsigned char> pixels(4 * 4 * 3, 200);
    ASSERT_NE(stbi_write_png("picture.png", 4, 4, 3, pixels.data(), 4 * 3), 0);
    write_file("table.hgh", serialize_highscore_table(new_highscore_table("alice", 1234)));
  }

  testing::temp_dir dir_;
};

// The files in the working folder, for "nothing left behind".
std::vector<std::string> folder_listing() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct command_case {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out;  // standard output contains this ("" for: is empty)
  std::string err;  // standard error contains this ("" for: is empty)
  std::string input = "/dev/null";
};

TEST_F(ToolConventions, ConventionsForEveryCommand) {
  write_file("short.hgh", std::string(100, '\0'));
  std::string unended = read_file("table.hgh");
  unended.replace(24, 20, std::string(20, 'B'));
  write_file("unended.hgh", unended);
  const std::string level = read_file("level.lvl");
  const command_case cases[] = {
      {"build reads standard input", {"build", "-", "-o", "same.lvl"}, 0, "", "", "level.toml"},
      {"-oFILE", {"build", "level.toml", "-osame.lvl"}, 0, "", ""},
      {"--output=FILE", {"build", "level.toml", "--output=same.lvl"}, 0, "", ""},
      {"--output FILE before the input",
       {"build", "--output", "same.lvl", "level.toml"},
       0,
       "",
       ""},
      {"build to standard output", {"build", "-", "-o", "-"}, 0, level, "", "level.toml"},
      {"dump of standard input", {"dump", "-"}, 0, "[course]\n", "", "level.lvl"},
      {"dump -o -", {"dump", "level.lvl", "-o", "-"}, 0, "from level.lvl\n", ""},
      {"check of standard input",
       {"check", "-"},
       0,
       "standard input: no warnings",
       "",
       "level.lvl"},
      {"render to standard output", {"render", "level.lvl", "-o", "-"}, 0, "\x89PNG\r\n", ""},
      {"render of standard input", {"render", "-", "-o", "-"}, 0, "\x89PNG\r\n", "", "level.lvl"},
      {"texture from and to standard streams",
       {"texture", "-", "-o", "-"},
       0,
       std::string(8, '\xC8'),
       "standard input: scaled from 4 x 4 to 256 x 256",
       "picture.png"},
      {"scores of standard input", {"scores", "-"}, 0, "1  alice", "", "table.hgh"},
      {"--version",
       {"--version"},
       0,
       std::string("veltrask3d-level ") + VELTRASK_VERSION + "\n",
       ""},
      {"help COMMAND", {"help", "render"}, 0, "usage: veltrask3d-level render LEVEL.lvl", ""},
      {"COMMAND --help", {"check", "--help"}, 0, "--speed S", ""},
      {"-h", {"texture", "-h"}, 0, "usage: veltrask3d-level texture", ""},
      {"help alone", {"help"}, 0, "commands:", ""},
      {"help of no command", {"help", "fly"}, 2, "", "no command 'fly'"},
      {"an option with no value",
       {"render", "level.lvl", "-o"},
       2,
       "",
       "usage: veltrask3d-level render"},
      {"an unknown option", {"dump", "level.lvl", "--colour"}, 2, "", "--colour"},
      {"dump of a TOML description",
       {"dump", "level.toml"},
       1,
       "",
       "level.toml: this looks like a TOML level description, not a level file, which 'dump' "
       "expects; make a level file of it with 'veltrask3d-level build level.toml"},
      {"check of a picture",
       {"check", "picture.png"},
       1,
       "",
       "picture.png: this looks like a PNG picture, not a level file"},
      {"render of a table",
       {"render", "table.hgh", "-o", "out.png"},
       1,
       "",
       "table.hgh: this looks like a ten-best table, not a level file, which 'render' expects; "
       "'veltrask3d-level scores table.hgh' prints it"},
      {"build of a level file",
       {"build", "level.lvl", "-o", "out.lvl"},
       1,
       "",
       "level.lvl: this looks like a level file, not a TOML level description"},
      {"texture of a level file",
       {"texture", "level.lvl", "-o", "out.rgb"},
       1,
       "",
       "this looks like a level file, not a PNG or JPEG picture"},
      {"scores of a level file",
       {"scores", "level.lvl"},
       1,
       "",
       "level.lvl: this looks like a level file, not a ten-best table"},
      {"scores of a length that is no number of entries",
       {"scores", "short.hgh"},
       1,
       "",
       "short.hgh: not a ten-best table: its 100 bytes are not a whole number of entries"},
      {"scores of names with no NUL",
       {"scores", "unended.hgh"},
       1,
       "",
       "unended.hgh: not a ten-best table: entry 2 has no NUL ending its name"},
      {"a folder", {"dump", "."}, 1, "", ".: is a folder, not a level file"},
      {"a missing level keeps the game's message",
       {"check", "none.lvl"},
       1,
       "",
       "none.lvl: Error reading file."},
  };
  for (const command_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("same.lvl");
    const auto result = run_tool(c.args, {.input = c.input, .prefix = ""});
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.out.empty()) {
      EXPECT_EQ(result.out, "");
    } else if (c.out == level) {
      EXPECT_TRUE(result.out == level);
    } else {
      EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out.substr(0, 300);
    }
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    if (std::filesystem::exists("same.lvl")) {
      EXPECT_TRUE(read_file("same.lvl") == level);
    }
    EXPECT_FALSE(std::filesystem::exists("out.lvl") || std::filesystem::exists("out.png") ||
                 std::filesystem::exists("out.rgb"));
  }
  // `help COMMAND` and `COMMAND --help` say the same.
  EXPECT_EQ(run_tool({"help", "build"}).out, run_tool({"build", "--help"}).out);
  EXPECT_NE(run_tool({"help", "build"}).out.find("Collisions test only height and distance"),
            std::string::npos);
}

// A failed write leaves the old output as it was and no temporary file; a new output keeps the
// mode the user's umask gives, a replaced one keeps its own.
TEST_F(ToolConventions, OutputsAreWrittenWholeOrNotAtAll) {
  const std::string level = read_file("level.lvl");
  write_file("old.lvl", "the old level");
  ASSERT_EQ(chmod("old.lvl", 0640), 0);
  const std::vector<std::string> before = folder_listing();

  // A file size limit of 1 KiB: the 1,217-byte level cannot be written.
  const auto limited = run_tool({"build", "level.toml", "-o", "old.lvl"},
                                {.input = "/dev/null", .prefix = "ulimit -f 2; "});
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("old.lvl: cannot write (File too large)"), std::string::npos)
      << limited.err;
  EXPECT_EQ(read_file("old.lvl"), "the old level");
  EXPECT_EQ(folder_listing(), before);

  // A full device is written only as standard output: named, it is refused (see level_tool_test).
  const std::string to_full = "sh -c 'exec \"$0\" \"$@\" >/dev/full' ";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"render", "level.lvl", "-o", "-"},
        {"build", "level.toml", "-o", "-"},
        {"dump", "level.lvl", "-o", "-"},
        {"texture", "picture.png", "-o", "-"},
        {"check", "level.lvl", "-o", "-"},
        {"render", "level.lvl", "-o", "no/such/folder/level.png"}}) {
    SCOPED_TRACE(args[0] + " -o " + args[3]);
    const bool piped = args[3] == "-";
    const auto result = run_tool(args, {.prefix = piped ? to_full : ""});
    EXPECT_EQ(result.status, 1);
    const std::string name = piped ? "standard output" : args[3];
    EXPECT_NE(result.err.find(name + ": cannot write"), std::string::npos) << result.err;
  }
  // Standard output on a full device.
  const auto full =
      run_tool({"check", "level.lvl"},
               {.input = "/dev/null", .prefix = "sh -c 'exec \"$0\" \"$@\" >/dev/full' "});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("standard output: cannot write"), std::string::npos) << full.err;

  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "old.lvl"}).status, 0);
  EXPECT_TRUE(read_file("old.lvl") == level);
  struct stat about {};
  ASSERT_EQ(stat("old.lvl", &about), 0);
  EXPECT_EQ(about.st_mode & 07777, 0640U);
  EXPECT_EQ(folder_listing(), before);

  // A symbolic link at the output's name is replaced by the output; the file it named stays.
  std::filesystem::create_symlink("old.lvl", "link.lvl");
  write_file("old.lvl", "old again");
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "link.lvl"}).status, 0);
  EXPECT_FALSE(std::filesystem::is_symlink("link.lvl"));
  EXPECT_TRUE(read_file("link.lvl") == level);
  EXPECT_EQ(read_file("old.lvl"), "old again");
}

// A tmpfs mounted for one test, unmounted when it goes.
class small_tmpfs {
 public:
  explicit small_tmpfs(const char* folder) : folder_(folder) {
    std::filesystem::create_directory(folder);
    mounted_ = geteuid() == 0 && mount("tmpfs", folder, "tmpfs", 0, "size=8k") == 0;
  }
  ~small_tmpfs() {
    if (mounted_) umount(folder_);
  }
  small_tmpfs(const small_tmpfs&) = delete;
  small_tmpfs& operator=(const small_tmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  const char* folder_;
  bool mounted_ = false;
};

// On a file system that is full: an 8 KiB tmpfs, where this test may mount one, gets a texture
// of 192 KiB.
TEST_F(ToolConventions, AFullDiskLeavesTheOldOutput) {
  const small_tmpfs small("small");
  if (!small.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here; the file size limit case covers the same path";
  }
  write_file("small/out.rgb", "old");
  const auto result = run_tool({"texture", "picture.png", "-o", "small/out.rgb"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("small/out.rgb: cannot write (No space left on device)"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(read_file("small/out.rgb"), "old");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator("small")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"out.rgb"});
}

// An output that is an input under any name is refused and the input left whole.
TEST_F(ToolConventions, RefusesToWriteOverAnInput) {
  std::filesystem::create_hard_link("level.toml", "hard.toml");
  std::filesystem::create_symlink("level.lvl", "soft.lvl");
  const std::string source = read_file("level.toml");
  const std::string level = read_file("level.lvl");
  const std::string picture = read_file("picture.png");
  const std::vector<std::vector<std::string>> same = {
      {"build", "level.toml", "-o", "level.toml"},
      {"build", "level.toml", "-o", "hard.toml"},
      {"build", "./level.toml", "--output=level.toml"},
      {"dump", "level.lvl", "-o", "soft.lvl"},
      {"render", "soft.lvl", "-o", "level.lvl"},
      {"texture", "picture.png", "-o", "picture.png"},
      {"check", "level.lvl", "--source", "level.toml", "--plan", "-o", "hard.toml"},
  };
  for (const auto& args : same) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args.back());
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("is the same file as the input"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(read_file("level.toml") == source);
  EXPECT_TRUE(read_file("level.lvl") == level);
  EXPECT_TRUE(read_file("picture.png") == picture);
}

// A device or FIFO named as an input is refused at once; standard input that never ends stops at
// its kind's limit.
TEST_F(ToolConventions, InputsThatNeverEndOrWait) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  const std::string timeout = "timeout 60 ";
  const command_case cases[] = {
      {"scores /dev/zero",
       {"scores", "/dev/zero"},
       1,
       "",
       "/dev/zero: is a device, not a ten-best table"},
      {"build /dev/zero",
       {"build", "/dev/zero", "-o", "out.lvl"},
       1,
       "",
       "/dev/zero: is a device, not a TOML level description"},
      {"scores of standard input that never ends",
       {"scores", "-"},
       1,
       "",
       "longer than 64 KiB",
       "/dev/zero"},
      {"dump a FIFO", {"dump", "fifo"}, 1, "", "fifo: is a FIFO, not a level file"},
      {"build a FIFO", {"build", "fifo", "-o", "out.lvl"}, 1, "", "fifo: is a FIFO"},
      {"texture a FIFO", {"texture", "fifo", "-o", "out.rgb"}, 1, "", "fifo: is a FIFO"},
      {"scores a FIFO", {"scores", "fifo"}, 1, "", "fifo: is a FIFO"},
  };
  for (const command_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run_tool(c.args, {.input = c.input, .prefix = timeout});
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists("out.lvl") || std::filesystem::exists("out.rgb"));
  }
}

// Keys and nesting deep enough to overflow the TOML parser's stack are refused before it runs.
TEST_F(ToolConventions, RefusesDeepTomlBeforeParsing) {
  std::string dotted = "a";
  for (int i = 0; i < 50000; ++i) dotted += ".a";
  std::string quoted = "\"a\"";
  for (int i = 0; i < 50000; ++i) quoted += ". \"a\"";
  const std::pair<std::string, std::string> cases[] = {
      {dotted + " = 1\n", "deep.toml:1: a dotted key of more than 64 parts"},
      {level_source + "[" + dotted + "]\n", "deep.toml:11: a dotted key of more than 64 parts"},
      {"x = { " + quoted + " = 1 }\n", "a dotted key of more than 64 parts"},
      {"x = " + std::string(50000, '[') + "\n", "more than 64 arrays and inline tables"},
      {"x = " + std::string(50000, '{') + "\n", "more than 64 arrays and inline tables"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(message);
    write_file("deep.toml", text);
    const auto result = run_tool({"build", "deep.toml", "-o", "out.lvl"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err.substr(0, 300);
    EXPECT_FALSE(std::filesystem::exists("out.lvl"));
  }
  // Dots in strings, comments and numbers are no keys.
  write_file("shallow.toml",
             "# " + dotted + "\n" + level_source + "note = [1.5, \"" + dotted + "\"]\n");
  EXPECT_EQ(run_tool({"build", "shallow.toml", "-o", "out.lvl"}).err.find("dotted key"),
            std::string::npos);
}

// Strings end where TOML ends them, however they are closed or escaped: the text behind them is
// counted, and a key or nesting too deep for the parser's stack is refused, never parsed.
TEST_F(ToolConventions, RefusesDeepTomlBehindEveryKindOfString) {
  std::string dotted = "b";
  for (int i = 0; i < 200000; ++i) dotted += ".b";
  const std::string strings[] = {
      R"("""x"""")",     R"("""x""""")", R"('''x'''')",   R"('''x''''')", R"("x\\")",
      R"("\"")",         R"("""a\"""")", R"("""a""b""")", R"('a\')",      "\"\"\"\nx\n\"\"\"\"",
      "'''\n''x\n'''''",
  };
  for (const std::string& text : strings) {
    SCOPED_TRACE(text);
    for (const std::string& deep :
         {"{" + dotted + " = 1}]\n", std::string(200000, '[') + std::string(200000, ']') + "]\n"}) {
      write_file("deep.toml", "# \"'\na = [" + text + ", " + deep);
      const auto result = run_tool({"build", "deep.toml", "-o", "out.lvl"});
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.err.find("deep.toml:") != std::string::npos &&
                  (result.err.find("a dotted key of more than 64 parts") != std::string::npos ||
                   result.err.find("more than 64 arrays and inline tables") != std::string::npos))
          << result.err.substr(0, 300);
      EXPECT_FALSE(std::filesystem::exists("out.lvl"));
    }
  }
}

// A description within its 64 MiB limit but of tiny values would take 40 times its size to parse:
// it is refused from a count of its nodes. A description of boxes as `dump` writes them is
// built within the stated bound of 48 times its size plus 64 MiB of address space.
TEST_F(ToolConventions, BuildsWithinAMultipleOfItsInput) {
  if (!testing::limits_address_space) GTEST_SKIP() << "an address-sanitized build";
  std::string tiny = "a = [";
  while (tiny.size() < (std::size_t{64} << 20U) - 16) tiny += "1,";
  write_file("tiny.toml", tiny + "1]\n");
  const auto refused = run_tool({"build", "tiny.toml", "-o", "out.lvl"},
                                {.input = "/dev/null", .prefix = "ulimit -v 786432; "});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("tiny.toml: its keys, values, arrays and tables would take about "),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists("out.lvl"));

  std::string boxes =
      "[course]\nx = [-20.0, 20.0]\nheight = [-30.0, 30.0]\ndistance = [0.0, 9e5]\n";
  for (int i = 0; boxes.size() < (std::size_t{8} << 20U); ++i) {
    boxes += "\n[[box]]  # box " + std::to_string(i + 1) + "\nx = [-20.0, 20.0]\n" +
             "height = [29.0, 30.0]\ndistance = [" + std::to_string(i) + ".0, 9e5]\n" +
             "color = \"#ff0000\"\n";
  }
  write_file("boxes.toml", boxes);
  const std::size_t limit_kib = (48 * boxes.size() + (std::size_t{64} << 20U)) >> 10U;
  const auto built =
      run_tool({"build", "boxes.toml", "-o", "out.lvl"},
               {.input = "/dev/null", .prefix = "ulimit -v " + std::to_string(limit_kib) + "; "});
  EXPECT_EQ(built.status, 0) << built.err;
}

// A picture far larger than any texture needs is refused from its header, before decoding.
TEST_F(ToolConventions, TextureRefusesAHugePicture) {
  const std::vector<unsigned char> row(9000 * 3, 100);
  ASSERT_NE(stbi_write_png("wide.png", 9000, 1, 3, row.data(), 9000 * 3), 0);
  const auto result = run_tool({"texture", "wide.png", "-o", "out.rgb"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(
      result.err.find("wide.png: the picture is 9000 x 1 pixels; the tool takes at most 8192"),
      std::string::npos)
      << result.err;
  EXPECT_FALSE(std::filesystem::exists("out.rgb"));
}

}  // namespace
}  // namespace veltrask
