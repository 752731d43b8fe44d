/*
 * Follows one game on the engine's own board code, with the current position held at ply 0 of
 * block_. The side to move is not in the block but in the global board::wtm, which Play flips and
 * the other methods read. Trackers alive at the same time would therefore share it, and
 * constructing a new one resets it.
 */
#include "game_tracker.h"

#include <vector>

#include "console/console.h"
#include "output/output.h"

namespace e2e {

GameTracker::GameTracker(const std::string& fen) {
  static bool tables = false;
  if (!tables) {
    board::InitializeBoardTables();
    tables = true;
  }
  block_ = search::AllocateGameBlock();
  board::initial_position_text.clear();
  board::SetUpStartPosition(block_->ply_state[0]);
  block_->repetition_count = 0;
  // Taken after the start position is set up, since the key must belong to that position.
  block_->repetition_keys[0] = block_->position.hash_key;
  board::wtm = 1;
  if (!fen.empty()) {
    std::vector<std::string> words;
    const int count = output::SplitCommandLine(" ", words, fen);
    board::ParseFenPosition(block_->ply_state[0], count, words.data(), 0);
  }
}

bool GameTracker::Play(const std::string& text, std::string* san, std::string* coordinates) {
  std::string move_text = text;
  const board::Move move = board::ParseMoveText(block_, move_text, 0, board::wtm, 1, 0);
  if (!move) return false;
  // Both texts are made before the move is played, because SAN depends on the position the move
  // starts from.
  if (san) *san = board::FormatMoveSan(block_, move, 0, board::wtm);
  if (coordinates) {
    std::string c;
    c += static_cast<char>('a' + board::FileOf(board::From(move)));
    c += static_cast<char>('1' + board::RankOf(board::From(move)));
    c += static_cast<char>('a' + board::FileOf(board::To(move)));
    c += static_cast<char>('1' + board::RankOf(board::To(move)));
    // The piece number indexes the string: 7 gives 'q', as in "e7e8q".
    if (board::Promote(move)) c += " pnk brq"[board::Promote(move)];
    *coordinates = c;
  }
  board::PlayGameMove(block_, move, board::wtm);
  board::wtm ^= 1;
  return true;
}

std::vector<std::string> GameTracker::LegalSan() {
  std::vector<std::string> moves;
  // The moves are generated at ply 1 but tested and formatted at ply 0, so ply 1 must first hold
  // the same state.
  block_->ply_state[1] = block_->ply_state[0];
  board::Move list[256];
  board::Move* end = board::GenerateCaptureMoves(block_, 1, board::wtm, list);
  end = board::GenerateQuietMoves(end, block_, 1, board::wtm);
  for (board::Move* m = list; m < end; ++m)
    if (board::IsMoveLegal(block_, 0, board::wtm, *m)) moves.push_back(board::FormatMoveSan(block_, *m, 0, board::wtm));
  return moves;
}

std::string GameTracker::Fen() const {
  std::string fen = console::BoardPlacementText(block_->position.board);
  fen += board::wtm ? " w " : " b ";
  const std::string castling = board::CastlingLetters(block_->ply_state[0]);
  fen += castling.empty() ? "-" : castling;
  const int ep = block_->ply_state[0].ep_square;
  // Square 0 stands for no en passant square and is written as "-".
  if (ep) {
    fen += ' ';
    fen += static_cast<char>('a' + board::FileOf(ep));
    fen += static_cast<char>('1' + board::RankOf(ep));
  } else {
    fen += " -";
  }
  return fen;
}

int GameTracker::DrawByRule() const { return console::GameDrawByRule(block_, 0); }

bool GameTracker::NoMateIsPossible() const { return console::IsDeadPosition(block_->position) != 0; }

// After Play the side to move is the opponent, so true means that the move just played gave check.
bool GameTracker::InCheck() const { return board::KingInCheck(block_, board::wtm) != 0; }

}  // namespace e2e
