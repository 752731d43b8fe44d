// Registration: the file names and their variants, split parts, symmetric classes, the folder list,
// the result by men, the material trie, and the refusal of broken files with their messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tablebase/tablebase.h"
#include "tests/tablebase/tb_files_test_support.h"
#include "tests/tools/tb_compressor.h"

namespace {

namespace fs = std::filesystem;
using namespace tablebase;

int Row(const char* name) {
  for (int r = 1; r < TB_ROWS; ++r) {
    if (std::strcmp(table_descriptors[r].class_name, name) == 0) return r;
  }
  return 0;
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tbfiles::ScratchDir(std::string("reg-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    registration_failure_exits = 0;
  }
  void TearDown() override {
    registration_failure_exits = 1;
    detail::fail_allocation_countdown = 0;
    SetTablebaseCache(nullptr, 0);
    OpenTablebases(nullptr);
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // A plain file of the given length (sparse: nothing is written).
  void Plain(const std::string& name, std::uint64_t length) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::FILE* f = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    fs::resize_file(Path(name), length);
  }
  void Compressed(const std::string& name, std::uint64_t length, const tbtool::CompressOptions& options = {}) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::vector<std::uint8_t> table(length, 0);
    ASSERT_TRUE(tbtool::WriteFile(Path(name), tbtool::CompressTable(table, options)));
  }
  const char* Registered(const char* name, int side, int part = 0) {
    return table_files[Row(name)].file_path[side][part];
  }
  std::string dir_;
};

TEST_F(Registration, NamesAndTheirVariants) {
  const int kqk = Row("kqk");
  const std::uint64_t w = table_descriptors[kqk].positions[0], b = table_descriptors[kqk].positions[1];
  const struct {
    const char* file;
    bool compressed;
    int side;
    bool found;
  } cases[] = {
      {"kqk.nbw", false, 0, true},     {"kqk.nbb", false, 1, true},     {"kqk.nbw.emd", true, 0, true},
      {"kqk_nbb.emd", true, 1, true},  {"kqk_nbw_emd", true, 0, true},  {"kqknbb.emd", true, 1, true},
      {"kqk.NBW", false, 0, false},    {"kqk.nbw.gz", true, 0, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::uint64_t length = c.side == 0 ? w : b;
    if (c.compressed) Compressed(c.file, length);
    else Plain(c.file, length);
    EXPECT_EQ(OpenTablebases(dir_.c_str()), c.found ? 3 : 0) << c.file;
    const char* path = Registered("kqk", c.side);
    if (c.found) {
      ASSERT_NE(path, nullptr) << c.file;
      EXPECT_EQ(std::string(path), Path(c.file));
      EXPECT_EQ(table_files[kqk].block_index[c.side][0] != nullptr, c.compressed) << c.file;
    } else {
      EXPECT_EQ(path, nullptr) << c.file;
    }
  }
  // The short form is tried only for rows up to 110: kqqqk (row 145) is not found under it.
  fs::remove_all(dir_);
  Plain("kqqqknbw.emd", 0);
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 0);
  // The plain file comes first, then the compressed names in their order.
  Plain("kqk.nbw", w);
  Compressed("kqk.nbw.emd", w);
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 3);
  EXPECT_EQ(std::string(Registered("kqk", 0)), Path("kqk.nbw"));
}

TEST_F(Registration, ResultByLargestClass) {
  const struct {
    const char* name;
    int men;
  } cases[] = {{"kpk", 3}, {"kqkr", 4}, {"kqqqk", 5}, {"kppkpp", 6}};
  std::string files;
  for (const auto& c : cases) {
    // kppkpp has two-byte entries: a plain file of it is not measured.
    Plain(std::string(c.name) + ".nbw", c.men == 6 ? 0 : table_descriptors[Row(c.name)].positions[0]);
    EXPECT_EQ(OpenTablebases(dir_.c_str()), c.men) << c.name;
  }
  EXPECT_EQ(OpenTablebases(nullptr), 0);
  EXPECT_EQ(Registered("kpk", 0), nullptr);
}

TEST_F(Registration, SplitParts) {
  // krnkbn: split, two-byte entries; plain parts are not measured.
  const int row = Row("krnkbn");
  ASSERT_NE(table_descriptors[row].flags & TB_SPLIT, 0u);
  const std::uint64_t parts = table_descriptors[row].positions[0] * 2 / (std::uint64_t{1} << 31) + 1;
  ASSERT_GE(parts, 3u);
  Plain("krnkbn.1.nbw", 0);
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 0) << "part 1 without part 0";
  Plain("krnkbn.0.nbw", 0);
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 6);
  EXPECT_NE(Registered("krnkbn", 0, 0), nullptr);
  EXPECT_NE(Registered("krnkbn", 0, 1), nullptr);
  EXPECT_EQ(Registered("krnkbn", 0, 2), nullptr);
  // Part 3 after a missing part 2 is not registered: the parts stop at the first gap.
  Plain("krnkbn.3.nbw", 0);
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 6);
  EXPECT_EQ(Registered("krnkbn", 0, 3), nullptr);
  // Split parts have no underscore variants.
  fs::remove_all(dir_);
  Plain("krnkbn_0_nbw.emd", 0);
  Plain("krnkbn.0_nbw.emd", 0);
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 0);
}

TEST_F(Registration, SymmetricClassReadsOnlyItsWhiteToMoveFile) {
  const int row = Row("krkr");
  Compressed("krkr.nbw.emd", table_descriptors[row].positions[0]);
  // A broken black-to-move file would stop the registration if it were opened.
  Plain("krkr.nbb", 5);
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 4);
  EXPECT_NE(Registered("krkr", 0), nullptr);
  EXPECT_EQ(Registered("krkr", 1), nullptr);
  EXPECT_EQ(registration_failed, 0);
}

TEST_F(Registration, FolderList) {
  const std::uint64_t w = table_descriptors[Row("kqk")].positions[0];
  Plain("first/kqk.nbw", w);
  Plain("second/kqk.nbw", w);
  Plain("second/krk.nbw", table_descriptors[Row("krk")].positions[0]);
  std::string list = dir_ + "/missing;" + dir_ + "/first," + dir_ + "/second";
  EXPECT_EQ(OpenTablebases(list.c_str()), 3);
  EXPECT_EQ(std::string(Registered("kqk", 0)), Path("first/kqk.nbw"));
  EXPECT_EQ(std::string(Registered("krk", 0)), Path("second/krk.nbw"));
  // A folder ending in a separator gets no second one.
  list = dir_ + "/first/";
  EXPECT_EQ(OpenTablebases(list.c_str()), 3);
  EXPECT_EQ(std::string(Registered("kqk", 0)), Path("first/kqk.nbw"));

  // Empty entries are the current folder, with no separator before the name.
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir((dir_ + "/second").c_str()), 0);
  for (const char* empty : {"", ";", "/nowhere;"}) {
    EXPECT_EQ(OpenTablebases(empty), 3) << "'" << empty << "'";
    ASSERT_NE(Registered("kqk", 0), nullptr);
    EXPECT_EQ(std::string(Registered("kqk", 0)), "kqk.nbw");
  }
  ASSERT_EQ(::chdir(saved), 0);
}

TEST_F(Registration, DriveThatIsNotThereIsCheckedOnce) {
  std::string list = "q:/tb;q:/other";
  EXPECT_EQ(OpenTablebases(list.c_str()), 0);
  EXPECT_EQ(drive_not_ready['q' - 'a'], 1);
  EXPECT_EQ(drive_checked['q' - 'a'], 0);
  // The next registration checks again.
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 0);
  EXPECT_EQ(drive_not_ready['q' - 'a'], 0);
}

TEST_F(Registration, MaterialTrie) {
  Plain("kpkp.nbw", table_descriptors[Row("kpkp")].positions[0]);
  Plain("kqk.nbb", table_descriptors[Row("kqk")].positions[1]);
  Plain("knkn.nbw", table_descriptors[Row("knkn")].positions[0]);
  ASSERT_EQ(OpenTablebases(dir_.c_str()), 4);
  const struct {
    int counts[SIGNATURE_COUNTS];
    int id;
  } cases[] = {
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, -6},  // both halves equal: the second store wins
      {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 5},   {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, -5},
      {{0, 1, 0, 0, 0, 0, 1, 0, 0, 0}, 8},   // symmetric: stored once
      {{0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // knnk: never registered
      {{4, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},   // seven men
      {{0, 0, 0, 0, 5, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindTableIdByMaterial(c.counts), c.id);
  int signature[SIGNATURE_COUNTS];
  ComputeClassSignature("kqqpkq", signature);
  const int expected[SIGNATURE_COUNTS] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<int>(signature, signature + 10), std::vector<int>(expected, expected + 10));
}

// Broken and foreign files: the message, that table left out, and the registration going on with
// the others.
TEST_F(Registration, BrokenFilesAreRefusedWithTheirMessage) {
  const std::uint64_t w = table_descriptors[Row("kqk")].positions[0];
  struct Case {
    const char* file;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  std::vector<std::uint8_t> good = tbtool::CompressTable(std::vector<std::uint8_t>(w, 0));
  std::vector<std::uint8_t> banner = good;
  banner[3] ^= 1;
  std::vector<std::uint8_t> format = good;
  format[79] ^= 1;
  tbtool::FixHeaderChecksum(format);
  // Another banner with a consistent header, and bytes after the last block.
  std::vector<std::uint8_t> foreign_tail = good;
  foreign_tail[3] ^= 1;
  tbtool::FixHeaderChecksum(foreign_tail);
  foreign_tail.push_back(0);
  // Not a table file at all.
  std::vector<std::uint8_t> text(5000, 'x');
  tbtool::CompressOptions small_blocks;
  small_blocks.block_bits = 12;
  const std::string emd = Path("kqk.nbw.emd");
  std::vector<Case> cases = {
      {"kqk.nbw", std::vector<std::uint8_t>(w - 1, 0), "*** " + Path("kqk.nbw") + " corrupted 25629 25629 25628\n"},
      {"kqk.nbw.emd", banner, "*** Unable to read " + emd + " - file broken\n"},
      {"kqk.nbw.emd", foreign_tail, "*** Unable to read " + emd + " - file broken\n"},
      {"kqk.nbw.emd", text, "*** Unable to read " + emd + " - file broken\n"},
      {"kqk.nbw.emd", format, "*** Unable to read " + emd + " - file broken\n"},
      {"kqk.nbw.emd", std::vector<std::uint8_t>(good.begin(), good.begin() + 100),
       "*** Unable to read " + emd + " - read error\n"},
      {"kqk.nbw.emd", tbtool::CompressTable(std::vector<std::uint8_t>(w, 0), small_blocks),
       "*** " + emd + ": Unsupported block size 4096\n"},
      {"kqk.nbw.emd", tbtool::CompressTable(std::vector<std::uint8_t>(w + 1, 0)),
       "*** " + emd + " corrupted 25629 25629 25630\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The good tables before and after the broken one stay registered.
    Plain("kpk.nbw", table_descriptors[Row("kpk")].positions[0]);
    Plain("krk.nbw", table_descriptors[Row("krk")].positions[0]);
    Plain("kqk.nbb", table_descriptors[Row("kqk")].positions[1]);
    ASSERT_TRUE(tbtool::WriteFile(Path(c.file), c.bytes));
    ::testing::internal::CaptureStdout();
    int result = OpenTablebases(dir_.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 3) << c.message;
    EXPECT_EQ(out, c.message + "table file " + Path(c.file) + " not used\n");
    EXPECT_EQ(registration_failed, 0);
    EXPECT_EQ(foreign_banner_files, 0);
    EXPECT_NE(Registered("kpk", 0), nullptr);
    EXPECT_NE(Registered("krk", 0), nullptr);
    EXPECT_NE(Registered("kqk", 1), nullptr);
    EXPECT_EQ(Registered("kqk", 0), nullptr);
  }
  // A file of ours under another banner is registered, and counted.
  std::vector<std::uint8_t> foreign = good;
  foreign[3] ^= 1;
  tbtool::FixHeaderChecksum(foreign);
  ASSERT_TRUE(tbtool::WriteFile(emd, foreign));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 3);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(Registered("kqk", 0), nullptr);
  EXPECT_EQ(foreign_banner_files, 1);

  // Out of memory while reading the header abandons the registration.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  ASSERT_TRUE(tbtool::WriteFile(Path("kqk.nbw.emd"), good));
  detail::fail_allocation_countdown = 1;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(OpenTablebases(dir_.c_str()), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "*** Unable to read " + Path("kqk.nbw.emd") + " - out of memory\n");
  // And the same file registers once memory is there again, with the decode buffers.
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 3);
  for (DecodeBuffer* buffer : decode_pool) EXPECT_NE(buffer, nullptr);
}

// The console programs go on past a broken file; only an exhausted heap ends them.
TEST_F(Registration, BrokenFileLeavesTheConsoleProgramRunning) {
  Plain("kqk.nbw", 7);
  Plain("kpk.nbw", table_descriptors[Row("kpk")].positions[0]);
  registration_failure_exits = 1;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(OpenTablebases(dir_.c_str()), 3);
  ::testing::internal::GetCapturedStdout();
  fs::remove(Path("kqk.nbw"));
  ASSERT_TRUE(tbtool::WriteFile(Path("kqk.nbw.emd"),
                                tbtool::CompressTable(std::vector<std::uint8_t>(table_descriptors[Row("kqk")].positions[0], 0))));
  EXPECT_EXIT(
      {
        detail::fail_allocation_countdown = 1;
        OpenTablebases(dir_.c_str());
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
