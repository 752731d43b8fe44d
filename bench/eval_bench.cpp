// Evaluations per second over a fixed set of positions: openings, middlegames, endings.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "search/records.h"
#include "search/trans.h"

namespace {

// Times the evaluation on ten fixed placements. Positions() runs the engine's set-up once, parses
// each placement into the shared game block and keeps a private copy of that block. Both
// benchmarks then evaluate these copies at ply 1 and report evaluations per second: one for both
// sides to move, the other for White only after dropping the block's cached pawn entry. The
// placement strings hold only the board field of a FEN.
const char* kPlacements[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R",
    "2kr3r/ppp2ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPP1BPPP/R1BQ1RK1",
    "2r2rk1/pp1q1ppp/2n1p3/3pP3/3P4/P1Q2N2/1P3PPP/2R2RK1",
    "r4rk1/pp3ppp/2p5/3pN3/3P4/8/PP3PPP/R4RK1",
    "6k1/1p3ppp/8/P2r4/8/5P2/1R3KPP/8",
    "8/5pk1/6p1/3b4/8/2B3P1/5PK1/8",
    "8/5kpp/8/P7/8/8/5KPP/8",
    "r1bq1rk1/pp3ppp/2n1p3/2ppP3/3P4/2P2N2/PP3PPP/R1BQ1RK1",
};

// The game position and one search-block copy per placement, each with ply states 0 and 1.
std::vector<search::SearchBlock*> Positions() {
  // Kept for the life of the process: the benchmark library may call a benchmark function several
  // times with growing iteration counts, and later calls must get the same blocks without
  // repeating the set-up.
  static std::vector<search::SearchBlock*> blocks;
  if (!blocks.empty()) return blocks;
  board::InitializeBoardTables();
  search::SearchBlock* game = search::AllocateGameBlock();
  eval::InitializeEvaluation();
  if (!search::trans_table) search::AllocateTransTable(16);
  eval::test_suite_running = 1;
  for (const char* placement : kPlacements) {
    // Digits in a placement only advance the file and write nothing, so men of the previous
    // placement would stay on the empty squares without this.
    std::memset(game->position.board, 0, sizeof(game->position.board));
    int rank = 7, file = 0;
    for (const char* c = placement; *c; c++) {
      if (*c == '/') { rank--; file = 0; continue; }
      if (std::isdigit(static_cast<unsigned char>(*c))) { file += *c - '0'; continue; }
      // A letter's index is its piece code: p 1, n 2, k 3, b 5, r 6, q 7. The blank at 4 is a
      // filler that keeps the codes after it in place.
      const char* letters = " pnk brq";
      const char* at = std::strchr(letters, std::tolower(static_cast<unsigned char>(*c)));
      const int code = at ? static_cast<int>(at - letters) : 0;
      // Square 0 is a1 and Black's codes are negative. In "2kr3r" on the top rank, the 2 moves
      // file to 2, so k puts -3 on square 7 * 8 + 2 = 58 and r puts -6 on 59.
      game->position.board[rank * 8 + file] =
          static_cast<std::int8_t>(std::isupper(static_cast<unsigned char>(*c)) ? code : -code);
      file++;
    }
    game->ply_state[0] = board::PlyState{0, 0, 0, 0};
    board::DeriveBitboardsFromBoard(game->ply_state[0]);
    // The benchmarks evaluate at ply 1, so it needs the same state as ply 0.
    game->ply_state[1] = game->ply_state[0];
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 1000
    // bytes would become 1127 / 128 * 128 = 1024.
    auto* copy = static_cast<search::SearchBlock*>(std::aligned_alloc(128, (sizeof(search::SearchBlock) + 127) / 128 * 128));
    std::memcpy(copy, game, sizeof(search::SearchBlock));
    blocks.push_back(copy);
  }
  eval::PrepareEvaluation(game, board::WHITE);
  return blocks;
}

// Full evaluations (an open window), the pawn hash warm as in a search.
void BM_EvaluatePositionFull(benchmark::State& state) {
  const std::vector<search::SearchBlock*> blocks = Positions();
  std::int64_t count = 0;
  for (auto _ : state) {
    for (search::SearchBlock* block : blocks) {
      benchmark::DoNotOptimize(eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700));
      benchmark::DoNotOptimize(eval::EvaluatePosition(block, 1, board::BLACK, -32700, 32700));
    }
    // Two evaluations per block, one for each side to move.
    count += 2 * static_cast<std::int64_t>(blocks.size());
  }
  state.counters["evals/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluatePositionFull);

// Pawn structure computed afresh every time (the cached entries dropped, the table cleared).
void BM_EvaluatePositionColdPawns(benchmark::State& state) {
  // Must come before the pawn table call: the first use of Positions() also initializes the
  // evaluation.
  const std::vector<search::SearchBlock*> blocks = Positions();
  eval::AllocatePawnHashTable(-1);
  std::int64_t count = 0;
  for (auto _ : state) {
    for (search::SearchBlock* block : blocks) {
      block->pawn_entry_cache.key = 0;
      benchmark::DoNotOptimize(eval::EvaluatePosition(block, 1, board::WHITE, -32700, 32700));
    }
    count += static_cast<std::int64_t>(blocks.size());
  }
  // Gives the pawn table a size again, as benchmarks that run later share it.
  eval::AllocatePawnHashTable(15);
  state.counters["evals/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluatePositionColdPawns);

}  // namespace
