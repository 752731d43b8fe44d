// Table value fetches per second through the block cache: warm (every block cached) and cold (a
// two-node cache, so nearly every fetch reads and, for a compressed file, decodes a block).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tablebase/files.h"
#include "tests/tools/tb_compressor.h"

namespace {

// Times single value fetches from a pair of synthetic table files, one compressed (side 0) and one
// plain (side 1). FetchSpeed writes the files, registers them as table parts, installs a cache of
// the given number of nodes and then cycles through a fixed list of random indexes. Table parts
// and cache are global to the tablebase code, so each run undoes both before it returns.
constexpr int KQKR = 19;

struct BenchTables {
  std::string dir;
  std::uint64_t positions = 0;
  std::vector<std::uint64_t> indexes;
};

// Table bytes with runs of a few values, as the stored tables have.
std::vector<std::uint8_t> TableLikeBytes(std::size_t n) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> v(n);
  std::uint8_t current = 0;
  for (auto& b : v) {
    // Eight draws in a hundred pick a new run value from -30 to 30, stored as a byte (-30 becomes
    // 226). Draws 0 to 2 also write one random byte in its place, and the run value follows from
    // the next byte on. A draw of 50 just repeats the current value.
    std::uint32_t r = rng() % 100;
    if (r < 8) current = static_cast<std::uint8_t>(static_cast<std::int8_t>(rng() % 61) - 30);
    b = r < 3 ? static_cast<std::uint8_t>(rng()) : current;
  }
  return v;
}

// Writes the two files of kqkr into a scratch folder (removed again by the benchmark).
BenchTables MakeTables() {
  return [] {
    BenchTables b;
    // The process id keeps benchmark processes running at the same time out of each other's files.
    b.dir = (std::filesystem::temp_directory_path() / ("talvek-cache-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(b.dir);
    b.positions = tablebase::table_descriptors[KQKR].positions[0];
    auto table = TableLikeBytes(b.positions);
    tbtool::WriteFile(b.dir + "/kqkr.nbw.emd", tbtool::CompressTable(table));
    tbtool::WriteFile(b.dir + "/kqkr.nbb", TableLikeBytes(tablebase::table_descriptors[KQKR].positions[1]));
    std::mt19937_64 rng(7);
    for (int i = 0; i < 4096; ++i) b.indexes.push_back(rng() % b.positions);
    // The pool outlives this call, so only empty slots are filled; a repeated call allocates
    // nothing more.
    for (auto& slot : tablebase::decode_pool) {
      if (slot == nullptr) tablebase::AllocateDecodeBuffer(&slot);
    }
    return b;
  }();
}

void Register(BenchTables& t) {
  tablebase::ReleaseTableParts();
  std::string compressed = t.dir + "/kqkr.nbw.emd", plain = t.dir + "/kqkr.nbb";
  std::FILE* f = std::fopen(compressed.c_str(), "rb");
  tablebase::BlockIndex* index = nullptr;
  // A compressed part is registered together with the block index read from its header; the plain
  // part below has none and passes null.
  tablebase::ReadCompressedHeader(f, &index);
  std::fclose(f);
  tablebase::StoreTablePart(KQKR, 0, 0, compressed.c_str(), index);
  tablebase::StoreTablePart(KQKR, 1, 0, plain.c_str(), nullptr);
}

void FetchSpeed(benchmark::State& state, int side, int nodes) {
  BenchTables t = MakeTables();
  Register(t);
  std::vector<std::uint8_t> memory(std::size_t(nodes) * tablebase::CACHE_NODE_BYTES);
  tablebase::SetTablebaseCache(memory.data(), memory.size());
  // One untimed pass over every index fills the cache, so the warm runs do not time first reads.
  for (std::uint64_t i : t.indexes) benchmark::DoNotOptimize(tablebase::FetchTableValue(KQKR, side, i));
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tablebase::FetchTableValue(KQKR, side, t.indexes[k]));
    // The mask wraps 4095 to 0 and relies on MakeTables drawing exactly 4096 indexes.
    k = (k + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
  // The cache lives in the local vector, so it must be detached before that memory is freed on
  // return.
  tablebase::SetTablebaseCache(nullptr, 0);
  tablebase::ReleaseTableParts();
  std::filesystem::remove_all(t.dir);
}

void BM_FetchCompressedWarm(benchmark::State& s) { FetchSpeed(s, 0, 256); }
void BM_FetchCompressedCold(benchmark::State& s) { FetchSpeed(s, 0, 2); }
void BM_FetchPlainWarm(benchmark::State& s) { FetchSpeed(s, 1, 256); }
void BM_FetchPlainCold(benchmark::State& s) { FetchSpeed(s, 1, 2); }

BENCHMARK(BM_FetchCompressedWarm);
BENCHMARK(BM_FetchCompressedCold);
BENCHMARK(BM_FetchPlainWarm);
BENCHMARK(BM_FetchPlainCold);

}  // namespace
