// The whole search on positions: mates at their exact distance, stalemate and repetition as draws,
// a restricted root with nothing to search, solved combinations, and the single-thread build's node
// counts, which are kept as golden values so that any change of the search's behaviour is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/board_support.h"
#include "support/combinations.h"
#include "support/search_support.h"

namespace {

using searchsupport::FindMove;
using searchsupport::LineIsLegal;
using searchsupport::PrepareSearch;
using searchsupport::San;
using searchsupport::SearchToDepth;

int SideOf(const std::string& fen) { return fen.find(" b ") != std::string::npos ? board::BLACK : board::WHITE; }

class Search : public ::testing::Test {
 protected:
  void TearDown() override { searchsupport::RestoreHost(); }
};

struct MateCase {
  const char* fen;
  int moves;                          // mate in this many moves
  std::vector<std::string> first;     // every first move that mates that fast
};

// Distances and first moves confirmed by the exhaustive prover of tests/support (mate_prover).
const MateCase kMates[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 1, {"Ra8#"}},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -", 1, {"Qxf7#"}},
    {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -", 1, {"Qh4#"}},
    {"k7/8/8/2K5/8/8/8/7R w - -", 2, {"Kb6"}},
    {"7k/8/8/4K3/8/8/8/6Q1 w - -", 2, {"Kf6"}},
    {"k7/8/8/3K4/8/8/8/7R w - -", 3, {"Kc6"}},
    {"7r/8/8/8/3k4/8/8/K7 b - -", 3, {"Kc3"}},
    {"k7/8/8/8/2K5/8/8/6Q1 w - -", 4, {"Qg7", "Qb1", "Kc5", "Kb5"}},
    {"k7/8/8/8/8/2K5/8/6Q1 w - -", 5, {"Qg7", "Qb1", "Kd4", "Kc4", "Kb4"}},
};

TEST_F(Search, MatesAreFoundAtTheirDistanceWithAMatingFirstMove) {
  for (const MateCase& c : kMates) {
    SCOPED_TRACE(c.fen);
    search::SearchBlock* block = PrepareSearch(c.fen);
    const int wtm = SideOf(c.fen);
    const int value = SearchToDepth(wtm, 2 * c.moves + 1);
    EXPECT_EQ(value, 32768 - 2 * c.moves);
    const std::string first = San(block, block->pv[0].moves[1], wtm);
    EXPECT_NE(std::find(c.first.begin(), c.first.end(), first), c.first.end()) << first;
    EXPECT_TRUE(LineIsLegal(block, wtm));
  }
}

TEST_F(Search, StalemateIsADrawAtTheRootAndInsideTheTree) {
  // Black to move has no move and is not in check.
  search::SearchBlock* block = PrepareSearch("7k/5Q2/6K1/8/8/8/8/8 b - -");
  search::draw_score = 7;
  EXPECT_EQ(SearchToDepth(board::BLACK, 3), 7);
  EXPECT_EQ(search::root_move_count, 0);
  EXPECT_EQ(block->pv[0].pathl, 0);

  // Qf7 stalemates Black: worth the draw score to White, whose root it is, while Qf8 mates.
  block = PrepareSearch("7k/8/6K1/8/8/8/8/5Q2 w - -");
  search::draw_score = 7;
  const board::Move stalemating = FindMove(block, board::WHITE, "Qf7");
  ASSERT_NE(stalemating, 0u);
  search::search_only_move = static_cast<int>(stalemating);
  EXPECT_EQ(SearchToDepth(board::WHITE, 3), 7);
  EXPECT_EQ(search::search_only_move, 0) << "the restriction lasts one search";
  block = PrepareSearch("7k/8/6K1/8/8/8/8/5Q2 w - -");
  EXPECT_EQ(SearchToDepth(board::WHITE, 3), 32766);
}

TEST_F(Search, ARootWithEveryMoveExcludedSearchesNothingAndLeavesTheBoardAlone) {
  search::SearchBlock* block = PrepareSearch("4k3/8/8/8/8/8/8/R3K3 w - -");
  const board::BoardState before = block->position;
  // Stale lines from an earlier search must not be shown or copied as the result.
  block->pv[1].pathl = 3;
  block->pv[1].moves[1] = FindMove(block, board::WHITE, "Ra8+");
  search::search_only_move = static_cast<int>(board::MakeMove(board::H7, board::H8, board::QUEEN));  // no such move
  const int value = SearchToDepth(board::WHITE, 3);
  EXPECT_EQ(value, eval::draw_value[board::WHITE]);
  EXPECT_EQ(block->pv[0].pathl, 0);
  EXPECT_EQ(block->pv[0].moves[1], 0u);
  EXPECT_TRUE(testsupport::SamePosition(block->position, before));
  EXPECT_EQ(searchsupport::host_log.variations, 0);
}

// Repetition rules, driven through SearchNode with a prepared list of earlier keys. White is a
// queen up, so any value near 0 can only be the draw.
class Repetition : public Search {
 protected:
  static constexpr const char* kFen = "4k3/8/8/8/8/8/3Q4/4K3 b - -";
  search::SearchBlock* Prepare(int ply, int fifty) {
    search::SearchBlock* block = PrepareSearch(kFen);
    search::draw_score = 0;
    eval::draw_value[0] = eval::draw_value[1] = 0;
    block->repetition_count = 6;
    for (int i = 0; i < search::REPETITION_SLOTS; i++) block->repetition_keys[i] = 0x1111 + i;
    block->ply_state[ply] = block->ply_state[0];
    block->ply_state[ply].fifty_count = static_cast<std::uint8_t>(fifty);
    block->move_list_end[ply] = block->move_buffer;
    block->ply_in_check[ply] = 0;
    search::current_iteration = 4;
    search::root_lower_bound = -32769;
    search::root_upper_bound = 32769;
    return block;
  }
  int Index(search::SearchBlock* block, int ply) { return block->repetition_count + ply - 1; }
  int Search(search::SearchBlock* block, int ply) {
    return search::SearchNode(block, -1000, 1000, board::BLACK, 120, ply, 0, 0);
  }
};

TEST_F(Repetition, NearTheRootTwoEarlierOccurrencesAreNeededDeeperOneSuffices) {
  search::SearchBlock* block = Prepare(2, 20);
  const std::uint64_t key = block->position.hash_key;
  block->repetition_keys[Index(block, 2) - 2] = key;
  EXPECT_LT(Search(block, 2), -500) << "one earlier occurrence at ply 2 is no draw";
  block = Prepare(2, 20);
  block->repetition_keys[Index(block, 2) - 2] = key;
  block->repetition_keys[Index(block, 2) - 6] = key;
  EXPECT_EQ(Search(block, 2), 0);

  block = Prepare(4, 20);
  block->repetition_keys[Index(block, 4) - 4] = key;
  EXPECT_EQ(Search(block, 4), 0) << "one earlier occurrence deep in the tree is a draw";
  // Outside the fifty-move window the same entry cannot be a repetition.
  block = Prepare(4, 3);
  block->repetition_keys[Index(block, 4) - 4] = key;
  EXPECT_LT(Search(block, 4), -500);
  // Same key but the other side to move (odd distance) is no repetition.
  block = Prepare(4, 20);
  block->repetition_keys[Index(block, 4) - 3] = key;
  EXPECT_LT(Search(block, 4), -500);
}

TEST_F(Repetition, TheScanStopsAtTheStartOfTheList) {
  // The game list is empty (count -1); the words just before the list hold the position's key, so a
  // scan that read past the start would call this a draw.
  search::SearchBlock* block = Prepare(3, 90);
  block->repetition_count = -1;
  const std::uint64_t key = block->position.hash_key;
  block->saved_hash_key[search::PLY_STATES - 1] = key;
  block->saved_hash_key[search::PLY_STATES - 2] = key;
  EXPECT_LT(Search(block, 3), -500);
  block = Prepare(5, 90);
  block->repetition_count = -1;
  block->saved_hash_key[search::PLY_STATES - 1] = key;
  block->saved_hash_key[search::PLY_STATES - 2] = key;
  EXPECT_LT(Search(block, 5), -500);
}

TEST_F(Repetition, FiftyMovesAndTheBookTest) {
  search::SearchBlock* block = Prepare(2, 100);
  EXPECT_EQ(Search(block, 2), 0) << "the fifty-move draw comes before the table";
  block = Prepare(2, 60);
  EXPECT_LT(Search(block, 2), -500);

  block = Prepare(2, 10);
  EXPECT_EQ(search::IsRepetitionOrFiftyMoveDraw(block), 0);
  block->repetition_keys[block->repetition_count - 3] = block->position.hash_key;
  EXPECT_EQ(search::IsRepetitionOrFiftyMoveDraw(block), 1);
  block = Prepare(2, 10);
  block->repetition_keys[block->repetition_count] = block->position.hash_key;  // other side to move
  EXPECT_EQ(search::IsRepetitionOrFiftyMoveDraw(block), 0);
  block->ply_state[2].fifty_count = 100;
  EXPECT_EQ(search::IsRepetitionOrFiftyMoveDraw(block), 1);
}

TEST_F(Search, ARepetitionInTheGameHistoryIsSeenByTheSearch) {
  // Knights out and back twice: ...Ng8 would bring the start position a third time, which the root's
  // child at ply 2 sees as a draw through the game's list.
  search::SearchBlock* block = PrepareSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const char* moves[] = {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"};
  int side = board::WHITE;
  for (const char* text : moves) {
    block->ply_state[1] = block->ply_state[0];
    const board::Move move = FindMove(block, side, text);
    ASSERT_NE(move, 0u) << text;
    board::PlayGameMove(block, move, side);
    side ^= 1;
  }
  block->ply_state[1] = block->ply_state[0];
  search::draw_score = 7;
  search::search_only_move = static_cast<int>(FindMove(block, board::BLACK, "Ng8"));
  EXPECT_EQ(SearchToDepth(board::BLACK, 4), 7);
  search::draw_score = 3;
  search::search_only_move = static_cast<int>(FindMove(block, board::BLACK, "Ng8"));
  EXPECT_EQ(SearchToDepth(board::BLACK, 4), 3) << "the draw score itself, not a coincidence";
}

struct TacticCase {
  const char* fen;
  const char* best;
  int depth;
};

// Small classic motifs: forks, mates, a promotion, loose pieces.
const TacticCase kTactics[] = {
    {"r3k3/8/8/3N4/8/8/8/4K3 w - -", "Nc7+", 4},
    {"8/8/6k1/8/2q5/3N4/8/4K3 w - -", "Ne5+", 4},
    {"4k3/8/8/2n1b3/8/2PP4/8/4K3 w - -", "d4", 4},
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", "Rd8#", 3},
    {"6rk/6pp/8/6N1/8/8/8/6K1 w - -", "Nf7#", 3},
    {"4k3/8/8/3q4/8/8/8/3RK3 w - -", "Rxd5", 3},
    {"3k4/8/3K4/8/8/8/8/7Q w - -", "Qh8#", 3},
    {"1k6/ppp5/8/8/8/8/8/K3R3 w - -", "Re8#", 3},
};

TEST_F(Search, CombinationsAreSolvedToAFixedDepth) {
  for (const TacticCase& c : kTactics) {
    SCOPED_TRACE(c.fen);
    search::SearchBlock* block = PrepareSearch(c.fen);
    const int wtm = SideOf(c.fen);
    SearchToDepth(wtm, c.depth);
    EXPECT_EQ(San(block, block->pv[0].moves[1], wtm), c.best);
    EXPECT_TRUE(LineIsLegal(block, wtm));
  }
}

// The table of well-known combinations: each is solved by its one first move at its depth, mates
// with the mate score of their distance.
TEST_F(Search, WellKnownCombinationsAreSolvedToAFixedDepth) {
  for (const combinations::Combination& c : combinations::kTable) {
    SCOPED_TRACE(std::string(c.motif) + ": " + c.fen);
    search::SearchBlock* block = PrepareSearch(c.fen);
    const int wtm = SideOf(c.fen);
    const int value = SearchToDepth(wtm, c.depth);
    EXPECT_EQ(San(block, block->pv[0].moves[1], wtm), c.best);
    if (c.mate) {
      EXPECT_EQ(value, 32768 - 2 * c.mate);
    }
    EXPECT_TRUE(LineIsLegal(block, wtm));
  }
}

struct GoldenCase {
  const char* fen;
  int depth;
  std::uint64_t nodes;
};

// Node counts of the single-thread build. A change here is a change of the search's behaviour:
// update the numbers only when that change is meant.
const GoldenCase kGolden[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 7, 20198},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -", 6, 96649},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5, 103599},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 8, 85061},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -", 5, 50775},
};

TEST_F(Search, NodeCountsToAFixedDepthAreGoldenAndRepeatAfterAReset) {
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE(c.fen);
    search::SearchBlock* block = PrepareSearch(c.fen);
    const int wtm = SideOf(c.fen);
    const int first_value = SearchToDepth(wtm, c.depth);
    const std::uint64_t first = block->node_count;
    const board::Move first_move = block->pv[0].moves[1];
    EXPECT_TRUE(LineIsLegal(block, wtm));
    block = PrepareSearch(c.fen);
    EXPECT_EQ(SearchToDepth(wtm, c.depth), first_value);
    EXPECT_EQ(block->node_count, first);
    EXPECT_EQ(block->pv[0].moves[1], first_move);
    EXPECT_EQ(block->node_count, c.nodes) << "golden node count";
  }
}

}  // namespace
