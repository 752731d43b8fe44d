// The search, memory and learning settings: hash table sizes, adaptive sizing through "level",
// refusal while a search runs, and every setting shown again after it was set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/console_support.h"
#include "tablebase/tablebase.h"

namespace {

using testsupport::RunCaptured;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every test here runs console lines through RunCaptured and then reads the engine's globals
// directly. Those globals outlive a test, so the fixture carries the isolation: SetUp saves the
// clocks and builds fresh tables, and TearDown puts back the clocks, the tables and the settings
// the tests change. A test that changes another global needs its reset added to TearDown, or later
// tests will see the changed value.
class Settings : public testsupport::ConsoleTest {
 protected:
  // The base fixture is set up first and torn down last, so the work done here falls inside its
  // lifetime.
  void SetUp() override {
    ConsoleTest::SetUp();
    // TearDown reads these values back by index, 0 to 9, in exactly this order. A clock inserted
    // in the middle shifts all those after it, so both lists must change together.
    clocks_ = {search::control_moves,   search::later_control_moves, search::moves_to_next_control,
               search::control_time_cs, search::later_control_time_cs, search::engine_clock_cs,
               search::opponent_clock_cs, search::sudden_death,      search::time_increment_cs,
               search::search_target_cs};
    // Each test starts with both tables present. The refused "hash" and "hashp" lines are checked
    // by comparing the table pointer before and after, and that comparison says little if there
    // was no table to keep.
    search::AllocateTransTable(16);
    eval::AllocatePawnHashTable(15);
  }
  void TearDown() override {
    // The refusal test ends with is_pondering still 1. Left set, it would make the "hash" and
    // "hashp" commands of the next tests answer 2 instead of doing their work.
    search::is_thinking = search::is_pondering = 0;
    search::AllocateTransTable(16);
    eval::AllocatePawnHashTable(15);
    // These literals are also the expected values in tests that check that nothing changed, such
    // as 60 for the check extension and 45 for the other four. Changing one here means changing it
    // in those tests too.
    search::check_extension = 60;
    search::onerep_extension = search::recapture_extension = search::pushpp_extension =
        search::mate_extension = 45;
    // The null-move limits are kept as (plies + 1) * 60, so 180 and 240 are what "selective" shows
    // as 2/3. Zero in both stands for disabled.
    search::null_reduction_min = 180;
    search::null_reduction_max = 240;
    search::noise_level = 100000;
    search::draw_score = 1;
    eval::asymmetry_enabled = 1;
    search::swindle_enabled = 1;
    search::trace_depth = 0;
    console::learning_flags = 7;
    console::learning_trigger = -200;
    console::learning_cutoff = 33;
    // A zero speed turns adaptive sizing off. If a speed stayed behind, a "level" line in a later
    // test would rebuild both tables.
    console::adaptive_nps = 0;
    console::adaptive_hash_min = console::adaptive_hash_max = 0;
    console::adaptive_hashp_min = console::adaptive_hashp_max = 0;
    // With quiet loading on, "extensions" and "selective" print nothing, so tests that compare
    // their text need it off again.
    console::quiet_loading = 0;
    // "level" sets the time control and the clocks.
    search::control_moves = clocks_[0];
    search::later_control_moves = clocks_[1];
    search::moves_to_next_control = clocks_[2];
    search::control_time_cs = clocks_[3];
    search::later_control_time_cs = clocks_[4];
    search::engine_clock_cs = clocks_[5];
    search::opponent_clock_cs = clocks_[6];
    search::sudden_death = clocks_[7];
    search::time_increment_cs = clocks_[8];
    search::search_target_cs = clocks_[9];
    ConsoleTest::TearDown();
  }
  // The ten time-control and clock values as they were before the test, in the order SetUp lists
  // them.
  std::vector<int> clocks_;
};

// A size is divided by the entry size, 48 bytes for a transposition bucket and 24 for a pawn
// entry, and the count is rounded down to a power of two. "hash 100000" gives 2083, so 2048
// buckets, reported as 2048 * 48 = 96K. "hashp 16K" gives 682, so 512 entries or 12K, which is why
// the reported memory can be less than the size asked for. An exact fit such as 48K or 3M is kept
// whole.
TEST_F(Settings, HashSizesAreThePowersOfTwoBelowTheSize) {
  // The rows run in order on the same tables. The bare "hash" row expects the 96K left by
  // "hash=96k", with only refused lines between them, and the bare "hashp" row expects the 96K
  // from "hashp 100000". A new accepted size placed between such a pair changes the expected
  // answer. The limits are tried close up: 49151 is one byte below 48K, and 536870912M is 2^49
  // bytes, twice the 256T allowed.
  const struct {
    const char* line;
    bool pawns;             // the pawn hash table, else the transposition table
    std::uint64_t entries;  // 0: the table before the line is kept
    const char* answer;
  } cases[] = {
      {"hash 48K", false, 1024, "hash table memory =   48K bytes.\n"},
      {"hash 100000", false, 2048, "hash table memory =   96K bytes.\n"},
      {"hash 1m", false, 16384, "hash table memory =  768K bytes.\n"},
      {"hash 3M", false, 65536, "hash table memory =    3M bytes.\n"},
      {"hash=96k", false, 2048, "hash table memory =   96K bytes.\n"},
      {"hash 49151", false, 0, "ERROR.  Minimum hash table size is 48K bytes.\n"},
      {"hash 40K", false, 0, "ERROR.  Minimum hash table size is 48K bytes.\n"},
      {"hash -1", false, 0, "ERROR.  hash: -1 is out of range (0 to 256T); nothing changed.\n"},
      {"hash 1G", false, 0, "ERROR.  hash: \"1G\" is not a number; nothing changed.\n"},
      {"hash 512T", false, 0, "ERROR.  hash: \"512T\" is not a number; nothing changed.\n"},
      {"hash 536870912M", false, 0, "ERROR.  hash: 536870912M is out of range (0 to 256T); nothing changed.\n"},
      {"hash 1KK", false, 0, "ERROR.  hash: \"1KK\" is not a number; nothing changed.\n"},
      {"hash", false, 0, "hash table memory =   96K bytes.\n"},
      {"hashp 16K", true, 512, "pawn hash table memory =   12K bytes.\n"},
      {"hashp 1M", true, 32768, "pawn hash table memory =  768K bytes.\n"},
      {"hashp 100000", true, 4096, "pawn hash table memory =   96K bytes.\n"},
      {"hashp 15k", true, 0, "ERROR.  Minimum pawn hash table size is 16K bytes.\n"},
      {"hashp -16K", true, 0, "ERROR.  hashp: -16K is out of range (0 to 256T); nothing changed.\n"},
      {"hashp", true, 0, "pawn hash table memory =   96K bytes.\n"},
  };
  for (const auto& c : cases) {
    // These are lambdas rather than saved values because a successful command replaces the
    // globals. Each call reads the current state, so the same expression serves before and after
    // the line is run.
    auto table = [&] {
      return c.pawns ? static_cast<const void*>(eval::pawn_hash_table) : static_cast<const void*>(search::trans_table);
    };
    auto entries = [&] { return c.pawns ? eval::pawn_hash_entries : search::trans_table_buckets; };
    auto mask = [&] { return c.pawns ? eval::pawn_hash_mask : search::trans_table_mask; };
    const void* before = table();
    const std::uint64_t entries_before = entries();
    int result = 0;
    const std::string out = RunCaptured(c.line, &result);
    // A refused size also returns 1: the command was recognised and answered with an error. Only
    // the text and the unchanged table tell the two outcomes apart.
    EXPECT_EQ(result, 1) << c.line;
    EXPECT_EQ(out, c.answer) << c.line;
    if (c.entries) {
      EXPECT_EQ(entries(), c.entries) << c.line;
      // The count, the mask and the log2 describe the same size and must agree. For 2048 entries
      // the mask is 2047 and the log2 is 11; a mask left over from a larger table would index past
      // the end of the new one.
      EXPECT_EQ(mask(), c.entries - 1) << c.line;
      EXPECT_EQ(std::uint64_t{1} << (c.pawns ? eval::pawn_hash_log2 : search::trans_table_log2), c.entries) << c.line;
      ASSERT_NE(table(), nullptr) << c.line;
      // The table must start on a 16-byte boundary whatever its size.
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table()) % 16, 0u) << c.line;
    } else {
      // The same pointer and the same count show that a refused line, or one that only asks for
      // the size, did not free and rebuild the table.
      EXPECT_EQ(table(), before) << c.line;
      EXPECT_EQ(entries(), entries_before) << c.line;
    }
  }
}

// Result 2 means refused because a search is running, and it comes with no text at all. Commands
// that touch the hash tables, the tablebase cache or the tablebase path are refused even when they
// only ask for a value, while plain settings still go through with result 1.
TEST_F(Settings, CommandsThatRebuildSearchMemoryAreRefusedWhileSearching) {
  const struct {
    const char* line;
    int result;
  } cases[] = {{"hash 1M", 2},      {"hash", 2},           {"hashp 1M", 2},
               {"hashp", 2},        {"cache 2M", 2},       {"tbpath /nowhere", 2},
               {"egtb", 2},         {"extensions check 1", 1}, {"selective 1 1", 1},
               {"noise 10", 1},     {"learn 7", 1},        {"adaptive 1 1M 2M 32K 64K", 1}};
  // This is a copy of the text, so a change made to the path by "tbpath" shows up in the
  // comparison below.
  const std::string tb_path = console::tb_path;
  for (int pondering = 0; pondering < 2; ++pondering) {
    // The first pass has only is_thinking set and the second only is_pondering, so each flag has
    // to cause the refusal by itself.
    search::is_thinking = !pondering;
    search::is_pondering = pondering;
    for (const auto& c : cases) {
      // The pointers are compared after every row, including those that return 1. So "adaptive" is
      // shown to store its bounds without resizing anything; the resizing waits for "level".
      const search::TransBucket* table = search::trans_table;
      const eval::PawnHashSlot* pawns = eval::pawn_hash_table;
      const std::uint8_t* cache = tablebase::egtb_cache;
      int result = 0;
      const std::string out = RunCaptured(c.line, &result);
      EXPECT_EQ(result, c.result) << c.line;
      if (c.result == 2) {
        EXPECT_EQ(out, "") << c.line;
      }
      EXPECT_EQ(search::trans_table, table) << c.line;
      EXPECT_EQ(eval::pawn_hash_table, pawns) << c.line;
      EXPECT_EQ(tablebase::egtb_cache, cache) << c.line;
      EXPECT_EQ(console::tb_path, tb_path) << c.line;
      EXPECT_EQ(tablebase::egtb_enabled, 0) << c.line;
    }
  }
}

// A setting given by command is shown again by the command without its value.
TEST_F(Settings, EverySettingIsShownAsItWasSet) {
  // Each row checks the stored number as well as the shown text, because the text can be coarser:
  // a speed of 1.5K is stored as 1500 but shown as 1K. Speeds count in thousands, while memory
  // sizes count in 1024s, so 48k is 49152. Extensions are stored in sixtieths of a ply and limited
  // to 0 to 60, so 0.5 becomes 30 and 2 becomes 60. The row with 1.15 needs rounding: 1.15 * 100
  // falls just below 115 in binary floating point, and cutting it off would store 114.
  const struct {
    const char* set;
    const char* show;
    const char* shown;
    // Every getter returns long long, so settings of different integer types fit in one table. It
    // reads the global when called, which allows a second check after the show command.
    std::function<long long()> value;
    long long expected;
  } cases[] = {
      {"extensions check 0.5", "extensions", "in-check extension...................0.50\n",
       [] { return search::check_extension; }, 30},
      {"extensions check 2", "extensions", "in-check extension...................1.00\n",
       [] { return search::check_extension; }, 60},
      {"extensions check -1", "extensions", "in-check extension...................0.00\n",
       [] { return search::check_extension; }, 0},
      {"extensions o 0.5", "extensions", "one-reply extension..................0.50\n",
       [] { return search::onerep_extension; }, 30},
      {"extensions pushpp 0.25", "extensions", "pushpp extension.....................0.25\n",
       [] { return search::pushpp_extension; }, 15},
      {"extensions r 1", "extensions", "recapture extension..................1.00\n",
       [] { return search::recapture_extension; }, 60},
      {"extensions mate 0", "extensions", "mate thrt extension..................0.00\n",
       [] { return search::mate_extension; }, 0},
      {"selective 0 0", "selective", "null move disabled.\n", [] { return search::null_reduction_min; }, 0},
      {"selective 2 3", "selective", "null depth set to 2/3 (min/max)\n",
       [] { return search::null_reduction_max; }, 240},
      {"selective 1 3", "selective", "null depth set to 1/3 (min/max)\n",
       [] { return search::null_reduction_min; }, 120},
      {"selective -4 -1", "selective", "null move disabled.\n", [] { return search::null_reduction_max; }, 0},
      {"noise 5000", "noise", "noise level set to 5000.\n",
       [] { return static_cast<long long>(search::noise_level); }, 5000},
      {"drawscore -25", "drawscore", "draw score set to   -0.25 pawns.\n", [] { return search::draw_score; }, -25},
      {"asymmetry off", "asymmetry", "asymmetric evaluation disabled\n", [] { return eval::asymmetry_enabled; }, 0},
      {"asymmetry on", "asymmetry", "asymmetric evaluation enabled\n", [] { return eval::asymmetry_enabled; }, 1},
      {"swindle off", "swindle", "swindle mode disabled\n", [] { return search::swindle_enabled; }, 0},
      {"swindle on", "swindle", "swindle mode enabled\n", [] { return search::swindle_enabled; }, 1},
      {"trace 3", "trace", "trace=3\n", [] { return search::trace_depth; }, 3},
      {"learn 5", "learn", "position learning disabled\n", [] { return console::learning_flags; }, 5},
      {"learn 3", "learn", "result learning disabled\n", [] { return console::learning_flags; }, 3},
      {"learn 0.5 -1.5", "learn", "learning cutoff =    0.50\n", [] { return console::learning_cutoff; }, 50},
      {"learn 0.5 -1.5", "learn", "learning trigger =   -1.50\n", [] { return console::learning_trigger; }, -150},
      {"learn 1.15 -0.29", "learn", "learning cutoff =    1.15\n", [] { return console::learning_cutoff; }, 115},
      {"adaptive 1.5K 1M 16M 64K 2M", "adaptive", "adaptive estimated NPS =     1K\n",
       [] { return static_cast<long long>(console::adaptive_nps); }, 1500},
      {"adaptive 2m 1M 16M 64K 2M", "adaptive", "adaptive maximum hsize =    16M\n",
       [] { return static_cast<long long>(console::adaptive_nps); }, 2000000},
      {"adaptive 1 48k 16M 64K 2M", "adaptive", "adaptive minimum hsize =    48K\n",
       [] { return static_cast<long long>(console::adaptive_hash_min); }, 49152},
      {"adaptive 1 48k 16M 64K 2M", "adaptive", "adaptive minimum psize =    64K\n",
       [] { return static_cast<long long>(console::adaptive_hashp_min); }, 65536},
      {"adaptive 1 48k 16M 64K 2M", "adaptive", "adaptive maximum psize =     2M\n",
       [] { return static_cast<long long>(console::adaptive_hashp_max); }, 2097152},
      {"hash 3M", "hash", "hash table memory =    3M bytes.\n",
       [] { return static_cast<long long>(search::trans_table_buckets); }, 65536},
      {"hashp 48K", "hashp", "pawn hash table memory =   48K bytes.\n",
       [] { return static_cast<long long>(eval::pawn_hash_entries); }, 2048},
  };
  for (const auto& c : cases) {
    int result = 0;
    RunCaptured(c.set, &result);
    EXPECT_EQ(result, 1) << c.set;
    EXPECT_EQ(c.value(), c.expected) << c.set;
    const std::string shown = RunCaptured(c.show);
    // A search for a part is used because one show command can print several settings:
    // "extensions" lists every kind and "adaptive" prints the speed and all four bounds.
    EXPECT_TRUE(Contains(shown, c.shown)) << c.set << " then " << c.show << " gave: " << shown;
    // Showing changes nothing.
    EXPECT_EQ(c.value(), c.expected) << c.show << " after " << c.set;
  }
}

TEST_F(Settings, ExtensionsWithoutBothArgumentsChangeNothing) {
  for (const char* line : {"extensions", "extensions check"}) {
    const std::string out = RunCaptured(line);
    // rfind with position 0 can match only at the very start, so the usage line has to come first;
    // what follows it is left open.
    EXPECT_EQ(out.rfind("usage:  extensions check|onerep|pushpp|recapture|mate <plies>\n", 0), 0u) << out;
    EXPECT_EQ(search::check_extension, 60) << line;
    EXPECT_EQ(search::onerep_extension, 45) << line;
    EXPECT_EQ(search::recapture_extension, 45) << line;
    EXPECT_EQ(search::pushpp_extension, 45) << line;
    EXPECT_EQ(search::mate_extension, 45) << line;
  }
  // Only the kinds the word begins are set.
  RunCaptured("extensions x 0");
  // No extension kind begins with "x", so the sum stays 60 + 45 + 45 = 150. Setting any of these
  // three to 0 would lower it.
  EXPECT_EQ(search::check_extension + search::onerep_extension + search::mate_extension, 150);
}

// Only the confirmation is suppressed. The values use the usual units: 0.5 ply is 30 sixtieths,
// and "selective 1 2" gives (1 + 1) * 60 = 120 and (2 + 1) * 60 = 180.
TEST_F(Settings, QuietLoadingSilencesExtensionsAndNullMoveButSetsThem) {
  console::quiet_loading = 1;
  EXPECT_EQ(RunCaptured("extensions mate 0.5"), "");
  EXPECT_EQ(RunCaptured("selective 1 2"), "");
  EXPECT_EQ(search::mate_extension, 30);
  EXPECT_EQ(search::null_reduction_min, 120);
  EXPECT_EQ(search::null_reduction_max, 180);
}

// The two-decimal texts that a saved setting is written with read back as the values they came from.
TEST_F(Settings, TwoDecimalTextsReadBackExactly) {
  char line[64];
  // Two decimals are off by at most 0.005 ply, or 0.3 of a unit, so rounding to the nearest unit
  // recovers each value. For 5 units the text is 0.08, which reads back as 4.8: rounding gives 5,
  // cutting off would give 4.
  for (int units = 0; units <= 60; ++units) {
    std::snprintf(line, sizeof line, "extensions onerep %4.2f", units / 60.0);
    RunCaptured(line);
    // ASSERT stops at the first value that fails, where EXPECT could report dozens of failures
    // with the same cause.
    ASSERT_EQ(search::onerep_extension, units) << line;
  }
  // Hundredths have the same trouble: 0.29 * 100 comes out just below 29. Giving the trigger the
  // opposite sign tests both arguments over negative and positive values in one pass.
  for (int cp = -400; cp <= 400; ++cp) {
    std::snprintf(line, sizeof line, "learn %.2f %.2f", cp / 100.0, -cp / 100.0);
    RunCaptured(line);
    ASSERT_EQ(console::learning_cutoff, cp) << line;
    ASSERT_EQ(console::learning_trigger, -cp) << line;
  }
}

// Extensions take the nearest limit of the setting; a value beyond what a setting can hold, or no
// number at all, is refused and the setting keeps its value. None wraps round to the other end.
TEST_F(Settings, HugeValuesTakeTheNearestLimitOrAreRefused) {
  // Some inputs fit an int until they are scaled: 50000000 plies * 60 and 30000000 pawns * 100 are
  // both 3000000000, above the int maximum of 2147483647. The rows build on each other.
  // "extensions mate 5000000000" expects the 0 stored by the row before it, which shows a refusal,
  // since taking the nearest limit would give 60. The learn rows keep 33 and -200 until "learn 99
  // -99" is accepted.
  const struct {
    const char* line;
    std::function<long long()> value;
    long long expected;
  } cases[] = {
      {"extensions check 50000000", [] { return search::check_extension; }, 60},
      {"extensions check 1e300", [] { return search::check_extension; }, 60},
      {"extensions mate -50000000", [] { return search::mate_extension; }, 0},
      {"extensions mate 5000000000", [] { return search::mate_extension; }, 0},
      {"learn 30000000 -30000000", [] { return console::learning_cutoff; }, 33},
      {"learn 30000000 -30000000", [] { return console::learning_trigger; }, -200},
      {"learn 1e300 0", [] { return console::learning_cutoff; }, 33},
      {"learn 1.5 -2", [] { return console::learning_trigger; }, -200},
      {"learn 99 -99", [] { return console::learning_trigger; }, -9900},
  };
  for (const auto& c : cases) {
    RunCaptured(c.line);
    EXPECT_EQ(c.value(), c.expected) << c.line;
  }
}

// A word that is no number, or a number the setting can't hold, is refused with a message that
// says which, and the setting keeps its value. Start-up, personality and command files run the
// same handlers.
TEST_F(Settings, NumbersThatAreNoNumbersOrOutOfRangeAreRefusedAndTheSettingKept) {
  // Several rows put a valid argument before the bad one, as in "level 40 5 abc", and read the
  // setting the valid one would have changed: a line must be checked completely before any part is
  // stored. 99999999999 exceeds 32 bits and 9999999999999999999 exceeds even a signed 64-bit
  // integer, yet both must be reported as out of range. Rows whose getter returns a constant 0
  // check only the message and the result.
  const struct {
    const char* line;
    std::function<long long()> value;
    const char* said;  // "not" for no number, "range" for out of range
  } cases[] = {
      {"sd abc", [] { return search::depth_limit; }, "not"},
      {"sd 5x", [] { return search::depth_limit; }, "not"},
      {"sd -1", [] { return search::depth_limit; }, "range"},
      {"sd 99999999999", [] { return search::depth_limit; }, "range"},
      {"sd 9999999999999999999", [] { return search::depth_limit; }, "range"},
      {"sd -9999999999999999999", [] { return search::depth_limit; }, "range"},
      {"depth 1e3", [] { return search::depth_limit; }, "not"},
      {"st -1", [] { return search::fixed_search_time_cs; }, "range"},
      {"st 2.5.1", [] { return search::fixed_search_time_cs; }, "not"},
      {"st 99999999999", [] { return search::fixed_search_time_cs; }, "range"},
      {"sn -5", [] { return static_cast<long long>(search::node_limit); }, "range"},
      {"noise 12abc", [] { return static_cast<long long>(search::noise_level); }, "not"},
      {"drawscore 100000", [] { return search::draw_score; }, "range"},
      {"clock 400000", [] { return search::engine_clock_cs; }, "range"},
      {"clock 1:x", [] { return search::engine_clock_cs; }, "not"},
      {"clock 10 400000", [] { return search::opponent_clock_cs; }, "range"},
      {"settc 40 1 400000", [] { return search::engine_clock_cs; }, "range"},
      {"settc x 1 1", [] { return search::moves_to_next_control; }, "not"},
      {"operator 30000000", [] { return search::operator_time_cs; }, "range"},
      {"surplus 400000", [] { return search::time_surplus_cs; }, "range"},
      {"timeleft 99999999999 99999999999", [] { return search::engine_clock_cs; }, "range"},
      {"otime 12q", [] { return search::opponent_clock_cs; }, "not"},
      {"level 40 5 abc", [] { return search::control_moves; }, "not"},
      {"level 40 400000 0", [] { return search::control_time_cs; }, "range"},
      {"time 40 400000", [] { return search::control_time_cs; }, "range"},
      {"usage 99999999999", [] { return search::usage_percent; }, "range"},
      {"mn 100000000", [] { return eval::move_number; }, "range"},
      {"mn -5", [] { return eval::move_number; }, "range"},
      {"mn 9999999999999999999", [] { return eval::move_number; }, "range"},
      {"ping 9999999999999999999", [] { return 0LL; }, "range"},
      {"reset 99999999999", [] { return eval::move_number; }, "range"},
      {"rating 99999999999 -99999999999", [] { return console::engine_rating; }, "range"},
      {"whisper 2147483647", [] { return console::kibitz_level; }, "range"},
      {"kibitz two", [] { return console::kibitz_level; }, "not"},
      {"resign 300", [] { return console::resign_threshold; }, "range"},
      {"learn 9", [] { return console::learning_flags; }, "range"},
      {"selective 2 x", [] { return search::null_reduction_min; }, "not"},
      {"extensions check 1p", [] { return search::check_extension; }, "not"},
      {"adaptive 1x 1M 2M 16K 32K", [] { return static_cast<long long>(console::adaptive_nps); }, "not"},
      {"store abc", [] { return 0LL; }, "not"},
      {"evaluation 1 2147483647", [] { return eval::pawn_value; }, "range"},
      {"evaluation 1 12x", [] { return eval::pawn_value; }, "not"},
      {"evaluation 36 0 1 2 3 4 5 6 7 99999", [] { return eval::isolated_pawn_penalty[1]; }, "range"},
  };
  for (const auto& c : cases) {
    // The value is read before each row, so no row depends on a particular starting value, only on
    // the line leaving it alone.
    const long long before = c.value();
    int result = 0;
    const std::string out = RunCaptured(c.line, &result);
    EXPECT_EQ(result, 1) << c.line;
    EXPECT_EQ(c.value(), before) << c.line;
    const bool not_a_number = std::string(c.said) == "not";
    EXPECT_NE(out.find(not_a_number ? "is not a number" : "is out of range"), std::string::npos) << c.line << ": " << out;
    EXPECT_NE(out.find("nothing changed"), std::string::npos) << c.line << ": " << out;
  }
  // The move number can't be set past what a game holds, so the game record stays short.
  EXPECT_EQ(RunCaptured("mn 6000"), "move number set to 6000\n");
  // One past the accepted 6000 is refused, and the message names both limits.
  EXPECT_NE(RunCaptured("mn 6001").find("out of range (1 to 6000)"), std::string::npos);
}

// A setting word without its argument prints its usage line and then the value it holds.
TEST_F(Settings, SettingWordsWithoutAnArgumentShowTheirValue) {
  // These four lines give the settings known values for the table below to show. "sd" and "depth"
  // print the same depth, and a time of 2.5 comes back with two decimals as 2.50. The 1M of the
  // cache row is not set here, so it depends on the cache size the test starts with.
  RunCaptured("sd 7");
  RunCaptured("st 2.5");
  RunCaptured("sn 5000");
  RunCaptured("ponder off");
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"sd", "usage:  sd <depth>\nsearch depth is 7.\n"},
      {"depth", "usage:  depth <n>\nsearch depth is 7.\n"},
      {"st", "usage:  st <time>\nsearch time is 2.50.\n"},
      {"sn", "usage:  sn <nodes>\nsearch nodes is 5000.\n"},
      {"cache", "usage:  cache <size>\nEGTB cache memory =    1M bytes.\n"},
      {"ponder", "usage:  ponder off|on|<move>\npondering is disabled.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunCaptured(c.line), c.answer) << c.line;
}

// The answers are compared whole, so the usage line and any value after it must match exactly. The
// words on and off are matched by case, hence "On" gets the usage line. The value lines rely on
// the settings the fixture restores: 180 and 240 appear as 2/3, the noise level as 100000.
TEST_F(Settings, WrongArgumentCountsChangeNothing) {
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"adaptive 100K 1M 16M", "usage:  adaptive NPS min max\n"},
      {"adaptive 100K 1M 16M 64K 2M 9", "usage:  adaptive NPS min max\n"},
      {"asymmetry maybe", "usage:  asymmetry on|off\n"},
      {"swindle On", "usage:  swindle on|off\n"},
      {"learn 1 2 3", "usage:  learn <n> | learn <cutoff> <trigger>\n"},
      {"trace", "Sorry, but I can't display traces unless compiled with -DTRACE\nusage:  trace <depth>\ntrace=0\n"},
      {"drawscore 1 2", "usage:  drawscore <n>\n"},
      {"noise", "usage:  noise <n>\nnoise level set to 100000.\n"},
      {"selective 1", "usage: selective min max\nnull depth set to 2/3 (min/max)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunCaptured(c.line), c.answer) << c.line;
  // A wrong count must not store the arguments that were readable. "adaptive 100K 1M 16M" must
  // leave the speed at 0, because any other value would switch adaptive sizing on.
  EXPECT_EQ(console::adaptive_nps, 0u);
  EXPECT_EQ(eval::asymmetry_enabled, 1);
  EXPECT_EQ(search::swindle_enabled, 1);
  EXPECT_EQ(console::learning_flags, 7);
  EXPECT_EQ(console::learning_cutoff, 33);
  EXPECT_EQ(search::draw_score, 1);
  EXPECT_EQ(search::null_reduction_min, 180);
}

// "level" sizes both tables from the estimated speed once "adaptive" is set; the bounds make the
// result independent of the time the clock allots.
TEST_F(Settings, LevelSizesTheTablesWithinTheAdaptiveBounds) {
  // The rounding to a power of two can leave the table smaller than its own lower bound: 1M gives
  // 16384 buckets, only 768K. The share passed on to the pawn table is then below zero and has to
  // be held at the pawn minimum.
  const struct {
    const char* adaptive;
    std::uint64_t buckets, pawn_entries;
  } cases[] = {
      // Too slow to fill the least size: both tables at their least (1M / 48 -> 16384 buckets,
      // 786432 bytes below the least, so the pawn table takes its least, 32K / 24 -> 1024).
      {"adaptive 1 1M 2M 32K 64K", 16384, 1024},
      // So fast that the most is taken: 2M / 48 -> 32768 buckets (1.5M), halfway between the
      // bounds, so the pawn table is 48K / 24 -> 2048 entries.
      {"adaptive 1000M 1M 2M 32K 64K", 32768, 2048},
      // Equal bounds give no proportion: the pawn table takes its least.
      {"adaptive 1000M 1M 1M 32K 64K", 16384, 1024},
  };
  for (const auto& c : cases) {
    RunCaptured(c.adaptive);
    // Only this line resizes the tables; the "adaptive" line before it just records the speed and
    // the bounds.
    const std::string out = RunCaptured("level 40 40 0");
    EXPECT_TRUE(Contains(out, "hash table memory =")) << c.adaptive << ": " << out;
    EXPECT_TRUE(Contains(out, "pawn hash table memory =")) << c.adaptive << ": " << out;
    EXPECT_EQ(search::trans_table_buckets, c.buckets) << c.adaptive;
    EXPECT_EQ(eval::pawn_hash_entries, c.pawn_entries) << c.adaptive;
  }
  // Off again: "level" leaves the tables as they are.
  RunCaptured("adaptive 0 1M 2M 32K 64K");
  // 96K gives 2048 buckets, far below the 16384 that the 1M lower bound would produce, so any
  // resizing by the next "level" would be visible in the count.
  RunCaptured("hash 96K");
  const std::string out = RunCaptured("level 40 40 0");
  // The text searched for is also part of "pawn hash table memory", so this one check rules out a
  // report for either table.
  EXPECT_FALSE(Contains(out, "hash table memory")) << out;
  EXPECT_EQ(search::trans_table_buckets, 2048u);
}

}  // namespace
