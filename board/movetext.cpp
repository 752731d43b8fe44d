// Moves as text: reading algebraic and coordinate notation against the legal moves of a position,
// and writing a move in short algebraic notation with the least disambiguation the position needs.
//
// All trial moves are made at the scratch ply of the given block and unmade again, so reading and
// writing moves never changes the position.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "output/output.h"
#include "search/records.h"

namespace board {

int long_notation;
Move ponder_legal_moves[220];
int ponder_legal_count;

namespace {

constexpr int scratch_ply = search::SCRATCH_PLY;
constexpr int scratch_ply2 = search::SCRATCH_PLY2;

// Longest move text that is read at all; no move needs a fraction of it, and anything longer is
// refused whole rather than read in part.
constexpr std::size_t max_move_text = 131;

// Room for the pseudo-legal moves of one position (more than the legal moves, which never pass 218).
constexpr int candidate_room = 320;

bool IsFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool IsRankDigit(char c) { return c >= '1' && c <= '8'; }

// Unsigned piece code of a promotion letter (either case), or -1 when the character names no piece.
int PromotionLetterCode(char c) {
  switch (c) {
    case 'P': case 'p': return PAWN;
    case 'N': case 'n': return KNIGHT;
    case 'K': case 'k': return KING;
    case 'B': case 'b': return BISHOP;
    case 'R': case 'r': return ROOK;
    case 'Q': case 'q': return QUEEN;
    default: return -1;
  }
}

// Piece code of a leading piece letter; a lower-case b is a file, never a bishop.
int LeadingPieceCode(char c) {
  switch (c) {
    case 'P': case 'p': return PAWN;
    case 'N': case 'n': return KNIGHT;
    case 'K': case 'k': return KING;
    case 'B': return BISHOP;
    case 'R': case 'r': return ROOK;
    case 'Q': case 'q': return QUEEN;
    default: return 0;
  }
}

void CutAt(std::string& text, char c) {
  std::size_t at = text.find(c);
  if (at != std::string::npos) text.resize(at);
}

// The candidates at the scratch ply: the ponder list when asked, else captures then quiet moves.
Move* CollectCandidates(SearchBlock* block, int side, int use_ponder_list, Move* list) {
  if (use_ponder_list) {
    int count = ponder_legal_count;
    if (count < 0) count = 0;
    if (count > 220) count = 220;
    std::memcpy(list, ponder_legal_moves, sizeof(Move) * count);
    return list + count;
  }
  Move* end = GenerateCaptureMoves(block, scratch_ply, side, list);
  return GenerateQuietMoves(end, block, scratch_ply, side);
}

// Makes the move at the scratch ply: 0 when it leaves the mover's king attacked, or when it must
// give check and does not.
int SurvivesTrial(SearchBlock* block, Move move, int side, int must_check) {
  ApplyMove(move, block, scratch_ply, side);
  int ok = !KingInCheck(block, side) && (!must_check || KingInCheck(block, side ^ 1));
  RetractMove(move, block, scratch_ply, side);
  return ok;
}

bool IsCastlingText(const std::string& text, bool& long_side) {
  static const char* const short_forms[] = {"o-o", "o-o+", "O-O", "O-O+", "0-0", "0-0+"};
  static const char* const long_forms[] = {"o-o-o", "o-o-o+", "O-O-O", "O-O-O+", "0-0-0", "0-0-0+"};
  for (const char* form : short_forms)
    if (text == form) {
      long_side = false;
      return true;
    }
  for (const char* form : long_forms)
    if (text == form) {
      long_side = true;
      return true;
    }
  return false;
}

void AppendSquare(std::string& text, int square) {
  text += static_cast<char>('a' + FileOf(square));
  text += static_cast<char>('1' + RankOf(square));
}

}  // namespace

bool LooksLikeMoveText(const std::string& text) {
  std::string work = text;
  while (!work.empty() && std::strchr("!?+#", work.back()) != nullptr) work.pop_back();
  bool long_side = false;
  if (work.empty()) return false;
  if (IsCastlingText(work, long_side)) return true;
  const auto is_promotion_letter = [](char c) { return c != '\0' && std::strchr("PpNnBbRrQqKk", c) != nullptr; };
  std::size_t at = 0;
  // A promotion: "=" and a piece letter, or the letter alone after coordinates.
  const std::size_t equals = work.find('=');
  if (equals != std::string::npos) {
    if (equals + 2 != work.size() || !is_promotion_letter(work[equals + 1])) return false;
    work.resize(equals);
  }
  if (work.size() == 5 && IsFileLetter(work[0]) && IsRankDigit(work[1]) && IsFileLetter(work[2]) &&
      IsRankDigit(work[3]) && is_promotion_letter(work[4]))
    work.pop_back();
  // A piece letter (a lower-case b is a file), then squares' letters and digits, capture marks.
  if (!work.empty() && std::strchr("PpNnRrQqKkB", work[0]) != nullptr) at = 1;
  int square_characters = 0;
  for (; at < work.size(); ++at) {
    // Any digit: a rank off the board is a mistyped move, not another word.
    if (IsFileLetter(work[at]) || (work[at] >= '0' && work[at] <= '9')) square_characters++;
    else if (work[at] != 'x' && work[at] != '-') return false;
  }
  return square_characters > 0 && square_characters <= 4;
}

Move ParseMoveText(SearchBlock* block, std::string& text, int ply, int side, int silent, int use_ponder_list) {
  CutAt(text, '!');
  CutAt(text, '?');
  if (text.empty()) return 0;
  if (text.size() >= 4 && IsFileLetter(text[0]) && IsRankDigit(text[1]) && IsFileLetter(text[2]) &&
      IsRankDigit(text[3]))
    return ParseSquareMove(block, text, ply, side, silent, use_ponder_list);

  // The scratch ply is needed only to generate and try moves; the ponder list is read as it is, so
  // the opponent's move is read during a search without touching the searching board.
  if (!use_ponder_list) block->ply_state[scratch_ply] = block->ply_state[ply];
  int piece = 0, from_file = -1, from_rank = -1, to_file = -1, to_rank = -1;
  int promote = 0, capture = 0, check = 0;
  bool unrecognizable = text.size() > max_move_text;

  std::string work = text;
  CutAt(work, '#');
  bool long_side = false;
  if (unrecognizable) {
    // refused below: no candidate fits
  } else if (IsCastlingText(work, long_side)) {
    piece = KING;
    from_file = 4;
    to_file = long_side ? 2 : 6;
    from_rank = to_rank = side == WHITE ? 0 : 7;
  } else {
    if (work.size() >= 2 && work[0] == 'b' && work[1] == 'b') work[0] = 'B';
    std::size_t at = work.find('+');
    if (at != std::string::npos) {
      check = 1;
      work.resize(at);
    }
    at = work.find('=');
    if (at != std::string::npos) {
      int code = at + 1 < work.size() ? PromotionLetterCode(work[at + 1]) : -1;
      if (code < 0) unrecognizable = true;
      else promote = code;
      work.resize(at);
    }
    if (!work.empty() && IsRankDigit(work.back())) {
      to_rank = work.back() - '1';
      work.pop_back();
    }
    if (!work.empty() && IsFileLetter(work.back())) {
      to_file = work.back() - 'a';
      work.pop_back();
    }
    if (work.empty()) {
      piece = PAWN;
    } else {
      piece = LeadingPieceCode(work[0]);
      if (piece) work.erase(0, 1);
      if (!work.empty() && work.back() == 'x') {
        capture = 1;
        work.pop_back();
      }
      if (!work.empty()) {
        if (IsFileLetter(work[0])) {
          from_file = work[0] - 'a';
          if (work.size() == 2) {
            if (IsRankDigit(work[1])) from_rank = work[1] - '1';
            else unrecognizable = true;
          }
        } else if (IsRankDigit(work[0])) {
          from_rank = work[0] - '1';
        } else {
          unrecognizable = true;
        }
      }
      if (piece == 0) piece = PAWN;
    }
  }

  int found = 0;
  Move choice = 0;
  if (!unrecognizable) {
    Move list[candidate_room];
    Move* end = CollectCandidates(block, side, use_ponder_list, list);
    for (Move* m = list; m < end; m++) {
      Move move = *m;
      if (Piece(move) != piece) continue;
      if (from_file >= 0 && FileOf(From(move)) != from_file) continue;
      if (from_rank >= 0 && RankOf(From(move)) != from_rank) continue;
      if (to_file >= 0 && FileOf(To(move)) != to_file) continue;
      if (to_rank >= 0 && RankOf(To(move)) != to_rank) continue;
      if (capture && !Captured(move)) continue;
      if (promote && Promote(move) != promote) continue;
      if (!use_ponder_list && !SurvivesTrial(block, move, side, check)) continue;
      if (found++ == 0) choice = move;
    }
  }
  if (found == 1) return choice;
  if (!silent) {
    if (found == 0) output::PrintFiltered(0xfff, "Illegal move: %s\n", text.c_str());
    else output::PrintFiltered(0xfff, "Illegal move (ambiguous): %s\n", text.c_str());
  }
  return 0;
}

Move ParseSquareMove(SearchBlock* block, std::string& text, int ply, int side, int silent, int use_ponder_list) {
  if (text.empty()) return 0;
  if (!use_ponder_list) block->ply_state[scratch_ply] = block->ply_state[ply];
  bool recognized = text.size() >= 4 && IsFileLetter(text[0]) && IsRankDigit(text[1]) &&
                    IsFileLetter(text[2]) && IsRankDigit(text[3]);
  int promote = 0;
  if (recognized && text.size() > 4 && text[4] != ' ') {
    // Whatever follows the squares, other than a blank, must name the promotion piece.
    char letter = text[4];
    if (letter == '=') letter = text.size() > 5 ? text[5] : '\0';
    int code = PromotionLetterCode(letter);
    if (code < 0) recognized = false;
    else promote = code;
  }

  int found = 0;
  Move choice = 0;
  if (recognized) {
    int from = MakeSquare(text[0] - 'a', text[1] - '1');
    int to = MakeSquare(text[2] - 'a', text[3] - '1');
    Move list[candidate_room];
    Move* end = CollectCandidates(block, side, use_ponder_list, list);
    for (Move* m = list; m < end; m++) {
      Move move = *m;
      if (Promote(move) != promote || From(move) != from || To(move) != to) continue;
      if (!use_ponder_list && !SurvivesTrial(block, move, side, 0)) continue;
      if (found++ == 0) choice = move;
    }
  }
  if (found == 1) return choice;
  if (!silent) output::PrintFiltered(0xfff, "Illegal move: %s\n", text.c_str());
  return 0;
}

int ParsedMovePiece(SearchBlock* block, const std::string& text, int ply, int side) {
  std::string copy = text;
  Move move = ParseMoveText(block, copy, ply, side, 1, 0);
  return move ? Piece(move) : 0;
}

const char* FormatMoveSan(SearchBlock* block, Move move, int ply, int side) {
  static char formatted[32];
  if (move == 0) {
    std::snprintf(formatted, sizeof(formatted), "null");
    return formatted;
  }
  int from = From(move), to = To(move), piece = Piece(move);
  std::string out;
  if (piece == KING && std::abs(FileOf(to) - FileOf(from)) == 2) {
    out = (to == C1 || to == C8) ? "O-O-O" : "O-O";
  } else {
    std::string letter = piece == PAWN ? "" : std::string(1, piece_letters[piece]);
    std::string target;
    if (Captured(move)) target += 'x';
    AppendSquare(target, to);
    if (Promote(move)) {
      target += '=';
      target += piece_letters[Promote(move)];
    }
    std::string long_form = letter;
    AppendSquare(long_form, from);
    long_form += target;

    auto reads_back = [&](const std::string& candidate) {
      std::string trial = candidate;
      return ParseMoveText(block, trial, ply, side, 1, 0) == move;
    };
    const std::string from_file(1, static_cast<char>('a' + FileOf(from)));
    const std::string from_rank(1, static_cast<char>('1' + RankOf(from)));
    if (long_notation) {
      out = long_form;
    } else if (piece == PAWN) {
      if (!Captured(move) && reads_back(target)) out = target;
      else if (reads_back(from_file + target)) out = from_file + target;
      else out = long_form;
    } else {
      if (reads_back(letter + target)) out = letter + target;
      else if (reads_back(letter + from_file + target)) out = letter + from_file + target;
      else if (reads_back(letter + from_rank + target)) out = letter + from_rank + target;
      else out = long_form;
    }
  }

  // Check mark: "#" when the other side has no reply to the check.
  block->ply_state[scratch_ply] = block->ply_state[ply];
  ApplyMove(move, block, scratch_ply, side);
  if (KingInCheck(block, side ^ 1)) {
    Move* replies = block->move_buffer + search::MOVE_BUFFER_SIZE - search::FORMATTER_MOVES;
    Move* end = GenerateEvasionMoves(block, scratch_ply2, side ^ 1, replies);
    out += end == replies ? '#' : '+';
  }
  RetractMove(move, block, scratch_ply, side);

  std::snprintf(formatted, sizeof(formatted), "%s", out.c_str());
  return formatted;
}

}  // namespace board
