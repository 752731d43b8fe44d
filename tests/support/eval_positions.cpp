/*
 * Puts a position on the evaluation's game block straight from placement text and switches the
 * evaluation between symmetric and default settings. The functions that touch engine state go
 * through EvalGameBlock first, so tables and block exist before they are used. They all share
 * block_table[0], so each SetPlacement overwrites the position an earlier call returned.
 */
#include "support/eval_positions.h"

#include <cctype>
#include <cstring>

#include "eval/eval.h"
#include "search/trans.h"

namespace eval_positions {

search::SearchBlock* EvalGameBlock() {
  static bool ready = false;
  if (!ready) {
    ready = true;
    board::InitializeBoardTables();
    search::AllocateGameBlock();
    eval::InitializeEvaluation();
    // A transposition table that already exists is kept at its size; the small one is made only
    // when there is none.
    if (!search::trans_table) search::AllocateTransTable(12);
    eval::test_suite_running = 1;
  }
  return search::block_table[0];
}

search::SearchBlock* SetPlacement(const std::string& placement, int castle_white, int castle_black, int fifty_count,
                                  int side_to_move) {
  search::SearchBlock* block = EvalGameBlock();
  board::BoardState& p = block->position;
  std::memset(p.board, 0, sizeof(p.board));
  // Text starts at a8, which is square 56. In "8/8/8/8/4P3/8/8/8" the fifth group has rank 3, the
  // digit moves file to 4, and the pawn lands on 3 * 8 + 4 = 28.
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      rank--;
      file = 0;
      continue;
    }
    if (c == ' ') break;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      file += c - '0';
      continue;
    }
    int code = 0;
    switch (std::tolower(static_cast<unsigned char>(c))) {
      case 'p': code = board::PAWN; break;
      case 'n': code = board::KNIGHT; break;
      case 'b': code = board::BISHOP; break;
      case 'r': code = board::ROOK; break;
      case 'q': code = board::QUEEN; break;
      case 'k': code = board::KING; break;
      default: break;
    }
    // White pieces are stored positive and black ones negative. An unknown letter has code 0 and
    // leaves its square empty, but still uses up a file.
    if (rank >= 0 && file < 8 && code) p.board[rank * 8 + file] = static_cast<std::int8_t>(std::isupper(static_cast<unsigned char>(c)) ? code : -code);
    file++;
  }
  board::PlyState& state = block->ply_state[0];
  state.ep_square = 0;
  state.castle_white = static_cast<std::int8_t>(castle_white);
  state.castle_black = static_cast<std::int8_t>(castle_black);
  state.fifty_count = static_cast<std::uint8_t>(fifty_count);
  // The bitboards come from the board array, so it must be filled by now. The copy to ply 1
  // follows, so that both plies hold the same derived state.
  board::DeriveBitboardsFromBoard(state);
  block->ply_state[1] = state;
  board::wtm = side_to_move;
  return block;
}

// Files keep their order and digits pass through the case swap unchanged:
// "4k3/pppppppp/8/8/8/8/8/4K3" becomes "4k3/8/8/8/8/8/PPPPPPPP/4K3".
std::string MirrorPlacement(const std::string& placement) {
  std::string ranks[8];
  int n = 0;
  for (char c : placement) {
    if (c == ' ') break;
    if (c == '/') {
      n++;
      continue;
    }
    if (n < 8)
      ranks[n] += std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                                               : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string out;
  for (int i = n; i >= 0; i--) {
    out += ranks[i];
    if (i) out += '/';
  }
  return out;
}

void UseSymmetricSettings() {
  EvalGameBlock();
  eval::asymmetry_enabled = 0;
  eval::king_safety_asymmetry = 0;
  eval::draw_value[0] = eval::draw_value[1] = 0;
  eval::test_suite_running = 1;
}

void RestoreEvalSettings() {
  EvalGameBlock();
  // Runs before the single assignments below, so that those values stand whatever the defaults
  // write.
  eval::RestoreDefaultEvalTerms();
  eval::asymmetry_enabled = 1;
  eval::opponent_is_computer = 0;
  eval::draw_value[0] = eval::draw_value[1] = 0;
  eval::wtm_at_root = board::WHITE;
  eval::test_suite_running = 1;
  eval::ResetEvaluationMargins();
}

}  // namespace eval_positions
