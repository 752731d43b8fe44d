// Pawn structure scored by hand on small structures, its pawn facts, and the pawn hash table: cold
// and warm tables agree, clearing invalidates every cached entry, torn entries are never trusted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "eval/eval.h"
#include "search/trans.h"
#include "support/eval_positions.h"

namespace {

class PawnStructure : public ::testing::Test {
 protected:
  void SetUp() override {
    eval_positions::RestoreEvalSettings();
    eval::asymmetry_enabled = 0;
  }
  void TearDown() override { eval_positions::RestoreEvalSettings(); }

  static search::SearchBlock* Score(const char* placement, int& score) {
    search::SearchBlock* block = eval_positions::SetPlacement(placement);
    search::ClearHashBounds(1);
    block->pawns_scratch = block->position.w_pawn | block->position.b_pawn;
    score = eval::ScorePawnStructure(block);
    return block;
  }
};

TEST_F(PawnStructure, HandCheckedScores) {
  struct Case {
    const char* placement;
    int score;
    const char* why;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 0, "symmetric"},
      // e5: table 8, passed 48 less half for the pawn behind; e3: passed 20; both isolated (12) on a
      // half-open file (10), and isolated pawns pay no doubled penalty.
      {"4k3/8/8/4P3/8/4P3/8/4K3", 8 + 24 + 20 - 12 - 10, "passer with a pawn behind"},
      // Black's e3 is on its sixth rank: 96 less half, table 10; e5 on its fourth: 32, table 6.
      {"4k3/8/8/4p3/8/4p3/8/4K3", -(10 + 48 + 6 + 32 - 12 - 10), "black passers"},
      // d2: table -4, passed 12, one isolated pawn (8) on a half-open file (4).
      {"4k3/8/8/8/8/8/3P4/4K3", -4 + 12 - 8 - 4, "lone passed pawn"},
      // Three connected passers on rank 2: 3 x 12, three duo bonuses.
      {"4k3/8/8/8/8/8/PPP5/4K3", 36 + 6, "duos"},
      // a5 weak (one blocker, 12), b6/b7 blocked; b6 a hidden passer through a5 (16); Black's b7
      // isolated (8); tables b6 4, a5 2.
      {"4k3/1p6/1P6/P7/8/8/8/4K3", 4 + 2 + 16 - 12 + 8, "hidden passer and weak pawn"},
      // Duos a2-b2-c2 (6) against a7-b7 (4).
      {"4k3/pp6/8/8/8/8/PPP5/4K3", 6 - 4, "duos against duos"},
  };
  for (const Case& c : cases) {
    int score = 0;
    Score(c.placement, score);
    EXPECT_EQ(score, c.score) << c.why << ": " << c.placement;
  }
}

TEST_F(PawnStructure, FactsOfTheEntry) {
  int score = 0;
  search::SearchBlock* block = Score("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", score);
  const eval::PawnEntry& e = block->pawn_entry_cache;
  EXPECT_EQ(e.key, block->position.pawn_hash_key);
  EXPECT_EQ(e.open_files, 0);
  EXPECT_EQ(e.white_passer_files | e.black_passer_files, 0);
  EXPECT_EQ(e.white_kside_defects + e.white_qside_defects + e.black_kside_defects + e.black_qside_defects, 0);
  EXPECT_EQ(e.white_pawn_files, 0xff);

  Score("4k3/8/8/8/8/8/PPP5/4K3", score);
  EXPECT_EQ(block->pawn_entry_cache.white_passer_files, 0xe0);
  EXPECT_EQ(block->pawn_entry_cache.protected_passers, 1);
  EXPECT_EQ(block->pawn_entry_cache.open_files, 0x1f);
  // Passers only on files a-c: never an outside passer, however far they stand.
  EXPECT_EQ(block->pawn_entry_cache.outside_passers, 0);
  Score("4k3/PP6/8/8/8/8/2P5/4K3", score);
  EXPECT_EQ(block->pawn_entry_cache.outside_passers, 0);
  // A passer on the a-file against pawns on the king side, White with more than one pawn.
  Score("8/5kpp/8/P7/8/8/5KPP/8", score);
  EXPECT_EQ(block->pawn_entry_cache.outside_passers, 1);
  Score(eval_positions::MirrorPlacement("8/5kpp/8/P7/8/8/5KPP/8").c_str(), score);
  EXPECT_EQ(block->pawn_entry_cache.outside_passers, 4);
  // Shields: an open queen side counts 16 for both; a missing g-pawn is half-open against White.
  Score("6k1/5ppp/8/8/8/8/5PPP/6K1", score);
  EXPECT_EQ(block->pawn_entry_cache.white_kside_defects, 0);
  EXPECT_EQ(block->pawn_entry_cache.white_qside_defects, 16);
  Score("6k1/6pp/8/8/8/8/5P1P/6K1", score);
  EXPECT_EQ(block->pawn_entry_cache.white_kside_defects, 1);
  EXPECT_EQ(block->pawn_entry_cache.black_kside_defects, 1);
  // g3 instead of g2: one, and one more on the g-file; f3 instead of f2: one; less one for the f3/g3
  // pair.
  Score("6k1/5ppp/8/8/8/5PP1/7P/6K1", score);
  EXPECT_EQ(block->pawn_entry_cache.white_kside_defects, 1 + 1 + 1 - 1);
  // The f-file counts only once the h- and g-files have shown a defect: f4 alone behind intact g2/h2
  // costs nothing; with g3 (one, and one more on the g-file) the missing f2 and f3 add two.
  Score("6k1/5ppp/8/8/5P2/8/6PP/6K1", score);
  EXPECT_EQ(block->pawn_entry_cache.white_kside_defects, 0);
  Score("6k1/5ppp/8/8/5P2/6P1/7P/6K1", score);
  EXPECT_EQ(block->pawn_entry_cache.white_kside_defects, 2 + 2);
  EXPECT_EQ(block->pawn_entry_cache.black_kside_defects, 0);
}

TEST_F(PawnStructure, ScaleFactorTruncatesTowardZero) {
  // The default weights are all even; an odd one makes odd sums of both signs.
  eval::weak_pawn_one_blocker = 13;
  const char* placements[] = {"4k3/8/8/4P3/8/4P3/8/4K3", "4k3/8/8/4p3/8/4p3/8/4K3", "4k3/1p6/1P6/P7/8/8/8/4K3",
                              "4k3/8/8/8/p7/1p6/1P6/4K3", "4k3/8/3p4/8/2P1P3/8/8/4K3"};
  int unscaled[5];
  for (int i = 0; i < 5; i++) Score(placements[i], unscaled[i]);
  eval::pawn_scale = 50;
  bool odd_negative_seen = false;
  for (int i = 0; i < 5; i++) {
    int score = 0;
    Score(placements[i], score);
    EXPECT_EQ(score, unscaled[i] * 50 / 100) << placements[i];
    if (unscaled[i] < 0 && unscaled[i] % 2) odd_negative_seen = true;
  }
  EXPECT_TRUE(odd_negative_seen) << "the cases should include one where truncation differs from a floor";
}

TEST_F(PawnStructure, StoredScoreSaturatesInsteadOfWrapping) {
  eval::pawn_scale = 100000;  // a thousand times the sum: far beyond 16 bits
  int score = 0;
  Score("4k3/8/8/8/8/8/PPP5/4K3", score);
  EXPECT_EQ(score, 32767);
  Score("4k3/ppp5/8/8/8/8/8/4K3", score);
  EXPECT_EQ(score, -32768);
}

TEST_F(PawnStructure, WeightsTakeEffectThroughTheirTerms) {
  // Each case: a slot set to 0, and the change it must make to the score.
  struct Case {
    const char* placement;
    int* weight;
    int change;
  } cases[] = {
      {"4k3/1p6/1P6/P7/8/8/8/4K3", &eval::hidden_passer_bonus[5], -16},
      {"4k3/1p6/1P6/P7/8/8/8/4K3", &eval::weak_pawn_one_blocker, +12},
      {"4k3/8/8/8/8/8/PPP5/4K3", &eval::pawn_duo_bonus, -6},
      {"4k3/8/8/8/2P5/2P5/1P6/4K3", &eval::doubled_pawn_penalty[2], +16},
  };
  for (const Case& c : cases) {
    int before = 0, after = 0;
    Score(c.placement, before);
    const int saved = *c.weight;
    *c.weight = 0;
    Score(c.placement, after);
    *c.weight = saved;
    EXPECT_EQ(after - before, c.change) << c.placement;
  }
}

class PawnHash : public PawnStructure {};

const char* kHashPlacements[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R",
    "6k1/1p3ppp/8/P2r4/8/5P2/1R3KPP/8",
    "8/5kpp/8/P7/8/8/5KPP/8",
    "4k3/1p6/1P6/P7/8/8/8/4K3",
    "r1bq1rk1/pp3ppp/2n1p3/2ppP3/3P4/2P2N2/PP3PPP/R1BQ1RK1",
};

TEST_F(PawnHash, ColdAndWarmTablesAndNoTableGiveTheSameScores) {
  for (const char* placement : kHashPlacements) {
    SCOPED_TRACE(placement);
    search::SearchBlock* block = eval_positions::SetPlacement(placement);
    eval::PrepareEvaluation(block, board::WHITE);
    search::ClearHashBounds(1);
    const int cold = eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700);
    const eval::PawnEntry cold_entry = block->pawn_entry_cache;
    // Warm: the block's own copy is dropped, the table answers.
    block->pawn_entry_cache.key = 0;
    eval::PawnEntry probed{};
    ASSERT_EQ(eval::ProbePawnHash(block->position.pawn_hash_key, probed), 1);
    EXPECT_EQ(eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700), cold);
    EXPECT_EQ(probed.score, cold_entry.score);
    for (int i = 0; i < 13; i++) EXPECT_EQ((&probed.black_pawn_files)[i], (&cold_entry.black_pawn_files)[i]) << i;
    // Cached in the block: no table needed.
    EXPECT_EQ(eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700), cold);
  }
  // Without any table the facts are still computed and left in the block.
  eval::AllocatePawnHashTable(-1);
  for (const char* placement : kHashPlacements) {
    search::SearchBlock* block = eval_positions::SetPlacement(placement);
    block->pawn_entry_cache.key = 0;
    const int none = eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700);
    EXPECT_EQ(block->pawn_entry_cache.key, block->position.pawn_hash_key);
    eval::AllocatePawnHashTable(15);
    search::ClearHashBounds(1);
    EXPECT_EQ(eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700), none) << placement;
    eval::AllocatePawnHashTable(-1);
  }
  ASSERT_EQ(eval::AllocatePawnHashTable(15), 1);
}

TEST_F(PawnHash, ClearingInvalidatesEveryBlocksCachedEntry) {
  search::SearchBlock* game = eval_positions::SetPlacement(kHashPlacements[1]);
  // A second block, as a search thread would have.
  void* memory = std::aligned_alloc(128, (sizeof(search::SearchBlock) + 127) / 128 * 128);
  ASSERT_NE(memory, nullptr);
  auto* other = static_cast<search::SearchBlock*>(std::memcpy(memory, game, sizeof(search::SearchBlock)));
  search::block_table[1] = other;
  for (int flag : {0, 1}) {
    eval::EvaluatePosition(game, 1, board::WHITE, -32700, 32700);
    eval::EvaluatePosition(other, 1, board::WHITE, -32700, 32700);
    ASSERT_NE(game->pawn_entry_cache.key, 0u);
    ASSERT_NE(other->pawn_entry_cache.key, 0u);
    search::ClearHashBounds(flag);
    EXPECT_EQ(game->pawn_entry_cache.key, 0u);
    EXPECT_EQ(other->pawn_entry_cache.key, 0u);
    eval::PawnEntry probed{};
    EXPECT_EQ(eval::ProbePawnHash(game->position.pawn_hash_key, probed), flag ? 0 : 1) << flag;
  }
  eval::EvaluatePosition(game, 1, board::WHITE, -32700, 32700);
  search::WipeHashTables();
  EXPECT_EQ(game->pawn_entry_cache.key, 0u);
  eval::PawnEntry probed{};
  EXPECT_EQ(eval::ProbePawnHash(game->position.pawn_hash_key, probed), 0);
  search::block_table[1] = nullptr;
  std::free(memory);
}

TEST_F(PawnHash, TornOrForeignEntriesAreNeverTrusted) {
  search::SearchBlock* block = eval_positions::SetPlacement(kHashPlacements[2]);
  search::ClearHashBounds(1);
  eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700);
  const std::uint64_t key = block->position.pawn_hash_key;
  eval::PawnHashSlot& slot = eval::pawn_hash_table[static_cast<std::uint32_t>(key) & eval::pawn_hash_mask];
  eval::PawnEntry probed{};
  ASSERT_EQ(eval::ProbePawnHash(key, probed), 1);
  // Half of another writer's entry: one data word changed, the check word left.
  const std::uint64_t data2 = slot.data2.load();
  slot.data2.store(data2 ^ 0x0000010000000000ULL);
  EXPECT_EQ(eval::ProbePawnHash(key, probed), 0);
  slot.data2.store(data2);
  EXPECT_EQ(eval::ProbePawnHash(key, probed), 1);
  // Another key that lands on the same slot does not match.
  EXPECT_EQ(eval::ProbePawnHash(key ^ (1ULL << 40), probed), 0);
  // The empty structure's key 0 never matches a zeroed slot.
  search::ClearHashBounds(1);
  EXPECT_EQ(eval::ProbePawnHash(0, probed), 0);
  // With the torn entry in the table the evaluation recomputes and agrees with a clean table.
  const int clean = eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700);
  slot.data1.store(slot.data1.load() ^ 0x7f);
  block->pawn_entry_cache.key = 0;
  EXPECT_EQ(eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700), clean);
}

TEST_F(PawnHash, EntryPacksAndUnpacksEveryField) {
  eval::PawnEntry e{};
  e.key = 0x123456789abcdef0ULL;
  e.score = -1234;
  std::uint8_t* bytes = &e.black_pawn_files;
  for (int i = 0; i < 13; i++) bytes[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  std::uint64_t d1, d2;
  eval::PackPawnEntry(e, d1, d2);
  eval::PawnEntry back{};
  eval::UnpackPawnEntry(e.key, d1, d2, back);
  EXPECT_EQ(back.key, e.key);
  EXPECT_EQ(back.score, -1234);
  for (int i = 0; i < 13; i++) EXPECT_EQ((&back.black_pawn_files)[i], bytes[i]) << i;
}

}  // namespace
