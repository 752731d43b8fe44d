/*
 * Checks, byte for byte, the text that the output library prints, logs and returns, and the
 * results of its parsers for clock text, whole numbers and command words. Tests that depend on
 * global state use the ConsoleOutput fixture, which sets that state to known values and puts the
 * old ones back afterwards. Such a test points output::log_file at log_ if it wants a log,
 * captures standard output around the call, then compares the capture and LogText() with the
 * expected text. The formatters, the board diagram, the number reader and the line splitter run as
 * plain tests, mostly over tables of cases.
 */
#include "output/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "search/records.h"

namespace {

using output::SplitCommandLine;

// Saves and restores the output globals, and gives each test a temporary log file.
class ConsoleOutput : public ::testing::Test {
 protected:
  // Creates log_ but leaves output::log_file null, so a test has to opt in to logging. Both search
  // times start at 0, where only messages with mask 0xfff reach the log. ansi_mode is saved but
  // not set, so a test that depends on it must choose a value.
  void SetUp() override {
    saved_mask_ = output::display_mask;
    saved_log_ = output::log_file;
    saved_ansi_ = output::ansi_mode;
    saved_target_ = search::search_target_cs;
    saved_clock_ = search::engine_clock_cs;
    output::display_mask = 0xcff;
    output::log_file = nullptr;
    search::search_target_cs = 0;
    search::engine_clock_cs = 0;
    log_ = std::tmpfile();
    ASSERT_NE(log_, nullptr);
  }
  // Closes whatever file log_ holds at the end, which may be a later one than SetUp opened,
  // because a test may replace it.
  void TearDown() override {
    std::fclose(log_);
    output::display_mask = saved_mask_;
    output::log_file = saved_log_;
    output::ansi_mode = saved_ansi_;
    search::search_target_cs = saved_target_;
    search::engine_clock_cs = saved_clock_;
  }
  // Everything written to the log so far.
  std::string LogText() {
    // The library writes through this same stream, so pending text is flushed and the position
    // moved back to the start before reading. Reading ends at the end of the file, and the text
    // stays there for a later call.
    std::fflush(log_);
    std::rewind(log_);
    std::string text;
    // c is an int because EOF lies outside the range of character values; a char could confuse a
    // 0xff byte with the end of the file.
    for (int c; (c = std::fgetc(log_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

  std::FILE* log_ = nullptr;

 private:
  std::uint32_t saved_mask_;
  std::FILE* saved_log_;
  int saved_ansi_;
  int saved_target_, saved_clock_;
};

// ---- PrintFiltered -------------------------------------------------------------------------------

TEST_F(ConsoleOutput, PrintFilteredShowsOnlyMasksSharingABitWithTheDisplayMask) {
  // A message is shown when display_mask & mask is not zero. For example 0xc40 & 0x82f = 0x800, so
  // it is shown, while 0xc40 & 0x080 = 0 hides it. One common bit is enough: 0x004 shows a message
  // marked 0x006.
  struct Case {
    std::uint32_t display_mask, mask;
    bool shown;
  } cases[] = {
      {0xcff, 0x080, true},  {0xcff, 0x100, false}, {0xcff, 0x006, true},  {0x004, 0x006, true},
      {0x002, 0x006, true},  {0x001, 0x006, false}, {0x000, 0xfff, false}, {0x400, 0xfff, true},
      {0xc40, 0x080, false}, {0xc40, 0x82f, true},  {0xcff, 0x200, false}, {0x200, 0x200, true},
  };
  for (const Case& c : cases) {
    output::display_mask = c.display_mask;
    testing::internal::CaptureStdout();
    output::PrintFiltered(c.mask, "text %d\n", 7);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.shown ? "text 7\n" : "")
        << std::hex << "display 0x" << c.display_mask << " mask 0x" << c.mask;
  }
}

TEST_F(ConsoleOutput, LogCopyLeavesOutHighlighting) {
  output::log_file = log_;
  // Hides the message from the console, so the check concerns the log copy alone. The escape
  // sequences around the sentence must be gone there, while the number after them is still
  // formatted.
  output::display_mask = 0;
  output::PrintFiltered(0xfff, "\x1b[7mI claim a draw.\x1b[0m %d\n", 3);
  EXPECT_EQ(LogText(), "I claim a draw. 3\n");
}

TEST_F(ConsoleOutput, PrintFilteredLogCopyFollowsTimeAndMaskNotTheDisplayMask) {
  struct Case {
    int target_cs, clock_cs;
    std::uint32_t display_mask, mask;
    bool logged;
  } cases[] = {
      {0, 0, 0xcff, 0x080, false},      // short search, little time left: only 0xfff is kept
      {99, 6000, 0xcff, 0x080, false},  // both limits are strict
      {100, 0, 0xcff, 0x080, true},
      {0, 6001, 0xcff, 0x080, true},
      {0, 0, 0xcff, 0xfff, true},
      {0, 0, 0xcff, 0x82f, false},      // only exactly 0xfff is always logged
      {0, 0, 0x000, 0xfff, true},       // hidden from the console, still logged
      {100, 0, 0xc40, 0x080, true},     // xboard mask: general message hidden but logged
      {0, 6001, 0xc40, 0x100, true},
      {0, 0, 0xc40, 0x080, false},
  };
  for (const Case& c : cases) {
    // Each case gets a new empty file, or the text of earlier cases would still be in LogText().
    // The library's pointer must then be set again, since it refers to the file just closed.
    std::fclose(log_);
    log_ = std::tmpfile();
    ASSERT_NE(log_, nullptr);
    output::log_file = log_;
    output::display_mask = c.display_mask;
    search::search_target_cs = c.target_cs;
    search::engine_clock_cs = c.clock_cs;
    testing::internal::CaptureStdout();
    output::PrintFiltered(c.mask, "value=%d name=%s\n", 42, "abc");
    // The captured text is dropped on purpose: the capture only keeps the messages out of the
    // test's own output, and this table judges the log.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LogText(), c.logged ? "value=42 name=abc\n" : "")
        << std::hex << "target " << std::dec << c.target_cs << " clock " << c.clock_cs << std::hex
        << " display 0x" << c.display_mask << " mask 0x" << c.mask;
  }
}

TEST_F(ConsoleOutput, PrintFilteredGivesConsoleAndLogTheSameFormattedText) {
  // The arguments are consumed twice; both copies must see all of them.
  output::log_file = log_;
  testing::internal::CaptureStdout();
  output::PrintFiltered(0xfff, "%s %d %llu %.2f %c\n", "move", -3, 12345678901234ULL, 1.5, 'x');
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "move -3 12345678901234 1.50 x\n");
  EXPECT_EQ(LogText(), "move -3 12345678901234 1.50 x\n");
}

TEST_F(ConsoleOutput, PrintFilteredWithoutLogOnlyPrints) {
  // A target of 1000 is long enough for logging, so the null log_file is the one thing that keeps
  // the log empty here.
  search::search_target_cs = 1000;
  testing::internal::CaptureStdout();
  output::PrintFiltered(0xfff, "alone\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "alone\n");
  EXPECT_EQ(LogText(), "");
}

TEST_F(ConsoleOutput, PrintFilteredFlushesStandardOutputEvenWhenItPrintsNothing) {
  // Standard output goes to a file that is read behind the stream's back: only a flush puts the
  // pending text there.
  std::fflush(stdout);
  std::FILE* target = std::tmpfile();
  ASSERT_NE(target, nullptr);
  // Keeps a second descriptor for the real standard output, so that it can be put back after
  // descriptor 1 has been pointed at the temporary file.
  const int saved_fd = dup(STDOUT_FILENO);
  ASSERT_GE(saved_fd, 0);
  ASSERT_GE(dup2(fileno(target), STDOUT_FILENO), 0);
  // There is no newline, so the text stays in the stream's buffer even if standard output is line
  // buffered. It can reach the file before the read below only if PrintFiltered flushes.
  std::fputs("pending", stdout);
  output::display_mask = 0;
  output::PrintFiltered(0x80, "hidden\n");
  char buffer[32] = {};
  // pread reads from offset 0 without moving the file position, which target shares with the
  // redirected standard output.
  const ssize_t got = pread(fileno(target), buffer, sizeof buffer - 1, 0);
  // Flushes before the descriptor is switched back, so that text still in the buffer goes to the
  // temporary file and not to the real output.
  std::fflush(stdout);
  dup2(saved_fd, STDOUT_FILENO);
  close(saved_fd);
  std::fclose(target);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "pending");
}

// ---- Highlighting --------------------------------------------------------------------------------

TEST_F(ConsoleOutput, HighlightReturnsEmptyTextAndWritesNothingIntoPipedOutput) {
  // The capture sends standard output to a file, not a terminal. Highlighting must then stay off
  // whichever way ansi_mode is set, both in the returned text and in what is written.
  for (int ansi : {0, 1}) {
    output::ansi_mode = ansi;
    testing::internal::CaptureStdout();
    const std::string on = output::SetConsoleHighlight();
    const std::string off = output::SetConsoleNormal();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "ansi " << ansi;
    EXPECT_EQ(on, "");
    EXPECT_EQ(off, "");
  }
}

// ---- Formatters ----------------------------------------------------------------------------------

struct TimeCase {
  std::uint32_t cs;
  const char* text;
};

// Times are in hundredths of a second. Below 6000 the text is seconds with two decimals; from
// there on it is minutes and whole seconds, cut and not rounded: 12345 is 123 seconds, so 2:03.
// Hours are not split off, so 360000 gives 60:00, and the largest 32-bit value must still fit the
// buffer.
TEST(ConsoleFormat, FormatTime) {
  const TimeCase cases[] = {
      {0, "0.00"},      {2, "0.02"},       {100, "1.00"},       {5999, "59.99"},
      {6000, "1:00"},   {12345, "2:03"},   {6099, "1:00"},      {359999, "59:59"},
      {360000, "60:00"}, {4294967295u, "715827:52"},
  };
  for (const TimeCase& c : cases) EXPECT_STREQ(output::FormatTime(c.cs), c.text) << c.cs;
}

// The same text as FormatTime, right-aligned in six columns. A longer text widens the field and is
// not cut: 6000000 is 1000 minutes and takes seven.
TEST(ConsoleFormat, FormatTimeFixed) {
  const TimeCase cases[] = {
      {0, "  0.00"},   {5, "  0.05"},    {5999, " 59.99"},   {6000, "  1:00"},
      {12345, "  2:03"}, {60000, " 10:00"}, {6000000, "1000:00"},
  };
  for (const TimeCase& c : cases) EXPECT_STREQ(output::FormatTimeFixed(c.cs), c.text) << c.cs;
}

// Whole minutes only, with the rest dropped: 366000 is 3660 seconds, or 61 minutes, so 1:01, while
// 5999 is still 0:00. The hours are padded to three columns.
TEST(ConsoleFormat, FormatHoursMinutes) {
  const TimeCase cases[] = {
      {0, "  0:00"},      {5999, "  0:00"},    {6000, "  0:01"},   {12345, "  0:02"},
      {359999, "  0:59"}, {360000, "  1:00"},  {366000, "  1:01"}, {36000000, "100:00"},
  };
  for (const TimeCase& c : cases) EXPECT_STREQ(output::FormatHoursMinutes(c.cs), c.text) << c.cs;
}

struct ScoreCase {
  int score, white_view;
  const char* text;
};

// Scores are hundredths, and white_view 0 swaps the sign. Plain numbers end at 32467; above that
// the text gives half the distance to 32768, so 32763 is 5 / 2 = 2, Mat02, and 32468 is 300 / 2 =
// 150. The two signs are not mirror images: 32766 and -32767 give Mate, but 32767 gives Mat00 and
// -32766 gives -Mat01. Beyond 32768 either way the text is infnty. INT_MIN is included because its
// negation does not fit an int.
TEST(ConsoleFormat, FormatScoreText) {
  const ScoreCase cases[] = {
      {0, 1, "+0.00"},        {0, 0, "+0.00"},        {150, 1, "+1.50"},      {150, 0, "-1.50"},
      {-5, 1, "-0.05"},       {-5, 0, "+0.05"},       {32467, 1, "+324.67"},  {-32467, 1, "-324.67"},
      {32468, 1, "Mat150"},   {32763, 1, "Mat02"},    {32763, 0, "-Mat02"},   {-32763, 1, "-Mat02"},
      {-32763, 0, "Mat02"},   {32766, 1, "Mate"},     {32766, 0, "-Mate"},    {-32767, 1, "-Mate"},
      {-32767, 0, "Mate"},    {32767, 1, "Mat00"},    {32768, 1, "Mat00"},    {-32768, 1, "-Mat00"},
      {-32766, 1, "-Mat01"},  {32769, 1, "+infnty"},  {32769, 0, "-infnty"},  {-32769, 1, "-infnty"},
      {-32769, 0, "+infnty"}, {INT_MIN, 1, "-infnty"}, {INT_MAX, 0, "-infnty"},
  };
  for (const ScoreCase& c : cases)
    EXPECT_STREQ(output::FormatScoreText(c.score, c.white_view), c.text) << c.score << " w=" << c.white_view;
}

// The arguments come in the opposite order to FormatScoreText: the view first, then the score.
// Both are ints, so a swapped call would still compile. Positive numbers carry no plus sign here,
// though +infnty keeps its own. Most texts fill seven columns; -Mat150 and the infinity texts take
// eight.
TEST(ConsoleFormat, FormatScoreFixed) {
  const ScoreCase cases[] = {
      {0, 1, "   0.00"},      {0, 0, "   0.00"},      {-12345, 1, "-123.45"},  {-12345, 0, " 123.45"},
      {32467, 1, " 324.67"},  {32763, 1, "  Mat02"},  {32763, 0, " -Mat02"},   {-32763, 1, " -Mat02"},
      {-32763, 0, "  Mat02"}, {32766, 1, "   Mate"},  {32766, 0, "  -Mate"},   {-32767, 1, "  -Mate"},
      {-32767, 0, "   Mate"}, {32468, 0, " -Mat150"}, {32769, 1, " +infnty"},  {32769, 0, " -infnty"},
      {-40000, 1, " -infnty"},
  };
  for (const ScoreCase& c : cases)
    EXPECT_STREQ(output::FormatScoreFixed(c.white_view, c.score), c.text) << c.score << " w=" << c.white_view;
}

// binary selects steps of 1024 or of 1000. M is used only for an exact multiple: 3 * 1048576 gives
// 3M, but one byte more gives 3072K. K needs no exact multiple and drops the remainder, so 1048576
// in decimal steps is 1048K. Texts are padded to five columns and grow beyond that when needed.
TEST(ConsoleFormat, FormatByteCount) {
  struct Case {
    std::uint64_t count;
    int binary;
    const char* text;
  } cases[] = {
      {0, 1, "    0"},
      {999, 0, "  999"},
      {1000, 1, " 1000"},
      {1023, 1, " 1023"},
      {1000, 0, "   1K"},
      {1024, 1, "   1K"},
      {3 * 1048576ULL, 1, "   3M"},
      {3 * 1048576ULL + 1, 1, "3072K"},
      {1000000, 0, "   1M"},
      {1048576, 0, "1048K"},
      {1500000, 0, "1500K"},
      {68719476736ULL, 1, "65536M"},                 // 64 GiB
      {1ULL << 63, 1, "8796093022208M"},             // far beyond 32 bits, no wrap
      {(1ULL << 63) + 1, 1, "9007199254740992K"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(output::FormatByteCount(c.count, c.binary), c.text) << c.count << " binary=" << c.binary;
}

// Collects all five pointers before reading any. If two formatters shared a buffer, the earlier
// pointer would show the later text.
TEST(ConsoleFormat, EachFormatterOwnsItsBuffer) {
  const char* time = output::FormatTime(12345);
  const char* fixed = output::FormatTimeFixed(100);
  const char* score = output::FormatScoreText(100, 1);
  const char* score_fixed = output::FormatScoreFixed(1, 100);
  const char* bytes = output::FormatByteCount(2048, 1);
  EXPECT_STREQ(time, "2:03");
  EXPECT_STREQ(fixed, "  1.00");
  EXPECT_STREQ(score, "+1.00");
  EXPECT_STREQ(score_fixed, "   1.00");
  EXPECT_STREQ(bytes, "   2K");
}

// ---- Board diagram and diagnostic prints ---------------------------------------------------------

board::BoardState StartBoard() {
  board::BoardState position{};
  const std::int8_t back[8] = {6, 2, 5, 7, 3, 5, 2, 6};
  for (int file = 0; file < 8; file++) {
    position.board[file] = back[file];
    position.board[8 + file] = 1;
    position.board[48 + file] = -1;
    position.board[56 + file] = static_cast<std::int8_t>(-back[file]);
  }
  return position;
}

// PrintBoardDiagram writes to the stream it is given, so neither the display mask nor the log
// matters and its callers need no fixture. The rewind also flushes the text before it is read
// back.
std::string DiagramText(const board::BoardState& position) {
  std::FILE* stream = std::tmpfile();
  output::PrintBoardDiagram(stream, position);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(stream);
  return text;
}

// Rank 8 is printed first. White's pieces stand between dashes and Black's between angle brackets,
// and an empty dark square shows a dot.
TEST(ConsoleDiagram, StartPosition) {
  const std::string expected =
      "\n"
      "       +---+---+---+---+---+---+---+---+\n"
      "    8  |<R>|<N>|<B>|<Q>|<K>|<B>|<N>|<R>|\n"
      "       +---+---+---+---+---+---+---+---+\n"
      "    7  |<P>|<P>|<P>|<P>|<P>|<P>|<P>|<P>|\n"
      "       +---+---+---+---+---+---+---+---+\n"
      "    6  |   | . |   | . |   | . |   | . |\n"
      "       +---+---+---+---+---+---+---+---+\n"
      "    5  | . |   | . |   | . |   | . |   |\n"
      "       +---+---+---+---+---+---+---+---+\n"
      "    4  |   | . |   | . |   | . |   | . |\n"
      "       +---+---+---+---+---+---+---+---+\n"
      "    3  | . |   | . |   | . |   | . |   |\n"
      "       +---+---+---+---+---+---+---+---+\n"
      "    2  |-P-|-P-|-P-|-P-|-P-|-P-|-P-|-P-|\n"
      "       +---+---+---+---+---+---+---+---+\n"
      "    1  |-R-|-N-|-B-|-Q-|-K-|-B-|-N-|-R-|\n"
      "       +---+---+---+---+---+---+---+---+\n"
      "         a   b   c   d   e   f   g   h\n"
      "\n";
  EXPECT_EQ(DiagramText(StartBoard()), expected);
}

TEST(ConsoleDiagram, CornerSquaresAndBrokenCodes) {
  board::BoardState position{};
  position.board[board::H8] = -3;  // a piece on a dark square hides the dot
  position.board[board::B8] = 4;   // not a piece: blank, even on a dark square
  position.board[board::C8] = 9;   // corrupt code: marked, never read past the cell table
  const std::string text = DiagramText(position);
  // Rank 1: a1 dark (dot), b1 light (blank).
  EXPECT_NE(text.find("    1  | . |   | . |   | . |   | . |   |\n"), std::string::npos) << text;
  // b8, d8 and f8 are all dark, yet only d8 and f8 show a dot: b8 holds code 4, which is not the
  // same as empty.
  EXPECT_NE(text.find("    8  |   |   | ? | . |   | . |   |<K>|\n"), std::string::npos) << text;
}

TEST_F(ConsoleOutput, PrintMoveFieldsNamesEveryFieldAndIsLogged) {
  output::log_file = log_;
  testing::internal::CaptureStdout();
  // Squares are numbered from a1 = 0, so g7 is 6 * 8 + 6 = 54 and h8 is 63. The second call checks
  // that an all-zero move is printed like any other.
  output::PrintMoveFields(board::MakeMove(board::G7, board::H8, 1, 6, 7));
  output::PrintMoveFields(0);
  const std::string expected =
      "move=  piece=1, from=54, to=63, captured=6, promote=7\n"
      "move=  piece=0, from=0, to=0, captured=0, promote=0\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(LogText(), expected);
}

TEST_F(ConsoleOutput, PrintBitboardPairRowsRunFromRankEightAndFileA) {
  // The highest bit stands for a1 and the lowest for h8, so the shift is 63 minus the square. Each
  // printed row is labelled with the number of its first square: b7 is 49, hence the second mark
  // in row 48.
  const auto bit = [](int square) { return board::Bitboard{1} << (63 - square); };
  output::log_file = log_;
  testing::internal::CaptureStdout();
  output::PrintBitboardPair(bit(board::A1) | bit(board::H8) | bit(board::B7), bit(board::E4));
  const std::string expected =
      "  56 - - - - - - - X      56 - - - - - - - - \n"
      "  48 - X - - - - - -      48 - - - - - - - - \n"
      "  40 - - - - - - - -      40 - - - - - - - - \n"
      "  32 - - - - - - - -      32 - - - - - - - - \n"
      "  24 - - - - - - - -      24 - - - - X - - - \n"
      "  16 - - - - - - - -      16 - - - - - - - - \n"
      "   8 - - - - - - - -       8 - - - - - - - - \n"
      "   0 X - - - - - - -       0 - - - - - - - - \n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(LogText(), "");  // plain output
}

// ---- Clock text ----------------------------------------------------------------------------------

TEST_F(ConsoleOutput, ParseClockText) {
  // Each colon multiplies what came before by 60, and an empty field counts as 0: "1:" is 60 and
  // ":30" is 30. A bad character costs one complaint and is skipped, and the digits around it join
  // up, so "2:3x0" is 2 * 60 + 30 = 150. Values too large for an int stop at INT_MAX without a
  // complaint.
  struct Case {
    const char* text;
    int value;
    int complaints;
  } cases[] = {
      {"5", 5, 0},         {"1:30", 90, 0},   {"1:00:00", 3600, 0}, {"", 0, 0},
      {"0", 0, 0},         {":", 0, 0},       {"1:", 60, 0},        {":30", 30, 0},
      {"90", 90, 0},       {"2:3x0", 150, 1}, {"1a2b", 12, 2},      {"-5", 5, 1},
      {"1.5", 15, 1},      {"99999999999999999999", INT_MAX, 0},    {"999999999:99999:99", INT_MAX, 0},
  };
  const std::string complaint = "illegal character in time, please re-enter\n";
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(output::ParseClockText(c.text), c.value) << c.text;
    std::string expected;
    for (int i = 0; i < c.complaints; i++) expected += complaint;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << c.text;
  }
}

TEST_F(ConsoleOutput, ParseClockTextComplaintIsAlwaysShownAndLogged) {
  // The narrow display mask and the two zero search times would hold back most messages, so the
  // complaint must go out with a mask that passes both filters.
  output::display_mask = 0x001;
  output::log_file = log_;
  testing::internal::CaptureStdout();
  EXPECT_EQ(output::ParseClockText("1m"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "illegal character in time, please re-enter\n");
  EXPECT_EQ(LogText(), "illegal character in time, please re-enter\n");
}

// ---- Number reading ------------------------------------------------------------------------------

// Runs of digits far beyond any range are out of range, however long, with either sign; up to 18
// digits are read exactly.
TEST(ParseWholeNumber, LongRunsOfDigitsAreOutOfRange) {
  struct Case {
    const char* text;
    output::NumberStatus status;
    long long value;
  } cases[] = {
      {"999999999999999999", output::NUMBER_OK, 999999999999999999LL},
      {"-123456789012345678", output::NUMBER_OK, -123456789012345678LL},
      {"0000000000000000000000042", output::NUMBER_OK, 42},
      {"1000000000000000000", output::NUMBER_OUT_OF_RANGE, 0},
      {"99999999999999999999999", output::NUMBER_OUT_OF_RANGE, 0},
      {"-99999999999999999999999", output::NUMBER_OUT_OF_RANGE, 0},
      {"9999999999999999999999x", output::NUMBER_NOT_A_NUMBER, 0},
  };
  for (const Case& c : cases) {
    // The value -7 shows whether the result was written: it must survive every status other than
    // NUMBER_OK. The limits span the whole long long range, so it is the digit count that rejects
    // 1000000000000000000, which would fit. Leading zeros do not count, and a trailing letter
    // outweighs the length.
    long long value = -7;
    EXPECT_EQ(output::ParseWholeNumber(c.text, LLONG_MIN, LLONG_MAX, &value), c.status) << c.text;
    EXPECT_EQ(value, c.status == output::NUMBER_OK ? c.value : -7) << c.text;
  }
}

// ---- Line splitting ------------------------------------------------------------------------------

TEST(SplitCommandLine, Cases) {
  // A run of delimiters separates words without making empty ones, also at either end of the line.
  // The delimiters are chosen per call: without the slash in the set, a board position stays one
  // word.
  struct Case {
    const char* delimiters;
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {" \t;=/", "sd 5", {"sd", "5"}},
      {" \t;=/", "hash=64M", {"hash", "64M"}},
      {" \t;=/", "go", {"go"}},
      {" \t;=/", "", {}},
      {" \t;=/", " \t;=/ ;;\t", {}},
      {" \t;=/", "   leading  runs;;; of\t\t=seps  ", {"leading", "runs", "of", "seps"}},
      {" \t;=/", "sd/", {"sd"}},
      {" \t;=", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-", "0", "1"}},
      {" \t;", "book create=x", {"book", "create=x"}},
      {" \t;\n", "setboard 8/8 w\n", {"setboard", "8/8", "w"}},
      {" ", std::string("ab\0cd", 5), {"ab"}},  // the text ends at an embedded NUL
      {";", "a b;c", {"a b", "c"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    EXPECT_EQ(SplitCommandLine(c.delimiters, words, c.line), static_cast<int>(c.words.size())) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
}

// The vector is replaced, not appended to, even when the new line holds no words at all.
TEST(SplitCommandLine, DropsWordsOfAnEarlierSplit) {
  std::vector<std::string> words = {"old", "words", "from", "before"};
  EXPECT_EQ(SplitCommandLine(" ", words, "new"), 1);
  EXPECT_EQ(words, std::vector<std::string>{"new"});
  EXPECT_EQ(SplitCommandLine(" ", words, "   "), 0);
  EXPECT_TRUE(words.empty());
}

TEST(SplitCommandLine, KeepsAtMost256Words) {
  for (int count : {255, 256, 257, 300}) {
    const auto word = [](int i) { return 'w' + std::to_string(i); };
    std::string line;
    for (int i = 0; i < count; i++) line += word(i) + ' ';
    std::vector<std::string> words;
    // Words past the 256th are dropped and not joined to the last one: with 300 words, the last
    // kept is w255.
    const int expected = count < 256 ? count : 256;
    ASSERT_EQ(SplitCommandLine(" ", words, line), expected) << count;
    ASSERT_EQ(words.size(), static_cast<std::size_t>(expected));
    EXPECT_EQ(words.front(), "w0");
    EXPECT_EQ(words.back(), word(expected - 1));
  }
}

TEST(SplitCommandLine, LongWordsAndLinesAreSplitWhole) {
  // Far beyond the interpreter's 511-character lines and 127-character words: nothing is cut.
  const std::string long_word(5000, 'x');
  const std::string line = "  first " + long_word + " ;last";
  std::vector<std::string> words;
  // A fatal check, because the lines below index the vector up to 2.
  ASSERT_EQ(SplitCommandLine(" ;", words, line), 3);
  EXPECT_EQ(words[0], "first");
  EXPECT_EQ(words[1], long_word);
  EXPECT_EQ(words[2], "last");
}

}  // namespace
