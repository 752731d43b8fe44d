// The plug-in driver's own bookkeeping: the running search speed and the capture search's check of
// the host's stop.
#include <gtest/gtest.h>

#include "plugin/plugin.h"
#include "board/board.h"
#include "platform/platform.h"
#include "search/search.h"
#include "support/search_support.h"

namespace {

class PluginSpeed : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_last_ = search::nps_last;
    plugin::nps_average = 5000;
    plugin::nps_average_samples = 0;
  }
  void TearDown() override {
    search::nps_last = saved_last_;
    plugin::nps_average = 5000;
    plugin::nps_average_samples = 0;
  }
  static void Search(std::int64_t nps, std::uint64_t lookups) {
    search::nps_last = nps;
    plugin::UpdateNpsAverage(lookups);
  }
  std::int64_t saved_last_ = 0;
};

TEST_F(PluginSpeed, AverageSkipsSearchesWithTableLookups) {
  struct Step {
    std::int64_t nps;
    std::uint64_t lookups;
    std::int64_t average;
  } steps[] = {
      {20000, 0, 20000},   // the first measurement replaces the starting value
      {10000, 0, 15000},
      {90000, 7, 15000},   // a search that read the tables leaves the average alone
      {30000, 0, 20000},
      {1, 1, 20000},
  };
  for (const Step& s : steps) {
    Search(s.nps, s.lookups);
    EXPECT_EQ(plugin::nps_average, s.average) << "after nps " << s.nps;
  }
  EXPECT_EQ(plugin::nps_average_samples, 3);
}

TEST_F(PluginSpeed, AverageFollowsOnlyTheRecentSearches) {
  for (int i = 0; i < 3 * plugin::NPS_AVERAGE_SPAN; i++) Search(16000, 0);
  EXPECT_EQ(plugin::nps_average, 16000);
  EXPECT_EQ(plugin::nps_average_samples, plugin::NPS_AVERAGE_SPAN);
  // A new speed moves it by its share of the span, however many searches came before.
  Search(16000 + 16 * plugin::NPS_AVERAGE_SPAN * 100, 0);
  EXPECT_EQ(plugin::nps_average, 16000 + 1600);
  // A slower machine state pulls it down the same way, without overflow or sign trouble.
  plugin::nps_average = 1000000000000LL;
  Search(0, 0);
  EXPECT_EQ(plugin::nps_average, 1000000000000LL - 1000000000000LL / plugin::NPS_AVERAGE_SPAN);
}

TEST(PluginCaptureCheck, ResetsTheCountdownAndStopsOnlyWhenAsked) {
  static search::SearchBlock block;  // large: kept off the stack
  const int saved_interval = search::time_check_interval;
  search::time_check_interval = 777;
  search::stop_all_search = 0;

  plugin::stop_requested = 0;
  block.time_check_countdown = 0;
  EXPECT_EQ(plugin::CaptureStopCheck(&block), 0);
  EXPECT_EQ(block.time_check_countdown, 777);
  EXPECT_EQ(search::stop_all_search.load(), 0);

  plugin::stop_requested = 1;
  block.time_check_countdown = -5;
  EXPECT_EQ(plugin::CaptureStopCheck(&block), 1);
  EXPECT_LT(block.time_check_countdown, 1) << "the next capture node must ask again and end too";
  EXPECT_EQ(search::stop_all_search.load(), 1) << "the rest of the tree must see the stop too";

  plugin::stop_requested = 0;
  search::stop_all_search = 0;
  search::time_check_interval = saved_interval;
}

// A timed request keeps its hard limit from the third iteration on, also where the engine's shared
// time check lets an iteration finish; the first two always run to their end, so that there is a move
// to play. A fixed-depth request has no such limit. The clock stands still: a hard limit below zero
// has passed from the start.
TEST(PluginTimeLimit, TheHardLimitHoldsFromTheThirdIteration) {
  searchsupport::PrepareSearch("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1");
  platform::UseFakeClock(true);
  platform::SetFakeClock(1000);
  const int saved_interval = search::time_check_interval;
  const int saved_clock_kind = search::clock_kind;
  struct Case {
    int timed, hard_limit, depth_limit, iterations, stopped;
  } cases[] = {{1, -1, 0, 3, 1}, {1, -1, 2, 2, 0}, {1, 1 << 30, 3, 3, 0}, {0, -1, 3, 3, 0}};
  for (const Case& c : cases) {
    plugin::stop_requested = 0;
    plugin::infinite_mode = c.timed ? 0 : 1;  // an untimed search is an open-ended one
    plugin::use_time_limit = c.timed;
    search::stop_all_search = 0;
    search::depth_limit = c.depth_limit;
    search::search_target_cs = 1 << 30;
    search::search_hard_limit_cs = c.hard_limit;
    search::time_check_interval = 1;  // the first node looks at the clock
    plugin::DeepenSearch(board::wtm);
    EXPECT_EQ(search::current_iteration, c.iterations) << c.timed << " " << c.hard_limit;
    EXPECT_EQ(search::time_stop_count > 0, c.stopped != 0) << c.timed << " " << c.hard_limit;
    EXPECT_GE(search::block_table[0]->pv[0].pathl, 1) << "a move to play";
  }
  plugin::use_time_limit = 0;
  plugin::infinite_mode = 0;
  search::is_pondering = 0;
  search::stop_all_search = 0;
  search::depth_limit = 0;
  search::time_check_interval = saved_interval;
  search::clock_kind = saved_clock_kind;
  search::is_thinking = 0;
  searchsupport::RestoreHost();
}

}  // namespace
