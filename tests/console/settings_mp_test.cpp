// Hash sizes that the machine cannot give: the multi-threaded build takes its tables from the
// large-block allocator, which refuses a request larger than the physical memory, so the engine
// goes on without the table and says so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/console_support.h"

namespace {

using testsupport::RunCaptured;

class SettingsMp : public testsupport::ConsoleTest {
 protected:
  void TearDown() override {
    search::AllocateTransTable(16);
    eval::AllocatePawnHashTable(15);
    ConsoleTest::TearDown();
  }
};

TEST_F(SettingsMp, ASizeBeyondTheMachineLeavesNoTableAndSaysSo) {
  // The largest tables asked for below are 2^31 buckets (96 GB) and 2^31 pawn entries (48 GB).
  const double physical = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  if (physical >= 40e9) GTEST_SKIP() << "this machine could give the memory";
  const struct {
    const char* line;
    bool pawns;
    const char* report;
  } cases[] = {
      // 2^40 bytes: wrapped to 32 bits it would be 0 and answer with the minimum-size error.
      {"hash 1048576M", false, "hash table memory =     0 bytes.\n"},
      {"hash 16777216M", false, "hash table memory =     0 bytes.\n"},
      {"hashp 1048576M", true, "pawn hash table memory =     0 bytes.\n"},
  };
  for (const auto& c : cases) {
    search::AllocateTransTable(16);
    eval::AllocatePawnHashTable(15);
    int result = 0;
    const std::string out = RunCaptured(c.line, &result);
    EXPECT_EQ(result, 1) << c.line;
    EXPECT_EQ(out, std::string("malloc() failed, not enough memory.\n") + c.report) << c.line;
    if (c.pawns) {
      EXPECT_EQ(eval::pawn_hash_table, nullptr) << c.line;
      EXPECT_EQ(eval::pawn_hash_entries, 0u) << c.line;
      EXPECT_NE(search::trans_table, nullptr) << c.line;
    } else {
      EXPECT_EQ(search::trans_table, nullptr) << c.line;
      EXPECT_EQ(search::trans_table_buckets, 0u) << c.line;
      EXPECT_EQ(search::trans_table_log2, 0) << c.line;
      EXPECT_NE(eval::pawn_hash_table, nullptr) << c.line;
    }
    // Still running: the report shows the missing table and a size it can give brings one back.
    EXPECT_EQ(RunCaptured(c.pawns ? "hashp" : "hash"), c.report) << c.line;
    RunCaptured(c.pawns ? "hashp 1M" : "hash 1M");
    EXPECT_NE(c.pawns ? static_cast<const void*>(eval::pawn_hash_table) : static_cast<const void*>(search::trans_table),
              nullptr)
        << c.line;
  }
}

}  // namespace
