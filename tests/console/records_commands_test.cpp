// The game-record commands (savegame, tags, pgn, read, wild), the board mirrors, the book and
// learning requests, and edit mode, run through the interpreter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/pgn.h"
#include "search/search.h"
#include "support/board_support.h"
#include "support/console_support.h"
#include "support/scratch_folder.h"
#include "tests/tablebase/tb_solved_support.h"

namespace {

using testsupport::PlayMoves;
using testsupport::RunCaptured;

// Drives the record, mirror, learning and edit commands as typed lines and compares the printed
// text, the files written and the global game state with what is expected. A test usually sets a
// position or plays moves, runs a command through RunCaptured, then looks at the hash key, the
// side to move, the move number and the history records. Because that state is global, tests call
// SetUp again in the middle to get back to a fresh game, and undo by hand the hooks and flags they
// set. Round trips save a game or position, wipe it, and load it back. The edit tests feed their
// lines through the console's input buffer.
std::string ReadFile(const std::string& name) {
  std::string text;
  // A file that cannot be opened reads as empty text, so a save that failed shows up as a wrong
  // line count or content in the caller.
  if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

// A failed ASSERT leaves this helper but not the test that called it. Opening with "wb" replaces
// the old content, which lets one test reuse the same name for several games.
void WriteFile(const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr) << name;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// A newline at the very end adds no empty entry, while a blank line in the middle is kept:
// "a\n\nb\n" gives three entries. The line counts in the tests rest on this.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

class RecordCommands : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Tags are globals, and the savegame and tags tests expect the defaults, such as "*" for the
    // result.
    testsupport::ResetPgnTagFields();
    // The process id keeps test processes that run at the same time from writing to each other's
    // file.
    file_ = "/tmp/talvek-records-" + std::to_string(::getpid()) + ".pgn";
  }
  void TearDown() override {
    // Many tests never write the file, so a failed removal is ignored.
    std::remove(file_.c_str());
    board::initial_position_text.clear();
    console::ClearInputBuffer();
    ConsoleTest::TearDown();
  }

  // The history records of the game so far.
  std::vector<std::string> Records() const {
    std::vector<std::string> records;
    // The last index follows from the move number and the side to move (1 for White). At the start
    // it is 2*1 - 1 - 2 = -1 and nothing is read; after 1. e4 it is 2*1 - 0 - 2 = 0, one record;
    // after two full moves it is 2*3 - 1 - 2 = 3, four records. A game that starts with Black to
    // move has White's slot in front.
    for (int i = 0; i <= 2 * eval::move_number - board::wtm - 2; ++i) records.push_back(console::ReadHistoryRecord(i));
    return records;
  }

  std::string file_;
};

// ---------------------------------------------------------------------------------------------
// savegame, tags, pgn

TEST_F(RecordCommands, SavegameWritesTagsMovesAndResult) {
  // Quotes and a backslash would end or garble a quoted tag value, so the name holds both to force
  // the escaping checked below.
  console::pgn_white = "Quill, \"Dot\" \\ Harper";
  console::pgn_result = "1-0";
  PlayMoves("e4 e5 Nf3 Nc6");
  EXPECT_EQ(RunCaptured("savegame " + file_), "PGN save complete.\n");
  const std::vector<std::string> lines = LinesOf(ReadFile(file_));
  // Nine tag lines, the blank line and a single line of moves. The assertion is fatal because the
  // indexing below would otherwise run past the end.
  ASSERT_EQ(lines.size(), 11u);
  const char* const names[] = {"Event", "Site", "Date", "Round", "White", "WhiteElo", "Black", "BlackElo", "Result"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(lines[i].rfind(std::string("[") + names[i] + " \"", 0), 0u) << lines[i];
  EXPECT_EQ(lines[4], "[White \"Quill, \\\"Dot\\\" \\\\ Harper\"]");
  EXPECT_EQ(lines[8], "[Result \"1-0\"]");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], "1. e4 e5 2. Nf3 Nc6 1-0");
}

TEST_F(RecordCommands, SavegameToStandardOutputAndRefusedFile) {
  const std::string out = RunCaptured("savegame");
  EXPECT_NE(out.find("[Event \"?\"]\n"), std::string::npos);
  // With no moves played, the movetext is nothing but the result mark.
  EXPECT_NE(out.find("\n\n*\nPGN save complete.\n"), std::string::npos) << out;
  EXPECT_EQ(RunCaptured("savegame /no/such/folder/game.pgn"), "unable to open /no/such/folder/game.pgn for write.\n");
}

TEST_F(RecordCommands, LongGamesBreakTheirLinesAsSoonAsSixtyCharactersAreReached) {
  PlayMoves("e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8 d4 Nbd7 c4 c6 cxb5 axb5 Nc3 Bb7 "
            "Bg5 b4 Nb1 h6 Bh4");
  RunCaptured("savegame " + file_);
  const std::string text = ReadFile(file_);
  // The first blank line ends the tags; adding 2 steps over both newlines to the first move.
  const std::vector<std::string> moves = LinesOf(text.substr(text.find("\n\n") + 2));
  ASSERT_GE(moves.size(), 3u);
  // The last line is left out, since it ends where the game ends and may be short.
  for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
    // Each full line reached 60 with its last word and not before it.
    const std::string& line = moves[i];
    EXPECT_GE(line.size(), 60u) << line;
    // The search starts one character before the end, so a blank that closes the line is not
    // mistaken for the one before the last word. What precedes that word must be under 60
    // characters, or the break should have come earlier.
    const std::size_t last_word = line.rfind(' ', line.size() - 2);
    EXPECT_LT(last_word + 1, 60u) << line;
  }
  EXPECT_NE(text.find("16. Bh4 "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "*\n");
}

TEST_F(RecordCommands, BlackStartedGameGetsTheFenTagAndAnEllipsis) {
  RunCaptured("setboard 4k3/8/8/8/8/8/4P3/4K3 b - -");
  PlayMoves("Kd7 e4");
  const std::string out = RunCaptured("savegame");
  // Black's first move takes "1..." and White's reply opens number 2. The move counters "0 1" are
  // added to the tag although the typed position had none.
  EXPECT_NE(out.find("[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n[SetUp \"1\"]\n\n1... Kd7 2. e4 *\n"),
            std::string::npos)
      << out;
  // The standard start with Black to move.
  SetUp();
  RunCaptured("black");
  PlayMoves("e5");
  const std::string standard = RunCaptured("savegame");
  // The pieces stand as in a normal game, but the side to move differs, so the tag is still needed
  // for a reader to replay the moves.
  EXPECT_NE(standard.find("[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n[SetUp \"1\"]\n\n1... e5 *"),
            std::string::npos)
      << standard;
}

TEST_F(RecordCommands, TagsAndPgnCommand) {
  struct Case {
    std::string line;
    // Points at the global the command should fill, so one loop can check different tags.
    std::string* field;
    std::string value;
  };
  // Names, event and site take the rest of the line, including the blank that ends up after the
  // last word; the round and the ratings take one word, so "3 4" leaves "3".
  const Case cases[] = {
      {"pgn Event Club Championship", &console::pgn_event, "Club Championship "},
      {"pgn Site Riga", &console::pgn_site, "Riga "},
      {"pgn White Ann Bee", &console::pgn_white, "Ann Bee "},
      {"pgn Black Bo", &console::pgn_black, "Bo "},
      {"pgn Round 3 4", &console::pgn_round, "3"},
      {"pgn WhiteElo 2400 x", &console::pgn_white_elo, "2400"},
      {"pgn BlackElo 2300", &console::pgn_black_elo, "2300"},
      {"pgn Event " + std::string(40, 'e'), &console::pgn_event, std::string(console::PGN_TAG_SIZE - 1, 'e')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunCaptured(c.line), "") << c.line;
    // Checked right after its own command, because a later row sets Event a second time.
    EXPECT_EQ(*c.field, c.value) << c.line;
  }
  // Exact tag names only; other tags are ignored.
  RunCaptured("pgn event lower");
  RunCaptured("pgn Whit Short");
  EXPECT_EQ(console::pgn_white, "Ann Bee ");
  EXPECT_EQ(RunCaptured("pgn Event"), "usage:  pgn <tag> <value>\n");

  const std::vector<std::string> tags = LinesOf(RunCaptured("tags"));
  // Nine lines and no FEN tag, as the game began from the standard start.
  ASSERT_EQ(tags.size(), 9u);
  EXPECT_EQ(tags[0], "[Event \"" + std::string(console::PGN_TAG_SIZE - 1, 'e') + "\"]");
  EXPECT_EQ(tags[3], "[Round \"3\"]");
  EXPECT_EQ(tags[4], "[White \"Ann Bee \"]");
  EXPECT_EQ(tags[5], "[WhiteElo \"2400\"]");
  EXPECT_EQ(tags[8], "[Result \"*\"]");
}

TEST_F(RecordCommands, SetboardShowsTheTablebaseLineOfTheNewPosition) {
  std::vector<std::uint8_t> memory;
  ASSERT_EQ(tbsolved::RegisterAndCache(tbsolved::WriteFolder("records", {"krk"}, false), &memory), 3);
  tablebase::egtb_enabled = 1;
  const std::string fen = "8/8/8/4k3/8/8/8/R3K3 w - -";
  testsupport::SetFen(fen);
  ::testing::internal::CaptureStdout();
  // The expected text is taken from the display function itself, so the test does not depend on
  // the exact wording of the line.
  tablebase::ShowTablebaseLine(block_, output::display_mask);
  const std::string line = ::testing::internal::GetCapturedStdout();
  SetUp();
  const std::string set = RunCaptured("setboard " + fen);
  // A bare position typed without "setboard" is accepted as a command too and must give the same
  // answer.
  const std::string typed = RunCaptured(fen);
  const std::string wild = RunCaptured("wild 7");  // pawns: no table
  // The switch and the tables are put back before the checks, so that the fatal one below cannot
  // leave them active for later tests.
  tablebase::egtb_enabled = 0;
  tbsolved::ReleaseAll();
  // Guards the comparisons: if nothing were printed, two empty texts would match and prove
  // nothing.
  ASSERT_NE(line.find('#'), std::string::npos) << line;
  EXPECT_EQ(set, line);
  EXPECT_EQ(typed, line);
  EXPECT_EQ(wild, "");
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST_F(RecordCommands, SaveposThenSetboardGivesThePositionBack) {
  const char* const positions[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "r3k2r/8/8/8/8/8/8/R3K2R b Kq -",
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6",
      "8/2k5/8/8/8/8/5K2/8 b - -",
      "rnbqkb1r/pp1p1ppp/5n2/2pPp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6",
  };
  for (const char* fen : positions) {
    SetUp();
    RunCaptured(std::string("setboard ") + fen);
    const std::uint64_t key = block_->position.hash_key;
    const int side = board::wtm;
    // A copy, not a reference, because the SetUp further down overwrites the block's state.
    const board::PlyState state = block_->ply_state[0];
    EXPECT_EQ(RunCaptured("savepos " + file_), "FEN save complete.\n");
    const std::vector<std::string> lines = LinesOf(ReadFile(file_));
    // The file is itself console input: a line that sets the position, then "exit".
    ASSERT_EQ(lines.size(), 2u) << fen;
    EXPECT_EQ(lines[1], "exit");
    SetUp();
    // The saved line is run exactly as written. The board was reset just before, so a matching key
    // can come from this line alone.
    RunCaptured(lines[0]);
    EXPECT_EQ(block_->position.hash_key, key) << fen << " / " << lines[0];
    EXPECT_EQ(board::wtm, side) << fen;
    EXPECT_EQ(block_->ply_state[0].castle_white, state.castle_white) << fen;
    EXPECT_EQ(block_->ply_state[0].castle_black, state.castle_black) << fen;
    // Castling rights and the en-passant square are compared one by one as well, which tells which
    // part was lost when the keys differ.
    EXPECT_EQ(block_->ply_state[0].ep_square, state.ep_square) << fen;
  }
}

TEST_F(RecordCommands, SavegameThenReadGivesTheGameBack) {
  struct Case {
    const char* setup;  // empty: the standard start
    const char* moves;
  };
  const Case cases[] = {
      // en passant, a promotion with capture, castling of both sides
      {"", "e4 d5 exd5 c5 dxc6 Nf6 cxb7 Bd7 bxa8=Q Qc7 Qxa7 e5 Nf3 Bd6 Be2 O-O O-O Nc6 Qa4 Rb8 d3 Nd4 Nxd4 exd4"},
      {"", "d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7 e3 O-O Nf3 h6 Bh4 b6 Qc2 Bb7 O-O-O c5"},
      {"r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R b KQkq -", "O-O-O O-O-O Kb8 Kb1 h6 h3"},
      {"4k3/8/8/8/8/8/4P3/4K3 b - -", "Kd7 e4 Ke6 Ke2"},
  };
  for (const Case& c : cases) {
    SetUp();
    // An empty setup means the standard start, where no setboard is run and no start position is
    // stored.
    if (*c.setup) RunCaptured(std::string("setboard ") + c.setup);
    PlayMoves(c.moves);
    console::pgn_event = "Round \"trip\" \\ test";
    console::pgn_white = "Ann";
    console::pgn_result = "1/2-1/2";
    const std::uint64_t key = block_->position.hash_key;
    const int side = board::wtm, number = eval::move_number;
    // Taken before the save, as the expected values for the game that "read" rebuilds.
    const std::vector<std::string> records = Records();
    const std::string start = board::initial_position_text;
    RunCaptured("savegame " + file_);

    RunCaptured("new");
    // Overwritten with other values, so that the tags found after reading must have come from the
    // file.
    console::pgn_event = console::pgn_white = "other";
    console::pgn_result = "*";
    RunCaptured("read " + file_);
    EXPECT_EQ(block_->position.hash_key, key) << c.moves;
    EXPECT_EQ(board::wtm, side) << c.moves;
    EXPECT_EQ(eval::move_number, number) << c.moves;
    EXPECT_EQ(Records(), records) << c.moves;
    EXPECT_EQ(console::pgn_event, "Round \"trip\" \\ test");
    EXPECT_EQ(console::pgn_white, "Ann");
    EXPECT_EQ(console::pgn_result, "1/2-1/2");
    // What is compared is whether a start position is stored at all, not how it is spelled.
    EXPECT_EQ(board::initial_position_text.empty(), start.empty()) << c.moves;
  }
}

// ---------------------------------------------------------------------------------------------
// name

int opened_books = 0;
// Stands in for the book opener and reports failure with 0. The count lives outside because a
// plain function pointer carries no state.
int RefuseBook(const char*) {
  ++opened_books;
  return 0;
}

TEST_F(RecordCommands, NameLooksTheOpponentUpInTheLists) {
  const int scale = eval::blocked_pawn_scale;
  // Entries are lower case while the names typed are "Magnus" and "DEEP", so the lookup has to
  // ignore case. The first name sits in three lists, but the B entry adds no message.
  console::name_lists[console::NAME_LIST_GM][5] = "magnus";
  console::name_lists[console::NAME_LIST_IM][0] = "magnus";
  console::name_lists[console::NAME_LIST_B][1] = "magnus";
  console::name_lists[console::NAME_LIST_C][2] = "deep";
  console::name_lists[console::NAME_LIST_SP][3] = "deep";
  // Same index as the "deep" entry in the special-player list; the two arrays belong together by
  // position.
  console::special_player_book[3] = "/no/such/book.bin";
  console::use_start_book = RefuseBook;
  console::resign_threshold = 3;
  // After 1. e4 Black is to move, and the named opponent gets the Black tag while the engine takes
  // White.
  PlayMoves("e4");
  const std::string out = RunCaptured("name Magnus");
  EXPECT_EQ(console::pgn_black, "Magnus");
  EXPECT_EQ(console::pgn_white, "Talvek 19.19 QV");
  EXPECT_EQ(out.find("Talvek 19.19 QV vs Magnus\nplaying a GM!\nplaying an IM!\n"), 0u) << out;
  // The IM list is looked at after the GM list: its values stand; a lower threshold is kept.
  EXPECT_EQ(console::book_width, 4);
  EXPECT_EQ(console::resign_threshold, 3);
  EXPECT_EQ(console::resign_count, 5);
  EXPECT_EQ(console::draw_count, 4);
  EXPECT_EQ(eval::blocked_pawn_scale, scale * 3 / 2);
  // However often the name is given, the scale stays within what the setting may hold.
  for (int i = 0; i < 60; ++i) RunCaptured("name Magnus");
  // Growing by half sixty times would go far past the limit, so the value must end exactly on the
  // upper bound of the term's range.
  int low = 0, high = 0;
  eval::EvalTermRange(11, &low, &high);
  EXPECT_EQ(eval::blocked_pawn_scale, high);
  eval::blocked_pawn_scale = scale;

  const std::string computer = RunCaptured("name DEEP");
  EXPECT_NE(computer.find("playing a computer!\nplaying a special player!\n"), std::string::npos) << computer;
  EXPECT_NE(computer.find("Error!  unable to open /no/such/book.bin for player deep.\n"), std::string::npos);
  // The sixty-one lookups of the other name never reached the opener; just the special player did.
  EXPECT_EQ(opened_books, 1);
  EXPECT_EQ(console::book_width, 1);
  EXPECT_EQ(eval::opponent_is_computer, 1);

  // In tournament mode no list is consulted.
  search::tournament_mode = 1;
  // Neither 4 nor 1, the widths the lists set above, so a lookup would be noticed.
  console::book_width = 5;
  EXPECT_EQ(RunCaptured("name magnus").find("playing"), std::string::npos);
  EXPECT_EQ(console::book_width, 5);
  search::tournament_mode = 0;
  EXPECT_EQ(RunCaptured("name"), "usage:  name <name>\n");
  // A name too long for its tag field is cut there, and a character of several bytes goes whole.
  const std::string long_name = std::string(62, 'a') + "\xc3\xa9";
  RunCaptured("name " + long_name);
  EXPECT_EQ(console::pgn_black, std::string(62, 'a'));

  for (auto& list : console::name_lists)
    for (std::string& entry : list) entry.clear();
  console::special_player_book[3].clear();
  console::use_start_book = nullptr;
  eval::opponent_is_computer = 0;
}

// ---------------------------------------------------------------------------------------------
// read and reada

TEST_F(RecordCommands, ReadStopsAtTheNextGamesTags) {
  WriteFile(file_,
            "[Event \"First\"]\n[White \"A\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 Kd7 2. e5 1-0\n\n"
            "[Event \"Second\"]\n[White \"B\"]\n\n1. d4 d5 0-1\n");
  const std::string out = RunCaptured("read " + file_);
  // Moves are echoed as they are read, and those of the second game are absent. The notice goes
  // with the move number: 59 at move 2 here, 58 at move 3 in the console test.
  EXPECT_EQ(out, "e4 Kd7 e5 NOTICE: 59 moves to next time control\n\n");
  EXPECT_EQ(Records(), (std::vector<std::string>{"e4", "Kd7", "e5"}));
  EXPECT_EQ(console::pgn_event, "First");
  EXPECT_EQ(console::pgn_white, "A");
  // The stored form drops the move counters, and the two blanks enclose an empty castling field.
  EXPECT_EQ(board::initial_position_text, "4k3/8/8/8/8/8/4P3/4K3 w  -");
  // A next game that opens with its FEN tag does not set up its position over the game read.
  WriteFile(file_,
            "[Event \"First\"]\n\n1. e4 e5 2. Nf3 *\n\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 Kd7 *\n");
  SetUp();
  PlayMoves("e4 e5 Nf3");
  // Playing the same moves by hand gives the key that the read game must reach.
  const std::uint64_t key = block_->position.hash_key;
  SetUp();
  EXPECT_EQ(RunCaptured("read " + file_), "e4 e5 Nf3 NOTICE: 59 moves to next time control\n\n");
  EXPECT_EQ(block_->position.hash_key, key);
  EXPECT_EQ(board::wtm, 0);
  EXPECT_EQ(Records(), (std::vector<std::string>{"e4", "e5", "Nf3"}));
  EXPECT_EQ(board::initial_position_text, "");
  EXPECT_EQ(console::pgn_event, "First");
  // A game with tags but no FEN tag is read from the standard start, whatever was set up before.
  RunCaptured("setboard 4k3/8/8/8/8/8/4P3/4K3 w - -");
  WriteFile(file_, "[Event \"Plain\"]\n\n1. d4 d5\n");
  RunCaptured("read " + file_);
  EXPECT_EQ(board::initial_position_text, "");
  EXPECT_EQ(Records(), (std::vector<std::string>{"d4", "d5"}));
}

TEST_F(RecordCommands, ReadaAppendsAndReadSkipsWhatIsNoMove) {
  PlayMoves("e4 e5");
  WriteFile(file_, "2. Nf3 {develops} Nc6 $1 (2... d6) 3. Qxh7 Bb5 3... a6 *\n");
  RunCaptured("reada " + file_);
  // The illegal Qxh7 is skipped without a word.
  EXPECT_EQ(Records(), (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}));
  // A long movetext line in one piece.
  RunCaptured("read " + testsupport::PgnFixturePath("longlines.pgn"));
  // Move 21 with White to move means twenty full moves were taken from the file.
  EXPECT_EQ(eval::move_number, 21);
  EXPECT_EQ(board::wtm, 1);
  // A file that ends before its first move prints no notice.
  WriteFile(file_, "[Event \"Empty\"]\n");
  EXPECT_EQ(RunCaptured("read " + file_), "");
}

// A folder is no game file: "read" and "reada" say so, and the game stays as it was.
TEST_F(RecordCommands, ReadOfAFolderSaysSoAndKeepsTheGame) {
  testsupport::ScratchFolder scratch;
  ASSERT_TRUE(scratch.made());
  ASSERT_TRUE(std::filesystem::create_directory(scratch.File("games")));
  PlayMoves("e4 e5 Nf3");
  const std::uint64_t key = block_->position.hash_key;
  // Plain "read" normally starts a new game, so the folder has to be noticed before anything is
  // reset.
  for (const char* command : {"read", "reada"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(RunCaptured(std::string(command) + " games"), "ERROR.  games is a folder, not a game file; it is ignored\n");
    EXPECT_EQ(Records(), (std::vector<std::string>{"e4", "e5", "Nf3"}));
    EXPECT_EQ(block_->position.hash_key, key);
    EXPECT_EQ(board::wtm, 0);
    EXPECT_EQ(eval::move_number, 2);
  }
}

TEST_F(RecordCommands, ReadTakesCastlingInBothSpellingsWithMarks) {
  // The move number is glued to the castling move, which is spelled with zeros and carries a check
  // or mate mark.
  WriteFile(file_, "[FEN \"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\"]\n\n1.0-0+ 0-0-0# *\n");
  RunCaptured("read " + file_);
  EXPECT_EQ(Records(), (std::vector<std::string>{"O-O", "O-O-O"}));

  struct Case {
    const char* token;
    bool legal;
  };
  // Results such as "1-0" and "0-1" look much like castling with zeros and must not be taken for
  // it. A bare number like "5..." holds no move either.
  const Case cases[] = {{"0-0", true},  {"0-0+", true},      {"0-0-0#", true}, {"O-O+", true},   {"o-o-o", true},
                        {"12.0-0", true}, {"3...0-0-0", true}, {"1-0", false},   {"0-1", false},   {"1/2-1/2", false},
                        {"1.Kf1", true}, {"Ke2", true},       {"5...", false}};
  for (const Case& c : cases) {
    testsupport::SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    board::wtm = 1;
    EXPECT_EQ(console::ParseMoveToken(block_, c.token, 0, 1) != 0, c.legal) << c.token;
  }
  // "exit" has its own value, different from the 0 for no move, so a caller that tests for
  // non-zero alone would take it for a move.
  EXPECT_EQ(console::ParseMoveToken(block_, "exit", 0, 1), static_cast<board::Move>(-1));
}

TEST_F(RecordCommands, ReadFromTheConsoleTakesEveryWordOfALine) {
  // Filling the buffer beforehand stands for typed lines. The "exit" in the middle of the third
  // line ends the reading there.
  console::input_buffer = "1. e4 e5\n2. Nf3 Ke3\nNc6 exit\nd4\n";
  const std::string out = RunCaptured("read");
  // A prompt appears when a new line is needed, not for each move: e5 shares a line with e4, so
  // there is no Black(1). The illegal Ke3 is reported and Black is asked again for move 2.
  EXPECT_EQ(out,
            "type \"exit\" to terminate.\nread.White(1): read.White(2): illegal move.\nread.Black(2): "
            "NOTICE: 58 moves to next time control\n");
  EXPECT_EQ(Records(), (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6"}));
  std::string rest;
  console::FetchInputLine(rest, 0);
  // The line after "exit" was not consumed and is left for the next command.
  EXPECT_EQ(rest, "d4");
}

// ---------------------------------------------------------------------------------------------
// wild, flip, flop

TEST_F(RecordCommands, WildSevenSetsUpItsPosition) {
  EXPECT_EQ(RunCaptured("wild"), "usage:  wild <value>\n");
  EXPECT_EQ(RunCaptured("wild 5"), "sorry, only wild7 implemented at present\n");
  RunCaptured("wild 7");
  EXPECT_EQ(board::initial_position_text, "4k3/5ppp/8/8/8/8/PPP5/3K4 w  -");
}

TEST_F(RecordCommands, FlipAndFlopMirrorTheBoard) {
  PlayMoves("e4 Nf6 Nf3");
  const std::uint64_t before = block_->position.hash_key;
  RunCaptured("flip");
  EXPECT_EQ(board::initial_position_text, "");
  // With "*" the position goes into the stored text, which gives the test a readable form of the
  // board after the mirror.
  RunCaptured("savepos *");
  // Black to move in the mirrored game: the white pieces stand where Black's stood.
  EXPECT_EQ(board::initial_position_text, "rnbqkb1r/pppp1ppp/5n2/4p3/8/5N2/PPPPPPPP/RNBQKB1R b KQkq");
  EXPECT_EQ(board::CountPositionInconsistencies(block_, 0), 0);
  RunCaptured("flip");
  // Mirroring twice restores the key, so castling rights and the side to move survive as well as
  // the pieces.
  EXPECT_EQ(block_->position.hash_key, before);

  // Flop moves the kings off their files: no castling right may stay, and the en-passant square
  // follows its pawn.
  RunCaptured("setboard r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6");
  RunCaptured("flop");
  RunCaptured("savepos *");
  // Files are reversed: the kings go from e to d, the pawns on d5 and e5 change places, and the d6
  // square becomes e6.
  EXPECT_EQ(board::initial_position_text, "r2k3r/8/8/3Pp3/8/8/8/R2K3R w  - e6");
  EXPECT_EQ(board::CountPositionInconsistencies(block_, 0), 0);

  // A mirror that would leave the side not to move in check changes nothing.
  RunCaptured("setboard 4k3/8/8/8/8/8/4q3/4K3 w - -");
  const std::uint64_t checked = block_->position.hash_key;
  // Flip swaps the colours but not the side to move. White starts in check from the queen on e2;
  // mirrored, a white queen on e7 would check Black with White still to move.
  EXPECT_NE(RunCaptured("flip").find("ERROR side not on move is in check!"), std::string::npos);
  EXPECT_EQ(block_->position.hash_key, checked);

  search::is_thinking = 1;
  int result = 0;
  RunCaptured("flop", &result);
  // Result 2 is the refusal while the engine is thinking; "edit" answers the same way.
  EXPECT_EQ(result, 2);
  search::is_thinking = 0;
}

// ---------------------------------------------------------------------------------------------
// The book and learning requests

int stored_calls = 0, stored_previous = 0, stored_score = 0, seen_moves_since_book = -1, seen_iteration = 0;
// Starts at 1, as the count above starts at -1, so that the zeros checked later prove the hook was
// called with cleared values.
board::Move seen_move = 1;
// Reads the globals and the block during the call, because the command puts the old values back
// before it returns.
void RecordStore(int previous, search::SearchBlock* block, int score) {
  ++stored_calls;
  stored_previous = previous;
  stored_score = score;
  seen_moves_since_book = search::moves_since_book;
  seen_move = block->pv[0].moves[1];
  seen_iteration = block->pv[0].path_iteration;
}

TEST_F(RecordCommands, StoreCallsPositionLearningWithItsFixedDraft) {
  EXPECT_EQ(RunCaptured("store"), "usage:  store <value>\n");
  EXPECT_EQ(RunCaptured("store 1.5"), "ERROR.  position learning is not available in this version\n");
  console::store_learned_position = RecordStore;
  const int flags = console::learning_flags;
  console::learning_flags = 0;
  // These values are unlike the ones the hook should see, so the test can tell that the command
  // replaced them for the call and restored them afterwards.
  search::moves_since_book = 7;
  block_->pv[0].moves[1] = 1234;
  block_->pv[0].path_iteration = 9;
  RunCaptured("store -1.5");
  EXPECT_EQ(stored_calls, 1);
  EXPECT_EQ(stored_previous, 0);
  // The score is passed in hundredths: -1.5 becomes -150.
  EXPECT_EQ(stored_score, -150);
  EXPECT_EQ(seen_moves_since_book, 0);
  EXPECT_EQ(seen_move, 0u);
  EXPECT_EQ(seen_iteration, 55);
  EXPECT_EQ(console::learning_flags, 2);
  EXPECT_EQ(search::moves_since_book, 7);
  EXPECT_EQ(block_->pv[0].moves[1], 1234u);
  EXPECT_EQ(block_->pv[0].path_iteration, 9);
  RunCaptured("store 2.999");
  // 2.999 is cut to 299, not rounded to 300. The first argument was 100 above the score for the
  // positive values tested and 0 for the negative ones.
  EXPECT_EQ(stored_previous, 399);
  EXPECT_EQ(stored_score, 299);
  for (const char* bad : {"store 320.01", "store -321", "store 9999999999"})
    EXPECT_EQ(RunCaptured(bad), "ERROR.  -32 <= score <= 32 is an acceptable value\n") << bad;
  for (const std::string word : {"1e300", "nan", "abc"})
    EXPECT_EQ(RunCaptured("store " + word), "ERROR.  store: \"" + word + "\" is not a number; nothing changed.\n");
  // None of the refused values reached the hook.
  EXPECT_EQ(stored_calls, 2);
  // Bounds hold for the truncated centipawns: a fraction beyond them is cut off, not refused.
  EXPECT_EQ(RunCaptured("store 320.005"), "");
  // 320.005 becomes 32000.5 and is cut to 32000, which is still within the bound.
  EXPECT_EQ(stored_score, 32000);
  EXPECT_EQ(stored_previous, 32100);
  EXPECT_EQ(RunCaptured("store -320.009"), "");
  EXPECT_EQ(stored_score, -32000);
  EXPECT_EQ(stored_previous, 0);
  EXPECT_EQ(stored_calls, 4);
  console::store_learned_position = nullptr;
  console::learning_flags = flags;
}

TEST_F(RecordCommands, ShowBookTogglesTheBooksStatistics) {
  EXPECT_EQ(RunCaptured("show"), "usage:  show book\n");
  // With no flag registered there is no book to report on, and the command says so.
  EXPECT_EQ(RunCaptured("show book"), "ERROR.  the opening book is not available in this version\n");
  int flag = 0;
  console::book_statistics_flag = &flag;
  EXPECT_EQ(RunCaptured("show book"), "show book statistics\n");
  EXPECT_EQ(flag, 1);
  // A shortened "bo" is accepted, while another word below is ignored without a message.
  EXPECT_EQ(RunCaptured("show bo"), "don't show book statistics\n");
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(RunCaptured("show moves"), "");
  EXPECT_EQ(flag, 0);
  // The pointer refers to a local variable, so it must be cleared before the test ends.
  console::book_statistics_flag = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Edit mode

class EditMode : public RecordCommands {
 protected:
  // Runs "edit" with the lines as its input; returns the output.
  std::string Edit(const std::string& lines) {
    console::input_buffer = lines;
    return RunCaptured("edit");
  }
};

TEST_F(EditMode, BuildsThePositionTypedAndDerivesCastling) {
  struct Case {
    const char* lines;
    const char* position;  // the stored start afterwards
  };
  // "#" empties the board, "c" changes the colour being placed, "X" empties a square, and a square
  // without a piece letter places a pawn. Letters may be lower case. In the fourth row d5 first
  // gets a white pawn, then after "c" a black one that replaces it.
  const Case cases[] = {
      {"#\nKe1\nRa1\nRh1\nblack\nKe8\nend\n", "4k3/8/8/8/8/8/8/R3K2R w KQ"},
      {"#\nKe1\nc\nKe8\nRh8\nra8\nwhite\nRa1\n.\n", "r3k2r/8/8/8/8/8/8/R3K3 w Qkq"},
      {"#\nke1\nc\nKa8\ne4\nwhite\nd2\n.\n", "k7/8/8/8/4p3/8/3P4/4K3 w  -"},
      {"Xe2\nxd7\nPe4\nd5\nc\nd5\nend\n", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq"},
      // One piece moved inside the full back rank: no rights at all.
      {"Qe1\nKd1\nend\n", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKQBNR w  -"},
      // Rights need the king at home too.
      {"#\nKf1\nRa1\nRh1\nc\nKe8\nRa8\nend\n", "r3k3/8/8/8/8/8/8/R4K1R w q"},
  };
  for (const Case& c : cases) {
    // Rows without "#" edit the board they find, so each must begin from the standard start.
    SetUp();
    Edit(c.lines);
    EXPECT_EQ(board::initial_position_text, c.position) << c.lines;
    EXPECT_EQ(board::CountPositionInconsistencies(block_, 0), 0) << c.lines;
  }
}

TEST_F(EditMode, MessagesPromptsAndTheSideToMove) {
  const std::string out = Edit("Qz9\nQe44\nwhite\nblack\nd\nzz\nend\n");
  EXPECT_NE(out.find("edit(white): unrecognized square z9\n"), std::string::npos) << out;
  EXPECT_NE(out.find("edit(white): unrecognized piece Qe44\n"), std::string::npos) << out;
  EXPECT_NE(out.find("edit(white): edit(white): edit(black): \n       +---"), std::string::npos) << out;  // d: the board
  // Two characters are read as a pawn's square, hence a complaint about the square and not the
  // piece.
  EXPECT_NE(out.find("unrecognized square zz\n"), std::string::npos) << out;
  // Nothing was placed.
  EXPECT_EQ(board::initial_position_text, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");

  // Black to move stays Black to move, with White's pass recorded.
  SetUp();
  RunCaptured("setboard 4k3/8/8/8/8/8/8/4K3 b - -");
  Edit("Qa1\nend\n");
  EXPECT_EQ(board::wtm, 0);
  // The pass fills White's slot for move 1, so Black's coming move gets the right place in the
  // history.
  EXPECT_EQ(console::ReadHistoryRecord(0), "pass");
  EXPECT_EQ(board::initial_position_text, "4k3/8/8/8/8/8/8/Q3K3 b  -");

  // In xboard mode every command word is echoed and no prompt is printed.
  SetUp();
  console::xboard_mode = 1;
  const std::string xboard = Edit("#\nKe1\nc\nKe8\n.\n");
  EXPECT_EQ(xboard, "edit.command:#\nedit.command:Ke1\nedit.command:c\nedit.command:Ke8\nedit.command:.\n");
}

TEST_F(EditMode, RefusedBoardsKeepThePreviousPosition) {
  // A game in progress makes a lost position visible; from the bare start, a reset would look the
  // same as no change.
  PlayMoves("e4 e5");
  const std::uint64_t key = block_->position.hash_key;
  const char* const refused[] = {
      "Ke4\nend\n",                          // two white kings
      "#\nKe1\nend\n",                      // no black king
      "Pa8\nend\n",                          // a pawn on the last rank
      "c\nd1\nend\n",                        // a black pawn on the first rank
      "Pa3\nPb3\nPc3\nend\n",                // seventeen white men, eleven pawns
      "#\nKe1\nc\nKe8\nc\nQe7\nend\n",      // the side not to move in check
      "#\nKe1\n",                            // input ends inside edit mode
  };
  for (const char* lines : refused) {
    // An empty file stands for the end of input once the lines are used up.
    console::input_stream = std::tmpfile();
    Edit(lines);
    // The key shows the board is untouched; the move number and records show that the game's
    // history was not restarted either.
    EXPECT_EQ(block_->position.hash_key, key) << lines;
    EXPECT_EQ(eval::move_number, 2) << lines;
    EXPECT_EQ(Records(), (std::vector<std::string>{"e4", "e5"})) << lines;
    console::ClearInputBuffer();
    console::input_stream = stdin;
  }
  search::is_thinking = 1;
  int result = 0;
  RunCaptured("edit", &result);
  EXPECT_EQ(result, 2);
  search::is_thinking = 0;
}

}  // namespace
