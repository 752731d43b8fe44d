// Probes per second of solved krk and kqk tables (compressed files), from positions on the board:
// warm (every block cached) and cold (a two-node cache, so nearly every probe reads and decodes a
// block).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "search/records.h"
#include "tablebase/tablebase.h"
#include "tests/tools/tb_solver.h"

namespace {

// Times complete table probes from board positions. Positions() solves the two classes once,
// writes their compressed files and sets up 256 random positions, each in its own search block.
// RunProbes opens that folder, installs a cache of the given size and probes the blocks in turn at
// ply 1. Both benchmarks share the one set and differ only in cache size.
struct ProbeSet {
  std::string dir;
  std::vector<search::SearchBlock> blocks;  // one position per block, at ply 1
  std::vector<int> wtm;
};

const ProbeSet& Positions() {
  static const ProbeSet set = [] {
    ProbeSet s;
    board::InitializeBoardTables();
    search::AllocateGameBlock();
    board::SetUpStartPosition(search::block_table[0]->ply_state[0]);
    s.dir = (std::filesystem::temp_directory_path() / ("talvek-probe-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(s.dir);
    tbtool::SolvedClass kqk, krk;
    std::string error;
    tbtool::SolveClass(5, {}, &kqk, &error);
    tbtool::SolveClass(4, {}, &krk, &error);
    tbtool::WriteClassFiles(kqk, s.dir, true);
    tbtool::WriteClassFiles(krk, s.dir, true);
    std::mt19937_64 random(11);
    search::SearchBlock* game = search::block_table[0];
    for (int i = 0; i < 256; ++i) {  // a search block is large: a few hundred positions
      // Odd positions come from kqk and even ones from krk, 128 of each.
      const tbtool::SolvedClass& c = (i & 1) ? kqk : krk;
      int side = static_cast<int>(random() & 1);
      // A zero entry is not used as a position, so the draw repeats until a nonzero one turns up;
      // the chosen side's list must hold at least one.
      std::uint32_t packed = 0;
      while (packed == 0) packed = c.position[side][random() % c.position[side].size()];
      tbtool::SetUpClassPosition(game, c, packed, side);
      // The game block is reused for the next position, so its whole contents are copied here.
      s.blocks.push_back(*game);
      s.wtm.push_back(side == 0 ? board::WHITE : board::BLACK);
    }
    return s;
  }();
  return set;
}

void RunProbes(benchmark::State& state, int nodes) {
  // The probe is handed a non-const block pointer, while the shared set is const.
  ProbeSet& set = const_cast<ProbeSet&>(Positions());
  std::vector<std::uint8_t> memory(std::size_t(nodes) * tablebase::CACHE_NODE_BYTES);
  tablebase::OpenTablebases(set.dir.c_str());
  tablebase::SetTablebaseCache(memory.data(), memory.size());
  std::size_t i = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    int score;
    found += tablebase::ProbeEndgameTable(&set.blocks[i], 1, set.wtm[i], &score);
    // Wraps 255 to 0; the number of blocks must stay a power of two for this mask.
    i = (i + 1) & (set.blocks.size() - 1);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
  // The mean of the probes' return values: 1 if each returned 1, lower if some returned 0.
  state.counters["found"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
  // Detached before the local vector that holds the cache is freed.
  tablebase::SetTablebaseCache(nullptr, 0);
  tablebase::OpenTablebases(nullptr);
}

void BM_TablebaseProbeWarm(benchmark::State& state) { RunProbes(state, 64); }
void BM_TablebaseProbeCold(benchmark::State& state) { RunProbes(state, 2); }

BENCHMARK(BM_TablebaseProbeWarm);
BENCHMARK(BM_TablebaseProbeCold);

}  // namespace
