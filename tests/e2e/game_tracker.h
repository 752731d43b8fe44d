// The game as the test sees it, kept with the engine's own board code in the test process: every move
// that a program prints is checked against the legal moves before it is passed on.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"

namespace e2e {

class GameTracker {
 public:
  // The standard start, or a FEN position (placement, side, castling, en passant).
  explicit GameTracker(const std::string& fen = "");
  // Plays a move in SAN or coordinates for the side to move; false (nothing changed) when illegal.
  bool Play(const std::string& text, std::string* san = nullptr, std::string* coordinates = nullptr);
  // The legal moves of the side to move, in SAN.
  std::vector<std::string> LegalSan();
  int white_to_move() const { return board::wtm; }
  // The position as a FEN text (placement, side, castling, en passant).
  std::string Fen() const;
  // What the rules say of the position now: 1 threefold repetition, 2 fifty moves, 0 neither.
  int DrawByRule() const;
  bool NoMateIsPossible() const;
  bool InCheck() const;

 private:
  search::SearchBlock* block_;
};

}  // namespace e2e
