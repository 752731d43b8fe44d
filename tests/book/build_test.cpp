/*
 * Builds opening books from PGN text and checks them against results worked out separately. The
 * fixture class assembles a collection of hand-written, self-played and random games. The tests
 * hand it, or the hand-written games alone, to Build and compare book.bin or books.bin with what
 * CountIndependently and ReadBookIndependently find, so an error in the engine's own reader or
 * writer cannot hide itself. Other tests feed the builder bad moves, bad numbers, unusable folders
 * and leftover files, and check that an existing book survives byte for byte and that the
 * temporary folder ends as it should. The last two tests need no folder and check move marks and
 * record packing alone.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "book/book.h"
#include "book/book_support.h"
#include "console/console.h"
#include "support/pgn_games.h"
#include "support/search_support.h"

namespace {

using booktest::BookFolderTest;
using booktest::ReadFile;

// Hand-written games with what a collection really holds: marks, comments with play weights,
// variations, both move-number styles, every result, a game without tags and an illegal move.
const char* const kFixture =
    "1. e4 e5 2. Nf3 *\n"  // no tags: never read
    "\n"
    "[Event \"one\"]\n[Site \"a\"]\n[Result \"1-0\"]\n\n"
    "1. e4 e5 2. Nf3!? Nc6 {play 30} 3. Bb5 (3. Bc4 Bc5) a6 4. Ba4 Nf6 1-0\n\n"
    "[Event \"two\"]\n[Site \"b\"]\n[Result \"0-1\"]\n\n"
    "1. e4 c5! 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6?? 0-1\n\n"
    "[Event \"three\"]\n[Site \"c\"]\n[Result \"1/2-1/2\"]\n\n"
    "1. d4 d5 2. c4 e6?! 3. Nc3 Nf6 4. Bg5 Be7 1/2-1/2\n\n"
    "[Event \"four\"]\n[Site \"d\"]\n[Result \"1-0\"]\n\n"
    "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Bxc6 dxc6 5.O-O f6 1-0\n\n"
    "[Event \"five\"]\n[Site \"e\"]\n[Result \"*\"]\n\n"
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 4. O-O Nxe4 *\n\n";

// win_lose is a factor, not a percentage: 0.5 drops a move when half its losses exceed its wins.
// The chunk size and output folder keep their defaults, and tests that need others set them on the
// returned object.
book::BookBuildOptions Options(const std::string& name, int max_ply, int min_play = 0, double win_lose = 0) {
  book::BookBuildOptions options;
  options.output_name = name;
  options.max_ply = max_ply;
  options.min_play = min_play;
  options.win_lose = win_lose;
  return options;
}

// Games the engine plays against itself at depth 2, each from another pair of first moves.
std::string SelfPlayedGames(int games, int plies) {
  // The first two plies are taken from this table because a fixed-depth search from one start
  // position could otherwise give the same game again and again. With g % 6 a seventh game would
  // reuse the first pair.
  static const char* const openings[][2] = {{"e4", "e5"}, {"d4", "d5"}, {"e4", "c5"}, {"c4", "e5"}, {"Nf3", "d5"}, {"d4", "Nf6"}};
  std::string pgn;
  for (int g = 0; g < games; ++g) {
    search::SearchBlock* block = searchsupport::PrepareSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    // The result follows the game's index, not what happens on the board: even games are White
    // wins, odd ones Black wins. This puts both wins and losses into the collection for the
    // win/lose filter, however the short games stand when they stop.
    pgn += "[Event \"self\"]\n[Site \"here\"]\n[Result \"" + std::string(g % 2 ? "0-1" : "1-0") + "\"]\n\n";
    int side = board::WHITE;
    for (int ply = 0; ply < plies; ++ply) {
      // Ply 1 gets a copy of the game state at ply 0, so that both describe the same castling
      // rights, en-passant square and move counter before a move is chosen.
      block->ply_state[1] = block->ply_state[0];
      board::Move move = 0;
      if (ply < 2) {
        move = searchsupport::FindMove(block, side, openings[g % 6][ply]);
      } else {
        searchsupport::SearchToDepth(side, 2);
        // The first move of the principal variation is at index 1 of pv[0].moves.
        move = block->pv[0].moves[1];
      }
      // A zero move means there is nothing to play, so the game ends early but still gets its
      // result below.
      if (!move) break;
      // Only White's moves carry a number: ply 4 gives 4 / 2 + 1 = 3, so "3. " is written, and
      // Black's reply at ply 5 follows without one.
      if (side == board::WHITE) pgn += std::to_string(ply / 2 + 1) + ". ";
      // The SAN text has to be made before PlayGameMove, since disambiguation and captures are
      // read from the position in which the move is still to be played.
      pgn += board::FormatMoveSan(block, move, 0, side);
      pgn += ' ';
      board::PlayGameMove(block, move, side);
      side ^= 1;
      // board::wtm is a global beside the local side, so both must change together after each move
      // or the next search would start with the wrong side to move.
      board::wtm = side;
    }
    pgn += g % 2 ? "0-1\n\n" : "1-0\n\n";
  }
  // Called once after the last game, although PrepareSearch runs for each one.
  searchsupport::RestoreHost();
  return pgn;
}

class BookBuilding : public BookFolderTest {
 protected:
  // The fixture, games the engine played against itself and a few hundred random legal games.
  std::string Collection() {
    // The static makes the engine play these games once per process, on the first call. Later
    // tests reuse the text, which saves the searches and gives them the same games.
    static const std::string self_played = SelfPlayedGames(6, 16);
    return std::string(kFixture) + self_played + testsupport::GenerateRandomGames(300, 40, 7).pgn;
  }
};

// With no filters set, each key, play count and status in the file must equal the independent
// count. Equal sizes plus a lookup of each expected key rule out both missing and surplus records.
TEST_F(BookBuilding, FileMatchesAnIndependentCount) {
  const std::string pgn = Collection();
  book::BookBuildStats stats;
  std::string printed;
  ASSERT_EQ(Build(pgn, Options("book", 20), &stats, &printed), 1) << printed;
  const booktest::ExpectedBook expected = booktest::CountIndependently(pgn, 20);
  const auto file = booktest::ReadBookIndependently(ReadFile(Path("book.bin")), (19 << 16) | 19);

  EXPECT_EQ(stats.parsed_moves, expected.parsed);
  // 5 tagged games of the fixture, 6 self-played and 300 random ones make 311. The fixture's first
  // game has no tags and is not counted.
  EXPECT_EQ(stats.games, 311);
  EXPECT_EQ(stats.errors, 0);
  ASSERT_EQ(file.size(), expected.moves.size());
  long long total = 0;
  for (const auto& [key, want] : expected.moves) {
    auto it = file.find(key);
    ASSERT_NE(it, file.end()) << std::hex << key;
    EXPECT_EQ(it->second.count, want.count) << std::hex << key;
    EXPECT_EQ(it->second.status, want.status) << std::hex << key;
    EXPECT_EQ(it->second.learn, 0.0f);
    EXPECT_EQ(it->second.cap, -65536);
    total += it->second.count;
  }
  // With no filter every parsed move is in a count.
  EXPECT_EQ(total, stats.parsed_moves);
  EXPECT_NE(printed.find("book contains " + std::to_string(file.size()) + " unique positions."), std::string::npos);
  EXPECT_NE(printed.find("deepest book line was 20 plies."), std::string::npos);
}

// The expected set is worked out again here from unfiltered counts, with a minimum of 3 plays and
// a win/lose factor of 0.5, and both the surviving keys and the two discard counters must agree
// with it.
TEST_F(BookBuilding, FiltersDropWhatTheCountSaysTheyMust) {
  const std::string pgn = Collection();
  book::BookBuildStats stats;
  ASSERT_EQ(Build(pgn, Options("book", 16, 3, 0.5), &stats), 1);
  const booktest::ExpectedBook expected = booktest::CountIndependently(pgn, 16);
  const auto file = booktest::ReadBookIndependently(ReadFile(Path("book.bin")), (19 << 16) | 19);
  long long few = 0, lost = 0;
  std::size_t kept = 0;
  for (const auto& [key, want] : expected.moves) {
    const bool too_few = want.count < 3;
    // The comparison is strict: 2 wins and 4 losses give 2.0 > 2, which is false, so the move
    // stays; 2 wins and 5 losses give 2.5 > 2 and it goes. A move with too few plays is not tested
    // for losses, so it is counted under one reason only.
    const bool losing = !too_few && want.losses * 0.5 > want.wins;
    few += too_few;
    lost += losing;
    EXPECT_EQ(file.count(key), (too_few || losing) ? 0u : 1u) << std::hex << key;
    if (!too_few && !losing) ++kept;
  }
  EXPECT_EQ(file.size(), kept);
  EXPECT_EQ(stats.discarded_min_play, few);
  EXPECT_EQ(stats.discarded_win_lose, lost);
  // Both filters must have dropped something, otherwise the loop above would pass without having
  // tried them.
  EXPECT_GT(few, 0);
  EXPECT_GT(lost, 0);
}

// The chunk size may change how the records are sorted and merged, but never the bytes of the
// finished book.
TEST_F(BookBuilding, ManySmallChunksGiveTheSameFile) {
  const std::string pgn = Collection();
  ASSERT_EQ(Build(pgn, Options("book", 30)), 1);
  const std::string whole = ReadFile(Path("book.bin"));
  book::BookBuildOptions small = Options("book", 30);
  // Seven records per chunk force a merge of more than 100 chunk files.
  small.chunk_records = 7;
  book::BookBuildStats stats;
  ASSERT_EQ(Build(pgn, small, &stats), 1);
  EXPECT_GT(stats.chunks, 100);
  // The files are compared inside EXPECT_TRUE, so that a mismatch does not print two binary books.
  EXPECT_TRUE(whole == ReadFile(Path("book.bin")));
  // Exactly full chunks: no empty last chunk.
  small.chunk_records = static_cast<int>(stats.parsed_moves);
  ASSERT_EQ(Build(pgn, small, &stats), 1);
  EXPECT_EQ(stats.chunks, 1);
  // One record less than the total leaves a single record over, which needs a second chunk.
  small.chunk_records = static_cast<int>(stats.parsed_moves) - 1;
  ASSERT_EQ(Build(pgn, small, &stats), 1);
  EXPECT_EQ(stats.chunks, 2);
  EXPECT_TRUE(whole == ReadFile(Path("book.bin")));
}

// A book named "books" stores something else in the count field: the play weights from the
// comments, combined with OR over the games, instead of the number of plays.
TEST_F(BookBuilding, StartBookCountsAreTheOredPlayWeights) {
  book::BookBuildStats stats;
  ASSERT_EQ(Build(kFixture, Options("books", 60), &stats), 1);
  const booktest::ExpectedBook expected = booktest::CountIndependently(kFixture, 60);
  const auto file = booktest::ReadBookIndependently(ReadFile(Path("books.bin")), (19 << 16) | 19);
  ASSERT_EQ(file.size(), expected.moves.size());
  bool weighted = false;
  for (const auto& [key, want] : expected.moves) {
    EXPECT_EQ(file.at(key).count, static_cast<std::uint32_t>(want.weights));
    // The 30 comes from {play 30} after Nc6 in game one. Without this check the test would also
    // pass if the weights were ignored on both sides and all came out equal.
    weighted |= want.weights == 30;
  }
  EXPECT_TRUE(weighted);
}

TEST_F(BookBuilding, MarksAndResultsOfSingleMoves) {
  ASSERT_EQ(Build(kFixture, Options("book", 60)), 1);
  ASSERT_NE(book::book_file, nullptr);
  // After 1. e4 e5: Nf3 was played in games one (1-0, "!?"), four (1-0) and five (unknown result).
  console::SetUpGameStart(block_);
  testsupport::PlayMoves("e4 e5");
  book::BookBucket bucket;
  // The bucket is chosen by the key of the position before the move; the record inside it is then
  // found by the key that BookKeyOfMove gives for the move itself.
  ASSERT_EQ(book::ReadBookBucket(book::book_file, block_->position.hash_key, bucket), 1);
  // BookKeyOfMove is asked about ply 1 below, so that ply must hold the state of the current
  // position.
  block_->ply_state[1] = block_->ply_state[0];
  std::string text = "Nf3";
  const board::Move nf3 = board::ParseMoveText(block_, text, 0, board::wtm, 1, 0);
  const book::BookRecord* record = bucket.Find(book::BookKeyOfMove(block_, nf3, 1, board::wtm));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(book::RecordPlayCount(*record), 3);
  // 0x0A is the value of "!?" from game one. It stays in the status although games four and five
  // play Nf3 without a mark.
  EXPECT_EQ(book::RecordStatus(*record), 0x80 | 0x0A);
}

// An illegal move skips the rest of its game, and the moves read before it are booked like any
// other. Only a file of which not one move could be read (every game refused at its first move, as
// games of another start are) keeps the book there is.
TEST_F(BookBuilding, IllegalMovesSkipTheRestOfTheirGameAndNothingReadKeepsTheOldBook) {
  const std::string ten_moves =
      "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7";
  const auto game = [](const char* site, const char* result, const std::string& moves) {
    return std::string("[Site \"") + site + "\"]\n[Result \"" + result + "\"]\n\n" + moves + " " + result + "\n\n";
  };
  struct Case {
    const char* name;
    std::string pgn;
    std::string read;  // the moves the book must hold, as games of their own; empty: no book, the old one kept
    long long parsed;
    int errors;
    const char* printed;
  } cases[] = {
      {"one game, a late illegal move", game("a", "1-0", ten_moves + " 11. Qxh8 Bb7 12. Nbd2"),
       game("a", "1-0", ten_moves), 20, 1, "ERROR!  move 11: Qxh8 is illegal (line 4)"},
      {"every game with a late illegal move",
       game("a", "1-0", "1. e4 e5 2. Ke3 Nc6 3. Nf3") + game("b", "0-1", "1. d4 d5 2. c4 Ke6"),
       game("a", "1-0", "1. e4 e5") + game("b", "0-1", "1. d4 d5 2. c4"), 5, 2, "ERROR!  move 2: Ke6 is illegal (line 9)"},
      {"one game refused at its first move, one good",
       game("a", "*", "1. e5 e4") + game("b", "1/2-1/2", "1. d4 d5"), game("b", "1/2-1/2", "1. d4 d5"), 2, 1,
       "found 1 errors during parsing."},
      {"every game refused at its first move", game("a", "1-0", "1. e5 e4 2. Nf3") + game("b", "*", "1. Nf6"), "", 0, 2,
       "ERROR.  no move of any game could be read, book not built, book.bin kept as it was\n"},
      {"a game without moves and one refused at its first move", game("a", "*", "") + game("b", "1-0", "1. Kd2"), "", 0,
       1, "ERROR.  no move of any game could be read, book not built, book.bin kept as it was\n"},
      {"no game", "[Site \"a\"]\n", "", 0, 0, "ERROR - empty input PGN file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a freshly built good book, so what an earlier case left in book.bin
    // cannot affect it.
    ASSERT_EQ(Build(kFixture, Options("book", 60)), 1);
    const std::string good = ReadFile(Path("book.bin"));
    book::BookBuildStats stats;
    std::string printed;
    const int built = Build(c.pgn, Options("book", 60), &stats, &printed);
    EXPECT_EQ(stats.parsed_moves, c.parsed);
    EXPECT_EQ(stats.errors, c.errors);
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    if (c.read.empty()) {
      EXPECT_EQ(built, 0);
      EXPECT_EQ(printed.find("unique positions"), std::string::npos) << printed;
      EXPECT_TRUE(ReadFile(Path("book.bin")) == good);
      // Without a book before, none is made either.
      std::filesystem::remove(Path("book.bin"));
      EXPECT_EQ(Build(c.pgn, Options("book", 60), nullptr, &printed), 0);
      EXPECT_FALSE(std::filesystem::exists(Path("book.bin")));
    } else {
      ASSERT_EQ(built, 1) << printed;
      // The expected book is counted from c.read, which holds only the moves before each illegal
      // one, so a builder that booked later moves or lost earlier ones would differ.
      const booktest::ExpectedBook expected = booktest::CountIndependently(c.read, 60);
      EXPECT_EQ(expected.parsed, c.parsed);
      const auto file = booktest::ReadBookIndependently(ReadFile(Path("book.bin")), (19 << 16) | 19);
      ASSERT_EQ(file.size(), expected.moves.size());
      for (const auto& [key, want] : expected.moves) {
        // The key is asserted first because at() would throw on a missing one.
        ASSERT_EQ(file.count(key), 1u) << std::hex << key;
        EXPECT_EQ(file.at(key).count, want.count) << std::hex << key;
        EXPECT_EQ(file.at(key).status, want.status) << std::hex << key;
      }
    }
    EXPECT_TRUE(Entries(temporary_).empty());
  }
}

// The numbers of the book command are read whole and within their ranges. A refused one changes
// nothing: no build starts, book.bin and the game stay as they are, an option keeps its value.
TEST_F(BookBuilding, RefusedNumbersAndFoldersChangeNothing) {
  using testsupport::RunCaptured;
  ASSERT_EQ(Build(kFixture, Options("book", 60)), 1);
  const std::string good = ReadFile(Path("book.bin"));
  // A folder named "games", beside the games.pgn that Build wrote, for the cases that name a
  // folder as input.
  ASSERT_TRUE(std::filesystem::create_directory(Path("games")));
  // Known values are set first, so that a refused command that still stored something would show
  // up in the checks after each line.
  book::book_width = 5;
  book::book_trigger_count = 20;
  book::book_random = 1;
  const float freq = book::book_weight_freq;
  // After 1. d4 Black is to move and the position is no longer the start position, so a command
  // that reset the game would change both wtm and the key.
  testsupport::PlayMoves("d4");
  const std::uint64_t position = block_->position.hash_key;
  const std::string range = " is out of range (";
  struct Case {
    const char* line;
    std::string printed;
  } cases[] = {
      {"book create games.pgn 99999999999999999999999",
       "ERROR.  book create maxply: 99999999999999999999999" + range + "1 to 12000); nothing changed.\n"},
      {"book create games.pgn 0", "ERROR.  book create maxply: 0" + range + "1 to 12000); nothing changed.\n"},
      {"book create games.pgn sixty", "ERROR.  book create maxply: \"sixty\" is not a number; nothing changed.\n"},
      {"book create games.pgn 60 99999999999999999999 1e30",
       "ERROR.  book create minplay: 99999999999999999999" + range + "0 to 16777215); nothing changed.\n"},
      {"book create games.pgn 60 -1", "ERROR.  book create minplay: -1" + range + "0 to 16777215); nothing changed.\n"},
      {"book create games.pgn 60 0 1e30", "ERROR.  book create win/lose %: \"1e30\" is not a number; nothing changed.\n"},
      {"book create games.pgn 60 0 -5", "ERROR.  book create win/lose %: -5" + range + "0 to 10000); nothing changed.\n"},
      {"books create games.pgn 2147483648",
       "ERROR.  books create maxply: 2147483648" + range + "1 to 12000); nothing changed.\n"},
      // A folder opens like a file; the numbers are read first.
      {"book create games 60", "ERROR.  games is a folder, not a PGN file; it is ignored\n"},
      {"book create games 99999", "ERROR.  book create maxply: 99999" + range + "1 to 12000); nothing changed.\n"},
      {"book width -99999999999999999999",
       "ERROR.  book width: -99999999999999999999" + range + "0 to 256); nothing changed.\n"},
      {"book width 257", "ERROR.  book width: 257" + range + "0 to 256); nothing changed.\n"},
      {"book trigger -99999999999999999999",
       "ERROR.  book trigger: -99999999999999999999" + range + "0 to 16777215); nothing changed.\n"},
      {"book trigger 3x", "ERROR.  book trigger: \"3x\" is not a number; nothing changed.\n"},
      {"book random 99999999999999999999",
       "ERROR.  book random: 99999999999999999999" + range + "-2147483648 to 2147483647); nothing changed.\n"},
      {"book random yes", "ERROR.  book random: \"yes\" is not a number; nothing changed.\n"},
      {"bookw freq 1e400", "ERROR.  bookw freq: \"1e400\" is not a number; nothing changed.\n"},
      {"bookw freq -1", "ERROR.  bookw freq: -1" + range + "0 to 1000); nothing changed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunCaptured(c.line), c.printed);
    EXPECT_TRUE(ReadFile(Path("book.bin")) == good);
    // One of the lines is a "books create", whose output would be books.bin rather than book.bin.
    EXPECT_FALSE(std::filesystem::exists(Path("books.bin")));
    EXPECT_EQ(board::wtm, 0);
    EXPECT_EQ(block_->position.hash_key, position);
    EXPECT_EQ(book::book_width, 5);
    EXPECT_EQ(book::book_trigger_count, 20);
    EXPECT_EQ(book::book_random, 1);
    EXPECT_EQ(book::book_weight_freq, freq);
  }
  EXPECT_TRUE(Entries(temporary_).empty());

  // The ends of each range are taken, and a decimal percentage.
  EXPECT_EQ(RunCaptured("book width 0"), "choose from 0 best moves.\n");
  EXPECT_EQ(RunCaptured("book width 256"), "choose from 256 best moves.\n");
  // 16777215 is 0xFFFFFF, the largest play count a book record can hold.
  EXPECT_EQ(RunCaptured("book trigger 16777215"),
            "search book moves if the most popular was not played\nat least 16777215 times.\n");
  RunCaptured("bookw freq 1000");
  EXPECT_EQ(book::book_weight_freq, 1000.0f);
  // The weight is a global, so its former value is put back after the check.
  book::book_weight_freq = freq;
  // A percentage with a decimal point is accepted, whereas 1e30 above was refused as not a number.
  const std::string printed = RunCaptured("book create games.pgn 12000 2 50.5");
  // The parsed total counts moves before filtering, so it must match the unfiltered independent
  // count even though moves played only once are then dropped.
  EXPECT_NE(printed.find("parsed " + std::to_string(booktest::CountIndependently(kFixture, 12000).parsed) + " moves"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("(minplayed=2)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("(win/lose=50.5%)"), std::string::npos) << printed;
  // A build that does run changes the file, which shows that the byte comparisons in the loop
  // above can tell the difference.
  EXPECT_FALSE(ReadFile(Path("book.bin")) == good);
  EXPECT_NE(RunCaptured("book create games.pgn 1").find("deepest book line was 1 plies."), std::string::npos);
}

TEST_F(BookBuilding, FailureKeepsTheOldBookAndLeavesNothingBehind) {
  ASSERT_EQ(Build(kFixture, Options("book", 60)), 1);
  const std::string good = ReadFile(Path("book.bin"));
  // A file of the chunk files' name in the current folder is not theirs to touch.
  booktest::WriteFile(Path("sort.1"), "mine");

  std::string printed;
  EXPECT_EQ(Build("", Options("book", 60), nullptr, &printed), 0);
  EXPECT_NE(printed.find("ERROR - empty input PGN file"), std::string::npos);
  // The game here is readable; it is the depth limit of 0 plies that makes the build fail.
  EXPECT_EQ(Build("[Site \"a\"]\n\n1. e4 e5\n", Options("book", 0), nullptr, &printed), 0);

  EXPECT_TRUE(ReadFile(Path("book.bin")) == good);
  EXPECT_EQ(ReadFile(Path("sort.1")), "mine");
  std::vector<std::string> names = Entries(folder_);
  std::sort(names.begin(), names.end());
  // The exact list of names also shows that no half-written output remains beside the book.
  // games.pgn is the input Build wrote.
  EXPECT_EQ(names, (std::vector<std::string>{"book.bin", "games.pgn", "sort.1"}));
  EXPECT_TRUE(Entries(temporary_).empty());

  // An output that cannot be created: an error, and the engine carries on.
  book::BookBuildOptions elsewhere = Options("book", 60);
  // The folder does not exist and the build is expected to fail rather than create it.
  elsewhere.output_folder = folder_ + "/missing";
  EXPECT_EQ(Build(kFixture, elsewhere, nullptr, &printed), 0);
  EXPECT_NE(printed.find("ERROR.  unable to create book file"), std::string::npos);
  EXPECT_TRUE(Entries(temporary_).empty());

  // A successful build leaves no chunk folder either.
  ASSERT_EQ(Build(kFixture, Options("book", 60)), 1);
  EXPECT_TRUE(Entries(temporary_).empty());
}

// A minimum of 99999999 plays is far above what the few games of the fixture can reach, so the
// filter removes every move. It is set directly in the options because the console command stops
// at 16777215.
TEST_F(BookBuilding, FiltersThatLeaveNothingKeepTheOldBook) {
  std::string printed;
  // Without a book before, none is made either.
  EXPECT_EQ(Build(kFixture, Options("book", 30, 99999999), nullptr, &printed), 0);
  EXPECT_NE(printed.find("ERROR.  no move passed the filters, book not built\n"), std::string::npos) << printed;
  EXPECT_FALSE(std::filesystem::exists(Path("book.bin")));
  ASSERT_EQ(Build(kFixture, Options("book", 60)), 1);
  const std::string good = ReadFile(Path("book.bin"));
  EXPECT_EQ(Build(kFixture, Options("book", 30, 99999999), nullptr, &printed), 0);
  EXPECT_NE(printed.find("ERROR.  no move passed the filters, book not built, book.bin kept as it was"),
            std::string::npos)
      << printed;
  // The discard statistics are still printed, which tells the user why nothing was left, but no
  // count of unique positions may follow for a book that was not written.
  EXPECT_NE(printed.find("discarded"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("unique positions"), std::string::npos) << printed;
  EXPECT_TRUE(ReadFile(Path("book.bin")) == good);
  // The old book is still the open one.
  ASSERT_NE(book::book_file, nullptr);
  book::BookBucket bucket;
  int buckets_found = 0;
  // The top 15 bits of a key select its bucket: b << 49 places the values 0 to 32767 there, so the
  // loop asks for each bucket once. Finding some proves that book_file still reads the old book
  // after the failed build.
  for (std::uint64_t b = 0; b < 32768; ++b) buckets_found += book::ReadBookBucket(book::book_file, b << 49, bucket);
  EXPECT_GT(buckets_found, 0);
  std::vector<std::string> names = Entries(folder_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"book.bin", "games.pgn"}));
  EXPECT_TRUE(Entries(temporary_).empty());
}

// A process number that no process has any more.
long FinishedProcessId() {
  const pid_t child = fork();
  // _exit ends the child at once, without running exit handlers or flushing output buffers copied
  // from the test process, which could print text twice.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, a finished child stays in the process table and its number still
  // counts as existing. Only after waitpid does the number belong to no process, until the system
  // hands it out again.
  waitpid(child, &status, 0);
  return static_cast<long>(child);
}

// The names carry the number of the process that made them. Only leftovers of a finished process
// that fit the pattern completely may go; each other entry differs from a removable one in a
// single respect and must remain.
TEST_F(BookBuilding, LeftoversOfKilledBuildsAreRemovedAndNothingElse) {
  namespace fs = std::filesystem;
  const std::string dead = std::to_string(FinishedProcessId()) + "-";
  // The parent is certain to be another process than this one and is normally still running, so it
  // stands for a build in progress.
  const std::string alive = std::to_string(static_cast<long>(getppid())) + "-";
  const std::string outside = Path("outside");
  fs::create_directories(outside);
  // These files lie behind the symbolic links made below. They would be lost if the clean-up
  // followed a link instead of leaving it alone.
  booktest::WriteFile(outside + "/sort.1", "precious");
  booktest::WriteFile(outside + "/target", "precious");

  // Beside the book.
  booktest::WriteFile(Path("book.bin.tmp-" + dead + "Ab1234"), "left by a killed build");
  booktest::WriteFile(Path("book.bin.tmp-" + alive + "Cd5678"), "a running build's");
  // Building "book" must not clear up after "books", although the two names begin alike.
  booktest::WriteFile(Path("books.bin.tmp-" + dead + "Ef9012"), "another book's");
  // Eight characters follow the process number here, against six in the names that fit.
  booktest::WriteFile(Path("book.bin.tmp-" + dead + "toolong1"), "not our pattern");
  fs::create_symlink(outside + "/target", Path("book.bin.tmp-" + dead + "Gh3456"));
  // In the temporary folder.
  const auto chunk_folder = [&](const std::string& name, const std::vector<std::string>& files) {
    fs::create_directories(temporary_ + "/" + name);
    for (const std::string& file : files) booktest::WriteFile(temporary_ + "/" + name + "/" + file, "chunk");
  };
  chunk_folder("talvek-sort-" + dead + "Ij7890", {"sort.1", "sort.2"});
  // A folder with a file that is not a chunk is kept whole, including its sort.1.
  chunk_folder("talvek-sort-" + dead + "Kl1357", {"sort.1", "notes.txt"});
  chunk_folder("talvek-sort-" + alive + "Mn2468", {"sort.1"});
  chunk_folder("talvek-sort-other", {"sort.1"});
  fs::create_symlink(outside, temporary_ + "/talvek-sort-" + dead + "Op9753");

  // There is no separate clean-up call: an ordinary successful build removes the leftovers.
  ASSERT_EQ(Build(kFixture, Options("book", 60)), 1);

  // A folder is listed in no fixed order, so both sides are sorted before they are compared.
  const auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  // Of the entries beside the book only the one ending in Ab1234 is gone; in the temporary folder
  // only the one ending in Ij7890 is.
  EXPECT_EQ(sorted(Entries(folder_)), sorted({"book.bin", "book.bin.tmp-" + alive + "Cd5678",
                                              "book.bin.tmp-" + dead + "Gh3456", "book.bin.tmp-" + dead + "toolong1",
                                              "books.bin.tmp-" + dead + "Ef9012", "games.pgn", "outside"}));
  EXPECT_EQ(sorted(Entries(temporary_)), sorted({"talvek-sort-" + dead + "Kl1357", "talvek-sort-" + dead + "Op9753",
                                                 "talvek-sort-" + alive + "Mn2468", "talvek-sort-other"}));
  EXPECT_EQ(ReadFile(outside + "/sort.1"), "precious");
  EXPECT_EQ(ReadFile(outside + "/target"), "precious");
  // The contents must be looked at before anything is deleted: removing sort.1 first and then
  // stopping at notes.txt would fail here.
  EXPECT_EQ(ReadFile(temporary_ + "/talvek-sort-" + dead + "Kl1357/sort.1"), "chunk");
}

// Marks are bits combined with OR, with a doubled sign read as one mark of its own: "!?" and "?!"
// both give 0x08 | 0x02 = 0x0A, and "!!!" is "!!" plus "!", 0x10 | 0x08 = 0x18. Other text adds
// nothing.
TEST(BookMarks, ScanMoveMarks) {
  struct Case {
    const char* text;
    int marks;
  } cases[] = {{"!", 0x08}, {"!!", 0x10}, {"?", 0x02}, {"??", 0x01}, {"!?", 0x0A},
               {"?!", 0x0A}, {"=", 0x04}, {"x", 0}, {"!!!", 0x18}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(book::ScanMoveMarks(c.text), c.marks) << c.text;
}

TEST(BookRecords, PlayCountSaturatesAtItsWidth) {
  book::BookRecord record{};
  book::SetRecordStatus(record, 0xA8);
  // 0x1000005 is 2^24 + 5. Cutting it to 24 bits would leave a count of 5, so it must stop at
  // 0xFFFFFF instead, without spilling into the status.
  book::SetRecordPlayCount(record, 0x1000005);
  EXPECT_EQ(book::RecordPlayCount(record), 0xFFFFFF);
  EXPECT_EQ(book::RecordStatus(record), 0xA8);
  // A smaller count written afterwards must replace the full field, not be merged with its bits,
  // and again leave the status as it was.
  book::SetRecordPlayCount(record, 12);
  EXPECT_EQ(book::RecordPlayCount(record), 12);
  EXPECT_EQ(book::RecordStatus(record), 0xA8);
}

}  // namespace
