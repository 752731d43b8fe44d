/*
 * Runs the annotation commands as a user would: a small PGN file is written to a scratch folder,
 * the command line is executed with its console output captured, and both the output file and the
 * console text are compared with expected fragments. The fixture's Annotate joins these steps and
 * leaves the console text and the command's result for the test to inspect. Symbols, escapes,
 * diagrams and board images are checked by direct calls to their helpers, and the images go
 * through a small GIF decoder so that pixels are compared instead of file bytes. Search settings
 * and PGN tags are globals shared by the whole process, so SetUp gives them known values before
 * each test.
 */
#include "console/annotate.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/pgn.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/board_support.h"
#include "support/console_support.h"

namespace {

using testsupport::CountOf;
using testsupport::RunCaptured;

// Every annotation test searches to a fixed depth with a frozen clock, so that the time limit of
// the command never decides anything and the output is the same on every run.
class AnnotateTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // The table is allocated when none exists yet and is then kept for later tests;
    // ResetSearchState follows, so each test starts from a reset search even on a reused table.
    if (!search::trans_table) search::AllocateTransTable(16);
    search::ResetSearchState();
    platform::UseFakeClock(true);
    platform::SetFakeClock(0);
    search::egtb_max_pieces = 0;
    search::max_threads = 0;
    search::noise_level = 100000;
    search::swindle_enabled = 1;
    search::ponder_enabled = 1;
    search::fixed_search_time_cs = 0;
    search::search_only_move = 0;
    // Tags are globals too. These are the placeholders for unknown values, so a game without an
    // Event or Date tag does not show what an earlier test read.
    console::pgn_event = console::pgn_site = console::pgn_round = "?";
    console::pgn_date = "????.??.??";
    console::pgn_white_elo.clear();
    console::pgn_black_elo.clear();
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/talvek-annotate-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  // The clock and the depth limit go back to normal here because other test classes share them.
  // The folder is removed with everything a command wrote into it, including output files the test
  // never looked at.
  void TearDown() override {
    platform::UseFakeClock(false);
    search::depth_limit = 0;
    std::filesystem::remove_all(folder_);
    ConsoleTest::TearDown();
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to a command. Binary mode keeps the bytes exactly as given,
    // and an existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file. Tests that care
  // about the difference ask the file system instead.
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Annotates text (as file game.pgn) at the given depth; returns the output file's text and
  // leaves the console output in console_.
  std::string Annotate(const std::string& word, const std::string& pgn, const std::string& arguments, int depth,
                       const std::string& extension) {
    // The input name is fixed, so the output is game.pgn plus the extension. Tests rely on this
    // when they place an earlier game.pgn.ant there before the run.
    const std::string input = Write("game.pgn", pgn);
    search::depth_limit = depth;
    console_ = RunCaptured(word + " " + input + " " + arguments, &result_);
    return Read(input + extension);
  }

  std::string folder_;
  // Console output of the latest run; each call of Annotate replaces it.
  std::string console_;
  // Result of the latest command run through Annotate: 1 after a completed annotation.
  int result_ = 0;
};

// Seven half-moves, four by White and three by Black, with 3...Nf6 allowing mate in one. The
// counts of searches and the history index 6 used below follow from this. The Elo tags stand after
// Result on purpose: the output puts each next to its player's name.
const char kScholarsMate[] =
    "[Event \"Club Cup\"]\n[Site \"Hall\"]\n[Date \"2024.03.01\"]\n[Round \"2\"]\n[White \"Smith\"]\n"
    "[Black \"Jones\"]\n[Result \"1-0\"]\n[WhiteElo \"2000\"]\n[BlackElo \"1900\"]\n\n"
    "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";

// The score is seen from the side to move, while the symbol speaks about White, so with Black to
// move the sign is turned first: -200 with wtm 0 is +200 for White and gives $18. The pairs
// 150/151, 70/71 and -30/-31 sit on both sides of a band's edge; 30 still counts as equal and 150
// is not yet decisive.
TEST(EvalSymbolText, ScoreBandsInEveryFormat) {
  struct Case {
    int score, wtm;
    const char *nag, *html, *latex;
  } cases[] = {
      {151, 1, "$18", "+-", "\\wdecisive"},   {150, 1, "$16", "+/-", "\\wupperhand"},
      {71, 1, "$16", "+/-", "\\wupperhand"},  {70, 1, "$14", "+=", "\\wbetter"},
      {40, 1, "$14", "+=", "\\wbetter"},      {30, 1, "$10", "=", "\\equal"},
      {0, 1, "$10", "=", "\\equal"},          {-30, 1, "$10", "=", "\\equal"},
      {-31, 1, "$15", "=+", "\\bbetter"},     {-71, 1, "$17", "-/+", "\\bupperhand"},
      {-151, 1, "$19", "-+", "\\bdecisive"},  {40, 0, "$15", "=+", "\\bbetter"},
      {-200, 0, "$18", "+-", "\\wdecisive"},  {32766, 0, "$19", "-+", "\\bdecisive"},
  };
  for (const Case& c : cases) {
    // The last two arguments choose the format: both 0 gives the NAG, the third selects HTML and
    // the fourth LaTeX.
    EXPECT_STREQ(console::EvalSymbolText(c.score, c.wtm, 0, 0), c.nag) << c.score << " wtm " << c.wtm;
    EXPECT_STREQ(console::EvalSymbolText(c.score, c.wtm, 1, 0), c.html) << c.score << " wtm " << c.wtm;
    EXPECT_STREQ(console::EvalSymbolText(c.score, c.wtm, 0, 1), c.latex) << c.score << " wtm " << c.wtm;
  }
}

TEST(AnnotationEscapes, HtmlAndLatexSpecialCharacters) {
  // The ampersands that belong to the new entities must not be escaped again: "<" becomes "&lt;"
  // and not "&amp;lt;". The "#" of a mate is plain text in HTML but needs a backslash in LaTeX.
  EXPECT_EQ(console::EscapeHtml("Qxf7# <Jr> & \"Co\""), "Qxf7# &lt;Jr&gt; &amp; &quot;Co&quot;");
  EXPECT_EQ(console::EscapeHtml("Nf3"), "Nf3");
  EXPECT_EQ(console::EscapeLatex("Qxf7#"), "Qxf7\\#");
  // The empty braces end a command name, so that a letter after it is not read as part of the
  // name. They come from the replacement itself and stay unescaped, unlike the braces of "{x}" in
  // the input.
  EXPECT_EQ(console::EscapeLatex("A&B_C 50% $5 {x} ~^\\"),
            "A\\&B\\_C 50\\% \\$5 \\{x\\} \\textasciitilde{}\\textasciicircum{}\\textbackslash{}");
}

TEST_F(AnnotateTest, DiagramsOfTheStartPosition) {
  // Both diagrams go into one temporary stream, LaTeX with White to move and then HTML with Black
  // to move, so the two captions can be told apart in the same text.
  std::FILE* stream = std::tmpfile();
  console::WriteTexDiagram(block_, 1, stream);
  console::WriteHtmlDiagram(block_, 0, stream);
  std::rewind(stream);
  std::string text;
  // The character is kept in an int, since a char could not hold EOF apart from a real byte value.
  for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(stream);
  // a8 is light, so the empty rank 6 starts light and rank 5 dark.
  EXPECT_NE(text.find("\\begin{diagram}\n\\board\n   {rnbqkbnr}\n   {pppppppp}\n   { * * * *}\n   {* * * * }\n"
                      "   { * * * *}\n   {* * * * }\n   {PPPPPPPP}\n   {RNBQKBNR}\n\\end{diagram}\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("{\\small White to move.\n}"), std::string::npos);
  // The image name is built from square colour, piece colour and piece: the black rook on light a8
  // is "wbr", the black knight on dark b8 is "bbn". In the ALT text a star marks a black piece.
  EXPECT_NE(text.find("<TR>\n<TD><IMG ALT=\"*R\" SRC=\"bitmaps/wbr.gif\"></TD>\n<TD><IMG ALT=\"*N\" SRC=\"bitmaps/bbn.gif\">"),
            std::string::npos);
  EXPECT_NE(text.find("<TD><IMG ALT=\"Q\" SRC=\"bitmaps/wwq.gif\"></TD>\n<TD><IMG ALT=\"K\" SRC=\"bitmaps/bwk.gif\"></TD>"),
            std::string::npos);  // d1 light, e1 dark
  // The start position has 32 empty squares, 16 of each colour. Together with the 32 pieces they
  // make the 64 images counted below.
  EXPECT_EQ(CountOf(text, "SRC=\"bitmaps/bsq.gif\""), 16);
  EXPECT_EQ(CountOf(text, "SRC=\"bitmaps/wsq.gif\""), 16);
  EXPECT_EQ(CountOf(text, "<IMG"), 64);
  EXPECT_NE(text.find("</TABLE>\n<H2>Black to move.</H2>\n<BR>\n"), std::string::npos);
}

TEST_F(AnnotateTest, CommandErrors) {
  // Four words follow the command here, but the time is required as well, so the usage line is the
  // whole output.
  std::string out = RunCaptured("annotate game.pgn w 1-20 0.5");
  EXPECT_EQ(out, "usage: annotate <file> <color> <moves> <margin> <time> [nmoves]\n");
  out = RunCaptured("annotate " + folder_ + "/missing.pgn w 1-20 0.5 10");
  EXPECT_EQ(out, "unable to open " + folder_ + "/missing.pgn for input\n");
  const std::string input = Write("game.pgn", kScholarsMate);
  // A folder cannot be opened as a file for writing, whatever rights the user running the test
  // has, which makes this failure repeatable.
  std::filesystem::create_directory(input + ".html");  // the output name is taken by a folder
  out = RunCaptured("annotateh " + input + " w 1-20 0.5 10");
  EXPECT_EQ(out, "unable to open " + input + ".html for output\n");
  // While a search is running the command answers 2 and does nothing: no output file appears. The
  // flag is global, so it is cleared before the checks.
  search::is_thinking = 1;
  int result = 0;
  RunCaptured("annotate " + input + " w 1-20 0.5 10", &result);
  search::is_thinking = 0;
  EXPECT_EQ(result, 2);
  EXPECT_FALSE(std::filesystem::exists(input + ".ant"));
}

TEST_F(AnnotateTest, TextNotationHeaderCommentsAndVariations) {
  const int kept_asymmetry = eval::king_safety_asymmetry;
  // The time word counts seconds: 999 is 16 * 60 + 39 and is printed as 16:39. With the clock
  // frozen it is never used up, and depth 3 ends each search.
  const std::string ant = Annotate("annotate", kScholarsMate, "b 1-20 0.5 999", 3, ".ant");
  EXPECT_EQ(result_, 1);
  const std::string header =
      "[Event \"Club Cup\"]\n[Site \"Hall\"]\n[Date \"2024.03.01\"]\n[Round \"2\"]\n[White \"Smith\"]\n"
      "[WhiteElo \"2000\"]\n[Black \"Jones\"]\n[BlackElo \"1900\"]\n[Result \"1-0\"]\n"
      "[Annotator \"Talvek v19.19 QV\"]\n{annotating only black moves.}\n"
      "{using a scoring margin of +0.50 pawns.}\n{search time limit is 16:39}\n\n";
  // A prefix comparison: if the output is shorter than the header, substr returns what there is
  // and the check fails with the full text shown.
  EXPECT_EQ(ant.substr(0, header.size()), header) << ant;
  // A move without a comment leaves White's and Black's moves together on one line.
  EXPECT_NE(ant.find("  1.      e4      e5\n"), std::string::npos) << ant;
  // 3...Nf6 allows the mate: the played line and the better one, each with depth, score and symbol.
  EXPECT_NE(ant.find("  3.     Bc4     Nf6\n                ({3:Mat01}  3. ... Nf6 4. Qxf7# $18)\n"), std::string::npos)
      << ant;
  // A second variation must follow directly after the played line. Its moves are left open,
  // because the test is about the layout and not about which better move the search finds.
  EXPECT_NE(ant.find("  3.     Bc4     Nf6\n                ({3:Mat01}  3. ... Nf6 4. Qxf7# $18)\n                ({3:"),
            std::string::npos)
      << ant;
  // White's last move has no reply, so one newline ends its line and the result follows at once.
  // After a complete pair of moves a blank line stands in between, as the tests with several games
  // show.
  EXPECT_NE(ant.find("  4.   Qxf7#\n       1-0 \n"), std::string::npos) << ant;
  // White's moves are not searched.
  EXPECT_EQ(CountOf(console_, "Searching all legal moves."), CountOf(console_, "Black("));
  // Moves of the side that is not annotated are still played and echoed, since later positions
  // depend on them.
  EXPECT_NE(console_.find("White(4): Qxf7#\n"), std::string::npos);
  // The settings the command changes are put back (pondering stays off).
  EXPECT_EQ(search::annotate_mode, 0);
  EXPECT_EQ(search::swindle_enabled, 1);
  EXPECT_EQ(search::fixed_search_time_cs, 0);
  // The depth limit belongs to the user and not to the command, so it must come out as it went in.
  EXPECT_EQ(search::depth_limit, 3);
  EXPECT_EQ(search::ponder_enabled, 0);
  EXPECT_EQ(eval::king_safety_asymmetry, kept_asymmetry);
  // History records count half-moves from 0: White's fourth move is 2 * 3 = 6.
  EXPECT_EQ(console::ReadHistoryRecord(6), "Qxf7#");
}

TEST_F(AnnotateTest, BlackMoveAfterACommentOnWhitesMove) {
  const std::string ant =
      Annotate("annotate", "[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 2. Ba6 bxa6 3. Nf3 *\n", "w 1-20 0.5 999", 3, ".ant");
  const std::size_t white = ant.find("  2.     Ba6\n");
  // The searches below start at this position, so the test stops here if the line is absent.
  ASSERT_NE(white, std::string::npos) << ant;
  EXPECT_NE(ant.find("({3:", white), std::string::npos) << ant;
  EXPECT_NE(ant.find("  2.     Ba6\n                ({3:", white), std::string::npos) << ant;
  // The variation in the comment opens with the move that was played, numbered as White's second.
  EXPECT_NE(ant.find("}  2. Ba6 ", white), std::string::npos) << ant;
  // The move line of White ended with the comment: Black's move gets its number and the dots.
  EXPECT_NE(ant.find("  2.     ...    bxa6\n", white), std::string::npos) << ant;
}

TEST_F(AnnotateTest, PlayedMoveBestMeansOneSearchAndNoComment) {
  // The mate is the best move there is, so one search settles it although up to three are allowed
  // by the last word. The game has no Result tag, and the output ends with "*" even though the
  // move text ends with 1-0.
  const std::string pgn = "[FEN \"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1\"]\n\n1. Ra8# 1-0\n";
  const std::string ant = Annotate("annotate", pgn, "w 1 0.5 999 3", 3, ".ant");
  EXPECT_EQ(CountOf(console_, "Searching all legal moves."), 1) << console_;
  EXPECT_EQ(CountOf(console_, "Searching only the move played"), 0);
  EXPECT_EQ(ant.find("({"), std::string::npos) << ant;
  EXPECT_NE(ant.find("  1.    Ra8#\n       * \n"), std::string::npos) << ant;
}

TEST_F(AnnotateTest, GamesWhoseFirstTagIsAFenWithBlackToMove) {
  // The FEN tag opens the file and the second game: it is read before the game's own set-up, which
  // must keep its side to move. The third game has no FEN and starts from the standard position.
  const std::string pgn =
      "[FEN \"4k3/8/8/8/8/8/8/R3K3 b - - 0 1\"]\n\n1... Kd7 2. Ra7+ Kc6 *\n\n"
      "[FEN \"4k3/8/8/8/8/8/8/4K2R b - - 0 1\"]\n[Event \"Second\"]\n\n1... Kf7 2. Rh7+ *\n\n"
      "[Event \"Third\"]\n\n1. e4 e5 *\n";
  // The count of 0 turns off searching, so this run is about setting up positions alone. If White
  // were to move after either FEN, the first king move would be illegal and the console would say
  // so.
  const std::string ant = Annotate("annotate", pgn, "bw 1 0.5 999 0", 2, ".ant");
  EXPECT_EQ(console_.find("Illegal move"), std::string::npos) << console_;
  EXPECT_NE(ant.find("[FEN \"4k3/8/8/8/8/8/8/R3K3 b - - 0 1\"]\n"), std::string::npos) << ant;
  // Black's opening move stands without a number, and numbering goes on with 2 for White.
  EXPECT_NE(ant.find("\n     Kd7\n  2.    Ra7+     Kc6\n"), std::string::npos) << ant;
  EXPECT_NE(ant.find("[FEN \"4k3/8/8/8/8/8/8/4K2R b - - 0 1\"]\n"), std::string::npos) << ant;
  EXPECT_NE(ant.find("\n     Kf7\n  2.    Rh7+\n"), std::string::npos) << ant;
  const std::size_t third = ant.find("[Event \"Third\"]");
  ASSERT_NE(third, std::string::npos) << ant;
  // Looking from the third game's first tag onwards shows that the FEN of the game before it was
  // not carried over.
  EXPECT_EQ(ant.find("[FEN ", third), std::string::npos) << ant;
  EXPECT_NE(ant.find("  1.      e4      e5\n", third), std::string::npos) << ant;
}

TEST_F(AnnotateTest, SeveralBestMovesAndThePlayedOneSearchedAlone) {
  // Three searches (negative count: no early stop), then the played move, which was not among the
  // three best, alone.
  const std::string pgn = "[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 2. Ba6 *\n";
  // The moves word 2 starts the annotation at the second move, so 1. e4 costs no search and the
  // counts below belong to 2. Ba6 alone.
  const std::string ant = Annotate("annotate", pgn, "w 2 0.5 999 -3", 2, ".ant");
  EXPECT_EQ(CountOf(console_, "Searching all legal moves."), 3) << console_;
  EXPECT_EQ(CountOf(console_, "Searching only the move played in game."), 1);
  // The played line first, then the three searched ones.
  const std::size_t played = ant.find("                ({2:");
  ASSERT_NE(played, std::string::npos) << ant;
  // Both finds must land on the same place: the first move number 2 after the remark is the one
  // that introduces Ba6.
  EXPECT_EQ(ant.find(" 2. Ba6", played), ant.find(" 2. ", played)) << ant;
  // Four variations: one for the played move and three from the searches.
  EXPECT_EQ(CountOf(ant, "                ({2:"), 4) << ant;
}

TEST_F(AnnotateTest, SuggestedMoveOfTheInputIsSearchedAndWritten) {
  // A variation supplies its first move only. The reply Nc6 after Bc4 is not a suggestion, which
  // is why two searches are expected and not three.
  const std::string pgn = "[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 2. Nf3 (2. Bc4 Nc6) {a comment} (2. Nc3) Nc6 (2... Qxf2) *\n";
  const std::string ant = Annotate("annotate", pgn, "w 1 0.5 999", 3, ".ant");
  // Bc4 and Nc3 are searched; the illegal Qxf2 and the word of the comment are not.
  EXPECT_EQ(CountOf(console_, "Searching only the move suggested."), 2) << console_;
  const std::size_t bc4 = ant.find("                ({suggested 3:");
  ASSERT_NE(bc4, std::string::npos) << ant;
  // The marker found above is 30 characters long, so the search for a blank starts at the score.
  // That first blank must be the one before Bc4, which means no separate move number stands
  // between them.
  EXPECT_EQ(ant.find(" Bc4 ", bc4), ant.find(" ", bc4 + 30)) << ant;
  EXPECT_EQ(CountOf(ant, "({suggested 3:"), 2) << ant;
  EXPECT_NE(ant.find("  2.     Nf3\n"), std::string::npos) << ant;
  // White's line was ended by the suggestions, so Black's reply starts a new line with the number
  // and dots.
  EXPECT_NE(ant.find("  2.     ...     Nc6\n"), std::string::npos) << ant;
}

TEST_F(AnnotateTest, ColourWordsAndPlayerNames) {
  struct Case {
    const char* colour;
    const char* comment;     // header comment, or null when the command stops
    const char* message;     // console message, or null
    // Tells whose moves are searched when the command runs: Smith has White, so his name acts like
    // "w", and Jones acts like "b".
    int white_searches;      // 1: White's moves searched
  } cases[] = {
      {"w", "{annotating only white moves.}", nullptr, 1},
      {"bw", "{annotating both black and white moves.}", nullptr, 1},
      {"Smith", "{annotating for player Smith}", nullptr, 1},
      {"Jones", "{annotating for player Jones}", nullptr, 0},
      {"Robert", nullptr, "Player name doesn't match any PGN name tag, retry\n", 0},
      {"x", nullptr, "invalid color specification, retry\n", 0},
  };
  for (const Case& c : cases) {
    // A refused colour word leaves the annotation of an earlier run as it was.
    Write("game.pgn.ant", "earlier annotation\n");
    // Every case uses the same game, so the player names can match only Smith or Jones. "Robert"
    // is taken as a name that no tag has, while the single letter "x" is refused as a colour.
    const std::string ant = Annotate("annotate", kScholarsMate, std::string(c.colour) + " 1 0.5 999", 2, ".ant");
    if (c.comment) {
      EXPECT_NE(ant.find(c.comment), std::string::npos) << c.colour << "\n" << ant;
    }
    if (c.message) {
      EXPECT_NE(console_.find(c.message), std::string::npos) << c.colour;
      EXPECT_EQ(ant, "earlier annotation\n") << c.colour;
      EXPECT_EQ(search::annotate_mode, 0);
      continue;
    }
    // The search text must come directly after the echo of White's first move. When Black is
    // annotated it follows Black's echo instead, so a plain count of searches would not tell the
    // two apart.
    const bool searched_after_white = console_.find("White(1): e4\n\n              Searching") != std::string::npos;
    EXPECT_EQ(searched_after_white, c.white_searches == 1) << c.colour;
  }
}

TEST_F(AnnotateTest, UnusableWordsAreRefusedBeforeTheOutputIsTouched) {
  // Each case spoils one word and leaves the ones before it usable, so the message shows which
  // check refused it. "1-x" and "10s" begin with a valid number and must still be refused as a
  // whole; a time of 0 is refused too.
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"zz 1 1 1", "invalid color specification, retry\n"},
      {"w x 1 1", "annotate: bad moves word \"x\"\n"},
      {"w 1-x 1 1", "annotate: bad moves word \"1-x\"\n"},
      {"w 1 half 1", "annotate: bad margin word \"half\"\n"},
      {"w 1 0.5 10s", "annotate: bad time word \"10s\"\n"},
      {"w 1 0.5 0", "annotate: bad time word \"0\"\n"},
      {"w 1 0.5 1 two", "annotate: bad nmoves word \"two\"\n"},
  };
  for (const Case& c : cases) {
    Write("game.pgn.ant", "earlier annotation\n");
    const std::string ant = Annotate("annotate", kScholarsMate, c.arguments, 2, ".ant");
    // The whole console output is compared, so nothing else may be printed before or after the
    // refusal.
    EXPECT_EQ(console_, c.message) << c.arguments;
    EXPECT_EQ(ant, "earlier annotation\n") << c.arguments;
    EXPECT_EQ(search::annotate_mode, 0);
    // A completed run leaves pondering off, so the value 1 from SetUp shows that the command
    // stopped before it changed any setting.
    EXPECT_EQ(search::ponder_enabled, 1) << c.arguments;
  }
  // A file without games is no annotation either: it is named, and the earlier one stays.
  for (const char* pgn : {"", "[Event \"Tags only\"]\n[White \"Smith\"]\n\n", "{a comment}\n"}) {
    Write("game.pgn.ant", "earlier annotation\n");
    EXPECT_EQ(Annotate("annotate", pgn, "w 1 0.5 1", 2, ".ant"), "earlier annotation\n") << pgn;
    const std::string input = folder_ + "/game.pgn";
    // The first character tells the cases apart: the empty string has only its terminator, so the
    // message says the file is empty. The other two have text but no moves.
    EXPECT_EQ(console_, *pgn ? "ERROR.  " + input + " holds no game; nothing annotated\n"
                             : "ERROR.  " + input + " is empty; it is ignored\n");
  }
}

// On a full disk (the output name leads to /dev/full) the annotation names its file in an ERROR
// line, and the games after the one that could not be written are not searched for nothing.
TEST_F(AnnotateTest, AnnotationToAFullDiskIsReportedAndStops) {
  const std::string pgn = std::string(kScholarsMate) + "\n[Event \"Second\"]\n\n1. d4 d5 *\n";
  for (const char* extension : {".ant", ".html", ".tex"}) {
    const std::string input = Write("game.pgn", pgn);
    std::filesystem::remove(input + extension);
    // Opening /dev/full works and writing to it fails with "no space left", so the error shows up
    // during the annotation and not when the output is opened.
    std::filesystem::create_symlink("/dev/full", input + extension);
    const std::string word = std::string(extension) == ".ant" ? "annotate" : extension[1] == 'h' ? "annotateh" : "annotatet";
    search::depth_limit = 2;
    // Annotate is not used here because it would read the output back, and reading /dev/full
    // delivers zero bytes without end.
    console_ = RunCaptured(word + " " + input + " w 1-2 0.5 1");
    EXPECT_EQ(CountOf(console_, "ERROR.  Unable to write " + input + extension + " completely\n"), 1) << console_;
    // The first game is still played, and its failure is noticed before the second game's 1. d4 is
    // reached. The error line must appear once, not once per failed write.
    EXPECT_EQ(CountOf(console_, "White(1): e4"), 1) << word;
    EXPECT_EQ(CountOf(console_, "White(1): d4"), 0) << word;
    EXPECT_EQ(search::annotate_mode, 0);
  }
}

TEST_F(AnnotateTest, MoveRangeWord) {
  // White has four moves in the game; the range picks which of them are searched.
  struct Case {
    const char* moves;
    // A single number is a starting point, not a one-move range: "3" covers moves 3 and 4, while
    // "4-4" covers one move. An end beyond the game is accepted, and "5-9" matches nothing. "b" is
    // a valid word, unlike "x", but leads to no search in this game.
    int searches;
  } cases[] = {{"1-20", 4}, {"2-3", 2}, {"3", 2}, {"4-4", 1}, {"5-9", 0}, {"b", 0}};
  for (const Case& c : cases) {
    Annotate("annotate", kScholarsMate, std::string("w ") + c.moves + " 0.5 999", 2, ".ant");
    EXPECT_EQ(CountOf(console_, "Searching all legal moves."), c.searches) << c.moves;
  }
}

TEST_F(AnnotateTest, IllegalMoveEndsItsGameOnly) {
  const std::string pgn =
      "[Event \"First\"]\n[Result \"*\"]\n\n1. e4 e5 2. Ke3 Nc6 3. Nf3 Nf6 *\n\n"
      "[Event \"Second\"]\n[Result \"0-1\"]\n\n1. d4 d5 0-1\n";
  const std::string ant = Annotate("annotate", pgn, "w 1 0.5 999 0", 2, ".ant");
  EXPECT_EQ(CountOf(console_, "Illegal move: Ke3 (line 4), rest of the game skipped\n"), 1) << console_;
  EXPECT_EQ(CountOf(ant, "[Event "), 2) << ant;
  EXPECT_NE(ant.find("[Event \"First\"]"), std::string::npos);
  // The moves before the illegal one are kept and the game still gets its result line, so the next
  // game's tags start cleanly after it.
  EXPECT_NE(ant.find("  1.      e4      e5\n\n       * \n[Event \"Second\"]"), std::string::npos) << ant;
  EXPECT_NE(ant.find("  1.      d4      d5\n\n       0-1 \n"), std::string::npos) << ant;
  // Nc6 would be legal for Black after the refused move, so its absence shows that the rest of the
  // game was really skipped.
  EXPECT_EQ(console_.find("Nc6"), std::string::npos) << console_;
  EXPECT_EQ(console_.find("Searching"), std::string::npos) << "no move is searched with a count of 0";
}

TEST_F(AnnotateTest, HtmlEscapesAndWritesPreambleAndTrailerOncePerFile) {
  const std::string pgn = std::string(kScholarsMate) +
                          "\n[Event \"Cup & <Final>\"]\n[White \"O'Neil <Jr>\"]\n[Black \"A&B\"]\n[Result \"*\"]\n\n"
                          "1. e4 e5 *\n";
  const std::string html = Annotate("annotateh", pgn, "b 1-3 0.5 999", 2, ".html");
  EXPECT_EQ(html.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n", 0), 0u) << html;
  EXPECT_EQ(CountOf(html, "<!DOCTYPE"), 1);
  EXPECT_EQ(CountOf(html, "<BODY BGColor=\"#ffffff\" text=\"#000000\" link=\"#0000ee\" vlink=\"#551a8b\">"), 1);
  EXPECT_EQ(CountOf(html, "</BODY>\n</HTML>\n"), 1);
  // The 16 characters are the two closing tags with their newlines. Together with the count of 1
  // this puts the trailer after the last game and not between games.
  EXPECT_EQ(html.substr(html.size() - 16), "</BODY>\n</HTML>\n");
  EXPECT_NE(html.find("[Event \"Cup &amp; &lt;Final&gt;\"]<br>\n"), std::string::npos) << html;
  EXPECT_NE(html.find("[White \"O'Neil &lt;Jr&gt;\"]<br>\n"), std::string::npos);
  EXPECT_NE(html.find("[Black \"A&amp;B\"]<br>\n"), std::string::npos);
  EXPECT_EQ(html.find("<Jr>"), std::string::npos);
  EXPECT_EQ(html.find("<Final>"), std::string::npos);
  // The commented position of 3...Nf6 has its diagram.
  EXPECT_NE(html.find("<br>\n<TABLE Border=1 CellSpacing=0 CellPadding=0>"), std::string::npos);
  // The diagram stands before the variation and shows the position before the commented move,
  // hence Black to move.
  EXPECT_NE(html.find("<H2>Black to move.</H2>\n<BR>\n                ({2:"), std::string::npos) << html;
  EXPECT_NE(html.find("Qxf7# +-)<br>\n"), std::string::npos) << html;
  EXPECT_NE(html.find("\n       1-0 <br>\n<br>\n[Event \"Cup"), std::string::npos) << html;
  // The images the diagrams refer to are beside the page.
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/bitmaps/bsq.gif"));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/bitmaps/wbk.gif"));
}

TEST_F(AnnotateTest, LatexEscapesAndWritesPreambleAndTrailerOncePerFile) {
  const std::string pgn = std::string(kScholarsMate) +
                          "\n[Event \"Open #2\"]\n[Site \"Room_5\"]\n[White \"A & B\"]\n[Black \"C\"]\n"
                          "[Result \"*\"]\n\n1. d4 d5 *\n";
  const std::string tex = Annotate("annotatet", pgn, "b 1-3 0.5 999", 2, ".tex");
  EXPECT_EQ(tex.rfind("\\documentclass[12pt,twocolumn]{article}\n", 0), 0u) << tex;
  EXPECT_EQ(CountOf(tex, "\\documentclass"), 1);
  EXPECT_EQ(CountOf(tex, "\\begin{document}"), 1);
  EXPECT_EQ(CountOf(tex, "\\end{document}"), 1);
  // The last 17 characters: two newlines, the 14 of the closing command and its newline.
  EXPECT_EQ(tex.substr(tex.size() - 17), "\n\n\\end{document}\n");
  // Each game has its own mainline environment inside the one document.
  EXPECT_EQ(CountOf(tex, "\\begin{mainline}{"), 2);
  EXPECT_EQ(CountOf(tex, "\\end{mainline}\n"), 2);
  EXPECT_NE(tex.find("\\textbf{\\sc Smith 2000 -- Jones 1900}\\\\\n{\\em Hall, 2024.03.01}\\\\\n"
                     "{\\small Club Cup, Round: 2}\\\\\n\\begin{mainline}{1-0}{Talvek v19.19 QV}\n"),
            std::string::npos)
      << tex;
  // The second game lacks Elo, Date and Round tags. A missing rating leaves only its blank, and
  // the others print as question marks, so the ratings 2000 and 1900 of the first game must not
  // reappear.
  EXPECT_NE(tex.find("\\textbf{\\sc A \\& B  -- C }\\\\\n{\\em Room\\_5, ????.??.??}\\\\\n{\\small Open \\#2, Round: ?}"),
            std::string::npos)
      << tex;
  // The depth:score remark is plain text: in chess notation ':' would print as "...".
  EXPECT_NE(tex.find("   \\begin{variation}\\nochess \\{2:Mat01\\}\\endnochess{}  3. ... Nf6 4. Qxf7\\# \\wdecisive\n"
                     "   \\end{variation}\n"),
            std::string::npos)
      << tex;
  EXPECT_NE(tex.find("  4.  Qxf7\\#\n"), std::string::npos);
  // An unescaped "#" anywhere would break the LaTeX run, so the raw form is ruled out for the
  // whole file, variations included.
  EXPECT_EQ(tex.find("Qxf7#"), std::string::npos);
  EXPECT_NE(tex.find("\\end{mainline}\n\\begin{flushright}{\\small annotating only black moves.\\\\\n"
                     "using a scoring margin of +0.50 pawns.\\\\\nsearch time limit is 16:39\\\\\n } \\end{flushright}"),
            std::string::npos)
      << tex;
}

// A reader of the GIF files the encoder writes: the size and the palette index of every pixel.
struct DecodedGif {
  int width = 0, height = 0;
  std::vector<int> pixels;
};

// Unpacks the LZW data of a single-image GIF. It returns false for a layout it does not expect,
// for data that ends early and for a wrong number of pixels. Pixels are appended to the result, so
// the caller passes a fresh DecodedGif each time.
bool DecodeGif(const std::string& gif, DecodedGif* out) {
  if (gif.size() < 13 || gif.compare(0, 6, "GIF89a") != 0) return false;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(gif[i]); };
  // Sizes are stored low byte first.
  out->width = byte(6) | byte(7) << 8;
  out->height = byte(8) | byte(9) << 8;
  // The palette follows the 13 header bytes. The low three bits n stand for 2^(n+1) colours of
  // three bytes each: with n = 1 that is 4 colours, so the image begins at 13 + 12 = 25.
  std::size_t at = 13 + 3 * (2u << (byte(10) & 7));
  if (byte(at) != ',') return false;
  // The image descriptor is 10 bytes long including its comma, which leaves the position on the
  // minimum code size.
  at += 10;
  const int minimum = byte(at++);
  std::string data;
  // The data comes in blocks of a length byte and that many bytes, and a length of 0 ends them.
  // They are joined first because a code may cross from one block into the next.
  while (at < gif.size() && byte(at) != 0) {
    const std::size_t length = byte(at);
    data.append(gif, at + 1, length);
    at += length + 1;
  }
  if (at + 1 >= gif.size() || gif[at + 1] != ';') return false;
  const int clear = 1 << minimum, end = clear + 1;
  std::vector<std::vector<int>> table;
  auto reset = [&] {
    // The clear and end codes keep empty places in the table so that new entries get the right
    // numbers. With a minimum of 2, colours are 0 to 3, clear is 4, end is 5 and the first new
    // entry is 6.
    table.assign(static_cast<std::size_t>(end + 1), {});
    for (int i = 0; i < clear; ++i) table[static_cast<std::size_t>(i)] = {i};
  };
  reset();
  int width = minimum + 1, previous = -1;
  std::size_t bit = 0;
  for (;;) {
    // The stream has to finish with the end code; running out of bits before it is an error.
    if (bit + static_cast<std::size_t>(width) > data.size() * 8) return false;
    int code = 0;
    // Codes are packed from the lowest bit of each byte upwards.
    for (int i = 0; i < width; ++i, ++bit)
      if (static_cast<unsigned char>(data[bit / 8]) >> (bit % 8) & 1) code |= 1 << i;
    if (code == clear) {
      reset();
      width = minimum + 1;
      previous = -1;
      continue;
    }
    if (code == end) break;
    std::vector<int> entry;
    if (code < static_cast<int>(table.size())) {
      entry = table[static_cast<std::size_t>(code)];
    } else if (previous >= 0 && code == static_cast<int>(table.size())) {
      // The code may name the entry that is completed in this very step. It is then the previous
      // sequence followed by its own first pixel: three equal pixels 0 0 0 can arrive as codes 0
      // and 6, and 6 stands for {0, 0} before the table holds it.
      entry = table[static_cast<std::size_t>(previous)];
      entry.push_back(entry[0]);
    } else {
      return false;
    }
    // The first code after a clear has no predecessor and adds nothing.
    if (previous >= 0) {
      std::vector<int> added = table[static_cast<std::size_t>(previous)];
      added.push_back(entry[0]);
      table.push_back(added);
      // The width grows once the next number no longer fits: with 8 entries and 3 bits, code 8 may
      // follow and needs 4. GIF codes stop at 12 bits.
      if (static_cast<int>(table.size()) == 1 << width && width < 12) ++width;
    }
    out->pixels.insert(out->pixels.end(), entry.begin(), entry.end());
    previous = code;
  }
  return static_cast<int>(out->pixels.size()) == out->width * out->height;
}

TEST(BoardImages, SquaresAndPiecesDecode) {
  struct Case {
    // The sign of piece gives its colour, positive for White, and 0 is an empty square.
    int dark, piece;
  } cases[] = {{1, 0}, {0, 0}, {1, 3}, {0, -3}, {0, 1}, {1, -7}, {1, 2}, {0, -6}, {1, 5}};
  for (const Case& c : cases) {
    DecodedGif image;
    ASSERT_TRUE(DecodeGif(console::BoardImageGif(c.dark, c.piece), &image)) << c.dark << " " << c.piece;
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 40);
    int square = 0, white = 0, black = 0;
    for (int p : image.pixels) {
      // Palette index 0 is the light square, 1 the dark one, 2 the white ink and 3 the black ink.
      // A pixel in the other square's colour is counted nowhere, so the sum of 1600 = 40 * 40
      // would come out short.
      if (p == (c.dark ? 1 : 0)) ++square;
      else if (p == 2) ++white;
      else if (p == 3) ++black;
    }
    EXPECT_EQ(square + white + black, 1600) << "only the square's colour and the two inks";
    if (c.piece == 0) {
      EXPECT_EQ(square, 1600);
      continue;
    }
    // The body in the piece's colour, a thinner rim in the other one.
    EXPECT_GT(c.piece > 0 ? white : black, 150) << c.piece;
    EXPECT_GT(c.piece > 0 ? black : white, 50) << c.piece;
    EXPECT_GT(square, 600) << c.piece;
  }
  DecodedGif king, queen;
  ASSERT_TRUE(DecodeGif(console::BoardImageGif(0, 3), &king));
  ASSERT_TRUE(DecodeGif(console::BoardImageGif(0, 7), &queen));
  // The size and ink checks would pass for any shape; this one shows that two pieces on the same
  // square differ.
  EXPECT_NE(king.pixels, queen.pixels);
}

// The disk fills while the images are written (a file size limit stands in for it): the image that
// failed is named and not left in part, as nothing would ever replace a part, and none after it is
// tried. With room again every image is written whole.
TEST(BoardImages, AnImageThatCannotBeWrittenIsNamedAndRemoved) {
  char folder[] = "/tmp/talvek-images-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::filesystem::path images = std::filesystem::path(folder) / "bitmaps";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  rlimit small = saved;
  small.rlim_cur = 256;  // an image takes about 1 KB
  // Passing the limit raises SIGXFSZ, which by default ends the process. With the signal ignored,
  // the write fails with an error that the code under test can report.
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ::testing::internal::CaptureStdout();
  const int written = console::WriteBoardImages(folder);
  // The limit holds for every file the process writes, so it is lifted before any check can report
  // something.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(written, 0);
  EXPECT_EQ(out, "ERROR.  Unable to write " + (images / (console::BoardImageName(0, -7) + ".gif")).string() + " completely\n");
  // The folder itself was created and stays, but the partly written image must be gone: existing
  // files are not replaced, so a leftover would block the retry below.
  EXPECT_TRUE(std::filesystem::is_empty(images));
  // Two square colours times twelve pieces and the empty square: 2 * 13 = 26.
  EXPECT_EQ(console::WriteBoardImages(folder), 26);
  std::filesystem::remove_all(folder);
}

TEST(BoardImages, WrittenOnceAndNeverReplaced) {
  char folder[] = "/tmp/talvek-images-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::filesystem::path images = std::filesystem::path(folder) / "bitmaps";
  std::filesystem::create_directory(images);
  // One image exists beforehand with foreign content, which leaves 25 of the 26 to write.
  std::ofstream(images / "wwk.gif") << "mine";
  EXPECT_EQ(console::WriteBoardImages(folder), 25);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(images)) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 26);
  for (const char* name : {"wsq", "bsq", "wwp", "bbp", "wbn", "bwb", "wwr", "bbq", "bbk"})
    EXPECT_TRUE(std::filesystem::exists(images / (std::string(name) + ".gif"))) << name;
  std::ifstream mine(images / "wwk.gif");
  std::string text;
  mine >> text;
  EXPECT_EQ(text, "mine");
  // With all files present a second call has nothing to write.
  EXPECT_EQ(console::WriteBoardImages(folder), 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
