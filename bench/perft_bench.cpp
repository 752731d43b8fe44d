// Perft speed: leaves counted per second by the pseudo-legal perft walk.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "output/output.h"

namespace {

// Times the perft walk from the start position and from one position rich in tactics. SetUp
// initializes the board tables and the game block once, then loads a FEN into ply 0 and copies it
// to ply 1, where RunPerft starts its walk. The leaves of all iterations are summed into one rate.
search::SearchBlock* SetUp(const char* fen) {
  static bool ready = false;
  if (!ready) {
    board::InitializeBoardTables();
    search::AllocateGameBlock();
    ready = true;
  }
  search::SearchBlock* block = search::block_table[0];
  std::vector<std::string> words;
  int n = output::SplitCommandLine(" ", words, fen);
  board::ParseFenPosition(block->ply_state[0], n < 4 ? n : 4, words.data(), 0);
  block->ply_state[1] = block->ply_state[0];
  // Ply 1 has no earlier moves, so its list starts at the head of the buffer.
  block->move_list_end[1] = block->move_buffer;
  return block;
}

void RunPerft(benchmark::State& state, const char* fen, int depth) {
  search::SearchBlock* block = SetUp(fen);
  std::uint64_t leaves = 0;
  for (auto _ : state) {
    // Reset for each walk; otherwise the sum below would count earlier leaves again.
    board::perft_total = 0;
    board::CountPerftLeaves(block, 1, depth, board::wtm);
    leaves += board::perft_total;
  }
  state.counters["leaves/s"] = benchmark::Counter(static_cast<double>(leaves), benchmark::Counter::kIsRate);
}

void BM_PerftStartDepth5(benchmark::State& state) {
  RunPerft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 5);
}
void BM_PerftStartDepth6(benchmark::State& state) {
  RunPerft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 6);
}
void BM_PerftKiwipeteDepth4(benchmark::State& state) {
  RunPerft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4);
}

}  // namespace

BENCHMARK(BM_PerftStartDepth5)->Unit(benchmark::kMillisecond);
// Depth 6 has over twenty times the leaves of depth 5, so a single pass is long enough to time.
BENCHMARK(BM_PerftStartDepth6)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PerftKiwipeteDepth4)->Unit(benchmark::kMillisecond);
