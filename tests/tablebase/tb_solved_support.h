// Solved test tables: the three-man classes are solved once per test process (in milliseconds);
// larger classes are solved by the tests that need them. Files go to a scratch folder of the
// process, and helpers register them, give the cache memory and probe positions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "support/board_support.h"
#include "tablebase/tablebase.h"
#include "tests/tools/tb_solver.h"

namespace tbsolved {

inline bool SlowTestsEnabled() {
  const char* v = std::getenv("TALVEK_SLOW_TESTS");
  return v != nullptr && v[0] == '1';
}

// Solved classes of this process, by name. Solving a class solves what its captures and promotions
// need first (the classes that are not at hand stay bounded).
inline std::map<std::string, std::unique_ptr<tbtool::SolvedClass>>& Solved() {
  static std::map<std::string, std::unique_ptr<tbtool::SolvedClass>> solved;
  return solved;
}

inline int RowOf(const std::string& name) {
  for (int r = 1; r < tablebase::TB_ROWS; ++r) {
    if (name == tablebase::table_descriptors[r].class_name) return r;
  }
  return 0;
}

inline const std::vector<std::string>& Needs(const std::string& name) {
  static const std::map<std::string, std::vector<std::string>> needs = {
      {"kpk", {"kqk", "krk", "kbk", "knk"}}, {"kqkr", {"kqk", "krk"}}, {"kbnk", {"kbk", "knk"}},
      {"kpkp", {"kpk"}}};
  static const std::vector<std::string> none;
  auto it = needs.find(name);
  return it == needs.end() ? none : it->second;
}

inline const tbtool::SolvedClass& Solve(const std::string& name) {
  auto& solved = Solved();
  auto it = solved.find(name);
  if (it != solved.end()) return *it->second;
  testsupport::GameBlock();
  std::vector<const tbtool::SolvedClass*> subs;
  for (const std::string& need : Needs(name)) subs.push_back(&Solve(need));
  auto c = std::make_unique<tbtool::SolvedClass>();
  std::string error;
  bool ok = tbtool::SolveClass(RowOf(name), subs, c.get(), &error);
  EXPECT_TRUE(ok) << name << ": " << error;
  const tbtool::SolvedClass& result = *c;
  solved[name] = std::move(c);
  return result;
}

// The process's folder of solved table files.
inline const std::string& TableFolder() {
  static const std::string folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("talvek-tbsolved-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return folder;
}

// Writes the classes' files (plain or compressed) into a folder of the table folder and answers it.
inline std::string WriteFolder(const std::string& sub, const std::vector<std::string>& classes, bool compressed) {
  std::string folder = TableFolder() + "/" + sub;
  std::filesystem::create_directories(folder);
  for (const std::string& name : classes) {
    EXPECT_TRUE(tbtool::WriteClassFiles(Solve(name), folder, compressed)) << name;
  }
  return folder;
}

// Registers the folder list and gives the cache the memory (owned by the returned vector).
inline int RegisterAndCache(const std::string& list, std::vector<std::uint8_t>* memory, int nodes = 64) {
  int men = tablebase::OpenTablebases(list.c_str());
  memory->assign(std::size_t(nodes) * tablebase::CACHE_NODE_BYTES, 0);
  tablebase::SetTablebaseCache(memory->data(), memory->size());
  return men;
}

// Drops every registration and the cache; leaves the process as the other tests expect it.
inline void ReleaseAll() {
  tablebase::SetTablebaseCache(nullptr, 0);
  tablebase::OpenTablebases(nullptr);
}

// The score of a probe as (outcome, plies): a win in p plies is WIN - p, a loss -WIN + p, a draw 0,
// as the solver counts. draw_value must be 0 on both sides.
inline int SolverValueOfScore(int score) {
  if (score > 32468) return tbtool::WIN - (32767 - score);
  if (score < -32468) return -tbtool::WIN + (score + 32768);
  return 0;
}

}  // namespace tbsolved
