// The Windows side of the settings reader: the system's private-profile service, which looks a
// file name without a folder up in the Windows folder (where hosts keep their settings), not in the
// current folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

TEST(WindowsSettings, NameWithoutFolderIsReadFromTheWindowsFolder) {
  char folder[MAX_PATH];
  const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
  ASSERT_GT(length, 0u);
  // On success the length leaves out the terminating zero; when the buffer is too small it is the
  // size needed instead, so a length below the buffer's size means the folder was written whole.
  ASSERT_LT(length, sizeof folder);
  // The process number keeps two runs at the same time apart. Both folders get the same file name,
  // so only the folder decides which text is read.
  const std::string name = "talvek-test-" + std::to_string(GetCurrentProcessId()) + ".ini";
  const std::filesystem::path in_windows = std::filesystem::path(folder) / name;
  const std::filesystem::path here = std::filesystem::current_path() / name;
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // first read. The blanks around the equals sign must not reach the value.
  std::ofstream(in_windows, std::ios::binary) << "[Tablebase]\r\nPath = c:\\tb\\five\r\nCacheSizeKB=4096\r\n";
  std::ofstream(here, std::ios::binary) << "[Tablebase]\r\nPath=c:\\not\\this\\one\r\n";
  EXPECT_EQ(platform::ReadSetting(name, "Tablebase", "Path", "none"), "c:\\tb\\five");
  // Section and key match whatever their case, and a number comes back as text.
  EXPECT_EQ(platform::ReadSetting(name, "tablebase", "cachesizekb", "none"), "4096");
  EXPECT_EQ(platform::ReadSetting(name, "Tablebase", "Missing", "none"), "none");
  // A name with its folder is read from that folder.
  EXPECT_EQ(platform::ReadSetting(here.string(), "Tablebase", "Path", "none"), "c:\\not\\this\\one");
  std::filesystem::remove(in_windows);
  std::filesystem::remove(here);
  // With both files gone, nothing kept from the earlier reads may answer.
  EXPECT_EQ(platform::ReadSetting(name, "Tablebase", "Path", "none"), "none");
}

TEST(WindowsModule, PathNamesThisProgramAndSeparatorsAreBackslashes) {
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(platform::ModulePath(), std::string(program, length));
  EXPECT_EQ(platform::PathSeparator(), '\\');
  EXPECT_TRUE(platform::IsPathSeparator('/'));
  EXPECT_TRUE(platform::FileNamesIgnoreCase());
}

TEST(WindowsMemory, AlignedBlocksAndReservedRegions) {
  for (size_t alignment : {16u, 128u, 4096u}) {
    void* block = platform::AllocateAligned(alignment, 77647);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    static_cast<char*>(block)[77646] = 1;
    platform::ReleaseAligned(block);
  }
  EXPECT_EQ(platform::AllocateAligned(24, 100), nullptr) << "not a power of two";
  // Ten bytes past three pages, so the last byte lies in a fourth page that must be usable too.
  const size_t bytes = 3 * platform::PageSize() + 10;
  char* region = static_cast<char*>(platform::AllocateMemory(bytes));
  ASSERT_NE(region, nullptr);
  // The OR is zero only if both bytes are.
  EXPECT_EQ(region[0] | region[bytes - 1], 0) << "fresh pages read as zero";
  region[bytes - 1] = 5;
  platform::ReleaseMemory(region);
  EXPECT_EQ(platform::ReserveMemory(0), nullptr);
}

}  // namespace
