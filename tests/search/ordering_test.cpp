// Staged move selection and the capture search: the order of the phases, moves that must never come
// twice, table moves and killers that do not fit the position, and the counters' saturation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "search/search.h"
#include "support/search_support.h"

namespace {

using searchsupport::FindMove;
using searchsupport::PrepareSearch;
using searchsupport::San;

class Ordering : public ::testing::Test {
 protected:
  void TearDown() override { searchsupport::RestoreHost(); }
  search::SearchBlock* Start(const char* fen, int ply = 2) {
    search::SearchBlock* block = PrepareSearch(fen);
    block->ply_state[ply] = block->ply_state[0];
    block->move_list_end[ply] = block->move_buffer;
    block->move_list_end[ply + 1] = block->move_buffer;
    block->next_status[ply].phase = 1;
    block->table_move[ply] = 0;
    return block;
  }
  // Every move with its source, until the selector has nothing left.
  std::vector<std::pair<board::Move, int>> Drain(search::SearchBlock* block, int wtm, bool evasions, int ply = 2) {
    std::vector<std::pair<board::Move, int>> out;
    for (int guard = 0; guard < 300; guard++) {
      const int source = evasions ? search::SelectCheckEvasion(block, ply, wtm) : search::SelectNextMove(block, ply, wtm);
      if (!source) break;
      out.emplace_back(block->current_move[ply], source);
    }
    return out;
  }
};

// White: Nd5 can take the queen on e7 (winning), Rxa7 loses the rook to the rook on a8.
constexpr const char* kPosition = "r3k3/p3q3/8/3N4/8/8/8/R5K1 w - -";

TEST_F(Ordering, PhasesComeInOrderAndNoMoveComesTwice) {
  search::SearchBlock* block = Start(kPosition);
  const board::Move quiet_killer = FindMove(block, board::WHITE, "Kh1");
  const board::Move table = FindMove(block, board::WHITE, "Nc7+");
  block->killer_moves[2][0] = quiet_killer;
  block->table_move[2] = table;
  block->history_counters[0][FindMove(block, board::WHITE, "Rb1") & 0xfff] = 50;
  const auto moves = Drain(block, board::WHITE, false);
  ASSERT_GE(moves.size(), 5u);
  EXPECT_EQ(moves[0].first, table);
  EXPECT_EQ(moves[0].second, 1);
  EXPECT_EQ(San(block, moves[1].first, board::WHITE), "Nxe7");
  EXPECT_EQ(moves[1].second, 3);
  EXPECT_EQ(moves[2].first, quiet_killer);
  EXPECT_EQ(moves[2].second, 4);
  EXPECT_EQ(San(block, moves[3].first, board::WHITE), "Rb1");
  EXPECT_EQ(moves[3].second, 8);
  // The losing capture waits for the rest of the list; nothing is handed out twice.
  bool losing_seen_late = false;
  for (size_t i = 4; i < moves.size(); i++)
    if (San(block, moves[i].first, board::WHITE) == "Rxa7") losing_seen_late = moves[i].second == 10;
  EXPECT_TRUE(losing_seen_late);
  for (size_t i = 0; i < moves.size(); i++)
    for (size_t j = i + 1; j < moves.size(); j++) EXPECT_NE(moves[i].first, moves[j].first);
  board::Move legal[search::MOVES_PER_PLY];
  board::Move pseudo[search::MOVES_PER_PLY];
  board::Move* end = board::GenerateCaptureMoves(block, 2, board::WHITE, pseudo);
  end = board::GenerateQuietMoves(end, block, 2, board::WHITE);
  (void)legal;
  EXPECT_EQ(moves.size(), static_cast<size_t>(end - pseudo));
}

TEST_F(Ordering, ACaptureTableMoveIsNotRepeatedAndKillersEqualToItAreSkipped) {
  search::SearchBlock* block = Start(kPosition);
  const board::Move capture = FindMove(block, board::WHITE, "Nxe7");
  block->table_move[2] = capture;
  block->killer_moves[2][0] = FindMove(block, board::WHITE, "Kh1");
  const auto moves = Drain(block, board::WHITE, false);
  EXPECT_EQ(moves[0].first, capture);
  int count = 0;
  for (const auto& m : moves) count += m.first == capture;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(block->table_move[2], 0u) << "cleared once found among the captures";
}

TEST_F(Ordering, TableMovesAndKillersThatDoNotFitThePositionAreNeverHandedOut) {
  // Moves from colliding keys: a rook move from an empty square, a bishop that is not there.
  search::SearchBlock* block = Start(kPosition);
  const board::BoardState before = block->position;
  const board::Move foreign_table = board::MakeMove(board::H1, board::H8, board::ROOK);
  const board::Move foreign_killer = board::MakeMove(board::C1, board::G5, board::BISHOP);
  block->table_move[2] = foreign_table;
  block->killer_moves[2][0] = foreign_killer;
  block->killer_moves[2][1] = foreign_table;
  for (const auto& m : Drain(block, board::WHITE, false)) {
    EXPECT_NE(m.first, foreign_table);
    EXPECT_NE(m.first, foreign_killer);
  }
  EXPECT_TRUE(std::memcmp(&before, &block->position, sizeof before) == 0);

  // In check the node makes no legality test, so a table move that fits the board but does not
  // answer the check must not come out either.
  block = Start("4k3/8/8/8/8/8/4r3/R3K3 w - -");
  const board::Move no_evasion = FindMove(block, board::WHITE, "Ra8+");
  ASSERT_EQ(no_evasion, 0u) << "illegal while in check";
  block->table_move[2] = board::MakeMove(board::A1, board::A8, board::ROOK);
  const auto evasions = Drain(block, board::WHITE, true);
  EXPECT_FALSE(evasions.empty());
  for (const auto& m : evasions) EXPECT_NE(m.first, board::MakeMove(board::A1, board::A8, board::ROOK));
  // A table move that is an evasion comes first, once.
  block = Start("4k3/8/8/8/8/8/4r3/R3K3 w - -");
  const board::Move take = FindMove(block, board::WHITE, "Kxe2");
  block->table_move[2] = take;
  const auto ordered = Drain(block, board::WHITE, true);
  ASSERT_FALSE(ordered.empty());
  EXPECT_EQ(ordered[0].first, take);
  EXPECT_EQ(ordered[0].second, 1);
  int count = 0;
  for (const auto& m : ordered) count += m.first == take;
  EXPECT_EQ(count, 1);
}

TEST_F(Ordering, HistoryCountersSaturateAndKillersShift) {
  search::SearchBlock* block = Start(kPosition);
  const board::Move a = FindMove(block, board::WHITE, "Kh1");
  const board::Move b = FindMove(block, board::WHITE, "Rb1");
  block->history_counters[0][a & 0xfff] = 0xFFFFFFF0u;
  search::RecordCutoffMove(block, a, 3600, 2, board::WHITE);
  EXPECT_EQ(block->history_counters[0][a & 0xfff], 0xFFFFFFFFu);
  EXPECT_EQ(block->killer_moves[2][0], a);
  search::RecordCutoffMove(block, b, 60, 2, board::WHITE);
  EXPECT_EQ(block->killer_moves[2][0], b);
  EXPECT_EQ(block->killer_moves[2][1], a);
  search::RecordCutoffMove(block, b, 60, 2, board::WHITE);
  EXPECT_EQ(block->killer_moves[2][1], a) << "a repeated killer does not push out the other";
  // Captures are not credited.
  const board::Move capture = FindMove(block, board::WHITE, "Nxe7");
  search::RecordCutoffMove(block, capture, 600, 2, board::WHITE);
  EXPECT_EQ(block->history_counters[0][capture & 0xfff], 0u);
  EXPECT_EQ(block->killer_moves[2][0], b);
}

TEST_F(Ordering, CaptureSearchStandsPatOrTakesWhatMatters) {
  search::SearchBlock* block = Start(kPosition, 3);
  search::current_iteration = 1;
  // Far below the stand-pat value: returns at once without generating anything.
  const int stand = search::SearchCapturesOnly(block, -32768, -5000, board::WHITE, 3);
  EXPECT_GE(stand, -5000);
  EXPECT_EQ(block->move_list_end[4], block->move_list_end[3]);
  // With a real window the knight takes the queen (and is taken back): far better than standing pat.
  block = Start(kPosition, 3);
  const int stand_pat = eval::EvaluatePosition(block, 3, board::WHITE, -32768, 32768);
  const int value = search::SearchCapturesOnly(block, -32768, 32768, board::WHITE, 3);
  EXPECT_GT(value, stand_pat + 400);
  EXPECT_EQ(San(block, block->pv[2].moves[3], board::WHITE), "Nxe7");
  // No captures at all: the stand-pat value.
  block = Start("4k3/8/8/8/8/8/8/R3K3 w - -", 3);
  const int quiet = search::SearchCapturesOnly(block, -32768, 32768, board::WHITE, 3);
  EXPECT_EQ(quiet, eval::EvaluatePosition(block, 3, board::WHITE, -32768, 32768));
  EXPECT_EQ(search::SearchCapturesOnly(block, -32768, 32768, board::WHITE, search::MAXPLY), 32768);
}

}  // namespace
