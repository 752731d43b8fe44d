// The block cache and the value fetch: cache sizes, LRU eviction, the value encodings, plain and
// compressed parts, split tables, and the failures that must answer unknown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tablebase/files.h"
#include "tests/tablebase/tb_files_test_support.h"

namespace {

using namespace tablebase;
using tbfiles::ByteValue;
using tbfiles::TableCacheTest;

constexpr int KQK = 5, KNKN = 8, KPPKP = 36, KRNKNN = 151;

std::vector<std::uint8_t> TableOfRow(int row, int side, std::uint32_t seed) {
  return tbfiles::TableLikeBytes(table_descriptors[row].positions[side], seed);
}

TEST_F(TableCacheTest, CacheSizes) {
  RegisterPlain(KQK, 0, 0, "kqk.nbw", TableOfRow(KQK, 0, 1));
  std::vector<std::uint8_t> memory(16520);
  EXPECT_EQ(SetTablebaseCache(memory.data(), 31), 0);
  EXPECT_EQ(cache_block_count, 0);
  EXPECT_EQ(FetchTableValue(KQK, 0, 0), TB_UNKNOWN);
  EXPECT_EQ(SetTablebaseCache(memory.data(), 8259), 1);
  EXPECT_EQ(cache_block_count, 0);
  EXPECT_EQ(FetchTableValue(KQK, 0, 0), TB_UNKNOWN);
  EXPECT_EQ(SetTablebaseCache(memory.data(), 16520), 1);
  EXPECT_EQ(cache_block_count, 2);
  EXPECT_NE(FetchTableValue(KQK, 0, 0), TB_UNKNOWN);
  // The console programs' cache memory.
  egtb_cache = memory.data();
  egtb_cache_size = 8260;
  EXPECT_EQ(SetTablebaseCache(), 1);
  EXPECT_EQ(cache_block_count, 1);
  egtb_cache = nullptr;
}

TEST_F(TableCacheTest, LeastRecentlyUsedBlockIsEvicted) {
  auto table = TableOfRow(KQK, 0, 2);
  RegisterPlain(KQK, 0, 0, "kqk.nbw", table);
  UseCache(2);
  const std::uint64_t a = 5, b = 8192 + 5, c = 2 * 8192 + 5;
  for (std::uint64_t i : {a, b, a, c}) EXPECT_EQ(FetchTableValue(KQK, 0, i), ByteValue(table[i]));
  // Change the file under the cache: a block still cached keeps its old bytes, an evicted one is
  // read again.
  auto changed = table;
  for (auto& x : changed) x = static_cast<std::uint8_t>(x == 1 ? 2 : 1);
  ASSERT_TRUE(tbtool::WriteFile(Path("kqk.nbw"), changed));
  EXPECT_EQ(FetchTableValue(KQK, 0, a), ByteValue(table[a]));
  EXPECT_EQ(FetchTableValue(KQK, 0, c), ByteValue(table[c]));
  EXPECT_EQ(FetchTableValue(KQK, 0, b), ByteValue(changed[b]));
}

TEST_F(TableCacheTest, OneByteValues) {
  std::vector<std::uint8_t> table(table_descriptors[KQK].positions[0], 0);
  const struct {
    std::int8_t stored;
    int value;
  } cases[] = {{0, 0},       {5, 32645},        {1, 32641},         {126, 32766},   {-1, -32641},
               {-126, -32766}, {-127, -32640}, {-128, 32640}, {127, TB_UNKNOWN}};
  for (std::size_t i = 0; i < std::size(cases); ++i) table[1000 + i] = static_cast<std::uint8_t>(cases[i].stored);
  RegisterPlain(KQK, 0, 0, "kqk.nbw", table);
  UseCache(4);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(FetchTableValue(KQK, 0, 1000 + i), cases[i].value) << int(cases[i].stored);
    EXPECT_EQ(FetchCachedTableByte(KQK, 0, 0, static_cast<std::uint32_t>(1000 + i)), cases[i].stored);
  }
}

TEST_F(TableCacheTest, TwoByteValues) {
  ASSERT_NE(table_descriptors[KRNKNN].flags & TB_ENTRIES16, 0u);
  ASSERT_EQ(table_descriptors[KRNKNN].flags & (TB_SPLIT | TB_SYMMETRIC), 0u);
  // Two blocks of the (much larger) table: entries 0-8191.
  std::vector<std::uint8_t> bytes(2 * 8192, 0);
  const struct {
    std::uint64_t index;
    std::uint8_t low, high;
    int value;
  } cases[] = {{3, 0x80, 0x01, 384}, {4, 0x00, 0xFF, -256}, {5, 0xFF, 0x7F, TB_UNKNOWN},
               {4095, 0x01, 0x80, -32767}, {4096, 0x34, 0x12, 0x1234}};
  for (const auto& c : cases) {
    bytes[2 * c.index] = c.low;
    bytes[2 * c.index + 1] = c.high;
  }
  RegisterPlain(KRNKNN, 0, 0, "krnknn.nbw", bytes);
  UseCache(2);
  for (const auto& c : cases) EXPECT_EQ(FetchTableValue(KRNKNN, 0, c.index), c.value) << c.index;
}

TEST_F(TableCacheTest, SymmetricClassReadsTheWhiteToMoveTable) {
  ASSERT_NE(table_descriptors[KNKN].flags & TB_SYMMETRIC, 0u);
  std::vector<std::uint8_t> bytes(3 * 8192, 0);
  bytes[8192 + 7] = 9;
  RegisterPlain(KNKN, 0, 0, "knkn.nbw", bytes);
  UseCache(2);
  EXPECT_EQ(FetchTableValue(KNKN, 1, 8192 + 7), 32649);
  EXPECT_EQ(FetchTableValue(KNKN, 0, 8192 + 7), 32649);
  EXPECT_EQ(table_files[KNKN].cache_buckets[1], nullptr);
}

TEST_F(TableCacheTest, LongestKppkpLossesNeedNoFile) {
  ASSERT_TRUE(StoreTablePart(KPPKP, 1, 0, Path("missing.nbb").c_str(), nullptr));
  UseCache(2);
  EXPECT_EQ(FetchTableValue(KPPKP, 1, 56849992), -32639);
  EXPECT_EQ(FetchTableValue(KPPKP, 1, 71071628), -32639);
  EXPECT_NE(table_files[KPPKP].file_path[1][0], nullptr);
  // Any other entry needs the file, which is missing: unknown, and the part is dropped.
  EXPECT_EQ(FetchTableValue(KPPKP, 1, 56849993), TB_UNKNOWN);
  EXPECT_EQ(table_files[KPPKP].file_path[1][0], nullptr);
}

TEST_F(TableCacheTest, PlainFiles) {
  // kqk: 25629 entries white to move (last block 1053 bytes), 28644 black to move.
  auto white = TableOfRow(KQK, 0, 3);
  auto black = TableOfRow(KQK, 1, 4);
  RegisterPlain(KQK, 0, 0, "kqk.nbw", white);
  RegisterPlain(KQK, 1, 0, "kqk.nbb", black);
  UseCache(3);
  for (std::uint64_t i = 0; i < white.size(); i += 7) ASSERT_EQ(FetchTableValue(KQK, 0, i), ByteValue(white[i])) << i;
  for (std::uint64_t i = 0; i < black.size(); i += 5) ASSERT_EQ(FetchTableValue(KQK, 1, i), ByteValue(black[i])) << i;
  EXPECT_EQ(FetchTableValue(KQK, 0, white.size() - 1), ByteValue(white.back()));
  EXPECT_EQ(FetchTableValue(KQK, 0, white.size()), TB_UNKNOWN);  // past the table
}

TEST_F(TableCacheTest, ShortReadNeverAnswersStaleBytes) {
  auto white = TableOfRow(KQK, 0, 5);
  white[2 * 8192 + 2000] = 77;
  auto black = TableOfRow(KQK, 1, 6);
  black.resize(3 * 8192 + 100);  // the last block lacks most of its bytes
  RegisterPlain(KQK, 0, 0, "kqk.nbw", white);
  RegisterPlain(KQK, 1, 0, "kqk.nbb", black);
  UseCache(1);
  EXPECT_EQ(FetchTableValue(KQK, 0, 2 * 8192 + 2000), ByteValue(77));
  // The one node held 77 at offset 2000; the short block must not answer with it.
  EXPECT_EQ(FetchTableValue(KQK, 1, 3 * 8192 + 2000), TB_UNKNOWN);
  EXPECT_EQ(table_files[KQK].file_path[1][0], nullptr);
  EXPECT_EQ(table_files[KQK].table_file[1][0], nullptr);
  EXPECT_EQ(FetchTableValue(KQK, 1, 0), TB_UNKNOWN);  // the part counts as absent now
  EXPECT_EQ(FetchTableValue(KQK, 0, 2 * 8192 + 2000), ByteValue(77));
}

TEST_F(TableCacheTest, CompressedParts) {
  auto white = TableOfRow(KQK, 0, 7);
  auto black = TableOfRow(KQK, 1, 8);
  tbtool::CompressOptions mixed;
  mixed.force_raw = [](std::uint32_t b) { return b == 1; };
  RegisterCompressed(KQK, 0, 0, "kqk.nbw.emd", white);
  RegisterCompressed(KQK, 1, 0, "kqk.nbb.emd", black, mixed);
  UseCache(2);
  // Alternating sides keeps evicting and decoding.
  for (std::uint64_t i = 0; i < black.size(); i += 3) {
    if (i < white.size()) {
      ASSERT_EQ(FetchTableValue(KQK, 0, i), ByteValue(white[i])) << i;
    }
    ASSERT_EQ(FetchTableValue(KQK, 1, i), ByteValue(black[i])) << i;
  }
}

TEST_F(TableCacheTest, SplitTables) {
  // The first one-byte split table: part p holds the blocks from p * 2^18.
  int row = 0;
  for (int r = 1; r < TB_ROWS && row == 0; ++r) {
    const auto& d = table_descriptors[r];
    if ((d.flags & TB_SPLIT) && !(d.flags & (TB_ENTRIES16 | TB_SYMMETRIC))) row = r;
  }
  ASSERT_NE(row, 0);
  auto part0 = tbfiles::TableLikeBytes(3 * 8192, 9);
  auto part1 = tbfiles::TableLikeBytes(2 * 8192 + 9, 10);
  RegisterCompressed(row, 0, 0, "p0.emd", part0);
  RegisterCompressed(row, 0, 1, "p1.emd", part1);
  UseCache(4);
  const std::uint64_t part = std::uint64_t{1} << 31;
  for (std::uint64_t i : {0ull, 8191ull, 8192ull + 33, 3ull * 8192 - 1}) {
    EXPECT_EQ(FetchTableValue(row, 0, i), ByteValue(part0[i])) << i;
  }
  for (std::uint64_t i : {0ull, 8192ull + 1, 2ull * 8192 + 8}) {
    EXPECT_EQ(FetchTableValue(row, 0, part + i), ByteValue(part1[i])) << i;
  }
  // Part 2 was never registered.
  EXPECT_EQ(FetchTableValue(row, 0, 2 * part), TB_UNKNOWN);
}

TEST_F(TableCacheTest, FailedCompressedReadDropsThePart) {
  auto white = TableOfRow(KQK, 0, 11);
  RegisterCompressed(KQK, 0, 0, "kqk.nbw.emd", white);
  UseCache(2);
  auto whole = tbfiles::ReadAll(Path("kqk.nbw.emd"));
  auto cut = whole;
  cut.resize(cut.size() - 10);
  ASSERT_TRUE(tbtool::WriteFile(Path("kqk.nbw.emd"), cut));
  EXPECT_EQ(FetchTableValue(KQK, 0, white.size() - 1), TB_UNKNOWN);
  EXPECT_EQ(table_files[KQK].file_path[0][0], nullptr);
  // Mended on disk, the part still counts as absent until the next registration, and the file
  // stays closed.
  ASSERT_TRUE(tbtool::WriteFile(Path("kqk.nbw.emd"), whole));
  EXPECT_EQ(FetchTableValue(KQK, 0, 0), TB_UNKNOWN);
  EXPECT_EQ(table_files[KQK].table_file[0][0], nullptr);
}

TEST_F(TableCacheTest, DamagedCompressedBlockDropsThePart) {
  // Runs of one byte are a literal and copies of distance 1; moving distance slot 0 to 5000 makes
  // the first copy reach before the start of its block.
  std::vector<std::uint8_t> white(table_descriptors[KQK].positions[0], 3);
  auto bytes = tbtool::CompressTable(white);
  const std::uint32_t blocks = tbtool::GetBig32(bytes, 72);
  const std::uint64_t field = (80 + 8 * std::uint64_t{blocks}) * 8 + 13 * (std::uint64_t{blocks} + 1);
  for (int i = 0; i < 13; ++i) {
    std::uint64_t p = field + i;
    std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (p & 7));
    if ((5000u >> (12 - i)) & 1) bytes[p >> 3] |= mask;
    else bytes[p >> 3] &= static_cast<std::uint8_t>(~mask);
  }
  tbtool::FixHeaderChecksum(bytes);
  ASSERT_TRUE(tbtool::WriteFile(Path("kqk.nbw.emd"), bytes));
  std::FILE* f = std::fopen(Path("kqk.nbw.emd").c_str(), "rb");
  BlockIndex* index = nullptr;
  ASSERT_EQ(ReadCompressedHeader(f, &index), 0);
  std::fclose(f);
  ASSERT_TRUE(StoreTablePart(KQK, 0, 0, Path("kqk.nbw.emd").c_str(), index));
  UseCache(2);
  EXPECT_EQ(FetchTableValue(KQK, 0, 100), TB_UNKNOWN);
  EXPECT_EQ(table_files[KQK].file_path[0][0], nullptr);
  EXPECT_EQ(table_files[KQK].table_file[0][0], nullptr);
  EXPECT_EQ(FetchTableValue(KQK, 0, 0), TB_UNKNOWN);
}

TEST_F(TableCacheTest, MissingFileAnswersUnknown) {
  ASSERT_TRUE(StoreTablePart(KQK, 0, 0, Path("nowhere.nbw").c_str(), nullptr));
  UseCache(2);
  EXPECT_EQ(FetchTableValue(KQK, 0, 0), TB_UNKNOWN);
  EXPECT_EQ(table_files[KQK].file_path[0][0], nullptr);
  EXPECT_EQ(FetchTableValue(KQK, 1, 0), TB_UNKNOWN);  // never registered
  EXPECT_EQ(cache_free_list, 0);                      // both nodes went back
}

TEST_F(TableCacheTest, NoNodeOrNoDecodeBufferAnswersUnknown) {
  auto white = TableOfRow(KQK, 0, 13);
  RegisterCompressed(KQK, 0, 0, "kqk.nbw.emd", white);
  UseCache(2);
  // Every node taken by other threads: no free node and nothing on the LRU list.
  cache_free_list = CACHE_NONE;
  EXPECT_EQ(FetchTableValue(KQK, 0, 0), TB_UNKNOWN);
  ResetBlockCache();
  // Every decode buffer in use: unknown, but the part stays registered.
  DecodeBuffer* saved[DECODE_POOL_SIZE];
  for (int i = 0; i < DECODE_POOL_SIZE; ++i) {
    saved[i] = decode_pool[i];
    decode_pool[i] = nullptr;
  }
  EXPECT_EQ(FetchTableValue(KQK, 0, 0), TB_UNKNOWN);
  for (int i = 0; i < DECODE_POOL_SIZE; ++i) decode_pool[i] = saved[i];
  EXPECT_NE(table_files[KQK].file_path[0][0], nullptr);
  EXPECT_EQ(FetchTableValue(KQK, 0, 0), ByteValue(white[0]));
}

TEST_F(TableCacheTest, CloseAndReset) {
  auto white = TableOfRow(KQK, 0, 14);
  RegisterPlain(KQK, 0, 0, "kqk.nbw", white);
  UseCache(2);
  EXPECT_EQ(FetchTableValue(KQK, 0, 9000), ByteValue(white[9000]));
  EXPECT_NE(table_files[KQK].table_file[0][0], nullptr);
  CloseAllTableFiles();
  EXPECT_EQ(table_files[KQK].table_file[0][0], nullptr);
  EXPECT_EQ(FetchTableValue(KQK, 0, 9001), ByteValue(white[9001]));  // cached
  ResetBlockCache();
  EXPECT_EQ(lru_head, CACHE_NONE);
  EXPECT_EQ(cache_free_list, 0);
  EXPECT_EQ(FetchTableValue(KQK, 0, 9002), ByteValue(white[9002]));  // read again
  // Dropping the registrations empties the cache with them.
  ReleaseTableParts();
  EXPECT_EQ(lru_head, CACHE_NONE);
  EXPECT_EQ(FetchTableValue(KQK, 0, 9002), TB_UNKNOWN);
}

}  // namespace
