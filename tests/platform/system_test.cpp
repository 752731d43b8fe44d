#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Puts the read end of a pipe in place of standard input for one test and restores it after.
class PipedStdin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(pipe_), 0);
    saved_ = dup(STDIN_FILENO);
    ASSERT_GE(saved_, 0);
    ASSERT_EQ(dup2(pipe_[0], STDIN_FILENO), STDIN_FILENO);
  }
  void TearDown() override {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
  }
  int pipe_[2] = {-1, -1};
  int saved_ = -1;
};

TEST_F(PipedStdin, PollSeesBytesThenNothingThenTheEnd) {
  EXPECT_FALSE(platform::StdinIsTerminal());
  EXPECT_EQ(platform::PendingInputBytes(), 0);
  ASSERT_EQ(write(pipe_[1], "go", 2), 2);
  EXPECT_EQ(platform::PendingInputBytes(), 2);
  ASSERT_EQ(write(pipe_[1], "\n", 1), 1);
  EXPECT_EQ(platform::PendingInputBytes(), 3);
  EXPECT_EQ(platform::PendingInputBytes(), 3);  // polling takes nothing away
  char text[8];
  ASSERT_EQ(read(STDIN_FILENO, text, sizeof(text)), 3);
  EXPECT_EQ(platform::PendingInputBytes(), 0);
  // A closed writer must look like pending input, or the end of input would never be read.
  close(pipe_[1]);
  pipe_[1] = -1;
  EXPECT_EQ(platform::PendingInputBytes(), 1);
  EXPECT_EQ(read(STDIN_FILENO, text, sizeof(text)), 0);
}

// A temporary folder of its own for each test.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/talvek-platform-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string Read(const std::string& name) {
    std::ifstream file(root_ + "/" + name);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  std::string root_;
};

using Processes = TempFolder;

TEST_F(Processes, ShellCommandsReportTheirExitStatus) {
  EXPECT_EQ(platform::RunShellCommand("true"), 0);
  EXPECT_EQ(platform::RunShellCommand("exit 3"), 3);
  EXPECT_EQ(platform::RunShellCommand("exit 255"), 255);
  EXPECT_EQ(platform::RunShellCommand("kill -9 $$"), 128 + 9);
  EXPECT_EQ(platform::RunShellCommand("no-such-command-anywhere 2>/dev/null"), 127);
  // The shell is waited for: its file is complete when the call returns.
  EXPECT_EQ(platform::RunShellCommand("cd " + root_ + " && echo one > out; echo two >> out"), 0);
  EXPECT_EQ(Read("out"), "one\ntwo\n");
}

TEST_F(Processes, ProgramsRunWithoutAShell) {
  EXPECT_EQ(platform::SpawnProgram({"/bin/sh", "-c", "exit 5"}), 5);
  EXPECT_EQ(platform::SpawnProgram({"sh", "-c", "exit 4"}), 4);  // found through PATH
  // Each word arrives whole: blanks, quotes and separators are not the shell's to split.
  const std::string word = "a b;c 'd' $HOME";
  EXPECT_EQ(platform::SpawnProgram({"sh", "-c", "test \"$0\" = \"$1\"", word, word}), 0);
  EXPECT_EQ(platform::SpawnProgram({"sh", "-c", "printf %s \"$0\" > " + root_ + "/word", word}), 0);
  EXPECT_EQ(Read("word"), word);
  EXPECT_EQ(platform::SpawnProgram({root_ + "/missing-program"}), -1);
  EXPECT_EQ(platform::SpawnProgram({}), -1);
}

using Files = TempFolder;

TEST_F(Files, ListDirectoryGivesSortedNames) {
  std::ofstream(root_ + "/kqk.nbw") << "x";
  std::ofstream(root_ + "/KRK.nbb") << "x";
  std::filesystem::create_directory(root_ + "/sub");
  EXPECT_EQ(platform::ListDirectory(root_), (std::vector<std::string>{"KRK.nbb", "kqk.nbw", "sub"}));
  EXPECT_TRUE(platform::ListDirectory(root_ + "/absent").empty());
  EXPECT_TRUE(platform::ListDirectory(root_ + "/kqk.nbw").empty());  // a file is no folder
  EXPECT_TRUE(platform::FileExists(root_ + "/kqk.nbw"));
  EXPECT_FALSE(platform::FileExists(root_ + "/kqk.nbb"));
  EXPECT_TRUE(platform::IsDirectory(root_ + "/sub"));
  EXPECT_FALSE(platform::IsDirectory(root_ + "/kqk.nbw"));
}

TEST_F(Files, OffsetsBeyondFourGigabytes) {
  std::FILE* file = std::fopen((root_ + "/big").c_str(), "wb+");
  ASSERT_NE(file, nullptr);
  const int64_t far = (int64_t{5} << 30) + 3;  // the file stays sparse: no space is used
  ASSERT_TRUE(platform::SeekFile(file, far));
  EXPECT_EQ(platform::TellFile(file), far);
  ASSERT_EQ(std::fputc('z', file), 'z');
  EXPECT_EQ(platform::FileSize(file), far + 1);
  EXPECT_EQ(platform::TellFile(file), far + 1);  // the size query keeps the position
  ASSERT_TRUE(platform::SeekFile(file, far));
  EXPECT_EQ(std::fgetc(file), 'z');
  EXPECT_FALSE(platform::SeekFile(file, -1));
  std::fclose(file);
  EXPECT_FALSE(platform::SeekFile(nullptr, 0));
  EXPECT_EQ(platform::FileSize(nullptr), -1);
}

TEST(ModulePath, NamesTheLoadedFileThatHoldsTheCode) {
  // The tests link the engine statically, so the module is the test program itself.
  std::string path = platform::ModulePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  std::error_code error;
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe", error)) << path;
}

}  // namespace
