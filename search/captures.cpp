// The capture search below the last full ply: stand pat on the static evaluation or try the captures
// and promotions that can still matter, best first. An illegal capture is refuted one ply deeper by
// the king capture, so no legality test is made here.
#include "board/board.h"
#include "eval/eval.h"
#include "search/detail.h"
#include "search/search.h"

namespace search {

using namespace detail;

namespace {

using board::Captured;
using board::From;
using board::Piece;
using board::Promote;
using board::To;

}  // namespace

int SearchCapturesOnly(SearchBlock* block, int alpha, int beta, int wtm, int ply) {
  if (ply >= MAXPLY) return beta;
  block->node_count++;
  block->move_list_end[ply + 1] = block->move_list_end[ply];
  if (--block->time_check_countdown < 1) {
    if (search_host->capture_stop_check && search_host->capture_stop_check(block)) return 0;
    // Only thread 0's node search polls and resets the counter; a worker's counter is kept in range.
    if (block->owner_thread != 0 && block->time_check_countdown < 1) block->time_check_countdown = time_check_interval;
  }

  const int original_alpha = alpha;
  int value = eval::EvaluatePosition(block, ply, wtm, alpha, beta);
  if (value > alpha) {
    if (value >= beta) return value;
    alpha = value;
    PvLine& line = block->pv[ply];
    line.pathl = static_cast<std::uint8_t>(ply - 1);
    line.path_end_kind = 0;
    line.path_iteration = static_cast<std::uint8_t>(current_iteration);
  }

  const board::BoardState& p = block->position;
  Move* list = block->move_list_end[ply];
  Move* end = board::GenerateCaptureMoves(block, ply, wtm, list);
  const int material = wtm ? p.material_evaluation : -p.material_evaluation;
  const int margin = alpha - material - eval::positional_swing_estimate.load(std::memory_order_relaxed);
  const int enemy_units = wtm ? p.black_pieces : p.white_pieces;
  const int pawn = eval::pawn_value, bishop = eval::bishop_value;

  int* scores = block->move_scores;
  int kept = 0;
  for (Move* m = list; m < end; m++) {
    const Move move = *m;
    const int taken = kValue[Captured(move)];
    const int gain = taken + kValue[Promote(move)];
    if (gain < margin && !(enemy_units <= 12 && enemy_units * pawn - taken <= bishop)) continue;
    if (Captured(move) == board::KING) return beta;
    const int moving = kValue[Piece(move)];
    int score;
    if (moving < taken || (moving == taken && margin < 1)) {
      score = taken;
    } else {
      score = board::StaticExchangeScore(wtm, block, From(move), To(move));
      if (score < 0) continue;
    }
    list[kept] = move;
    scores[kept] = score;
    kept++;
  }
  block->move_list_end[ply + 1] = list + kept;

  InsertionSort(list, scores, kept);

  for (int i = 0; i < kept; i++) {
    const Move move = list[i];
    block->current_move[ply] = move;
    board::ApplyMove(move, block, ply, wtm);
    eval::PrefetchPawnHashSlot(block);
    value = -SearchCapturesOnly(block, -beta, -alpha, wtm ^ 1, ply + 1);
    board::RetractMove(move, block, ply, wtm);
    if (value > alpha) {
      alpha = value;
      if (value >= beta) return value;
    }
    if (BlockHalted(block)) return 0;
  }

  if (alpha == original_alpha) return alpha;
  BackUpLine(block, ply);
  return alpha;
}

}  // namespace search
