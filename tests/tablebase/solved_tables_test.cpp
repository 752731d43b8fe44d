// The solved test tables against independent facts of chess, and the probe against the tables: for
// every position of a generated class the probed value is the best value over the legal replies
// (probing the successors, captures and promotions into the smaller classes included), and the
// colour-swapped image probes the same.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tablebase/tb_solved_support.h"

namespace {

using tbtool::SolvedClass;

// Longest win (in moves) of the first side with the first side to move, and whether any position of
// either side to move is anything but a draw.
int LongestWinMoves(const SolvedClass& c, int side) {
  int longest = 0;
  for (std::size_t i = 0; i < c.low[side].size(); ++i) {
    int v = c.low[side][i];
    if (v == tbtool::NO_POSITION || v != c.high[side][i] || v <= 0) continue;
    longest = std::max(longest, (tbtool::Plies(v) + 1) / 2);
  }
  return longest;
}

bool AllDrawn(const SolvedClass& c) {
  for (int side = 0; side < 2; ++side) {
    for (std::size_t i = 0; i < c.low[side].size(); ++i) {
      if (c.low[side][i] == tbtool::NO_POSITION) continue;
      if (c.low[side][i] != 0 || c.high[side][i] != 0) return false;
    }
  }
  return true;
}

std::uint64_t Positions(const SolvedClass& c, int side) {
  std::uint64_t n = 0;
  for (auto p : c.position[side]) n += p != 0;
  return n;
}

TEST(SolvedTables, ThreeManFacts) {
  const struct {
    const char* name;
    int longest;  // moves; 0: drawn everywhere
  } cases[] = {{"kqk", 10}, {"krk", 16}, {"kpk", 28}, {"kbk", 0}, {"knk", 0}};
  for (const auto& c : cases) {
    const SolvedClass& s = tbsolved::Solve(c.name);
    EXPECT_EQ(s.inexact, 0u) << c.name;
    if (c.longest == 0) {
      EXPECT_TRUE(AllDrawn(s)) << c.name;
    } else {
      EXPECT_EQ(LongestWinMoves(s, 0), c.longest) << c.name;
      // The lone king never wins.
      EXPECT_EQ(LongestWinMoves(s, 1), 0) << c.name;
    }
  }
}

TEST(SolvedTables, KnownPositions) {
  testsupport::GameBlock();
  const SolvedClass& kqk = tbsolved::Solve("kqk");
  const SolvedClass& kpk = tbsolved::Solve("kpk");
  struct Case {
    const SolvedClass* c;
    int sq[3];
    int side;
    int value;
  };
  auto S = [](const char* t) { return (t[1] - '1') * 8 + (t[0] - 'a'); };
  // value: the solver's value, or 1 / -1 for some win / some loss of the side to move.
  const Case cases[] = {
      // Kb6 Qh7 vs Ka8, White to move: Qb7 mates (the queen is covered by the king).
      {&kqk, {S("b6"), S("a8"), S("h7")}, 0, tbtool::WIN - 1},
      // Kb6 Qb7 vs Ka8, Black to move: mated.
      {&kqk, {S("b6"), S("a8"), S("b7")}, 1, -tbtool::WIN},
      // Kb6 Qc7 vs Ka8, Black to move: stalemate.
      {&kqk, {S("b6"), S("a8"), S("c7")}, 1, 0},
      // Ke1 Qe7 vs Kd8, Black to move takes the unprotected queen.
      {&kqk, {S("e1"), S("d8"), S("e7")}, 1, 0},
      // Ke6 Pe5 vs Ke8: the king on the sixth in front of its pawn wins whoever is to move.
      {&kpk, {S("e6"), S("e8"), S("e5")}, 0, 1},
      {&kpk, {S("e6"), S("e8"), S("e5")}, 1, -1},
      // Kb6 Pa5 vs Ka8: the rook pawn with the defender in the corner is a draw.
      {&kpk, {S("b6"), S("a8"), S("a5")}, 0, 0},
      {&kpk, {S("b6"), S("a8"), S("a5")}, 1, 0},
  };
  for (const Case& k : cases) {
    std::uint32_t packed = tbtool::HAS_POSITION;
    for (int i = 0; i < 3; ++i) packed |= static_cast<std::uint32_t>(k.sq[i]) << (6 * i);
    tbtool::SetUpClassPosition(testsupport::GameBlock(), *k.c, packed, k.side);
    int first[16] = {}, second[16] = {};
    first[15] = k.sq[0];
    second[15] = k.sq[1];
    (k.c->name == "kqk" ? first[12] : first[0]) = k.sq[2];
    const auto& d = tablebase::table_descriptors[k.c->row];
    std::uint64_t index = d.index_fn[k.side](first, second, tablebase::NO_EN_PASSANT, 0);
    int v = k.c->low[k.side][index];
    if (k.value == 1) {
      EXPECT_GT(v, 0) << k.c->name << " " << index;
    } else if (k.value == -1) {
      EXPECT_LT(v, 0) << k.c->name << " " << index;
    } else {
      EXPECT_EQ(v, k.value) << k.c->name << " " << index;
    }
  }
}

// Probes every position of the class (both sides to move) against its legal replies, and its
// colour-swapped image against itself. Answers the number of positions whose replies were all found.
std::uint64_t CheckConsistency(const SolvedClass& c) {
  search::SearchBlock* block = testsupport::GameBlock();
  std::uint64_t complete = 0, failures = 0;
  for (int side = 0; side < 2; ++side) {
    for (std::size_t i = 0; i < c.position[side].size() && failures < 10; ++i) {
      std::uint32_t packed = c.position[side][i];
      if (packed == 0) continue;
      const bool exact = c.low[side][i] == c.high[side][i];
      tbtool::SetUpClassPosition(block, c, packed, side);
      const int mover = side == 0 ? board::WHITE : board::BLACK;
      int score = 0;
      const int found = tablebase::ProbeEndgameTable(block, 1, mover, &score);
      if (found != (exact ? 1 : 0)) {
        ADD_FAILURE() << c.name << " side " << side << " entry " << i << ": probe found " << found;
        ++failures;
        continue;
      }
      if (!found) continue;
      const int value = tbsolved::SolverValueOfScore(score);
      EXPECT_EQ(value, c.low[side][i]) << c.name << " side " << side << " entry " << i;

      // The best reply.
      board::Move moves[search::MOVES_PER_PLY];
      const int n = testsupport::LegalMoves(block, 1, mover, moves);
      int best = n == 0 ? (board::KingInCheck(block, mover) ? -tbtool::WIN : 0) : -tbtool::WIN - 1;
      bool all_found = true;
      for (int m = 0; m < n; ++m) {
        board::ApplyMove(moves[m], block, 1, mover);
        int child;
        if (block->position.TotalPieces == 2) {
          child = 0;
        } else {
          int s = 0;
          if (tablebase::ProbeEndgameTable(block, 2, mover ^ 1, &s)) {
            child = tbsolved::SolverValueOfScore(s);
          } else {
            all_found = false;
            child = tbtool::WIN;  // no bound from this reply
          }
        }
        board::RetractMove(moves[m], block, 1, mover);
        best = std::max(best, tbtool::ParentValue(child));
      }
      if (all_found) {
        ++complete;
        if (best != value) {
          ADD_FAILURE() << c.name << " side " << side << " entry " << i << ": probed " << value << ", best reply "
                        << best;
          ++failures;
        }
      } else if (value < best) {
        ADD_FAILURE() << c.name << " side " << side << " entry " << i << ": probed " << value
                      << " below a found reply " << best;
        ++failures;
      }

      // The colour-swapped image: the same men with the colours exchanged and the board turned
      // upside down, the other colour to move.
      board::BoardState& p = block->position;
      std::int8_t swapped[64] = {};
      for (int s = 0; s < 64; ++s) swapped[s ^ 56] = static_cast<std::int8_t>(-p.board[s]);
      std::memcpy(p.board, swapped, sizeof swapped);
      std::uint8_t ep = block->ply_state[1].ep_square;
      block->ply_state[0] = board::PlyState{static_cast<std::uint8_t>(ep ? ep ^ 56 : 0), 0, 0, 0};
      board::DeriveBitboardsFromBoard(block->ply_state[0]);
      block->ply_state[1] = block->ply_state[0];
      int image = 0;
      if (!tablebase::ProbeEndgameTable(block, 1, mover ^ 1, &image) || image != score) {
        ADD_FAILURE() << c.name << " side " << side << " entry " << i << ": colour-swapped image probes " << image
                      << ", not " << score;
        ++failures;
      }
    }
  }
  return complete;
}

class SolvedProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::GameBlock();
    eval::draw_value[0] = eval::draw_value[1] = 0;
  }
  void TearDown() override { tbsolved::ReleaseAll(); }
  std::vector<std::uint8_t> memory_;
};

TEST_F(SolvedProbe, ThreeManClassesPlainAndCompressed) {
  const std::vector<std::string> classes = {"kqk", "krk", "kbk", "knk", "kpk"};
  for (bool compressed : {false, true}) {
    std::string folder = tbsolved::WriteFolder(compressed ? "three-emd" : "three", classes, compressed);
    ASSERT_EQ(tbsolved::RegisterAndCache(folder, &memory_), 3);
    for (const std::string& name : classes) {
      const SolvedClass& c = tbsolved::Solve(name);
      EXPECT_EQ(CheckConsistency(c), Positions(c, 0) + Positions(c, 1)) << name << (compressed ? " compressed" : "");
    }
  }
}

TEST_F(SolvedProbe, SlowKqkrAndKbnk) {
  if (!tbsolved::SlowTestsEnabled()) GTEST_SKIP() << "set TALVEK_SLOW_TESTS=1";
  const SolvedClass& kqkr = tbsolved::Solve("kqkr");
  const SolvedClass& kbnk = tbsolved::Solve("kbnk");
  EXPECT_EQ(kqkr.inexact, 0u);
  EXPECT_EQ(kbnk.inexact, 0u);
  EXPECT_EQ(LongestWinMoves(kqkr, 0), 35);
  EXPECT_EQ(LongestWinMoves(kbnk, 0), 33);
  std::string folder = tbsolved::WriteFolder("four", {"kqk", "krk", "kbk", "knk", "kqkr", "kbnk"}, true);
  ASSERT_EQ(tbsolved::RegisterAndCache(folder, &memory_, 512), 4);
  EXPECT_EQ(CheckConsistency(kqkr), Positions(kqkr, 0) + Positions(kqkr, 1));
  EXPECT_EQ(CheckConsistency(kbnk), Positions(kbnk, 0) + Positions(kbnk, 1));
}

}  // namespace

namespace {

// kpkp with its en-passant region. Promotions lead into classes that are not generated, so only the
// entries whose value does not depend on them are exact; the others are unknown and not found.
TEST_F(SolvedProbe, SlowKpkpWithEnPassant) {
  if (!tbsolved::SlowTestsEnabled()) GTEST_SKIP() << "set TALVEK_SLOW_TESTS=1";
  const SolvedClass& kpkp = tbsolved::Solve("kpkp");
  EXPECT_GT(kpkp.exact, 0u);
  std::uint64_t ep_positions = 0, ep_exact = 0;
  for (int side = 0; side < 2; ++side) {
    for (std::size_t i = 0; i < kpkp.position[side].size(); ++i) {
      if (!(kpkp.position[side][i] & tbtool::HAS_EP)) continue;
      ++ep_positions;
      ep_exact += kpkp.low[side][i] == kpkp.high[side][i];
    }
  }
  EXPECT_GT(ep_positions, 0u);
  std::printf("kpkp: %llu exact, %llu unknown; en passant: %llu positions, %llu exact\n",
              static_cast<unsigned long long>(kpkp.exact), static_cast<unsigned long long>(kpkp.inexact),
              static_cast<unsigned long long>(ep_positions), static_cast<unsigned long long>(ep_exact));
  std::string folder = tbsolved::WriteFolder("kpkp", {"kqk", "krk", "kbk", "knk", "kpk", "kpkp"}, true);
  ASSERT_EQ(tbsolved::RegisterAndCache(folder, &memory_, 512), 4);
  CheckConsistency(kpkp);
}

}  // namespace
