// Time allocation and the stop test as pure functions of the clock and settings, and whole searches
// driven to their stop by a fake clock that advances with the nodes searched.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "support/search_support.h"

namespace {

using searchsupport::PrepareSearch;

class Time : public ::testing::Test {
 protected:
  void SetUp() override { PrepareSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"); }
  void TearDown() override { searchsupport::RestoreHost(); }
};

struct AllocationCase {
  const char* name;
  int clock, opponent, control_moves, control_time, moves_left, increment, sudden_death, fixed, ponder,
      tournament, kind;
  int target, limit;
};

// T and L by hand from the rules (integer arithmetic).
const AllocationCase kAllocation[] = {
    // 40 moves in 120 minutes, move 1, full clock: P = 18000, S = 0, T = 18000, L = min(198000, 126000, 360000).
    {"forty_in_two_hours", 720000, 720000, 40, 720000, 40, 0, 0, 0, 1, 1, 0, 18000, 126000},
    // Pondering off takes a quarter off the target.
    {"no_pondering", 720000, 720000, 40, 720000, 40, 0, 0, 0, 0, 1, 0, 13500, 126000},
    // Sudden death, no increment: a 40th of the clock; L = 0 + 60000/4 + 1500 -> min(16500, 10500, 30000).
    {"sudden_death", 60000, 60000, 40, 60000, 40, 0, 1, 0, 1, 1, 0, 1500, 10500},
    // Sudden death with increment: (C - 0) / 35 + I, then x 1.2 for I > 200 right after the book.
    {"sudden_death_increment", 35000, 35000, 40, 35000, 40, 300, 1, 0, 1, 1, 0, 1560, 10310},
    // (L: S / 2 + C / 4 + T = 10310, under 7T and C / 2.)
    // Behind on time by more than 2x (but not 4x): target / 6 (tournament mode off).
    {"behind_on_time", 100000, 250000, 40, 100000, 40, 0, 1, 0, 1, 0, 0, 416, 17500},
    // Exactly 2000 left, opponent more: halved once (behind-table row 1.5 is not hit: 3000 < 2500 fails).
    {"low_clock_one_halving", 2000, 2500, 40, 2000, 40, 0, 1, 0, 1, 0, 0, 25, 350},
    // Below 1000: the target becomes 1.
    {"very_low_clock", 900, 1000, 40, 900, 40, 0, 1, 0, 1, 0, 0, 1, 154},
    // Fixed time per move sets both.
    {"fixed_time", 720000, 720000, 40, 720000, 40, 0, 0, 500, 1, 1, 0, 500, 500},
    // The short search that picks a ponder move: a tenth of the target, limit three times that.
    {"puzzling", 720000, 720000, 40, 720000, 40, 0, 0, 0, 1, 1, 2, 1800, 5400},
    // A command may set the control's moves or the moves left to 0: no division by zero.
    {"zero_moves_guarded", 720000, 720000, 0, 720000, 0, 0, 0, 0, 1, 1, 0, 6000, 42000},
};

TEST_F(Time, AllocationFollowsTheClockAndTheControl) {
  for (const AllocationCase& c : kAllocation) {
    SCOPED_TRACE(c.name);
    search::engine_clock_cs = c.clock;
    search::opponent_clock_cs = c.opponent;
    search::control_moves = c.control_moves;
    search::control_time_cs = c.control_time;
    search::moves_to_next_control = c.moves_left;
    search::time_increment_cs = c.increment;
    search::sudden_death = c.sudden_death;
    search::fixed_search_time_cs = c.fixed;
    search::ponder_enabled = c.ponder;
    search::tournament_mode = c.tournament;
    search::is_easy_move = 0;
    eval::move_number = 1;
    search::AllocateSearchTime(c.kind);
    EXPECT_EQ(search::search_target_cs, c.target);
    EXPECT_EQ(search::search_hard_limit_cs, c.limit);
  }
}

// The stop test at a moment of the search: elapsed time, iteration, scores and root status.
struct StopCase {
  const char* name;
  int elapsed, iteration, best, last, lower, first_status, taken, busy, easy, pondering, fixed;
  int expected;
};

constexpr int T = 1000, L = 5000;

const StopCase kStops[] = {
    {"early_iterations_never_stop", 9000, 2, 0, 0, -40, 0x80, 1, 1, 0, 0, 0, 0},
    {"beyond_the_limit", 5001, 5, 0, 0, -40, 0x80, 2, 0, 0, 0, 0, 1},
    {"pondering_never_stops", 9000, 5, 0, 0, -40, 0x80, 2, 1, 0, 1, 0, 0},
    {"before_target", 999, 5, 0, 0, -40, 0x80, 2, 1, 0, 0, 0, 0},
    {"easy_move_at_a_third", 334, 5, 0, 0, -40, 0x80, 2, 1, 1, 0, 0, 1},
    {"easy_move_ignored_with_fixed_time", 334, 5, 0, 0, -40, 0x80, 2, 1, 1, 0, 1, 0},
    {"fixed_time_reached", 1000, 5, 0, 0, -40, 0x80, 2, 0, 0, 0, 1, 1},
    {"steady_score_inside_tree_waits", 1500, 5, 10, 10, -40, 0x80, 2, 0, 0, 0, 0, 0},
    {"steady_score_between_moves_stops", 1500, 5, 10, 10, -40, 0x80, 2, 1, 0, 0, 0, 1},
    {"steady_score_past_twice_target", 2001, 5, 10, 10, -40, 0x80, 2, 0, 0, 0, 0, 1},
    {"first_move_failed_low_alone", 1500, 5, -40, 10, -40, 0x80, 1, 0, 0, 0, 0, 1},
    {"falling_30_keeps_going", 2400, 5, -20, 10, -40, 0x80, 2, 1, 0, 0, 0, 0},
    {"falling_30_stops_when_allowed", 2600, 5, -20, 10, -40, 0x80, 2, 1, 0, 0, 0, 1},
    {"falling_30_not_allowed_in_tree", 2600, 5, -20, 10, -40, 0x80, 2, 0, 0, 0, 0, 0},
    {"falling_70_keeps_going", 6900, 5, -60, 10, -100, 0x80, 2, 1, 0, 0, 0, 0},
    {"falling_70_hard_stop_at_7T", 7000, 5, -60, 10, -100, 0x80, 2, 1, 0, 0, 0, 1},
    {"fail_low_keeps_going", 2400, 5, -20, 10, -40, 0x81, 2, 1, 0, 0, 0, 0},
};

TEST_F(Time, StopTestFollowsTheScoreAndTheClock) {
  search::root_move_count = 3;
  search::engine_clock_cs = 100000;
  for (const StopCase& c : kStops) {
    SCOPED_TRACE(c.name);
    search::search_target_cs = T;
    search::search_hard_limit_cs = c.name == std::string("falling_70_keeps_going") ||
                                           c.name == std::string("falling_70_hard_stop_at_7T")
                                       ? 100000
                                       : L;
    search::current_iteration = c.iteration;
    search::root_best_score = c.best;
    search::last_iteration_value = c.last;
    search::root_lower_bound = c.lower;
    search::is_easy_move = c.easy;
    search::is_pondering = c.pondering;
    search::fixed_search_time_cs = c.fixed;
    for (int i = 0; i < 3; i++) search::root_move_list[i].status = 0;
    search::root_move_list[0].status = static_cast<std::uint8_t>(c.first_status);
    if (c.taken > 1) search::root_move_list[1].status = 0x80;
    search::search_start_cs = 0;
    platform::SetFakeClock(static_cast<std::uint64_t>(c.elapsed));
    EXPECT_EQ(search::SearchTimeExpired(search::block_table[0], c.busy), c.expected);
  }
  search::is_pondering = 0;
}

TEST_F(Time, NodeLimitAndASingleRootMoveStopWhateverTheClock) {
  search::SearchBlock* block = search::block_table[0];
  search::current_iteration = 1;
  search::root_move_count = 3;
  search::node_limit = 100;
  block->node_count = 101;
  EXPECT_EQ(search::SearchTimeExpired(block, 0), 1);
  search::node_limit = 0;
  search::root_move_count = 1;
  search::current_iteration = 5;
  EXPECT_EQ(search::SearchTimeExpired(block, 0), 1);
  search::annotate_mode = 1;
  EXPECT_EQ(search::SearchTimeExpired(block, 0), 0);
  search::annotate_mode = 0;
}

TEST_F(Time, ClocksAfterMoves) {
  search::engine_clock_cs = 1000;
  search::opponent_clock_cs = 500;
  search::time_increment_cs = 10;
  search::moves_to_next_control = 2;
  search::later_control_moves = 30;
  search::later_control_time_cs = 90000;
  search::sudden_death = 2;
  search::UpdateClocksAfterMove(700, 1);  // more than the opponent has: the clock stops at 0
  EXPECT_EQ(search::opponent_clock_cs, 10);
  search::UpdateClocksAfterMove(100, 0);
  EXPECT_EQ(search::engine_clock_cs, 910);
  EXPECT_EQ(search::moves_to_next_control, 1);
  search::UpdateClocksAfterMove(100, 0);
  EXPECT_EQ(search::moves_to_next_control, 30);
  EXPECT_EQ(search::sudden_death, 1);
  EXPECT_EQ(search::engine_clock_cs, 910 - 100 + 90000 + 10);
  EXPECT_EQ(search::opponent_clock_cs, 10 + 90000);
}

// Whole searches with the fake clock: every poll of thread 0 moves it on. A short clock (with the
// default 60 moves in 30 minutes) keeps the searches small: 6000 left gives T = 100 and L = 700.
class TimedSearch : public Time {
 protected:
  static constexpr int kStep = 20;
  search::SearchBlock* Prepare(const char* fen, int clock) {
    search::SearchBlock* block = PrepareSearch(fen);
    searchsupport::host_log.clock_step_per_poll = kStep;
    search::engine_clock_cs = search::opponent_clock_cs = clock;
    search::tournament_mode = 1;
    search::time_check_interval = 1000;
    return block;
  }
  static std::int64_t Elapsed() { return search::ReadCentisecondClock(1) - search::search_start_cs; }
  static constexpr const char* kMiddlegame = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
};

// Makes the running score look far below the last iteration's from the third iteration on.
void FakeFallingScore(search::SearchBlock*, int) {
  if (search::current_iteration >= 3) search::last_iteration_value = search::root_best_score + 200;
}

TEST_F(TimedSearch, TheHardLimitEndsASearchBeforeItsTarget) {
  // Sudden death with a large increment and little left: T = I / 2 = 1500, but L = C / 2 = 500.
  search::SearchBlock* block = Prepare(kMiddlegame, 1000);
  search::sudden_death = 1;
  search::time_increment_cs = 3000;
  search::moves_since_book = 5;  // no bonus for the first moves after the book
  search::is_thinking = 1;
  search::DeepenSearch(board::WHITE, 0, 0);
  search::is_thinking = 0;
  EXPECT_EQ(search::search_target_cs, 1500);
  EXPECT_EQ(search::search_hard_limit_cs, 500);
  EXPECT_GT(search::time_stop_count, 0);
  EXPECT_GT(Elapsed(), search::search_hard_limit_cs);
  EXPECT_LE(Elapsed(), search::search_hard_limit_cs + kStep);
  EXPECT_TRUE(searchsupport::LineIsLegal(block, board::WHITE));
}

TEST_F(TimedSearch, AFallingScoreGetsMoreTimeThanASteadyOne) {
  Prepare(kMiddlegame, 6000);
  search::is_thinking = 1;
  search::DeepenSearch(board::WHITE, 0, 0);
  const std::int64_t steady = Elapsed();
  EXPECT_GE(steady, search::search_target_cs);

  Prepare(kMiddlegame, 6000);
  search::is_thinking = 1;
  searchsupport::host_log.on_poll = FakeFallingScore;
  search::DeepenSearch(board::WHITE, 0, 0);
  search::is_thinking = 0;
  EXPECT_GT(Elapsed(), steady);
}

TEST_F(TimedSearch, AnEasyRecaptureStopsAtAThirdOfTheTarget) {
  // Black's queen has just taken White's on d5; cxd5 wins it back and nothing else comes close.
  search::SearchBlock* block = Prepare("rnb1kbnr/pppppppp/8/3q4/2P5/8/PP1PPPPP/RNB1KBNR w KQkq -", 12000);
  search::opponent_latest_move = board::MakeMove(board::D8, board::D5, board::QUEEN, board::QUEEN);
  search::is_thinking = 1;
  search::DeepenSearch(board::WHITE, 0, 0);
  search::is_thinking = 0;
  EXPECT_EQ(search::search_target_cs, 200);
  EXPECT_EQ(search::is_easy_move, 1);
  EXPECT_LT(Elapsed(), search::search_target_cs) << "stopped early";
  EXPECT_GE(Elapsed(), search::search_target_cs / 3);
  EXPECT_EQ(searchsupport::San(block, block->pv[0].moves[1], board::WHITE), "cxd5");
}

TEST_F(TimedSearch, NoStopOnTimeWhilePondering) {
  Prepare(kMiddlegame, 6000);
  searchsupport::host_log.clock_step_per_poll = 100000;
  search::is_pondering = 1;
  search::depth_limit = 5;
  search::DeepenSearch(board::WHITE, 1, 0);
  search::is_pondering = 0;
  EXPECT_EQ(search::current_iteration, 5) << "reached the depth limit though the clock ran far past the limit";
  EXPECT_EQ(search::time_stop_count, 0);
  EXPECT_GT(searchsupport::host_log.polls, 0);
}

}  // namespace
