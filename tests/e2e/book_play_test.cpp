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

// The games of a PGN file start from the standard position whatever the console set up before the
// build ("setboard", "edit"): the book is the same as one built at the start. A file of which not
// one move can be read keeps the book there is.
TEST(BookPlay, ABuildAfterASetUpReadsTheGamesFromTheStartAndARefusedOneKeepsTheBook) {
  e2e::TempFolder folder;
  folder.Write("games.pgn",
               "[Event \"e\"]\n[Site \"s\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"
               "[Event \"e\"]\n[Site \"t\"]\n[Result \"0-1\"]\n\n1. d4 d5 2. c4 e6 0-1\n\n"
               "[Event \"e\"]\n[Site \"u\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n[Result \"*\"]\n\n"
               "1. e4 Kd7 *\n");
  folder.Write("refused.pgn", "[Event \"e\"]\n[Site \"s\"]\n[Result \"*\"]\n\n1. e5 e4 *\n");
  e2e::Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
  engine.SendLine("book create games.pgn 60");
  const std::string built = engine.WaitFor("unique positions.", 30);
  const std::string book = folder.Read("book.bin");
  ASSERT_FALSE(book.empty());
  // A set-up in which the games' first moves are no moves (bare kings), one in which the first
  // move is legal and the second is not, and a board made in edit mode.
  for (const char* setup : {"setboard 4k3/8/8/8/8/8/8/4K3 w - -", "setboard 4k3/8/8/8/8/8/4P3/4K3 w - -",
                            "edit\n#\nKe1\nPe2\nc\nKe8\n."}) {
    SCOPED_TRACE(setup);
    engine.SendLine(setup);
    engine.SendLine("book create games.pgn 60");
    EXPECT_EQ(engine.WaitFor("errors during parsing", 30), "found 0 errors during parsing.");
    EXPECT_EQ(engine.WaitFor("unique positions.", 30), built);
    EXPECT_TRUE(folder.Read("book.bin") == book);
  }
  engine.SendLine("book create refused.pgn 60");
  EXPECT_EQ(engine.WaitFor("book not built", 30),
            "ERROR.  no move of any game could be read, book not built, book.bin kept as it was");
  EXPECT_TRUE(folder.Read("book.bin") == book);
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace
