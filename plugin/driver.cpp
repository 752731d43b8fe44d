// The plug-in's search drivers. The node search, capture search, root search and parallel search
// are the engine's own; what differs for the host goes through the plug-in's SearchHost (no input,
// the host's stop and ponder-hit flags, messages instead of printing, the option switches). On top
// of them sit the plug-in's iterative deepening, which starts its worker threads for each search
// and lets them leave before it returns, and the multi-line search that shows the best N root moves.
#include <algorithm>
#include <cstring>
#include <thread>

#include "board/board.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "plugin/plugin.h"
#include "search/search.h"
#include "search/trans.h"
#include "tablebase/tablebase.h"

namespace plugin {

int running_workers = 0;
std::int64_t nps_average = 5000;
int nps_average_samples = 0;

void UpdateNpsAverage(std::uint64_t table_lookups) {
  if (table_lookups) return;
  if (nps_average_samples < NPS_AVERAGE_SPAN) nps_average_samples++;
  nps_average += (search::nps_last - nps_average) / nps_average_samples;
}

namespace {
std::thread::id driver_thread;
bool OnDriverThread();
}  // namespace

// A timed request keeps its hard limit at every check, the capture search's included, which does
// not look at the clock itself: a huge capture tree could outlast the host's clock. As in the
// engine's own time check, the first two iterations are never cut short, so that there is a move to
// play however little time the request leaves. Only the driver's thread stops the search this way,
// as the node search's own time check does.
void StopAtHardTimeLimit() {
  if (!use_time_limit.load(std::memory_order_relaxed) || search::current_iteration <= 2 || !OnDriverThread()) return;
  if (search::ReadCentisecondClock(1) - search::search_start_cs <= search::search_hard_limit_cs) return;
  if (search::stop_all_search.load(std::memory_order_relaxed)) return;
  search::time_stop_count++;
  search::stop_all_search.store(1, std::memory_order_relaxed);
}

// A capture tree can be long enough that the host's stop would wait for the next full-width node;
// each block looks at the flag itself whenever its countdown runs out there. After a stop the
// countdown stays run out, so that every further node of the capture tree ends at once as well
// (its parents test only for a sibling's cutoff).
int CaptureStopCheck(search::SearchBlock* block) {
  StopAtHardTimeLimit();
  if (!StopRequested()) {
    block->time_check_countdown = search::time_check_interval;
    return 0;
  }
  block->time_check_countdown = 0;
  search::stop_all_search.store(1, std::memory_order_relaxed);
  return 1;
}

namespace {

// Only the thread that runs the driver talks to the host. Set and cleared only while no worker
// runs (before they start and after they have been joined); no thread has the empty id. A thread's
// own id rather than a thread-local flag: the library is loaded at run time, and its thread-local
// storage would be found through the dynamic loader on every check.
bool OnDriverThread() { return std::this_thread::get_id() == driver_thread; }

// A new best line found by a worker at a split root waits here (under root_result_lock) until the
// driver's thread sends it.
std::atomic<int> pending_line_set{0};
search::PvLine pending_line;
int pending_value = 0;

void FlushPendingLine() {
  if (!pending_line_set.load(std::memory_order_acquire)) return;
  search::AcquireSpinLock(&search::root_result_lock);
  const search::PvLine line = pending_line;
  const int value = pending_value;
  pending_line_set.store(0, std::memory_order_relaxed);
  search::ReleaseSpinLock(&search::root_result_lock);
  SendNodeStatistics(search::ReadRunningNodeCount(search::block_table[0]));
  SendMainLine(&line.moves[1], line.pathl, value);
}

void PluginPollInput(search::SearchBlock* block, int ply) {
  StopAtHardTimeLimit();
  if (stop_requested.load(std::memory_order_relaxed)) search::stop_all_search.store(1, std::memory_order_relaxed);
  // A ponder hit turns the open-ended search into a timed one at the next check of this thread.
  search::is_pondering = infinite_mode.load(std::memory_order_relaxed);
  if (OnDriverThread()) FlushPendingLine();
}

int PluginInputPending() { return 0; }

void PluginShowVariation(search::SearchBlock* block, int kind, int time_cs, int value, search::PvLine* pv, int wtm) {
  if (kind != 6 || StopRequested()) return;
  if (!OnDriverThread()) {
    pending_line = *pv;
    pending_value = value;
    pending_line_set.store(1, std::memory_order_release);
    return;
  }
  SendNodeStatistics(search::ReadRunningNodeCount(search::block_table[0]));
  SendMainLine(&pv->moves[1], pv->pathl, value);
}

void PluginSearchReport(int, int, int, int, std::uint64_t, int, int, int, const char*) {}

void PluginRootMoveTaken(search::SearchBlock* block, int index) {
  if (!OnDriverThread()) return;
  SendCurrentMove(search::root_move_list[index].move, index + 1, search::root_move_count);
  SendNodeStatistics(search::ReadRunningNodeCount(search::block_table[0]));
}

void PluginProgressLine(search::SearchBlock*, std::int64_t) {}
void PluginPonderStarted(const char*) {}

// One host per setting of the two option switches, which the node search reads from its host.
const search::SearchHost plugin_hosts[2][2] = {
    {{PluginPollInput, PluginInputPending, PluginShowVariation, PluginSearchReport, PluginRootMoveTaken,
      PluginProgressLine, PluginPonderStarted, 0, 0, CaptureStopCheck},
     {PluginPollInput, PluginInputPending, PluginShowVariation, PluginSearchReport, PluginRootMoveTaken,
      PluginProgressLine, PluginPonderStarted, 0, 1, CaptureStopCheck}},
    {{PluginPollInput, PluginInputPending, PluginShowVariation, PluginSearchReport, PluginRootMoveTaken,
      PluginProgressLine, PluginPonderStarted, 1, 0, CaptureStopCheck},
     {PluginPollInput, PluginInputPending, PluginShowVariation, PluginSearchReport, PluginRootMoveTaken,
      PluginProgressLine, PluginPonderStarted, 1, 1, CaptureStopCheck}},
};

int SearchThreads() { return search::max_threads > 1 ? std::min(search::max_threads, search::CPUS) : 1; }

// The root may be left to the tables only when no en-passant capture, which they do not know, can
// be possible.
int RootTableStopPermitted(const search::SearchBlock* block) {
  const board::BoardState& p = block->position;
  if (!p.w_pawn || !p.b_pawn) return 1;
  const int white = board::FirstSquare(p.w_pawn), black = board::FirstSquare(p.b_pawn);
  const int gap = board::FileOf(white) - board::FileOf(black);
  if (gap != 1 && gap != -1) return 1;
  const int wr = board::RankOf(white), br = board::RankOf(black);
  if ((wr == 1 && br >= 3) || (br == 6 && wr <= 4) || block->ply_state[1].ep_square) return 0;
  return 1;
}

// Common preparation of both drivers; answers the probe permission of the root.
int PrepareSearch(search::SearchBlock* block, int wtm) {
  driver_thread = std::this_thread::get_id();
  pending_line_set.store(0);
  search::search_host = &plugin_hosts[recapture_extension_switch ? 1 : 0][futility_switch ? 1 : 0];
  search::clock_kind = 1;
  search::node_limit = 0;
  search::is_pondering = infinite_mode.load();
  search::is_thinking = 1;
  search::analyze_mode = 0;
  search::book_search_active = 0;
  search::test_suite_active = 0;
  search::smp_split_at_root = game_move_count == stopped_ponder_move_count + 2 ? 1 : 0;
  eval::positional_swing_estimate = std::max(300, eval::positional_swing_estimate.load() * 3 / 4);
  eval::lazy_eval_margin = std::max(200, eval::lazy_eval_margin.load() * 3 / 4);
  eval::draw_value[wtm] = search::draw_score;
  eval::draw_value[wtm ^ 1] = -search::draw_score;
  search::time_stop_count = 0;
  search::search_start_cs = search::time_used_start_cs = search::last_time_check_cs = search::ReadCentisecondClock(1);
  eval::wtm_at_root = wtm;
  eval::PrepareEvaluation(block, wtm);
  block->node_count = 0;
  const int permitted = RootTableStopPermitted(block);
  search::PrepareRootMoves(wtm);
  search::egtb_probe_limit = search::egtb_max_pieces;
  if (search::swindle_position && search::swindle_enabled) search::egtb_probe_limit = 0;
  search::trans_age = (search::trans_age + 1) & 7;
  if (search::trans_age == 0) search::trans_age = 1;
  block->time_check_countdown = std::max(1, search::time_check_interval / SearchThreads());
  search::current_iteration = 1;
  return permitted;
}

// No legal move: mate or stalemate, reported as an empty line.
int ReportNoMove(search::SearchBlock* block, int wtm) {
  const int score = board::KingInCheck(block, wtm) ? -32767 : eval::draw_value[wtm];
  block->node_count = 1;
  block->pv[0].pathl = 0;
  search::last_iteration_value = score;
  SendNodeStatistics(1);
  return SendMainLine(nullptr, 0, score);
}

void StartWorkers() {
  if constexpr (search::CPUS > 1) {
    if (SearchThreads() > 1) {
      search::StartSearchThreads();
      running_workers = search::RunningWorkerCount();
      // The host's thread that runs the search gives way to the workers (and stays lowered).
      platform::LowerCurrentThreadPriority();
    }
  }
}

// Every worker started for this search leaves and is joined before the driver returns.
void EndWorkers() {
  if constexpr (search::CPUS > 1) {
    search::TerminateWorkerThreads();
    running_workers = search::RunningWorkerCount();
  }
}

bool TimeIsUp() {
  return use_time_limit.load() && search::ReadCentisecondClock(1) - search::search_start_cs >= search::search_target_cs;
}

bool MoreIterations(int iteration) {
  return infinite_mode.load() || search::root_move_count > 1 || iteration <= 4;
}

void InstallLineInTable(search::SearchBlock* block, int wtm) {
  int side = wtm, made = 0;
  const int last = std::min<int>(block->pv[0].pathl, search::MAXPLY - 1);
  for (int i = 1; i <= last; i++) {
    block->pv[i] = block->pv[i - 1];
    const board::Move m = block->pv[i].moves[i];
    if (!board::IsMoveLegal(block, i, side, m)) break;
    search::SeedPvIntoTransTable(block, i, side);
    board::ApplyMove(m, block, i, side);
    made++;
    side ^= 1;
  }
  for (int i = made; i >= 1; i--) {
    side ^= 1;
    board::RetractMove(block->pv[i].moves[i], block, i, side);
  }
}

void FinishIteration(search::SearchBlock* block) {
  if (search::root_move_count > 1)
    std::stable_sort(search::root_move_list + 1, search::root_move_list + search::root_move_count,
                     [](const search::RootListEntry& a, const search::RootListEntry& b) { return a.nodes > b.nodes; });
  for (int i = 0; i < search::root_move_count; i++) search::root_move_list[i].status = 0;
  if (search::root_move_count && search::root_move_list[0].nodes > 1000) {
    const std::uint64_t third = search::root_move_list[0].nodes / 3;
    for (int i = 0; i < search::root_move_count && i < 16; i++)
      if (search::root_move_list[i].nodes > third) search::root_move_list[i].status |= 0x40;
  }
  for (int i = 0; i < search::root_move_count; i++) search::root_move_list[i].nodes = 0;
  const std::int64_t elapsed = search::ReadCentisecondClock(1) - search::search_start_cs;
  if (elapsed > 100) search::nps_last = static_cast<std::int64_t>(block->node_count * 100 / static_cast<std::uint64_t>(elapsed));
}

int NextFailHighStep(int status) { return status & 0x10 ? 0x20 : status & 0x08 ? 0x10 : 0x08; }
int NextFailLowStep(int status) { return status & 0x02 ? 0x04 : status & 0x01 ? 0x02 : 0x01; }

}  // namespace

void AbandonSearch() {
  search::stop_all_search.store(1);
  EndWorkers();
  driver_thread = std::thread::id();
  infinite_mode.store(0);
  use_time_limit.store(0);
  plugin_searching.store(0);
  search_call_active.store(0);
}

int DeepenSearch(int wtm) {
  search::SearchBlock* block = search::block_table[0];
  const int permitted = PrepareSearch(block, wtm);
  if (search::root_move_count == 0) {
    ReportNoMove(block, wtm);
    driver_thread = std::thread::id();
    return search::last_iteration_value;
  }
  int root_score = 0;
  const bool root_found = search::egtb_probe_limit && block->position.TotalPieces <= search::egtb_max_pieces &&
                          permitted && !search::swindle_position && search::probe_endgame_table &&
                          search::probe_endgame_table(block, 1, wtm, &root_score);
  search::root_lower_bound = search::root_best_score = -32769;
  search::root_upper_bound = 32769;
  block->pv[0].pathl = 0;
  block->pv[0].path_end_kind = 0;
  search::last_iteration_value = 0;
  if (!root_found) StartWorkers();
  search::noise_exceeded = 0;

  while (!StopRequested()) {
    InstallLineInTable(block, wtm);
    SendIterationDepth(search::current_iteration);
    search::time_check_interval = block->node_count > 5000 ? static_cast<int>(std::max<std::int64_t>(1, search::nps_last / 10)) : 500;
    int value;
    for (;;) {
      value = search::SearchAtRoot(block, wtm, search::current_iteration * 60 + 30);
      if (OnDriverThread()) FlushPendingLine();
      if (search::stop_all_search || search::time_stop_count) break;
      search::RootListEntry& first = search::root_move_list[0];
      if (value >= search::root_upper_bound) {
        first.status |= static_cast<std::uint8_t>(NextFailHighStep(first.status));
        search::root_lower_bound = search::root_best_score = search::WidenRootAlpha(first.status);
        search::root_upper_bound = search::WidenRootBeta(first.status);
        first.status &= static_cast<std::uint8_t>(~0x80);
        first.nodes = 0;
        continue;
      }
      if (value <= search::root_lower_bound) {
        if (first.status & 0x38) break;
        first.status |= static_cast<std::uint8_t>(NextFailLowStep(first.status));
        search::root_upper_bound = search::WidenRootBeta(first.status);
        first.status &= static_cast<std::uint8_t>(~0x80);
        first.nodes = 0;
        search::root_lower_bound = search::root_best_score = -32769;
        continue;
      }
      break;
    }
    const bool stopped = search::stop_all_search || search::time_stop_count;
    if (search::root_lower_bound < search::root_best_score && search::root_best_score < search::root_upper_bound)
      search::last_iteration_value = search::root_best_score;
    FinishIteration(block);
    search::root_lower_bound = search::root_best_score = value - 40;
    search::root_upper_bound = value + 40;
    if (stopped || (search::depth_limit && search::current_iteration >= search::depth_limit) || TimeIsUp() ||
        search::current_iteration >= 60 || !MoreIterations(search::current_iteration + 1))
      break;
    search::current_iteration++;
  }
  EndWorkers();
  const std::int64_t wall = search::ReadCentisecondClock(1) - search::search_start_cs;
  if (wall > 10) search::nps_last = static_cast<std::int64_t>(block->node_count * 100 / static_cast<std::uint64_t>(wall));
  UpdateNpsAverage(tablebase::table_lookup_count);
  search::search_only_move = 0;
  driver_thread = std::thread::id();
  return search::last_iteration_value;
}

void ReportRootMoveLine(search::SearchBlock* block, int score, int beta, int depth) {
  search::last_time_check_cs = search::ReadCentisecondClock(1);
  if (StopRequested()) return;
  const int wtm = eval::wtm_at_root;
  search::PvLine& line = block->pv[1];
  const board::Move root_move = block->current_move[1];
  if (score < beta) {
    // The line is replayed from the root so that its tail can be followed in the table.
    board::RetractMove(root_move, block, 1, wtm);
    int side = wtm, made = 0;
    const int last = std::min<int>(line.pathl, search::MAXPLY - 1);
    for (int ply = 1; ply <= last; ply++) {
      if (!board::IsMoveLegal(block, ply, side, line.moves[ply])) break;
      board::ApplyMove(line.moves[ply], block, ply, side);
      made++;
      side ^= 1;
    }
    if (made == line.pathl && line.path_end_kind == 1) {
      for (int ply = made + 1; ply < search::MAXPLY; ply++) {
        int alpha = -32769, threat = 0;
        search::ProbeTransTable(side, block, ply, 0, alpha, 32769, threat);
        const board::Move m = block->table_move[ply];
        if (!m || !board::IsMoveLegal(block, ply, side, m)) break;
        bool repeated = false;
        for (int i = 1; i < ply; i++)
          if (line.moves[i] == m) repeated = true;
        if (repeated) break;
        line.moves[ply] = m;
        line.pathl = static_cast<std::uint8_t>(ply);
        board::ApplyMove(m, block, ply, side);
        made++;
        side ^= 1;
      }
    }
    for (int ply = made; ply >= 1; ply--) {
      side ^= 1;
      board::RetractMove(line.moves[ply], block, ply, side);
    }
    board::ApplyMove(root_move, block, 1, wtm);
    if (made == 0) {
      line.moves[1] = root_move;
      line.pathl = 1;
    }
  } else if (line.pathl < 1 || line.moves[1] != root_move) {
    line.moves[1] = root_move;
    line.pathl = 1;
    line.path_end_kind = 0;
    line.path_iteration = static_cast<std::uint8_t>(depth);
  }
  SendNodeStatistics(search::ReadRunningNodeCount(search::block_table[0]));
  SendLineList(&line.moves[1], line.pathl, score, depth);
}

int DeepenMultiLineSearch(int wtm) {
  search::SearchBlock* block = search::block_table[0];
  PrepareSearch(block, wtm);
  search::egtb_probe_limit = search::egtb_max_pieces;
  if (search::root_move_count == 0) {
    const int answer = ReportNoMove(block, wtm);
    driver_thread = std::thread::id();
    return answer;
  }
  int scores[search::MAX_ROOT_MOVES];
  for (int i = 0; i < search::MAX_ROOT_MOVES; i++) scores[i] = -32769;
  int best = -32769;
  search::last_iteration_value = -32769;
  for (int i = 0; i < search::root_move_count; i++) search::root_move_list[i].nodes = 0;
  StartWorkers();
  int iteration = 1;
  const int wanted = lines_wanted;
  bool stopped = false;
  while (!stopped && MoreIterations(iteration)) {
    search::current_iteration = iteration;
    search::last_iteration_value = best;
    SendIterationDepth(iteration);
    best = -32769;
    block->ply_in_check[1] = static_cast<std::uint8_t>(board::KingInCheck(block, wtm));
    if (!block->move_list_end[1]) block->move_list_end[1] = block->move_buffer;
    for (int j = 0; j < search::root_move_count && !stopped; j++) {
      const board::Move move = search::root_move_list[j].move;
      SendCurrentMove(move, j + 1, search::root_move_count);
      const std::uint64_t nodes_before = block->node_count;
      block->current_move[1] = move;
      block->move_list_end[2] = block->move_list_end[1];
      board::ApplyMove(move, block, 1, wtm);
      int e = 0;
      if (board::Piece(move) == board::PAWN) {
        const int rank = board::RankOf(board::To(move));
        if ((wtm && rank == 6) || (!wtm && rank == 1)) e += search::pushpp_extension;
      }
      const int gives_check = board::KingInCheck(block, wtm ^ 1);
      block->ply_in_check[2] = static_cast<std::uint8_t>(gives_check);
      if (gives_check) e += search::check_extension;
      const int depth = iteration * 60 + 30 - 60 + std::min(e, 120);
      auto search_window = [&](int alpha, int beta) {
        return depth < 60 ? -search::SearchCapturesOnly(block, -beta, -alpha, wtm ^ 1, 2)
                          : -search::SearchNode(block, -beta, -alpha, wtm ^ 1, depth, 2, 1, 0);
      };
      int v;
      if (j < wanted) {
        v = search_window(-32769, 32769);
        if (StopRequested()) {
          board::RetractMove(move, block, 1, wtm);
          stopped = true;
          break;
        }
        ReportRootMoveLine(block, v, 32769, iteration);
        if (v > best) best = v;
      } else {
        const int L = lowest_shown_score;
        v = search_window(L, L + 1);
        if (StopRequested()) {
          board::RetractMove(move, block, 1, wtm);
          stopped = true;
          break;
        }
        if (v >= L + 1) {
          SendNodeStatistics(block->node_count);
          if (v >= best) best = v;
          best = L;
          const int full = search_window(-32769, 32769);
          if (StopRequested()) {
            board::RetractMove(move, block, 1, wtm);
            stopped = true;
            break;
          }
          v = full;
          if (full >= best) best = full;
          ReportRootMoveLine(block, full, 32769, iteration);
        }
      }
      scores[j] = v;
      search::root_move_list[j].nodes = block->node_count - nodes_before;
      board::RetractMove(move, block, 1, wtm);
      SendNodeStatistics(block->node_count);
    }
    if (stopped) break;
    if (search::SearchTimeExpired(block, 1)) {
      search::time_stop_count++;
      search::stop_all_search = 1;
      break;
    }
    const std::int64_t cpu = search::ReadCentisecondClock(1) - search::search_start_cs;
    search::nps_last = cpu > 100 ? static_cast<std::int64_t>(block->node_count * 100 / static_cast<std::uint64_t>(cpu))
                                 : nps_average;
    const int shown = std::min(wanted, search::root_move_count);
    bool all_mate_for = shown > 0, all_mate_against = shown > 0;
    for (int i = 0; i < shown; i++) {
      if (scores[i] <= 32668) all_mate_for = false;
      if (scores[i] >= -32668) all_mate_against = false;
    }
    const bool go_on = (iteration == 1 || !(all_mate_for || all_mate_against)) &&
                       !(search::depth_limit && iteration >= search::depth_limit) && !StopRequested() && !TimeIsUp();
    if (!go_on) {
      UpdateNpsAverage(tablebase::table_lookup_count);
      break;
    }
    // Best scores first: a few bubble passes from the end bring the lines wanted to the front.
    for (int pass = 0; pass < wanted; pass++) {
      bool swapped = false;
      for (int i = search::root_move_count - 1; i > pass; i--) {
        if (scores[i] > scores[i - 1]) {
          std::swap(scores[i], scores[i - 1]);
          std::swap(search::root_move_list[i], search::root_move_list[i - 1]);
          swapped = true;
        }
      }
      if (!swapped) break;
    }
    if (iteration >= 60) {
      UpdateNpsAverage(tablebase::table_lookup_count);
      break;
    }
    iteration++;
  }
  search::last_iteration_value = best;
  EndWorkers();
  driver_thread = std::thread::id();
  return best;
}

}  // namespace plugin
