// Setting up the game position: the standard start array, a stored initial position, and FEN text.
//
// A FEN text is checked completely on a private board before anything of the game position changes,
// so that a refused text leaves the previous position, its side to move and its search history exactly
// as they were.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "output/output.h"
#include "search/records.h"

namespace board {

int wtm = 1;
std::string initial_position_text;

namespace {

constexpr std::int8_t start_array[64] = {
    ROOK,  KNIGHT,  BISHOP,  QUEEN,  KING,  BISHOP,  KNIGHT,  ROOK,
    PAWN,  PAWN,    PAWN,    PAWN,   PAWN,  PAWN,    PAWN,    PAWN,
    0,     0,       0,       0,      0,     0,       0,       0,
    0,     0,       0,       0,      0,     0,       0,       0,
    0,     0,       0,       0,      0,     0,       0,       0,
    0,     0,       0,       0,      0,     0,       0,       0,
    -PAWN, -PAWN,   -PAWN,   -PAWN,  -PAWN, -PAWN,   -PAWN,   -PAWN,
    -ROOK, -KNIGHT, -BISHOP, -QUEEN, -KING, -BISHOP, -KNIGHT, -ROOK};

// Signed piece code of a placement letter, 0 for anything else.
int PlacementCode(char c) {
  switch (c) {
    case 'P': return PAWN;
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    case 'K': return KING;
    case 'p': return -PAWN;
    case 'n': return -KNIGHT;
    case 'b': return -BISHOP;
    case 'r': return -ROOK;
    case 'q': return -QUEEN;
    case 'k': return -KING;
    default: return 0;
  }
}

// Reads the placement word into board (already cleared): eight ranks from rank 8 down, with nothing
// else in the word. A rank has eight squares, except in the form that ends every rank with '/' (the
// learned-position files), where the empty squares at the end of a rank are left out. Prints the
// first fault found and returns 0 otherwise, so that a mistyped board is never taken as some other
// position.
int ReadPlacement(const std::string& word, std::int8_t board[64]) {
  int slashes = 0;
  for (char c : word) slashes += c == '/';
  const bool short_ranks = slashes == 8 && !word.empty() && word.back() == '/';
  int rank = 7;
  int filled = 0;
  for (std::size_t i = 0; i < word.size(); i++) {
    const char c = word[i];
    if (c == '/') {
      if (filled < 8 && !short_ranks) {
        std::printf("ERROR-- fewer than 8 squares on rank %d\n", rank + 1);
        return 0;
      }
      if (--rank < 0 && i + 1 < word.size()) {
        std::printf("ERROR-- more than 8 ranks on the board\n");
        return 0;
      }
      filled = 0;
      continue;
    }
    if (rank < 0) {
      std::printf("ERROR-- more than 8 ranks on the board\n");
      return 0;
    }
    int code = PlacementCode(c);
    if (code != 0) {
      if (filled + 1 > 8) {
        std::printf("more than 8 squares on one rank\n");
        return 0;
      }
      board[rank * 8 + filled] = static_cast<std::int8_t>(code);
      filled++;
    } else if (c >= '1' && c <= '8') {
      filled += c - '0';
      if (filled > 8) {
        std::printf("more than 8 squares on one rank\n");
        return 0;
      }
    } else {
      std::printf("ERROR-- '%c' is not a piece letter, a digit 1-8 or '/'\n", c);
      return 0;
    }
  }
  if (short_ranks) return 1;
  if (filled < 8) {
    std::printf("ERROR-- fewer than 8 squares on rank %d\n", rank + 1);
    return 0;
  }
  if (rank > 0) {
    std::printf("ERROR-- only %d ranks on the board\n", 8 - rank);
    return 0;
  }
  return 1;
}

}  // namespace

int PlacementFaults(const std::int8_t board[64]) {
  int kings[2] = {0, 0}, pawns[2] = {0, 0}, men[2] = {0, 0};
  int faults = 0;
  for (int square = 0; square < 64; square++) {
    int code = board[square];
    if (code == 0) continue;
    int side = code > 0 ? WHITE : BLACK;
    int kind = code > 0 ? code : -code;
    men[side]++;
    if (kind == KING) kings[side]++;
    if (kind == PAWN) {
      pawns[side]++;
      if (RankOf(square) == 0 || RankOf(square) == 7) faults |= PLACEMENT_PAWN_ON_EDGE;
    }
  }
  if (kings[WHITE] != 1 || kings[BLACK] != 1) faults |= PLACEMENT_KINGS;
  if (pawns[WHITE] > 8 || pawns[BLACK] > 8) faults |= PLACEMENT_PAWNS;
  if (men[WHITE] > 16 || men[BLACK] > 16) faults |= PLACEMENT_MEN;
  return faults;
}

namespace {

// Prints why a placement cannot occur in a game; 0 then, else 1.
int PlacementCanOccur(const std::int8_t board[64]) {
  const int faults = PlacementFaults(board);
  if (faults & PLACEMENT_KINGS) std::printf("ERROR-- each side must have exactly one king\n");
  if (faults & PLACEMENT_PAWNS) std::printf("ERROR-- more than 8 pawns for one side\n");
  if (faults & PLACEMENT_MEN) std::printf("ERROR-- more than 16 pieces for one side\n");
  if (faults & PLACEMENT_PAWN_ON_EDGE) std::printf("ERROR-- pawn on the first or eighth rank\n");
  return faults == 0;
}

// An en-passant square is kept only when the double step can just have happened (the enemy pawn
// in front of it, the square and the one behind it empty, on the rank that fits the side to move)
// and a pawn of the side to move stands beside the enemy pawn to take it. ep is -1 when the text gave
// none. Returns the square to keep, 0 for none.
int PlausibleEnPassant(int ep, int to_move, const std::int8_t board[64]) {
  if (ep < 0) return 0;
  int forward = to_move == WHITE ? 8 : -8;
  int own_pawn = to_move == WHITE ? PAWN : -PAWN;
  int rank_needed = to_move == WHITE ? 5 : 2;
  int pawn_square = ep - forward;
  if (RankOf(ep) != rank_needed || board[ep] != 0 || board[ep + forward] != 0 ||
      board[pawn_square] != -own_pawn) {
    std::printf("enpassant status is bad (must be on 3rd/6th rank only.\n");
    return 0;
  }
  int file = FileOf(pawn_square);
  if ((file > 0 && board[pawn_square - 1] == own_pawn) || (file < 7 && board[pawn_square + 1] == own_pawn))
    return ep;
  return 0;  // nobody can take: the square means nothing and must not enter the key
}

// Castling rights need the king and the rook concerned on their home squares.
int CastlingFitsBoard(int castle_white, int castle_black, const std::int8_t board[64]) {
  if ((castle_white & 2) && board[A1] != ROOK) return 0;
  if ((castle_white & 1) && board[H1] != ROOK) return 0;
  if (castle_white && board[E1] != KING) return 0;
  if ((castle_black & 2) && board[A8] != -ROOK) return 0;
  if ((castle_black & 1) && board[H8] != -ROOK) return 0;
  if (castle_black && board[E8] != -KING) return 0;
  return 1;
}

}  // namespace

std::string CastlingLetters(const PlyState& state) {
  std::string letters;
  if (state.castle_white > 0 && (state.castle_white & 1)) letters += 'K';
  if (state.castle_white > 0 && (state.castle_white & 2)) letters += 'Q';
  if (state.castle_black > 0 && (state.castle_black & 1)) letters += 'k';
  if (state.castle_black > 0 && (state.castle_black & 2)) letters += 'q';
  return letters;
}

int ParseFenPosition(PlyState& state, int word_count, const std::string words[], int keep_state) {
  static const std::string no_word;
  auto word = [&](int index) -> const std::string& { return index < word_count ? words[index] : no_word; };

  // Piece placement. Every fault below refuses the whole text before anything changes.
  std::int8_t board[64] = {};
  if (!ReadPlacement(word(0), board)) return 0;
  if (!PlacementCanOccur(board)) return 0;

  // Side to move; a text without this word is taken as White to move.
  int side = WHITE;
  if (word_count > 1) {
    const std::string& text = words[1];
    if (text.empty() || (text[0] != 'w' && text[0] != 'b')) {
      std::printf("side to move is bad\n");
      return 0;
    }
    if (text[0] == 'b') side = BLACK;
  }

  // Castling rights; a repeated letter is the same right.
  int castle_white = 0, castle_black = 0;
  if (word_count > 2 && !words[2].empty() && words[2] != "-") {
    const std::string& text = words[2];
    for (char c : text) {
      switch (c) {
        case 'K': castle_white |= 1; break;
        case 'Q': castle_white |= 2; break;
        case 'k': castle_black |= 1; break;
        case 'q': castle_black |= 2; break;
        default:
          if (text[0] != '-') {
            std::printf("castling status is bad.\n");
            return 0;
          }
      }
    }
  }

  // En-passant square (-1: none given).
  int ep = -1;
  if (word_count > 3 && !words[3].empty() && words[3] != "-") {
    const std::string& text = words[3];
    if (text.size() >= 2 && text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8') {
      ep = MakeSquare(text[0] - 'a', text[1] - '1');
    } else if (text[0] != '-') {
      std::printf("enpassant status is bad.\n");
      return 0;
    }
  }

  // The text describes the position whole, so the tests below look at the side it names, also for
  // the stored initial position (whose side the caller sets afterwards): a stored position with
  // the side to move in check is a position like any other.
  const int to_move = side;
  ep = PlausibleEnPassant(ep, to_move, board);

  if (!CastlingFitsBoard(castle_white, castle_black, board)) {
    std::printf("ERROR-- castling status does not match board position\n");
    return 0;
  }

  // Build the position in place, but keep what is needed to put the previous one back.
  SearchBlock* game = search::AllocateGameBlock();
  BoardState previous_position = game->position;
  PlyState previous_state = state;
  int previous_repetition_count = game->repetition_count;

  std::memcpy(game->position.board, board, sizeof(board));
  state.ep_square = static_cast<std::uint8_t>(ep);
  state.castle_white = static_cast<std::int8_t>(castle_white);
  state.castle_black = static_cast<std::int8_t>(castle_black);
  state.fifty_count = 0;
  DeriveBitboardsFromBoard(state);

  const BoardState& p = game->position;
  int other_king = to_move == WHITE ? p.black_king : p.white_king;
  if (IsSquareAttacked(game, other_king, to_move)) {
    output::PrintFiltered(0xfff, "ERROR side not on move is in check!\n");
    game->position = previous_position;
    state = previous_state;
    game->repetition_count = previous_repetition_count;
    return 0;
  }

  if (output::log_file) output::PrintBoardDiagram(output::log_file, game->position);

  // The repetition list holds the new position alone.
  game->repetition_count = 0;
  game->repetition_keys[0] = game->position.hash_key;
  state.fifty_count = 0;

  if (!keep_state) {
    RunGameResetHooks(true);
    std::memset(game->history_counters, 0, sizeof(game->history_counters));
    std::memset(game->killer_moves, 0, sizeof(game->killer_moves));
    game->pv[0].pathl = 0;
    game->pv[0].path_iteration = 0;
    wtm = side;
  }
  return 1;
}

void SetUpStartPosition(PlyState& state) {
  if (!initial_position_text.empty()) {
    std::vector<std::string> position_words;
    int count = output::SplitCommandLine(" ;", position_words, initial_position_text);
    if (ParseFenPosition(state, count, position_words.data(), 1)) return;
    // A stored text that no longer parses is forgotten, so that every later set-up is the standard
    // array rather than the same failure again.
    std::printf("ERROR-- stored initial position refused, standard start position used\n");
    initial_position_text.clear();
  }

  SearchBlock* game = search::AllocateGameBlock();
  wtm = 1;
  RunGameResetHooks(false);
  std::memcpy(game->position.board, start_array, sizeof(start_array));
  state.castle_white = 3;
  state.castle_black = 3;
  state.ep_square = 0;
  state.fifty_count = 0;
  DeriveBitboardsFromBoard(state);
}

}  // namespace board
