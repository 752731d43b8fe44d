// The transposition table: the depth-preferred and always-replace slots, ages, mate scores by ply,
// bounds and the probe's results, seeding the previous variation, clearing bounds, wiping, and torn
// entries rejected by their check word.
#include <gtest/gtest.h>

#include "board/board.h"
#include "search/records.h"
#include "search/trans.h"

namespace {

using search::TransBucket;
using search::TransEntry;

class TransTable : public ::testing::Test {
 protected:
  static constexpr int kLog2 = 4;  // 16 buckets: bucket = key & 15, slot bit = key bit 4

  void SetUp() override {
    block = search::AllocateGameBlock();
    saved_position = block->position;
    ASSERT_EQ(search::AllocateTransTable(kLog2), 1);
    search::trans_age = 1;
  }
  void TearDown() override {
    block->position = saved_position;
    search::AllocateTransTable(12);
  }

  // Sets the block's key so that TransKey for White to move is key.
  void UseKey(std::uint64_t key) { block->position.hash_key = key; }
  TransBucket& Bucket(std::uint64_t key) { return search::trans_table[key & 15]; }
  static std::uint64_t Data(const TransEntry& e) { return e.data.load(); }
  static bool Holds(const TransEntry& e, std::uint64_t key) { return (e.check.load() ^ e.data.load()) == key; }

  void Store(std::uint64_t key, int bound, int value, int depth, board::Move move, int ply = 1, int threat = 0) {
    UseKey(key);
    search::StoreTransEntryWithMove(ply, bound, value, block, depth, board::WHITE, threat, move);
  }
  int Probe(std::uint64_t key, int depth, int& alpha, int beta, int ply = 1) {
    UseKey(key);
    int threat = -1;
    last_threat = threat;
    const int result = search::ProbeTransTable(board::WHITE, block, ply, depth, alpha, beta, threat);
    last_threat = threat;
    return result;
  }

  search::SearchBlock* block = nullptr;
  board::BoardState saved_position{};
  int last_threat = 0;
};

constexpr std::uint64_t kKeyA = 0x1234567800000003ULL;  // bucket 3, slot bit 0 -> entry 1
constexpr std::uint64_t kKeyB = 0x7654321000000013ULL;  // bucket 3, slot bit 1 -> entry 2
constexpr std::uint64_t kKeyC = 0x0badcafe00000003ULL;  // bucket 3, slot bit 0 -> entry 1

TEST_F(TransTable, KeyIsComplementedForBlackAndFieldsRoundTrip) {
  UseKey(kKeyA);
  EXPECT_EQ(search::TransKey(block, board::WHITE), kKeyA);
  EXPECT_EQ(search::TransKey(block, board::BLACK), ~kKeyA);
  const std::uint64_t data = search::MakeTransData(5, 3, 1, 0x1FFFFF, 32000, -32767);
  EXPECT_EQ(search::TransAge(data), 5);
  EXPECT_EQ(search::TransBound(data), 3);
  EXPECT_EQ(search::TransThreat(data), 1);
  EXPECT_EQ(search::TransMove(data), 0x1FFFFFu);
  EXPECT_EQ(search::TransDepth(data), 32000);
  EXPECT_EQ(search::TransValue(data), -32767);
  EXPECT_EQ(data & ~board::trans_bound_clear_mask & ~0x1FFFFULL, 3ULL << 59);
}

TEST_F(TransTable, DepthPreferredSlotAndAlwaysReplaceSlots) {
  // Deep entry of the current search in slot 0.
  Store(kKeyA, search::BOUND_EXACT, 10, 600, 0x111);
  EXPECT_TRUE(Holds(Bucket(kKeyA).entry[0], kKeyA));
  // A shallower store of another key goes to that key's always-replace slot; slot 0 stays.
  Store(kKeyB, search::BOUND_LOWER, 20, 300, 0x222);
  EXPECT_TRUE(Holds(Bucket(kKeyA).entry[0], kKeyA));
  EXPECT_TRUE(Holds(Bucket(kKeyB).entry[2], kKeyB));
  // A deeper store takes slot 0 and moves the old entry to the slot its own key selects.
  Store(kKeyC, search::BOUND_UPPER, 30, 900, 0);
  EXPECT_TRUE(Holds(Bucket(kKeyC).entry[0], kKeyC));
  EXPECT_TRUE(Holds(Bucket(kKeyA).entry[1], kKeyA));
  EXPECT_TRUE(Holds(Bucket(kKeyB).entry[2], kKeyB));
  // An entry of an older search in slot 0 is replaced whatever its depth.
  search::trans_age = 2;
  Store(kKeyB, search::BOUND_LOWER, 40, 60, 0x333);
  EXPECT_TRUE(Holds(Bucket(kKeyB).entry[0], kKeyB));
  EXPECT_TRUE(Holds(Bucket(kKeyC).entry[1], kKeyC));
  // The same key, data and check word again: slot 0 is overwritten and nothing is copied.
  const std::uint64_t slot1 = Data(Bucket(kKeyA).entry[1]);
  Store(kKeyB, search::BOUND_LOWER, 40, 60, 0x333);
  EXPECT_TRUE(Holds(Bucket(kKeyB).entry[0], kKeyB));
  EXPECT_EQ(Data(Bucket(kKeyA).entry[1]), slot1);
  // Entries seeded from learned positions (age 0) count as current for the depth rule.
  Bucket(kKeyA).entry[0].data.store(search::MakeTransData(0, 3, 0, 0, 5000, 0));
  Bucket(kKeyA).entry[0].check.store(kKeyA ^ Bucket(kKeyA).entry[0].data.load());
  Store(kKeyC, search::BOUND_LOWER, 1, 120, 0);
  EXPECT_TRUE(Holds(Bucket(kKeyA).entry[0], kKeyA));
  EXPECT_TRUE(Holds(Bucket(kKeyC).entry[1], kKeyC));
}

TEST_F(TransTable, AlwaysReplaceSlotIsTheKeyBitAboveTheBucketIndex) {
  for (int log2 : {1, 4, 10, 20}) {
    ASSERT_EQ(search::AllocateTransTable(log2), 1);
    search::trans_age = 1;
    const std::uint64_t low = 0x5ULL & ((1ULL << log2) - 1);
    for (int bit = 0; bit < 2; bit++) {
      const std::uint64_t key = 0xabc0000000000000ULL | (static_cast<std::uint64_t>(bit) << log2) | low;
      UseKey(key);
      // Fill slot 0 deep, then a shallow store of the same bucket's key lands in slot 1 + bit.
      const std::uint64_t deep_key = key ^ (1ULL << 40);
      UseKey(deep_key);
      search::StoreTransEntryWithMove(1, search::BOUND_EXACT, 0, block, 1000, board::WHITE, 0, 0);
      UseKey(key);
      search::StoreTransEntryWithMove(1, search::BOUND_EXACT, 0, block, 10, board::WHITE, 0, 0);
      TransBucket& bucket = search::trans_table[static_cast<std::uint32_t>(key) & search::trans_table_mask];
      EXPECT_TRUE(Holds(bucket.entry[1 + bit], key)) << log2 << " " << bit;
      EXPECT_FALSE(Holds(bucket.entry[2 - bit], key)) << log2 << " " << bit;
    }
  }
}

TEST_F(TransTable, ProbeResultsByBoundAndDepth) {
  struct Case {
    int bound, value, stored_depth;
    int depth, alpha, beta;
    int result, alpha_after;
  } cases[] = {
      {search::BOUND_LOWER, 100, 300, 300, 0, 50, search::HASH_FAIL_HIGH, 0},
      {search::BOUND_LOWER, 40, 300, 300, 0, 50, search::HASH_MISS, 0},
      {search::BOUND_UPPER, -10, 300, 300, 0, 50, search::HASH_FAIL_LOW, 0},
      {search::BOUND_UPPER, 10, 300, 300, 0, 50, search::HASH_AVOID_NULL, 0},
      {search::BOUND_EXACT, 25, 300, 300, 0, 50, search::HASH_EXACT, 25},
      {search::BOUND_EXACT, 25, 32000, 300, 0, 50, search::HASH_TABLEBASE, 25},
      {search::BOUND_EXACT, 25, 200, 300, 0, 50, search::HASH_AVOID_NULL, 0},  // too shallow: only 4
      {search::BOUND_UPPER, 10, 100, 250, 0, 50, search::HASH_AVOID_NULL, 0},  // 100 >= 250 - 180
      {search::BOUND_UPPER, 10, 100, 400, 0, 50, search::HASH_MISS, 0},        // 100 < 400 - 180
      {search::BOUND_UPPER, 60, 300, 300, 0, 50, search::HASH_MISS, 0},        // not below beta
      {search::BOUND_NONE, 0, 300, 300, 0, 50, search::HASH_MISS, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(search::AllocateTransTable(kLog2), 1);
    search::trans_age = 1;
    Store(kKeyA, c.bound, c.value, c.stored_depth, 0x456, 1, 1);
    int alpha = c.alpha;
    EXPECT_EQ(Probe(kKeyA, c.depth, alpha, c.beta), c.result) << c.bound << " " << c.value << " " << c.stored_depth;
    EXPECT_EQ(alpha, c.alpha_after);
    EXPECT_EQ(block->table_move[1], 0x456u);
    EXPECT_EQ(last_threat, 1);
  }
  // No entry: miss, no move, threat untouched.
  int alpha = 0;
  EXPECT_EQ(Probe(kKeyB, 100, alpha, 50), search::HASH_MISS);
  EXPECT_EQ(block->table_move[1], 0u);
  EXPECT_EQ(last_threat, -1);
}

TEST_F(TransTable, ShallowSlotZeroStillLetsTheAlwaysReplaceEntryCutButKeepsItsMove) {
  // Slot 0: this key, shallow, with move 0x111; the always-replace slot: this key, deep, a lower bound.
  Store(kKeyA, search::BOUND_LOWER, 500, 900, 0x999);  // goes to slot 0
  search::trans_age = 2;
  Store(kKeyA, search::BOUND_UPPER, -500, 60, 0x111);  // older slot 0 moves to entry 1, new one in slot 0
  ASSERT_TRUE(Holds(Bucket(kKeyA).entry[0], kKeyA));
  ASSERT_TRUE(Holds(Bucket(kKeyA).entry[1], kKeyA));
  int alpha = 0;
  EXPECT_EQ(Probe(kKeyA, 600, alpha, 100), search::HASH_FAIL_HIGH);
  EXPECT_EQ(block->table_move[1], 0x111u);
}

TEST_F(TransTable, MateScoresAreStoredAsDistancesFromThePosition) {
  Store(kKeyA, search::BOUND_EXACT, 32760, 600, 0, 5);
  EXPECT_EQ(search::TransValue(Data(Bucket(kKeyA).entry[0])), 32764);
  int alpha = 0;
  EXPECT_EQ(Probe(kKeyA, 60, alpha, 1, 3), search::HASH_EXACT);
  EXPECT_EQ(alpha, 32762);
  Store(kKeyB, search::BOUND_EXACT, -32760, 900, 0, 5);
  alpha = 0;
  EXPECT_EQ(Probe(kKeyB, 60, alpha, 1, 9), search::HASH_EXACT);
  EXPECT_EQ(alpha, -32756);
  // Ordinary scores are stored as they are.
  Store(kKeyC, search::BOUND_EXACT, 32468, 1200, 0, 5);
  alpha = 0;
  EXPECT_EQ(Probe(kKeyC, 60, alpha, 1, 2), search::HASH_EXACT);
  EXPECT_EQ(alpha, 32468);
}

TEST_F(TransTable, StoredMoveFollowsTheBound) {
  block->pv[4].pathl = 6;
  block->pv[4].moves[4] = 0x1234;
  block->current_move[4] = 0x5678;
  struct Case {
    int bound;
    board::Move move;
  } cases[] = {{search::BOUND_EXACT, 0x1234}, {search::BOUND_LOWER, 0x5678}, {search::BOUND_UPPER, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(search::AllocateTransTable(kLog2), 1);
    search::trans_age = 1;
    UseKey(kKeyA);
    search::StoreTransEntry(4, c.bound, 0, block, 300, board::WHITE, 0);
    EXPECT_EQ(search::TransMove(Data(Bucket(kKeyA).entry[0])), c.move) << c.bound;
  }
  // An exact result whose line ends before this ply stores no move.
  block->pv[4].pathl = 3;
  UseKey(kKeyB);
  search::StoreTransEntry(4, search::BOUND_EXACT, 0, block, 600, board::WHITE, 0);
  EXPECT_EQ(search::TransMove(Data(Bucket(kKeyB).entry[0])), 0u);
}

TEST_F(TransTable, DepthOutsideItsFieldNeverSpillsIntoOtherFields) {
  Store(kKeyA, search::BOUND_LOWER, 7, -60, 0x2AB);
  std::uint64_t data = Data(Bucket(kKeyA).entry[0]);
  EXPECT_EQ(search::TransDepth(data), 0);
  EXPECT_EQ(search::TransMove(data), 0x2ABu);
  EXPECT_EQ(search::TransBound(data), search::BOUND_LOWER);
  EXPECT_EQ(search::TransAge(data), 1);
  Store(kKeyB, search::BOUND_LOWER, 7, 40000, 0x2AB);
  data = Data(Bucket(kKeyB).entry[0]);
  EXPECT_EQ(search::TransDepth(data), 0x7FFF);
  EXPECT_EQ(search::TransMove(data), 0x2ABu);
}

TEST_F(TransTable, TornEntriesReadAsAbsent) {
  Store(kKeyA, search::BOUND_LOWER, 100, 600, 0x77);
  TransEntry& e = Bucket(kKeyA).entry[0];
  // Another thread's data word with this entry's check word.
  const std::uint64_t foreign = search::MakeTransData(1, search::BOUND_LOWER, 0, 0x88, 900, 300);
  const std::uint64_t own = e.data.load();
  e.data.store(foreign);
  int alpha = 0;
  EXPECT_EQ(Probe(kKeyA, 60, alpha, 50), search::HASH_MISS);
  EXPECT_EQ(block->table_move[1], 0u);
  e.data.store(own);
  EXPECT_EQ(Probe(kKeyA, 60, alpha, 50), search::HASH_FAIL_HIGH);
}

TEST_F(TransTable, SeedingThePreviousVariation) {
  block->pv[2].moves[2] = 0xABC;
  // A matching slot 0 keeps everything but its move.
  Store(kKeyA, search::BOUND_LOWER, 55, 600, 0x111, 2, 1);
  const std::uint64_t before = Data(Bucket(kKeyA).entry[0]);
  UseKey(kKeyA);
  search::SeedPvIntoTransTable(block, 2, board::WHITE);
  const std::uint64_t after = Data(Bucket(kKeyA).entry[0]);
  EXPECT_TRUE(Holds(Bucket(kKeyA).entry[0], kKeyA));
  EXPECT_EQ(search::TransMove(after), 0xABCu);
  EXPECT_EQ(after & ~(0x1FFFFFULL << 32), before & ~(0x1FFFFFULL << 32));
  // No entry: a new always-replace entry, value 0, depth 0, no bound, current age.
  search::trans_age = 3;
  UseKey(kKeyB);
  search::SeedPvIntoTransTable(block, 2, board::WHITE);
  const TransEntry& seeded = Bucket(kKeyB).entry[2];
  ASSERT_TRUE(Holds(seeded, kKeyB));
  EXPECT_EQ(Data(seeded), search::MakeTransData(3, search::BOUND_NONE, 0, 0xABC, 0, 0));
  // A learned entry (age 0) in slot 0 is left alone; the always-replace slot gets the move.
  const std::uint64_t learned = search::MakeTransData(0, search::BOUND_EXACT, 0, 0x55, 5000, 80);
  Bucket(kKeyC).entry[0].data.store(learned);
  Bucket(kKeyC).entry[0].check.store(kKeyC ^ learned);
  UseKey(kKeyC);
  search::SeedPvIntoTransTable(block, 2, board::WHITE);
  EXPECT_EQ(Data(Bucket(kKeyC).entry[0]), learned);
  EXPECT_TRUE(Holds(Bucket(kKeyC).entry[1], kKeyC));
  EXPECT_EQ(search::TransMove(Data(Bucket(kKeyC).entry[1])), 0xABCu);
}

TEST_F(TransTable, ClearHashBoundsKeepsMovesAndWipeEmptiesEverything) {
  Store(kKeyA, search::BOUND_EXACT, 123, 600, 0x321, 1, 1);
  Store(kKeyB, search::BOUND_LOWER, -45, 300, 0x654);
  search::ClearHashBounds(0);
  for (const auto& [key, slot, move, depth] :
       {std::tuple{kKeyA, 0, 0x321u, 600}, std::tuple{kKeyB, 2, 0x654u, 300}}) {
    const TransEntry& e = Bucket(key).entry[slot];
    ASSERT_TRUE(Holds(e, key));
    const std::uint64_t data = Data(e);
    EXPECT_EQ(search::TransValue(data), 0);
    EXPECT_EQ(search::TransBound(data), search::BOUND_NONE);
    EXPECT_EQ(search::TransMove(data), move);
    EXPECT_EQ(search::TransDepth(data), depth);
    EXPECT_EQ(search::TransAge(data), 1);
  }
  EXPECT_EQ(search::TransThreat(Data(Bucket(kKeyA).entry[0])), 1);
  int alpha = 0;
  EXPECT_EQ(Probe(kKeyA, 60, alpha, 50), search::HASH_MISS);
  EXPECT_EQ(block->table_move[1], 0x321u);

  search::WipeHashTables();
  EXPECT_EQ(search::trans_age, 0);
  for (std::uint64_t i = 0; i < search::trans_table_buckets; i++)
    for (const TransEntry& e : search::trans_table[i].entry) {
      EXPECT_EQ(e.data.load(), 7ULL << 61);
      EXPECT_EQ(e.check.load(), 0u);
    }
  EXPECT_EQ(Probe(kKeyA, 60, alpha, 50), search::HASH_MISS);
  EXPECT_EQ(block->table_move[1], 0u);
  // The next search's first store replaces a wiped slot 0 even at depth 0.
  search::trans_age = 1;
  Store(kKeyA, search::BOUND_LOWER, 1, 0, 0x9);
  EXPECT_TRUE(Holds(Bucket(kKeyA).entry[0], kKeyA));
}

TEST_F(TransTable, NoTableMeansEveryProbeMisses) {
  search::AllocateTransTable(-1);
  Store(kKeyA, search::BOUND_EXACT, 1, 600, 0x1);
  int alpha = 0;
  EXPECT_EQ(Probe(kKeyA, 60, alpha, 50), search::HASH_MISS);
  search::ClearHashBounds(1);
  search::WipeHashTables();
  UseKey(kKeyA);
  search::SeedPvIntoTransTable(block, 1, board::WHITE);
}

}  // namespace
