// Time: the clocks, the target and hard limit of a search from the clock and the time control, the
// stop test of the running search with its progress line, and the clock bookkeeping after a move.
// Every time-control field can be set to 0 by a command, so each division is guarded; the
// arithmetic is done in 64 bits.
#include <cstdint>
#include <cstdio>

#include "output/output.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"

namespace search {

// Turns the two clocks and the time control into a target and a hard limit, which the running
// search then polls. AllocateSearchTime sets both from the current clocks, so it has to run after
// UpdateClocksAfterMove has charged the previous move. SearchTimeExpired measures from
// search_start_cs and decides between target and limit by how the root score has moved since the
// last iteration. All times are in centiseconds.
int opponent_clock_cs = 180000;
int control_moves = 60, control_time_cs = 180000;
int later_control_moves = 30, later_control_time_cs = 90000;
int moves_to_next_control = 60;
int time_increment_cs = 0;
// 1 budgets from the whole remaining clock; 2 plays by moves and time first and becomes 1 when
// that control is reached.
int sudden_death = 0;
int operator_time_cs = 0;
int time_surplus_cs = 0;
int usage_percent = 0;
int fixed_search_time_cs = 0;
int ponder_enabled = 1;
int tournament_mode = 0;
int moves_since_book = 0;
int clock_kind = 1;
int search_hard_limit_cs = 0;
std::int64_t search_start_cs = 0, next_progress_cs = 1500, search_end_cs = 0, time_used_start_cs = 0;
std::atomic<std::int64_t> last_time_check_cs{0};

namespace {

inline std::int64_t Min(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
inline std::int64_t AtLeastOne(std::int64_t v) { return v < 1 ? 1 : v; }
inline int ClampToInt(std::int64_t v) {
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<int>(v);
}

}  // namespace

// Readings of different kinds have no common zero: search_start_cs must come from the same
// clock_kind that SearchTimeExpired reads.
std::int64_t ReadCentisecondClock(int kind) {
  return static_cast<std::int64_t>(kind == 0 ? platform::ThreadCpuCentiseconds() : platform::ElapsedCentiseconds());
}

void AllocateSearchTime(int kind) {
  const std::int64_t C = engine_clock_cs;
  const std::int64_t M = AtLeastOne(moves_to_next_control);
  const std::int64_t O = operator_time_cs;
  const std::int64_t I = time_increment_cs;
  std::int64_t T = 0, S = 0;
  bool skip_bonus = false;

  if (sudden_death == 1) {
    S = 0;
    if (I != 0) {
      // With 6000 on the clock, an increment of 200 and no operator time this gives 6000 / 35 +
      // 200 = 371. The two tests below replace it when the clock is low, so the move then lives
      // off the increment.
      T = (C - M * O) / 35 + I;
      if (C < 3000) T = I;
      if (C < 1500) T = I / 2;
    } else {
      T = C / 40;
      skip_bonus = true;
    }
  } else {
    std::int64_t P;
    if (eval::move_number > control_moves)
      P = (later_control_time_cs - M * O) / AtLeastOne(later_control_moves);
    else
      P = (control_time_cs - M * O) / AtLeastOne(control_moves);
    // S is what the clock holds beyond an average share P plus operator time for each remaining
    // move. With the initial values P is 180000 / 60 = 3000 and S is 0.
    S = C - (O + P) * M;
    if (S < 0) S = 0;
    const std::int64_t A = ((I - O) * M + C) / M;
    // Up to two shares may be spent once the surplus reaches time_surplus_cs, otherwise one at
    // most.
    T = S < time_surplus_cs ? Min(A, P) : Min(A, 2 * P);
  }
  if (!skip_bonus && I > 200 && moves_since_book < 2) T = T * 12 / 10;
  // Operator time can exceed the clock and drive T to zero or below.
  if (T <= 0) T = 5;

  // Taken before the adjustments below, which therefore move only the target. With the initial
  // values: 0 + 45000 + 3000 = 48000, cut to 7 * 3000 = 21000, within half the clock.
  std::int64_t L = S / 2 + (C - M * O) / 4 + T;
  L = Min(L, 7 * T);
  L = Min(L, C / 2);

  if (usage_percent != 0) T = static_cast<std::int64_t>(static_cast<double>(T) * (1.0 + usage_percent / 100.0));
  if (!ponder_enabled) T = 3 * T / 4;

  if (tournament_mode != 1 && !eval::opponent_is_computer) {
    struct Row {
      double factor;
      int divisor;
    };
    // Ordered from the largest factor down, since the first match ends the loop. With 1000 against
    // 9000 the row for 8 matches and T is divided by 24.
    static constexpr Row rows[] = {{32, 96}, {16, 48}, {8, 24}, {4, 12}, {2, 6}, {1.5, 3}};
    for (const Row& row : rows) {
      if (row.factor * static_cast<double>(C) < static_cast<double>(opponent_clock_cs)) {
        T /= row.divisor;
        output::PrintFiltered(0x80, "talvek is behind %4.1f on time, reducing by 1/%d.\n", row.factor, row.divisor);
        break;
      }
    }
    // Without an increment the cuts add up: at 1500 the target is quartered.
    if (I == 0 && opponent_clock_cs > C) {
      if (C < 3000) T /= 2;
      if (C < 2000) T /= 2;
      if (C < 1000) T = 1;
    }
  }

  // Overrides everything computed so far, yet the next step still applies: a fixed 1000 becomes
  // target 100 and limit 300 in a book search.
  if (fixed_search_time_cs != 0) T = L = fixed_search_time_cs;
  if (kind == 2 || book_search_active) {
    T /= 10;
    L = 3 * T;
  }
  if (sudden_death == 0 && fixed_search_time_cs == 0)
    T = Min(T, 3 * static_cast<std::int64_t>(control_time_cs) / AtLeastOne(control_moves));

  if (kind != 2) {
    if (sudden_death == 0)
      output::PrintFiltered(0x80, "              time surplus %s  ", output::FormatTimeFixed(static_cast<std::uint32_t>(S)));
    else
      output::PrintFiltered(0x80, "              ");
    output::PrintFiltered(0x80, "time limit %s", output::FormatTime(static_cast<std::uint32_t>(T < 0 ? 0 : T)));
    output::PrintFiltered(0x80, " (%s)", output::FormatTime(static_cast<std::uint32_t>(L < 0 ? 0 : L)));
    if (usage_percent != 0) {
      output::PrintFiltered(0x80, "/");
      output::PrintFiltered(0x80, "(%d)", usage_percent);
    }
    if (is_easy_move) output::PrintFiltered(0x80, " [easy move]");
    output::PrintFiltered(0x80, "\n");
  }
  // The divisions above can leave 0. Clearing usage_percent also affects later moves, as it is not
  // restored here.
  if (T < 2) {
    T = 1;
    usage_percent = 0;
  }
  search_target_cs = ClampToInt(T);
  search_hard_limit_cs = ClampToInt(L);
}

// Returns 1 to stop, 0 to go on. The order of the tests matters: each one relies on the earlier
// ones having returned.
int SearchTimeExpired(SearchBlock* block, int busy) {
  const std::int64_t E = ReadCentisecondClock(clock_kind) - search_start_cs;
  if (node_limit && block->node_count > node_limit) return 1;
  if (root_move_count == 1 && !book_search_active && !annotate_mode && !is_pondering && current_iteration > 4)
    return 1;
  int taken = 0;
  for (int i = 0; i < root_move_count; i++)
    if (root_move_list[i].status & 0x80) taken++;
  const int f = (busy || taken == 1) ? 1 : 0;
  // Up to here only the node limit can stop the search, so the first two iterations are not cut
  // short by time.
  if (current_iteration <= 2) return 0;

  if (block->node_count > noise_level && (output::display_mask & 0x20) && E > next_progress_cs) {
    search_host->progress_line(block, E);
    // Moves to the next multiple of 1500 after E, so a late check at 4700 sets 6000 and prints one
    // line, not one for each mark missed.
    next_progress_cs = (E / 1500 + 1) * 1500;
  }
  // Placed after the progress output, so pondering and analysis still report but ignore both time
  // limits.
  if (is_pondering || analyze_mode) return 0;
  const std::int64_t T = search_target_cs, L = search_hard_limit_cs;
  if (E > L) return 1;
  if (is_easy_move && !fixed_search_time_cs && T > 100 && E >= T / 3) return 1;
  if (E < T) return 0;
  if (fixed_search_time_cs) return 1;

  const int B = root_best_score, V = last_iteration_value;
  const bool no_fail_low = root_move_count == 0 || !(root_move_list[0].status & 0x07);
  if (B == root_lower_bound && no_fail_low && taken == 1) return 1;
  // The score has held up: stop if f allows it, and in any case past twice the target.
  if ((B >= V - 24 && no_fail_low) || (B > 350 && B >= V - 50)) return E > 2 * T ? 1 : f;
  // The score has dropped: continue to two and a half times the target, as long as more than 500
  // would remain on the clock.
  if (2 * E < 5 * T && E + 500 < engine_clock_cs) return 0;
  if ((B >= V - 67 && no_fail_low) || B > 550) return f;
  return (E >= 7 * T || E + 500 >= engine_clock_cs) ? 1 : 0;
}

void WriteProgressLine(SearchBlock* block, std::int64_t elapsed_cs) {
  // A worker at a split root writes this line too, and any thread may be showing a variation.
  OutputLockHolder output_held;
  int width = std::printf("               %2i   %s%7s%s  ", current_iteration,
                          output::FormatTimeFixed(static_cast<std::uint32_t>(elapsed_cs < 0 ? 0 : elapsed_cs)),
                          block->root_move_ordinal, is_pondering ? "?" : "*");
  if (output::display_mask & 0x40) {
    width += std::printf("%d. ", root_move_number);
    if (!eval::wtm_at_root) width += std::printf("... ");
  }
  width += std::printf("%s      ", block->root_move_text);
  // The carriage return lets the next output overwrite this line; without a newline it needs the
  // explicit flush to appear.
  std::printf("\r");
  std::fflush(stdout);
  output::NoteProgressLine(width);
}

void WriteRootMoveProgress(SearchBlock* block, int index) {
  // Uses the stored time of the last check instead of reading the clock, so the elapsed time shown
  // can lag slightly.
  if (output::display_mask & 0x20) WriteProgressLine(block, last_time_check_cs - search_start_cs);
}

void UpdateClocksAfterMove(int time_used, int opponent) {
  if (time_used < 0) time_used = 0;
  if (opponent) {
    // Takes off no more than is there: 500 used from a clock of 300 leaves 0, and the increment is
    // added afterwards.
    opponent_clock_cs -= time_used < opponent_clock_cs ? time_used : opponent_clock_cs;
    opponent_clock_cs += time_increment_cs;
    return;
  }
  // Only the engine's own moves count towards the control; the opponent's branch has already
  // returned.
  moves_to_next_control--;
  engine_clock_cs -= time_used < engine_clock_cs ? time_used : engine_clock_cs;
  if (moves_to_next_control <= 0) {
    if (sudden_death == 2) sudden_death = 1;
    moves_to_next_control = later_control_moves;
    engine_clock_cs += later_control_time_cs;
    // Both sides receive the new period here, when the engine reaches its control.
    opponent_clock_cs += later_control_time_cs;
    output::PrintFiltered(0xfff, "time control reached\n");
  }
  engine_clock_cs += time_increment_cs;
}

}  // namespace search
