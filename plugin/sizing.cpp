// The hash memory the host grants, turned into table sizes; the engine's state built without any
// file (search blocks, tables, hash tables) and freed again; and the start of each search in the
// mode the request asks for.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "board/board.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "plugin/plugin.h"
#include "search/search.h"
#include "search/trans.h"

namespace plugin {

namespace {

std::uint32_t LargestPowerOfTwoNotAbove(std::uint32_t v) {
  if (v == 0) return 0;
  std::uint32_t p = 1;
  while (p <= v / 2) p <<= 1;
  return p;
}

int FloorLog2(std::uint64_t v) {
  int n = -1;
  while (v) {
    v >>= 1;
    n++;
  }
  return n;
}

constexpr std::size_t kBlockBytes = (sizeof(search::SearchBlock) + 127) / 128 * 128;

search::SearchBlock* NewBlock() {
  void* memory = platform::AllocateAligned(128, kBlockBytes);
  if (memory) std::memset(memory, 0, kBlockBytes);
  return static_cast<search::SearchBlock*>(memory);
}

void FreeBlocks() {
  for (int i = 0; i < search::BLOCK_TABLE_SIZE; i++) {
    platform::ReleaseAligned(search::block_table[i]);
    search::block_table[i] = nullptr;
  }
}

void FreeHashTables() {
  search::AllocateTransTable(-1);
  eval::AllocatePawnHashTable(-1);
}

// A table of count entries, or null when it cannot be had. A count whose bytes the address space
// cannot hold is refused before new is asked: new[] throws for it even in its nothrow form.
template <typename Entry>
Entry* NewTable(std::uint64_t count) {
  if (count == 0 || count > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(Entry)) return nullptr;
  return new (std::nothrow) Entry[static_cast<std::size_t>(count)];
}

int AllocateHostTables(const TableSizes& s) {
  FreeHashTables();
  search::TransBucket* trans = NewTable<search::TransBucket>(s.trans_buckets);
  eval::PawnHashSlot* pawns = trans ? NewTable<eval::PawnHashSlot>(s.pawn_entries) : nullptr;
  if (!trans || !pawns) {
    delete[] trans;
    return 0;
  }
  search::trans_table = trans;
  search::trans_table_buckets = s.trans_buckets;
  search::trans_table_log2 = s.trans_log2;
  search::trans_table_mask = (1ull << s.trans_log2) - 1;
  eval::pawn_hash_table = pawns;
  eval::pawn_hash_entries = s.pawn_entries;
  eval::pawn_hash_log2 = s.pawn_log2;
  eval::pawn_hash_mask = (1ull << s.pawn_log2) - 1;
  return 1;
}

// The tables of the grant; when those cannot be had (a 32-bit host has far less room than it may
// grant), the tables of half the memory, and so on down to the smallest; none when even those fail.
void AllocateTablesForGrant(std::uint32_t kb) {
  // The byte count is 32 bits wide: a larger grant sizes the tables as the largest one that fits.
  constexpr std::uint32_t kLargestKb = 0xFFFFFFFFu / 1024;
  const std::uint64_t smallest = ComputeTableSizes(0).trans_buckets;
  for (std::uint32_t k = kb < kLargestKb ? kb : kLargestKb;; k /= 2) {
    const TableSizes s = ComputeTableSizes(k);
    if (AllocateHostTables(s) || s.trans_buckets <= smallest) return;
  }
}

}  // namespace

TableSizes ComputeTableSizes(std::uint32_t kb) {
  TableSizes s{};
  // Scaled in 64 bits: a grant of 4 GB or more is held at the largest 32-bit size rather than wrapped.
  const std::uint64_t scaled = static_cast<std::uint64_t>(kb) * 1024u;
  const std::uint32_t bytes = scaled > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(scaled);
  std::uint32_t c = LargestPowerOfTwoNotAbove(bytes / 156);
  if (c < 4096) c = 4096;
  s.trans_buckets = 3ull * c;
  s.trans_log2 = FloorLog2(s.trans_buckets);
  std::uint32_t p = (bytes - 144u * c) / 24u;
  p = LargestPowerOfTwoNotAbove(p);
  if (p < 2048) p = 2048;
  std::uint64_t pawn = p;
  if (pawn > s.trans_buckets) pawn = s.trans_buckets;
  s.pawn_entries = pawn;
  s.pawn_log2 = FloorLog2(pawn);
  s.report_kb = static_cast<int>(((pawn + 2 * s.trans_buckets) * 24 + 512) >> 10);
  return s;
}

void ClearHistoryAndKillers() {
  search::SearchBlock* block = search::block_table[0];
  if (!block) return;
  std::memset(block->history_counters, 0, sizeof block->history_counters);
  std::memset(block->killer_moves, 0, sizeof block->killer_moves);
}

int InitializeEngineForHost() {
  // 1. The game block and the pool of the parallel search, each zeroed.
  search::SearchBlock* game = NewBlock();
  if (!game) return 0;
  game->in_use = 1;
  game->split_ply = 1;
  game->parent_block = reinterpret_cast<search::SearchBlock*>(~std::uintptr_t{0});
  game->repetition_count = -1;
  search::block_table[0] = game;
  for (int i = 1; i < search::BLOCK_TABLE_SIZE; i++) {
    search::SearchBlock* block = NewBlock();
    if (!block) {
      FreeBlocks();
      return 0;
    }
    block->in_use = 0;
    block->parent_block = reinterpret_cast<search::SearchBlock*>(~std::uintptr_t{0});
    block->owner_thread = (i - 1) / search::BLOCKS_PER_THREAD;
    search::block_table[i] = block;
  }
  // 2. Tables; locks and split counters start clear.
  search::smp_lock = 0;
  search::output_lock = 0;
  search::root_result_lock = 0;
  search::split_count = search::split_stop_count = search::split_blocks_high_water = 0;
  board::InitializeBoardTables();
  eval::InitializeEvaluation();
  board::initial_position_text.clear();
  board::SetUpStartPosition(game->ply_state[0]);
  // 3.
  game->move_list_end[0] = game->move_list_end[1] = game->move_buffer;
  return 1;
}

int SizeTablesAndInitialize(std::uint32_t kb) {
  if (!InitializeEngineForHost()) return 0;
  // Without its tables the engine still searches (every probe misses).
  AllocateTablesForGrant(kb);
  search::WipeHashTables();
  eval::MirrorTermTables();
  ResetGameToStartPosition();
  ResetSearchState(0);
  ClearHistoryAndKillers();
  search::nps_last = 5000;
  nps_average = 5000;
  nps_average_samples = 0;
  search::time_check_interval = 500;
  return 1;
}

int FreeEngineMemory() {
  FreeBlocks();
  FreeHashTables();
  return 1;
}

namespace {

// The reports of a request start from nothing shown: depth 0 and the request's own clock.
void StartReports(const HostSearchRequest* request) {
  if (host_depth) host_depth->depth = 0;
  search_start_ms = static_cast<std::int64_t>(platform::ElapsedCentiseconds()) * 10;
  lines_wanted = request->lines_wanted < 1 ? 1 : request->lines_wanted > MAX_LINES ? MAX_LINES : request->lines_wanted;
  lowest_shown_score = -32769;
  highest_shown_score = 32769;
}

}  // namespace

void ReportRefusedRequest(const HostSearchRequest* request) {
  StartReports(request);
  SendMainLine(nullptr, 0, 0);
}

void RunSearch(const HostSearchRequest* request) {
  StartReports(request);
  if (StopRequested()) return;
  hash_cleared_after_search = 0;
  tb_files_closed_after_search = 0;
  const bool open_ended = request->ponder == 2 || request->mode == 4;
  // The mode is set before the ponder hit is looked at: a hit that arrives in between then finds the
  // mode set and turns it into a timed search.
  infinite_mode.store(open_ended ? 1 : 0);
  use_time_limit.store(open_ended ? 0 : 1);
  if (open_ended && ponder_hit.load()) {
    infinite_mode.store(0);
    use_time_limit.store(1);
  }
  const bool pondering = infinite_mode.load() != 0;
  if (lines_wanted > 1) DeepenMultiLineSearch(board::wtm);
  else DeepenSearch(board::wtm);
  if (pondering && stop_requested.load() && search::time_stop_count == 0) stopped_ponder_move_count = game_move_count;
  infinite_mode.store(0);
  use_time_limit.store(0);
}

}  // namespace plugin
