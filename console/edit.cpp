// Edit mode: a position set up piece by piece, from the console or from a protocol's edit mode.
//
// The pieces are placed on a private board; only when editing ends is the result handed to the FEN
// set-up, which refuses what it refuses for a typed FEN (kings, pawns on the edge ranks, too many
// men, the side not to move in check) and then leaves the previous position exactly as it was.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "eval/eval.h"
#include "search/search.h"

namespace console {

namespace {

// Signed code of a placement letter for White (0 for "x"); -1 when the letter is none.
int EditPieceCode(char letter) {
  switch (letter) {
    case 'x': case 'X': return 0;
    case 'p': case 'P': return board::PAWN;
    case 'n': case 'N': return board::KNIGHT;
    case 'k': case 'K': return board::KING;
    case 'b': case 'B': return board::BISHOP;
    case 'r': case 'R': return board::ROOK;
    case 'q': case 'Q': return board::QUEEN;
    default: return -1;
  }
}

// The square named by two characters, or -1 (and the message) when they name none.
int EditSquare(const std::string& text) {
  if (text.size() == 2 && text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8')
    return board::MakeSquare(text[0] - 'a', text[1] - '1');
  std::printf("unrecognized square %s\n", text.c_str());
  return -1;
}

// Castling rights are given only where king and rook stand at home, and not at all when the four
// edge ranks are full but the back ranks are not the standard array (the pieces were shuffled).
void DeriveCastling(const std::int8_t (&board)[64], int& castle_white, int& castle_black) {
  static constexpr std::int8_t back_rank[8] = {board::ROOK, board::KNIGHT, board::BISHOP, board::QUEEN,
                                               board::KING, board::BISHOP, board::KNIGHT, board::ROOK};
  castle_white = castle_black = 0;
  bool edge_ranks_full = true, standard_back_ranks = true;
  for (int file = 0; file < 8; ++file) {
    for (int rank : {0, 1, 6, 7})
      if (!board[board::MakeSquare(file, rank)]) edge_ranks_full = false;
    if (board[board::MakeSquare(file, 0)] != back_rank[file] || board[board::MakeSquare(file, 7)] != -back_rank[file])
      standard_back_ranks = false;
  }
  if (edge_ranks_full && !standard_back_ranks) return;
  if (board[board::E1] == board::KING) {
    if (board[board::A1] == board::ROOK) castle_white |= 2;
    if (board[board::H1] == board::ROOK) castle_white |= 1;
  }
  if (board[board::E8] == -board::KING) {
    if (board[board::A8] == -board::ROOK) castle_black |= 2;
    if (board[board::H8] == -board::ROOK) castle_black |= 1;
  }
}

// The placement field of a FEN record for board.
}  // namespace

int EditBoardLoop(SearchBlock* block) {
  std::int8_t board[64];
  std::memcpy(board, block->position.board, sizeof board);
  int white = 1;
  std::string line;
  std::vector<std::string> words;
  for (;;) {
    if (input_stream == stdin && !xboard_mode) std::printf(white ? "edit(white): " : "edit(black): ");
    std::fflush(stdout);
    // Input that ends in the middle leaves the game position as it was: a half-placed board is
    // no position to play from.
    if (FetchInputLine(line, 1) < 0) return 0;
    if (SplitCommandLine(" \t;", words, line) == 0) continue;
    const std::string& word = words[0];
    if (xboard_mode) PrintFiltered(0x80, "edit.command:%s\n", word.c_str());
    if (word == "white") {
      white = 1;
    } else if (word == "black") {
      white = 0;
    } else if (word == "#") {
      std::memset(board, 0, sizeof board);
    } else if (word == "c") {
      white ^= 1;
    } else if (word == "end" || word == ".") {
      break;
    } else if (word == "d") {
      board::BoardState shown = block->position;
      std::memcpy(shown.board, board, sizeof board);
      PrintBoardDiagram(stdout, shown);
    } else if (word.size() == 3) {
      const int code = EditPieceCode(word[0]);
      if (code < 0) continue;
      const int square = EditSquare(word.substr(1));
      if (square >= 0) board[square] = static_cast<std::int8_t>(white ? code : -code);
    } else if (word.size() == 2) {
      const int square = EditSquare(word);
      if (square >= 0) board[square] = static_cast<std::int8_t>(white ? board::PAWN : -board::PAWN);
    } else {
      std::printf("unrecognized piece %s\n", word.c_str());
    }
  }

  int castle_white = 0, castle_black = 0;
  DeriveCastling(board, castle_white, castle_black);
  std::string castling;
  if (castle_white & 1) castling += 'K';
  if (castle_white & 2) castling += 'Q';
  if (castle_black & 1) castling += 'k';
  if (castle_black & 2) castling += 'q';
  if (castling.empty()) castling.push_back('-');
  // The side to move is not the colour of placement: it stays what it was.
  const std::string fen[4] = {BoardPlacementText(board), board::wtm ? "w" : "b", castling, "-"};
  if (!board::ParseFenPosition(block->ply_state[0], 4, fen, 0)) {
    std::printf("ERROR.  position not changed\n");
    std::fflush(stdout);
    return 0;
  }
  eval::move_number = 1;
  block->ply_state[0].fifty_count = 0;
  search::moves_since_book = 0;
  eval::lazy_eval_margin = 200;
  eval::positional_swing_estimate = 300;
  return 1;
}

}  // namespace console
