// The opening book as a game uses it: a book built by the running program from a PGN file, its
// moves played at once, and the engine searching by itself once the game leaves the book.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"

namespace {

TEST(BookPlay, EnginePlaysBookMovesThenLeavesTheBook) {
  e2e::TempFolder folder;
  std::string pgn;
  for (int i = 0; i < 3; ++i)
    pgn += "[Event \"e\"]\n[Site \"s\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n";
  folder.Write("games.pgn", pgn);
  e2e::Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
  engine.SendLine("xboard");
  engine.SendLine("protover 2");
  engine.SendLine("book create games.pgn 60");
  engine.WaitFor("book contains 6 unique positions.");
  engine.SendLine("new");
  engine.SendLine("sd 3");
  engine.SendLine("go");
  engine.WaitFor("move e4");
  engine.SendLine("e7e5");
  engine.WaitFor("move Nf3");
  // Out of the book (the book knows only Nc6 here): the engine searches a move by itself.
  engine.SendLine("d7d6");
  std::string move;
  engine.WaitForMatch([&](const std::string& line) { return line.rfind("move ", 0) == 0 && line != "move e4" &&
                                                          line != "move Nf3" && !(move = line).empty(); },
                      "a move out of the book");
  EXPECT_FALSE(move.empty());
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
  EXPECT_TRUE(folder.Exists("book.bin"));
}

}  // namespace
