// Endgame table index computations per second for a few five-man classes, over a fixed set of
// random legal positions (both sides to move, some with an en-passant capture where it can occur).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tablebase/index/index.h"
#include "tests/tablebase/tb_test_support.h"

namespace {

// Times the index functions of the table descriptors alone. RandomPositions draws legal positions
// of one class and converts them to piece lists beforehand, so that IndexSpeed's timed loop only
// calls the function for the chosen side and steps to the next position.
struct Prepared {
  tbtest::Lists lists;
  int ep;
};

std::vector<Prepared> RandomPositions(const tbtest::ClassMen& c, int side, int count, bool with_ep) {
  // A fixed seed gives the same positions on every run, which keeps the figures comparable.
  std::mt19937_64 random(12345);
  std::vector<Prepared> out;
  for (int i = 0; i < count; ++i) {
    tbtest::Position p = tbtest::RandomLegalPosition(c, side, random, with_ep);
    out.push_back({tbtest::ToLists(c, p), p.ep});
  }
  return out;
}

void IndexSpeed(benchmark::State& state, const char* name, int side, bool with_ep) {
  // Done before the timed loop, so that building the tables is not part of the figure.
  tablebase::BuildIndexTables();
  tbtest::ClassMen c = tbtest::MenOfRow(tbtest::RowOf(name));
  std::vector<Prepared> positions = RandomPositions(c, side, 4096, with_ep);
  tablebase::IndexFunction f = tablebase::table_descriptors[c.row].index_fn[side];
  std::uint64_t sum = 0;
  size_t i = 0;
  for (auto _ : state) {
    const Prepared& p = positions[i];
    sum += f(p.lists.first, p.lists.second, p.ep, 0);
    // The mask works only because 4096, the count requested above, is a power of two; change both
    // together.
    i = (i + 1) & 4095;
  }
  // Using the sum keeps the compiler from dropping the calls as dead code.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// Side 0 is White to move and side 1 Black, as the suffixes wtm and btm say.
BENCHMARK_CAPTURE(IndexSpeed, kqrkr_wtm, "kqrkr", 0, false);
BENCHMARK_CAPTURE(IndexSpeed, kqrkr_btm, "kqrkr", 1, false);
BENCHMARK_CAPTURE(IndexSpeed, kbbnk_btm, "kbbnk", 1, false);
BENCHMARK_CAPTURE(IndexSpeed, kbnkp_wtm, "kbnkp", 0, false);
BENCHMARK_CAPTURE(IndexSpeed, krpkr_btm, "krpkr", 1, false);
BENCHMARK_CAPTURE(IndexSpeed, kppkp_wtm, "kppkp", 0, false);
BENCHMARK_CAPTURE(IndexSpeed, kppkp_wtm_ep, "kppkp", 0, true);
BENCHMARK_CAPTURE(IndexSpeed, knpkp_btm_ep, "knpkp", 1, true);

}  // namespace
