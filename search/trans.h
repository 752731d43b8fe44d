// The transposition table: three-entry buckets shared by all search threads without locks. Each
// entry is a data word and a check word (key XOR data), both relaxed atomics; an entry is trusted
// only when check XOR data equals the probing key, so a torn entry reads as absent.
#pragma once

#include <atomic>
#include <cstdint>

#include "search/records.h"

namespace search {

struct TransEntry {
  std::atomic<std::uint64_t> data;
  std::atomic<std::uint64_t> check;
};

// Entry 0 is kept by depth; entries 1 and 2 are always replaced.
struct alignas(16) TransBucket {
  TransEntry entry[3];
};
static_assert(sizeof(TransBucket) == 48, "a bucket is three 16-byte entries");

extern TransBucket* trans_table;
extern std::uint64_t trans_table_buckets;  // a power of two, initial 65536
extern std::uint64_t trans_table_mask;
extern int trans_table_log2;               // initial 16
extern int trans_age;                      // 1..7 during searches, 0 after a wipe

// Null-move reductions the probe uses for its "null move would fail" answer.
extern int null_reduction_min;  // 180
extern int null_reduction_max;  // 240

// Bound types of the data word.
constexpr int BOUND_NONE = 0, BOUND_LOWER = 1, BOUND_UPPER = 2, BOUND_EXACT = 3;
// Stored depth of an exact endgame-table result.
constexpr int TABLEBASE_DEPTH = 32000;
constexpr int MATE_BOUND = 32468;

// Probe results.
constexpr int HASH_MISS = 0, HASH_FAIL_HIGH = 1, HASH_FAIL_LOW = 2, HASH_EXACT = 3, HASH_AVOID_NULL = 4,
              HASH_TABLEBASE = 5;

// Data word fields.
constexpr std::uint64_t MakeTransData(int age, int bound, int threat, Move move, int depth, int value) {
  return static_cast<std::uint64_t>(age & 7) << 61 | static_cast<std::uint64_t>(bound & 3) << 59 |
         static_cast<std::uint64_t>(threat & 1) << 58 | static_cast<std::uint64_t>(move & 0x1FFFFF) << 32 |
         static_cast<std::uint64_t>(depth & 0x7FFF) << 17 | static_cast<std::uint64_t>((value + 65536) & 0x1FFFF);
}
constexpr int TransValue(std::uint64_t data) { return static_cast<int>(data & 0x1FFFF) - 65536; }
constexpr int TransDepth(std::uint64_t data) { return static_cast<int>((data >> 17) & 0x7FFF); }
constexpr Move TransMove(std::uint64_t data) { return static_cast<Move>((data >> 32) & 0x1FFFFF); }
constexpr int TransThreat(std::uint64_t data) { return static_cast<int>((data >> 58) & 1); }
constexpr int TransBound(std::uint64_t data) { return static_cast<int>((data >> 59) & 3); }
constexpr int TransAge(std::uint64_t data) { return static_cast<int>((data >> 61) & 7); }

// The table key of a position: hash_key, complemented when Black is to move.
inline std::uint64_t TransKey(const SearchBlock* block, int wtm) {
  return wtm ? block->position.hash_key : ~block->position.hash_key;
}

// The bucket a key lives in (the table must exist).
inline TransBucket& TransBucketOf(std::uint64_t key) {
  return trans_table[static_cast<std::uint32_t>(key) & trans_table_mask];
}

// Asks the processor to start loading the bucket of a key that is about to be probed, so that the
// probe does not wait for memory. Changes nothing; a bucket may straddle two cache lines.
inline void PrefetchTransBucket(std::uint64_t key) {
  if (!trans_table) return;
  const char* bucket = reinterpret_cast<const char*>(&TransBucketOf(key));
  __builtin_prefetch(bucket);
  __builtin_prefetch(bucket + sizeof(TransBucket) - 1);
}

// (Re)allocates the table with 2^log2 buckets and wipes it; log2 < 0 releases it. Returns 1, or 0 when
// the memory could not be had (then there is no table and every probe misses). talvek-mp takes the
// table from AllocateInterleaved, spread over `count` threads' nodes (1 at start-up, max_threads on a
// resize); talvek-single takes it from the ordinary heap and ignores count.
int AllocateTransTable(int log2, int count = 1);

// Stores a result; the move is chosen by bound: the line's move for exact, current_move for lower,
// none for upper.
void StoreTransEntry(int ply, int bound, int value, SearchBlock* block, int depth, int wtm, int threat);
// The same rules with the move given by the caller.
void StoreTransEntryWithMove(int ply, int bound, int value, SearchBlock* block, int depth, int wtm, int threat,
                             Move move);
// Returns one of the HASH_ results; sets table_move[ply] and, on a match, threat.
int ProbeTransTable(int wtm, SearchBlock* block, int ply, int depth, int& alpha, int beta, int& threat);
// Puts pv[ply].moves[ply] into the table for the block's position.
void SeedPvIntoTransTable(SearchBlock* block, int ply, int wtm);
// Keeps every entry's move, depth, threat and age but drops values and bounds; flag != 0 also clears
// the pawn hash table. Every block's cached pawn entry is invalidated.
void ClearHashBounds(int flag);
// Empties both tables.
void WipeHashTables();

}  // namespace search
