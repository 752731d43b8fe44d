/*
 * Proves forced mates by plain recursion over legal moves: the attacker needs one move that wins,
 * while the defender must lose after each reply. MatesWithin and EveryDefenceLoses call each other
 * one ply deeper with the sides swapped, and n drops by one after each defence. Moves are made on
 * the caller's block and retracted before any return, so the position comes back unchanged.
 */
#include "support/mate_prover.h"

#include "support/board_support.h"

namespace mateprover {

namespace {

// Legal moves at ply, checks first (they decide most mating lines sooner).
int Moves(search::SearchBlock* block, int ply, int side, board::Move* out) {
  board::Move all[search::MOVES_PER_PLY];
  const int n = testsupport::LegalMoves(block, ply, side, all);
  int k = 0;
  // Pass 0 keeps the checking moves and pass 1 the rest. Each move fits exactly one pass, so k
  // ends equal to n and the order within each group is kept.
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < n; i++) {
      board::ApplyMove(all[i], block, ply, side);
      const bool check = board::KingInCheck(block, side ^ 1);
      board::RetractMove(all[i], block, ply, side);
      if (check == (pass == 0)) out[k++] = all[i];
    }
  }
  return k;
}

// Both conditions are needed: no legal move without a check is stalemate, which does not count as
// a win.
bool DefenderIsMated(search::SearchBlock* block, int ply, int side) {
  board::Move moves[search::MOVES_PER_PLY];
  return testsupport::LegalMoves(block, ply, side, moves) == 0 && board::KingInCheck(block, side);
}

// After the attacker's move: does every defence lose within n - 1 further moves?
bool EveryDefenceLoses(search::SearchBlock* block, int ply, int side, int n) {
  board::Move moves[search::MOVES_PER_PLY];
  const int count = testsupport::LegalMoves(block, ply, side, moves);
  if (count == 0) return board::KingInCheck(block, side);
  if (n <= 1) return false;
  for (int i = 0; i < count; i++) {
    board::ApplyMove(moves[i], block, ply, side);
    const bool lost = MatesWithin(block, ply + 1, side ^ 1, n - 1);
    // Retracted before the result is tested, so the early return leaves no move on the board.
    board::RetractMove(moves[i], block, ply, side);
    if (!lost) return false;
  }
  return true;
}

}  // namespace

bool MatesWithin(search::SearchBlock* block, int ply, int side, int n) {
  if (n < 1) return false;
  board::Move moves[search::MOVES_PER_PLY];
  const int count = Moves(block, ply, side, moves);
  for (int i = 0; i < count; i++) {
    board::ApplyMove(moves[i], block, ply, side);
    // For n = 2 the defender replies at ply + 1, MatesWithin runs at ply + 2 with n = 1, and its
    // mating move is tested at ply + 3.
    const bool wins = n == 1 ? DefenderIsMated(block, ply + 1, side ^ 1) : EveryDefenceLoses(block, ply + 1, side ^ 1, n);
    board::RetractMove(moves[i], block, ply, side);
    if (wins) return true;
  }
  return false;
}

// MatesWithin accepts faster mates too, so only counting up from 1 makes the first success the
// exact distance. A mate in 2 fails at n = 1 and returns 2.
int MateDistance(search::SearchBlock* block, int side, int limit) {
  for (int n = 1; n <= limit; n++)
    if (MatesWithin(block, 1, side, n)) return n;
  return 0;
}

// Tries every root move instead of stopping at the first winner. With n above the mate distance,
// moves that mate sooner or later within n would all be listed.
std::vector<board::Move> MatingMoves(search::SearchBlock* block, int side, int n) {
  std::vector<board::Move> result;
  board::Move moves[search::MOVES_PER_PLY];
  const int count = testsupport::LegalMoves(block, 1, side, moves);
  for (int i = 0; i < count; i++) {
    board::ApplyMove(moves[i], block, 1, side);
    const bool wins = n == 1 ? DefenderIsMated(block, 2, side ^ 1) : EveryDefenceLoses(block, 2, side ^ 1, n);
    board::RetractMove(moves[i], block, 1, side);
    if (wins) result.push_back(moves[i]);
  }
  return result;
}

}  // namespace mateprover
