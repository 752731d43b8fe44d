// Pondering: guess the opponent's reply, make it on the game position and search the result as if
// it were the engine's own move. The game position is restored before the call returns, whatever
// ended the search.
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "output/output.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"

namespace search {

Move ponder_move = 0;
char hint_text[32] = "none";
int ponder_value = 0;
int ponder_result = 0;
std::atomic<int> is_pondering{0};
int is_thinking = 0, is_puzzling = 0;
int move_number_ahead = 0;
int force_mode = 0;
int game_over = 0;

namespace {

void ReportIllegalPonderMove(int which, Move cleared, bool with_move) {
  output::PrintFiltered(0xfff, "ERROR.  ponder_move is illegal (%d).\n", which);
  output::PrintFiltered(0xfff, "ERROR.  PV pathl=%d\n", previous_search_pv.pathl);
  if (with_move) output::PrintFiltered(0xfff, "ERROR.  move=%d  %x\n", cleared, cleared);
}

}  // namespace

int ThinkOnOpponentTime() {
  SearchBlock* block = block_table[0];
  const int side = board::wtm;
  // 1.
  if (!ponder_enabled || force_mode || game_over || search_host->input_pending()) return 0;
  // 2.
  const int saved_move_number = eval::move_number;
  std::snprintf(hint_text, sizeof hint_text, "none");
  // 3. A stored ponder move must still be legal; the board may have changed under it.
  if (ponder_move && !board::IsMoveLegal(block, 0, side, ponder_move)) {
    ponder_move = 0;
    ReportIllegalPonderMove(1, ponder_move, true);
  }
  if (!ponder_move) {
    // 4. The table's move for the game position.
    int alpha = -999999, threat = 0;
    ProbeTransTable(side, block, 0, 0, alpha, 999999, threat);
    if (block->table_move[0]) ponder_move = block->table_move[0];
    if (ponder_move && !board::IsMoveLegal(block, 0, side, ponder_move)) {
      ponder_move = 0;
      ReportIllegalPonderMove(2, ponder_move, true);
    }
  }
  if (!ponder_move) {
    // 5. Puzzle one out with a short search.
    AllocateSearchTime(2);
    if (search_target_cs <= 19) return 0;
    is_puzzling = 1;
    block->ply_state[1] = block->ply_state[0];
    output::PrintFiltered(0x80, "              puzzling over a move to ponder.\n");
    previous_search_pv.pathl = 0;
    previous_search_pv.path_iteration = 0;
    std::memset(block->killer_moves, 0, sizeof block->killer_moves);
    DeepenSearch(side, 2, 0);
    std::memset(block->killer_moves, 0, sizeof block->killer_moves);
    is_puzzling = 0;
    const PvLine& line = block->pv[0];
    if (line.pathl >= 1) {
      ponder_move = line.moves[1];
      PvLine rest = {};
      for (int i = 2; i <= line.pathl && i < 65; i++) rest.moves[i - 1] = line.moves[i];
      rest.pathl = static_cast<std::uint8_t>(line.pathl - 1);
      rest.path_end_kind = line.path_end_kind;
      rest.path_iteration = 0;
      previous_search_pv = rest;
    }
    if (!ponder_move || !board::IsMoveLegal(block, 0, side, ponder_move)) {
      ponder_move = 0;
      ReportIllegalPonderMove(3, 0, false);
      return 0;
    }
  }

  // 7.
  const char* text = board::FormatMoveSan(block, ponder_move, 0, side);
  output::PrintFiltered(0x80, side ? "White(%d): %s [pondering]\n" : "Black(%d): %s [pondering]\n", eval::move_number,
                         text);
  std::snprintf(hint_text, sizeof hint_text, "%s", text);
  search_host->ponder_started(hint_text);

  // 8. The opponent's legal moves at the real game position, for the move parser.
  {
    Move* end = board::GenerateCaptureMoves(block, 0, side, board::ponder_legal_moves);
    end = board::GenerateQuietMoves(end, block, 0, side);
    const int n = static_cast<int>(end - board::ponder_legal_moves);
    for (int i = 0; i < n; i++) {
      board::ApplyMove(board::ponder_legal_moves[i], block, 0, side);
      if (board::KingInCheck(block, side)) {
        board::RetractMove(board::ponder_legal_moves[i], block, 0, side);
        board::ponder_legal_moves[i] = 0;
      } else {
        board::RetractMove(board::ponder_legal_moves[i], block, 0, side);
      }
    }
    board::ponder_legal_count = n;
  }

  // 9-10. Make the guess and search as the other side.
  const Move guess = ponder_move;
  board::ApplyMove(guess, block, 0, side);
  block->repetition_count++;
  block->repetition_keys[block->repetition_count] = block->position.hash_key;
  const Move saved_latest = opponent_latest_move;
  opponent_latest_move = guess;
  is_thinking = 0;
  is_pondering = 1;
  if (side == board::BLACK) {
    eval::move_number++;
    move_number_ahead = 1;
  }
  ponder_result = 0;
  ponder_value = DeepenSearch(side ^ 1, 1, 0);

  // 12. Put the game back.
  block->repetition_count--;
  eval::move_number = saved_move_number;
  move_number_ahead = 0;
  is_pondering = 0;
  is_thinking = 0;
  opponent_latest_move = saved_latest;
  board::RetractMove(guess, block, 0, side);
  // 13.
  if (ponder_result == 1) return 1;
  if (ponder_result == 2) return 3;
  return 2;
}

}  // namespace search
