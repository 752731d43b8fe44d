// The transposition table: store and probe rules, seeding of the previous principal variation, and
// the two clearing operations.
#include "search/trans.h"

#include <cstdint>
#include <new>

#include "eval/eval.h"
#include "search/search.h"

namespace search {

// Stores search results under a position key and answers probes from them, without locks. A key
// selects one bucket; a store compares depth and age in entry 0 and sends the loser to entry 1 or
// 2, and a probe looks at entry 0 and then at that same second place. Results pass through one
// packed data word, so code that edits an entry must recompute its check word. Allocation, wiping
// and bound clearing work on the whole table.
TransBucket* trans_table = nullptr;
std::uint64_t trans_table_buckets = 0;
std::uint64_t trans_table_mask = 0;
int trans_table_log2 = 0;
int trans_age = 0;
int null_reduction_min = 180;
int null_reduction_max = 240;

namespace {

constexpr std::uint64_t kMoveFieldMask = 0x1FFFFFULL << 32;

// The always-replace entry of a key: entry 1 + the first key bit above the bucket index.
inline TransEntry& AlwaysReplaceEntry(TransBucket& bucket, std::uint64_t key) {
  // With 2^16 buckets, bits 0 to 15 pick the bucket and bit 16 picks entry 1 or 2. From 32 upwards
  // the shift would be undefined on a 32-bit value, so entry 1 is used.
  const int b = trans_table_log2 < 32 ? static_cast<int>((static_cast<std::uint32_t>(key) >> trans_table_log2) & 1) : 0;
  return bucket.entry[1 + b];
}

// The two stores are not atomic together. A reader that catches one old and one new word gets an
// XOR that differs from its key and ignores the entry.
inline void Write(TransEntry& entry, std::uint64_t data, std::uint64_t check) {
  entry.data.store(data, std::memory_order_relaxed);
  entry.check.store(check, std::memory_order_relaxed);
}

// Mate scores are stored as distances from the stored position.
inline int ToStored(int value, int ply) {
  // A mate score of 32700 found at ply 5 is stored as 32704 and read back at ply 9 as 32696, so it
  // stays relative to the root of whichever line reads it.
  if (value > MATE_BOUND) return value + (ply - 1);
  if (value < -MATE_BOUND) return value - (ply - 1);
  return value;
}
inline int FromStored(int value, int ply) {
  if (value > MATE_BOUND) return value - (ply - 1);
  if (value < -MATE_BOUND) return value + (ply - 1);
  return value;
}

// Entry 0 keeps its content only if that is deeper and of the current age or age 0. Otherwise the
// newcomer takes it and the old content moves to the place its own key selects, recovered as
// check0 ^ data0. Equal check words, as when an identical result is stored again, skip the move.
void StoreData(std::uint64_t key, std::uint64_t data) {
  TransBucket& bucket = TransBucketOf(key);
  TransEntry& e0 = bucket.entry[0];
  const std::uint64_t data0 = e0.data.load(std::memory_order_relaxed);
  const std::uint64_t check0 = e0.check.load(std::memory_order_relaxed);
  const int age0 = TransAge(data0);
  const std::uint64_t check = key ^ data;
  if ((age0 == 0 || age0 == trans_age) && TransDepth(data) < TransDepth(data0)) {
    Write(AlwaysReplaceEntry(bucket, key), data, check);
    return;
  }
  if (check0 != check) Write(AlwaysReplaceEntry(bucket, check0 ^ data0), data0, check0);
  Write(e0, data, check);
}

// Applies one matching entry; returns a cut-off result, or -1 to go on.
int UseEntry(std::uint64_t data, int ply, int depth, int reduction, int& alpha, int beta, int& remembered) {
  const int bound = TransBound(data);
  const int stored_depth = TransDepth(data);
  const int value = FromStored(TransValue(data), ply);
  // Must precede the depth test, because it accepts shallower entries: at depth 600 with a
  // reduction of 180, a stored depth of 420 is enough. Exact entries qualify too, since
  // BOUND_EXACT contains the BOUND_UPPER bit.
  if ((bound & BOUND_UPPER) && value < beta && stored_depth >= depth - reduction) remembered = HASH_AVOID_NULL;
  if (stored_depth < depth) return -1;
  switch (bound) {
    case BOUND_LOWER:
      if (value >= beta) return HASH_FAIL_HIGH;
      break;
    case BOUND_UPPER:
      if (value <= alpha) return HASH_FAIL_LOW;
      break;
    case BOUND_EXACT:
      // The caller receives an exact score through alpha; the other results leave alpha alone.
      alpha = value;
      return stored_depth == TABLEBASE_DEPTH ? HASH_TABLEBASE : HASH_EXACT;
    default:
      break;
  }
  return -1;
}

}  // namespace

namespace {

// The region the table was placed in when it came from the large-block allocator (talvek-mp); null
// when the table is on the ordinary heap.
void* trans_table_region = nullptr;

void ReleaseTransTable() {
  if (trans_table_region) {
    // Trivially destructible entries: giving the pages back ends their lifetime.
    ReleaseLargeBlock(trans_table_region);
    trans_table_region = nullptr;
  } else {
    delete[] trans_table;
  }
  trans_table = nullptr;
}

}  // namespace

// The old table goes first, so both are never held at once, and the sizes are zeroed so that a
// failure leaves loops over the buckets nothing to visit. The pointer changes without a lock, so
// no thread may be using the table.
int AllocateTransTable(int log2, int count) {
  ReleaseTransTable();
  trans_table_buckets = 0;
  trans_table_mask = 0;
  trans_table_log2 = 0;
  if (log2 < 0) return 1;
  if (log2 > 36) log2 = 36;
  const std::uint64_t buckets = 1ULL << log2;
  TransBucket* table = nullptr;
  if constexpr (CPUS > 1) {
    // Spread over the nodes page by page when asked to; 15 spare bytes let the start be aligned.
    void* region = AllocateInterleaved(buckets * sizeof(TransBucket) + 15, count);
    if (!region) return 0;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(region) + 15) & ~std::uintptr_t{15};
    table = reinterpret_cast<TransBucket*>(start);
    // The region is already zeroed, but atomics only exist once constructed; constructing them
    // zero-initialises each word, which changes nothing in memory and keeps the placement.
    for (std::uint64_t i = 0; i < buckets; i++) ::new (static_cast<void*>(table + i)) TransBucket;
    // ReleaseLargeBlock needs the address as it was allocated, which the aligned table pointer may
    // not be.
    trans_table_region = region;
  } else {
    table = new (std::nothrow) TransBucket[buckets];
    if (!table) return 0;
  }
  trans_table = table;
  trans_table_buckets = buckets;
  trans_table_mask = buckets - 1;
  trans_table_log2 = log2;
  WipeHashTables();
  return 1;
}

void StoreTransEntryWithMove(int ply, int bound, int value, SearchBlock* block, int depth, int wtm, int threat,
                             Move move) {
  if (!trans_table) return;
  // The depth field holds 0..32767; a negative or oversized depth must not spill into other fields.
  const int stored_depth = depth < 0 ? 0 : depth > 0x7FFF ? 0x7FFF : depth;
  const std::uint64_t data =
      MakeTransData(trans_age, bound, threat ? 1 : 0, move, stored_depth, ToStored(value, ply));
  StoreData(TransKey(block, wtm), data);
}

void StoreTransEntry(int ply, int bound, int value, SearchBlock* block, int depth, int wtm, int threat) {
  Move move = 0;
  if (bound == BOUND_EXACT) {
    // Without a line that reaches this ply, pv[ply].moves[ply] is not a move of this position, so
    // 0 is stored.
    if (ply >= 0 && ply < 65 && block->pv[ply].pathl >= ply) move = block->pv[ply].moves[ply];
  } else if (bound == BOUND_LOWER) {
    if (ply >= 0 && ply < 65) move = block->current_move[ply];
  }
  StoreTransEntryWithMove(ply, bound, value, block, depth, wtm, threat, move);
}

// The table move and threat are taken even from an entry too shallow to cut off. The second entry
// supplies the move only if the first gave none, but its threat overwrites the first. A
// HASH_AVOID_NULL noted from either entry is returned if neither decides.
int ProbeTransTable(int wtm, SearchBlock* block, int ply, int depth, int& alpha, int beta, int& threat) {
  block->table_move[ply] = 0;
  if (!trans_table) return HASH_MISS;
  const int side_pieces = wtm ? block->position.white_pieces : block->position.black_pieces;
  const int reduction = (depth > 360 && side_pieces > 9) ? null_reduction_max : null_reduction_min;
  const std::uint64_t key = TransKey(block, wtm);
  TransBucket& bucket = TransBucketOf(key);
  int remembered = HASH_MISS;

  const std::uint64_t data0 = bucket.entry[0].data.load(std::memory_order_relaxed);
  const std::uint64_t check0 = bucket.entry[0].check.load(std::memory_order_relaxed);
  if ((check0 ^ data0) == key) {
    block->table_move[ply] = TransMove(data0);
    threat = TransThreat(data0);
    const int result = UseEntry(data0, ply, depth, reduction, alpha, beta, remembered);
    if (result >= 0) return result;
  }
  TransEntry& always = AlwaysReplaceEntry(bucket, key);
  const std::uint64_t data1 = always.data.load(std::memory_order_relaxed);
  const std::uint64_t check1 = always.check.load(std::memory_order_relaxed);
  if ((check1 ^ data1) == key) {
    if (block->table_move[ply] == 0) block->table_move[ply] = TransMove(data1);
    threat = TransThreat(data1);
    const int result = UseEntry(data1, ply, depth, reduction, alpha, beta, remembered);
    if (result >= 0) return result;
  }
  return remembered;
}

void SeedPvIntoTransTable(SearchBlock* block, int ply, int wtm) {
  if (!trans_table) return;
  const Move move = block->pv[ply].moves[ply];
  const std::uint64_t key = TransKey(block, wtm);
  TransBucket& bucket = TransBucketOf(key);
  const auto replace_move = [&](TransEntry& entry, std::uint64_t data) {
    // Swaps the 21 move bits at 32 to 52 and keeps bound, depth and value, so a useful result is
    // not lost. The check word is rebuilt, or the entry would no longer match its key.
    const std::uint64_t updated = (data & ~kMoveFieldMask) | (static_cast<std::uint64_t>(move & 0x1FFFFF) << 32);
    Write(entry, updated, key ^ updated);
  };
  TransEntry& e0 = bucket.entry[0];
  const std::uint64_t data0 = e0.data.load(std::memory_order_relaxed);
  if ((e0.check.load(std::memory_order_relaxed) ^ data0) == key && TransAge(data0) != 0) {
    replace_move(e0, data0);
    return;
  }
  TransEntry& always = AlwaysReplaceEntry(bucket, key);
  const std::uint64_t data1 = always.data.load(std::memory_order_relaxed);
  if ((always.check.load(std::memory_order_relaxed) ^ data1) == key) {
    replace_move(always, data1);
    return;
  }
  // Depth 0 and BOUND_NONE make this entry a carrier of the move alone; UseEntry can draw no
  // result from it.
  const std::uint64_t data = MakeTransData(trans_age, BOUND_NONE, 0, move, 0, 0);
  Write(always, data, key ^ data);
}

namespace {

// Each block holds its own copy of a pawn entry, which would outlive a cleared pawn table if its
// key were left.
void InvalidateCachedPawnEntries() {
  for (SearchBlock* block : block_table)
    if (block) block->pawn_entry_cache.key = 0;
}

}  // namespace

void ClearHashBounds(int flag) {
  // The mask removes bits 59 and 60 (bound) and 0 to 16 (value). The added 0x10000 is 65536, the
  // stored form of value 0. As check ^ data is the key, XOR with the new word keeps the entry
  // matching, and a torn entry stays torn.
  constexpr std::uint64_t kBoundClearMask = 0xE7FFFFFFFFFE0000ULL;
  for (std::uint64_t i = 0; i < trans_table_buckets; i++) {
    for (TransEntry& entry : trans_table[i].entry) {
      const std::uint64_t data = entry.data.load(std::memory_order_relaxed);
      const std::uint64_t check = entry.check.load(std::memory_order_relaxed);
      const std::uint64_t cleared = (data & kBoundClearMask) | 0x10000;
      Write(entry, cleared, check ^ data ^ cleared);
    }
  }
  if (flag) eval::ClearPawnHashTable();
  InvalidateCachedPawnEntries();
}

void WipeHashTables() {
  trans_age = 0;
  // Age 7 with depth 0: whatever trans_age is, no new depth is lower, so the first store into the
  // bucket takes entry 0.
  const std::uint64_t wiped = 7ULL << 61;
  for (std::uint64_t i = 0; i < trans_table_buckets; i++)
    for (TransEntry& entry : trans_table[i].entry) Write(entry, wiped, 0);
  eval::ClearPawnHashTable();
  InvalidateCachedPawnEntries();
}

}  // namespace search
