// Analyze mode fed from a command stream: moves, take-backs, commands, skipped clock lines, the end
// of the mode by "exit" or by the end of input, and the game position it leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/board_support.h"
#include "support/console_support.h"

namespace {

using testsupport::CountOf;
using testsupport::RunCaptured;

class Analyze : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    if (!search::trans_table) search::AllocateTransTable(16);
    platform::UseFakeClock(true);
    platform::SetFakeClock(0);
    search::depth_limit = 2;
    // Analysis leaves asymmetry off on purpose; later tests expect the engine's defaults.
    saved_asymmetry_ = eval::asymmetry_enabled;
    saved_swindle_ = search::swindle_enabled;
  }
  void TearDown() override {
    eval::asymmetry_enabled = saved_asymmetry_;
    search::swindle_enabled = saved_swindle_;
    platform::UseFakeClock(false);
    search::depth_limit = 0;
    console::input_stream = stdin;
    console::ClearInputBuffer();
    ConsoleTest::TearDown();
  }
  int saved_asymmetry_ = 1, saved_swindle_ = 1;
  // Runs "analyze" with these lines waiting on the command input (which ends after them).
  std::string Analyse(const std::string& lines, int* result = nullptr) {
    std::FILE* input = std::tmpfile();
    std::fputs(lines.c_str(), input);
    std::rewind(input);
    console::input_stream = input;
    return RunCaptured("analyze", result);
  }
  // The game position that these moves make from the start.
  board::BoardState PositionAfter(const std::string& moves) {
    const board::BoardState saved = block_->position;
    const board::PlyState saved_state = block_->ply_state[0];
    const int saved_wtm = board::wtm, saved_number = eval::move_number;
    console::SetUpGameStart(block_);
    board::wtm = 1;
    eval::move_number = 1;
    testsupport::PlayMoves(moves);
    const board::BoardState result = block_->position;
    block_->position = saved;
    block_->ply_state[0] = saved_state;
    board::wtm = saved_wtm;
    eval::move_number = saved_number;
    return result;
  }
};

TEST_F(Analyze, MovesAndTakeBacksMakeTheGamePosition) {
  int result = 0;
  const std::string out = Analyse("e4\ne5\nNf3\nback\nback 2\nd4\nexit\nthis line stays\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out.rfind("Analyze Mode: type \"exit\" to terminate.\n", 0), 0u) << out;
  EXPECT_NE(out.find("analyze.White(1): e4\nWhite(1): e4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("analyze.Black(1): e5\nBlack(1): e5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("analyze.White(2): Nf3\nWhite(2): Nf3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("analyze.Black(2): back\n"), std::string::npos) << out;
  EXPECT_NE(out.find("analyze.White(2): back 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("analyze.White(1): d4\nWhite(1): d4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("analyze.Black(1): exit\nanalyze complete.\n"), std::string::npos) << out;
  EXPECT_EQ(board::wtm, 0);
  EXPECT_EQ(eval::move_number, 1);
  EXPECT_TRUE(testsupport::SamePosition(block_->position, PositionAfter("d4")));
  EXPECT_EQ(console::ReadHistoryRecord(0), "d4");
  EXPECT_TRUE(testsupport::SamePosition(console::display_position.position, block_->position));
  // The line after "exit" is left for the game loop.
  std::string next;
  EXPECT_EQ(console::FetchInputLine(next, 1), 1);
  EXPECT_EQ(next, "this line stays");
}

TEST_F(Analyze, BackCounts) {
  struct Case {
    const char* lines;
    const char* moves_left;
    int wtm;
    int move_number;
  };
  const Case cases[] = {
      {"e4\ne5\nNf3\nNc6\nback 4\n", "", 1, 1},           // two whole moves
      {"e4\ne5\nNf3\nback 0\n", "e4 e5 Nf3", 0, 2},       // only a reset to the same move
      {"e4\ne5\nNf3\nback x\n", "e4 e5 Nf3", 0, 2},       // a word that is no number counts as 0
      {"back\n", "", 1, 1},                               // nothing to take back at the start
      {"e4\nback 9\n", "", 1, 1},                         // never before the first move
      {"e4\ne5\nb\n", "e4", 0, 1},                        // the shortest abbreviation
  };
  for (const Case& c : cases) {
    SetUp();
    const std::string out = Analyse(c.lines);
    EXPECT_EQ(board::wtm, c.wtm) << c.lines;
    EXPECT_EQ(eval::move_number, c.move_number) << c.lines;
    EXPECT_TRUE(testsupport::SamePosition(block_->position, PositionAfter(c.moves_left))) << c.lines << out;
    EXPECT_EQ(out.find("illegal move"), std::string::npos) << out;
    TearDown();
  }
}

TEST_F(Analyze, ClockLinesIllegalMovesAndCommands) {
  search::engine_clock_cs = 1111;
  search::opponent_clock_cs = 2222;
  const std::string out = Analyse("timeleft 5 6\nZz9\nsd 1\nundo\ne4\nexit\n");
  // The clock line is skipped: the prompt comes again and nothing changes.
  EXPECT_NE(out.find("analyze.White(1): timeleft 5 6\nanalyze.White(1): Zz9\n"), std::string::npos) << out;
  EXPECT_EQ(search::engine_clock_cs, 1111);
  EXPECT_EQ(search::opponent_clock_cs, 2222);
  EXPECT_NE(out.find("illegal move: Zz9\n"), std::string::npos) << out;
  // Commands run between searches: the depth setting and a take-back (nothing to take back here).
  EXPECT_EQ(search::depth_limit, 1);
  EXPECT_NE(out.find("White(1): e4\n"), std::string::npos) << out;
  EXPECT_EQ(board::wtm, 0);
}

TEST_F(Analyze, EndOfInputEndsTheModeAndSettingsComeBack) {
  const int default_swindle = search::swindle_enabled, default_asymmetry = eval::king_safety_asymmetry;
  const int default_switch = eval::asymmetry_enabled;
  search::swindle_enabled = 1;
  eval::king_safety_asymmetry = 17;
  eval::asymmetry_enabled = 1;
  search::ponder_move = 12345;
  output::display_mask = 0xcf8;
  const std::string out = Analyse("e4\nc5\n");
  EXPECT_NE(out.find("Black(1): c5\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - std::string("analyze complete.\n").size()), "analyze complete.\n") << out;
  EXPECT_TRUE(testsupport::SamePosition(block_->position, PositionAfter("e4 c5")));
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(eval::move_number, 2);
  EXPECT_EQ(search::swindle_enabled, 1);
  EXPECT_EQ(eval::king_safety_asymmetry, 17);
  EXPECT_EQ(eval::asymmetry_enabled, 0);
  EXPECT_EQ(search::ponder_move, 0u);
  EXPECT_EQ(search::analyze_mode, 0);
  EXPECT_EQ(search::is_pondering, 0);
  // On the console the time and variation lines are switched on, and stay on.
  EXPECT_EQ(output::display_mask, 0xcffu);
  // The game loop then finds the end of input itself.
  std::string next;
  EXPECT_EQ(console::FetchInputLine(next, 1), -1);
  search::swindle_enabled = default_swindle;
  eval::king_safety_asymmetry = default_asymmetry;
  eval::asymmetry_enabled = default_switch;
}

TEST_F(Analyze, XboardModeHasNoPromptAndKeepsTheMask) {
  console::xboard_mode = 1;
  output::display_mask = 0x840;
  const std::string out = Analyse("e4\n.\nexit\n");
  EXPECT_EQ(out.find("analyze."), std::string::npos) << out;
  EXPECT_EQ(output::display_mask, 0x840u);
  // A status request between searches is answered and the analysis goes on.
  EXPECT_NE(out.find("stat01: "), std::string::npos) << out;
  EXPECT_NE(out.find("analyze complete.\n"), std::string::npos) << out;
  EXPECT_EQ(board::wtm, 0);
}

}  // namespace
