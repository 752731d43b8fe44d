// Compressed table files: a header with the block lengths, the copy distances and one canonical
// prefix code per file, then the blocks, each compressed by itself (or stored raw).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

#include <vector>

#include "tablebase/files.h"

namespace tablebase {

// The banner our own files carry. A file with another banner is read when its header, block
// offsets and checksums agree with its size.
const char COMPRESSION_BANNER[65] =
    "Talvek endgame table file, compressed blocks of 8192 bytes. v1\r\n";
static_assert(sizeof(COMPRESSION_BANNER) == 65);

std::uint64_t egtb_memory_bytes = 0;
DecodeBuffer* decode_pool[DECODE_POOL_SIZE] = {};
TableLock decode_pool_lock;

namespace detail {
int fail_allocation_countdown = 0;
}  // namespace detail

namespace {

// Filled by InitChecksumTable and read by ChecksumBytes, which builds it on first use, so a caller
// need not prepare it.
std::uint32_t checksum_table[256];
bool checksum_table_built = false;

// Allocations made while reading a header and creating a decode buffer come through here so that a
// test can make one of them fail. The countdown stops at 0, so only one call fails.
// ReadCompressedHeader asks for header, list, index, base and delta in that order: starting from
// 3, the count goes 2, 1, 0 and the index allocation returns null.
void* ReaderAllocate(std::size_t bytes) {
  if (detail::fail_allocation_countdown > 0 && --detail::fail_allocation_countdown == 0) {
    return nullptr;
  }
  return std::malloc(bytes);
}

std::uint32_t ReadBig32(const std::uint8_t* p) {
  // The bytes are widened to 32 bits before the shift, since p[0] << 24 as a signed int could run
  // into the sign bit.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Bounded reader of a header bit stream, most significant bit first. Bits past the limit read as 0
// and mark the stream as overrun.
struct HeaderBits {
  const std::uint8_t* data;
  std::uint64_t pos;    // bit position
  std::uint64_t limit;  // bit limit
  bool overrun;

  // Looks ahead without moving pos or setting overrun, so a table lookup may peek past the limit
  // when the code it finds is shorter than the peek. n = 0 gives 0.
  std::uint32_t Peek(int n) const {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      std::uint64_t p = pos + static_cast<std::uint64_t>(i);
      std::uint32_t bit = p < limit ? (data[p >> 3] >> (7 - (p & 7))) & 1u : 0u;
      v = (v << 1) | bit;
    }
    return v;
  }
  void Skip(int n) {
    pos += static_cast<std::uint64_t>(n);
    // Once set, overrun stays set, so callers may do several reads and test it afterwards.
    if (pos > limit) overrun = true;
  }
  std::uint32_t Read(int n) {
    std::uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
};

// Decodes one symbol of the two small codes that ReadCodeLengths builds. It peeks a full lookup
// width, then skips only the real length of the code. Kinds 0 and 1 take no bits, so they cannot
// cause an overrun.
int DecodeHeaderSymbol(const PrefixCode& code, HeaderBits& bits) {
  if (code.kind == 0) return 0;
  if (code.kind == 1) return code.single_symbol;
  std::uint16_t e = code.lookup[bits.Peek(code.lookup_bits)];
  if ((e & 0x8000) == 0) {
    bits.Skip(e >> 10);
    return e & 0x3FF;
  }
  // A long code has used up all lookup bits; the rest is read one bit at a time down the tree
  // until an entry without the top bit, which is the symbol.
  bits.Skip(code.lookup_bits);
  for (;;) {
    std::uint16_t next = code.tree[2 * (e & 0x7FFF) + bits.Read(1)];
    if ((next & 0x8000) == 0) return next;
    e = next;
  }
}

// The 1024 code lengths of the block code from bit stream 2; false on any invalid list.
bool ReadCodeLengths(HeaderBits& bits, std::uint8_t* lengths) {
  std::memset(lengths, 0, BLOCK_CODE_SYMBOLS);
  // A first bit of 1 means no code at all: the lengths stay 0, BuildDecodeTable gives kind 0, and
  // every symbol of every block decodes as the byte 0.
  if (bits.Read(1) == 1) return !bits.overrun;
  // Lengths of two helper codes of 64 symbols each: the first half for values and run markers, the
  // second half for run lengths. They stay 0 when the next bit is 1, which leaves both codes
  // empty.
  std::uint8_t small[128] = {};
  if (bits.Read(1) == 0) {
    int width = static_cast<int>(bits.Read(5));
    int i = 0;
    while (i < 128) {
      // A width of 0 is accepted and gives only zeros. The loop still ends, because each pass
      // advances i by at least one.
      std::uint32_t v = bits.Read(width);
      if (v > 31) return false;
      small[i++] = static_cast<std::uint8_t>(v);
      if (v == 0) {
        // A zero length is followed by a 4-bit count of further zeros, so one entry covers 1 to 16
        // symbols. The run must end within the 128 entries.
        int run = static_cast<int>(bits.Read(4));
        if (i + run > 128) return false;
        i += run;  // already 0
      }
      if (bits.overrun) return false;
    }
  }
  std::uint16_t lookup_a[256], lookup_b[256], tree_a[128], tree_b[128];
  PrefixCode code_a, code_b;
  if (!BuildDecodeTable(small, 64, 8, lookup_a, tree_a, &code_a)) return false;
  if (!BuildDecodeTable(small + 64, 64, 8, lookup_b, tree_b, &code_b)) return false;
  int n = 0;
  while (n < BLOCK_CODE_SYMBOLS) {
    int a = DecodeHeaderSymbol(code_a, bits);
    if (bits.overrun) return false;
    // Symbols below 32 are one code length as it stands. Symbols 32 to 63 repeat the length a -
    // 32, with the repeat count taken from the second code.
    if (a < 32) {
      lengths[n++] = static_cast<std::uint8_t>(a);
      continue;
    }
    int b = DecodeHeaderSymbol(code_b, bits);
    std::uint32_t f;
    if (b < 32) {
      f = static_cast<std::uint32_t>(b);
    } else {
      int k = b - 32;
      if (k > 9) return false;
      // Larger counts are a power of two plus k raw bits, carrying on from 31 without a gap: k = 0
      // gives 32, k = 1 gives 33 or 34. With k = 3 and raw bits 5, f = 8 + 5 + 31 = 44, so 46
      // lengths are filled. The limit of 9 on k keeps f at 1054 or less.
      f = (1u << k) + bits.Read(k) + 31;
    }
    if (bits.overrun) return false;
    // Checked before the memset, which would otherwise write past the 1024 lengths. A run is at
    // least 2 long, since a single length is written directly.
    if (n + f + 2 > BLOCK_CODE_SYMBOLS) return false;
    std::memset(lengths + n, a - 32, f + 2);
    n += static_cast<int>(f + 2);
  }
  return true;
}

// A file whose banner is not ours must show that it is a table file of this format: its stored
// blocks end exactly at the end of the file, and the stored bytes of a spread of blocks (all of them
// in a small file) match their checksums in the header. list holds the stored lengths.
bool ForeignFileHoldsTogether(std::FILE* file, const std::uint8_t* header, std::uint32_t blocks,
                              const std::uint32_t* list, std::uint64_t header_length, std::uint64_t file_size) {
  std::uint64_t end = header_length;
  for (std::uint32_t i = 0; i < blocks; ++i) end += list[i];
  if (end != file_size) return false;
  constexpr std::uint32_t kSampledBlocks = 64;
  // Rounding down means more than 64 blocks may be read: 127 blocks give step 1 and all are
  // checked, 1000 blocks give step 15 and 68 checks, the last block included.
  const std::uint32_t step = blocks <= kSampledBlocks ? 1 : blocks / kSampledBlocks;
  std::vector<std::uint8_t> stored;
  std::uint64_t offset = header_length;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const bool sampled = i % step == 0 || i == blocks - 1;
    if (sampled) {
      stored.resize(list[i]);
      if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
          std::fread(stored.data(), 1, stored.size(), file) != stored.size()) {
        return false;
      }
      // The header has 8 bytes per block from byte 80 on, and the checksum is the second half of
      // each entry, hence 84 + 8 * i. The checksum is over the stored bytes, before any decoding.
      if (ChecksumBytes(stored.data(), stored.size()) != ReadBig32(header + 84 + 8 * std::uint64_t{i})) return false;
    }
    // Blocks that are not sampled must still advance the offset, because the stored lengths are
    // the only record of where a block starts.
    offset += list[i];
  }
  return true;
}

}  // namespace

void InitChecksumTable() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = i;
    // The constant is applied when the low bit is 0, the reverse of the usual CRC-32 table, so
    // entry i here equals entry 255 - i there. Swapping the branches would change every checksum,
    // and headers accepted now would be refused.
    for (int step = 0; step < 8; ++step) v = (v & 1) ? v >> 1 : (v >> 1) ^ 0xEDB88320u;
    checksum_table[i] = v;
  }
  checksum_table_built = true;
}

std::uint32_t ChecksumBytes(const std::uint8_t* data, std::size_t length) {
  if (!checksum_table_built) InitChecksumTable();
  // The sum starts at 0 and is not inverted at the end. Entry 0 of the table is not 0, so leading
  // zero bytes still change the result.
  std::uint32_t c = 0;
  std::size_t i = 0;
  // Groups of 16 and the tail loop below do the same step per byte; the grouping does not affect
  // the result. A length of 0 returns 0.
  for (; i + 16 <= length; i += 16) {
    for (int k = 0; k < 16; ++k) c = (c >> 8) ^ checksum_table[(c ^ data[i + k]) & 0xFF];
  }
  for (; i < length; ++i) c = (c >> 8) ^ checksum_table[(c ^ data[i]) & 0xFF];
  return c;
}

// Works in three steps: count the lengths, check that they form an accepted code, then give each
// symbol its canonical code and enter it in lookup or tree. The PrefixCode keeps the two pointers
// and copies nothing, so both arrays must outlive it. A lookup entry has 10 bits for the symbol,
// so symbols may not exceed 1024.
bool BuildDecodeTable(const std::uint8_t* lengths, int symbols, int lookup_bits,
                      std::uint16_t* lookup, std::uint16_t* tree, PrefixCode* code) {
  int count[32] = {};
  int used = 0, last = 0;
  for (int s = 0; s < symbols; ++s) {
    if (lengths[s] > 31) return false;
    if (lengths[s] != 0) {
      ++count[lengths[s]];
      ++used;
      last = s;
    }
  }
  code->lookup_bits = static_cast<std::uint8_t>(lookup_bits);
  code->lookup = lookup;
  code->tree = tree;
  code->single_symbol = 0;
  if (used == 0) {
    code->kind = 0;
    return true;
  }
  if (used == 1) {
    // A lone symbol needs length 1; another length would leave the code incomplete.
    if (lengths[last] != 1) return false;
    code->kind = 1;
    code->single_symbol = static_cast<std::uint16_t>(last);
    return true;
  }
  // Completeness check, from the longest length up: codes of one length must pair into parents of
  // the next shorter length, and a single root must remain. Lengths 1, 2, 2 give 2 codes at length
  // 2, so carry 1; with the one at length 1 that makes 2, so carry 1 at the end. An odd count on
  // the way means a gap or an excess.
  std::uint64_t carry = 0;
  for (int len = 31; len >= 1; --len) {
    carry += static_cast<std::uint64_t>(count[len]);
    if (carry & 1) return false;
    carry >>= 1;
  }
  if (carry != 1) return false;
  code->kind = 2;
  // First code of each length. Lengths 1, 2, 2 give 0 for length 1 and (0 + 1) << 1 = 2 for length
  // 2, so the codes are 0, 10 and 11, handed out in symbol order.
  std::uint32_t next_code[33] = {};
  std::uint32_t c = 0;
  for (int len = 1; len <= 31; ++len) {
    c = (c + static_cast<std::uint32_t>(count[len - 1])) << 1;
    next_code[len] = c;
  }
  // 0xFFFF marks a free slot. No real entry can equal it: short codes stay below 0x8000 and node
  // numbers stay below symbols.
  std::fill(lookup, lookup + (1 << lookup_bits), std::uint16_t{0xFFFF});
  int nodes = 0;
  for (int s = 0; s < symbols; ++s) {
    int len = lengths[s];
    if (len == 0) continue;
    std::uint32_t value = next_code[len]++;
    if (len <= lookup_bits) {
      // A short code fills every slot that begins with its bits, so whatever follows it in the
      // stream does not matter. With 13 lookup bits, code 5 of length 3 fills slots 5120 to 6143.
      std::uint32_t first = value << (lookup_bits - len);
      std::uint32_t span = 1u << (lookup_bits - len);
      for (std::uint32_t k = 0; k < span; ++k) {
        lookup[first + k] = static_cast<std::uint16_t>((len << 10) | s);
      }
      continue;
    }
    int rest = len - lookup_bits;
    // All long codes with the same first lookup_bits bits share one root node, created by the
    // first of them. A 15-bit code with 13 lookup bits has rest = 2: its next bit leads from the
    // root to a child node, its last bit to the slot that holds the symbol.
    std::uint32_t prefix = value >> rest;
    if (lookup[prefix] == 0xFFFF) {
      // tree has room for two slots per symbol, so node numbers must stay below symbols.
      if (nodes >= symbols) return false;
      tree[2 * nodes] = tree[2 * nodes + 1] = 0xFFFF;
      lookup[prefix] = static_cast<std::uint16_t>(0x8000 | nodes++);
    }
    std::uint16_t node = lookup[prefix] & 0x7FFF;
    for (int b = rest - 1; b >= 0; --b) {
      int slot = 2 * node + static_cast<int>((value >> b) & 1);
      if (b == 0) {
        tree[slot] = static_cast<std::uint16_t>(s);
      } else {
        if (tree[slot] == 0xFFFF) {
          if (nodes >= symbols) return false;
          tree[2 * nodes] = tree[2 * nodes + 1] = 0xFFFF;
          tree[slot] = static_cast<std::uint16_t>(0x8000 | nodes++);
        }
        node = tree[slot] & 0x7FFF;
      }
    }
  }
  return true;
}

// Checks run from the fixed 80 bytes outwards: sizes against the file, the header checksum, the
// room for bit stream 1, the prefix code, then the block offsets. On success the caller owns the
// index and releases it with FreeBlockIndex; on an error everything allocated here is freed and
// *result stays null.
int ReadCompressedHeader(std::FILE* file, BlockIndex** result) {
  if (result == nullptr) return ERR_HEADER_NO_RESULT;
  *result = nullptr;
  if (!checksum_table_built) InitChecksumTable();
  std::uint8_t start[80];
  if (file == nullptr || std::fread(start, 1, 80, file) != 80) return ERR_HEADER_READ;
  // The banner is only a label: a file with another one is taken when everything else in it holds
  // together (checked below, once the block offsets are known).
  const bool foreign_banner = std::memcmp(start, COMPRESSION_BANNER, 64) != 0;
  std::uint32_t header_length = ReadBig32(start + 64);
  int g = start[70];
  std::uint32_t blocks = ReadBig32(start + 72);
  // 84 is the 80 fixed bytes plus the closing checksum, so the subtractions of 80 and 4 below
  // cannot wrap. Block sizes up to 2^16 pass here, but ReadCompressedBlock refuses blocks above
  // BLOCK_BYTES.
  if (g > 16 || header_length < 84) return ERR_HEADER_SIZES;
  if (start[71] != BLOCK_DISTANCES) return ERR_DISTANCE_COUNT;
  if (start[76] != 0x00 || start[77] != 0x40 || start[78] != 0x01 || start[79] != 0xF5) {
    return ERR_FORMAT_WORD;
  }
  // Every size is checked against the file before it is used.
  if (fseeko(file, 0, SEEK_END) != 0) return ERR_HEADER_READ;
  off_t file_size = ftello(file);
  // Done before the allocation, so a wrong length field cannot ask for more memory than the file
  // has bytes.
  if (file_size < 0 || static_cast<std::uint64_t>(file_size) < header_length) return ERR_HEADER_SHORT;
  if (fseeko(file, 80, SEEK_SET) != 0) return ERR_HEADER_READ;

  auto* header = static_cast<std::uint8_t*>(ReaderAllocate(header_length));
  if (header == nullptr) return ERR_HEADER_MEMORY;
  std::memcpy(header, start, 80);
  if (std::fread(header + 80, 1, header_length - 80, file) != header_length - 80) {
    std::free(header);
    return ERR_HEADER_SHORT;
  }
  if (ChecksumBytes(header, header_length - 4) != ReadBig32(header + header_length - 4)) {
    std::free(header);
    return ERR_HEADER_CHECKSUM;
  }
  // Bit stream 1 (B + 25 fields of G bits) must end inside the header, before its checksum.
  std::uint64_t payload_end = header_length - 4;
  std::uint64_t stream1 = 80 + 8 * std::uint64_t{blocks};
  // The B + 25 fields are B stored lengths, the size of the last block and 24 distances, rounded
  // up to whole bytes. For 100 blocks and G = 13, stream 1 starts at 880 and takes (13 * 125 + 7)
  // / 8 = 204 bytes, so stream 2 starts at 1084. 64-bit arithmetic keeps a huge block count from
  // wrapping round to a small size.
  std::uint64_t stream2 = stream1 + (std::uint64_t(g) * (std::uint64_t{blocks} + 25) + 7) / 8;
  if (blocks == 0 || stream2 > payload_end) {
    std::free(header);
    return ERR_BLOCK_COUNT;
  }
  std::size_t list_words = std::max<std::size_t>(std::size_t{blocks} + 1, std::size_t{1} << 20);
  auto* list = static_cast<std::uint32_t*>(ReaderAllocate(list_words * sizeof(std::uint32_t)));
  if (list == nullptr) {
    std::free(header);
    return ERR_LENGTHS_MEMORY;
  }
  std::uint32_t groups = blocks / 16 + 1;
  auto* index = static_cast<BlockIndex*>(ReaderAllocate(sizeof(BlockIndex)));
  auto* base = static_cast<std::uint64_t*>(ReaderAllocate((groups + 1) * sizeof(std::uint64_t)));
  auto* delta = static_cast<std::uint32_t*>(ReaderAllocate(std::size_t{blocks} * sizeof(std::uint32_t)));
  // Usable whichever of the three allocations failed, since free does nothing on null.
  auto fail = [&](int code) {
    std::free(header);
    std::free(list);
    std::free(index);
    std::free(base);
    std::free(delta);
    return code;
  };
  if (index == nullptr || base == nullptr || delta == nullptr) return fail(ERR_INDEX_MEMORY);
  index->base = base;
  index->delta = delta;
  index->foreign_banner = foreign_banner;
  index->block_count = blocks;
  index->block_size = 1u << g;

  HeaderBits bits{header, stream1 * 8, payload_end * 8, false};
  for (std::uint32_t i = 0; i <= blocks; ++i) {
    std::uint32_t v = bits.Read(g);
    // A length of 2^G does not fit in G bits and is stored as 0: with G = 13 the fields hold 1 to
    // 8191, and 0 stands for 8192.
    list[i] = v == 0 ? index->block_size : v;
  }
  for (int d = 0; d < BLOCK_DISTANCES; ++d) index->distances[d] = bits.Read(g);

  HeaderBits lengths_bits{header, stream2 * 8, payload_end * 8, false};
  std::uint8_t lengths[BLOCK_CODE_SYMBOLS];
  if (!ReadCodeLengths(lengths_bits, lengths) || lengths_bits.overrun) return fail(ERR_CODE_LENGTHS);
  // The code points at arrays inside the same BlockIndex, so an index must not be copied or moved
  // byte by byte.
  if (!BuildDecodeTable(lengths, BLOCK_CODE_SYMBOLS, BLOCK_CODE_LOOKUP_BITS, index->code_lookup,
                        index->code_tree, &index->code)) {
    return fail(ERR_BLOCK_CODE);
  }

  // The extra field is a decompressed size, not a stored length. It is taken out and replaced by 0
  // so that the offset loop below can run to i == blocks without adding it.
  index->last_block_size = list[blocks];
  list[blocks] = 0;
  std::uint64_t offset = header_length;
  for (std::uint32_t i = 0; i <= blocks; ++i) {
    if (i % 16 == 0) base[i / 16] = offset;
    offset += list[i];
  }
  // Puts the end of the last block after the last group, even when that group is not full. Blocks
  // in the second half of a group count back from this entry.
  base[(blocks + 15) / 16] = offset;
  // With our own banner, bytes after the last block are tolerated; a foreign file must end exactly
  // there.
  if (offset > static_cast<std::uint64_t>(file_size)) return fail(ERR_BLOCKS_PAST_END);
  if (foreign_banner && !ForeignFileHoldsTogether(file, header, blocks, list, header_length,
                                                  static_cast<std::uint64_t>(file_size))) {
    return fail(ERR_FOREIGN_FILE);
  }
  // A group spans at most 16 blocks of at most 2^16 bytes, so every delta fits its 32 bits.
  offset = header_length;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    std::uint32_t group = i / 16;
    delta[i] = (i & 8) == 0 ? static_cast<std::uint32_t>(offset - base[group])
                            : static_cast<std::uint32_t>(base[group + 1] - offset);
    offset += list[i];
  }
  std::free(list);
  std::free(header);
  egtb_memory_bytes += 20634 + 4 * std::uint64_t(blocks / 16) + 2 * std::uint64_t{blocks};
  *result = index;
  return 0;
}

void FreeBlockIndex(BlockIndex* index) {
  if (index == nullptr) return;
  std::free(index->base);
  std::free(index->delta);
  std::free(index);
}

// Any number from block_count up gives the end of the last block, which lets ReadCompressedBlock
// get a stored length as the difference of two offsets. With 20 blocks, block 20 gives base[(20 +
// 15) / 16] = base[2], and block 11 gives base[1] - delta[11].
std::uint64_t GetBlockOffset(const BlockIndex* index, std::uint32_t block) {
  if (block >= index->block_count) return index->base[(index->block_count + 15) / 16];
  std::uint32_t group = block / 16;
  return (block & 8) == 0 ? index->base[group] + index->delta[block]
                          : index->base[group + 1] - index->delta[block];
}

// Loads the stored bytes and leaves the buffer ready for DecompressBlock. output must already
// point to an area of BLOCK_BYTES bytes, because a raw block is copied there at once. The file
// position is moved, so threads sharing a file must take turns.
int ReadCompressedBlock(const BlockIndex* index, DecodeBuffer* buffer, std::uint32_t block,
                        std::FILE* file) {
  if (buffer == nullptr || buffer->tag != DECODE_BUFFER_TAG) return ERR_READ_BLOCK_TAG;
  if (index == nullptr || block >= index->block_count) return ERR_READ_BLOCK_NUMBER;
  std::uint32_t expected = block == index->block_count - 1 ? index->last_block_size : index->block_size;
  std::uint64_t offset = GetBlockOffset(index, block);
  std::uint64_t stored = GetBlockOffset(index, block + 1) - offset;
  if (expected > BLOCK_BYTES || stored > BLOCK_BYTES) return ERR_READ_BLOCK_TOO_LARGE;
  buffer->block = static_cast<std::int32_t>(block);
  buffer->size = static_cast<std::int32_t>(expected);
  buffer->stored = static_cast<std::int32_t>(stored);
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return ERR_READ_BLOCK_SEEK;
  if (std::fread(buffer->input, 1, stored, file) != stored) return ERR_READ_BLOCK_SHORT;
  // Equal sizes mean the block was stored raw. Setting output_pos to the full size makes a later
  // DecodeBlockData return at once instead of decoding raw bytes as codes.
  if (stored == expected) {
    std::memcpy(buffer->output, buffer->input, expected);
    buffer->output_pos = expected;
  } else {
    buffer->output_pos = 0;
  }
  return 0;
}

int DecompressBlock(std::uint32_t size, const BlockIndex* index, DecodeBuffer* buffer) {
  if (buffer == nullptr || buffer->tag != DECODE_BUFFER_TAG) return ERR_DECOMPRESS_TAG;
  // size is how far to decode, not how much more, and may be less than the block. A buffer with no
  // block loaded has size -1 and is refused.
  if (size == 0 || buffer->size < 0 || size > static_cast<std::uint32_t>(buffer->size)) {
    return ERR_DECOMPRESS_SIZE;
  }
  return DecodeBlockData(index, buffer, size);
}

int DecodeBlockData(const BlockIndex* index, DecodeBuffer* buffer, std::uint32_t end) {
  std::uint8_t* out = buffer->output;
  std::uint32_t pos = buffer->output_pos;
  if (pos >= end) return 0;
  const std::uint8_t* in = buffer->input;
  const std::uint32_t stored = static_cast<std::uint32_t>(buffer->stored);
  std::uint64_t window;
  std::uint32_t bits, in_pos;
  // Position 0 means a newly loaded block, so the saved bit state belongs to an earlier one and is
  // dropped.
  if (pos == 0) {
    window = 0;
    bits = 0;
    in_pos = 0;
    buffer->copy_remaining = 0;
  } else {
    window = buffer->bit_window;
    bits = buffer->bit_count;
    in_pos = buffer->input_pos;
  }
  int status = 0;
  // A copy that the previous call cut at its end.
  if (buffer->copy_remaining != 0) {
    std::uint32_t src = buffer->copy_source;
    std::uint32_t n = buffer->copy_remaining;
    // Byte by byte, because source and target may overlap. The new end may cut the copy again, so
    // what is left is saved once more.
    while (n != 0 && pos < end) {
      out[pos++] = out[src++];
      --n;
    }
    buffer->copy_source = src;
    buffer->copy_remaining = n;
  }
  const PrefixCode& code = index->code;
  const std::uint64_t stored_bits = std::uint64_t{stored} * 8;
  while (pos < end) {
    // Bytes past the stored length enter as zeros; using any of them marks the block damaged.
    while (bits <= 56) {
      std::uint64_t byte = in_pos < stored ? in[in_pos] : 0;
      window |= byte << (56 - bits);
      bits += 8;
      ++in_pos;
    }
    int symbol;
    if (code.kind == 2) {
      std::uint16_t e = code.lookup[window >> (64 - BLOCK_CODE_LOOKUP_BITS)];
      if ((e & 0x8000) == 0) {
        int len = e >> 10;
        window <<= len;
        bits -= static_cast<std::uint32_t>(len);
        symbol = e & 0x3FF;
      } else {
        window <<= BLOCK_CODE_LOOKUP_BITS;
        bits -= BLOCK_CODE_LOOKUP_BITS;
        for (;;) {
          std::uint16_t next = code.tree[2 * (e & 0x7FFF) + static_cast<int>(window >> 63)];
          window <<= 1;
          --bits;
          if ((next & 0x8000) == 0) {
            symbol = next;
            break;
          }
          e = next;
        }
      }
    } else {
      symbol = code.kind == 1 ? code.single_symbol : 0;
    }
    if (symbol < 256) {
      out[pos++] = static_cast<std::uint8_t>(symbol);
    } else {
      // Symbols 256 to 1023 split into 24 distances of 32 length codes. Symbol 300 takes
      // distances[9 - 8] and length code 12, which is a length of 13.
      std::uint32_t distance = index->distances[(symbol >> 5) - 8];
      int n = symbol & 31;
      std::uint32_t length;
      if (n <= 14) {
        length = static_cast<std::uint32_t>(n) + 1;
      } else {
        int extra = n - 14;
        std::uint32_t x = static_cast<std::uint32_t>(window >> (64 - extra));
        window <<= extra;
        bits -= static_cast<std::uint32_t>(extra);
        // Continues from length 15 without a gap: code 15 has one extra bit and gives 16 or 17;
        // code 17 with extra bits 5 gives 8 + 5 + 14 = 27.
        length = (1u << extra) + x + 14;
      }
      // A source before the start of the block would read outside the output area, so this is
      // tested before any byte is copied.
      if (distance == 0 || distance > pos) {
        status = ERR_BLOCK_DAMAGED;
        break;
      }
      std::uint32_t src = pos - distance;
      std::uint32_t room = end - pos;
      std::uint32_t now = length < room ? length : room;
      // Must go forward one byte at a time: with distance 1 each byte written is the source of the
      // next, which repeats the last byte. memcpy or memmove would give another result.
      for (std::uint32_t k = 0; k < now; ++k) out[pos + k] = out[src + k];
      pos += now;
      if (now < length) {
        buffer->copy_source = src + now;
        buffer->copy_remaining = length - now;
      }
    }
    // Bits loaded minus bits still in the window are the bits used. Zeros loaded beyond the stored
    // length do no harm until a symbol uses them.
    if (std::uint64_t{in_pos} * 8 - bits > stored_bits) {
      status = ERR_BLOCK_DAMAGED;
      break;
    }
  }
  buffer->bit_window = window;
  buffer->bit_count = bits;
  buffer->input_pos = in_pos;
  buffer->output_pos = pos;
  return status;
}

// Marks the buffer as valid and empty. output is left as it was. input points into the buffer
// itself, so a buffer copied byte by byte would still read from the old one.
int ResetDecodeBuffer(DecodeBuffer* buffer) {
  if (buffer == nullptr) return ERR_RESET_NO_BUFFER;
  buffer->tag = DECODE_BUFFER_TAG;
  buffer->block = -1;
  buffer->size = -1;
  buffer->stored = -1;
  buffer->output_pos = 0;
  buffer->bit_count = 0;
  buffer->bit_window = 0;
  buffer->input_pos = 0;
  buffer->copy_source = 0;
  buffer->copy_remaining = 0;
  buffer->input = buffer->input_area;
  return 0;
}

int AllocateDecodeBuffer(DecodeBuffer** result) {
  if (result == nullptr) return ERR_ALLOCATE_NO_RESULT;
  *result = nullptr;
  auto* buffer = static_cast<DecodeBuffer*>(ReaderAllocate(sizeof(DecodeBuffer)));
  if (buffer == nullptr) return ERR_ALLOCATE_MEMORY;
  egtb_memory_bytes += DECODE_BUFFER_BYTES;
  // malloc leaves the memory undefined and the reset does not touch output, so it is cleared here.
  // The caller must set it before reading a block.
  buffer->output = nullptr;
  if (ResetDecodeBuffer(buffer) != 0) {
    std::free(buffer);
    return ERR_ALLOCATE_RESET;
  }
  *result = buffer;
  return 0;
}

// Null is allowed. The output area is not freed with the buffer.
void FreeDecodeBuffer(DecodeBuffer* buffer) { std::free(buffer); }

}  // namespace tablebase
