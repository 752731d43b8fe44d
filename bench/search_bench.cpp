// Search speed: nodes per second and the time to a fixed depth on a fixed set of middlegame
// positions, and the time to solve the table of well-known combinations at its depths; single
// thread, tables wiped before each search.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "output/output.h"
#include "console/report.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"
#include "tests/support/combinations.h"

namespace {

const char* const kPositions[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ -",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - -",
    "r2qr1k1/1b1nbppp/p2p1n2/1p2p3/3PP3/1BN1BN1P/PP3PP1/R2QR1K1 w - -",
};

search::SearchBlock* SetUp(const char* fen) {
  static bool ready = false;
  if (!ready) {
    board::InitializeBoardTables();
    search::AllocateGameBlock();
    eval::InitializeEvaluation();
    search::AllocateTransTable(18);
    ready = true;
  }
  search::SearchBlock* block = search::block_table[0];
  std::vector<std::string> words;
  const int n = output::SplitCommandLine(" ", words, fen);
  board::ParseFenPosition(block->ply_state[0], n > 4 ? 4 : n, words.data(), 0);
  block->ply_state[1] = block->ply_state[0];
  block->move_list_end[1] = block->move_buffer;
  search::WipeHashTables();
  search::ResetSearchState();
  eval::ResetEvaluationMargins();
  eval::test_suite_running = 1;
  output::display_mask = 0;
  console::post_mode = 0;
  // A clock so long that only the depth ends the search.
  search::engine_clock_cs = search::opponent_clock_cs = 100000000;
  search::control_time_cs = 100000000;
  return block;
}

// Searches every position to the depth; reports nodes per second over all of them.
void BM_SearchToDepth(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    for (const char* fen : kPositions) {
      search::SearchBlock* block = SetUp(fen);
      search::depth_limit = depth;
      search::is_thinking = 0;
      search::DeepenSearch(board::WHITE, 0, 0);
      nodes += block->node_count;
    }
  }
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
  state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchToDepth)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// Solves every combination of the tests' table at its depth; "solved" counts the right first moves.
void BM_SolveCombinations(benchmark::State& state) {
  std::uint64_t nodes = 0;
  int solved = 0;
  for (auto _ : state) {
    solved = 0;
    for (const combinations::Combination& c : combinations::kTable) {
      search::SearchBlock* block = SetUp(c.fen);
      const int wtm = std::string(c.fen).find(" b ") != std::string::npos ? board::BLACK : board::WHITE;
      search::depth_limit = c.depth;
      search::is_thinking = 0;
      search::DeepenSearch(wtm, 0, 0);
      nodes += block->node_count;
      if (std::string(board::FormatMoveSan(block, block->pv[0].moves[1], 1, wtm)) == c.best) solved++;
    }
  }
  state.counters["positions"] = static_cast<double>(std::size(combinations::kTable));
  state.counters["solved"] = solved;
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SolveCombinations)->Unit(benchmark::kMillisecond);

}  // namespace
