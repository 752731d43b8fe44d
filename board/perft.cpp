// Counting the leaves of the move tree, to check the move generator and make/unmake.
#include "board/board.h"

namespace board {

std::uint64_t perft_total;
int (*perft_poll)() = nullptr;
int perft_stopped = 0;

namespace {
unsigned perft_polls_skipped = 0;
}

void CountPerftLeaves(SearchBlock* block, int ply, int depth, int side) {
  // Interior nodes only ask, and only every 4096th of them: the leaves stay as fast as they were.
  if (depth > 1 && perft_poll && (++perft_polls_skipped & 4095) == 0 && perft_poll()) perft_stopped = 1;
  if (perft_stopped) return;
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
    if (depth - 1) {
      CountPerftLeaves(block, ply + 1, depth - 1, side ^ 1);
      if (perft_stopped) {
        RetractMove(*m, block, ply, side);
        return;
      }
    }
    else if (!KingInCheck(block, side)) ++perft_total;
    RetractMove(*m, block, ply, side);
  }
}

}  // namespace board
