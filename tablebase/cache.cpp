// The block cache: every table value is read through one cache of 8192-byte blocks shared by all
// search threads, with 32 locked buckets per class row and side and one LRU list. File access and
// decompression run outside the bucket and LRU locks so that other threads keep hitting the cache.
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/types.h>

#include "tablebase/files.h"

namespace tablebase {

// Answers table lookups from a shared cache of file blocks. FetchTableValue turns a position index
// into a block and offset, FetchCachedTableByte looks in the block's bucket, and on a miss
// TakeNode supplies a node that FillNode loads before it is linked in. A node is on the free list,
// on both the LRU list and a bucket chain, or private to the thread moving it. Where both are
// needed, the bucket lock is taken before lru_lock. Registration and reset take no bucket locks,
// so they must not overlap with lookups.
TableFiles table_files[TB_ROWS] = {};

std::int32_t cache_block_count = 0;
// The block headers come first, followed by the data areas in the same order. The memory belongs
// to the caller and is not freed here.
std::uint8_t* cache_memory = nullptr;
// Lists hold node indices, not pointers. Free nodes are chained through lru_next, which is
// possible because a free node is not on the LRU list; lru_lock guards both lists.
std::int32_t cache_free_list = CACHE_NONE;
std::int32_t lru_head = CACHE_NONE;
std::int32_t lru_tail = CACHE_NONE;
TableLock lru_lock;

std::uint8_t* egtb_cache = nullptr;
std::uint64_t egtb_cache_size = 1048576;

namespace {

inline void Take(TableLock& lock) {
  if constexpr (TABLE_LOCKS) LockTable(lock);
}
inline void Give(TableLock& lock) {
  if constexpr (TABLE_LOCKS) UnlockTable(lock);
}

inline CacheBlock* Node(std::int32_t i) {
  return reinterpret_cast<CacheBlock*>(cache_memory + std::size_t(CACHE_HEADER_BYTES) * std::size_t(i));
}
// The products are formed in std::size_t because 300000 nodes of 8192 bytes already exceed a
// 32-bit int.
inline std::uint8_t* NodeData(std::int32_t i) {
  return cache_memory + std::size_t(CACHE_HEADER_BYTES) * std::size_t(cache_block_count) +
         std::size_t(CACHE_DATA_BYTES) * std::size_t(i);
}

// With lru_lock held: unlink a node that is on the LRU list.
void LruUnlink(std::int32_t n) {
  CacheBlock* node = Node(n);
  if (node->lru_prev != CACHE_NONE) Node(node->lru_prev)->lru_next = node->lru_next;
  else lru_head = node->lru_next;
  if (node->lru_next != CACHE_NONE) Node(node->lru_next)->lru_prev = node->lru_prev;
  else lru_tail = node->lru_prev;
  node->lru_next = node->lru_prev = CACHE_NONE;
}

// With lru_lock held: put a node that is not on the list at its head.
void LruPushHead(std::int32_t n) {
  CacheBlock* node = Node(n);
  node->lru_prev = CACHE_NONE;
  node->lru_next = lru_head;
  if (lru_head != CACHE_NONE) Node(lru_head)->lru_prev = n;
  lru_head = n;
  if (lru_tail == CACHE_NONE) lru_tail = n;
}

// With the bucket's lock held.
void ChainUnlink(CacheBucket& bucket, std::int32_t n) {
  CacheBlock* node = Node(n);
  if (node->chain_prev != CACHE_NONE) Node(node->chain_prev)->chain_next = node->chain_next;
  else bucket.first = node->chain_next;
  if (node->chain_next != CACHE_NONE) Node(node->chain_next)->chain_prev = node->chain_prev;
  node->chain_next = node->chain_prev = CACHE_NONE;
}

void ChainPushFront(CacheBucket& bucket, std::int32_t n) {
  CacheBlock* node = Node(n);
  node->chain_prev = CACHE_NONE;
  node->chain_next = bucket.first;
  if (bucket.first != CACHE_NONE) Node(bucket.first)->chain_prev = n;
  bucket.first = n;
}

// Bytes are returned with their sign. An offset past the bytes actually loaded gives TB_UNKNOWN,
// so leftovers of an earlier block are not read.
int ReadCachedByte(std::int32_t n, std::uint32_t offset) {
  return offset < Node(n)->valid ? static_cast<int>(static_cast<std::int8_t>(NodeData(n)[offset]))
                                 : TB_UNKNOWN;
}

// A node for a new block: a free one, or the least recently used one taken out of its bucket.
// CACHE_NONE when every node is being filled by other threads.
std::int32_t TakeNode() {
  for (;;) {
    Take(lru_lock);
    if (cache_free_list != CACHE_NONE) {
      std::int32_t n = cache_free_list;
      cache_free_list = Node(n)->lru_next;
      Node(n)->lru_next = CACHE_NONE;
      Give(lru_lock);
      return n;
    }
    std::int32_t victim = lru_tail;
    if (victim == CACHE_NONE) {
      Give(lru_lock);
      return CACHE_NONE;
    }
    CacheBlock* v = Node(victim);
    std::int32_t row = v->row_id, side = v->side;
    std::uint32_t block = v->block;
    // Lock order forbids taking the bucket lock while holding lru_lock, so the victim's identity
    // is copied and the lock released. In that gap another thread may use, evict or refill the
    // node, hence the comparison below. The block number need only agree in its bucket bits, since
    // that is what decides which lock protects the chain.
    Give(lru_lock);
    CacheBucket& bucket = table_files[row].cache_buckets[side][block & (CACHE_BUCKETS - 1)];
    Take(bucket.lock);
    Take(lru_lock);
    if (lru_tail != victim || v->row_id != row || v->side != side ||
        ((v->block ^ block) & (CACHE_BUCKETS - 1)) != 0) {
      Give(lru_lock);
      Give(bucket.lock);
      continue;
    }
    LruUnlink(victim);
    Give(lru_lock);
    ChainUnlink(bucket, victim);
    Give(bucket.lock);
    return victim;
  }
}

// With the side's file_lock held: forget a part whose file failed, so that it counts as absent until
// the next registration.
void DropPart(TableFiles& files, int side, int part) {
  // With the path gone, OpenPart returns null at once, so a bad file is not retried at every
  // probe. The block index stays until the part is replaced or released, as another thread may
  // still be decompressing with it.
  if (files.table_file[side][part] != nullptr) {
    std::fclose(files.table_file[side][part]);
    files.table_file[side][part] = nullptr;
  }
  std::free(files.file_path[side][part]);
  files.file_path[side][part] = nullptr;
}

// With the side's file_lock held (it is given up and taken again while all files are closed).
std::FILE* OpenPart(TableFiles& files, int side, int part) {
  if (files.file_path[side][part] == nullptr) return nullptr;
  if (files.table_file[side][part] != nullptr) return files.table_file[side][part];
  std::FILE* f = std::fopen(files.file_path[side][part], "rb");
  if (f == nullptr) {
    // Perhaps out of file handles: give them all back and try once more.
    Give(files.file_lock[side]);
    // CloseAllTableFiles takes every file lock in turn, including this one, so holding it here
    // would deadlock. Afterwards another thread may have dropped or opened this part, so both are
    // checked again.
    CloseAllTableFiles();
    Take(files.file_lock[side]);
    if (files.file_path[side][part] == nullptr) return nullptr;
    if (files.table_file[side][part] != nullptr) return files.table_file[side][part];
    f = std::fopen(files.file_path[side][part], "rb");
    if (f == nullptr) return nullptr;
  }
  files.table_file[side][part] = f;
  return f;
}

DecodeBuffer* BorrowDecodeBuffer() {
  // Without locks the single buffer is used in place and stays in its slot. Otherwise the slot is
  // emptied while the buffer is out, and null means that none is free.
  if constexpr (!TABLE_LOCKS) {
    return decode_pool[0];
  } else {
    DecodeBuffer* buffer = nullptr;
    LockTable(decode_pool_lock);
    for (auto& slot : decode_pool) {
      if (slot != nullptr) {
        buffer = slot;
        slot = nullptr;
        break;
      }
    }
    UnlockTable(decode_pool_lock);
    return buffer;
  }
}

void ReturnDecodeBuffer(DecodeBuffer* buffer) {
  if constexpr (TABLE_LOCKS) {
    LockTable(decode_pool_lock);
    for (auto& slot : decode_pool) {
      if (slot == nullptr) {
        slot = buffer;
        break;
      }
    }
    UnlockTable(decode_pool_lock);
  }
}

enum FillResult { FILL_OK, FILL_FAILED, FILL_BUSY };

// Reads one block into node n's data area. FILL_FAILED drops the part (under its file lock);
// FILL_BUSY (no decode buffer free) leaves everything as it was.
FillResult FillNode(int row, int side, std::uint32_t block, std::int32_t n) {
  const TableDescriptor& d = table_descriptors[row];
  TableFiles& files = table_files[row];
  const bool split = (d.flags & TB_SPLIT) != 0;
  // A split part holds 2^18 blocks of 8192 bytes, which is 2^31 bytes. Block 262149 is therefore
  // block 5 of part 1.
  const int part = split ? static_cast<int>(block >> 18) : 0;
  const std::uint32_t in_part = split ? (block & 0x3FFFF) : block;
  if (part >= MAX_TABLE_PARTS) return FILL_FAILED;
  std::uint8_t* data = NodeData(n);

  Take(files.file_lock[side]);
  std::FILE* file = OpenPart(files, side, part);
  if (file == nullptr) {
    if (files.file_path[side][part] != nullptr) DropPart(files, side, part);
    Give(files.file_lock[side]);
    return FILL_FAILED;
  }
  const BlockIndex* index = files.block_index[side][part];
  if (index != nullptr) {
    DecodeBuffer* buffer = BorrowDecodeBuffer();
    if (buffer == nullptr) {
      Give(files.file_lock[side]);
      return FILL_BUSY;
    }
    ResetDecodeBuffer(buffer);
    buffer->output = data;
    int status = ReadCompressedBlock(index, buffer, in_part, file);
    const bool read_ok = status == 0;
    if (!read_ok) DropPart(files, side, part);
    // The lock covers the read because threads share the file position. Decompression works on the
    // private buffer, so other threads can read from this side meanwhile; a failure there has to
    // take the lock again to drop the part.
    Give(files.file_lock[side]);
    if (status == 0) status = DecompressBlock(static_cast<std::uint32_t>(buffer->size), index, buffer);
    // Copied before the buffer goes back, since its next borrower resets it.
    std::uint32_t size = static_cast<std::uint32_t>(buffer->size);
    ReturnDecodeBuffer(buffer);
    if (status != 0) {
      if (read_ok) {
        Take(files.file_lock[side]);
        DropPart(files, side, part);
        Give(files.file_lock[side]);
      }
      return FILL_FAILED;
    }
    Node(n)->valid = size;
    return FILL_OK;
  }

  // Plain part: the block must be there whole, up to the end of the table; a short read is a fault.
  const std::uint64_t width = (d.flags & TB_ENTRIES16) ? 2 : 1;
  const std::uint64_t total = d.positions[side] * width;
  const std::uint64_t part_start = std::uint64_t(part) << 31;
  std::uint64_t part_bytes = total > part_start ? total - part_start : 0;
  if (split && part_bytes > (std::uint64_t{1} << 31)) part_bytes = std::uint64_t{1} << 31;
  // The last block may be short: in a table of 20000 bytes, block 2 starts at 16384 and 3616 bytes
  // are expected. A block starting past the end expects 0 and counts as a failure.
  const std::uint64_t start = std::uint64_t{in_part} * BLOCK_BYTES;
  std::uint64_t expected = part_bytes > start ? part_bytes - start : 0;
  if (expected > BLOCK_BYTES) expected = BLOCK_BYTES;
  bool ok = expected != 0 && fseeko(file, static_cast<off_t>(start), SEEK_SET) == 0 &&
            std::fread(data, 1, expected, file) == expected;
  if (!ok) DropPart(files, side, part);
  Give(files.file_lock[side]);
  if (!ok) return FILL_FAILED;
  Node(n)->valid = static_cast<std::uint32_t>(expected);
  return FILL_OK;
}

}  // namespace

// Returns a signed byte or TB_UNKNOWN, which also covers a missing table, a failed read and a
// cache whose nodes are all in use. Callers cannot tell these apart.
int FetchCachedTableByte(int row, int side, std::uint32_t block, std::uint32_t offset) {
  if (cache_block_count <= 0 || row < 1 || row >= TB_ROWS || (side & ~1) != 0) return TB_UNKNOWN;
  CacheBucket* buckets = table_files[row].cache_buckets[side];
  if (buckets == nullptr) return TB_UNKNOWN;
  CacheBucket& bucket = buckets[block & (CACHE_BUCKETS - 1)];

  Take(bucket.lock);
  for (std::int32_t n = bucket.first; n != CACHE_NONE; n = Node(n)->chain_next) {
    // The block number is enough, because each row and side has its own buckets.
    if (Node(n)->block != block) continue;
    Take(lru_lock);
    if (lru_head != n) {
      LruUnlink(n);
      LruPushHead(n);
    }
    Give(lru_lock);
    if (bucket.first != n) {
      ChainUnlink(bucket, n);
      ChainPushFront(bucket, n);
    }
    // Read before the bucket lock is released; after that TakeNode could evict the node and let it
    // be refilled.
    int value = ReadCachedByte(n, offset);
    Give(bucket.lock);
    return value;
  }
  Give(bucket.lock);

  // The node is now on no list, so it can be filled without a lock. Two threads that miss the same
  // block may each load it; both copies are linked and the unused one ages out.
  std::int32_t n = TakeNode();
  if (n == CACHE_NONE) return TB_UNKNOWN;
  CacheBlock* node = Node(n);
  node->row_id = row;
  node->side = side;
  node->block = block;
  node->valid = 0;
  FillResult result = FillNode(row, side, block, n);
  if (result != FILL_OK) {
    // The node was never linked into the bucket, so returning it to the free list is all the
    // undoing needed.
    Take(lru_lock);
    node->lru_prev = CACHE_NONE;
    node->lru_next = cache_free_list;
    cache_free_list = n;
    Give(lru_lock);
    return TB_UNKNOWN;
  }
  // Both lists are updated under the bucket lock, which TakeNode needs before it can evict, so no
  // thread can take the node while it is on one list only.
  Take(bucket.lock);
  Take(lru_lock);
  LruPushHead(n);
  ChainPushFront(bucket, n);
  int value = ReadCachedByte(n, offset);
  Give(bucket.lock);
  Give(lru_lock);
  return value;
}

int FetchTableValue(int row, int side, std::uint64_t index) {
  if (row < 1 || row >= TB_ROWS || (side & ~1) != 0) return TB_UNKNOWN;
  const TableDescriptor& d = table_descriptors[row];
  if (d.flags & TB_SYMMETRIC) side = 0;
  if (cache_block_count <= 0 || table_files[row].cache_buckets[side] == nullptr) return TB_UNKNOWN;
  if (index >= d.positions[side]) return TB_UNKNOWN;
  if (d.flags & TB_ENTRIES16) {
    // A block holds 4096 two-byte entries: index 5000 is block 1, entry 904, offset 1808. The low
    // byte comes first and is masked to undo its sign: bytes 0x80 and 0x7F give 127 * 256 + 128 =
    // 32640.
    std::uint32_t block = static_cast<std::uint32_t>(index >> 12);
    std::uint32_t offset = static_cast<std::uint32_t>(index & 0xFFF) * 2;
    int low = FetchCachedTableByte(row, side, block, offset);
    if (low == TB_UNKNOWN) return TB_UNKNOWN;
    int high = FetchCachedTableByte(row, side, block, offset + 1);
    if (high == TB_UNKNOWN) return TB_UNKNOWN;
    return high * 256 + (low & 0xFF);
  }
  if (row == 36 && side == 1) {
    // Losses one step longer than a one-byte entry can hold.
    static constexpr std::uint64_t longest_losses[] = {56802428, 56811076, 56849992, 56858640,
                                                       59592489, 67775659, 71071628};
    // Answered without reading the stored byte, one step beyond the -32640 that a byte of -127
    // stands for.
    for (std::uint64_t i : longest_losses) {
      if (index == i) return -32639;
    }
  }
  int b = FetchCachedTableByte(row, side, static_cast<std::uint32_t>(index >> 13),
                               static_cast<std::uint32_t>(index & 0x1FFF));
  // 127 marks an unknown entry. Others are moved to the two-byte scale: 5 becomes 32645 and -5
  // becomes -32645, while -128 and -127 fill the places next to zero distance from 32640, positive
  // and negative.
  if (b == TB_UNKNOWN || b == 127) return TB_UNKNOWN;
  if (b == 0) return 0;
  if (b == -127) return -32640;
  if (b == -128) return 32640;
  return b > 0 ? 32640 + b : b - 32640;
}

// Holds one file lock at a time and needs the caller to hold none. Paths are kept, so OpenPart
// reopens a file when it is next needed.
void CloseAllTableFiles() {
  for (int row = 1; row < TB_ROWS; ++row) {
    TableFiles& files = table_files[row];
    for (int side = 0; side < 2; ++side) {
      Take(files.file_lock[side]);
      for (int part = 0; part < MAX_TABLE_PARTS; ++part) {
        if (files.table_file[side][part] == nullptr) continue;
        std::fclose(files.table_file[side][part]);
        files.table_file[side][part] = nullptr;
      }
      Give(files.file_lock[side]);
    }
  }
}

// Rebuilds every header and chains all nodes into the free list, from 0 to the last. Bucket locks
// are reset rather than taken, so no thread may be inside the cache.
void ResetBlockCache() {
  if (cache_block_count <= 0) {
    cache_free_list = lru_head = lru_tail = CACHE_NONE;
    return;
  }
  CloseAllTableFiles();
  for (std::int32_t i = 0; i < cache_block_count; ++i) {
    CacheBlock* node = new (cache_memory + std::size_t(CACHE_HEADER_BYTES) * std::size_t(i)) CacheBlock{};
    node->row_id = 0;
    node->lru_prev = node->chain_next = node->chain_prev = CACHE_NONE;
    node->lru_next = i + 1 < cache_block_count ? i + 1 : CACHE_NONE;
  }
  for (int row = 1; row < TB_ROWS; ++row) {
    for (int side = 0; side < 2; ++side) {
      CacheBucket* buckets = table_files[row].cache_buckets[side];
      if (buckets == nullptr) continue;
      for (int b = 0; b < CACHE_BUCKETS; ++b) {
        ResetTableLock(buckets[b].lock);
        buckets[b].first = CACHE_NONE;
      }
    }
  }
  lru_head = lru_tail = CACHE_NONE;
  cache_free_list = 0;
}

int SetTablebaseCache(void* memory, std::uint64_t size) {
  CloseAllTableFiles();
  if (size < 32 || memory == nullptr) {
    // A count of 0 makes lookups stop before they touch a bucket, so chains that still name old
    // nodes do no harm until the next reset empties them.
    cache_block_count = 0;
    cache_memory = nullptr;
    cache_free_list = lru_head = lru_tail = CACHE_NONE;
    return 0;
  }
  cache_memory = static_cast<std::uint8_t*>(memory);
  std::uint64_t nodes = size / CACHE_NODE_BYTES;
  cache_block_count = nodes > 0x7FFFFFFE ? 0x7FFFFFFE : static_cast<std::int32_t>(nodes);
  ResetBlockCache();
  return 1;
}

int SetTablebaseCache() { return SetTablebaseCache(egtb_cache, egtb_cache_size); }

// On success the index belongs to the table and is freed with the part; on false it stays with the
// caller. Both allocations come before the old part is touched, so a failure leaves that part
// usable. The path is copied, so the caller's string may go away.
bool StoreTablePart(int row, int side, int part, const char* path, BlockIndex* index) {
  if (row < 1 || row >= TB_ROWS || (side & ~1) != 0 || part < 0 || part >= MAX_TABLE_PARTS ||
      path == nullptr) {
    return false;
  }
  TableFiles& files = table_files[row];
  std::size_t length = std::strlen(path);
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, path, length + 1);
  if (files.cache_buckets[side] == nullptr) {
    auto* buckets = static_cast<CacheBucket*>(std::malloc(sizeof(CacheBucket) * CACHE_BUCKETS));
    if (buckets == nullptr) {
      std::free(copy);
      return false;
    }
    for (int b = 0; b < CACHE_BUCKETS; ++b) {
      // malloc gives raw memory, so each bucket and its lock must be constructed before use.
      new (&buckets[b]) CacheBucket{};
      buckets[b].first = CACHE_NONE;
    }
    files.cache_buckets[side] = buckets;
  }
  if (files.table_file[side][part] != nullptr) {
    std::fclose(files.table_file[side][part]);
    files.table_file[side][part] = nullptr;
  }
  std::free(files.file_path[side][part]);
  files.file_path[side][part] = copy;
  // Registering a part again with the same index must not free what is about to be stored.
  if (files.block_index[side][part] != index) FreeBlockIndex(files.block_index[side][part]);
  files.block_index[side][part] = index;
  return true;
}

// Frees files, paths, indexes and buckets, and resets the file locks without taking them, so
// lookups must have ended. ResetBlockCache comes last: it skips the null bucket pointers and
// returns all nodes to the free list.
void ReleaseTableParts() {
  for (int row = 1; row < TB_ROWS; ++row) {
    TableFiles& files = table_files[row];
    for (int side = 0; side < 2; ++side) {
      for (int part = 0; part < MAX_TABLE_PARTS; ++part) {
        if (files.table_file[side][part] != nullptr) std::fclose(files.table_file[side][part]);
        files.table_file[side][part] = nullptr;
        std::free(files.file_path[side][part]);
        files.file_path[side][part] = nullptr;
        FreeBlockIndex(files.block_index[side][part]);
        files.block_index[side][part] = nullptr;
      }
      std::free(files.cache_buckets[side]);
      files.cache_buckets[side] = nullptr;
      ResetTableLock(files.file_lock[side]);
    }
  }
  // Cached nodes belong to the buckets just freed.
  ResetBlockCache();
}

}  // namespace tablebase
