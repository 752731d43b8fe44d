// Games saved by the console program ("savegame") read by pgn-extract, and read back by the program
// itself ("read"). The moves are entered in xboard force mode, so that the engine never thinks.
// Skips when pgn-extract is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

using e2e::Process;
using e2e::FindProgram;
using e2e::TempFolder;

std::string RunAndRead(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    pclose(pipe);
  }
  return output;
}

// The main-line moves of each game pgn-extract accepts in file, check marks removed, one entry per
// game; its complaints go to *errors.
std::vector<std::string> PeerGames(const std::string& program, const std::string& file, std::string* errors) {
  const std::string log = file + ".peer-log";
  const std::string output =
      RunAndRead("'" + program + "' -s -Wsan --notags -C -N -V --nomovenumbers --noresults -w 100000 '" + file +
                 "' 2>'" + log + "'");
  if (std::FILE* f = std::fopen(log.c_str(), "rb")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) errors->append(chunk, n);
    std::fclose(f);
  }
  std::vector<std::string> games;
  std::stringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string word, moves;
    while (words >> word) {
      while (!word.empty() && (word.back() == '+' || word.back() == '#')) word.pop_back();
      moves += (moves.empty() ? "" : " ") + word;
    }
    if (!moves.empty()) games.push_back(moves);
  }
  return games;
}

struct SavedGame {
  const char* name;
  std::vector<std::string> setup;  // lines before the moves
  const char* moves;               // SAN, as typed
};

const SavedGame kGames[] = {
    {"special.pgn",
     {"pgn Event Club \"Open\" \\ 2026", "pgn White A player whose name is far longer than any tag field of a game "
                                         "record can hold, so it is cut"},
     "e4 d5 exd5 c5 dxc6 Nf6 cxb7 Bd7 bxa8=Q Qc7 Qxa7 e5 Nf3 Bd6 Be2 O-O O-O Nc6 Qa4 Rb8 d3 Nd4 Nxd4 exd4"},
    {"long.pgn",
     {"pgn Round 7"},
     "d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7 e3 O-O Nf3 h6 Bh4 b6 Qc2 Bb7 O-O-O c5 dxc5 bxc5 Kb1 Nbd7 cxd5 exd5 Rc1 Rc8 "
     "Bd3 Re8 Rhd1 Qb6 Ka1 a5 Qe2 a4 Rb1 Rb8 Bxf6 Bxf6 Rdc1 c4 Bc2 Qa5 Nd2 Nc5 Rd1 Nd3 Bxd3 cxd3 Qxd3 Bxc3 "
     "Qxc3 Qxc3"},
    {"black-first.pgn", {"setboard r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R b KQkq -", "force"},
     "O-O-O O-O-O Kb8 Kb1 h6 h3"},
    {"black-standard.pgn", {"black", "force"}, "e5 d4 exd4"},
    {"empty.pgn", {}, ""},
};

TEST(GameRecords, PgnExtractAcceptsEverySavedGameAndReadGivesItBack) {
  const std::string program = FindProgram("pgn-extract");
  if (program.empty()) GTEST_SKIP() << "pgn-extract is not installed";
  TempFolder folder;
  {
    Process engine({e2e::SingleProgram(), "xboard"}, folder.path(), e2e::FolderEnvironment(folder));
    for (const SavedGame& game : kGames) {
      engine.SendLine("new");
      engine.SendLine("force");
      for (const std::string& line : game.setup) engine.SendLine(line);
      std::stringstream moves(game.moves);
      std::string move;
      while (moves >> move) engine.SendLine(move);
      engine.SendLine(std::string("savegame ") + game.name);
      engine.WaitFor("PGN save complete.");
    }
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_EQ(engine.output().find("Illegal move"), std::string::npos) << engine.output();
  }
  for (const SavedGame& game : kGames) {
    std::string errors;
    const std::vector<std::string> games = PeerGames(program, folder.File(game.name), &errors);
    EXPECT_EQ(errors, "") << game.name << "\n" << folder.Read(game.name);
    // A game without moves comes out as its result alone.
    EXPECT_EQ(games, std::vector<std::string>{*game.moves ? game.moves : "*"}) << folder.Read(game.name);
  }
  const std::string special = folder.Read("special.pgn");
  EXPECT_NE(special.find("[Event \"Club \\\"Open\\\" \\\\ 2026 \"]\n"), std::string::npos) << special;

  // Read back and saved again, each game is written the same.
  {
    Process engine({e2e::SingleProgram(), "xboard"}, folder.path(), e2e::FolderEnvironment(folder));
    for (const SavedGame& game : kGames) {
      engine.SendLine("new");
      engine.SendLine("force");
      engine.SendLine(std::string("read ") + game.name);
      engine.SendLine(std::string("savegame again-") + game.name);
      engine.WaitFor("PGN save complete.");
    }
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
  for (const SavedGame& game : kGames)
    EXPECT_EQ(folder.Read(std::string("again-") + game.name), folder.Read(game.name)) << game.name;
}

}  // namespace
