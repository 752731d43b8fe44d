// The root: the move list built once before the first iteration (scored by a capture search, the
// previous move first, screened with the endgame tables), its walk in each iteration with the
// aspiration window, the new-best bookkeeping and the window steps after fail-highs and fail-lows.
#include <cstdio>

#include "board/board.h"
#include "output/output.h"
#include "eval/eval.h"
#include "search/search.h"

namespace search {

namespace {

// Real scores stay within about 32768 either way, apart from the 2000000 bonus, so this value
// can't be mistaken for one. The cut at -3000000 after the sort relies on that gap.
constexpr int kScreenedScore = -4000000;

inline bool RootHasNoCastling(const SearchBlock* block) {
  return block->ply_state[1].castle_white <= 0 && block->ply_state[1].castle_black <= 0;
}

// A result of 0 leaves *score unwritten, so callers must test the result before they read the
// score.
inline int ProbeTable(SearchBlock* block, int ply, int wtm, int* score) {
  return probe_endgame_table ? probe_endgame_table(block, ply, wtm, score) : 0;
}

// Probes the position after a root move (made at ply 1), when the tables may hold it.
inline int ProbeChild(SearchBlock* block, int wtm, int* score) {
  // The castling rights are those of ply 1, the root, although the move is already on the board.
  // The score comes back from the opponent's side, hence the comparisons with child_draw in
  // PrepareRootMoves.
  if (!egtb_max_pieces || block->position.TotalPieces > egtb_max_pieces || !RootHasNoCastling(block)) return 0;
  return ProbeTable(block, 2, wtm ^ 1, score);
}

inline void CopyLine(PvLine& to, const PvLine& from) { to = from; }

}  // namespace

// Chooses the next root move: its index in the list, or -1 when none is left (or the iteration must
// end now). Marks the entry taken and makes it the current move of ply 1.
int ChooseRootMove(SearchBlock* block, SearchBlock* mover) {
  if (!mover) mover = block;
  // With a single root move, deeper iterations can't change the choice, so the whole search ends
  // from iteration 5 on.
  if (!annotate_mode && !is_pondering && !book_search_active && root_move_count == 1 && current_iteration > 4) {
    stop_all_search = 1;
    return -1;
  }
  int taken = 0;
  for (int i = 0; i < root_move_count; i++)
    if (root_move_list[i].status & 0x80) taken++;
  // SearchAtRoot stores alpha in root_best_score after each move, so equality here means the first
  // move did not raise the lower bound. The iteration then ends without trying the rest, unless
  // that move already carries a fail-high step.
  if (taken == 1 && (root_move_list[0].status & 0x80) && root_best_score == root_lower_bound &&
      !(root_move_list[0].status & 0x38))
    return -1;
  for (int i = 0; i < root_move_count; i++) {
    RootListEntry& entry = root_move_list[i];
    if (entry.status & 0x80) continue;
    if ((search_only_move > 0 && entry.move != static_cast<Move>(search_only_move)) ||
        (search_only_move < 0 && entry.move == static_cast<Move>(-search_only_move))) {
      // An excluded move is marked taken without being returned, so later calls pass over it and
      // count it in `taken`.
      entry.status |= 0x80;
      continue;
    }
    entry.status |= 0x80;
    block->current_move[1] = entry.move;
    block->root_move_index = i;
    // Short searches skip the clock reading and the move formatting. For index 2 of 35 moves the
    // ordinal reads "3/35". Both texts are filled in before the hook is called.
    if (block->node_count > noise_level) {
      std::snprintf(block->root_move_ordinal, sizeof block->root_move_ordinal, "%d/%d", i + 1, root_move_count);
      last_time_check_cs = ReadCentisecondClock(clock_kind);
      std::snprintf(block->root_move_text, sizeof block->root_move_text, "%s",
                    board::FormatMoveSan(mover, entry.move, 1, eval::wtm_at_root));
      search_host->root_move_taken(block, i);
    }
    return i;
  }
  return -1;
}

// The steps don't add up: the highest bit set decides. With root_upper_bound at 50, status 0x08
// gives 150, 0x18 gives 250 and 0x38 opens the window to 32769.
int WidenRootBeta(int status) {
  if (status & 0x20) return 32769;
  if (status & 0x10) return root_upper_bound + 200;
  if (status & 0x08) return root_upper_bound + 100;
  return root_upper_bound;
}

// Mirror image of WidenRootBeta: with root_lower_bound at -50, status 0x01 gives -150, 0x03 gives
// -250 and 0x07 gives -32769.
int WidenRootAlpha(int status) {
  if (status & 0x04) return -32769;
  if (status & 0x02) return root_lower_bound - 200;
  if (status & 0x01) return root_lower_bound - 100;
  return root_lower_bound;
}

// Works on the board of block 0: each generated move is made, tested for legality, scored and
// taken back, and the sorted survivors replace root_move_list. With no legal move the list ends up
// empty, which SearchAtRoot handles.
void PrepareRootMoves(int wtm) {
  SearchBlock* block = block_table[0];
  const board::BoardState& p = block->position;
  swindle_position = 0;
  int target = 0;
  const bool probeable = egtb_max_pieces && p.TotalPieces <= egtb_max_pieces && RootHasNoCastling(block);
  int root_score;
  if (probeable && ProbeTable(block, 1, wtm, &root_score)) {
    const int material = p.material_evaluation;
    // The tables say draw, but the side to move is ahead in material. Moves whose probe is not a
    // draw are then screened out, so the search chooses among those that hold it.
    if (swindle_enabled && root_score == eval::draw_value[wtm] && (wtm ? material > 0 : material < 0))
      swindle_position = 1;
    // A won root sets the score a move must reach, seen from the opponent's side. For root_score
    // 32700 the target is -32701, so a probed move stays only at -32701 or lower, strictly better
    // than the root's own score. A target is at most -32470, which leaves 0 free to mean none.
    if (root_score > 32468) target = -1 - root_score;
  }
  const int child_draw = eval::draw_value[wtm ^ 1];

  is_easy_move = 0;
  Move moves[MAX_ROOT_MOVES];
  int scores[MAX_ROOT_MOVES];
  if (!block->move_list_end[1]) block->move_list_end[1] = block->move_buffer;
  // The root moves live in local arrays, not in move_buffer, so ply 2 may start its list at the
  // same place as ply 1.
  block->move_list_end[2] = block->move_list_end[1];
  Move generated[MAX_ROOT_MOVES];
  Move* end = board::GenerateCaptureMoves(block, 1, wtm, generated);
  end = board::GenerateQuietMoves(end, block, 1, wtm);
  const int n = static_cast<int>(end - generated);

  for (int i = 0; i < n; i++) {
    const Move move = generated[i];
    int score = kScreenedScore;
    board::ApplyMove(move, block, 1, wtm);
    if (!board::KingInCheck(block, wtm)) {
      block->current_move[1] = move;
      bool screened = false;
      int w;
      // A move whose position is not found in the tables is never screened; it is scored like any
      // other.
      if ((swindle_position || target) && ProbeChild(block, wtm, &w)) {
        if (swindle_position && w != child_draw) screened = true;
        if (target && !(target < child_draw ? w <= target : w >= target)) screened = true;
      }
      if (!screened) {
        score = -SearchCapturesOnly(block, -32768, 32768, wtm ^ 1, 2);
        // The bonus exceeds any capture-search score, so the previous move sorts first whatever it
        // scored here.
        if (move == previous_search_first_move) score += 2000000;
        if (board::Promote(move) && board::Promote(move) != board::QUEEN) score -= 50;
      }
    }
    // Illegal moves are taken back too, since the check test needs the move on the board.
    board::RetractMove(move, block, 1, wtm);
    moves[i] = move;
    scores[i] = score;
  }

  // Stable sort, best first; illegal and screened moves fall to the end and are dropped.
  for (int i = 1; i < n; i++) {
    const Move m = moves[i];
    const int s = scores[i];
    int j = i - 1;
    while (j >= 0 && scores[j] < s) {
      moves[j + 1] = moves[j];
      scores[j + 1] = scores[j];
      j--;
    }
    moves[j + 1] = m;
    scores[j + 1] = s;
  }
  int count = n;
  while (count > 0 && scores[count - 1] <= -3000000) count--;
  // The bonus comes off again so that the easy-move test compares real scores: 2000030 becomes 30.
  if (count > 0 && scores[0] > 1000000) scores[0] -= 2000000;

  // A lead of more than 200 is not enough by itself. The best move must also recapture the piece
  // that just moved, or score below 100: 50 against -180 is easy, 350 against 100 only as a
  // recapture.
  if (count > 1 && scores[0] > scores[1] + 200) {
    const Move best = moves[0];
    const bool recaptures = opponent_latest_move && board::Captured(best) &&
                            board::To(best) == board::To(opponent_latest_move) &&
                            board::Captured(best) == board::Piece(opponent_latest_move);
    if (recaptures || scores[0] < 100) is_easy_move = 1;
  }

  if (output::display_mask & 0x200) {
    output::PrintFiltered(0x200, "%d moves at root\n", count);
    output::PrintFiltered(0x200, "        move   score\n");
    for (int i = 0; i < count; i++) {
      output::PrintFiltered(0x200, "%12s", board::FormatMoveSan(block, moves[i], 1, wtm));
      output::PrintFiltered(0x200, "%8d\n", scores[i]);
    }
  }

  tablebase_root_unconfirmed = 0;
  if (target) {
    // Stays 1 unless at least one surviving move is found in the tables with a score other than a
    // draw; the first such move settles it.
    tablebase_root_unconfirmed = 1;
    for (int i = 0; i < count; i++) {
      board::ApplyMove(moves[i], block, 1, wtm);
      int w;
      const bool differs = ProbeChild(block, wtm, &w) && w != child_draw;
      board::RetractMove(moves[i], block, 1, wtm);
      if (differs) {
        tablebase_root_unconfirmed = 0;
        break;
      }
    }
  }

  for (int i = 0; i < count; i++) {
    root_move_list[i].nodes = 0;
    root_move_list[i].move = moves[i];
    root_move_list[i].status = 0;
  }
  root_move_count = count;
}

// The first move gets the full window, later ones a one-point window with a second search if they
// land inside. A result of root_lower_bound means no move was better, and beta or more is a
// fail-high. After a stop the result is no score, so the caller must look at the stop state.
int SearchAtRoot(SearchBlock* block, int wtm, int depth) {
  const int beta = root_upper_bound;
  int alpha = root_lower_bound;
  block->ply_in_check[2] = 0;
  block->ply_in_check[1] = static_cast<std::uint8_t>(board::KingInCheck(block, wtm));
  block->next_status[1].phase = 11;
  if (!block->move_list_end[1]) block->move_list_end[1] = block->move_buffer;
  block->move_list_end[2] = block->move_list_end[1];
  int searched = 0;

  for (;;) {
    // The count is only added to here, so one expired check ends the loop, and the function then
    // returns 0.
    time_stop_count += SearchTimeExpired(block, 1);
    const int index = time_stop_count == 0 ? ChooseRootMove(block) : -1;
    block->move_source[1] = index >= 0 ? 11 : 0;
    if (index < 0) break;

    const Move move = block->current_move[1];
    const std::uint64_t nodes_before = block->node_count;
    board::ApplyMove(move, block, 1, wtm);
    int e = 0;
    // Set for every move: a check given by an earlier root move must not carry over to this one.
    const int gives_check = board::KingInCheck(block, wtm ^ 1);
    block->ply_in_check[2] = static_cast<std::uint8_t>(gives_check);
    if (gives_check) {
      block->ext_check_count++;
      e += check_extension;
    }
    if (board::Piece(move) == board::PAWN) {
      const int rank = board::RankOf(board::To(move));
      // No colour test is needed: a pawn can't move onto its own side's starting rank, so either
      // rank means it is one step from promotion.
      if (rank == 1 || rank == 6) {
        e += pushpp_extension;
        block->ext_pushpp_count++;
      }
    }
    // Depths are in 1/60 ply. At the default settings a checking pawn push would earn 60 + 45 =
    // 105; the cap keeps the child no deeper than `depth`. From depth 300 a plain move leaves 240,
    // a check 300.
    if (e > 60) e = 60;
    const int d = depth + e - 60;
    int value;
    if (searched == 0) {
      value = d < 60 ? -SearchCapturesOnly(block, -beta, -alpha, wtm ^ 1, 2)
                     : -SearchNode(block, -beta, -alpha, wtm ^ 1, d, 2, 1, 0);
    } else {
      value = d < 60 ? -SearchCapturesOnly(block, -alpha - 1, -alpha, wtm ^ 1, 2)
                     : -SearchNode(block, -alpha - 1, -alpha, wtm ^ 1, d, 2, 1, 0);
      // With alpha 20 the first try only asks whether the move beats 20. A value at or above beta
      // cuts off anyway, so only one strictly inside the window needs its exact score.
      if (!stop_all_search && value > alpha && value < beta) {
        value = d < 60 ? -SearchCapturesOnly(block, -beta, -alpha, wtm ^ 1, 2)
                       : -SearchNode(block, -beta, -alpha, wtm ^ 1, d, 2, 1, 0);
      }
    }
    if (stop_all_search) {
      board::RetractMove(move, block, 1, wtm);
      return alpha;
    }
    // Must come before RecordNewRootBest, which may move this entry to the front and leave `index`
    // pointing at another move.
    root_move_list[index].nodes = block->node_count - nodes_before;
    searched++;
    if (value > alpha) {
      RecordNewRootBest(block, value, beta);
      if (value >= beta) {
        root_best_score = alpha;
        RecordCutoffMove(block, move, depth, 1, wtm);
        board::RetractMove(move, block, 1, wtm);
        return value;
      }
      alpha = value;
    }
    root_best_score = alpha;
    board::RetractMove(move, block, 1, wtm);

    if constexpr (CPUS > 1) {
      if (idle_threads && RootSplitAllowed()) {
        block->split_alpha = block->split_start_value = alpha;
        block->split_beta = beta;
        block->split_wtm = wtm;
        block->split_depth = depth;
        block->split_ply = 1;
        block->split_threat = 0;
        block->split_recapture = 0;
        if (OfferSplitPoint(block)) {
          if (stop_all_search || BlockHalted(block)) return 0;
          search_host->poll_input(block, 1);
          value = block->split_value;
          // The group found nothing better. Going round again lets ChooseRootMove see that the
          // moves are taken, which ends the loop.
          if (value <= alpha) continue;
          if (value >= beta) {
            // The best move may come from a worker, so it is read from pv[1]; `move` is still the
            // last one searched here before the split.
            RecordCutoffMove(block, block->pv[1].moves[1], depth, 1, wtm);
            block->fail_highs++;
            return value;
          }
          alpha = value;
          break;
        }
      }
    }
  }

  if (time_stop_count || stop_all_search) return 0;
  if (searched == 0) {
    // No move was searched (every move excluded by a restriction): no move was made, so nothing is
    // taken back and no stale line is shown or copied; the result is "no move".
    const int value = block->ply_in_check[1] ? -32767 : eval::draw_value[wtm];
    // A value outside the window is returned as a plain fail-low or fail-high, with the lines and
    // root_best_score left alone.
    if (alpha <= value && value < beta) {
      for (SearchBlock* b : {block, block_table[0]}) {
        for (PvLine* line : {&b->pv[0], &b->pv[1]}) {
          line->pathl = 0;
          line->path_end_kind = 0;
          line->path_iteration = static_cast<std::uint8_t>(current_iteration);
          line->moves[1] = 0;
        }
      }
      noise_exceeded = noise_exceeded || block->node_count > noise_level;
      root_best_score = value;
    }
    return value;
  }
  RecordCutoffMove(block, block->pv[1].moves[1], depth, 1, wtm);
  return alpha;
}

// Expects current_move[1] to be on the board at ply 1 and leaves it there, so the caller still has
// to take it back.
void RecordNewRootBest(SearchBlock* block, int value, int beta) {
  noise_exceeded = (noise_exceeded || block->node_count > noise_level) ? 1 : 0;
  if (stop_all_search) return;
  best_move_depth = current_iteration;
  const Move move = block->current_move[1];
  for (int i = 1; i < root_move_count; i++) {
    if (root_move_list[i].move == move) {
      const RootListEntry entry = root_move_list[i];
      // The other moves keep their order: A B C D with C as the new best becomes C A B D. A move
      // already in front changes nothing, and is_easy_move then survives.
      for (int j = i; j > 0; j--) root_move_list[j] = root_move_list[j - 1];
      root_move_list[0] = entry;
      is_easy_move = 0;
      break;
    }
  }
  last_time_check_cs = ReadCentisecondClock(clock_kind);
  PvLine& line = block->pv[1];
  if (value < beta) {
    // The host receives the line with the root position on the board, so the move is taken back
    // for the call and made again afterwards.
    board::RetractMove(move, block, 1, eval::wtm_at_root);
    search_host->show_variation(block, 6, static_cast<int>(last_time_check_cs - search_start_cs), value, &line,
                                eval::wtm_at_root);
    board::ApplyMove(move, block, 1, eval::wtm_at_root);
  } else if (line.moves[1] != move || line.pathl < 1) {
    // On a fail-high pv[1] may not begin with this move, so a line of just that move replaces it.
    line.moves[1] = move;
    line.pathl = 1;
    line.path_end_kind = 0;
    line.path_iteration = static_cast<std::uint8_t>(current_iteration);
  }
  CopyLine(block->pv[0], line);
  // The search's answer is read from pv[0] of block 0, so it is updated even when `block` is
  // another one.
  CopyLine(block_table[0]->pv[0], line);
}

}  // namespace search
