// The plug-in driver's own bookkeeping: the running search speed and the capture search's check of
// the host's stop.
#include <gtest/gtest.h>

#include "plugin/plugin.h"
#include "search/search.h"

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

}  // namespace
