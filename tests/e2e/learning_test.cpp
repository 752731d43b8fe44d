// Learning that outlives the program: positions learned in one run are in the transposition table
// of the next and steer its search; a book line that lost is avoided by the next run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

TEST(Learning, ImportedPositionSteersTheSearchOfTheNextRun) {
  TempFolder folder;
  // After 1.a3 Black is learned to stand lost: nothing on the board says so.
  folder.Write("learned.txt",
               "position\n[White \"a\"]\n[Black \"b\"]\n[Date \"2020.01.01\"]\n"
               "setboard rnbqkbnr/pppppppp/8/8/8/P7/1PPPPPPP/RNBQKBNR b KQkq -\n{-2000 0 3300}\n");
  {
    Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
    engine.SendLine("import learned.txt");
    engine.WaitFor("added 1 new positions to position.bin");
    engine.WaitFor("1 total positions in position.bin");
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
  EXPECT_EQ(folder.Read("position.bin").size(), 8u + 16u);
  EXPECT_NE(folder.Read("position.lrn").find("setboard rnbqkbnr/pppppppp////P/1PPPPPPP/RNBQKBNR/ b KQkq\n"
                                             "{-2000 0 3300}\n"),
            std::string::npos);
  {
    Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
    engine.SendLine("sd 4");
    // A first search, elsewhere, gives the time allotment that the loading waits for.
    engine.SendLine("setboard 4k3/8/8/8/8/8/4P3/4K3 w - -");
    engine.SendLine("go");
    engine.WaitFor("White(1): ");
    engine.WaitFor("time used");
    engine.SendLine("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    engine.SendLine("go");
    engine.WaitFor("White(1): a3");
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
}

// The first move the engine plays in a new game, in xboard mode.
std::string FirstMove(e2e::Process& engine) {
  engine.SendLine("new");
  engine.SendLine("sd 3");
  engine.SendLine("go");
  const std::string line = engine.WaitForMatch(
      [](const std::string& l) { return l == "move e4" || l == "move d4"; }, "a book move");
  engine.SendLine("force");
  return line.substr(5);
}

TEST(Learning, ALostBookLineIsAvoidedInTheNextRun) {
  TempFolder folder;
  std::string pgn;
  for (int i = 0; i < 3; ++i)
    pgn += "[Event \"e\"]\n[Site \"s\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n"
           "[Event \"e\"]\n[Site \"s\"]\n[Result \"1-0\"]\n\n1. d4 d5 1-0\n\n";
  folder.Write("games.pgn", pgn);
  std::string lost;
  {
    Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
    engine.SendLine("xboard");
    engine.SendLine("protover 2");
    engine.SendLine("book create games.pgn 60");
    engine.WaitFor("book contains");
    engine.SendLine("new");
    engine.SendLine("easy");
    engine.SendLine("sd 3");
    engine.SendLine("go");
    lost = engine.WaitForMatch([](const std::string& l) { return l == "move e4" || l == "move d4"; }, "a book move")
               .substr(5);
    engine.SendLine(lost == "e4" ? "e7e5" : "d7d5");
    engine.WaitForPrefix("move ");  // out of the book
    engine.SendLine("b8c6");
    engine.WaitForPrefix("move ");
    engine.SendLine("result 0-1 {White resigns}");
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
  const std::string learned = folder.Read("book.lrn");
  // The forced value of the result, unscaled; then "quit" learns the line from the search scores.
  EXPECT_NE(learned.find(" " + lost + (lost == "e4" ? " e5" : " d5") + " {-300 "), std::string::npos) << learned;

  Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
  engine.SendLine("xboard");
  engine.SendLine("protover 2");
  engine.SendLine("easy");
  for (int game = 0; game < 3; ++game) EXPECT_NE(FirstMove(engine), lost);
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace
