// The console program with solved test tables: "tbpath" registers them, "egtb" shows the table's
// line without touching the game, and a won position is converted, against the table's own best
// defence, in exactly the table's distance to mate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine_process.h"
#include "search/search.h"
#include "tablebase/tablebase.h"
#include "tests/tools/tb_solver.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

int CountOf(const std::string& haystack, const std::string& text) {
  int count = 0;
  for (std::size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1)) ++count;
  return count;
}

const tbtool::SolvedClass& Solved(const char* name) {
  static bool ready = false;
  if (!ready) {
    board::InitializeBoardTables();
    search::AllocateGameBlock();
    ready = true;
  }
  static tbtool::SolvedClass classes[2];
  const int k = std::string(name) == "kqk" ? 0 : 1;
  if (classes[k].row == 0) {
    int row = 0;
    for (int r = 1; r < tablebase::TB_ROWS; ++r)
      if (std::string(name) == tablebase::table_descriptors[r].class_name) row = r;
    std::string error;
    EXPECT_TRUE(tbtool::SolveClass(row, {}, &classes[k], &error)) << name << ": " << error;
  }
  return classes[k];
}

// A position of the class with White (the strong side) to move that wins in exactly moves moves.
std::string WinningFen(const tbtool::SolvedClass& c, int moves) {
  for (std::size_t i = 0; i < c.position[0].size(); ++i) {
    const int v = c.low[0][i];
    if (c.position[0][i] == 0 || v != c.high[0][i] || v <= 0 || (tbtool::Plies(v) + 1) / 2 != moves) continue;
    char squares[64];
    for (char& s : squares) s = 0;
    for (std::size_t man = 0; man < c.letters.size(); ++man) {
      const int sq = (c.position[0][i] >> (6 * man)) & 63;
      const char letter = man == 0 || man == 1 ? 'k' : c.letters[man];
      squares[sq] = c.owner[man] == 0 ? static_cast<char>(letter - 'a' + 'A') : letter;
    }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
      int empty = 0;
      for (int file = 0; file < 8; ++file) {
        const char p = squares[rank * 8 + file];
        if (!p) {
          ++empty;
          continue;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        empty = 0;
        fen += p;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      if (rank) fen += '/';
    }
    return fen + " w - - 0 1";
  }
  return "";
}

// The program with the solved tables of KQK and KRK in the folder TB of its own folder.
std::unique_ptr<Process> StartWithTables(const TempFolder& folder) {
  const std::string tables = folder.File("TB");
  std::filesystem::create_directories(tables);
  for (const char* name : {"kqk", "krk"}) EXPECT_TRUE(tbtool::WriteClassFiles(Solved(name), tables, false)) << name;
  auto engine = std::make_unique<Process>(std::vector<std::string>{e2e::SingleProgram()}, folder.path(),
                                          e2e::FolderEnvironment(folder));
  engine->SendLine("tbpath " + tables);
  const std::string found = engine->WaitFor("tablebase files found");
  EXPECT_NE(found.find("3 piece tablebase files found"), std::string::npos) << found;
  return engine;
}

TEST(TablebasePlay, EgtbShowsTheMatingLineAndLeavesTheGameAlone) {
  TempFolder folder;
  const std::string fen = WinningFen(Solved("kqk"), 6);
  ASSERT_FALSE(fen.empty());
  auto engine = StartWithTables(folder);
  engine->SendLine("setboard " + fen);
  engine->SendLine("egtb");
  const std::string line = engine->WaitForMatch(
      [](const std::string& l) { return !l.empty() && l.back() == '#'; }, "a table line ending in mate");
  engine->SendLine("savepos");
  const std::string position = engine->WaitFor("setboard");
  EXPECT_NE(position.find(fen.substr(0, fen.find(' ')) + " w"), std::string::npos) << position;
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
}

// The engine plays both sides; with the tables each side plays the table's best, so the mate comes
// at the table's distance: after moves moves White has mated with Black to move at move moves.
TEST(TablebasePlay, WonPositionsAreMatedInTheTablesDistance) {
  const struct {
    const char* name;
    int moves;
  } cases[] = {{"kqk", 10}, {"kqk", 7}, {"krk", 16}, {"krk", 9}};
  for (const auto& c : cases) {
    TempFolder folder;
    const std::string fen = WinningFen(Solved(c.name), c.moves);
    ASSERT_FALSE(fen.empty()) << c.name << " " << c.moves;
    auto engine = StartWithTables(folder);
    engine->SendLine("resign 0");
    engine->SendLine("sd 4");
    engine->SendLine("setboard " + fen);
    for (int ply = 0; ply < 2 * c.moves - 1; ++ply) engine->SendLine("go");
    engine->SendLine("savepos");
    const std::string position = engine->WaitFor("setboard");
    EXPECT_NE(engine->output().find("1-0 {White mates}"), std::string::npos) << c.name << " " << fen;
    // The prompt before the position is Black's at the move of the mate.
    EXPECT_EQ(position.substr(0, position.find(':')), "Black(" + std::to_string(c.moves) + ")") << c.name << " "
                                                                                               << fen;
    EXPECT_NE(position.find(" b "), std::string::npos) << position;
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(), 0);
  }
}

// Table files of another program: a file under another banner line whose header, offsets and
// checksums hold together is used (and said so once); a damaged one is refused and the program goes
// on without it.
TEST(TablebasePlay, ForeignTableFilesAreCheckedNotFatal) {
  TempFolder folder;
  const std::string tables = folder.File("TB");
  std::filesystem::create_directories(tables);
  for (int side = 0; side < 2; ++side) {
    std::vector<std::uint8_t> bytes = tbtool::CompressTable(tbtool::TableBytes(Solved("kqk"), side));
    std::memcpy(bytes.data(), "A table file written by some other program, with its own banner\r\n", 64);
    tbtool::FixHeaderChecksum(bytes);
    ASSERT_TRUE(tbtool::WriteFile(tables + (side == 0 ? "/kqk.nbw.emd" : "/kqk.nbb.emd"), bytes));
  }
  std::vector<std::uint8_t> damaged = tbtool::CompressTable(tbtool::TableBytes(Solved("krk"), 0));
  std::memcpy(damaged.data(), "A table file written by some other program, with its own banner\r\n", 64);
  tbtool::FixHeaderChecksum(damaged);
  damaged[damaged.size() - 10] ^= 0x20;
  ASSERT_TRUE(tbtool::WriteFile(tables + "/krk.nbw.emd", damaged));
  ASSERT_TRUE(tbtool::WriteFile(tables + "/krk.nbb.emd", std::vector<std::uint8_t>(3000, 'z')));

  Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
  engine.SendLine("tbpath " + tables);
  const std::string found = engine.WaitFor("tablebase files found");
  EXPECT_NE(found.find("3 piece tablebase files found"), std::string::npos) << found;
  const std::string& out = engine.output();
  EXPECT_NE(out.find("table file " + tables + "/krk.nbw.emd not used"), std::string::npos) << out;
  EXPECT_NE(out.find("table file " + tables + "/krk.nbb.emd not used"), std::string::npos) << out;
  EXPECT_EQ(CountOf(out, "2 compressed table file(s) with another banner line accepted"), 1) << out;
  const std::string fen = WinningFen(Solved("kqk"), 6);
  engine.SendLine("setboard " + fen);
  engine.SendLine("egtb");
  engine.WaitForMatch([](const std::string& l) { return !l.empty() && l.back() == '#'; },
                      "a table line ending in mate");
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace
