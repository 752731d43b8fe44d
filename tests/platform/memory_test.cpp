#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

// The access rights the process's map shows for the page holding the address ("rw-p", "---p"),
// or "" when nothing is mapped there.
std::string RightsAt(const void* address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  uintptr_t where = reinterpret_cast<uintptr_t>(address);
  while (std::getline(maps, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    char rights[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &start, &end, rights) != 3) continue;
    if (where >= start && where < end) return rights;
  }
  return "";
}

TEST(LargeMemory, ReserveCommitsOnlyWhatIsAskedAndReleaseUnmaps) {
  const size_t page = platform::PageSize();
  ASSERT_GE(page, 4096u);
  ASSERT_EQ(page & (page - 1), 0u);
  const size_t bytes = 64 * page + 5;  // not a whole number of pages
  char* region = static_cast<char*>(platform::ReserveMemory(bytes));
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % page, 0u);
  EXPECT_EQ(RightsAt(region), "---p");
  EXPECT_EQ(RightsAt(region + bytes - 1), "---p");

  // An unaligned range commits every page it touches, the partial last page included.
  ASSERT_TRUE(platform::CommitMemory(region + 10 * page + 100, 2 * page));
  EXPECT_EQ(RightsAt(region + 10 * page), "rw-p");
  EXPECT_EQ(RightsAt(region + 12 * page + 99), "rw-p");
  EXPECT_EQ(RightsAt(region + 13 * page), "---p");
  EXPECT_EQ(RightsAt(region + 9 * page), "---p");
  ASSERT_TRUE(platform::CommitMemory(region + 64 * page, 5));
  region[bytes - 1] = 7;
  for (size_t i = 10 * page; i < 13 * page; i++) ASSERT_EQ(region[i], 0) << i;
  region[10 * page] = 1;
  region[13 * page - 1] = 2;

  platform::ReleaseMemory(region);
  EXPECT_EQ(RightsAt(region), "");
  EXPECT_EQ(RightsAt(region + 10 * page), "");
  EXPECT_EQ(RightsAt(region - 1), "");  // the bookkeeping page went back too
}

TEST(LargeMemory, NodeCommitPlacesOrFallsBackButAlwaysCommits) {
  const size_t page = platform::PageSize();
  const int kNodes = 3;  // more nodes than most machines have: placement may be refused
  char* region = static_cast<char*>(platform::ReserveMemory(12 * page));
  ASSERT_NE(region, nullptr);
  // Page by page, round robin over the nodes, as large tables are spread.
  for (int i = 0; i < 12; i++) ASSERT_TRUE(platform::CommitMemoryOnNode(region + i * page, page, i % kNodes));
  for (size_t i = 0; i < 12 * page; i++) ASSERT_EQ(region[i], 0) << i;
  for (size_t i = 0; i < 12 * page; i++) region[i] = static_cast<char>(i);
  EXPECT_TRUE(platform::CommitMemoryOnNode(region, page, -1));  // no node: plain commit
  EXPECT_TRUE(platform::CommitMemoryOnNode(region, page, platform::kMaxNumaNodes));
  EXPECT_EQ(region[page + 1], static_cast<char>(page + 1));  // committing again keeps the data
  platform::ReleaseMemory(region);
}

TEST(LargeMemory, AllocateGivesZeroedWritableMemory) {
  const size_t bytes = 3 * platform::PageSize() + 17;
  unsigned char* block = static_cast<unsigned char*>(platform::AllocateMemory(bytes));
  ASSERT_NE(block, nullptr);
  for (size_t i = 0; i < bytes; i++) ASSERT_EQ(block[i], 0) << i;
  for (size_t i = 0; i < bytes; i++) block[i] = 0xa5;
  EXPECT_EQ(block[bytes - 1], 0xa5);
  platform::ReleaseMemory(block);
}

TEST(LargeMemory, ImpossibleSizesGiveNullNotAnExit) {
  EXPECT_EQ(platform::ReserveMemory(0), nullptr);
  EXPECT_EQ(platform::ReserveMemory(SIZE_MAX), nullptr);
  EXPECT_EQ(platform::ReserveMemory(SIZE_MAX - platform::PageSize()), nullptr);
  EXPECT_EQ(platform::ReserveMemory(size_t{1} << 62), nullptr);  // beyond any address space
  EXPECT_EQ(platform::AllocateMemory(size_t{1} << 62), nullptr);
  EXPECT_FALSE(platform::CommitMemory(nullptr, 10));
  platform::ReleaseMemory(nullptr);
}

TEST(LargeMemory, MoreThanTheMachineHoldsIsRefusedAtOnce) {
  // An address space of 2^36 bytes can be mapped, but no table of that size could ever be used here:
  // it must be refused while the caller can still go on without it.
  const long pages = sysconf(_SC_PHYS_PAGES);
  ASSERT_GT(pages, 0);
  const size_t physical = static_cast<size_t>(pages) * platform::PageSize();
  EXPECT_EQ(platform::ReserveMemory(physical), nullptr);
  EXPECT_EQ(platform::ReserveMemory(physical * 4), nullptr);
  void* small = platform::ReserveMemory(physical / 64);
  EXPECT_NE(small, nullptr);
  platform::ReleaseMemory(small);
}

}  // namespace
