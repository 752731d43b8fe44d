// Test helpers for the evaluation: set the game position from a FEN-like piece placement by filling
// the board directly, and make the colour-mirrored image of a placement.
#pragma once

#include <string>

#include "board/board.h"
#include "search/records.h"

namespace eval_positions {

// Builds the board and evaluation tables once, allocates the game block and returns it.
search::SearchBlock* EvalGameBlock();

// Sets the game position from a placement ("rnbqkbnr/pppppppp/8/..." rank 8 first). The castling
// rights, fifty-move count and side to move are written to ply states 0 and 1 (the search root), so
// an evaluation at ply 1 sees them. Returns the game block.
search::SearchBlock* SetPlacement(const std::string& placement, int castle_white = 0, int castle_black = 0,
                                  int fifty_count = 0, int side_to_move = board::WHITE);

// The placement with ranks reversed and colours swapped.
std::string MirrorPlacement(const std::string& placement);

// Settings under which the evaluation of a position equals that of its mirror image from the other
// side: no asymmetry, draw score 0, test mode (no clearing messages).
void UseSymmetricSettings();
// Back to the settings a test starts from: the defaults of every term, asymmetry on, draw score 0,
// White to move at the root, test mode.
void RestoreEvalSettings();

}  // namespace eval_positions
