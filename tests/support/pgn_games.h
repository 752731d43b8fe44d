// Generated game collections for the book tests and the book-building benchmark: random legal games
// from the start position, written as PGN with standard algebraic moves. The early plies choose
// among few moves so that openings repeat across games, as in a real collection.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

struct GeneratedGames {
  std::string pgn;
  long long moves = 0;  // half-moves written
  int games = 0;
};

// games random games of at most plies half-moves each, from seed; uses and resets the game block.
GeneratedGames GenerateRandomGames(int games, int plies, std::uint64_t seed);

}  // namespace testsupport
