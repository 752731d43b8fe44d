// Counting the leaves of the move tree, to check the move generator and make/unmake.
#include "board/board.h"

namespace board {

std::uint64_t perft_total;

void CountPerftLeaves(SearchBlock* block, int ply, int depth, int side) {
  Move* const list = block->move_list_end[ply];
  Move* end = GenerateCaptureMoves(block, ply, side, list);
  // A capture of the king means the previous move left its king en prise: that branch counts
  // nothing.
  for (Move* m = list; m < end; ++m)
    if (Captured(*m) == KING) return;
  end = GenerateQuietMoves(end, block, ply, side);
  block->move_list_end[ply + 1] = end;
  for (Move* m = list; m < end; ++m) {
    ApplyMove(*m, block, ply, side);
    if (depth - 1) CountPerftLeaves(block, ply + 1, depth - 1, side ^ 1);
    else if (!KingInCheck(block, side)) ++perft_total;
    RetractMove(*m, block, ply, side);
  }
}

}  // namespace board
