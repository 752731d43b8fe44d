// Test helpers for setting up the game position.
#pragma once

#include <string>

#include "board/board.h"

namespace testsupport {

// Builds the tables once and returns block 0, the game position.
search::SearchBlock* GameBlock();

// Sets the game position from a FEN text (placement, side, castling, en passant; any move counters
// are ignored). Returns the game block; fails the current test when the text is refused.
search::SearchBlock* SetFen(const std::string& fen);

// Every move of the position that does not leave the mover's king attacked, in generation order.
int LegalMoves(search::SearchBlock* block, int ply, int side, board::Move* out);

// Every field of the two positions is equal (padding is not compared).
bool SamePosition(const board::BoardState& a, const board::BoardState& b);

}  // namespace testsupport
