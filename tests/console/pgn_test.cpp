/*
 * Tests the PGN token reader at three levels: short texts, fixture files replayed as games on the
 * board, and the same files as read by pgn-extract. Short texts pass through ReadText and
 * ReadTokens, which collect what NextPgnToken returns; fixture files pass through ReadCollection,
 * which also hands the tokens to the move parser. The reader keeps its place, its line count and
 * the tag values in globals. Reading a new stream therefore starts with a call on a null stream,
 * and the test class resets the tag fields before each test.
 */
#include "console/pgn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "support/console_support.h"

namespace {

std::string FixturePath(const std::string& name) { return testsupport::PgnFixturePath(name); }

// Used for the comparison with pgn-extract, whose final total of 13 games depends on this list.
const char* const kFixtureFiles[] = {"annotated.pgn", "castling.pgn", "fen.pgn",    "illegal.pgn",
                                     "longlines.pgn", "tags.pgn",     "unfinished.pgn"};

struct Token {
  // The reader's return code: 0 for a main-line token, 1 for a tag line, and 2 for a suggestion,
  // which the tests here see in mode 1.
  int result;
  std::string text;
  int play_count;
};

std::vector<Token> ReadTokens(std::FILE* stream, int mode) {
  std::vector<Token> tokens;
  // A null stream resets the reader, so neither the rest of an old line nor the old line count
  // reaches the new stream.
  console::NextPgnToken(nullptr, 0);
  // The bound keeps a reader that never reports the end from hanging the test run.
  for (int guard = 0; guard < 100000; ++guard) {
    const int result = console::NextPgnToken(stream, mode);
    if (result < 0) break;
    // Text and play count are copied at once, because both are globals that the next call may
    // overwrite.
    tokens.push_back({result, console::input_line, console::pgn_play_count});
  }
  return tokens;
}

// The reader takes a FILE pointer, so the text goes through a temporary file, which has to be
// rewound after writing or the first read would already be at its end.
std::vector<Token> ReadText(const std::string& text, int mode) {
  std::FILE* stream = std::tmpfile();
  std::fputs(text.c_str(), stream);
  std::rewind(stream);
  std::vector<Token> tokens = ReadTokens(stream, mode);
  std::fclose(stream);
  return tokens;
}

// Tokens as "text" for main-line tokens, "[2]text" for suggestions and "[1]text" for tag lines.
std::string Joined(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += ' ';
    if (t.result) {
      out += '[';
      out += std::to_string(t.result);
      out += ']';
    }
    out += t.text;
  }
  return out;
}

class PgnReaderTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Reading a tag line writes to global fields, so values from an earlier test would otherwise
    // still be there.
    testsupport::ResetPgnTagFields();
  }
  void TearDown() override {
    // A FEN tag leaves its position in this global; without the clearing, a later test would start
    // from that position.
    board::initial_position_text.clear();
    ConsoleTest::TearDown();
  }
};

// Mode 0 drops comments and variations, while mode 1 returns the first word of each as a
// suggestion: "(d4 d5)" yields "[2]d4" and nothing for d5. A brace typed directly against a move
// draws that move into the comment, so "e4{good} e5" gives only e5 in mode 0.
TEST_F(PgnReaderTest, TokenTable) {
  struct Case {
    const char* text;
    int mode;
    const char* tokens;
  };
  const Case cases[] = {
      // move numbers
      {"1. e4 e5 2. Nf3", 0, "e4 e5 Nf3"},
      {"12...Nf6 13.Bb5 14 . 15", 0, "Nf6 Bb5"},
      {"1. e4 1... e5 2.  ... Nf3", 0, "e4 e5 Nf3"},
      // castling in both spellings, with number, check and marks
      {"1. 0-0 0-0-0 2. O-O O-O-O", 0, "0-0 0-0-0 O-O O-O-O"},
      {"3.0-0+ 3...0-0-0# 4.O-O!", 0, "0-0+ 0-0-0# O-O!"},
      // move marks stay on their move
      {"1. e4! e5? 2. Nf3!! Nc6?? 3. Bb5!? a6?!", 0, "e4! e5? Nf3!! Nc6?? Bb5!? a6?!"},
      // NAGs, "*", "1/2" and lone numbers are skipped; results come back whole
      {"1. e4 $1 e5 $14 2. Nf3 $10 *", 0, "e4 e5 Nf3"},
      {"e4 1-0", 0, "e4 1-0"},
      {"e4 0-1", 0, "e4 0-1"},
      {"e4 1/2-1/2", 0, "e4 1/2-1/2"},
      {"e4 1/2 3 *", 0, "e4"},
      // comments
      {"e4 {a comment naming d4} e5", 0, "e4 e5"},
      {"e4 {Strong move} e5", 1, "e4 [2]Strong e5"},
      {"e4{good} e5", 0, "e5"},
      {"e4{good} e5", 1, "[2]e4 e5"},
      {"e4 {one\ntwo (\nthree} e5", 0, "e4 e5"},
      {"e4 {note}} e5", 0, "e4 e5"},
      {"e4 {} e5", 1, "e4 e5"},
      // variations, nested, with numbers, comments and castling inside
      {"e4 (d4 d5) e5", 0, "e4 e5"},
      {"e4 (d4 d5) e5", 1, "e4 [2]d4 e5"},
      {"1. e4 (1. d4 (1. c4 c5) 1... d5) 1... e5", 1, "e4 [2]d4 e5"},
      {"e4 (1.d4 d5) e5", 1, "e4 [2]d4 e5"},
      {"e4 (0-0 e5) d4", 1, "e4 [2]0-0 d4"},
      {"e4 (d4 {a ) b} d5) e5", 0, "e4 e5"},
      {"e4 (d4\nd5\n) e5", 0, "e4 e5"},
      // tags
      {"[Event \"X\"]\n\n1. e4", 0, "[1][Event \"X\"] e4"},
      {"[Annotator]\n[Foo \"bar\"]\ne4", 0, "[1][Annotator] [1][Foo \"bar\"] e4"},
      {"  [Round \"3\"]\ne4", 0, "[1]  [Round \"3\"] e4"},
      // carriage returns are blanks
      {"1. e4\r\ne5\r\n", 0, "e4 e5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Joined(ReadText(c.text, c.mode)), c.tokens) << "text: " << c.text << " mode " << c.mode;
  }
}

TEST_F(PgnReaderTest, PlayCountBelongsToTheCommentRightAfterTheMove) {
  const std::vector<Token> tokens = ReadText("e4 {play 40} e5 {good} Nf3 {play  7} Nc6\nBb5 {then play 3} a6 {x} {play 9}", 0);
  // Stops the test before the loop below could index past the end of the vector.
  ASSERT_EQ(tokens.size(), 6u);
  // In order: e4 takes 40; e5 has a comment without "play"; two blanks before 7 do no harm; Nc6
  // has no comment; "play" need not be the comment's first word; and a6 gets 0, because only its
  // first comment counts.
  const int expected[] = {40, 0, 7, 0, 3, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tokens[i].play_count, expected[i]) << tokens[i].text;
  // "play" after the comment has closed belongs to a later comment, not to this move.
  const std::vector<Token> later = ReadText("e4 {good} e5 {play 9}", 0);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].play_count, 0);
  EXPECT_EQ(later[1].play_count, 9);
}

// Mode -1 drops the rest of the current line and returns the first token after it, so Nc6 follows
// e4. Mode -2 reads nothing and returns the number of lines read so far, leaving the last token in
// input_line.
TEST_F(PgnReaderTest, DropLineAndLineCounter) {
  std::FILE* stream = std::tmpfile();
  std::fputs("e4 e5 Nf3\nNc6 Bb5\n\na6\n", stream);
  std::rewind(stream);
  console::NextPgnToken(nullptr, 0);
  EXPECT_EQ(console::NextPgnToken(stream, 0), 0);
  EXPECT_EQ(console::input_line, "e4");
  EXPECT_EQ(console::NextPgnToken(stream, -1), 0);
  EXPECT_EQ(console::input_line, "Nc6");
  EXPECT_EQ(console::NextPgnToken(stream, -2), 2);
  EXPECT_EQ(console::input_line, "Nc6");
  EXPECT_EQ(console::NextPgnToken(stream, 0), 0);
  EXPECT_EQ(console::NextPgnToken(stream, 0), 0);
  EXPECT_EQ(console::input_line, "a6");
  EXPECT_EQ(console::NextPgnToken(stream, -2), 4);
  EXPECT_EQ(console::NextPgnToken(stream, 0), -1);
  console::NextPgnToken(nullptr, 0);
  // The stream is still at its end, so the 0 comes from the reset of the reader and not from the
  // file.
  EXPECT_EQ(console::NextPgnToken(stream, -2), 0);
  std::fclose(stream);
}

TEST_F(PgnReaderTest, UnclosedCommentEndsTheFileOrIsAbandonedAfterAHundredLines) {
  // A comment or variation still open at the end of the file swallows everything after it. Even
  // mode 1 does not report the d4 of the unclosed variation.
  EXPECT_EQ(Joined(ReadText("e4 {never closed\nNf3 e5\n", 0)), "e4");
  EXPECT_EQ(Joined(ReadText("e4 (d4 d5\n", 1)), "e4");

  std::string text = "e4 {start\n";
  for (int line = 2; line <= 100; ++line) text += "filler words\n";
  text += "Nf3\ne5\n";  // line 101
  ::testing::internal::CaptureStdout();
  const std::string tokens = Joined(ReadText(text, 0));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(tokens, "e4 Nf3 e5");
  EXPECT_NE(out.find("ERROR.  comment spans over 100 lines, starting at line 1\n"), std::string::npos) << out;

  // One line fewer closes in time: no message.
  std::string shorter = "e4 {start\n";
  for (int line = 2; line <= 99; ++line) shorter += "filler words\n";
  shorter += "end} Nf3\n";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Joined(ReadText(shorter, 0)), "e4 Nf3");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(PgnReaderTest, TagNamesMatchWhole) {
  struct Case {
    const char* line;
    // Points at the global that the tag should fill, so one loop can check all nine fields.
    std::string* field;
    const char* value;
  };
  const Case cases[] = {
      {"[Event \"Open\"]", &console::pgn_event, "Open"},
      {"[Site \"Riga\"]", &console::pgn_site, "Riga"},
      {"[Date \"2001.02.03\"]", &console::pgn_date, "2001.02.03"},
      {"[Round \"5.1\"]", &console::pgn_round, "5.1"},
      {"[White \"Ann\"]", &console::pgn_white, "Ann"},
      {"[WhiteElo \"2401\"]", &console::pgn_white_elo, "2401"},
      {"[Black \"Bo\"]", &console::pgn_black, "Bo"},
      {"[BlackElo \"2399\"]", &console::pgn_black_elo, "2399"},
      {"[Result \"0-1\"]", &console::pgn_result, "0-1"},
      {"[ White  \"Spaced\"]", &console::pgn_white, "Spaced"},
      {"[White \"Quill, \\\"Dot\\\" Harper\"]", &console::pgn_white, "Quill, \"Dot\" Harper"},
      {"[Black \"Back\\\\Slash\"]", &console::pgn_black, "Back\\Slash"},
  };
  for (const Case& c : cases) {
    const std::string before = *c.field;
    *c.field = "old";
    const std::vector<Token> tokens = ReadText(std::string(c.line) + "\n", 0);
    ASSERT_EQ(tokens.size(), 1u) << c.line;
    EXPECT_EQ(tokens[0].result, 1);
    // The token keeps the line as written, backslashes included, while the stored field holds the
    // value with its escapes resolved.
    EXPECT_EQ(tokens[0].text, c.line);
    EXPECT_EQ(*c.field, c.value) << c.line;
  }

  // Tags whose names merely contain a known name are returned and stored nowhere.
  const std::vector<Token> tokens = ReadText(
      "[Event \"E\"]\n[Date \"D\"]\n[White \"W\"]\n[Black \"B\"]\n[Site \"S\"]\n"
      "[EventDate \"x\"]\n[UTCDate \"x\"]\n[WhiteTitle \"x\"]\n[WhiteTeam \"x\"]\n[BlackFideId \"x\"]\n"
      "[SiteCountry \"x\"]\n[Eventful]\n",
      0);
  // Five known tags and seven lookalikes: all twelve come back as tag lines, but the fields must
  // still hold the single letters of the first five.
  EXPECT_EQ(tokens.size(), 12u);
  for (const Token& t : tokens) EXPECT_EQ(t.result, 1) << t.text;
  EXPECT_EQ(console::pgn_event, "E");
  EXPECT_EQ(console::pgn_date, "D");
  EXPECT_EQ(console::pgn_white, "W");
  EXPECT_EQ(console::pgn_black, "B");
  EXPECT_EQ(console::pgn_site, "S");
}

// The second game names only White and BlackElo. The other fields must fall back to their defaults
// instead of keeping the first game's values: empty for WhiteElo, a date of question marks, and
// "?" for Event, Site and Round.
TEST_F(PgnReaderTest, OptionalTagsDoNotCarryOverToTheNextGame) {
  ReadText("[Event \"Cup\"]\n[Date \"2001.01.01\"]\n[Round \"3\"]\n[Site \"Oslo\"]\n[White \"A\"]\n"
           "[WhiteElo \"2401\"]\n[BlackElo \"2399\"]\n1. e4 e5 1-0\n"
           "[White \"C\"]\n[BlackElo \"1800\"]\n1. d4 d5 0-1\n",
           0);
  EXPECT_EQ(console::pgn_white, "C");
  EXPECT_EQ(console::pgn_black_elo, "1800");
  EXPECT_EQ(console::pgn_white_elo, "");
  EXPECT_EQ(console::pgn_event, "?");
  EXPECT_EQ(console::pgn_site, "?");
  EXPECT_EQ(console::pgn_date, "????.??.??");
  EXPECT_EQ(console::pgn_round, "?");
}

TEST_F(PgnReaderTest, LongTagValuesAreCutToTheirField) {
  const std::string name(200, 'n');
  ReadText("[White \"" + name + "\"]\n[Event \"" + name + "\"]\n[Result \"" + name + "\"]\n", 0);
  // One less than the size constant is kept, and names have a limit of their own, larger or
  // smaller than that of the other tags.
  EXPECT_EQ(console::pgn_white, std::string(console::PGN_NAME_SIZE - 1, 'n'));
  EXPECT_EQ(console::pgn_event, std::string(console::PGN_TAG_SIZE - 1, 'n'));
  EXPECT_EQ(console::pgn_result, std::string(console::PGN_TAG_SIZE - 1, 'n'));

  // A character of several bytes that does not fit goes whole.
  std::string field;
  // The two bytes form one UTF-8 character. With 30 letters before it the text would need 32 bytes
  // where 31 fit, so the character is dropped whole instead of being split.
  console::StorePgnTag(field, std::string(30, 'a') + "\xc3\xa9" + "b", console::PGN_TAG_SIZE);
  EXPECT_EQ(field, std::string(30, 'a'));
  // With 29 letters the character ends exactly at byte 31 and stays; only the "b" is cut.
  console::StorePgnTag(field, std::string(29, 'a') + "\xc3\xa9" + "b", console::PGN_TAG_SIZE);
  EXPECT_EQ(field, std::string(29, 'a') + "\xc3\xa9");
  console::StorePgnTag(field, "short", console::PGN_TAG_SIZE);
  EXPECT_EQ(field, "short");
}

TEST(PgnTagText, EscapesQuoteAndBackslash) {
  EXPECT_EQ(console::EscapePgnTagValue("plain"), "plain");
  // A backslash goes before each quote and each backslash, which is the form the tag reader
  // resolves again.
  EXPECT_EQ(console::EscapePgnTagValue("a \"b\" c\\d"), "a \\\"b\\\" c\\\\d");
}

// ---------------------------------------------------------------------------------------------
// The fixture collection, read game by game and replayed on the board.

struct ReadGame {
  std::vector<std::string> tags;
  std::vector<std::string> moves;  // SAN of the legal moves, in order
  std::string illegal;             // the first token that was no legal move, if any
  std::string start;               // the stored start position, empty for the standard one
};

// Takes its argument by value and trims the copy. Both our moves and those of pgn-extract pass
// through here, so a difference in check marks alone cannot make them unequal.
std::string WithoutCheckMark(std::string san) {
  while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
  return san;
}

// Looks at the characters only: "1/2-1/2", "12." and "*" pass, but so does the castling move
// "0-0". The caller must therefore try the move parser first and ask this only after it has
// failed.
bool IsResultOrNumber(const std::string& text) {
  return text.find_first_not_of("0123456789/-.*") == std::string::npos;
}

// Reads a file as book building does: a game begins at its first move after tag lines, from the
// stored start position; a token that is no legal move ends the game's moves.
std::vector<ReadGame> ReadCollection(const std::string& path) {
  std::vector<ReadGame> games;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  EXPECT_NE(stream, nullptr) << path;
  if (!stream) return games;
  // Games are replayed on the shared first search block, so a call overwrites whatever position
  // the test had there.
  search::SearchBlock* block = search::block_table[0];
  console::NextPgnToken(nullptr, 0);
  // in_tags holds from a game's first tag line to its first move, in_game while its moves are
  // being accepted. An illegal move clears in_game, and the following tokens are then ignored
  // until new tags arrive.
  bool in_tags = false, in_game = false;
  int side = 1;
  for (;;) {
    const int result = console::NextPgnToken(stream, 0);
    if (result < 0) break;
    if (result == 1) {
      // Only the first line of a run of tags opens a game. The FEN tag is not reported to the
      // caller, so a game needs at least one other tag to be seen as new.
      if (!in_tags) games.push_back({});
      in_tags = true;
      in_game = false;
      games.back().tags.push_back(console::input_line);
      continue;
    }
    // Tokens before the first tag line belong to no game; skipping them also keeps back() from
    // being called on an empty vector.
    if (games.empty()) continue;
    ReadGame& game = games.back();
    if (in_tags) {
      in_tags = false;
      in_game = true;
      // Copied now, because the tags of the next game may replace the global.
      game.start = board::initial_position_text;
      board::SetUpStartPosition(block->ply_state[0]);
      std::vector<std::string> words;
      output::SplitCommandLine(" ;", words, board::initial_position_text);
      // The second word of the stored position is the side to move. "4k3/4p3/8/8/8/8/8/4K3 b  -"
      // gives "b" and so side 0; the empty text of a standard start has no second word and gives
      // White, 1.
      side = words.size() > 1 && words[1] == "b" ? 0 : 1;
    }
    if (!in_game) continue;
    std::string text = console::input_line;
    const board::Move move = board::ParseMoveText(block, text, 0, side, 1, 0);
    if (!move) {
      // Results and stray numbers also fail to parse as moves, but they do not make the game
      // illegal.
      if (IsResultOrNumber(console::input_line)) continue;
      game.illegal = console::input_line;
      in_game = false;
      continue;
    }
    // The SAN text has to be made before the move is played, since it describes the move from the
    // position in which it is still to be made.
    game.moves.push_back(WithoutCheckMark(board::FormatMoveSan(block, move, 0, side)));
    board::PlayGameMove(block, move, side);
    side ^= 1;
  }
  std::fclose(stream);
  return games;
}

std::string MovesText(const std::vector<std::string>& moves) {
  std::string out;
  for (const std::string& m : moves) out += (out.empty() ? "" : " ") + m;
  return out;
}

TEST_F(PgnReaderTest, ReadsTheFixtureCollection) {
  struct Expected {
    const char* file;
    // Counted in half-moves, so 40 means twenty moves by each side.
    std::vector<int> move_counts;  // per game
    std::vector<std::string> illegal;
  };
  const Expected expected[] = {
      {"annotated.pgn", {40, 29}, {"", ""}},
      {"castling.pgn", {24, 16, 20}, {"", "", ""}},
      {"fen.pgn", {21, 5, 14}, {"", "", ""}},
      {"illegal.pgn", {6, 4}, {"Qxf7+", ""}},
      {"longlines.pgn", {40, 120}, {"", ""}},
      {"tags.pgn", {30}, {""}},
      {"unfinished.pgn", {14}, {""}},
  };
  for (const Expected& e : expected) {
    const std::vector<ReadGame> games = ReadCollection(FixturePath(e.file));
    // The expected lists are indexed by game below, so a wrong number of games must end the test
    // here.
    ASSERT_EQ(games.size(), e.move_counts.size()) << e.file;
    for (std::size_t g = 0; g < games.size(); ++g) {
      EXPECT_EQ(static_cast<int>(games[g].moves.size()), e.move_counts[g]) << e.file << " game " << g + 1;
      EXPECT_EQ(games[g].illegal, e.illegal[g]) << e.file << " game " << g + 1;
    }
  }
}

TEST_F(PgnReaderTest, CastlingWithZerosIsCastling) {
  const std::vector<ReadGame> games = ReadCollection(FixturePath("castling.pgn"));
  ASSERT_EQ(games.size(), 3u);
  // Indexes count half-moves from 0: 10 and 11 are the sixth moves of White and Black, while 9 and
  // 14 in the next game are Black's fifth and White's eighth.
  EXPECT_EQ(games[0].moves[10], "O-O");
  EXPECT_EQ(games[0].moves[11], "O-O");
  EXPECT_EQ(games[1].moves[9], "O-O-O");
  EXPECT_EQ(games[1].moves[14], "O-O-O");
  // The same game written both ways reads the same.
  const std::vector<std::string> letters(games[2].moves.begin(), games[2].moves.begin() + 16);
  EXPECT_EQ(letters, games[1].moves);
}

TEST_F(PgnReaderTest, FenTagSetsUpItsGameOnly) {
  const std::vector<ReadGame> games = ReadCollection(FixturePath("fen.pgn"));
  ASSERT_EQ(games.size(), 3u);
  // The two blanks before the dash are part of the stored form when no castling right is left; the
  // move counters of a full FEN are not kept.
  EXPECT_EQ(games[0].start, "4k3/8/8/8/8/8/4P3/4K3 w  -");
  EXPECT_EQ(games[1].start, "4k3/4p3/8/8/8/8/8/4K3 b  -");
  EXPECT_EQ(games[1].moves.front(), "e5");
  // The FEN tag line itself is no tag line for the caller and leaves no token behind.
  for (const ReadGame& game : games)
    for (const std::string& tag : game.tags) EXPECT_EQ(tag.find("FEN"), std::string::npos) << tag;
  // The third game has no FEN tag: it starts from the standard position.
  EXPECT_EQ(games[2].start, "");
  EXPECT_EQ(games[2].illegal, "");
  EXPECT_EQ(games[2].moves.front(), "Nf3");
}

TEST_F(PgnReaderTest, TagFieldsOfTheTagsFixture) {
  const std::vector<ReadGame> games = ReadCollection(FixturePath("tags.pgn"));
  ASSERT_EQ(games.size(), 1u);
  // All fifteen tag lines are returned, although only nine tags have a field of their own.
  EXPECT_EQ(games[0].tags.size(), 15u);
  EXPECT_EQ(console::pgn_event, "Tags that hold other tags' name");  // cut to 31 bytes
  EXPECT_EQ(console::pgn_site, "Online");
  EXPECT_EQ(console::pgn_date, "2022.01.15");
  EXPECT_EQ(console::pgn_round, "-");
  EXPECT_EQ(console::pgn_white, "Quill, \"Dot\" Harper");
  EXPECT_EQ(console::pgn_white_elo, "2650");
  EXPECT_EQ(console::pgn_black.size(), static_cast<std::size_t>(console::PGN_NAME_SIZE - 1));
  EXPECT_EQ(console::pgn_black.substr(0, 20), "A player whose name ");
  EXPECT_EQ(console::pgn_black_elo, "2590");
  EXPECT_EQ(console::pgn_result, "0-1");
}

// ---------------------------------------------------------------------------------------------
// The same collection read by pgn-extract.

std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The games directories are added because they are often not in the PATH of a test run. An empty
  // result tells the caller that the program was not found.
  path += ":/usr/games:/usr/local/games";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The main-line moves of every game that pgn-extract accepts, one game per entry.
std::vector<std::string> PeerGames(const std::string& program, const std::string& file) {
  // The options strip tags, comments, NAGs, variations, numbers and results, leaving bare SAN. The
  // very large width keeps each game on one line, which the loop below relies on when it takes a
  // line as a game.
  const std::string command = "'" + program + "' -s -Wsan --notags -C -N -V --nomovenumbers --noresults -w 100000 '" +
                              file + "' 2>/dev/null";
  std::vector<std::string> games;
  std::FILE* pipe = popen(command.c_str(), "r");
  // If the pipe cannot be opened the list stays empty, and the comparison in the caller then fails
  // instead of passing unnoticed.
  if (!pipe) return games;
  std::string output;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, n);
  pclose(pipe);
  std::stringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string word, moves;
    while (words >> word) {
      if (!moves.empty()) moves += ' ';
      moves += WithoutCheckMark(word);
    }
    if (!moves.empty()) games.push_back(moves);
  }
  return games;
}

TEST_F(PgnReaderTest, PgnExtractReadsEveryGameWeRead) {
  const std::string program = FindProgram("pgn-extract");
  if (program.empty()) GTEST_SKIP() << "pgn-extract is not installed";
  int compared = 0;
  for (const char* file : kFixtureFiles) {
    const std::vector<ReadGame> ours = ReadCollection(FixturePath(file));
    std::vector<std::string> clean;
    for (const ReadGame& game : ours)
      if (game.illegal.empty()) clean.push_back(MovesText(game.moves));
    // pgn-extract drops a game with an illegal move, as we stop reading its moves there.
    const std::vector<std::string> theirs = PeerGames(program, FixturePath(file));
    EXPECT_EQ(theirs, clean) << file;
    compared += static_cast<int>(clean.size());
  }
  // The clean games are 2 annotated, 3 castling, 3 fen, 1 of the 2 illegal, 2 longlines, 1 tags
  // and 1 unfinished. The total also catches the case where both sides agree on reading nothing.
  EXPECT_EQ(compared, 13);
}

}  // namespace
