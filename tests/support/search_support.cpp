/*
 * Runs searches under repeatable conditions and records what they report. PrepareSearch sets the
 * position and resets the shared search settings, SearchToDepth then starts the search, and the
 * search calls back through recording_host, whose functions count into host_log. LineIsLegal, San
 * and FindMove work at ply 1, the search root. RestoreHost ends the arrangement.
 */
#include "support/search_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "output/output.h"
#include "console/report.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/trans.h"
#include "support/board_support.h"

namespace searchsupport {

HostLog host_log;

namespace {

void Poll(search::SearchBlock* block, int ply) {
  host_log.polls++;
  // The clock moves before the hook runs, so on_poll already sees the new time.
  if (host_log.clock_step_per_poll) platform::AdvanceFakeClock(host_log.clock_step_per_poll);
  if (host_log.on_poll) host_log.on_poll(block, ply);
}
int NoInput() { return 0; }
void Variation(search::SearchBlock* block, int kind, int time_cs, int value, search::PvLine* pv, int wtm) {
  host_log.variations++;
}
void Report(int, int, int, int, std::uint64_t, int, int, int, const char*) { host_log.reports++; }
void RootMove(search::SearchBlock*, int) {}
void Progress(search::SearchBlock*, std::int64_t) { host_log.progress_lines++; }
void PonderStarted(const char*) {}

}  // namespace

// Filled by position, so the order must follow the members of SearchHost.
const search::SearchHost recording_host = {Poll, NoInput, Variation, Report, RootMove, Progress, PonderStarted, 1, 1};

search::SearchBlock* PrepareSearch(const std::string& fen) {
  static bool ready = false;
  if (!ready) {
    testsupport::GameBlock();
    eval::InitializeEvaluation();
    ready = true;
  }
  search::SearchBlock* block = testsupport::SetFen(fen);
  // The search root is ply 1, so the state read from the FEN is copied there from ply 0.
  block->ply_state[1] = block->ply_state[0];
  // Reallocates only when another size is in place; the wipe that follows clears entries left by
  // an earlier search.
  if (search::trans_table_log2 != 16 || !search::trans_table) search::AllocateTransTable(16);
  search::WipeHashTables();
  eval::ResetEvaluationMargins();
  eval::test_suite_running = 1;
  eval::move_number = 1;
  // Analysis leaves asymmetry off on purpose; every prepared search starts from the default.
  eval::asymmetry_enabled = 1;
  search::ResetSearchState();
  search::search_host = &recording_host;
  // This also clears clock_step_per_poll and on_poll, so a test must set them after PrepareSearch
  // and before the search.
  host_log = HostLog{};
  platform::UseFakeClock(true);
  platform::SetFakeClock(0);
  output::display_mask = 0;
  board::long_notation = 0;
  console::post_mode = 0;
  console::kibitz_level = 0;
  search::draw_score = 0;
  search::depth_limit = 0;
  search::node_limit = 0;
  search::noise_level = 100000;
  search::ponder_enabled = 1;
  // Times are in hundredths of a second: 180000 is 30 minutes for the first 60 moves, and the
  // later control gives 90000, or 15 minutes, for 30 moves.
  search::engine_clock_cs = 180000;
  search::opponent_clock_cs = 180000;
  search::control_moves = 60;
  search::control_time_cs = 180000;
  search::moves_to_next_control = 60;
  search::later_control_moves = 30;
  search::later_control_time_cs = 90000;
  search::time_increment_cs = 0;
  search::sudden_death = 0;
  search::fixed_search_time_cs = 0;
  search::usage_percent = 0;
  search::operator_time_cs = 0;
  search::time_surplus_cs = 0;
  search::tournament_mode = 0;
  search::moves_since_book = 0;
  search::clock_kind = 1;
  search::analyze_mode = 0;
  search::annotate_mode = 0;
  search::book_search_active = 0;
  search::test_suite_active = 0;
  search::egtb_max_pieces = 0;
  search::predicted_count = 0;
  search::max_threads = 0;
  search::trace_depth = 0;
  search::announced_mate_score = 0;
  return block;
}

// The limit stays set after the search, until the next call or PrepareSearch changes it.
int SearchToDepth(int wtm, int depth) {
  search::depth_limit = depth;
  return search::DeepenSearch(wtm, 0, 0);
}

bool LineIsLegal(search::SearchBlock* block, int wtm) {
  const search::PvLine line = block->pv[0];
  // An empty line counts as a failure, so a search that left no move does not pass.
  if (line.pathl < 1) return false;
  int side = wtm, made = 0;
  bool legal = true;
  for (int ply = 1; ply <= line.pathl; ply++) {
    if (!board::IsMoveLegal(block, ply, side, line.moves[ply])) {
      legal = false;
      break;
    }
    board::ApplyMove(line.moves[ply], block, ply, side);
    made++;
    side ^= 1;
  }
  // Undoes only the moves that were made, last one first. The side flips before each retraction:
  // after three moves from White it is Black's turn, and the flip gives White, who made the third.
  for (int ply = made; ply >= 1; ply--) {
    side ^= 1;
    board::RetractMove(line.moves[ply], block, ply, side);
  }
  return legal;
}

std::string San(search::SearchBlock* block, board::Move move, int wtm) {
  return board::FormatMoveSan(block, move, 1, wtm);
}

// Compares whole strings, so san must match the text of FormatMoveSan exactly, with any suffix it
// writes.
board::Move FindMove(search::SearchBlock* block, int wtm, const std::string& san) {
  board::Move moves[search::MOVES_PER_PLY];
  const int n = testsupport::LegalMoves(block, 1, wtm, moves);
  for (int i = 0; i < n; i++)
    if (San(block, moves[i], wtm) == san) return moves[i];
  return 0;
}

// Undoes the host, the clock and the display mask only; the other settings keep the values
// PrepareSearch or the test gave them.
void RestoreHost() {
  search::search_host = &console::console_search_host;
  platform::UseFakeClock(false);
  output::display_mask = 0xcff;
}

}  // namespace searchsupport
