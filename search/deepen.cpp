// Iterative deepening: the one entry to a search. Book first, then the root list, time, and
// iterations 1..60 with an aspiration window that widens step by step after fail-highs and fully
// after a fail-low; after each iteration the root list is reordered, the line shown and the stop
// rules tested; at the end the statistics are printed.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "output/output.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"

namespace search {

// Extension amounts share the depth unit that DeepenSearch passes down, where 60 is one iteration:
// 60 adds a full step and 45 three quarters of one. ScaleExtension caps a sum at 60 and shrinks it
// far from the root.
int check_extension = 60;
int onerep_extension = 45;
int recapture_extension = 45;
int pushpp_extension = 45;
int mate_extension = 45;
int smp_min_split_depth = 180;
int max_threads = 0;
int draw_score = 1;
int swindle_enabled = 1;
int egtb_max_pieces = 0;
// Zero means no limit, here and for node_limit; DeepenSearch tests both only between iterations,
// so a running iteration is completed first.
int depth_limit = 0;
std::uint64_t node_limit = 0;
// Node count above which fail-high and fail-low lines are shown; quick early iterations stay
// silent.
std::uint64_t noise_level = 100000;
int trace_depth = 0;
// The mate stop needs a value strictly above this. At iteration 6 a value of 32762 passes the
// distance test (32767 - 6 = 32761) and ends the search only if this is below 32762.
int announced_mate_score = 0;

int current_iteration = 0;
int root_move_number = 1;
// The open window lies just outside the mate scores of -32767 and 32767, so even a mate falls
// strictly inside it.
int root_lower_bound = -32769, root_upper_bound = 32769;
int root_best_score = 0;
int last_iteration_value = 0;
int last_search_value = 0;
int egtb_probe_limit = 0;
std::atomic<int> stop_all_search{0};
// Non-zero also ends the iterations, but unlike stop_all_search alone it still lets the closing
// statistics be printed.
int time_stop_count = 0;
int time_check_interval = 10000;
std::atomic<int> idle_threads{0};
int noise_exceeded = 0;
int move_from_book = 0;
int best_move_depth = 0;
// Nodes per second, not per centisecond; it sets the next time_check_interval. 10000 stands in
// while too little time has passed to measure.
std::int64_t nps_last = 10000;
int cpu_percent = 0;
int split_count = 0, split_stop_count = 0, split_blocks_high_water = 0;
std::int64_t busy_time_cs = 0;
int predicted_count = 0;

int is_easy_move = 0;
int swindle_position = 0;
int tablebase_root_unconfirmed = 0;
int search_only_move = 0;
Move previous_search_first_move = 0;
Move opponent_latest_move = 0;
PvLine previous_search_pv = {};

int book_search_active = 0;
int analyze_mode = 0;
int annotate_mode = 0;

int test_suite_active = 0;
Move test_solutions[MAX_TEST_SOLUTIONS];
int test_solution_count = 0;
int test_avoid_mode = 0;
int test_exit_count = 0;
// Counts consecutive iterations with the right answer; one wrong iteration puts it back to zero.
int test_right_iterations = 0;

namespace {

// Markers of the fail lines, by side to move at the root.
const char* FailHighMarker(int status, int wtm) {
  // The status bits accumulate, so the highest is tested first. The caller adds the new step
  // before asking, hence the first fail-high already shows as 1.
  if (status & 0x20) return wtm ? "+M" : "-M";
  if (status & 0x10) return wtm ? "+3" : "-3";
  return wtm ? "+1" : "-1";
}

// Status grows 0x08, 0x18, 0x38 over successive fail-highs. From then on 0x20 is returned again
// and leaves the status unchanged.
int NextFailHighStep(int status) {
  if (status & 0x10) return 0x20;
  if (status & 0x08) return 0x10;
  return 0x08;
}

// The same ladder in the low three bits, kept apart from the fail-high bits so that the root loop
// can tell which side has failed before.
int NextFailLowStep(int status) {
  if (status & 0x02) return 0x04;
  if (status & 0x01) return 0x02;
  return 0x01;
}

// Gives "12. " for White and "12. ... " for Black, and nothing unless display bit 0x40 is set.
void PrintMovePrefix(std::uint32_t mask, int wtm) {
  if (output::display_mask & 0x40) {
    output::PrintFiltered(mask, "%d. ", eval::move_number);
    if (!wtm) output::PrintFiltered(mask, "... ");
  }
}

bool AnswerIsRight(Move answer) {
  bool listed = false;
  for (int i = 0; i < test_solution_count && i < MAX_TEST_SOLUTIONS; i++)
    if (test_solutions[i] == answer) listed = true;
  // With no solutions listed, an avoid test counts every answer as right and a find test counts
  // none.
  if (test_solution_count == 0) return test_avoid_mode != 0;
  return test_avoid_mode ? !listed : listed;
}

// A test_exit_count of zero switches this early exit off.
inline bool TestAnsweredEnough() {
  return test_suite_active && test_exit_count > 0 && test_right_iterations >= test_exit_count;
}

// The root may be the tables' business only when no en-passant capture, which the tables do not
// know, can be possible.
int RootTableStopPermitted(const SearchBlock* block) {
  const board::BoardState& p = block->position;
  // En passant needs a pawn on both sides.
  if (!p.w_pawn || !p.b_pawn) return 1;
  const int white = board::FirstSquare(p.w_pawn), black = board::FirstSquare(p.b_pawn);
  const int file_gap = board::FileOf(white) - board::FileOf(black);
  // Only pawns on neighbouring files can capture each other en passant.
  if (file_gap != 1 && file_gap != -1) return 1;
  const int wr = board::RankOf(white), br = board::RankOf(black);
  // Ranks count from 0. A white pawn still on rank 1 can double-step to rank 3 beside a black pawn
  // that stands there or can still come down to it, so br >= 3 forbids the stop; the second test
  // mirrors this for Black. A set ep_square means the capture may be available at once.
  if ((wr == 1 && br >= 3) || (br == 6 && wr <= 4) || block->ply_state[1].ep_square) return 0;
  return 1;
}

// Node and fail-high counters are not touched here; DeepenSearch zeroes those earlier, before the
// book is asked.
void ClearStatistics(SearchBlock* block) {
  block->evaluations = 0;
  block->tb_probes = 0;
  block->tb_hits = 0;
  block->ext_check_count = block->ext_recapture_count = block->ext_pushpp_count = 0;
  block->ext_onerep_count = block->ext_mate_count = 0;
}

// The zero length alone makes the line empty; old moves stay in the array and must not be read
// past pathl.
void EmptyLine(PvLine& line) {
  line.pathl = 0;
  line.path_end_kind = 0;
  line.path_iteration = static_cast<std::uint8_t>(current_iteration);
}

}  // namespace

// Runs on block_table[0], which must exist. The result is the last score that fell strictly inside
// its window, so an interrupted or failing iteration does not replace it; the line itself is left
// in pv[0]. With no legal move it returns early with the mate or draw score.
int DeepenSearch(int wtm, int search_type, int keep_root_list) {
  SearchBlock* block = block_table[0];
  // 1-2. Margins shrink back toward their floors; the draw score by side.
  eval::positional_swing_estimate = std::max(300, eval::positional_swing_estimate.load() * 3 / 4);
  // The margin loses a quarter per search until it reaches 200: 400, 300, 225, then 200 because
  // 168 is below the floor.
  eval::lazy_eval_margin = std::max(200, eval::lazy_eval_margin.load() * 3 / 4);
  eval::draw_value[wtm] = draw_score;
  // Opposite signs keep the draw score consistent when a value is negated between the two sides.
  eval::draw_value[wtm ^ 1] = -draw_score;

  // 3. Flags, clocks, evaluation preparation, counters.
  time_stop_count = 0;
  stop_all_search = 0;
  move_from_book = 0;
  time_used_start_cs = search_start_cs = ReadCentisecondClock(clock_kind);
  // Clock 1 is read apart from the configurable clock_kind because cpu_percent and the final speed
  // are measured against it.
  std::int64_t wall_start = ReadCentisecondClock(1);
  busy_time_cs = 0;
  eval::wtm_at_root = wtm;
  root_move_number = eval::move_number;
  eval::PrepareEvaluation(block, wtm);
  best_move_depth = 0;
  block->node_count = 0;
  block->fail_highs = 0;
  block->first_move_fail_highs = 0;
  split_count = split_stop_count = split_blocks_high_water = 0;
  test_right_iterations = 0;
  // The root list needs a start in the move buffer the first time this block is used.
  if (!block->move_list_end[1]) block->move_list_end[1] = block->move_buffer;

  // 4. May the tables end the search at the root?
  const int table_stop_permitted = RootTableStopPermitted(block);

  bool statistics = true;
  int value = 0;
  // 5. The book.
  if (!book_search_active && choose_book_move && choose_book_move(block, wtm, keep_root_list)) {
    last_iteration_value = root_best_score = 0;
    move_from_book = 1;
    // The book's line is taken from pv[1], while callers such as ThinkOnOpponentTime read the
    // result from pv[0].
    block->pv[0] = block->pv[1];
    if (analyze_mode) search_host->search_report(4, wtm, 0, 0, 0, 0, 0, 0, "book move");
    statistics = false;
  } else if (!stop_all_search) {
    // 6-7. Root list and the probe limit.
    if (!keep_root_list) PrepareRootMoves(wtm);
    egtb_probe_limit = egtb_max_pieces;
    // A zero limit also disables the table stop after each iteration, so the search goes on in a
    // position the tables call drawn.
    if (swindle_position && !is_puzzling && swindle_enabled) egtb_probe_limit = 0;
    if (egtb_probe_limit == 0 && egtb_max_pieces) output::PrintFiltered(0x80, "Drawn at root, trying for swindle.\n");

    // 8. Age, progress, counters.
    trans_age = (trans_age + 1) & 7;
    // Ages run 1 to 7 and wrap from 7 to 1; 0 is never given to a search.
    if (trans_age == 0) trans_age = 1;
    next_progress_cs = 1500;
    time_used_start_cs = search_start_cs = ReadCentisecondClock(clock_kind);
    cpu_percent = 0;
    // The interval is shared among the threads: 10000 nodes with four threads gives a countdown of
    // 2500, while 0 or 1 thread keeps it whole.
    block->time_check_countdown = time_check_interval / (max_threads > 1 ? max_threads : 1);
    ClearStatistics(block);

    // 9. No move at all.
    if (root_move_count == 0) {
      search_end_cs = ReadCentisecondClock(clock_kind);
      EmptyLine(block->pv[0]);
      // In check this is mate at the root, otherwise stalemate, scored as a draw for the side to
      // move.
      root_best_score = board::KingInCheck(block, wtm) ? -32767 : eval::draw_value[wtm];
      output::PrintFiltered(6, "              depth   time  score   variation\n");
      output::PrintFiltered(6, "                                    (no moves)\n");
      block->node_count = 1;
      // A puzzling search runs for the other side, so its score must not overwrite the one kept
      // from the real search.
      if (!is_puzzling) last_iteration_value = root_best_score;
      return root_best_score;
    }

    // 10. Time, the first iteration and its window.
    AllocateSearchTime(search_type);
    // A line kept from the previous search lets this one resume: path_iteration 8 starts at 9. A
    // value of 0 or 1 starts from scratch, which is how ThinkOnOpponentTime forces a fresh search.
    current_iteration = previous_search_pv.path_iteration > 1 ? previous_search_pv.path_iteration + 1 : 1;
    // Without the cap a line from iteration 60 would start at 61 and the loop would not run at
    // all.
    if (current_iteration > 60) current_iteration = 60;
    output::PrintFiltered(6, "              depth   time  score   variation (%d)\n", current_iteration);
    time_stop_count = 0;
    stop_all_search = 0;
    // The clock restarts here so that book probing and root preparation do not count as search
    // time.
    time_used_start_cs = search_start_cs = ReadCentisecondClock(clock_kind);
    block->pv[0] = previous_search_pv;
    if (current_iteration < 2) {
      root_lower_bound = root_best_score = -32769;
      root_upper_bound = 32769;
    } else {
      // A resumed search starts with a narrow window: a last value of 120 gives 80 to 160.
      root_lower_bound = root_best_score = last_search_value - 40;
      root_upper_bound = last_search_value + 40;
    }

    // 11. Worker threads (the single build has none).
    if constexpr (CPUS > 1) StartSearchThreads();
    noise_exceeded = 0;

    // 12. Iterations.
    while (current_iteration <= 60) {
      // 12.1 Install the current line in the table, move by move, as long as it stays legal.
      {
        int side = wtm;
        int made = 0;
        const int last = std::min<int>(block->pv[0].pathl, MAXPLY);
        for (int i = 1; i <= last; i++) {
          block->pv[i] = block->pv[i - 1];
          const Move m = block->pv[i].moves[i];
          // The stored line may not fit the board any more, and applying an illegal move would
          // corrupt the position. The break comes before made is raised, so only moves really
          // applied are taken back.
          if (!board::IsMoveLegal(block, i, side, m)) {
            output::PrintFiltered(0xfff, "ERROR, not installing bogus move at ply=%d\n", i);
            output::PrintFiltered(0xfff, "not installing from=%d  to=%d  piece=%d\n", board::From(m), board::To(m),
                                   board::Piece(m));
            break;
          }
          // Must run before ApplyMove, while the board still shows the position in which the move
          // is played.
          SeedPvIntoTransTable(block, i, side);
          board::ApplyMove(m, block, i, side);
          made++;
          side ^= 1;
        }
        // Moves come back in reverse order. The side is flipped first because after the last move
        // it already names the opponent of the one who moved.
        for (int i = made; i >= 1; i--) {
          side ^= 1;
          board::RetractMove(block->pv[i].moves[i], block, i, side);
        }
      }
      // 12.2
      if (trace_depth) {
        std::printf("==================================\n");
        std::printf("=      search iteration %2d       =\n", current_iteration);
        std::printf("==================================\n");
      }
      // 12.3 Nodes between time checks, from the last search's speed.
      if (block->node_count) {
        // Faster machines check the clock after more nodes, within 5000 to 30000. The first
        // iteration skips this, as no node has been counted yet.
        time_check_interval = static_cast<int>(std::clamp<std::int64_t>(nps_last, 5000, 30000));
        if (analyze_mode) {
          time_check_interval = 5000;
        } else if (search_target_cs <= 300) {
          // Short targets need finer checks: at 30000 nodes, a target of 200 cs gives 3000, 80 cs
          // gives 1500 and 40 cs gives 300.
          if (search_target_cs > 100) time_check_interval /= 10;
          else if (search_target_cs > 50) time_check_interval /= 20;
          else time_check_interval /= 100;
        }
      }
      // 12.4 Root searches until the value falls inside the window.
      for (;;) {
        const std::int64_t cpu_start = ReadCentisecondClock(0);
        // Iteration 5 searches to depth 5 * 60 + 30 = 330; the extra 30 is half a step.
        value = SearchAtRoot(block, wtm, current_iteration * 60 + 30);
        busy_time_cs += ReadCentisecondClock(0) - cpu_start;
        noise_exceeded = block->node_count > noise_level ? 1 : 0;
        // The value of an interrupted search proves nothing about the window, so it is not
        // compared with it.
        if (stop_all_search || time_stop_count) break;
        RootListEntry& first = root_move_list[0];
        if (value >= root_upper_bound) {
          first.status |= static_cast<std::uint8_t>(NextFailHighStep(first.status));
          // Both bounds follow from the accumulated status bits, so each further fail-high widens
          // the window by another step.
          root_lower_bound = root_best_score = WidenRootAlpha(first.status);
          root_upper_bound = WidenRootBeta(first.status);
          first.status &= static_cast<std::uint8_t>(~0x80);
          first.nodes = 0;
          if (noise_exceeded) {
            const Move best = block->pv[1].moves[1];
            output::PrintFiltered(2, "               %2i   %s     %2s   ", current_iteration,
                                   output::FormatTimeFixed(static_cast<std::uint32_t>(last_time_check_cs - search_start_cs)),
                                   FailHighMarker(first.status, wtm));
            PrintMovePrefix(2, wtm);
            const char* san = board::FormatMoveSan(block, best, 1, wtm);
            output::PrintFiltered(2, "%s!!\n", san);
            char text[64];
            int n = 0;
            if (output::display_mask & 0x40) {
              n += std::snprintf(text + n, sizeof text - n, " %d.", eval::move_number);
              if (!wtm) n += std::snprintf(text + n, sizeof text - n, " ...");
            }
            std::snprintf(text + n, sizeof text - n, " %s!!", board::FormatMoveSan(block, best, 1, wtm));
            search_host->search_report(6, wtm, current_iteration, value, block->node_count, -1, block->tb_hits,
                                       static_cast<int>(last_time_check_cs - search_start_cs), text);
          }
          // Repeats the same iteration with the wider window; current_iteration does not change.
          continue;
        }
        if (value <= root_lower_bound) {
          // A fail-low after a fail-high in the same iteration is accepted as it is; otherwise the
          // two could keep reopening the window in turn.
          if (first.status & 0x38) break;
          first.status |= static_cast<std::uint8_t>(NextFailLowStep(first.status));
          root_upper_bound = WidenRootBeta(first.status);
          first.status &= static_cast<std::uint8_t>(~0x80);
          first.nodes = 0;
          root_lower_bound = root_best_score = -32769;
          // The expected best move has just lost value, so the move is no longer treated as easy.
          is_easy_move = 0;
          if (noise_exceeded) {
            const std::int64_t now = ReadCentisecondClock(clock_kind);
            output::PrintFiltered(4, "               %2i   %s     %2s   ", current_iteration,
                                   output::FormatTimeFixed(static_cast<std::uint32_t>(now - search_start_cs)),
                                   wtm ? "-1" : "+1");
            PrintMovePrefix(4, wtm);
            output::PrintFiltered(4, "%s\n", board::FormatMoveSan(block, first.move, 1, wtm));
          }
          continue;
        }
        break;
      }
      // Read once, so that the display and the stop rule below agree even if a flag changes in
      // between.
      const bool stopped = stop_all_search || time_stop_count;
      // 12.5
      if (root_lower_bound < root_best_score && root_best_score < root_upper_bound)
        last_iteration_value = root_best_score;
      // 12.6 Test suites count the iterations that found the answer.
      if (test_suite_active) {
        if (AnswerIsRight(block->pv[0].moves[1])) test_right_iterations++;
        else test_right_iterations = 0;
      }
      // 12.7 Reorder the root list by the effort each move took.
      last_time_check_cs = ReadCentisecondClock(clock_kind);
      // Entry 0 keeps its place whatever its node count. The stable sort leaves moves with equal
      // counts in their former order.
      if (root_move_count > 1)
        std::stable_sort(root_move_list + 1, root_move_list + root_move_count,
                         [](const RootListEntry& a, const RootListEntry& b) { return a.nodes > b.nodes; });
      if (output::display_mask & 0x100) {
        output::PrintFiltered(0x80, "       move       nodes      hi/low\n");
        std::uint64_t total = 0;
        for (int i = 0; i < root_move_count; i++) {
          const RootListEntry& e = root_move_list[i];
          output::PrintFiltered(0x80, " %10s  %10" PRIu64 "       %d   %d\n", board::FormatMoveSan(block, e.move, 1, wtm),
                                 e.nodes, (e.status & 0x38) ? 1 : 0, (e.status & 0x07) ? 1 : 0);
          total += e.nodes;
        }
        output::PrintFiltered(0x100, "      total  %10" PRIu64 "\n", total);
      }
      for (int i = 0; i < root_move_count; i++) root_move_list[i].status = 0;
      if (root_move_count && root_move_list[0].nodes > 1000) {
        // Marks moves that took over a third of the first move's effort: with 9000 nodes on the
        // first, 3500 gets 0x40 and 3000 does not. The statuses were cleared just before, and the
        // node counts must survive until this is done.
        const std::uint64_t third = root_move_list[0].nodes / 3;
        for (int i = 0; i < root_move_count && i < 16; i++)
          if (root_move_list[i].nodes > third) root_move_list[i].status |= 0x40;
      }
      for (int i = 0; i < root_move_count; i++) root_move_list[i].nodes = 0;
      // 12.8
      const std::int64_t elapsed = last_time_check_cs - search_start_cs;
      // Time is in centiseconds, hence the factor 100: 500000 nodes in 250 cs is 200000 per
      // second.
      nps_last = elapsed > 10 ? static_cast<std::int64_t>(block->node_count * 100 / static_cast<std::uint64_t>(elapsed))
                              : 10000;
      // 12.9 Show the iteration's line.
      if (!stopped &&
          (noise_exceeded || TestAnsweredEnough() || value > 32468 || value < -32468 || analyze_mode ||
           block->pv[0].path_end_kind == 2) &&
          value != -32767)
        search_host->show_variation(block, 5, static_cast<int>(elapsed), value, &block->pv[0], wtm);
      // 12.10 The next window.
      root_lower_bound = root_best_score = value - 40;
      // The next iteration expects a value within 40 of this one; a value of 25 gives a window
      // from -15 to 65.
      root_upper_bound = value + 40;
      // 12.11-12 Stop rules.
      if ((value > 32468 && current_iteration > 3 && value >= 32767 - current_iteration && value > announced_mate_score) ||
          (depth_limit && current_iteration >= depth_limit) || stopped)
        break;
      const std::int64_t since_start = ReadCentisecondClock(clock_kind) - search_start_cs;
      // The time target binds only when is_thinking is set. Pondering clears it, so such a search
      // runs on past the target until something else stops it.
      if (since_start >= search_target_cs && is_thinking) break;
      if (TestAnsweredEnough()) break;
      if (current_iteration > 3 && block->position.TotalPieces <= egtb_max_pieces && table_stop_permitted &&
          egtb_probe_limit && !tablebase_root_unconfirmed) {
        int score;
        // Only the success of the probe counts; its score is dropped and the search's own value
        // stands.
        if (probe_endgame_table && probe_endgame_table(block, 1, wtm, &score)) break;
      }
      if (node_limit && block->node_count > node_limit) break;
      // Leaves before the increment, so current_iteration ends at 60 and not 61.
      if (current_iteration == 60) break;
      current_iteration++;
    }
  } else {
    // Reached when a stop was raised after the flags were cleared, before any root move was
    // prepared; there is nothing to report.
    statistics = false;
  }

  // 13. End and statistics.
  if constexpr (CPUS > 1) RestWorkerThreads();
  last_time_check_cs = ReadCentisecondClock(clock_kind);
  const std::int64_t wall = ReadCentisecondClock(1) - wall_start;
  // Guards the division when the search took no measurable time. 180 cs busy out of 200 cs elapsed
  // gives 90.
  cpu_percent = wall == 0 ? 100 : static_cast<int>(busy_time_cs * 100 / wall);
  if (wall > 10) nps_last = static_cast<std::int64_t>(block->node_count * 100 / static_cast<std::uint64_t>(wall));
  if (block->evaluations == 0) block->evaluations = 1;
  // A search halted by stop_all_search alone prints nothing, nor does a puzzling one; one that ran
  // out of time still reports.
  if (statistics && !((stop_all_search && time_stop_count == 0) || is_puzzling)) {
    // Raising both counters avoids a division by zero below; a search without fail-highs shows
    // 100%.
    block->fail_highs++;
    block->first_move_fail_highs++;
    // A pawn value of zero would break the material division, so 100 is used instead.
    const int pawn = eval::pawn_value != 0 ? eval::pawn_value : 100;
    output::PrintFiltered(8, "              time=%s  cpu=%d%%  mat=%d",
                           output::FormatTime(static_cast<std::uint32_t>(last_time_check_cs - search_start_cs)),
                           cpu_percent, block->position.material_evaluation / pawn);
    output::PrintFiltered(8, "  n=%" PRIu64, block->node_count);
    output::PrintFiltered(8, "  fh=%u%%",
                           static_cast<unsigned>(100ULL * block->first_move_fail_highs / block->fail_highs));
    // 850000 prints as 850K and 2500000 as 2.50M.
    if (nps_last < 1000000)
      output::PrintFiltered(8, "  nps=%dK\n", static_cast<int>(nps_last / 1000));
    else
      output::PrintFiltered(8, "  nps=%.2fM\n", static_cast<double>(nps_last) * 0.000001);
    output::PrintFiltered(0x10, "              ext-> chk=%d cap=%d pp=%d 1rep=%d mate=%d\n", block->ext_check_count,
                           block->ext_recapture_count, block->ext_pushpp_count, block->ext_onerep_count,
                           block->ext_mate_count);
    output::PrintFiltered(0x10, "              predicted=%d  nodes=%" PRIu64 "  evals=%u  50move=%d\n", predicted_count,
                           block->node_count, block->evaluations, block->ply_state[0].fifty_count);
    output::PrintFiltered(0x10, "              endgame tablebase-> probes=%d  hits=%d\n", block->tb_probes,
                           block->tb_hits);
    if constexpr (CPUS > 1) {
      output::PrintFiltered(0x10, "              SMP->  split=%d  stop=%d  data=%d/%d  ", split_count, split_stop_count,
                             split_blocks_high_water, 128);
      output::PrintFiltered(0x10, "cpu=%s  ", output::FormatTime(static_cast<std::uint32_t>(busy_time_cs)));
      output::PrintFiltered(0x10, "elap=%s\n", output::FormatTime(static_cast<std::uint32_t>(wall)));
    }
  }
  // 14.
  search_end_cs = ReadCentisecondClock(clock_kind);
  search_only_move = 0;
  return last_iteration_value;
}

// Must not run during a search, since it clears the flags and bounds a search works with. Settings
// such as depth_limit and the test-suite state are kept, and the transposition table is not
// touched.
void ResetSearchState() {
  stop_all_search = 0;
  time_stop_count = 0;
  current_iteration = 0;
  root_lower_bound = -32769;
  root_upper_bound = 32769;
  root_best_score = 0;
  last_iteration_value = 0;
  last_search_value = 0;
  nps_last = 10000;
  time_check_interval = 10000;
  noise_exceeded = 0;
  is_easy_move = 0;
  search_only_move = 0;
  previous_search_first_move = 0;
  opponent_latest_move = 0;
  // The emptied line has path_iteration 0, so the next DeepenSearch begins at iteration 1 with an
  // open window.
  previous_search_pv = PvLine{};
  ponder_move = 0;
  std::snprintf(hint_text, sizeof hint_text, "none");
  is_pondering = is_thinking = is_puzzling = 0;
  ponder_result = 0;
  root_move_count = 0;
  SearchBlock* block = block_table[0];
  // The block may not exist yet when the state is first reset.
  if (block) {
    std::memset(block->killer_moves, 0, sizeof block->killer_moves);
    std::memset(block->history_counters, 0, sizeof block->history_counters);
  }
}

}  // namespace search
