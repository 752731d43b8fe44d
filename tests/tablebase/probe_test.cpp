// The probe's own cases (class and side, colours reversed, en passant, the draw score, missing
// tables, re-registration) and the tablebase line.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tablebase/tb_solved_support.h"

namespace {

namespace fs = std::filesystem;
using tbsolved::SolverValueOfScore;

class Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::GameBlock();
    eval::draw_value[0] = eval::draw_value[1] = 0;
  }
  void TearDown() override {
    eval::draw_value[0] = eval::draw_value[1] = 0;
    tbsolved::ReleaseAll();
  }
  int ProbeFen(const std::string& fen, int* score) {
    search::SearchBlock* block = testsupport::SetFen(fen);
    block->ply_state[1] = block->ply_state[0];
    return tablebase::ProbeEndgameTable(block, 1, board::wtm, score);
  }
  std::vector<std::uint8_t> memory_;
};

TEST_F(Probe, ClassSideAndColours) {
  ASSERT_EQ(tbsolved::RegisterAndCache(tbsolved::WriteFolder("three", {"kqk", "krk", "kbk", "knk", "kpk"}, false),
                                       &memory_),
            3);
  struct Case {
    const char* fen;
    int value;  // the solver's value
  };
  const Case cases[] = {
      {"1k6/8/1K6/8/8/8/8/7Q w - -", tbtool::WIN - 1},
      {"k7/1Q6/1K6/8/8/8/8/8 b - -", -tbtool::WIN},
      {"k7/2Q5/1K6/8/8/8/8/8 b - -", 0},
      {"8/8/8/8/8/8/8/Kbk5 w - -", 0},
  };
  int score = 0;
  ASSERT_EQ(ProbeFen("4k3/8/8/8/8/8/8/3QK3 w - -", &score), 1);
  EXPECT_GT(score, 32468) << "KQ v K with the queen safe wins";
  int twin = 0;
  ASSERT_EQ(ProbeFen("3qk3/8/8/8/8/8/8/4K3 b - -", &twin), 1);
  EXPECT_EQ(twin, score);
  for (const Case& c : cases) {
    ASSERT_EQ(ProbeFen(c.fen, &score), 1) << c.fen;
    EXPECT_EQ(SolverValueOfScore(score), c.value) << c.fen;
  }
  // A draw answers the draw score of the side to move.
  eval::draw_value[1] = 17;
  eval::draw_value[0] = -17;
  ASSERT_EQ(ProbeFen("8/8/8/8/8/8/8/Kbk5 w - -", &score), 1);
  EXPECT_EQ(score, 17);
  ASSERT_EQ(ProbeFen("8/8/8/8/8/8/8/Kbk5 b - -", &score), 1);
  EXPECT_EQ(score, -17);
  // Classes without a table, and more men than any class.
  EXPECT_EQ(ProbeFen("4k3/8/8/8/8/8/8/2RQK3 w - -", &score), 0);
  EXPECT_EQ(ProbeFen("4k3/8/8/8/8/8/8/QQQQK3 w - -", &score), 0);
}

TEST_F(Probe, RegistrationReplacesWhatTheCacheHeld) {
  // The same class twice, the second time with every entry a draw: no cached block of the first
  // registration may answer for the second.
  std::string real = tbsolved::WriteFolder("real", {"kqk"}, true);
  std::string drawn = tbsolved::TableFolder() + "/drawn";
  fs::create_directories(drawn);
  for (int side = 0; side < 2; ++side) {
    std::vector<std::uint8_t> zeros(tablebase::table_descriptors[5].positions[side], 0);
    ASSERT_TRUE(tbtool::WriteFile(drawn + (side ? "/kqk.nbb" : "/kqk.nbw"), zeros));
  }
  ASSERT_EQ(tbsolved::RegisterAndCache(real, &memory_), 3);
  int score = 0;
  ASSERT_EQ(ProbeFen("4k3/8/8/8/8/8/8/3QK3 w - -", &score), 1);
  EXPECT_GT(score, 32468);
  // Registration alone (without giving the cache its memory again) leaves a working, empty cache.
  ASSERT_EQ(tablebase::OpenTablebases(drawn.c_str()), 3);
  ASSERT_EQ(ProbeFen("4k3/8/8/8/8/8/8/3QK3 w - -", &score), 1);
  EXPECT_EQ(score, 0);
}

TEST_F(Probe, EnPassantSquareReachesTheIndex) {
  // A kpkp table written by hand: the entry of the position with its en-passant capture and the
  // entry of the same men without it hold different values.
  search::SearchBlock* block = testsupport::SetFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  ASSERT_EQ(block->ply_state[0].ep_square, board::D6);
  tablebase::BuildIndexTables();
  // kpkp is read with the colours reversed: Black's men first, ranks mirrored, White to move is the
  // class's second side.
  int black[16] = {}, white[16] = {};
  black[0] = board::D5;
  black[15] = board::E8;
  white[0] = board::E5;
  white[15] = board::E1;
  const auto& d = tablebase::table_descriptors[6];
  std::uint64_t with_ep = d.index_fn[1](black, white, board::D6, 1);
  std::uint64_t without = d.index_fn[1](black, white, tablebase::NO_EN_PASSANT, 1);
  ASSERT_NE(with_ep, without);
  std::string folder = tbsolved::TableFolder() + "/ep";
  fs::create_directories(folder);
  std::vector<std::uint8_t> table(d.positions[1], 127);
  table[with_ep] = 120;                               // a win in 7 moves
  table[without] = static_cast<std::uint8_t>(-120);  // a loss in 6 moves
  ASSERT_TRUE(tbtool::WriteFile(folder + "/kpkp.nbb", table));
  ASSERT_EQ(tbsolved::RegisterAndCache(folder, &memory_), 4);
  int score = 0;
  ASSERT_EQ(ProbeFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6", &score), 1);
  EXPECT_EQ(score, 32768 - 2 * 7);
  ASSERT_EQ(ProbeFen("4k3/8/8/3pP3/8/8/8/4K3 w - -", &score), 1);
  EXPECT_EQ(score, -32768 + 2 * 6);
  // The white-to-move table of the class (Black to move here) is not registered.
  EXPECT_EQ(ProbeFen("4k3/8/8/3pP3/8/8/8/4K3 b - -", &score), 0);
}

TEST_F(Probe, TablebaseLineEndsInMateAndLeavesThePosition) {
  ASSERT_EQ(tbsolved::RegisterAndCache(tbsolved::WriteFolder("three", {"kqk", "krk", "kbk", "knk", "kpk"}, true),
                                       &memory_),
            3);
  for (const char* fen : {"8/8/8/4k3/8/8/8/R3K3 w - -", "8/8/8/8/8/2k5/8/K6Q b - -", "4k3/8/8/8/8/8/4P3/4K3 w - -"}) {
    search::SearchBlock* block = testsupport::SetFen(fen);
    const board::BoardState before = block->position;
    const board::PlyState state = block->ply_state[0];
    int score = 0;
    block->ply_state[1] = block->ply_state[0];
    ASSERT_EQ(tablebase::ProbeEndgameTable(block, 1, board::wtm, &score), 1) << fen;
    std::vector<board::Move> line;
    std::string text = tablebase::TablebaseLineText(block, board::wtm, 1, true, &line);
    EXPECT_TRUE(testsupport::SamePosition(block->position, before)) << fen;
    EXPECT_EQ(std::memcmp(&block->ply_state[0], &state, sizeof state), 0);
    ASSERT_FALSE(line.empty()) << fen;
    EXPECT_NE(text.find('#'), std::string::npos) << text;
    // The line is as long as the table's distance: a win in n moves has 2n - 1 plies, a loss in n
    // moves 2n.
    int plies = score > 0 ? 32767 - score : score + 32768;
    EXPECT_EQ(static_cast<int>(line.size()), plies) << text;
    EXPECT_EQ(text.rfind("1.", 0), 0u) << text;
    if (!board::wtm) {
      EXPECT_EQ(text.rfind("1. ...", 0), 0u) << text;
    }
  }
  // With a castling right nothing is probed and the line is empty.
  testsupport::SetFen("4k3/8/8/8/8/8/8/4K2R w K -");
  EXPECT_EQ(tablebase::TablebaseLineText(testsupport::GameBlock(), board::wtm, 1, true, nullptr), "");
  // The printed line: only with tablebases enabled, wrapped before 81 characters.
  search::SearchBlock* block = testsupport::SetFen("8/8/8/4k3/8/8/8/R3K3 w - -");
  tablebase::egtb_enabled = 0;
  ::testing::internal::CaptureStdout();
  tablebase::ShowTablebaseLine(block, 0x40);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  tablebase::egtb_enabled = 1;
  ::testing::internal::CaptureStdout();
  tablebase::ShowTablebaseLine(block, 0x40);
  std::string printed = ::testing::internal::GetCapturedStdout();
  tablebase::egtb_enabled = 0;
  ASSERT_GT(printed.size(), 80u);
  std::size_t start = 0;
  for (std::size_t nl; (nl = printed.find('\n', start)) != std::string::npos; start = nl + 1) {
    EXPECT_LE(nl - start, 80u) << printed;
  }
  EXPECT_NE(printed.find('#'), std::string::npos);
}

}  // namespace
