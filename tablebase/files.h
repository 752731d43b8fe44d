// Reading table files: the compressed file format (header, checksum, prefix codes, block decoding,
// block offsets), the decode buffers, and the block cache through which every search thread reads
// table values.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "tablebase/index/index.h"


#ifndef TALVEK_CPUS
#define TALVEK_CPUS 1
#endif

namespace tablebase {

// ---------------------------------------------------------------------------------------------
// Spin lock word: taken by exchanging 1 in until the old value was 0, released by storing 0.
using TableLock = platform::SpinLock;

inline void LockTable(TableLock& lock) { platform::AcquireLock(&lock); }
inline void UnlockTable(TableLock& lock) { platform::ReleaseLock(&lock); }
inline void ResetTableLock(TableLock& lock) { platform::ResetLock(&lock); }

// The single-thread build takes no locks at all.
constexpr bool TABLE_LOCKS = TALVEK_CPUS > 1;

// ---------------------------------------------------------------------------------------------
// Compressed table files.

// First 64 bytes of the compressed files we write. Another banner is taken as a label only (see
// ReadCompressedHeader).
extern const char COMPRESSION_BANNER[65];

constexpr int BLOCK_BYTES = 8192;         // block size of every table file
constexpr int BLOCK_CODE_SYMBOLS = 1024;  // literals 0-255, copies 256-1023
constexpr int BLOCK_CODE_LOOKUP_BITS = 13;
constexpr int BLOCK_DISTANCES = 24;
constexpr std::uint32_t DECODE_BUFFER_TAG = 0x79A3F29D;
constexpr int DECODE_BUFFER_BYTES = 8256;  // as accounted in egtb_memory_bytes
constexpr int DECODE_POOL_SIZE = 4;

// Error codes: (site << 8) | kind; kinds 2 read, 5 memory, 6 broken file, 7 bad argument.
constexpr int TB_ERR_KIND_READ = 2;
constexpr int TB_ERR_KIND_MEMORY = 5;
constexpr int TB_ERR_KIND_BROKEN = 6;
constexpr int TB_ERR_KIND_ARGUMENT = 7;
constexpr int TbError(int site, int kind) { return (site << 8) | kind; }
constexpr int ERR_HEADER_NO_RESULT = TbError(701, 7);       // 179463
constexpr int ERR_HEADER_READ = TbError(708, 2);            // 181250
constexpr int ERR_FOREIGN_FILE = TbError(711, 6);           // 182022: another banner, and the file does not hold together
constexpr int ERR_HEADER_SIZES = TbError(720, 6);           // 184326
constexpr int ERR_DISTANCE_COUNT = TbError(723, 6);         // 185094
constexpr int ERR_FORMAT_WORD = TbError(728, 6);            // 186374
constexpr int ERR_HEADER_MEMORY = TbError(731, 5);          // 187141
constexpr int ERR_HEADER_SHORT = TbError(736, 2);           // 188418
constexpr int ERR_HEADER_CHECKSUM = TbError(742, 6);        // 189958
constexpr int ERR_BLOCK_COUNT = TbError(745, 6);            // 190726: bit stream 1 outruns the header
constexpr int ERR_LENGTHS_MEMORY = TbError(756, 5);         // 193541
constexpr int ERR_INDEX_MEMORY = TbError(764, 5);           // 195589
constexpr int ERR_BLOCKS_PAST_END = TbError(770, 6);        // 197126: stored blocks outrun the file
constexpr int ERR_CODE_LENGTHS = TbError(815, 6);           // 208646
constexpr int ERR_BLOCK_CODE = TbError(822, 6);             // 210438
constexpr int ERR_READ_BLOCK_TAG = TbError(901, 7);         // 230663
constexpr int ERR_READ_BLOCK_NUMBER = TbError(904, 7);      // 231431
constexpr int ERR_READ_BLOCK_TOO_LARGE = TbError(906, 7);   // 231943: block larger than the buffers
constexpr int ERR_READ_BLOCK_SEEK = TbError(915, 2);        // 234242
constexpr int ERR_READ_BLOCK_SHORT = TbError(917, 2);       // 234754
constexpr int ERR_DECOMPRESS_TAG = TbError(941, 7);         // 240903
constexpr int ERR_DECOMPRESS_SIZE = TbError(944, 7);        // 241671
constexpr int ERR_BLOCK_DAMAGED = TbError(950, 6);          // 243206: bad copy or bits past the block
constexpr int ERR_ALLOCATE_NO_RESULT = TbError(880, 7);     // 225287
constexpr int ERR_ALLOCATE_MEMORY = TbError(883, 5);        // 226053
constexpr int ERR_ALLOCATE_RESET = TbError(886, 7);         // 226823
constexpr int ERR_RESET_NO_BUFFER = TbError(863, 7);        // 220935

// A canonical prefix code ready for decoding. kind 0: no symbols (decodes symbol 0 without reading
// bits); kind 1: one symbol, decoded without reading bits; kind 2: lookup of the next lookup_bits
// bits. A lookup entry is (length << 10) | symbol for codes up to lookup_bits long, or 0x8000 | node
// for longer codes, whose remaining bits walk a binary tree: tree[2 * node + bit] is again
// 0x8000 | node, or a symbol.
struct PrefixCode {
  std::uint8_t kind;
  std::uint8_t lookup_bits;
  std::uint16_t single_symbol;
  std::uint16_t* lookup;
  std::uint16_t* tree;
};

struct BlockIndex {
  PrefixCode code;
  std::uint16_t code_lookup[1 << BLOCK_CODE_LOOKUP_BITS];
  std::uint16_t code_tree[2 * BLOCK_CODE_SYMBOLS];
  std::uint32_t distances[BLOCK_DISTANCES];
  std::uint32_t block_size;       // 2^G
  std::uint32_t last_block_size;  // decompressed size of block block_count - 1
  std::uint32_t block_count;
  bool foreign_banner;            // the file's banner is not ours (its consistency was checked)
  // Offsets: base[j] is the offset of block 16j, base[groups] the end of the last block; delta[i]
  // counts forward from base[i / 16] when bit 3 of i is 0, else back from base[i / 16 + 1]. Bases
  // are 64-bit and deltas 32-bit, so no run of raw blocks can overflow them.
  std::uint64_t* base;
  std::uint32_t* delta;
};

struct DecodeBuffer {
  std::uint32_t tag;
  std::int32_t block;            // block number, -1 none
  std::int32_t size;             // decompressed size, -1 none
  std::int32_t stored;           // stored length, -1 none
  std::uint8_t* output;          // output area (at least BLOCK_BYTES bytes)
  std::uint32_t output_pos;      // bytes of the output area written so far
  std::uint32_t bit_count;       // valid bits in bit_window
  std::uint64_t bit_window;      // next bits of the input, most significant first
  std::uint32_t input_pos;       // next input byte to enter the window
  std::uint32_t copy_source;     // source position of a copy that was cut at the end
  std::uint32_t copy_remaining;  // its remaining length
  std::uint8_t* input;           // the input area (input_area)
  std::uint8_t input_area[BLOCK_BYTES];
};

void InitChecksumTable();
std::uint32_t ChecksumBytes(const std::uint8_t* data, std::size_t length);

// Builds a decode table from code lengths 0..31; false when the lengths are not a prefix code of
// the kinds accepted (empty, one symbol of length 1, or complete). lookup has 2^lookup_bits entries,
// tree 2 * symbols entries.
bool BuildDecodeTable(const std::uint8_t* lengths, int symbols, int lookup_bits,
                      std::uint16_t* lookup, std::uint16_t* tree, PrefixCode* code);

// Reads the header of a compressed file positioned at its start. 0 and *result, or an error code.
// A file whose banner differs from ours is accepted only when its stored blocks end exactly at the
// end of the file and the stored bytes of a spread of its blocks match their checksums; otherwise
// ERR_FOREIGN_FILE.
int ReadCompressedHeader(std::FILE* file, BlockIndex** result);
void FreeBlockIndex(BlockIndex* index);
std::uint64_t GetBlockOffset(const BlockIndex* index, std::uint32_t block);

int ReadCompressedBlock(const BlockIndex* index, DecodeBuffer* buffer, std::uint32_t block,
                        std::FILE* file);
int DecompressBlock(std::uint32_t size, const BlockIndex* index, DecodeBuffer* buffer);
// Decodes up to output + end; resumes where the previous call stopped. 0 or ERR_BLOCK_DAMAGED.
int DecodeBlockData(const BlockIndex* index, DecodeBuffer* buffer, std::uint32_t end);

int AllocateDecodeBuffer(DecodeBuffer** result);
int ResetDecodeBuffer(DecodeBuffer* buffer);
void FreeDecodeBuffer(DecodeBuffer* buffer);

// Bytes taken by block indexes and decode buffers.
extern std::uint64_t egtb_memory_bytes;

// The four decode buffers, one per possible search thread; a slot is empty while a thread uses it.
extern DecodeBuffer* decode_pool[DECODE_POOL_SIZE];
extern TableLock decode_pool_lock;

namespace detail {
// When above 0, the allocation of the compressed reader with this number (1 = the next) fails;
// lets the tests reach the out-of-memory paths. 0 = off.
extern int fail_allocation_countdown;
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Block cache.

constexpr int MAX_TABLE_PARTS = 18;
constexpr int CACHE_BUCKETS = 32;
constexpr int CACHE_HEADER_BYTES = 32;
constexpr int CACHE_DATA_BYTES = 8228;  // a block and the decoder's slack
constexpr int CACHE_NODE_BYTES = CACHE_HEADER_BYTES + CACHE_DATA_BYTES;
constexpr int TB_UNKNOWN = 32767;
constexpr int CACHE_NONE = -1;  // no node

// A node header; links are node numbers (CACHE_NONE for none) so that it fits its 32 bytes. The data
// area of node i lies at cache_memory + 32 * cache_block_count + 8228 * i.
struct CacheBlock {
  std::int32_t row_id;
  std::int32_t side;
  std::uint32_t block;
  std::int32_t lru_next;    // towards the least recently used; link of the free list
  std::int32_t lru_prev;    // towards the most recently used
  std::int32_t chain_next;
  std::int32_t chain_prev;
  std::uint32_t valid;      // bytes of the data area that hold the block
};
static_assert(sizeof(CacheBlock) <= CACHE_HEADER_BYTES);

struct CacheBucket {
  TableLock lock;
  std::int32_t first;  // first node of the chain
};

// Per class row: the registered files of each side to move and part, and the side's buckets.
// The white-to-move side (0) serves both sides of a symmetric class.
struct TableFiles {
  char* file_path[2][MAX_TABLE_PARTS];          // heap copies; null = not registered
  TableLock file_lock[2];                        // opening, reading and closing a side's files
  std::FILE* table_file[2][MAX_TABLE_PARTS];    // opened on first use
  BlockIndex* block_index[2][MAX_TABLE_PARTS];  // null for a plain file
  CacheBucket* cache_buckets[2];                // CACHE_BUCKETS per side; null until registered
};

extern TableFiles table_files[TB_ROWS];

extern std::int32_t cache_block_count;
extern std::uint8_t* cache_memory;
extern std::int32_t cache_free_list;
extern std::int32_t lru_head;
extern std::int32_t lru_tail;
extern TableLock lru_lock;

// Memory of the console programs' cache ("cache", "egtb", "tbpath").
extern std::uint8_t* egtb_cache;
extern std::uint64_t egtb_cache_size;

int FetchTableValue(int row, int side, std::uint64_t index);
int FetchCachedTableByte(int row, int side, std::uint32_t block, std::uint32_t offset);
int SetTablebaseCache();
int SetTablebaseCache(void* memory, std::uint64_t size);
void ResetBlockCache();
void CloseAllTableFiles();

// Registration's side of the files: records one registered part (a heap copy of path; index may be
// null for a plain file; the part owns it from now on) and gives the side its buckets; and drops
// every registered part with its buckets and block indexes. No search may run meanwhile; the cache
// must be given its memory again afterwards.
bool StoreTablePart(int row, int side, int part, const char* path, BlockIndex* index);
void ReleaseTableParts();

}  // namespace tablebase
