// The plug-in driven through the test host as the host application drives it: exports, lifecycle,
// options and searches end to end, with every callback recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host_system.h"
#include "test_host.h"

namespace {

using testhost::Engine;
using testhost::Message;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class PluginHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(testhost::LoadPlugin(&error)) << error;
    testhost::ClearMessages();
  }
  void TearDown() override {
    if (Engine().Eng5 && Engine().Eng5()) Engine().Eng2();
  }
  // A fixed-depth search (mode 2).
  static plugin::HostSearchRequest DepthRequest(const std::string& fen, int depth, int lines = 1) {
    plugin::HostSearchRequest r = testhost::MakeRequest(fen);
    r.mode = 2;
    r.depth = static_cast<std::int16_t>(depth);
    r.lines_wanted = static_cast<std::int16_t>(lines);
    return r;
  }
  static std::vector<Message> OfCode(int code) {
    std::vector<Message> out;
    for (const Message& m : testhost::Messages())
      if (m.code == code) out.push_back(m);
    return out;
  }
  // A refused request still begins and ends for the host: the search's start, then a line without
  // moves, and nothing else.
  static void ExpectRefused(const std::string& what) {
    const std::vector<Message> messages = testhost::Messages();
    ASSERT_EQ(messages.size(), 2u) << what;
    EXPECT_EQ(messages[0].code, plugin::HOST_MSG_SEARCH_START) << what;
    EXPECT_EQ(messages[1].code, plugin::HOST_MSG_LINE) << what;
    EXPECT_EQ(messages[1].move_count, 0) << what;
  }
  // The first move of the last main line, which must be one of White's twenty first moves.
  static bool EndsWithAFirstMove(const std::string& what) {
    const auto lines = OfCode(plugin::HOST_MSG_LINE);
    if (lines.empty() || lines.back().move_count < 1) {
      ADD_FAILURE() << what << ": no move";
      return false;
    }
    const plugin::HostMove m = lines.back().first_move;
    const int from_file = m.from / 8, from_rank = m.from % 8, to_file = m.to / 8, to_rank = m.to % 8;
    const bool pawn = from_rank == 1 && from_file == to_file && (to_rank == 2 || to_rank == 3);
    const bool knight = from_rank == 0 && (from_file == 1 || from_file == 6) && to_rank == 2 &&
                        (to_file == from_file - 1 || to_file == from_file + 1);
    EXPECT_TRUE(pawn || knight) << what << ": " << int(m.from) << "-" << int(m.to);
    return pawn || knight;
  }
};

TEST_F(PluginHost, ExportsAndConstants) {
  EXPECT_FALSE(testhost::ExportExists("Eng16"));
  EXPECT_FALSE(testhost::ExportExists("Eng17"));
  EXPECT_FALSE(testhost::ExportExists("Eng18"));
  EXPECT_STREQ(Engine().Eng7(), "Talvek 19.19");
  EXPECT_NE(Engine().Eng6(), nullptr);
  EXPECT_EQ(Engine().Eng8(), 2400);
  EXPECT_EQ(Engine().Eng12(), 41040);
  EXPECT_EQ(Engine().Eng19(3), nullptr);
  void* logo = Engine().Eng19(1);
  EXPECT_NE(logo, nullptr);
  EXPECT_EQ(Engine().Eng19(2), logo);
  EXPECT_EQ(Engine().Eng19(1), logo);
}

TEST_F(PluginHost, LifecycleAndMemoryReport) {
  EXPECT_EQ(Engine().Eng2(), 0) << "shut-down before initialisation";
  EXPECT_EQ(Engine().Eng5(), 0);
  ASSERT_EQ(testhost::Initialise(65536), 0);
  // The report counts the tables actually made, not the grant: 786432 entries in each of the two
  // tables at 72 bytes a pair come to 55296 KB.
  EXPECT_EQ(testhost::HostRecords().memory.hash_kb, 55296);
  EXPECT_EQ(Engine().Eng5(), 1);
  EXPECT_EQ(Engine().Eng4(), 0);
  EXPECT_EQ(testhost::Initialise(100), 1) << "a second initialisation is refused";
  EXPECT_EQ(testhost::HostRecords().memory.hash_kb, 55296) << "and changes nothing";
  EXPECT_EQ(Engine().Eng2(), 1);
  EXPECT_EQ(Engine().Eng5(), 0);
  ASSERT_EQ(testhost::Initialise(100), 0) << "after shut-down a new initialisation works";
  // A grant below the smallest tables is raised to them: 12288 entries each, 864 KB, more than the
  // 100 KB asked for.
  EXPECT_EQ(testhost::HostRecords().memory.hash_kb, 864);
  EXPECT_EQ(Engine().Eng2(), 1);
  ASSERT_EQ(testhost::Initialise(100, false), 0) << "the memory report is optional";
}

TEST_F(PluginHost, OptionBlockRoundTrip) {
  ASSERT_EQ(testhost::Initialise(1024), 0);
  plugin::HostOptionBlock* own = Engine().Eng13();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->size, 28u);
  EXPECT_EQ(own->count, 5u);
  EXPECT_EQ(own->host_words[0], 0x0808u);
  EXPECT_EQ(own->host_words[2], 0x1010u);
  // An address is resolved together with the structure that holds it: the block for its first
  // record, the record for its name.
  auto* options = static_cast<plugin::HostOption*>(plugin::ResolveHostAddress(own->first, own));
  EXPECT_STREQ(static_cast<const char*>(plugin::ResolveHostAddress(options[3].name, &options[3])), "Contempt value");
  // The length includes the terminating zero: 14 characters and one more make 15.
  EXPECT_EQ(options[3].name_length, sizeof "Contempt value");

  // The host's copy of the block, laid out as the host lays it out.
  plugin::OptionStorage host{};
  host.block = *own;
  for (int i = 0; i < 5; i++) host.options[i] = options[i];
  // The copied block still refers to the plug-in's records. Without this step the edits to
  // host.options below would never be read.
  plugin::StoreHostAddress(&host.block.first, &host.block, &host.options[0]);
  EXPECT_EQ(Engine().Eng14(&host.block), 200) << "all values at their defaults";
  EXPECT_EQ(Engine().Eng14(nullptr), 0);
  host.options[1].current = 1;   // futility on
  // One call carries a good record and a bad one: the wrong type costs record 3 its new value,
  // while record 1 is still taken.
  host.options[3].type = 1;      // not the option's type: ignored
  host.options[3].current = 50;
  EXPECT_EQ(Engine().Eng14(&host.block), 200);
  EXPECT_EQ(options[1].current, 1);
  EXPECT_EQ(options[1].changed, 1u);
  EXPECT_EQ(options[3].current, 0);
  EXPECT_EQ(options[3].changed, 0u);

  // Counts written into the plug-in's own block or beyond the host's records read no more options
  // than exist; fields of the plug-in's own records that the host overwrote are the plug-in's again.
  own->count = 0xFFFFFFFFu;
  options[0].type = 7;  // would copy a value through the record's "address"
  EXPECT_EQ(Engine().Eng14(own), 200);
  EXPECT_EQ(own->count, 5u);
  EXPECT_EQ(options[0].type, 1u);
  EXPECT_EQ(options[1].current, 1) << "the values stay";
  host.block.count = 0xFFFFFFFFu;
  host.options[2].current = 0;  // asymmetry off
  EXPECT_EQ(Engine().Eng14(&host.block), 200);
  EXPECT_EQ(options[2].current, 0);
  EXPECT_EQ(options[2].changed, 1u);
}

// Requests the engine could not honour before: a board no game can reach is refused, and a fixed
// depth of 0 is one iteration.
TEST_F(PluginHost, UnreachableBoardsAndDepthZero) {
  ASSERT_EQ(testhost::Initialise(1024), 0);
  for (const char* fen : {"qqqqkqqq/qqqqqqqq/qqqqqqqq/qqqqqqqq/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQKQQQ w - -",
                          "nnnnknnn/nnnnnnnn/bbbbbbbb/bbbbbbb1/8/8/8/4K3 w - -",
                          "4k3/8/8/8/8/8/PPPPPPPP/P3K3 w - -", "4k3/8/8/8/8/8/8/4K2P w - -",
                          "4k3/8/8/8/8/8/8/4KK2 w - -", "8/8/8/8/8/8/8/4K3 w - -",
                          "4k3/8/8/8/8/8/8/4R1K1 w - -"}) {
    testhost::ClearMessages();
    plugin::HostSearchRequest r = testhost::MakeRequest(fen);
    r.seconds = 2;
    Engine().Eng9(&r);
    ExpectRefused(fen);
  }
  testhost::ClearMessages();
  auto r = DepthRequest("", 0);
  Engine().Eng9(&r);
  EXPECT_EQ(OfCode(plugin::HOST_MSG_DEPTH).size(), 1u);
  EXPECT_FALSE(OfCode(plugin::HOST_MSG_LINE).empty());
  testhost::ClearMessages();
  r = DepthRequest("", -4);
  Engine().Eng9(&r);
  EXPECT_EQ(OfCode(plugin::HOST_MSG_DEPTH).size(), 1u);
}

TEST_F(PluginHost, MateInOneIsReportedAsMate) {
  ASSERT_EQ(testhost::Initialise(4096), 0);
  // Ra8 mates because Black's own pawns hold f7, g7 and h7. Kind 2 marks a mate score, whose value
  // counts moves: 1 here.
  const auto r = DepthRequest("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 3);
  Engine().Eng9(&r);
  const auto lines = OfCode(plugin::HOST_MSG_LINE);
  ASSERT_FALSE(lines.empty());
  const Message& last = lines.back();
  EXPECT_EQ(last.kind, 2);
  EXPECT_EQ(last.value, 1);
  // Host squares run up the files, file times 8 plus rank, both from zero: a1 is 0 and a8 is 7.
  EXPECT_EQ(last.first_move.from, 0);  // a1
  EXPECT_EQ(last.first_move.to, 7);    // a8
  ASSERT_FALSE(OfCode(plugin::HOST_MSG_SEARCH_START).empty());
  EXPECT_EQ(testhost::Messages().front().code, plugin::HOST_MSG_SEARCH_START);
  for (const Message& m : testhost::Messages()) {
    EXPECT_EQ(m.thread, std::this_thread::get_id()) << "only the searching host thread reports";
    EXPECT_EQ(m.word_10, 0x1010u);
    EXPECT_EQ(m.word_08, 0x0808u);
  }
}

TEST_F(PluginHost, FixedDepthSendsEveryDepth) {
  ASSERT_EQ(testhost::Initialise(4096), 0);
  const auto r = DepthRequest("", 7);
  Engine().Eng9(&r);
  const auto depths = OfCode(plugin::HOST_MSG_DEPTH);
  ASSERT_EQ(depths.size(), 7u);
  for (int i = 0; i < 7; i++) EXPECT_EQ(depths[i].depth, i + 1);
  // Current moves and statistics only once the depth shown passed 5.
  bool deep = false;
  // The messages are replayed in order, so the flag follows the latest depth message: false
  // through depth 5, true from depth 6 on.
  for (const Message& m : testhost::Messages()) {
    if (m.code == plugin::HOST_MSG_DEPTH) deep = m.depth > 5;
    if (m.code == plugin::HOST_MSG_CURRENT_MOVE || m.code == plugin::HOST_MSG_STATISTICS) {
      EXPECT_TRUE(deep);
    }
  }
  EXPECT_EQ(Engine().Eng15(), 0);
}

TEST_F(PluginHost, RefusesIllegalHostMoves) {
  ASSERT_EQ(testhost::Initialise(1024), 0);
  for (const std::vector<std::string>& moves :
       {std::vector<std::string>{"e2e5"}, std::vector<std::string>{"e2e4", "e2e4"}, std::vector<std::string>{"e1g1"}}) {
    testhost::ClearMessages();
    plugin::HostSearchRequest r = testhost::MakeRequest("", moves);
    r.mode = 2;
    r.depth = 2;
    Engine().Eng9(&r);
    ExpectRefused(moves.back());
  }
  // Square codes beyond the board.
  for (const plugin::HostMove bad : {plugin::HostMove{64, 2, 0, 0}, plugin::HostMove{12, 200, 0, 0}}) {
    testhost::ClearMessages();
    plugin::HostSearchRequest r = testhost::MakeRequest("", {"e2e4"});
    r.moves[1] = bad;
    r.move_count = 2;
    r.mode = 2;
    r.depth = 2;
    Engine().Eng9(&r);
    ExpectRefused("square codes " + std::to_string(bad.from) + " " + std::to_string(bad.to));
  }
  plugin::HostSearchRequest r = testhost::MakeRequest("", {"e2e4", "e7e5", "g1f3"});
  r.mode = 2;
  r.depth = 2;
  for (const int count : {600, -1}) {  // more than the record holds, and fewer than none
    testhost::ClearMessages();
    r.move_count = static_cast<std::int16_t>(count);
    Engine().Eng9(&r);
    ExpectRefused("move count " + std::to_string(count));
  }
  testhost::ClearMessages();
  r.move_count = 3;
  Engine().Eng9(&r);
  EXPECT_FALSE(OfCode(plugin::HOST_MSG_LINE).empty());
  EXPECT_GT(OfCode(plugin::HOST_MSG_LINE).back().move_count, 0);
}

// Whatever the clock fields of a timed request hold, the time never cuts the first two iterations
// short, and the host gets a legal move.
TEST_F(PluginHost, EveryTimedRequestYieldsAMove) {
  ASSERT_EQ(testhost::Initialise(4096), 0);
  struct Clock {
    int seconds, increment, moves_to_go, lines;
  } clocks[] = {
      {10, 0, -3, 1},     {10, 0, -32768, 1}, {10, 0, -3, 3},     {2, 0, 0, 1},  {2, 0, 1, 1},
      {0, 0, 32767, 1},   {-100, 0, 32767, 1}, {10, -5, 32767, 1}, {0, -100, 40, 1},
      {1, -2000000000, -1, 1},
  };
  for (const Clock& c : clocks) {
    const std::string what = std::to_string(c.seconds) + " s, increment " + std::to_string(c.increment) +
                             ", moves to go " + std::to_string(c.moves_to_go) + ", lines " + std::to_string(c.lines);
    testhost::ClearMessages();
    plugin::HostSearchRequest r = testhost::MakeRequest("");
    r.mode = 0;
    r.seconds = c.seconds;
    r.increment = c.increment;
    r.moves_to_go = static_cast<std::int16_t>(c.moves_to_go);
    r.lines_wanted = static_cast<std::int16_t>(c.lines);
    Engine().Eng9(&r);
    Engine().Eng15();
    EndsWithAFirstMove(what);
  }
}

// Whatever the host grants, Eng1 succeeds, the memory report says what the tables really took and
// the engine plays. A 64-bit process takes every grant whole that the machine has the memory for; in
// a 32-bit one (2 GB of address space) a grant whose tables cannot be had gets smaller ones. Where
// the machine has less memory than a grant's whole tables, the address space is held to what it
// has while Eng1 runs, so that the plug-in finds the large tables refused there, as a host with that
// little memory would, rather than filling more memory than there is. The sanitizer builds leave out
// the grants of more than 256 MB of tables: their shadow memory alone would be more than a test may
// take.
TEST_F(PluginHost, HashGrantsOfEverySize) {
  struct Grant {
    std::uint32_t kb;
    int whole_kb;  // the report when the tables are taken whole
  } grants[] = {
      {0xFFFFFFFBu, 3538944},  // -5
      {0, 864},
      {1, 864},
      {65536, 55296},
      {2555903, 1769472},  // the largest that a 32-bit build used to take
      {2555904, 2555904},  // the first that ended the host
      {4194304, 3538944},
      {0xFFFFFFFFu, 3538944},
  };
  // Besides the tables, the search blocks and the search's threads need memory of their own.
  constexpr std::uint64_t kBesideTables = 256ull << 20;
  for (const Grant& g : grants) {
    if (kSanitized && g.whole_kb > 262144) continue;
    const std::string what = std::to_string(g.kb) + " KB";
    testhost::ClearMessages();
    const std::uint64_t room = testhost::system::MemoryRoom();
    const std::uint64_t table_room = room > kBesideTables ? room - kBesideTables : 0;
    const bool fits = static_cast<std::uint64_t>(g.whole_kb) * 1024 <= table_room;
    const bool held = !fits && testhost::system::HoldAddressSpace(table_room);
    if (!fits && !held && sizeof(void*) == 8) {
      std::printf("[ NOTE     ] %s: %llu MB of memory here, too little for the whole tables, and no hold; not run\n",
                  what.c_str(), static_cast<unsigned long long>(room >> 20));
      continue;
    }
    const int initialised = testhost::Initialise(g.kb);
    testhost::system::ReleaseAddressSpace();
    ASSERT_EQ(initialised, 0) << what;
    const int kb = testhost::HostRecords().memory.hash_kb;
    if (fits && (sizeof(void*) == 8 || g.whole_kb <= 65536)) {
      EXPECT_EQ(kb, g.whole_kb) << what;
    } else {
      EXPECT_LE(kb, g.whole_kb) << what;
      EXPECT_GE(kb, 864) << what << ": the smaller tables";
    }
    if (held) {
      EXPECT_LT(kb, g.whole_kb) << what << ": the whole tables were had beyond the memory there is";
      EXPECT_LE(static_cast<std::uint64_t>(kb) * 1024, room) << what << ": more tables than the memory there is";
    }
    const auto r = DepthRequest("", 3);
    Engine().Eng9(&r);
    EndsWithAFirstMove(what);
    EXPECT_EQ(Engine().Eng2(), 1);
  }
}

TEST_F(PluginHost, InfiniteSearchStopsOnEng3) {
  ASSERT_EQ(testhost::Initialise(4096), 0);
  plugin::HostSearchRequest r = testhost::MakeRequest("");
  // Mode 4 has no depth or time to end it, so the search needs a thread of its own while this one
  // waits and then stops it.
  r.mode = 4;
  std::thread search([&] { Engine().Eng9(&r); });
  EXPECT_TRUE(testhost::WaitFor([](const Message& m) { return m.code == plugin::HOST_MSG_DEPTH && m.depth >= 4; }));
  EXPECT_EQ(Engine().Eng4(), 1);
  Engine().Eng3();
  // Taken once Eng3 has returned but before the join, so the comparison covers just what arrives
  // while the search winds down.
  const std::size_t at_stop = testhost::MessageCount();
  search.join();
  EXPECT_LE(testhost::MessageCount(), at_stop + 1) << "at most a message already on its way";
  EXPECT_EQ(Engine().Eng4(), 0);
}

// A host that waits for Eng4 to say that the search runs and then stops it at once: the stop is
// kept however soon it comes, and the search, which would otherwise never end, returns. The race
// is run many times from one searching host thread; a round whose stop was lost is ended by a
// second stop, so that the test ends.
TEST_F(PluginHost, StopSentAsSoonAsEng4AnswersOneEndsAnInfiniteSearch) {
  ASSERT_EQ(testhost::Initialise(1024), 0);
  // One processor: the race lies in the search call's set-up, and rounds without workers are short.
  const plugin::HostOptionBlock* own = Engine().Eng13();
  plugin::OptionStorage host{};
  host.block = *own;
  for (int i = 0; i < 5; i++) host.options[i] = static_cast<const plugin::HostOption*>(plugin::ResolveHostAddress(own->first, own))[i];
  plugin::StoreHostAddress(&host.block.first, &host.block, &host.options[0]);
  host.options[4].current = 1;
  ASSERT_EQ(Engine().Eng14(&host.block), 200);
  plugin::HostSearchRequest r = testhost::MakeRequest("");
  r.mode = 4;

  std::atomic<int> asked{0}, answered{0};
  std::atomic<bool> leave{false};
  std::thread searcher([&] {
    for (int done = 0;;) {
      while (asked.load() == done && !leave.load()) std::this_thread::yield();
      if (asked.load() == done) return;
      Engine().Eng9(&r);
      answered.store(++done);
    }
  });
  const auto patience = std::chrono::seconds(30);
  // Waits, at most the patience, for the condition; true when it held.
  auto wait_for = [&](auto holds) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
      for (int i = 0; i < 4096; i++)
        if (holds()) return true;
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::yield();
    }
  };
  constexpr int kRounds = kSanitized ? 5000 : 50000;  // a sanitizer makes each round far slower
  int round = 0;
  bool running = true, ended = true;
  for (; round < kRounds && running && ended; round++) {
    testhost::ClearMessages();
    asked.store(round + 1);
    // As tight as a host's loop can be, so that the stop comes right after the flag is raised.
    running = wait_for([&] { return Engine().Eng4() == 1; });
    Engine().Eng3();
    ended = wait_for([&] { return answered.load() == round + 1; });
    if (!ended) {
      Engine().Eng3();
      wait_for([&] { return answered.load() == round + 1; });
    }
    Engine().Eng15();
  }
  leave.store(true);
  searcher.join();
  EXPECT_TRUE(running) << "round " << round << " of " << kRounds << ": Eng4 never answered 1";
  EXPECT_TRUE(ended) << "round " << round << " of " << kRounds << ": the stop sent as soon as Eng4 answered 1 was lost";
  EXPECT_EQ(Engine().Eng4(), 0);
}

TEST_F(PluginHost, EveryProcessorSearchesAndEveryWorkerLeavesBeforeEng9Returns) {
  ASSERT_EQ(testhost::Initialise(4096), 0);
  // Record 4 holds the number of processors to search with.
  const plugin::HostOption& processors =
      static_cast<const plugin::HostOption*>(plugin::ResolveHostAddress(Engine().Eng13()->first, Engine().Eng13()))[4];
  const int wanted = processors.current;
  ASSERT_EQ(wanted, processors.maximum) << "the default uses every processor the plug-in may";
  // Counted before the searching thread exists, so that thread is part of the increase.
  const int before = testhost::system::ThreadCount();
  plugin::HostSearchRequest r = testhost::MakeRequest("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  r.mode = 4;
  std::thread::id searcher;
  std::thread search([&] {
    // Written by the searching thread and read only after the join, so it needs no lock.
    searcher = std::this_thread::get_id();
    Engine().Eng9(&r);
  });
  EXPECT_TRUE(testhost::WaitFor([](const Message& m) { return m.code == plugin::HOST_MSG_DEPTH && m.depth >= 3; }));
  // With four processors wanted, that is the searching thread and three workers, four more than
  // before.
  EXPECT_EQ(testhost::system::ThreadCount(), before + wanted) << "the host's searching thread and a worker per further processor";
  Engine().Eng3();
  search.join();
  EXPECT_EQ(testhost::system::ThreadCount(), before) << "no worker outlives the search";
  for (const Message& m : testhost::Messages()) EXPECT_EQ(m.thread, searcher) << "only the searching host thread reports";
}

TEST_F(PluginHost, PonderSearchEndsByTimeAfterPonderHit) {
  ASSERT_EQ(testhost::Initialise(4096), 0);
  plugin::HostSearchRequest r = testhost::MakeRequest("");
  r.ponder = 2;
  r.seconds = 2;
  std::thread search([&] { Engine().Eng9(&r); });
  // Waiting for depth 3 makes sure that the ponder hit reaches a running search and not one that
  // is still starting.
  EXPECT_TRUE(testhost::WaitFor([](const Message& m) { return m.code == plugin::HOST_MSG_DEPTH && m.depth >= 3; }));
  EXPECT_EQ(Engine().Eng10(), 1);
  // Nothing calls Eng3 here: if the hit did not bring the time limit into force, this join would
  // not return.
  search.join();  // ends by its own time allocation, without a stop
  EXPECT_EQ(Engine().Eng4(), 0);
  EXPECT_FALSE(OfCode(plugin::HOST_MSG_LINE).empty());
}

TEST_F(PluginHost, ThreeLinesHaveDistinctFirstMovesInOrder) {
  ASSERT_EQ(testhost::Initialise(4096), 0);
  const auto r = DepthRequest("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 5, 3);
  Engine().Eng9(&r);
  const auto lines = OfCode(plugin::HOST_MSG_LINE);
  ASSERT_FALSE(lines.empty());
  const Message& last = lines.back();
  ASSERT_EQ(last.line_count, 3);
  std::set<int> firsts;
  // Squares are below 64, so each pair gives its own number: e2e4, host squares 33 and 35, becomes
  // 33 * 64 + 35 = 2147. Two lines with the same first move would shrink the set.
  for (const plugin::HostMove& m : last.line_first_moves) firsts.insert(m.from * 64 + m.to);
  EXPECT_EQ(firsts.size(), 3u);
  // Values compare only between ordinary scores. A mate in one has the value 1 and would look
  // worse than an ordinary 25.
  for (int i = 1; i < 3; i++)
    if (last.line_kinds[i] == 1 && last.line_kinds[i - 1] == 1) {
      EXPECT_GE(last.line_values[i - 1], last.line_values[i]);
    }
  EXPECT_EQ(last.first_move.from, last.line_first_moves[0].from);
}

TEST_F(PluginHost, WantedLinesAreClamped) {
  ASSERT_EQ(testhost::Initialise(1024), 0);
  // The start position has 16 pawn moves and 4 knight moves, so 500 wanted lines come down to 20.
  const auto r = DepthRequest("", 2, 500);
  Engine().Eng9(&r);
  const auto lines = OfCode(plugin::HOST_MSG_LINE);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().line_count, 20) << "every root move of the start position, no more";
}

// The default "Use processors" value: the processors the plug-in may use, at most four.
int SearchProcessors() {
  const auto* options = static_cast<const plugin::HostOption*>(plugin::ResolveHostAddress(Engine().Eng13()->first, Engine().Eng13()));
  return options[4].current;
}

TEST_F(PluginHost, FourThreadSearchesReportOnlyFromTheSearchingThread) {
  ASSERT_EQ(testhost::Initialise(4096), 0);
  if (SearchProcessors() < 2) GTEST_SKIP() << "one processor: no worker threads to test";
  // The root is shared out to the workers only when the request has played two moves since its
  // position, so each case plays two. After ...Qb3 Re8+ Black has two moves, Rxe8 and Bf8, with
  // queens on the board; after 1.e4 e5 White has 29, of which the workers take many.
  struct Case {
    const char* fen;
    std::vector<std::string> moves;
    int root_moves;
    // Both depths lie beyond 5, because current moves are reported only past that depth and the
    // test needs at least one of them.
    int depth;
  };
  const std::vector<Case> cases = {
      {"r5k1/5ppp/8/8/8/b7/1q3PPP/3QR1K1 b - - 0 1", {"b2b3", "e1e8"}, 2, 10},
      {"", {"e2e4", "e7e5"}, 29, 9},
  };
  for (const Case& c : cases) {
    testhost::ClearMessages();
    plugin::HostSearchRequest r = testhost::MakeRequest(c.fen, c.moves);
    r.mode = 2;
    r.depth = static_cast<std::int16_t>(c.depth);
    std::thread::id searcher;
    // The search lowers the priority of the thread that calls Eng9, so it gets one that ends with
    // the case. Its id is also what each message's sender is compared with.
    std::thread search([&] {
      searcher = std::this_thread::get_id();
      Engine().Eng9(&r);
    });
    search.join();
    Engine().Eng15();
    int from_workers = 0, current_moves = 0;
    for (const Message& m : testhost::Messages()) {
      if (m.thread != searcher) from_workers++;
      if (m.code == plugin::HOST_MSG_CURRENT_MOVE) {
        current_moves++;
        // The count is the number of legal root moves, so it stays the same for every current move
        // of a case, whichever thread searches it.
        EXPECT_EQ(m.count, c.root_moves) << c.moves.back();
      }
    }
    EXPECT_EQ(from_workers, 0) << "messages sent from a worker thread after " << c.moves.back();
    EXPECT_GT(current_moves, 0) << c.moves.back();
    EXPECT_EQ(OfCode(plugin::HOST_MSG_DEPTH).size(), static_cast<std::size_t>(c.depth)) << c.moves.back();
    EXPECT_FALSE(OfCode(plugin::HOST_MSG_LINE).empty()) << c.moves.back();
  }
}

TEST_F(PluginHost, SearchWithWorkersLowersTheHostThreadOnceBelowNormal) {
  ASSERT_EQ(testhost::Initialise(4096), 0);
  if (SearchProcessors() < 2) GTEST_SKIP() << "one processor: no worker threads are started";
  const auto r = DepthRequest("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 5);
  int after_first = 0, after_second = 0;
  // A thread of the host's own, which starts at its normal priority.
  std::thread search([&] {
    Engine().Eng9(&r);
    // ThreadPriority answers for the calling thread, so it must be read here and not after the
    // join.
    after_first = testhost::system::ThreadPriority();
    Engine().Eng15();
    Engine().Eng9(&r);
    after_second = testhost::system::ThreadPriority();
  });
  search.join();
  // On Linux with a starting nice value of 0 both readings are -1; lowering again on the second
  // search would give -2.
  EXPECT_EQ(after_first, testhost::system::BelowNormalPriority());
  EXPECT_EQ(after_second, after_first) << "a second search lowers it no further";
}

TEST_F(PluginHost, NothingIsWrittenToTheHostsOutput) {
  // Capture starts before initialisation so that start-up is covered too. No ASSERT may stand
  // between the two capture calls: it would leave the test at once, with standard output still
  // pointing at the file. The result of Initialise is therefore kept and checked afterwards.
  testhost::system::BeginOutputCapture();
  const int initialised = testhost::Initialise(4096);
  const auto r = DepthRequest("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 6);
  if (initialised == 0) Engine().Eng9(&r);
  Engine().Eng15();
  // Shut down by hand so that its output is captured as well; TearDown then finds Eng5 at 0 and
  // does nothing.
  Engine().Eng2();
  const std::string output = testhost::system::EndOutputCapture();
  ASSERT_EQ(initialised, 0);
  EXPECT_EQ(output, "");
  EXPECT_FALSE(OfCode(plugin::HOST_MSG_LINE).empty());
}

// Tests that write the host's settings file, Vastrel.ini. On Windows it lies in the Windows folder,
// which every test process of the build's wine prefix reads: these tests run alone there (see
// CMakeLists.txt). Elsewhere it is read from the current folder, here the process's own.
class PluginSettingsFile : public PluginHost {
 protected:
  void SetUp() override {
    PluginHost::SetUp();
    previous_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(testhost::ProcessFolder());
    settings_ = testhost::system::SettingsFilePath("Vastrel.ini");
    tables_ = (std::filesystem::path(testhost::ProcessFolder()) / "tables").string();
    std::error_code ec;
    std::filesystem::remove_all(tables_, ec);
    std::filesystem::create_directories(tables_);
  }
  void TearDown() override {
    PluginHost::TearDown();
    std::error_code ec;
    std::filesystem::remove(settings_, ec);
    std::filesystem::current_path(previous_folder_, ec);
  }
  void WriteSettings(const std::string& cache_kb) {
    std::ofstream(settings_, std::ios::binary) << "[Tablebase]\r\nPath=" << tables_ << "\r\nCacheSizeKB=" << cache_kb
                                               << "\r\n";
  }
  void WriteTableFile(const std::string& name, std::size_t size, char fill) {
    std::ofstream(std::filesystem::path(tables_) / name, std::ios::binary) << std::string(size, fill);
  }
  // A king and queen against a king, stored plainly with a value for every position: the side with
  // the queen always wins. Where the tables are read, the search reports a mate score at once.
  void WriteQueenTables() {
    WriteTableFile("kqk.nbw", 25629, 1);
    WriteTableFile("kqk.nbb", 28644, -1);
  }
  // The score kind of the last main line of a short search of a king and queen against a king (far
  // from a mate the search alone could see): 2 (a mate) when the tables were read, 1 when not.
  int QueenEndingScoreKind() {
    testhost::ClearMessages();
    const auto r = DepthRequest("8/8/8/4k3/8/8/8/3QK3 w - - 0 1", 3);
    Engine().Eng9(&r);
    Engine().Eng15();
    const auto lines = OfCode(plugin::HOST_MSG_LINE);
    if (lines.empty() || lines.back().move_count < 1) return 0;
    return lines.back().kind;
  }
  std::filesystem::path previous_folder_;
  std::string settings_, tables_;
};

// Every cache size the settings file may hold: read as a number, allocated and given to the cache
// as the same number, or, where the process cannot hold it, no cache at all; the engine loads and
// plays either way.
TEST_F(PluginSettingsFile, TablebaseCacheOfEverySize) {
  WriteQueenTables();
  constexpr bool wide = sizeof(void*) == 8;
  struct Size {
    const char* kb;
    int cache;  // 1 the tables are read, 0 no cache, -1 either (the machine's memory decides)
  } sizes[] = {
      {"-5", 1},  // the smallest cache, 1 MB
      {"-4194304", 1},
      {"0", 1},
      {"1", 1},
      {"size", 1},
      {"2048", 1},
      {"4194303", wide ? -1 : 0},  // the largest that a 32-bit build survived: it cannot be had
      {"4194304", wide ? -1 : 0},  // the first that ended the host
      {"4294967295", wide ? -1 : 0},
      {"999999999999", 0},
      {"99999999999999999999999", 0},
  };
  for (const Size& s : sizes) {
    WriteSettings(s.kb);
    ASSERT_EQ(testhost::Initialise(4096), 0) << s.kb;
    const int kind = QueenEndingScoreKind();
    EXPECT_NE(kind, 0) << s.kb << ": no move";
    if (s.cache >= 0) {
      EXPECT_EQ(kind, s.cache ? 2 : 1) << "CacheSizeKB=" << s.kb;
    }
    EXPECT_EQ(Engine().Eng2(), 1) << s.kb;
  }
}

// Damaged and foreign table files are left out without a word on the host's output, and the sound
// tables beside them stay in use.
TEST_F(PluginSettingsFile, DamagedTableFilesAreLeftOutQuietly) {
  WriteQueenTables();
  WriteTableFile("krk.nbw.emd", 3000, 'z');  // no compressed table
  WriteTableFile("krk.nbb.emd", 8, 0);
  WriteTableFile("kbk.nbw", 100, 0);         // a plain table of the wrong size
  WriteSettings("2048");
  testhost::system::BeginOutputCapture();
  const int initialised = testhost::Initialise(4096);
  const int kind = initialised == 0 ? QueenEndingScoreKind() : 0;
  Engine().Eng2();
  const std::string output = testhost::system::EndOutputCapture();
  ASSERT_EQ(initialised, 0);
  EXPECT_EQ(output, "");
  EXPECT_EQ(kind, 2) << "the queen ending's tables are read";
}

TEST_F(PluginHost, LogoAndSplashDialogAreResourcesOfTheLibrary) {
  int width = 0, height = 0;
  // The answer is always false on Linux, so the test is skipped there.
  if (!testhost::system::DescribeBitmap(Engine().Eng19(1), &width, &height))
    GTEST_SKIP() << "this system keeps no resources in a library";
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 45);
  EXPECT_EQ(testhost::system::BitmapResourceBits(testhost::LoadedLibrary(), 102), 24);
  std::string texts;
  ASSERT_TRUE(testhost::system::DescribeDialog(testhost::LoadedLibrary(), 101, &width, &height, &texts));
  EXPECT_EQ(width, 115);
  EXPECT_EQ(height, 25);
  // The closing bar ties each text to the end of its run: a caption with a version after the name
  // would not match the first one.
  for (const char* text : {"Talvek|", "MS Sans Serif|", "Initializing Tablebases...|"})
    EXPECT_NE(texts.find(text), std::string::npos) << text << " in " << texts;
}

TEST_F(PluginHost, MatedAndStalemateRoots) {
  ASSERT_EQ(testhost::Initialise(1024), 0);
  // A root without legal moves still gets one line message, with no moves in it. Kind 2 tells the
  // host that Black is mated.
  const auto mated = DepthRequest("R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 3);
  Engine().Eng9(&mated);
  auto lines = OfCode(plugin::HOST_MSG_LINE);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].move_count, 0);
  EXPECT_EQ(lines[0].kind, 2);
  testhost::ClearMessages();
  // Black has no move and is not in check, so the single line is an ordinary score of 0 rather
  // than a mate.
  const auto stalemate = DepthRequest("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3);
  Engine().Eng9(&stalemate);
  lines = OfCode(plugin::HOST_MSG_LINE);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, 1);
  EXPECT_EQ(lines[0].value, 0);
}

}  // namespace

namespace {

// Nodes per second through the host (run by bench/plugin_bench.sh; not part of the test run).
TEST(PluginBenchmark, DISABLED_SearchesThroughTheHost) {
  std::string error;
  ASSERT_TRUE(testhost::LoadPlugin(&error)) << error;
  const char* fens[] = {"", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"};
  for (const char* fen : fens) {
    // Each position has its own initialisation and shut-down; without the Eng2 at the end of the
    // loop the next Initialise would be refused.
    ASSERT_EQ(testhost::Initialise(65536), 0);
    testhost::ClearMessages();
    plugin::HostSearchRequest r = testhost::MakeRequest(fen);
    r.mode = 2;
    // Deep enough for statistics, which are sent only past depth 5.
    r.depth = 11;
    const auto start = std::chrono::steady_clock::now();
    Engine().Eng9(&r);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::uint64_t nodes = 0;
    // Each statistics message overwrites the count, so the last one reported is set against the
    // time of the whole Eng9 call.
    for (const Message& m : testhost::Messages())
      if (m.code == plugin::HOST_MSG_STATISTICS) nodes = m.nodes;
    std::printf("depth 11  %-70s nodes %10llu  %6.2f s  %8.0f knps\n", *fen ? fen : "start position",
                static_cast<unsigned long long>(nodes), seconds, nodes / seconds / 1000.0);
    Engine().Eng2();
  }
}

}  // namespace
