// The evaluation driver: bare-king stalemate, pawnless exits, the draw clamp, fifty-move scaling, the
// lazy cut-off and its margins, and the per-search preparation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "eval/eval.h"
#include "search/trans.h"
#include "support/eval_positions.h"

namespace {

class EvalDriver : public ::testing::Test {
 protected:
  void SetUp() override { eval_positions::RestoreEvalSettings(); }
  void TearDown() override { eval_positions::RestoreEvalSettings(); }

  static search::SearchBlock* Set(const char* placement, int side = board::WHITE, int fifty = 0) {
    search::SearchBlock* block = eval_positions::SetPlacement(placement, 0, 0, fifty, side);
    eval::wtm_at_root = side;
    eval::PrepareEvaluation(block, side);
    return block;
  }
  static int Full(search::SearchBlock* block, int side) {
    return eval::EvaluatePosition(block, 1, side, -32700, 32700);
  }
};

TEST_F(EvalDriver, BareKingWithEveryEdgeSquareCoveredIsStalemateOnlyWhenNotInCheck) {
  eval::draw_value[0] = -7;
  eval::draw_value[1] = 7;
  // Black king e8, White king e6 in opposition, d8 covered by the rook, f8 by the knight.
  search::SearchBlock* block = Set("4k3/8/4K1N1/8/8/8/3R4/8", board::BLACK);
  EXPECT_EQ(Full(block, board::BLACK), -7);
  // The same squares covered but the king in check (rook on h8): not a stalemate, White is winning.
  block = Set("4k2R/1N6/4K3/8/8/8/8/8", board::BLACK);
  EXPECT_LT(Full(block, board::BLACK), -300);
  // One edge square free: no stalemate either.
  block = Set("4k3/8/4K3/8/8/8/3R4/8", board::BLACK);
  EXPECT_LT(Full(block, board::BLACK), -300);
}

TEST_F(EvalDriver, PawnlessPositionsReturnBeforeTheLazyTestAndTouchNoMargin) {
  const char* placements[] = {"8/8/3k4/8/8/8/8/R3K3", "8/8/8/4k3/8/8/8/KBN5", "4k3/8/8/8/8/8/8/2B1K1N1"};
  for (const char* placement : placements) {
    search::SearchBlock* block = Set(placement);
    eval::lazy_eval_margin = 200;
    eval::positional_swing_estimate = 300;
    block->evaluations = 0;
    Full(block, board::WHITE);
    EXPECT_EQ(eval::EvaluatePosition(block, 1, board::WHITE, 10000, 10001), eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700));
    EXPECT_EQ(block->evaluations, 0u) << placement;
    EXPECT_EQ(eval::lazy_eval_margin.load(), 200);
    EXPECT_EQ(eval::positional_swing_estimate.load(), 300);
  }
}

TEST_F(EvalDriver, DrawnMaterialIsClampedToTheDrawScore) {
  eval::draw_value[0] = -5;
  eval::draw_value[1] = 5;
  // Wrong rook pawn: neither side can win; the pawn keeps the evaluation going, then it is clamped.
  search::SearchBlock* block = Set("7k/8/8/7P/8/8/8/3BK3");
  EXPECT_EQ(eval::AssessWinningChances(block, board::WHITE), 0);
  EXPECT_EQ(Full(block, board::WHITE), 5);
  // Only White can win (Black has a bare king): a score below the draw score becomes the draw score,
  // one above it stays.
  eval::draw_value[0] = -500;
  eval::draw_value[1] = 500;
  block = Set("4k3/8/8/8/8/8/3P4/4K3");
  EXPECT_EQ(eval::AssessWinningChances(block, board::WHITE), 1);
  EXPECT_EQ(Full(block, board::WHITE), 500);
  eval::draw_value[0] = eval::draw_value[1] = 0;
  block = Set("4k3/8/8/8/8/8/3P4/4K3");
  EXPECT_GT(Full(block, board::WHITE), 0);
}

// The rook-pawn corner race is decided by the side to move in the evaluated position, not by the
// side to move in the game: inside a search the two differ at every other ply.
TEST_F(EvalDriver, RookPawnCornerRaceCountsTheTempoOfTheEvaluatedPosition) {
  // a4 pawn, kings e1 and e8: with Black to move the king reaches a8 in time, with White to move not.
  const char* placement = "4k3/8/8/8/P7/8/8/4K3";
  for (int game_side : {board::WHITE, board::BLACK}) {
    search::SearchBlock* block = Set(placement, game_side);
    board::wtm = game_side;
    EXPECT_EQ(Full(block, board::BLACK), 0) << "game side " << game_side;
    EXPECT_GT(Full(block, board::WHITE), 100) << "game side " << game_side;
  }
}

TEST_F(EvalDriver, FiftyMoveScalingShrinksTowardTheDrawAndNeverFlipsTheSign) {
  const char* placement = "6k1/5ppp/8/8/8/8/PP3PPP/1N4K1";
  for (int draw : {0, 3}) {
    eval::draw_value[0] = -draw;
    eval::draw_value[1] = draw;
    const int base = Full(Set(placement, board::WHITE, 0), board::WHITE);
    ASSERT_GT(base, 100);
    struct Case {
      int fifty;
      int expected;
    } cases[] = {{0, base},
                 {80, base},
                 {81, 20 * base / 20 + draw},
                 {90, 11 * base / 20 + draw},
                 {100, 1 * base / 20 + draw},
                 {101, draw},
                 {120, draw},
                 {255, draw}};
    for (const Case& c : cases) {
      search::SearchBlock* block = Set(placement, board::WHITE, c.fifty);
      EXPECT_EQ(Full(block, board::WHITE), c.expected) << "fifty " << c.fifty << " draw " << draw;
    }
  }
}

TEST_F(EvalDriver, LazyExitReturnsTheWindowBoundAndLeavesMarginsAndCounterAlone) {
  search::SearchBlock* block = Set("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R");
  const int full = Full(block, board::WHITE);
  eval::lazy_eval_margin = 200;
  eval::positional_swing_estimate = 300;
  block->evaluations = 0;
  EXPECT_EQ(eval::EvaluatePosition(block, 1, board::WHITE, full + 1000, full + 1001), full + 1000);
  EXPECT_EQ(eval::EvaluatePosition(block, 1, board::WHITE, full - 1001, full - 1000), full - 1000);
  EXPECT_EQ(eval::EvaluatePosition(block, 1, board::BLACK, -full + 1000, -full + 1001), -full + 1000);
  EXPECT_EQ(block->evaluations, 0u);
  EXPECT_EQ(eval::lazy_eval_margin.load(), 200);
  EXPECT_EQ(eval::positional_swing_estimate.load(), 300);
  Full(block, board::WHITE);
  EXPECT_EQ(block->evaluations, 1u);
}

TEST_F(EvalDriver, MarginsGrowToTheSwingOfTheLastFullEvaluation) {
  // Rooks on open files and the seventh and a queen: piece terms worth tens of centipawns.
  search::SearchBlock* block = Set("6k1/1R3ppp/8/8/8/8/1R3PPP/1Q4K1");
  eval::lazy_eval_margin = 1;
  eval::positional_swing_estimate = 1;
  Full(block, board::WHITE);
  // No bishops and no draw clamp: the piece terms alone make the swing over the lazy base. The block
  // still holds the scratch data the evaluation left.
  const int swing = std::abs(eval::ScorePieceTerms(block, 0));
  EXPECT_GE(swing, 40);
  EXPECT_EQ(eval::lazy_eval_margin.load(), swing);
  EXPECT_EQ(eval::positional_swing_estimate.load(),
            std::abs(Full(block, board::WHITE) - block->position.material_evaluation));
  // Margins only grow.
  eval::lazy_eval_margin = 5000;
  Full(block, board::WHITE);
  EXPECT_EQ(eval::lazy_eval_margin.load(), 5000);
}

TEST_F(EvalDriver, LazyAndFullEvaluationsAgreeInsideEveryWindow) {
  const char* placements[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R",
      "2kr3r/ppp2ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPP1BPPP/R1BQ1RK1",
      "6k1/1R3ppp/8/8/8/8/1R3PPP/1Q4K1",
      "r4rk1/pp3ppp/2p5/3pN3/3P4/8/PP3PPP/R4RK1",
      "6k1/1p3ppp/8/P2r4/8/5P2/1R3KPP/8",
      "8/5pk1/6p1/3b4/8/2B3P1/5PK1/8",
      "r2q1rk1/Bpp2ppp/1p6/8/8/8/PPP2PPP/R2Q1RK1",
  };
  for (const char* placement : placements) {
    for (int side : {board::WHITE, board::BLACK}) {
      SCOPED_TRACE(std::string(placement) + (side ? " w" : " b"));
      search::SearchBlock* block = Set(placement, side);
      const int full = Full(block, side);  // also raises the margins to this position's swing
      for (int alpha = full - 600; alpha <= full + 600; alpha += 23) {
        for (int width : {1, 2, 30, 150, 400}) {
          const int beta = alpha + width;
          const int lazy = eval::EvaluatePosition(block, 1, side, alpha, beta);
          if (full > alpha && full < beta)
            ASSERT_EQ(lazy, full) << alpha << " " << beta;
          else if (full <= alpha)
            ASSERT_LE(lazy, alpha) << alpha << " " << beta;
          else
            ASSERT_GE(lazy, beta) << alpha << " " << beta;
        }
      }
    }
  }
}

TEST_F(EvalDriver, PrepareBuildsTheScaledTablesForTheRootSide) {
  search::SearchBlock* block = Set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", board::WHITE);
  // White to move at the root: the asymmetry (-20%) goes to the Black king's table.
  EXPECT_EQ(eval::king_safety_temper_white[10], 99);
  EXPECT_EQ(eval::king_safety_temper_black[10], 99 - 99 * 20 / 100);
  eval::king_safety_scale = 50;
  eval::king_tropism_scale = 200;
  eval::blocked_pawn_scale = 50;
  eval::PrepareEvaluation(block, board::BLACK);
  EXPECT_EQ(eval::king_safety_temper_white[10], (99 - 99 * 20 / 100) * 50 / 100);
  EXPECT_EQ(eval::king_safety_temper_black[10], 99 * 50 / 100);
  EXPECT_EQ(eval::king_tropism_scaled[0], -50);
  EXPECT_EQ(eval::king_tropism_scaled[127], 360);
  EXPECT_EQ(eval::pawn_ram_scaled[8], 48);
}

TEST_F(EvalDriver, RootSideOrTrojanChangeClearsTheTablesOutsideTestRuns) {
  eval::test_suite_running = 0;
  search::SearchBlock* block = Set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", board::WHITE);
  Full(block, board::WHITE);
  ASSERT_NE(block->pawn_entry_cache.key, 0u);
  eval::PrepareEvaluation(block, board::WHITE);  // same side, same trojan flag: nothing cleared
  EXPECT_NE(block->pawn_entry_cache.key, 0u);
  eval::move_number = 17;
  eval::PrepareEvaluation(block, board::BLACK);
  EXPECT_EQ(block->pawn_entry_cache.key, 0u);
  EXPECT_EQ(eval::last_clear_move, 17);
  EXPECT_EQ(eval::last_root_wtm, board::BLACK);
  // A trojan pattern on the board sets the flag, and the change clears again.
  block = eval_positions::SetPlacement("r4rk1/pp3pp1/8/7p/6n1/2q4P/PP3PP1/R2Q1RK1", 0, 0, 0, board::BLACK);
  Full(block, board::BLACK);
  eval::PrepareEvaluation(block, board::BLACK);
  EXPECT_EQ(eval::trojan_check_enabled, 1);
  EXPECT_EQ(block->pawn_entry_cache.key, 0u);
  // In a test run the same change clears nothing.
  eval::test_suite_running = 1;
  Full(block, board::BLACK);
  eval::PrepareEvaluation(block, board::WHITE);
  EXPECT_NE(block->pawn_entry_cache.key, 0u);
  eval::move_number = 1;
  eval::last_clear_move = 0;
}

TEST_F(EvalDriver, GameResetHookResetsTheMargins) {
  eval::lazy_eval_margin = 900;
  eval::positional_swing_estimate = 901;
  board::RunGameResetHooks(false);
  EXPECT_EQ(eval::lazy_eval_margin.load(), 200);
  EXPECT_EQ(eval::positional_swing_estimate.load(), 300);
  eval::lazy_eval_margin = 900;
  board::RunGameResetHooks(true);
  EXPECT_EQ(eval::lazy_eval_margin.load(), 200);
}

}  // namespace
