// Compressed table files: round trips through the test compressor and the reader, the reader's
// error codes, and the corner cases of the prefix codes and the block offsets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "tablebase/files.h"
#include "tests/tablebase/tb_files_test_support.h"
#include "tests/tools/tb_compressor.h"

namespace {

using namespace tablebase;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class CompressedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tbfiles::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_EQ(AllocateDecodeBuffer(&buffer_), 0);
  }
  void TearDown() override {
    detail::fail_allocation_countdown = 0;
    FreeBlockIndex(index_);
    FreeDecodeBuffer(buffer_);
    std::filesystem::remove_all(dir_);
  }

  File Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "t.emd") {
    std::string p = dir_ + "/" + name;
    EXPECT_TRUE(tbtool::WriteFile(p, bytes));
    return File(std::fopen(p.c_str(), "rb"));
  }

  int ReadHeader(const std::vector<std::uint8_t>& bytes) {
    File f = Write(bytes);
    FreeBlockIndex(index_);
    index_ = nullptr;
    return ReadCompressedHeader(f.get(), &index_);
  }

  // Decodes every block of the file and appends it.
  std::vector<std::uint8_t> DecodeAll(std::FILE* f) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> area(CACHE_DATA_BYTES);
    for (std::uint32_t b = 0; b < index_->block_count; ++b) {
      EXPECT_EQ(ResetDecodeBuffer(buffer_), 0);
      buffer_->output = area.data();
      EXPECT_EQ(ReadCompressedBlock(index_, buffer_, b, f), 0) << "block " << b;
      EXPECT_EQ(DecompressBlock(buffer_->size, index_, buffer_), 0) << "block " << b;
      out.insert(out.end(), area.begin(), area.begin() + buffer_->size);
    }
    return out;
  }

  std::string dir_;
  BlockIndex* index_ = nullptr;
  DecodeBuffer* buffer_ = nullptr;
};

// Writes nbits of value at a bit position of the file (most significant bit first).
void PatchBits(std::vector<std::uint8_t>& file, std::uint64_t bit, std::uint32_t value, int nbits) {
  for (int i = 0; i < nbits; ++i) {
    std::uint64_t p = bit + i;
    std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (p & 7));
    if ((value >> (nbits - 1 - i)) & 1) file[p >> 3] |= mask;
    else file[p >> 3] &= static_cast<std::uint8_t>(~mask);
  }
}

// Bit position of field k of bit stream 1 (G = 13).
std::uint64_t Stream1Field(const std::vector<std::uint8_t>& file, std::uint32_t k) {
  std::uint32_t blocks = tbtool::GetBig32(file, 72);
  return (80 + 8 * std::uint64_t{blocks}) * 8 + 13 * std::uint64_t{k};
}

TEST(TableChecksum, KnownValues) {
  InitChecksumTable();
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(ChecksumBytes(abc, 3), 0xCADBBEC2u);
  std::uint8_t zero = 0, ff = 0xFF;
  EXPECT_EQ(ChecksumBytes(&zero, 1), 0x2D02EF8Du);  // table entry 0
  EXPECT_EQ(ChecksumBytes(&ff, 1), 0u);             // table entry 255
  // The 16-byte rounds and the byte-by-byte tail agree with the tool's plain loop.
  auto data = tbfiles::RandomBytes(1000, 7);
  for (std::size_t n : {0u, 15u, 16u, 17u, 999u, 1000u}) {
    EXPECT_EQ(ChecksumBytes(data.data(), n), tbtool::ToolChecksum(data.data(), n)) << n;
  }
}

struct RoundTrip {
  const char* name;
  std::vector<std::uint8_t> table;
  tbtool::CompressOptions options;
  int raw_blocks_expected;  // -1: any
};

std::vector<RoundTrip> RoundTrips() {
  std::vector<RoundTrip> cases;
  cases.push_back({"table-like, last block short", tbfiles::TableLikeBytes(5 * 8192 + 1053, 1), {}, 0});
  cases.push_back({"table-like, last block full", tbfiles::TableLikeBytes(4 * 8192, 2), {}, 0});
  cases.push_back({"random bytes stay raw", tbfiles::RandomBytes(3 * 8192 + 100, 3), {}, 4});
  {
    tbtool::CompressOptions o;
    o.force_raw = [](std::uint32_t b) { return b % 2 == 1; };
    cases.push_back({"raw and compressed blocks mixed", tbfiles::TableLikeBytes(6 * 8192 + 7, 4), o, 3});
  }
  {
    tbtool::CompressOptions o;
    o.force_raw = [](std::uint32_t) { return true; };
    cases.push_back({"all raw: code lengths all zero", tbfiles::TableLikeBytes(3 * 8192 + 5, 5), o, 4});
  }
  {
    tbtool::CompressOptions o;
    o.literals_only = true;
    cases.push_back({"one-symbol code", std::vector<std::uint8_t>(2 * 8192 + 300, 0), o, 0});
  }
  cases.push_back({"long copies", std::vector<std::uint8_t>(3 * 8192, 0x81), {}, 0});
  cases.push_back({"one small block", tbfiles::TableLikeBytes(100, 6), {}, -1});
  {
    // Geometric byte frequencies give codes longer than the 13-bit lookup.
    std::mt19937 rng(9);
    std::vector<std::uint8_t> t(8 * 8192);
    for (auto& b : t) {
      int k = 0;
      while (k < 24 && (rng() & 1)) ++k;
      b = static_cast<std::uint8_t>(k);
    }
    tbtool::CompressOptions o;
    o.literals_only = true;
    cases.push_back({"codes longer than the lookup", t, o, 0});
  }
  return cases;
}

TEST_F(CompressedFileTest, RoundTrips) {
  for (const RoundTrip& c : RoundTrips()) {
    SCOPED_TRACE(c.name);
    auto bytes = tbtool::CompressTable(c.table, c.options);
    File f = Write(bytes);
    FreeBlockIndex(index_);
    index_ = nullptr;
    std::uint64_t memory_before = egtb_memory_bytes;
    ASSERT_EQ(ReadCompressedHeader(f.get(), &index_), 0);
    std::uint32_t blocks = static_cast<std::uint32_t>((c.table.size() + 8191) / 8192);
    EXPECT_EQ(index_->block_count, blocks);
    EXPECT_EQ(index_->block_size, 8192u);
    EXPECT_EQ(index_->last_block_size, c.table.size() - (blocks - 1) * 8192u);
    EXPECT_EQ(egtb_memory_bytes - memory_before, 20634u + 4 * (blocks / 16) + 2 * blocks);
    EXPECT_EQ(GetBlockOffset(index_, blocks), bytes.size());
    int raw = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
      std::uint32_t size = b + 1 == blocks ? index_->last_block_size : 8192;
      raw += GetBlockOffset(index_, b + 1) - GetBlockOffset(index_, b) == size;
    }
    if (c.raw_blocks_expected >= 0) {
      EXPECT_EQ(raw, c.raw_blocks_expected);
    }
    EXPECT_EQ(DecodeAll(f.get()), c.table);
  }
}

TEST_F(CompressedFileTest, LongCodesUseTheTree) {
  auto cases = RoundTrips();
  const RoundTrip& c = cases.back();
  ASSERT_EQ(ReadHeader(tbtool::CompressTable(c.table, c.options)), 0);
  bool tree = false;
  for (auto e : index_->code_lookup) tree = tree || (e & 0x8000) != 0;
  EXPECT_TRUE(tree);
}

TEST_F(CompressedFileTest, CopyRepeatsItsPattern) {
  // A literal x, then one copy of distance 1 and length 20.
  std::vector<std::uint8_t> table(21, 'x');
  ASSERT_EQ(ReadHeader(tbtool::CompressTable(table)), 0);
  File f(std::fopen((dir_ + "/t.emd").c_str(), "rb"));
  EXPECT_EQ(DecodeAll(f.get()), table);
  EXPECT_LT(GetBlockOffset(index_, 1) - GetBlockOffset(index_, 0), 21u);  // stored compressed
}

TEST_F(CompressedFileTest, DecodingResumesWhereItStopped) {
  auto table = tbfiles::TableLikeBytes(8192, 11);
  auto bytes = tbtool::CompressTable(table);
  ASSERT_EQ(ReadHeader(bytes), 0);
  File f = Write(bytes);
  std::vector<std::uint8_t> area(CACHE_DATA_BYTES, 0);
  ResetDecodeBuffer(buffer_);
  buffer_->output = area.data();
  ASSERT_EQ(ReadCompressedBlock(index_, buffer_, 0, f.get()), 0);
  ASSERT_LT(buffer_->stored, 8192);
  // Ends that cut copies in the middle.
  for (std::uint32_t end : {1u, 2u, 37u, 500u, 501u, 4096u, 8191u, 8192u}) {
    ASSERT_EQ(DecompressBlock(end, index_, buffer_), 0) << end;
    EXPECT_EQ(buffer_->output_pos, end);
  }
  EXPECT_TRUE(std::equal(table.begin(), table.end(), area.begin()));
}

TEST_F(CompressedFileTest, RawBlocksIgnoreTheCode) {
  // A file whose code is a single symbol still copies its raw blocks through unchanged.
  std::vector<std::uint8_t> table(2 * 8192, 0);
  auto noise = tbfiles::RandomBytes(8192, 12);
  std::copy(noise.begin(), noise.end(), table.begin() + 8192);
  tbtool::CompressOptions o;
  o.literals_only = true;
  o.force_raw = [](std::uint32_t b) { return b == 1; };
  auto bytes = tbtool::CompressTable(table, o);
  ASSERT_EQ(ReadHeader(bytes), 0);
  EXPECT_EQ(index_->code.kind, 1);
  File f = Write(bytes);
  EXPECT_EQ(DecodeAll(f.get()), table);
}

TEST_F(CompressedFileTest, ManyRawBlocksKeepTheirOffsets) {
  // Forty raw blocks in a row: the upper half of each group counts back a full 65536 bytes.
  tbtool::CompressOptions o;
  o.force_raw = [](std::uint32_t) { return true; };
  auto table = tbfiles::RandomBytes(40 * 8192, 13);
  auto bytes = tbtool::CompressTable(table, o);
  ASSERT_EQ(ReadHeader(bytes), 0);
  std::uint64_t h = tbtool::GetBig32(bytes, 64);
  for (std::uint32_t b = 0; b <= 40; ++b) EXPECT_EQ(GetBlockOffset(index_, b), h + 8192ull * b) << b;
  File f = Write(bytes);
  EXPECT_EQ(DecodeAll(f.get()), table);
}

TEST(TablePrefixCodes, AcceptedAndRefusedLengths) {
  std::uint16_t lookup[256], tree[2 * 64];
  PrefixCode code;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> lengths;
    bool ok;
    int kind;
  };
  const Case cases[] = {
      {"empty", {}, true, 0},
      {"one symbol of length 1", {0, 0, 1}, true, 1},
      {"one symbol of length 2", {0, 2}, false, 0},
      {"complete", {1, 2, 3, 3}, true, 2},
      {"incomplete", {1, 2, 3}, false, 0},
      {"oversubscribed", {1, 1, 1}, false, 0},
      {"longer than the lookup", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}, true, 2},
  };
  for (const Case& c : cases) {
    std::uint8_t lengths[64] = {};
    std::copy(c.lengths.begin(), c.lengths.end(), lengths);
    EXPECT_EQ(BuildDecodeTable(lengths, 64, 8, lookup, tree, &code), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(code.kind, c.kind) << c.name;
    }
  }
}

// Bit stream 2 that gives the block code lengths 1, 1 (or 1, 1, 1) and then a run of zeros through
// length 1024: code A has the symbols 1 (a length of 1) and 32 (a run of zeros), code B the single
// symbol 41 (a count of 2^9 + X + 31).
tbtool::BitWriter RunToTheEnd(int literal_ones, std::uint32_t x) {
  tbtool::BitWriter w;
  w.PutBit(0);
  std::vector<std::uint8_t> small(128, 0);
  small[1] = 1;
  small[32] = 1;
  small[64 + 41] = 1;
  tbtool::PutSmallList(w, small, 5);
  for (int i = 0; i < literal_ones; ++i) w.PutBit(0);  // A: symbol 1
  w.PutBit(1);                                          // A: symbol 32, B: 41 without bits
  w.Put(x, 9);
  return w;
}

TEST_F(CompressedFileTest, CodeLengthRuns) {
  tbtool::CompressOptions o;
  auto table = tbfiles::TableLikeBytes(8192, 14);
  // 2 + (512 + 477 + 31 + 2) = 1024: accepted, and the two symbols form a complete code.
  auto exact = RunToTheEnd(2, 477);
  o.stream2_override = &exact;
  ASSERT_EQ(ReadHeader(tbtool::CompressTable(table, o)), 0);
  EXPECT_EQ(index_->code.kind, 2);
  // One length more.
  auto over = RunToTheEnd(3, 477);
  o.stream2_override = &over;
  EXPECT_EQ(ReadHeader(tbtool::CompressTable(table, o)), ERR_CODE_LENGTHS);
  // The same run after two lengths, one count shorter: a valid list but three ones.
  auto three = RunToTheEnd(3, 476);
  o.stream2_override = &three;
  EXPECT_EQ(ReadHeader(tbtool::CompressTable(table, o)), ERR_BLOCK_CODE);
}

// A file and a change that makes the reader refuse it with one code.
struct HeaderFault {
  const char* name;
  int code;
  std::function<void(std::vector<std::uint8_t>&)> spoil;
  int fail_allocation = 0;
};

TEST_F(CompressedFileTest, HeaderErrors) {
  const auto good = tbtool::CompressTable(tbfiles::TableLikeBytes(3 * 8192 + 17, 15));
  const std::uint32_t h = tbtool::GetBig32(good, 64);
  const HeaderFault faults[] = {
      {"first 80 bytes missing", ERR_HEADER_READ, [](auto& f) { f.resize(79); }},
      // The banner is covered by the header checksum.
      {"banner changed, checksum not", ERR_HEADER_CHECKSUM, [](auto& f) { f[10] ^= 1; }},
      // Another banner: the blocks must end at the end of the file and match their checksums.
      {"another banner, a stored byte changed", ERR_FOREIGN_FILE,
       [h](auto& f) {
         f[10] ^= 1;
         tbtool::FixHeaderChecksum(f);
         f[(h + f.size()) / 2] ^= 0x10;
       }},
      {"another banner, the last block changed", ERR_FOREIGN_FILE,
       [](auto& f) {
         f[0] = 'X';
         tbtool::FixHeaderChecksum(f);
         f.back() ^= 1;
       }},
      {"another banner, bytes after the last block", ERR_FOREIGN_FILE,
       [](auto& f) {
         f[63] = ' ';
         tbtool::FixHeaderChecksum(f);
         f.push_back(0);
       }},
      {"block bits above 16", ERR_HEADER_SIZES, [](auto& f) { f[70] = 17; }},
      {"header length below 84", ERR_HEADER_SIZES, [](auto& f) { tbtool::PutBig32(f, 64, 83); }},
      {"distance count not 24", ERR_DISTANCE_COUNT, [](auto& f) { f[71] = 23; }},
      {"format word", ERR_FORMAT_WORD, [](auto& f) { f[78] = 0x02; }},
      {"no memory for the header", ERR_HEADER_MEMORY, [](auto&) {}, 1},
      {"header one byte short", ERR_HEADER_SHORT, [h](auto& f) { f.resize(h - 1); }},
      {"header length past the file", ERR_HEADER_SHORT,
       [](auto& f) { tbtool::PutBig32(f, 64, static_cast<std::uint32_t>(f.size() + 1)); }},
      {"header checksum", ERR_HEADER_CHECKSUM, [](auto& f) { f[81] ^= 0x40; }},
      {"no blocks", ERR_BLOCK_COUNT,
       [](auto& f) {
         tbtool::PutBig32(f, 72, 0);
         tbtool::FixHeaderChecksum(f);
       }},
      {"block count outruns the header", ERR_BLOCK_COUNT,
       [](auto& f) {
         tbtool::PutBig32(f, 72, 0x20000000);
         tbtool::FixHeaderChecksum(f);
       }},
      {"no memory for the block lengths", ERR_LENGTHS_MEMORY, [](auto&) {}, 2},
      {"no memory for the block index", ERR_INDEX_MEMORY, [](auto&) {}, 3},
      {"no memory for the block offsets", ERR_INDEX_MEMORY, [](auto&) {}, 5},
      {"blocks past the end of the file", ERR_BLOCKS_PAST_END, [](auto& f) { f.pop_back(); }},
      {"a code length above 31", ERR_CODE_LENGTHS,
       [h](auto& f) {
         // After the first two bits of bit stream 2: W = 31 and entries of 2^31 - 1.
         std::uint64_t s2 = 80 + 8 * 4 + (13 * (4 + 25) + 7) / 8;
         for (std::uint64_t i = s2; i < h - 4; ++i) f[i] = i == s2 ? 0x3F : 0xFF;
         tbtool::FixHeaderChecksum(f);
       }},
      {"code lengths run into the checksum", ERR_CODE_LENGTHS,
       [](auto& f) {
         // Codes A and B, but not one of the 1024 lengths before the header ends.
         tbtool::BitWriter w;
         w.PutBit(0);
         std::vector<std::uint8_t> small(128, 0);
         small[1] = small[32] = small[64 + 41] = 1;
         tbtool::PutSmallList(w, small, 5);
         tbtool::CompressOptions o;
         o.stream2_override = &w;
         f = tbtool::CompressTable(tbfiles::TableLikeBytes(3 * 8192 + 17, 15), o);
       }},
      {"code lengths not a prefix code", ERR_BLOCK_CODE,
       [](auto& f) {
         // Three lengths of 1.
         auto three = RunToTheEnd(3, 476);
         tbtool::CompressOptions o;
         o.stream2_override = &three;
         f = tbtool::CompressTable(tbfiles::TableLikeBytes(3 * 8192 + 17, 15), o);
       }},
  };
  for (const HeaderFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    auto bytes = good;
    fault.spoil(bytes);
    detail::fail_allocation_countdown = fault.fail_allocation;
    EXPECT_EQ(ReadHeader(bytes), fault.code);
    EXPECT_EQ(index_, nullptr);
    detail::fail_allocation_countdown = 0;
  }
  // No place for the result.
  File f = Write(good);
  EXPECT_EQ(ReadCompressedHeader(f.get(), nullptr), ERR_HEADER_NO_RESULT);
  // The unspoiled file is fine.
  EXPECT_EQ(ReadHeader(good), 0);
  EXPECT_FALSE(index_->foreign_banner);
  // Our own banner does not need the blocks to end at the end of the file.
  auto longer = good;
  longer.push_back(0);
  EXPECT_EQ(ReadHeader(longer), 0);
}

// A file of ours under another banner reads the same values, block by block, whether it is small
// (every block checked) or large (a spread of blocks checked).
TEST_F(CompressedFileTest, AnotherBannerIsALabelOnly) {
  for (const std::size_t size : {std::size_t{3 * 8192 + 17}, std::size_t{200 * 8192 + 5}}) {
    SCOPED_TRACE(size);
    const auto table = tbfiles::TableLikeBytes(size, 21);
    auto file = tbtool::CompressTable(table);
    std::memcpy(file.data(), "Another program's endgame table banner line, padded to 64 byte\r\n", 64);
    tbtool::FixHeaderChecksum(file);
    ASSERT_EQ(ReadHeader(file), 0);
    EXPECT_TRUE(index_->foreign_banner);
    File f = Write(file);
    EXPECT_EQ(DecodeAll(f.get()), table);
    // A damaged block among those checked refuses the whole file.
    const std::uint32_t h = tbtool::GetBig32(file, 64);
    file[h + 3] ^= 0x01;
    EXPECT_EQ(ReadHeader(file), ERR_FOREIGN_FILE);
    EXPECT_EQ(index_, nullptr);
  }
}

TEST_F(CompressedFileTest, BlockErrors) {
  const auto table = tbfiles::TableLikeBytes(3 * 8192 + 17, 16);
  const auto good = tbtool::CompressTable(table);
  ASSERT_EQ(ReadHeader(good), 0);
  File f = Write(good);
  std::vector<std::uint8_t> area(CACHE_DATA_BYTES);
  ResetDecodeBuffer(buffer_);
  buffer_->output = area.data();

  EXPECT_EQ(ReadCompressedBlock(index_, buffer_, 4, f.get()), ERR_READ_BLOCK_NUMBER);
  buffer_->tag = 0;
  EXPECT_EQ(ReadCompressedBlock(index_, buffer_, 0, f.get()), ERR_READ_BLOCK_TAG);
  EXPECT_EQ(DecompressBlock(8192, index_, buffer_), ERR_DECOMPRESS_TAG);
  ResetDecodeBuffer(buffer_);
  buffer_->output = area.data();

  // A seek on a pipe fails.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  File pipe_end(::fdopen(fds[0], "rb"));
  ::close(fds[1]);
  EXPECT_EQ(ReadCompressedBlock(index_, buffer_, 0, pipe_end.get()), ERR_READ_BLOCK_SEEK);

  // A file that lost its last bytes after its header was read.
  auto cut = good;
  cut.resize(cut.size() - 5);
  File short_file = Write(cut, "cut.emd");
  EXPECT_EQ(ReadCompressedBlock(index_, buffer_, 3, short_file.get()), ERR_READ_BLOCK_SHORT);

  ASSERT_EQ(ReadCompressedBlock(index_, buffer_, 3, f.get()), 0);
  EXPECT_EQ(DecompressBlock(0, index_, buffer_), ERR_DECOMPRESS_SIZE);
  EXPECT_EQ(DecompressBlock(18, index_, buffer_), ERR_DECOMPRESS_SIZE);  // the last block has 17
  EXPECT_EQ(DecompressBlock(17, index_, buffer_), 0);

  // Blocks larger than the buffers (a file of 16384-byte blocks).
  tbtool::CompressOptions big;
  big.block_bits = 14;
  ASSERT_EQ(ReadHeader(tbtool::CompressTable(tbfiles::TableLikeBytes(20000, 17), big)), 0);
  EXPECT_EQ(index_->block_size, 16384u);
  File big_file(std::fopen((dir_ + "/t.emd").c_str(), "rb"));
  EXPECT_EQ(ReadCompressedBlock(index_, buffer_, 0, big_file.get()), ERR_READ_BLOCK_TOO_LARGE);
}

TEST_F(CompressedFileTest, DamagedBlocksAreRefused) {
  std::vector<std::uint8_t> area(CACHE_DATA_BYTES);
  auto decode_first = [&](const std::vector<std::uint8_t>& bytes) {
    EXPECT_EQ(ReadHeader(bytes), 0);
    File f = Write(bytes);
    ResetDecodeBuffer(buffer_);
    buffer_->output = area.data();
    EXPECT_EQ(ReadCompressedBlock(index_, buffer_, 0, f.get()), 0);
    return DecompressBlock(buffer_->size, index_, buffer_);
  };
  // A copy whose distance reaches before the start of the block.
  auto runs = tbtool::CompressTable(std::vector<std::uint8_t>(8192, 'a'));
  ASSERT_EQ(decode_first(runs), 0);
  PatchBits(runs, Stream1Field(runs, 1 + 1 + 0), 5000, 13);  // distance slot 0 (was 1)
  tbtool::FixHeaderChecksum(runs);
  EXPECT_EQ(decode_first(runs), ERR_BLOCK_DAMAGED);
  // A bit stream that runs past its stored length: block 0 claims 2 bytes.
  auto table = tbfiles::TableLikeBytes(8192, 18);
  auto cut = tbtool::CompressTable(table);
  PatchBits(cut, Stream1Field(cut, 0), 2, 13);
  tbtool::FixHeaderChecksum(cut);
  EXPECT_EQ(decode_first(cut), ERR_BLOCK_DAMAGED);
}

TEST(TableDecodeBuffers, AllocateAndReset) {
  std::uint64_t before = egtb_memory_bytes;
  DecodeBuffer* b = nullptr;
  ASSERT_EQ(AllocateDecodeBuffer(&b), 0);
  EXPECT_EQ(egtb_memory_bytes - before, 8256u);
  EXPECT_EQ(b->tag, DECODE_BUFFER_TAG);
  EXPECT_EQ(b->block, -1);
  EXPECT_EQ(b->size, -1);
  EXPECT_EQ(b->stored, -1);
  EXPECT_EQ(b->input, b->input_area);
  FreeDecodeBuffer(b);
  EXPECT_EQ(AllocateDecodeBuffer(nullptr), ERR_ALLOCATE_NO_RESULT);
  detail::fail_allocation_countdown = 1;
  b = reinterpret_cast<DecodeBuffer*>(&before);
  EXPECT_EQ(AllocateDecodeBuffer(&b), ERR_ALLOCATE_MEMORY);
  EXPECT_EQ(b, nullptr);
  detail::fail_allocation_countdown = 0;
  EXPECT_EQ(ResetDecodeBuffer(nullptr), ERR_RESET_NO_BUFFER);
}

}  // namespace
