// The hash table sizes as the console programs take them: from the start-up file, and a size the
// machine cannot give, after which the program plays on without the tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine_process.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

std::unique_ptr<Process> Start(const TempFolder& folder, const char* program) {
  auto environment = e2e::FolderEnvironment(folder);
  // A sanitizer build would end the program at the refused request instead of letting the heap say
  // no, which is what the program is built to answer.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  environment["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + (sanitizer ? ":" : "") +
                                "allocator_may_return_null=1";
  return std::make_unique<Process>(std::vector<std::string>{program}, folder.path(), environment);
}

TEST(HashTables, SizesFromTheStartupFileStand) {
  for (const char* program : {e2e::SingleProgram(), e2e::MultiProgram()}) {
    TempFolder folder;
    folder.Write("talvek.rc", "hash 96K\nhashp=48k\n");
    auto engine = Start(folder, program);
    engine->SendLine("hash");
    EXPECT_NE(engine->WaitFor("hash table memory ="), "<timeout>");
    engine->SendLine("hashp");
    engine->WaitFor("pawn hash table memory =");
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(), 0) << program;
    const std::string out = engine->output();
    // The file's lines, then the two shows: each size twice, and nothing else.
    int shown = 0, pawn_shown = 0;
    for (const std::string& line : engine->Lines()) {
      if (line.find("hash table memory =   96K bytes.") != std::string::npos && line.find("pawn") == std::string::npos)
        ++shown;
      if (line.find("pawn hash table memory =   48K bytes.") != std::string::npos) ++pawn_shown;
    }
    EXPECT_EQ(shown, 2) << program << ":\n" << out;
    EXPECT_EQ(pawn_shown, 2) << program << ":\n" << out;
  }
}

TEST(HashTables, ASizeBeyondTheMachineLeavesTheProgramPlayingWithoutTables) {
  // 2^31 buckets (96 GB) and 2^31 pawn entries (48 GB); the heap of the single build is refused
  // such a request only where the system does not promise every request.
  const double physical = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
  int mode = 0;
  overcommit >> mode;
  if (physical >= 40e9 || mode == 1) GTEST_SKIP() << "this machine could be asked for the memory";
  for (const char* program : {e2e::SingleProgram(), e2e::MultiProgram()}) {
    TempFolder folder;
    auto engine = Start(folder, program);
    engine->SendLine("hash 1048576M");
    engine->WaitFor("malloc() failed, not enough memory.");
    engine->WaitFor("hash table memory =     0 bytes.");
    engine->SendLine("hashp 1048576M");
    engine->WaitFor("malloc() failed, not enough memory.");
    engine->WaitFor("pawn hash table memory =     0 bytes.");
    engine->SendLine("sd 4");
    engine->SendLine("go");
    EXPECT_TRUE(engine->WaitForText("Black(1): ")) << program;
    engine->SendLine("e5");
    // The engine answers with its second move.
    EXPECT_TRUE(engine->WaitForText("Black(2): ")) << program;
    engine->SendLine("hash 1M");
    engine->WaitFor("hash table memory =  768K bytes.");
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(), 0) << program;
  }
}

}  // namespace
