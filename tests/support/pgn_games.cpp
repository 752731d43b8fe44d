/*
 * Plays random legal games on the game block and writes each one as PGN while it is played. One
 * generator state runs through all the games, so the same arguments give the same text.
 */
#include "support/pgn_games.h"

#include "board/board.h"
#include "search/records.h"

namespace testsupport {

GeneratedGames GenerateRandomGames(int games, int plies, std::uint64_t seed) {
  board::InitializeBoardTables();
  search::SearchBlock* block = search::AllocateGameBlock();
  GeneratedGames out;
  // Adding 1 gives seed 0 the state 1; from state 0 the xorshift steps below would return 0
  // forever.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  static const char* const results[3] = {"1-0", "0-1", "1/2-1/2"};
  // An estimate of 5 characters a half-move and 80 a game: 100 games of 60 plies reserve 38000
  // bytes.
  out.pgn.reserve(static_cast<std::size_t>(games) * (plies * 5 + 80));
  for (int g = 0; g < games; ++g) {
    board::initial_position_text.clear();
    board::SetUpStartPosition(block->ply_state[0]);
    block->repetition_count = 0;
    // Needs the key of the start position just set up, which becomes the first entry of the game's
    // repetition list.
    block->repetition_keys[0] = block->position.hash_key;
    // Drawn before the first move and unrelated to the play; the tag and the end of the move text
    // must show the same result.
    const char* result = results[next() % 3];
    out.pgn += "[Event \"generated\"]\n[Site \"here\"]\n[Result \"";
    out.pgn += result;
    out.pgn += "\"]\n\n";
    int side = board::WHITE;
    for (int ply = 0; ply < plies; ++ply) {
      board::Move list[search::MOVES_PER_PLY];
      board::Move* end = board::GenerateCaptureMoves(block, 0, side, list);
      end = board::GenerateQuietMoves(end, block, 0, side);
      board::Move legal[search::MOVES_PER_PLY];
      int n = 0;
      for (board::Move* m = list; m < end; ++m) {
        board::ApplyMove(*m, block, 0, side);
        if (!board::KingInCheck(block, side)) legal[n++] = *m;
        board::RetractMove(*m, block, 0, side);
      }
      // Checkmate or stalemate ends the game early, so the modulo below never divides by 0.
      if (n == 0) break;
      // Openings repeat: the first plies pick among the first few moves only.
      const int choices = ply < 8 ? (n < 3 ? n : 3) : n;
      const board::Move move = legal[next() % static_cast<std::uint64_t>(choices)];
      if (side == board::WHITE) out.pgn += std::to_string(ply / 2 + 1) + ". ";
      // The text must be made before the move is played, because SAN depends on the position the
      // move starts from.
      out.pgn += board::FormatMoveSan(block, move, 0, side);
      out.pgn += ' ';
      board::PlayGameMove(block, move, side);
      ++out.moves;
      side ^= 1;
    }
    out.pgn += result;
    out.pgn += "\n\n";
    ++out.games;
  }
  board::SetUpStartPosition(block->ply_state[0]);
  return out;
}

}  // namespace testsupport
