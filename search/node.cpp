// The recursive node search below the root: fail-soft alpha-beta with principal-variation search,
// draws by repetition and fifty moves, the transposition table, endgame tables, the null move,
// internal deepening, extensions and futility pruning.
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"
#include "search/detail.h"
#include "search/search.h"
#include "search/trans.h"

namespace search {

using namespace detail;

namespace {

using board::Captured;
using board::Piece;
using board::Promote;
using board::To;

// The line ends at this node: the move into it is the last move of the parent's line.
inline void EndLine(SearchBlock* block, int ply, int kind) {
  // Only the last move is written here; BackUpLine adds the earlier ones as the score travels up.
  // At ply 5 this sets moves[4] and pathl 4, and the node at ply 4 then copies that move and puts
  // moves[3] before it. The kinds used are 0 for a plain end, 1 for the transposition table and 2
  // for endgame tables.
  PvLine& line = block->pv[ply - 1];
  line.moves[ply - 1] = block->current_move[ply - 1];
  line.pathl = static_cast<std::uint8_t>(ply - 1);
  line.path_end_kind = static_cast<std::uint8_t>(kind);
  line.path_iteration = static_cast<std::uint8_t>(current_iteration);
}

}  // namespace

int IsRepetitionOrFiftyMoveDraw(SearchBlock* block) {
  // Expects the root move to be already made, as it reads the state of ply 2. The scan starts
  // where SearchNode's would at that ply: v is repetition_count + 1, less 2. One earlier
  // occurrence is enough here.
  if (block->ply_state[2].fifty_count > 99) return 1;
  const std::uint64_t key = block->position.hash_key;
  for (int i = block->repetition_count - 1; i >= 0; i -= 2)
    if (block->repetition_keys[i] == key) return 1;
  return 0;
}

// Scores are from the side to move, and a value outside the window is returned as found. After a
// stop the returned 0 means nothing, so callers test for the stop before using or storing it.
int SearchNode(SearchBlock* block, int alpha, int beta, int wtm, int depth, int ply, int do_null, int recapture_flag) {
  // 1-2. Count the node; thread 0 looks at the clock and at input now and then.
  block->node_count++;
  if (block->owner_thread == 0 && --block->time_check_countdown < 1) {
    // Reloaded before polling, so that the next check is a full interval away.
    block->time_check_countdown = time_check_interval / (max_threads > 1 ? max_threads : 1);
    search_host->poll_input(block, ply);
    if (stop_all_search.load(std::memory_order_relaxed)) return 0;
    if (CPUS > 1 ? ThreadZeroStopTest(block) : SearchTimeExpired(block, 0)) {
      time_stop_count++;
      stop_all_search = 1;
      return 0;
    }
  }
  // 3. Ply limit.
  if (ply >= MAXPLY) return beta;

  int value;
  board::BoardState& p = block->position;
  const int own_units = wtm ? p.white_pieces : p.black_pieces;
  int threat = 0;
  {
    // 4. Fifty-move rule.
    if (block->ply_state[ply].fifty_count > 99) {
      value = eval::draw_value[wtm];
      goto terminal;
    }
    // 5. Repetition. The scan never reads before the start of the list.
    const int v = block->repetition_count + ply - 1;
    const std::uint64_t key = p.hash_key;
    // Stored even if no repetition is found, since deeper nodes compare their own key with it.
    block->repetition_keys[v] = key;
    if (ply <= 3) {
      int matches = 0;
      for (int i = v - 2; i >= 0; i -= 2)
        if (block->repetition_keys[i] == key) matches++;
      // Near the root two earlier occurrences are required, a true threefold repetition; from ply
      // 4 on a single one already counts as a draw.
      if (matches >= 2) {
        value = eval::draw_value[wtm];
        goto terminal;
      }
    } else {
      // A capture or pawn move cannot be undone, so nothing before the last one can repeat. With v
      // at 25 and a fifty_count of 8, indices 23, 21, 19 and 17 are compared, all with the same
      // side to move.
      int lowest = v - block->ply_state[ply].fifty_count;
      if (lowest < 0) lowest = 0;
      for (int i = v - 2; i >= lowest; i -= 2) {
        if (block->repetition_keys[i] == key) {
          value = eval::draw_value[wtm];
          goto terminal;
        }
      }
    }
  }

  {
    // 6. Transposition table.
    int table_value = alpha;
    switch (ProbeTransTable(wtm, block, ply, depth, table_value, beta, threat)) {
      case HASH_FAIL_HIGH:
        return beta;
      case HASH_FAIL_LOW:
        return alpha;
      case HASH_EXACT:
        if (table_value < beta) EndLine(block, ply, 1);
        return table_value;
      case HASH_TABLEBASE:
        if (table_value < beta) EndLine(block, ply, 2);
        return table_value;
      case HASH_AVOID_NULL:
        // The entry gives no value to return but rules out the null move; the node is searched
        // normally otherwise.
        do_null = 0;
        break;
      default:
        break;
    }
  }

  // 7. Endgame tables, after captures and promotions and near the root.
  if (ply <= current_iteration && p.TotalPieces <= egtb_probe_limit && block->ply_state[ply].castle_white <= 0 &&
      block->ply_state[ply].castle_black <= 0 &&
      ((block->current_move[ply - 1] & board::CAPTURE_OR_PROMOTION_MASK) || ply < 3) && probe_endgame_table) {
    block->tb_probes++;
    int score;
    if (probe_endgame_table(block, ply, wtm, &score)) {
      block->tb_hits++;
      if (std::abs(score) <= MATE_BOUND) {
        if (score == 0) {
          const int material = wtm ? p.material_evaluation : -p.material_evaluation;
          // Among drawn endings, the side ahead in material gets one point more, so the search
          // prefers to keep its material.
          score = eval::draw_value[wtm] + (material > 0 ? 1 : material < 0 ? -1 : 0);
        }
      } else {
        // Turns a mate distance counted from this node into one counted from the root, as the rest
        // of the tree uses: at ply 5, 32760 becomes 32756 and -32760 becomes -32755.
        score = score > 0 ? score + 1 - ply : score + ply;
      }
      if (score < beta) EndLine(block, ply, 2);
      block->pv[ply].pathl = 0;
      StoreTransEntry(ply, BOUND_EXACT, score, block, TABLEBASE_DEPTH, wtm, threat);
      return score;
    }
  }

  {
    // 8. Prepare.
    block->ply_in_check[ply + 1] = 0;
    block->move_list_end[ply + 1] = block->move_list_end[ply];
    const int original_alpha = alpha;
    int searched = 0;
    const int in_check = block->ply_in_check[ply];

    // 9. Null move.
    if (do_null && !in_check && own_units && (own_units > 9 || depth < 420)) {
      block->current_move[ply] = 0;
      block->move_source[ply] = 0;
      const int reduction = (depth > 360 && own_units > 9) ? null_reduction_max : null_reduction_min;
      if (reduction) {
        board::PlyState& next = block->ply_state[ply + 1];
        // No move is made on the board, so the next ply's state is copied by hand. Passing also
        // gives up the en-passant right, which must leave both the state and the key.
        next = block->ply_state[ply];
        if (next.fifty_count < 255) next.fifty_count++;
        const std::uint64_t saved_key = p.hash_key;
        if (next.ep_square) {
          p.hash_key ^= board::ep_keys[next.ep_square];
          next.ep_square = 0;
        }
        if (depth - reduction < 60)
          value = -SearchCapturesOnly(block, -beta, -beta + 1, wtm ^ 1, ply + 1);
        else {
          PrefetchTransBucket(TransKey(block, wtm ^ 1));
          // The zero for do_null keeps two passes from following each other.
          value = -SearchNode(block, -beta, -beta + 1, wtm ^ 1, depth - reduction, ply + 1, 0, 0);
        }
        // Restored before the stop test, so that every way out leaves the key as it was.
        p.hash_key = saved_key;
        if (Stopping(block)) return 0;
        if (value >= beta) {
          StoreTransEntryWithMove(ply, BOUND_LOWER, value, block, depth, wtm, threat, 0);
          return value;
        }
        // After a pass the opponent mates two plies on: at ply 4 the value is -32762. Each move
        // tried at this node then gets mate_extension.
        if (value == -(32768 - (ply + 2))) threat = 1;
      }
    }

    // 10. Internal deepening on nodes of the root window without a table move.
    if (!block->table_move[ply] && do_null && depth >= 180 &&
        ((ply & 1) == 0 ? (alpha == -root_upper_bound && beta == -root_lower_bound)
                        : (alpha == root_lower_bound && beta == root_upper_bound))) {
      // The same node is searched two plies shallower just to find a move to try first; its score
      // is thrown away.
      const int d = depth - 120;
      block->current_move[ply] = 0;
      value = d < 60 ? SearchCapturesOnly(block, alpha, beta, wtm, ply) : SearchNode(block, alpha, beta, wtm, d, ply, 1, 0);
      if (Stopping(block)) return 0;
      if (value <= alpha) {
        // A fail-low gives no best move, so the search is repeated with the lower bound open.
        value = d < 60 ? SearchCapturesOnly(block, -32768, beta, wtm, ply)
                       : SearchNode(block, -32768, beta, wtm, d, ply, 1, 0);
        if (Stopping(block)) return 0;
      }
      if (value < beta) {
        // The inner search left its line with the parent; it holds a move for this node only if it
        // reaches this ply.
        if (block->pv[ply - 1].pathl >= ply) block->table_move[ply] = block->pv[ply - 1].moves[ply];
      } else {
        block->table_move[ply] = block->current_move[ply];
      }
      // The inner search used this ply's move list and selection state. The list is emptied here
      // and the phase set back to 1 below before the real move loop.
      block->move_list_end[ply + 1] = block->move_list_end[ply];
    }

    // 11-18. The moves.
    const Move previous = block->current_move[ply - 1];
    const int recapture_on = search_host->recapture_extension_on;
    const int futility_on = search_host->futility_pruning_on;
    block->next_status[ply].phase = 1;
    for (;;) {
      const int source = in_check ? SelectCheckEvasion(block, ply, wtm) : SelectNextMove(block, ply, wtm);
      block->move_source[ply] = static_cast<std::uint8_t>(source);
      if (!source) break;
      const Move move = block->current_move[ply];
      board::ApplyMove(move, block, ply, wtm);
      PrefetchTransBucket(TransKey(block, wtm ^ 1));
      eval::PrefetchPawnHashSlot(block);
      if (!in_check && board::KingInCheck(block, wtm)) {
        // Moves from SelectNextMove may leave the king in check and are tested only once made.
        // Such a move counts as a node but not in searched, which must stay zero for mate and
        // stalemate to be seen.
        block->node_count++;
        board::RetractMove(move, block, ply, wtm);
        continue;
      }

      // 13. Extensions.
      int e = 0;
      if (threat) {
        e = mate_extension;
        block->ext_mate_count++;
      }
      const int gives_check = board::KingInCheck(block, wtm ^ 1);
      if (gives_check) {
        // The child reads this as its own in_check, so both branches must write it; otherwise the
        // value of the previous move would remain.
        block->ply_in_check[ply + 1] = 1;
        block->ext_check_count++;
        e += check_extension;
      } else {
        block->ply_in_check[ply + 1] = 0;
      }
      int r = 0;
      // Extends an even recapture on the square just captured on; bishop for knight counts as
      // even, both being 300 in kValue. The r passed to the child keeps the very next recapture
      // from being extended too.
      if (e == 0 && recapture_on && Captured(previous) && To(move) == To(previous) &&
          (kValue[Captured(previous)] == kValue[Captured(move)] || Promote(previous)) && !recapture_flag) {
        e = recapture_extension;
        r = 1;
        block->ext_recapture_count++;
      }
      if (Piece(move) == board::PAWN) {
        const int rank = board::RankOf(To(move));
        if (rank == 1 || rank == 6) {
          e += pushpp_extension;
          block->ext_pushpp_count++;
        }
      }

      if (searched == 0) {
        // 14. The first move, with the full window.
        if (in_check && block->move_list_end[ply + 1] - block->move_list_end[ply] == 1) {
          e += onerep_extension;
          block->ext_onerep_count++;
        }
        // The sum is capped at 60, so a checking pawn push worth 105 gives back one ply and no
        // more.
        e = ScaleExtension(e, ply);
        const int d = depth + e - 60;
        // Below one ply the capture search takes over, except after a check: the evasions need a
        // full node, because standing pat is no answer to a check.
        if (d < 60 && !gives_check)
          value = -SearchCapturesOnly(block, -beta, -alpha, wtm ^ 1, ply + 1);
        else
          value = -SearchNode(block, -beta, -alpha, wtm ^ 1, d, ply + 1, 1, r);
      } else {
        // 15. Later moves: futility, then a null window and a re-search inside the window.
        int futile = 0;
        if (e == 0 && futility_on && ply >= 5 && std::abs(alpha) < 32268 && !in_check) {
          const int material = wtm ? p.material_evaluation : -p.material_evaluation;
          if (depth < 180) {
            // Even winning a bishop would not lift the score above alpha, so only captures are
            // tried. With material -400, a bishop worth 300 and alpha 50, the test gives -99 and
            // the move is futile.
            if (material + eval::bishop_value + 1 <= alpha) futile = 1;
          } else if (depth < 300) {
            // One more ply is taken off: a depth of 240 leaves 120 instead of 180. The negative
            // value passes by ScaleExtension, which is called only above zero.
            if (material + eval::queen_value + 1 <= alpha) e = -60;
          }
        }
        if (e > 0) e = ScaleExtension(e, ply);
        const int d = depth + e - 60;
        if (futile || (d < 60 && !gives_check))
          value = -SearchCapturesOnly(block, -alpha - 1, -alpha, wtm ^ 1, ply + 1);
        else
          value = -SearchNode(block, -alpha - 1, -alpha, wtm ^ 1, d, ply + 1, 1, r);
        if (Stopping(block)) {
          board::RetractMove(move, block, ply, wtm);
          return 0;
        }
        // The null window only proved the move better than alpha; its exact score needs the open
        // window. When beta is alpha + 1 this cannot happen.
        if (value > alpha && value < beta) {
          if (d < 60 && !gives_check)
            value = -SearchCapturesOnly(block, -beta, -alpha, wtm ^ 1, ply + 1);
          else
            value = -SearchNode(block, -beta, -alpha, wtm ^ 1, d, ply + 1, 1, r);
        }
      }

      // 17. Result of the move.
      if (Stopping(block)) {
        board::RetractMove(move, block, ply, wtm);
        return 0;
      }
      if (value > alpha) {
        alpha = value;
        if (value >= beta) {
          RecordCutoffMove(block, move, depth, ply, wtm);
          board::RetractMove(move, block, ply, wtm);
          // The store comes after the move is taken back, so that the position is this node's
          // again.
          StoreTransEntryWithMove(ply, BOUND_LOWER, value, block, depth, wtm, threat, move);
          block->fail_highs++;
          if (searched == 0) block->first_move_fail_highs++;
          return value;
        }
      }
      searched++;
      board::RetractMove(move, block, ply, wtm);

      // 18. Offer the node to idle threads.
      if constexpr (CPUS > 1) {
        // Reached only after at least one move has been searched, so helpers start with a bound
        // that move has tested.
        if (idle_threads && depth >= smp_min_split_depth) {
          block->split_alpha = block->split_start_value = alpha;
          block->split_beta = beta;
          block->split_wtm = wtm;
          block->split_depth = depth;
          block->split_ply = ply;
          block->split_threat = threat;
          block->split_recapture = recapture_flag;
          if (OfferSplitPoint(block)) {
            if (Stopping(block)) return 0;
            if (block->owner_thread == 0) search_host->poll_input(block, ply);
            value = block->split_value;
            if (value <= alpha) continue;
            if (value >= beta) {
              // The worker that cut off put its move at the head of the merged line.
              const Move cutoff = block->pv[ply].moves[ply];
              RecordCutoffMove(block, cutoff, depth, ply, wtm);
              StoreTransEntryWithMove(ply, BOUND_LOWER, value, block, depth, wtm, threat, cutoff);
              block->fail_highs++;
              return value;
            }
            alpha = value;
            break;
          }
        }
      }
    }

    // 19. End of moves.
    if (searched) {
      // If no move raised alpha, the score is only an upper limit. Otherwise it is exact, as a
      // cutoff would have returned earlier.
      int bound = BOUND_UPPER;
      if (alpha != original_alpha) {
        bound = BOUND_EXACT;
        BackUpLine(block, ply);
        RecordCutoffMove(block, block->pv[ply].moves[ply], depth, ply, wtm);
      }
      StoreTransEntry(ply, bound, alpha, block, depth, wtm, threat);
      return alpha;
    }
    // No legal move: mate or stalemate. The ply makes nearer mates weigh more: -32765 at ply 3
    // against -32763 at ply 5.
    value = in_check ? -(32768 - ply) : eval::draw_value[wtm];
    if (value < alpha) return value;
  }

// Fifty-move and repetition draws jump here past every table store, as they depend on the moves
// played before and not on the position alone.
terminal:
  // 20. A value that ends the line here.
  if (value >= beta) return value;
  EndLine(block, ply, 0);
  return value;
}

}  // namespace search
