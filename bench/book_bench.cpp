// Book building end to end: a collection of random legal games (over a million moves) is written to
// a temporary PGN file, then read, sorted, merged and written as a book through the console's PGN
// reader. The figure that matters is moves per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "book/book.h"
#include "console/console.h"
#include "console/pgn.h"
#include "search/records.h"
#include "support/pgn_games.h"

namespace {

void BM_BuildBookFromPgn(benchmark::State& state) {
  char folder_name[] = "/tmp/talvek-bookbench-XXXXXX";
  if (!mkdtemp(folder_name)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string folder = folder_name;
  testsupport::GeneratedGames games;
  std::uint64_t seed = 1;
  std::string pgn;
  while (games.moves < 1000000) {
    testsupport::GeneratedGames part = testsupport::GenerateRandomGames(2000, 80, seed++);
    pgn += part.pgn;
    games.moves += part.moves;
    games.games += part.games;
  }
  const std::string pgn_path = folder + "/games.pgn";
  if (std::FILE* out = std::fopen(pgn_path.c_str(), "wb")) {
    std::fwrite(pgn.data(), 1, pgn.size(), out);
    std::fclose(out);
  }
  pgn.clear();
  book::program_version_text = console::version_text;
  search::SearchBlock* block = search::block_table[0];

  long long moves = 0;
  for (auto _ : state) {
    std::FILE* stream = std::fopen(pgn_path.c_str(), "rb");
    console::NextPgnToken(nullptr, 0);
    book::PgnTokenSource source = console::MakePgnTokenSource(&stream);
    book::BookBuildOptions options;
    options.output_name = "book";
    options.output_folder = folder;
    options.max_ply = 1000;
    options.verbose = 0;
    book::BookBuildStats stats;
    if (!book::BuildBook(block, source, options, &stats)) state.SkipWithError("build failed");
    std::fclose(stream);
    moves += stats.parsed_moves;
  }
  state.counters["moves"] = static_cast<double>(games.moves);
  state.counters["moves_per_second"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
  book::CloseBookFiles();
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_BuildBookFromPgn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
