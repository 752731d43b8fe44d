// Parallel speed-up of talvek-mp: the time to a fixed depth over a fixed set of middlegame positions
// with 1, 2 and 4 threads, a few runs each. None of the positions ends in a forced mate before the
// depth is reached (such a search stops early and measures nothing). Reported per thread count: the geometric mean time per
// position, the speed-up over one thread (geometric mean of the per-position ratios), the nodes per
// second and the search overhead (node counts over one thread's). Wall-clock time; tables wiped
// before each search.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "output/output.h"
#include "console/report.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"

namespace {

const char* const kPositions[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ -",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - -",
    "r2qr1k1/1b1nbppp/p2p1n2/1p2p3/3PP3/1BN1BN1P/PP3PP1/R2QR1K1 w - -",
    "r1bq1rk1/2p1bppp/p1np1n2/1p2p3/4P3/1BP2N1P/PP1P1PP1/RNBQR1K1 b - -",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - -",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - -",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq -",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - -",
    "1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - -",
    "2kr1bnr/pbpq4/2n1pp2/3p3p/3P1P1B/2N2N1Q/PPP3PP/2KR1B1R w - -",
    "3rr1k1/pp3pp1/1qn2np1/8/3p4/PP1R1P2/2P1NQPP/R1B3K1 b - -",
    "2r1nrk1/p2q1ppp/bp1p4/n1pPp3/P1P1P3/2PBB1N1/4QPPP/R4RK1 w - -",
    "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - -",
    "r2q1rk1/4bppp/p2p4/2pP4/3pP3/3Q4/PP1B1PPP/R3R1K1 w - -",
    "rnb2r1k/pp2p2p/2pp2p1/q2P1p2/8/1Pb2NP1/PB2PPBP/R2Q1RK1 w - -",
    "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP3PPP/RNBQ1RK1 w kq -",
    "r2q1rk1/pp1nbppp/2p1pn2/3p4/2PP1B2/2N1PN2/PPQ2PPP/R3KB1R w KQ -",
};
constexpr int kCount = static_cast<int>(std::size(kPositions));
// Depth 11 by default: searches of about one to ten seconds with one thread, as in a game.
// TALVEK_BENCH_DEPTH sets another.
int Depth() {
  static const int depth = [] {
    const char* text = std::getenv("TALVEK_BENCH_DEPTH");
    const int d = text ? std::atoi(text) : 0;
    return d >= 2 && d <= 30 ? d : 11;
  }();
  return depth;
}

search::SearchBlock* SetUp(const char* fen, int* wtm) {
  static bool ready = false;
  if (!ready) {
    board::InitializeBoardTables();
    search::AllocateGameBlock();
    eval::InitializeEvaluation();
    search::AllocateTransTable(20);
    ready = true;
  }
  search::SearchBlock* block = search::block_table[0];
  std::vector<std::string> words;
  const int n = output::SplitCommandLine(" ", words, fen);
  board::ParseFenPosition(block->ply_state[0], n > 4 ? 4 : n, words.data(), 0);
  *wtm = std::string(fen).find(" b ") != std::string::npos ? board::BLACK : board::WHITE;
  block->ply_state[1] = block->ply_state[0];
  block->move_list_end[1] = block->move_buffer;
  search::WipeHashTables();
  search::ResetSearchState();
  eval::ResetEvaluationMargins();
  eval::test_suite_running = 1;
  output::display_mask = 0;
  console::post_mode = 0;
  search::engine_clock_cs = search::opponent_clock_cs = 100000000;
  search::control_time_cs = 100000000;
  return block;
}

constexpr int kThreadCounts[] = {1, 2, 4};
constexpr int kSettings = static_cast<int>(std::size(kThreadCounts));

// One search of position i with the given threads: its seconds and nodes.
double SearchOnce(int i, int threads, std::uint64_t* nodes) {
  int wtm = 1;
  search::SearchBlock* block = SetUp(kPositions[i], &wtm);
  // Exactly the threads of this run exist, started before the clock runs: surplus workers spinning
  // in their idle loops would take processors from the search that is timed. In a game the workers
  // wait in their idle loop between searches; they are left there for a moment before the clock
  // runs, so that what is timed is the search and not the start of the threads.
  search::SetMaxThreads(threads);
  search::StartSearchThreads();
  if (threads > 1) platform::SleepMilliseconds(200);
  search::depth_limit = Depth();
  search::is_thinking = 0;
  const auto begin = std::chrono::steady_clock::now();
  search::DeepenSearch(wtm, 0, 0);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  *nodes = block->node_count;
  return s;
}

// Every position is searched with 1, 2 and 4 threads back to back, so that the ratios compare runs
// made under the same load of the machine. nodes_N is the search overhead: the geometric mean of the
// positions' node counts with N threads over one thread's (load has no part in it).
void BM_ParallelTimeToDepth(benchmark::State& state) {
  double seconds[kSettings][kCount] = {};
  double nodes[kSettings][kCount] = {};
  double total_seconds[kSettings] = {};
  double total_nodes[kSettings] = {};
  int runs = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCount; i++) {
      for (int k = 0; k < kSettings; k++) {
        std::uint64_t n = 0;
        const double s = SearchOnce(i, kThreadCounts[k], &n);
        seconds[k][i] += s;
        nodes[k][i] += static_cast<double>(n);
        total_seconds[k] += s;
        total_nodes[k] += static_cast<double>(n);
      }
    }
    runs++;
  }
  if (runs == 0) return;
  // TALVEK_BENCH_DETAIL=1 lists every position: its mean seconds per thread count, the speed-ups and
  // the node ratios, to find where the set loses.
  if (std::getenv("TALVEK_BENCH_DETAIL")) {
    std::fprintf(stderr, "pos   t1(s)    t2(s)    t4(s)   sp2   sp4  nodes2 nodes4\n");
    for (int i = 0; i < kCount; i++)
      std::fprintf(stderr, "%3d %8.3f %8.3f %8.3f %5.2f %5.2f %6.2f %6.2f\n", i + 1, seconds[0][i] / runs,
                   seconds[1][i] / runs, seconds[2][i] / runs, seconds[0][i] / seconds[1][i],
                   seconds[0][i] / seconds[2][i], nodes[1][i] / nodes[0][i], nodes[2][i] / nodes[0][i]);
  }
  for (int k = 0; k < kSettings; k++) {
    double log_time = 0, log_speedup = 0, log_nodes = 0;
    for (int i = 0; i < kCount; i++) {
      log_time += std::log(seconds[k][i] / runs);
      log_speedup += std::log(seconds[0][i] / seconds[k][i]);
      log_nodes += std::log(nodes[k][i] / nodes[0][i]);
    }
    const std::string t = std::to_string(kThreadCounts[k]);
    state.counters["gm_seconds_" + t] = std::exp(log_time / kCount);
    state.counters["nps_" + t] = total_seconds[k] > 0 ? total_nodes[k] / total_seconds[k] : 0;
    if (k == 0) continue;
    state.counters["speedup_" + t] = std::exp(log_speedup / kCount);
    state.counters["nodes_" + t] = std::exp(log_nodes / kCount);
  }
  search::TerminateWorkerThreads();
  search::max_threads = 0;
}
BENCHMARK(BM_ParallelTimeToDepth)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
