/*
 * Runs the import console command end to end: a test writes a small book and a text file, imports
 * the file with the output captured, then compares the messages, the records in the book and the
 * text of the learning files. Three kinds of input are covered: book lines closed by {value depth
 * rating}, position entries under a "position" heading, and CAP lines with acd, ce and pm or pv
 * fields. The learning files stay open as streams shared with the program, so text has to be
 * flushed before it is read back by path. Search counters and learning flags are globals, so tests
 * set the ones a step depends on first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "book/learn.h"
#include "console/console.h"
#include "learning_fixture.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/board_support.h"

namespace {

using learningtest::ReadFile;
using learningtest::Today;
using learningtest::WriteFile;

// Has four fields and no move counters, so CAP fields such as " acd 9; ce 5;" can be appended
// directly.
constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The moves bring their own leading space and the closing comes without braces: " e4" and "-300 0
// 0" give the line " e4 {-300 0 0}". The fixed old default date lets a test tell an imported entry
// from one written again with today's date.
std::string BookEntryText(const std::string& white, const std::string& black, const std::string& moves,
                          const std::string& closing, const std::string& date = "2020.01.01") {
  return "[White \"" + white + "\"]\n[Black \"" + black + "\"]\n[Date \"" + date + "\"]\n" + moves + " {" + closing +
         "}\n";
}

class LearningImport : public learningtest::LearningTest {
 protected:
  // The learning files are opened after the base set-up because the tests write straight into
  // book::book_learn_file.
  void SetUp() override {
    LearningTest::SetUp();
    book::OpenLearningFiles();
  }
  std::string Import(const std::string& arguments) { return testsupport::RunCaptured("import " + arguments); }
  // A missing record is reported as a failure but does not stop the test; the caller then compares
  // against a zeroed record.
  book::BookRecord Record(const std::string& line, const std::string& move) {
    book::BookRecord record{};
    EXPECT_TRUE(ReadRecord(line, move, record)) << move << " after " << line;
    return record;
  }
  // The program still holds the stream open, so buffered text would be absent from a read by path
  // without this flush. A null stream skips the flush and the file is read as it is.
  std::string Flushed(std::FILE* stream, const char* name) {
    if (stream) std::fflush(stream);
    return ReadFile(Path(name));
  }
};

TEST_F(LearningImport, CommandNeedsAFileAndWaitsForTheSearch) {
  // Position 0 means the usage text comes first in the output, with nothing printed before it.
  EXPECT_EQ(Import("").find("usage:  import <filename> [clear]\n"), 0u);
  search::is_thinking = 1;
  int result = 0;
  testsupport::RunCaptured("import " + Path("x"), &result);
  EXPECT_EQ(result, 2);
  // The flag is global and has to be cleared here, or the next import would be put off as well
  // instead of trying to open its file.
  search::is_thinking = 0;
  EXPECT_NE(Import(Path("missing.lrn")).find("unable to open " + Path("missing.lrn") + " for input\n"),
            std::string::npos);
}

TEST_F(LearningImport, OwnLearningFilesAreRefusedByIdentityNotByName) {
  // The second first move makes the start a branch point. With e4 alone a learned line would
  // change no value, and the zero check below would prove nothing.
  WriteBook({{"", "e4"}, {"", "d4"}});
  const std::string refusal = "ERROR  you must not import either book.lrn or position.lrn\n";
  // A valid entry that would take e4 to -3.00 if it were imported, so a refusal that came too late
  // would show in the book.
  std::fputs(BookEntryText("a", "b", " e4", "-300 0 0").c_str(), book::book_learn_file);
  std::fflush(book::book_learn_file);
  EXPECT_NE(Import(Path("book.lrn")).find(refusal), std::string::npos);
  EXPECT_NE(Import(Path("position.lrn")).find(refusal), std::string::npos);
  // Another name for the same file is the same file.
  ASSERT_EQ(link(Path("book.lrn").c_str(), Path("alias.txt").c_str()), 0);
  EXPECT_NE(Import(Path("alias.txt")).find(refusal), std::string::npos);
  // Still zero after three attempts: the refusals came before anything was learned.
  EXPECT_FLOAT_EQ(Record("", "e4").learn, 0.0f);

  // A book.lrn of another folder is just a file to import.
  const std::string other = Path("elsewhere");
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  WriteFile(other + "/book.lrn", BookEntryText("a", "b", " e4", "-300 0 0"));
  const std::string out = Import(other + "/book.lrn");
  // The file goes first because rmdir removes only an empty folder, and both go before the checks
  // on the output.
  std::remove((other + "/book.lrn").c_str());
  rmdir(other.c_str());
  EXPECT_EQ(out.find(refusal), std::string::npos);
  EXPECT_NE(out.find("\nadded 1 learned book lines to book.bin\n"), std::string::npos);
  // The value is in hundredths: -300 becomes -3.00, and the start, being the one branch point,
  // takes all of it.
  EXPECT_FLOAT_EQ(Record("", "e4").learn, -3.0f);
}

TEST_F(LearningImport, BookLinesRebuildTheLearnValuesAndAreLearnedAgain) {
  // The non-zero values make the clearing visible. Left in place, 0.9 for e4 would average with
  // -3.00 to -1.05. After e4 the book has one reply, so that position is no branch point.
  WriteBook({{"", "e4", 0.9f}, {"", "d4", 0.5f}, {"", "c4"}, {"e4", "e5", 0.2f}});
  // Must be gone afterwards; the exact comparison of book.lrn below would fail if it survived.
  std::fputs("old entry\n", book::book_learn_file);
  std::fflush(book::book_learn_file);
  WriteFile(Path("games.txt"), BookEntryText("Carl", "Dora", " e4 e5", "-300 5 100"));
  book::learning_flags = book::LEARN_POSITION;  // book learning off: the import switches it on itself

  const std::string out = Import(Path("games.txt") + " clear");
  EXPECT_NE(out.find("\nadded 1 learned book lines to book.bin\n"), std::string::npos);
  // Cleared first, then the one branch point (the start) takes all of -3.00 and so does 1...e5.
  EXPECT_FLOAT_EQ(Record("", "e4").learn, -3.0f);
  // Held 0.5 and is not in the imported line, so the zero comes from the clearing alone.
  EXPECT_FLOAT_EQ(Record("", "d4").learn, 0.0f);
  EXPECT_FLOAT_EQ(Record("e4", "e5").learn, -3.0f);
  // book.lrn was started again and holds the line as learned now.
  EXPECT_EQ(Flushed(book::book_learn_file, "book.lrn"), BookEntryText("Carl", "Dora", " e4 e5", "-300 5 100", Today()));
  // The import is no game of its own.
  EXPECT_EQ(book::learning_flags, book::LEARN_POSITION);
  // From here on the checks expect the state of a fresh game: White to move at move 1, no moves
  // counted since the book, and no trace of e4 and e5 in the first two history records.
  EXPECT_EQ(search::moves_since_book, 0);
  EXPECT_EQ(eval::move_number, 1);
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(block_->position.hash_key, testsupport::SetFen(kStart)->position.hash_key);
  EXPECT_EQ(console::ReadHistoryRecord(0), "");
  EXPECT_EQ(console::ReadHistoryRecord(1), "");

  // Without "clear" the values blend and the entry is appended (the start still offers d4 and c4).
  WriteFile(Path("games.txt"), BookEntryText("Carl", "Dora", " e4 e5", "100 5 100"));
  Import(Path("games.txt"));
  // A non-zero value is averaged with the new one: -3.00 and +1.00 give -1.00.
  EXPECT_FLOAT_EQ(Record("", "e4").learn, (-3.0f + 1.0f) * 0.5f);
  EXPECT_EQ(testsupport::CountOf(Flushed(book::book_learn_file, "book.lrn"), "[White \"Carl\"]"), 2);
}

TEST_F(LearningImport, LongLinesAreReadWholeAndBadEntriesAreSkippedWhole) {
  WriteBook({{"", "e4"}, {"", "d4"}, {"", "c4"}});
  const std::string long_name(300, 'n');
  // One line of moves longer than 80 characters.
  const std::string moves = " e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8 d4 Nbd7 c4 c6";
  // Entries are numbered from 1 and skipped ones count too, so the bad ones are 2 and 3 while 1
  // and 4 are added. The blank lines before the last entry do not count as an entry.
  WriteFile(Path("games.txt"),
            BookEntryText(long_name, "x", moves, "-300 0 0") +
                BookEntryText("y", "z", " d4 Qxz9 c4", "200 0 0") +     // a bad move
                BookEntryText("y", "z", " d4 d5", "200 0") +            // a closing without its rating
                "\n\n" + BookEntryText("p", "q", " c4 e5", "100 0 0"));
  const std::string out = Import(Path("games.txt"));
  EXPECT_NE(out.find("learned book line 2 has a bad move (Qxz9), skipped"), std::string::npos);
  EXPECT_NE(out.find("learned book line 3 has no {value depth rating} end, skipped"), std::string::npos);
  EXPECT_NE(out.find("\nadded 2 learned book lines to book.bin\n"), std::string::npos);
  EXPECT_FLOAT_EQ(Record("", "e4").learn, -3.0f);
  // Both skipped entries start with a playable d4. Zero shows that the moves before the fault were
  // not learned either.
  EXPECT_FLOAT_EQ(Record("", "d4").learn, 0.0f);
  EXPECT_FLOAT_EQ(Record("", "c4").learn, 1.0f);
  // The long name was taken whole and written back whole.
  EXPECT_NE(Flushed(book::book_learn_file, "book.lrn").find("[White \"" + long_name + "\"]\n"), std::string::npos);
}

TEST_F(LearningImport, EntriesCutShortByACrashAreSkippedAndTheNextOnesRead) {
  WriteBook({{"", "e4"}, {"", "d4"}, {"", "c4"}});
  const std::string tags = "[White \"a\"]\n[Black \"b\"]\n[Date \"2020.01.01\"]\n";
  // No newline follows a cut, so the first tag of the next entry starts in the middle of the
  // broken line. The reader has to find it there, or the sound entries 2 and 4 would be lost along
  // with 1 and 3.
  WriteFile(Path("games.txt"), tags + " e4 e5" +                            // cut in its moves
                                   BookEntryText("p", "q", " c4", "100 0 0") +
                                   tags + " e4 {-300 0" +                     // cut in its closing line
                                   BookEntryText("r", "s", " d4", "-100 0 0") +
                                   tags + " e4 e5");                          // cut at the end

  const std::string out = Import(Path("games.txt"));
  EXPECT_NE(out.find("learned book line 1 is cut short, skipped"), std::string::npos) << out;
  EXPECT_NE(out.find("learned book line 3 has no {value depth rating} end, skipped"), std::string::npos) << out;
  EXPECT_NE(out.find("learned book line 5 is cut short, skipped"), std::string::npos) << out;
  EXPECT_NE(out.find("\nadded 2 learned book lines to book.bin\n"), std::string::npos) << out;
  // The three cut entries all begin with e4, so any partial learning would show here.
  EXPECT_FLOAT_EQ(Record("", "e4").learn, 0.0f);
  EXPECT_FLOAT_EQ(Record("", "c4").learn, 1.0f);
  EXPECT_FLOAT_EQ(Record("", "d4").learn, -1.0f);

  const std::string entry = tags + "setboard 4k3/8/8/8/8/8/8/4K3 w - -\n{10 0 60}\n";
  // Four entries: the first lacks its score line, the third breaks off inside its setboard line
  // and runs into the fourth. The second and fourth are whole, which gives the two positions
  // added.
  WriteFile(Path("learned.txt"), "position\n" + tags + "setboard 4k3/8/8/8/8/8/8/4K3 w - -\n" + entry + tags +
                                     "setboard 4k3/8/8/8/8/8/8/4K3 w" + entry);
  const std::string positions = Import(Path("learned.txt") + " clear");
  EXPECT_NE(positions.find("learned position 1 is cut short, skipped"), std::string::npos) << positions;
  EXPECT_NE(positions.find("added 2 new positions to position.bin\n"), std::string::npos) << positions;
}

TEST_F(LearningImport, PositionEntriesGoIntoBothFilesWithTheKeyOfTheirSide) {
  // Something learned before, which "clear" erases.
  search::moves_since_book = 1;
  ::testing::internal::CaptureStdout();
  // One move after the book, a fall from 100 to -100 is large enough to be stored. Had "clear"
  // left this record in place, the total below would be 3 and not 2.
  book::StoreLearnedPosition(100, block_, -100);
  ::testing::internal::GetCapturedStdout();

  // The short form that position.lrn uses: empty squares after the last piece of a rank are left
  // out, so an empty rank is just a slash, and a slash follows the last rank too.
  const std::string setboard = "setboard rnbqkbnr/ppp1pppp///3pP//PPPP1PPP/RNBQKBNR/ b KQkq e3";
  // Of the five entries the first and last are sound, the last with commas between its numbers.
  // The middle three fail in turn on the board, on a score line with a word for a number, and on
  // the absent setboard word.
  WriteFile(Path("learned.txt"),
            "position\n"
            "[White \"Carl\"]\n[Black \"Dora\"]\n[Date \"2020.01.01\"]\n" + setboard + "\n{-75 1234 600}\n"
            "[White \"a\"]\n[Black \"b\"]\n[Date \"2020.01.01\"]\nsetboard 9z/ppp w\n{5 0 60}\n"
            "[White \"a\"]\n[Black \"b\"]\n[Date \"2020.01.01\"]\nsetboard 4k3/8/8/8/8/8/8/4K3 w - -\n{5 zero 60}\n"
            "[White \"a\"]\n[Black \"b\"]\n[Date \"2020.01.01\"]\n4k3/8/8/8/8/8/8/4K3 w - -\n{5 0 60}\n"
            "[White \"Eve\"]\n[Black \"Finn\"]\n[Date \"2020.01.01\"]\nsetboard 4k3/8/8/8/8/8/8/4K3 w - -\n{40, 0, 120}\n");
  const std::string out = Import(Path("learned.txt") + " clear");
  // Without its setboard word the line loses its first word, the placement, and cannot be set up.
  EXPECT_EQ(testsupport::CountOf(out, "cannot be read, skipped"), 3);
  EXPECT_NE(out.find("ERROR.  missing setboard command in file.\n"), std::string::npos);
  EXPECT_NE(out.find("added 2 new positions to position.bin\n      2 total positions in position.bin\n"),
            std::string::npos);

  const std::string lrn = Flushed(book::position_learn_file, "position.lrn");
  // Entries are written anew, not copied: the date becomes today's, the commas go, and
  // 4k3/8/8/8/8/8/8/4K3 shrinks to 4k///////4K/. The first entry was already in that form and
  // keeps its text.
  EXPECT_EQ(lrn, "position\n[White \"Carl\"]\n[Black \"Dora\"]\n[Date \"" + Today() + "\"]\n" + setboard +
                     "\n{-75 1234 600}\n[White \"Eve\"]\n[Black \"Finn\"]\n[Date \"" + Today() +
                     "\"]\nsetboard 4k///////4K/ w -\n{40 0 120}\n");

  // Seeded, the first entry is found with Black to move.
  if (!search::trans_table) search::AllocateTransTable(16);
  // An empty table ensures that a hit below can come only from the seeding.
  search::WipeHashTables();
  // Seeding depends on both settings: it needs a search target of at least 100 and a game that has
  // not been out of the book too long. The counter was set to 1 above and is put back to 0.
  search::search_target_cs = 100;
  search::moves_since_book = 0;
  book::SeedHashFromLearnedPositions();
  testsupport::SetFen("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  int alpha = -32000, threat = 0;
  // Black is the side to move, hence the 0. The probe overwrites alpha with the stored value, so
  // the entry {-75 1234 600} comes back as alpha -75 and table move 1234.
  EXPECT_EQ(search::ProbeTransTable(0, block_, 2, 60, alpha, 32000, threat), search::HASH_EXACT);
  EXPECT_EQ(alpha, -75);
  EXPECT_EQ(block_->table_move[2], 1234u);
  // The table is global, so the seeded positions are removed before another test searches or
  // probes.
  search::WipeHashTables();
}

TEST_F(LearningImport, CapLinesInAnyOrderAndEveryMalformedKind) {
  const std::string start = kStart;
  const std::string after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
  // The fields may come in any order, a pv counts by its first move, and ce is stored with its
  // sign unchanged even when Black is to move. The c0 text of 700 characters checks that a long
  // line is read as one. An empty pm is passed over without a message, yet nothing is stored for
  // it.
  const struct {
    std::string line;
    const char* message;  // printed before "line number 1"; empty: none
    // Book moves leading to the position of the record; empty for the start.
    const char* line_of_book;
    const char* move;     // the record that gets the score
    // NO_CAP_SCORE stands for a line that must leave the record without a score.
    int cap;
  } cases[] = {
      {start + " acd 14; ce 25; pm Nf3;", "", "", "Nf3", 25},
      {start + " ce -40; pm d4; acd 3;", "", "", "d4", -40},
      {start + " pm d4; acd 3; ce 41;", "", "", "d4", 41},
      {start + " acd 9; ce 33; pv e4 e5 Nf3;", "", "", "e4", 33},
      {after_e4 + " acd 5; ce 12; pm e5;", "", "e4", "e5", 12},
      {start + " acd 9; c0 \"" + std::string(700, 'x') + "\"; ce 77; pm Nf3;", "", "", "Nf3", 77},
      {start + " acd 9; pm e4;", "\nERROR  CAP input line with no ce field\n", "", "e4", book::NO_CAP_SCORE},
      {start + " acd 9; ce many; pm e4;", "\nERROR  CAP input line with no ce field\n", "", "e4", book::NO_CAP_SCORE},
      {start + " acd 9; ce 5; pm e4", "\nERROR  CAP input line with partial pm field\n", "", "e4", book::NO_CAP_SCORE},
      {start + " acd 9; ce 5; pv e4 e5", "\nERROR  CAP input line with partial pv field\n", "", "e4", book::NO_CAP_SCORE},
      {start + " acd 9; ce 5;", "\nERROR  CAP input line with neither pm nor pv field\n", "", "e4", book::NO_CAP_SCORE},
      {start + " ce 5; pm e4;", "\nERROR  CAP input line with no acd field\n", "", "e4", book::NO_CAP_SCORE},
      {start + " acd 9; ce 5; pm Ke2;", "\nERROR  bad move in CAP input file\n", "", "e4", book::NO_CAP_SCORE},
      {start + " acd 9; ce 5; pm ;", "", "", "e4", book::NO_CAP_SCORE},
      {"rnbqkbnr/ppppppppp/8 w - - acd 9; ce 5; pm e4;", "\nERROR  bad position in CAP input file\n", "", "e4",
       book::NO_CAP_SCORE},
  };
  for (const auto& c : cases) {
    // The book is written afresh for each case, so a score stored by one case cannot satisfy or
    // spoil the next.
    WriteBook({{"", "e4"}, {"", "d4"}, {"", "Nf3"}, {"e4", "e5"}});
    WriteFile(Path("cap.epd"), c.line + "\n");
    const std::string out = Import(Path("cap.epd"));
    // Shortens the failure text, since one case carries 700 filler characters.
    const std::string shown = c.line.substr(0, 60);
    if (*c.message) {
      EXPECT_NE(out.find(std::string(c.message) + "line number 1"), std::string::npos) << shown << "\n" << out;
    } else {
      EXPECT_EQ(out.find("ERROR"), std::string::npos) << shown << "\n" << out;
    }
    EXPECT_EQ(Record(c.line_of_book, c.move).cap_score, c.cap) << shown;
    // A rejected line still counts as processed, so a bad case reports 0 updated and 1 processed.
    const bool updated = c.cap != book::NO_CAP_SCORE;
    EXPECT_NE(out.find(std::string("updated   ") + (updated ? "1" : "0") + " book CAP scores.\nprocessed 1 book CAP scores.\n"),
              std::string::npos)
        << shown << "\n" << out;
  }
  // The king cannot move to e2 from the start, so the message must name the move and the side to
  // move.
  WriteFile(Path("cap.epd"), start + " acd 9; ce 5; pm Ke2;\n");
  EXPECT_NE(Import(Path("cap.epd")).find("line number 1  pm=/Ke2/  wtm=1\n"), std::string::npos);
}

TEST_F(LearningImport, ClearResetsEveryCapScoreBeforeTheFileIsApplied) {
  // The fourth value is the CAP score. Each record starts with one, so the reset shows even in
  // those the file does not mention.
  WriteBook({{"", "e4", 0.0f, 10}, {"", "d4", 0.0f, -20}, {"e4", "e5", 0.0f, 30}});
  WriteFile(Path("cap.epd"), std::string(kStart) + " acd 9; ce 25; pm d4;\n");
  Import(Path("cap.epd") + " clear");
  EXPECT_EQ(Record("", "e4").cap_score, book::NO_CAP_SCORE);
  // The 25 from the file stands, so the reset ran before the line was applied; the other order
  // would have wiped it.
  EXPECT_EQ(Record("", "d4").cap_score, 25);
  EXPECT_EQ(Record("e4", "e5").cap_score, book::NO_CAP_SCORE);
}

TEST_F(LearningImport, ClearWaitsUntilTheFileIsOpenAndRecognised) {
  // Both the learn value and the CAP score are non-zero, so either kind of clearing would be
  // noticed.
  WriteBook({{"", "e4", 0.5f, 10}});
  std::fputs("kept\n", book::book_learn_file);
  std::fflush(book::book_learn_file);
  search::moves_since_book = 1;
  ::testing::internal::CaptureStdout();
  book::StoreLearnedPosition(100, block_, -100);
  ::testing::internal::GetCapturedStdout();
  // Copies taken after the store, so the later comparison is against files that hold a learned
  // position.
  const std::string bin = ReadFile(Path("position.bin"));
  const std::string lrn = Flushed(book::position_learn_file, "position.lrn");

  // Three files that give "clear" no reason to act: one that cannot be opened, one that is empty,
  // and one with nothing but white space, whose kind cannot be told.
  Import(Path("missing.lrn") + " clear");
  WriteFile(Path("empty.txt"), "");
  Import(Path("empty.txt") + " clear");
  WriteFile(Path("blank.txt"), "\n \n");
  Import(Path("blank.txt") + " clear");

  // Compared after all three imports, so a clearing by any one of them would show.
  EXPECT_EQ(Flushed(book::book_learn_file, "book.lrn"), "kept\n");
  EXPECT_EQ(ReadFile(Path("position.bin")), bin);
  EXPECT_EQ(Flushed(book::position_learn_file, "position.lrn"), lrn);
  EXPECT_FLOAT_EQ(Record("", "e4").learn, 0.5f);
  EXPECT_EQ(Record("", "e4").cap_score, 10);
}

}  // namespace
