// The tablebase commands with solved test tables: registration through "tbpath" and "egtb", the
// table line of "egtb", the men limit, the cache size, and refusal while a search runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/console_support.h"
#include "tests/tablebase/tb_solved_support.h"

namespace {

using testsupport::RunCaptured;

class TablebaseCommands : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    folder_ = tbsolved::WriteFolder("console", {"kqk", "krk"}, false);
  }
  void TearDown() override {
    tbsolved::ReleaseAll();
    std::free(tablebase::egtb_cache);
    tablebase::egtb_cache = nullptr;
    tablebase::egtb_cache_size = 1048576;
    tablebase::egtb_enabled = 0;
    search::egtb_max_pieces = 0;
    std::snprintf(console::tb_path, sizeof console::tb_path, "./TB");
    ConsoleTest::TearDown();
  }
  std::string folder_;
};

TEST_F(TablebaseCommands, RegistrationThroughEgtbAndTbpath) {
  // An empty folder: nothing found, nothing enabled.
  RunCaptured("tbpath " + tbsolved::TableFolder() + "/none");
  EXPECT_EQ(search::egtb_max_pieces, 0);
  EXPECT_EQ(tablebase::egtb_enabled, 0);
  std::string out = RunCaptured("egtb");
  EXPECT_NE(out.find("EGTB access enabled"), std::string::npos) << out;
  EXPECT_NE(out.find("0 piece tablebase files found"), std::string::npos) << out;
  EXPECT_EQ(tablebase::egtb_enabled, 0);

  // The folder of the tables: "tbpath" registers and enables at once.
  out = RunCaptured("tbpath " + folder_);
  EXPECT_NE(out.find("3 piece tablebase files found"), std::string::npos) << out;
  EXPECT_EQ(search::egtb_max_pieces, 3);
  EXPECT_EQ(tablebase::egtb_enabled, 1);
  ASSERT_NE(tablebase::egtb_cache, nullptr);
  EXPECT_GT(tablebase::cache_block_count, 0);

  // "egtb <n>" limits the men, never above five; a negative count is refused.
  const struct {
    const char* line;
    int pieces;
  } limits[] = {{"egtb 2", 2}, {"egtb 9", 5}, {"egtb -3", 5}, {"egtb 3", 3}};
  for (const auto& c : limits) {
    RunCaptured(c.line);
    EXPECT_EQ(search::egtb_max_pieces, c.pieces) << c.line;
  }
}

TEST_F(TablebaseCommands, EgtbShowsTheLineOfTheGamePositionAndLeavesItAlone) {
  RunCaptured("tbpath " + folder_);
  ASSERT_EQ(testsupport::RunLine("setboard 8/8/8/8/8/1K6/7Q/k7 w"), 1);
  const std::uint64_t key = block_->position.hash_key;
  const std::string out = RunCaptured("egtb");
  // Kb3 Qh2 vs Ka1: the line of best play ends in mate.
  ASSERT_FALSE(out.empty());
  std::string last = out.substr(0, out.find_last_not_of("\n ") + 1);
  EXPECT_EQ(last.back(), '#') << out;
  EXPECT_EQ(block_->position.hash_key, key);
  EXPECT_EQ(board::wtm, 1);
}

TEST_F(TablebaseCommands, CacheSizesAndRefusalWhileSearching) {
  const struct {
    const char* line;
    std::uint64_t bytes;
    bool fallback;
  } cases[] = {{"cache 2M", 2u << 20, false},
               {"cache 64k", 64u << 10, false},
               {"cache 0", 1048576, true},
               {"cache 99999999999999M", 1048576, false}};
  for (const auto& c : cases) {
    const std::string out = RunCaptured(c.line);
    EXPECT_EQ(tablebase::egtb_cache_size, c.bytes) << c.line;
    EXPECT_NE(tablebase::egtb_cache, nullptr) << c.line;
    EXPECT_EQ(out.find("unable to malloc") != std::string::npos, c.fallback) << c.line << ": " << out;
    // A size no machine could hold is refused before the cache is touched.
    EXPECT_EQ(out.find("EGTB cache memory = ") != std::string::npos, out.find("out of range") == std::string::npos) << out;
  }
  EXPECT_EQ(RunCaptured("cache").rfind("usage:  cache <size>", 0), 0u);

  // While a search runs, the cache, the registration and the table line are left alone.
  RunCaptured("tbpath " + folder_);
  std::uint8_t* cache = tablebase::egtb_cache;
  search::is_pondering = 1;
  for (const char* line : {"cache 4M", "egtb", "tbpath /nowhere"}) {
    int result = 0;
    RunCaptured(line, &result);
    EXPECT_EQ(result, 2) << line;
  }
  int result = 0;
  RunCaptured("egtb 2", &result);
  EXPECT_EQ(result, 1);
  search::is_pondering = 0;
  EXPECT_EQ(tablebase::egtb_cache, cache);
  EXPECT_EQ(search::egtb_max_pieces, 2);
  EXPECT_EQ(std::string(console::tb_path), folder_);
}

}  // namespace
