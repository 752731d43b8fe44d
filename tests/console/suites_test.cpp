// Test suites (EPD files and test files of commands), the evaluation test and the benchmark, run
// through the interpreter as a user runs them.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/console_support.h"

namespace {

using testsupport::CountOf;
using testsupport::RunCaptured;

std::string Fixture(const std::string& name) {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind("/console/")) + "/fixtures/epd/" + name;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The value printed after a summary label such as "number right".
std::string SummaryValue(const std::string& out, const std::string& label) {
  for (const std::string& line : LinesOf(out)) {
    if (line.rfind(label, 0) != 0) continue;
    const std::size_t last = line.find_last_of(' ');
    return line.substr(last + 1);
  }
  return "<missing>";
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

class Suites : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    if (!search::trans_table) search::AllocateTransTable(16);
    // A frozen clock: every search takes no time, and the rates must still be printed.
    platform::UseFakeClock(true);
    platform::SetFakeClock(0);
    search::depth_limit = 3;
    search::fixed_search_time_cs = 0;
    search::test_exit_count = 0;
    // The evaluation test sets the evaluation's margins and leaves them so; later tests expect the
    // engine's own.
    saved_lazy_margin_ = eval::lazy_eval_margin;
    saved_swing_ = eval::positional_swing_estimate;
    char pattern[] = "/tmp/talvek-suites-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    eval::lazy_eval_margin = saved_lazy_margin_;
    eval::positional_swing_estimate = saved_swing_;
    search::test_exit_count = 0;
    platform::UseFakeClock(false);
    search::depth_limit = 0;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    ConsoleTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  std::string folder_;
  int saved_lazy_margin_ = 0, saved_swing_ = 0;
};

TEST_F(Suites, EpdSuiteBannersSolutionsAndSummary) {
  const std::string out = RunCaptured("test " + Fixture("tactics.epd"));
  const std::vector<std::string> lines = LinesOf(out);
  const std::string rule(70, '=');
  // Every named position gets a banner of 70 columns with its id between the marks.
  for (const char* name : {"hanging queen", "black takes", "poisoned pawn", "back rank", "wrong claim"}) {
    std::string banner = std::string("! ") + name + " ";
    banner += std::string(66 - std::string(name).size(), ' ') + "!";
    ASSERT_EQ(banner.size(), 70u);
    EXPECT_EQ(CountOf(out, banner + "\n"), 1) << name << "\n" << out;
  }
  EXPECT_EQ(CountOf(out, rule + "\n"), 10);
  // Quoted operands keep their semicolons, and a comment that mentions the opcodes changes nothing.
  EXPECT_EQ(CountOf(out, "solution 1. Rxd3  \n"), 1) << out;
  EXPECT_EQ(CountOf(out, "solution 1. Qxb6? \n"), 1) << out;
  EXPECT_EQ(CountOf(out, "solution 1. Rd8#  \n"), 1) << out;
  EXPECT_EQ(CountOf(out, "Error am/bm field missing, input string follows\n"
                         "8/8/8/8/8/8/8/K6k w - - id \"no solution\";\n"),
            1);
  EXPECT_NE(out.find("----------------------> solution correct (1/1).\n"), std::string::npos);
  EXPECT_NE(out.find("----------------------> solution correct (4/4).\n"), std::string::npos);
  EXPECT_NE(out.find("----------------------> solution incorrect (4/5).\n"), std::string::npos);
  EXPECT_NE(out.find("\n\n\ntest results summary:\n\n"), std::string::npos);
  EXPECT_EQ(SummaryValue(out, "total positions searched"), "5");
  EXPECT_EQ(SummaryValue(out, "number right"), "4");
  EXPECT_EQ(SummaryValue(out, "number wrong"), "1");
  EXPECT_EQ(SummaryValue(out, "percentage right"), "80");
  EXPECT_EQ(SummaryValue(out, "percentage wrong"), "20");
  EXPECT_EQ(SummaryValue(out, "average search depth"), "3.0");
  EXPECT_EQ(CountOf(out, "total positions searched..........           5\n"), 1);
  // No time passed at all: the rate is still a number, as if one hundredth had passed.
  const long long nodes = std::atoll(SummaryValue(out, "total nodes searched").c_str());
  EXPECT_GT(nodes, 0);
  EXPECT_EQ(SummaryValue(out, "nodes per second"), std::to_string(nodes * 100));
  EXPECT_EQ(search::test_exit_count, 99);
  EXPECT_EQ(search::test_suite_active, 0);
  EXPECT_EQ(eval::test_suite_running, 0);
  // The game position is the last position searched, as a FEN command leaves it.
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(eval::move_number, 1);
}

TEST_F(Suites, RightAnswersEndTheSearchEarlyWithAnExitCount) {
  search::depth_limit = 8;
  const std::string out = RunCaptured("test " + Fixture("quick.epd") + " 2");
  EXPECT_EQ(SummaryValue(out, "number right"), "2") << out;
  // The answer was right from the first iteration: two right iterations end each search.
  EXPECT_EQ(SummaryValue(out, "average search depth"), "2.0") << out;
  EXPECT_EQ(search::test_exit_count, 99);
  // Without an exit count the limit of 99 never ends a search before its depth.
  const std::string full = RunCaptured("test " + Fixture("quick.epd"));
  EXPECT_EQ(SummaryValue(full, "average search depth"), "8.0") << full;
}

TEST_F(Suites, TestFileOfCommandsWithTitlesMarksAndEnd) {
  const std::string out = RunCaptured("test " + Fixture("commands.tst"));
  // The first line only tells the format; its title is not shown, its position is searched.
  EXPECT_EQ(out.find("the first title"), std::string::npos) << out;
  EXPECT_EQ(CountOf(out, "! avoid the poisoned pawn " + std::string(67 - 24, ' ') + "!\n"), 1) << out;
  // A long title stops after the word that passes 65 columns.
  const std::string long_banner = "! a long title whose words run past the width of the banner line so  !";
  EXPECT_EQ(long_banner.size(), 70u);
  EXPECT_EQ(CountOf(out, long_banner + "\n"), 1) << out;
  EXPECT_EQ(out.find("cut off"), std::string::npos);
  EXPECT_EQ(CountOf(out, "solution 1. Rxd4  \n"), 1) << out;
  EXPECT_EQ(CountOf(out, "solution 1. Qxb6? \n"), 1) << out;
  // A word that is no move shows the board and is left out; the rest of the list stays.
  EXPECT_NE(out.find("1. Rd8#  \n"), std::string::npos) << out;
  EXPECT_EQ(out.find("2. Rd8#"), std::string::npos) << out;
  // Nothing after "end" is read.
  EXPECT_EQ(out.find("after the end"), std::string::npos);
  EXPECT_EQ(SummaryValue(out, "total positions searched"), "3") << out;
  EXPECT_EQ(SummaryValue(out, "number right"), "3") << out;
}

TEST_F(Suites, MissingEmptyAndUnusableFiles) {
  std::string out = RunCaptured("test " + folder_ + "/none.epd");
  EXPECT_EQ(out, "file " + folder_ + "/none.epd does not exist.\n");
  out = RunCaptured("evtest " + folder_ + "/none.epd");
  EXPECT_EQ(out, "file " + folder_ + "/none.epd does not exist.\n");
  EXPECT_EQ(RunCaptured("test"), "usage:  test <filename> [exitcnt]\n");
  EXPECT_EQ(RunCaptured("evtest"), "usage:  evtest <filename> [exitcnt]\n");

  // An empty suite prints no summary.
  out = RunCaptured("test " + Write("empty.epd", ""));
  EXPECT_EQ(out.find("summary"), std::string::npos) << out;
  // Neither does a suite whose lines all lack a solution field.
  out = RunCaptured("test " + Write("nofield.epd", "4k3/8/8/8/8/8/8/4K3 w - - id \"x\";\n\n"));
  EXPECT_EQ(CountOf(out, "Error am/bm field missing"), 1) << out;
  EXPECT_EQ(out.find("summary"), std::string::npos) << out;
}

TEST_F(Suites, ThePositionPartIsNeverRunAsACommand) {
  const std::string made = folder_ + "/made.txt";
  const std::string path = Write("command.epd", "savepos " + made + " bm e4; id \"command\";\n"
                                                "savepos w - - bm e4; id \"refused\";\n"
                                                "4k3/8/8/8/3q4/8/8/3RK3 w - - bm Rxd4; id \"fine\";\n");
  const std::string out = RunCaptured("test " + path);
  EXPECT_NE(access(made.c_str(), F_OK), 0) << "the position text ran as a command";
  EXPECT_EQ(CountOf(out, "Error am/bm field missing, input string follows\nsavepos " + made), 1) << out;
  EXPECT_EQ(CountOf(out, "ERROR.  position refused, input string follows\nsavepos w - - bm e4;"), 1) << out;
  EXPECT_EQ(SummaryValue(out, "total positions searched"), "1") << out;
  EXPECT_EQ(SummaryValue(out, "number right"), "1") << out;
}

TEST_F(Suites, TheCallersInputIsLeftAloneAndTheSuiteFileClosed) {
  // As when "test" is a line of a command file that has more lines to come.
  std::FILE* commands = std::tmpfile();
  ASSERT_NE(commands, nullptr);
  console::input_stream = commands;
  const int before = OpenDescriptors();
  RunCaptured("test " + Fixture("quick.epd"));
  RunCaptured("test " + Fixture("commands.tst"));
  RunCaptured("evtest " + Fixture("evaluation.epd"));
  EXPECT_EQ(console::input_stream, commands);
  EXPECT_EQ(OpenDescriptors(), before);
  console::input_stream = stdin;
  std::fclose(commands);
}

TEST_F(Suites, EvaluationTestPrintsNamedScores) {
  const std::string out = RunCaptured("evtest " + Fixture("evaluation.epd"));
  const std::vector<std::string> lines = LinesOf(out);
  ASSERT_EQ(lines.size(), 3u) << out;
  EXPECT_EQ(lines[0].rfind("id=bare  score=", 0), 0u) << out;
  EXPECT_EQ(lines[1].rfind("id=queen  score=", 0), 0u) << out;
  EXPECT_EQ(lines[2].rfind("score=", 0), 0u) << out;
  // Scores are from White's side whoever is to move: a white queen up is far ahead.
  const int bare = std::atoi(lines[0].substr(lines[0].find("score=") + 6).c_str());
  const int queen = std::atoi(lines[1].substr(lines[1].find("score=") + 6).c_str());
  const int black_queen = std::atoi(lines[2].substr(lines[2].find("score=") + 6).c_str());
  EXPECT_EQ(bare, 0);
  EXPECT_GT(queen, 500);
  EXPECT_LT(black_queen, -500);
  EXPECT_EQ(eval::test_suite_running, 0);
}

TEST_F(Suites, CommandsAreRefusedWhileSearching) {
  search::is_thinking = 1;
  int result = 0;
  for (const char* line : {"test x.epd", "evtest x.epd", "bench", "analyze"}) {
    EXPECT_EQ(RunCaptured(line, &result), "") << line;
    EXPECT_EQ(result, 2) << line;
  }
  search::is_thinking = 0;
}

TEST_F(Suites, BenchmarkNodeCountIsStableAndSettingsAreRestored) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the benchmark's fixed depths take minutes under the sanitizers";
#endif
  platform::UseFakeClock(false);
  if (search::trans_table_log2 != 16) search::AllocateTransTable(16);
  search::depth_limit = 7;
  search::fixed_search_time_cs = 1234;
  output::display_mask = 0xcff;
  // The figure is that of the default settings (analysis, for one, leaves asymmetry off).
  const int saved_switch = eval::asymmetry_enabled;
  eval::asymmetry_enabled = 1;
  eval::opponent_is_computer = 0;
  int result = 0;
  const std::string out = RunCaptured("bench", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out.rfind("Running benchmark. . .\n......\n", 0), 0u) << out;
  // The node count of the single-thread build at the six fixed depths.
  EXPECT_NE(out.find("Total nodes: 96435711\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Raw nodes per second: "), std::string::npos);
  EXPECT_NE(out.find("Total elapsed time: "), std::string::npos);
  EXPECT_NE(out.find("SMP time-to-ply measurement: "), std::string::npos);
  EXPECT_EQ(output::display_mask, 0xcffu);
  EXPECT_EQ(search::fixed_search_time_cs, 1234);
  EXPECT_EQ(search::depth_limit, 7);
  EXPECT_EQ(search::test_exit_count, 99);
  // A new game has begun.
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(eval::move_number, 1);
  EXPECT_EQ(block_->position.hash_key, block_->repetition_keys[0]);
  eval::asymmetry_enabled = saved_switch;
}

}  // namespace
