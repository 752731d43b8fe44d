#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "search/search.h"
#include "support/board_support.h"
#include "support/console_support.h"

namespace {

using testsupport::PlayMoves;
using testsupport::SetFen;

class DrawRules : public testsupport::ConsoleTest {};

TEST_F(DrawRules, RepetitionCountsExactlyThreeAndTheFiftyMoveRuleWins) {
  PlayMoves("Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1");
  EXPECT_EQ(console::GameDrawByRule(block_, 0), 0);
  PlayMoves("Ng8");  // the start position for the third time
  EXPECT_EQ(console::GameDrawByRule(block_, 0), 1);
  PlayMoves("Nf3 Nf6 Ng1 Ng8");  // the fourth time
  EXPECT_EQ(console::GameDrawByRule(block_, 0), 0);
  block_->ply_state[0].fifty_count = 100;
  EXPECT_EQ(console::GameDrawByRule(block_, 0), 2);
  block_->ply_state[0].fifty_count = 99;
  EXPECT_EQ(console::GameDrawByRule(block_, 0), 0);
}

TEST_F(DrawRules, MaterialDrawsByPieces) {
  const struct {
    const char* fen;
    int status;
    int dead;
  } cases[] = {
      {"8/8/3k4/8/8/3K4/8/8 w - -", 2, 1},       // bare kings
      {"8/8/3k4/8/8/3KB3/8/8 w - -", 2, 1},      // a lone bishop
      {"8/8/3kn3/8/8/3KB3/8/8 w - -", 2, 0},     // bishop against knight: not dead
      {"8/8/3kb3/8/8/3KB3/8/8 w - -", 2, 0},     // bishops on squares of both colours
      {"8/8/3k1b2/8/8/3KB3/8/8 w - -", 2, 1},    // bishops on one colour
      {"8/8/3k4/8/8/3KR3/8/8 w - -", 0, 0},      // a rook wins
      {"8/8/3k4/8/8/2NKN3/8/8 w - -", 2, 0},     // two knights, White ahead
      {"8/8/3kr3/8/8/3KR3/8/8 w - -", 0, 0},     // level rooks play on
      {"8/8/2bnk3/8/8/2BNK3/8/8 w - -", 1, 0},   // level minor pieces at the draw score
      {"8/8/3k4/8/8/3K4/4P3/8 w - -", 0, 0},     // a pawn
  };
  for (const auto& c : cases) {
    SetUp();
    SetFen(c.fen);
    eval::draw_value[0] = eval::draw_value[1] = 0;
    EXPECT_EQ(console::MaterialDrawStatus(block_->position, 0), c.status) << c.fen;
    EXPECT_EQ(console::IsDeadPosition(block_->position), c.dead) << c.fen;
    if (c.status) {
      EXPECT_EQ(console::MaterialDrawStatus(block_->position, 5), 0) << "not at the draw score";
    }
  }
}

class Resignation : public testsupport::ConsoleTest {
 protected:
  std::string Weigh(int value) {
    ::testing::internal::CaptureStdout();
    console::WeighResignationAndDrawOffer(block_, value);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(Resignation, FiveHopelessScoresInARowResign) {
  console::engine_is_white = 1;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Weigh(-950), "");
  EXPECT_EQ(Weigh(-900), "");  // not below the threshold: the run starts again
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Weigh(-950), "");
  EXPECT_EQ(Weigh(-950), "0-1 {White resigns}\n");
  EXPECT_EQ(console::pgn_result, "0-1");
  console::xboard_mode = 1;
  console::alarm_char = 7;  // never sent to a protocol peer
  console::resign_counter = 0;
  console::engine_is_white = 0;
  for (int i = 0; i < 4; ++i) Weigh(-32760);
  EXPECT_EQ(Weigh(-32760), "tellics resign\n1-0 {Black resigns}\n");
}

TEST_F(Resignation, NoRunsWithoutTimeOnTheOpponentsClock) {
  search::opponent_clock_cs = 2999;
  search::time_increment_cs = 200;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Weigh(-950), "");
  search::moves_since_book = 10;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Weigh(0), "");
}

TEST_F(Resignation, DrawishScoresOfferADrawOnlyWhenOffersAreOn) {
  search::moves_since_book = 3;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Weigh(1), "");  // too close to the book
  search::moves_since_book = 4;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Weigh(1), "");
  EXPECT_EQ(Weigh(-1), "\nI offer a draw.\n\n");
  console::offer_draws = 0;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Weigh(0), "");
  console::offer_draws = 1;
  console::xboard_mode = 1;
  for (int i = 0; i < 4; ++i) Weigh(0);
  EXPECT_EQ(Weigh(0), "offer draw\n");
}

}  // namespace
