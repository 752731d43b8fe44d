// A brute-force mate prover for tests, independent of the search: it only generates legal moves and
// asks whether the side to move can force mate within n moves.
#pragma once

#include <vector>

#include "board/board.h"

namespace mateprover {

// True when the side to move (at ply) mates in at most n moves whatever the defence.
bool MatesWithin(search::SearchBlock* block, int ply, int side, int n);
// The least n <= limit with a forced mate, or 0 when there is none within limit.
int MateDistance(search::SearchBlock* block, int side, int limit);
// The root moves that mate in exactly n (n the mate distance).
std::vector<board::Move> MatingMoves(search::SearchBlock* block, int side, int n);

}  // namespace mateprover
