/*
 * Keeps one shared game block, block 0, that is prepared on first use and then reused. A position
 * set by one caller therefore stays in place until another replaces it, and the other helpers list
 * its legal moves or compare saved positions.
 */
#include "support/board_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "output/output.h"

namespace testsupport {

search::SearchBlock* GameBlock() {
  static bool ready = false;
  if (!ready) {
    board::InitializeBoardTables();
    search::AllocateGameBlock();
    board::SetUpStartPosition(search::block_table[0]->ply_state[0]);
    ready = true;
  }
  return search::block_table[0];
}

search::SearchBlock* SetFen(const std::string& fen) {
  search::SearchBlock* block = GameBlock();
  std::vector<std::string> words;
  int n = output::SplitCommandLine(" ", words, fen);
  if (n > 4) n = 4;
  int taken = board::ParseFenPosition(block->ply_state[0], n, words.data(), 0);
  EXPECT_EQ(taken, 1) << "FEN refused: " << fen;
  block->move_list_end[1] = block->move_buffer;
  return block;
}

// Each generated move is played, tested for check on the mover's own king and taken back before
// the next one. The caller's array needs room for up to MOVES_PER_PLY moves.
int LegalMoves(search::SearchBlock* block, int ply, int side, board::Move* out) {
  board::Move list[search::MOVES_PER_PLY];
  board::Move* end = board::GenerateCaptureMoves(block, ply, side, list);
  end = board::GenerateQuietMoves(end, block, ply, side);
  int n = 0;
  for (board::Move* m = list; m < end; ++m) {
    board::ApplyMove(*m, block, ply, side);
    if (!board::KingInCheck(block, side)) out[n++] = *m;
    board::RetractMove(*m, block, ply, side);
  }
  return n;
}

// The comparison stops one byte into TotalPieces, so bytes behind it cannot make equal positions
// differ.
bool SamePosition(const board::BoardState& a, const board::BoardState& b) {
  return std::memcmp(&a, &b, offsetof(board::BoardState, TotalPieces) + 1) == 0;
}

}  // namespace testsupport
