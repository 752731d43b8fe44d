/*
 * Drives the console interpreter one command line at a time and checks the result code, the
 * printed text, and the settings or position the line leaves behind. Lines go in through RunLine,
 * or through RunCaptured where the output matters too. A running search is mostly imitated by
 * setting the flags in search:: by hand, so a refusal can be tested without a real search. Flags,
 * settings and board are shared globals, so statements inside a test build on each other and their
 * order matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>

#include "console/console.h"
#include "search/search.h"
#include "support/console_support.h"

namespace {

using testsupport::RunLine;
using testsupport::RunCaptured;

class Interpreter : public testsupport::ConsoleTest {};

// The order of the word list decides what an abbreviation selects; null means no command.
TEST_F(Interpreter, AbbreviationsSelectTheFirstCommandInOrder) {
  // A word typed in full wins over an earlier word that it merely begins: "boo" selects bookpath,
  // yet "book" selects book. Some words take no abbreviation, so "hin" gives null while "hint" is
  // found, and surplus letters, as in "otimex", select nothing.
  const struct {
    const char* typed;
    const char* selected;
  } cases[] = {
      {"a", "accepted"},  {"an", "analyze"},   {"annotateh", "annotateh"}, {"b", "batch"},
      {"bo", "bogus"},    {"book", "book"},    {"boo", "bookpath"},       {"bookw", "bookw"},
      {"d", "display"},   {"de", nullptr},     {"dep", nullptr},          {"e", "easy"},
      {"ed", nullptr},    {"edi", "edit"},     {"end", "end"},            {"f", "flip"},
      {"fl", "flip"},     {"flag", "flag"},    {"fo", "force"},           {"g", "go"},
      {"h", "history"},   {"ha", "hard"},      {"hashp", "hashp"},        {"hin", nullptr},
      {"hint", "hint"},   {"i", "ics"},        {"l", "learn"},            {"m", "move"},
      {"mn", "mn"},       {"n", "name"},       {"ne", "new"},             {"o", "operator"},
      {"otim", "otime"},  {"p", "perspath"},       {"perft", "perft"},        {"pi", nullptr},
      {"ping", "ping"},   {"po", "ponder"},    {"post", "post"},          {"q", "quit"},
      {"r", "random"},    {"re", "reset"},    {"rem", nullptr},          {"s", "savegame"},
      {"se", "search"},   {"set", "settc"},    {"st", "st"},              {"sto", "store"},
      {"t", "title"},     {"ti", "title"},     {"tim", "time"},           {"u", "usage"},
      {"un", nullptr},    {"us", "usage"},     {"v", "variant"},          {"w", "whisper"},
      {"wh", "whisper"},  {"whi", "whisper"},  {"whit", "white"},         {"white", "white"},
      {"wi", "wild"},     {"win", "winboard"}, {"x", "xboard"},           {"?", "?"},
      {".", "."},         {"smpmt", nullptr},  {"mt", nullptr},           {"zz", nullptr},
      {"otimex", nullptr},
  };
  for (const auto& c : cases) {
    const char* selected = console::SelectedCommandWord(c.typed);
    if (c.selected == nullptr)
      EXPECT_EQ(selected, nullptr) << c.typed << " selected " << (selected ? selected : "");
    else
      EXPECT_STREQ(selected, c.selected) << c.typed;
  }
}

// One row per command line: the result when idle, thinking, pondering and analysing.
TEST_F(Interpreter, ResultCodesBySearchState) {
  // In these rows 0 means the line was not taken as a command, 1 that it was dealt with, and 2
  // that it was refused because of the search state. "new" gives 3 in all four states, and "go"
  // gives -1 when idle. "hard" is accepted during a search while "easy" is refused.
  const struct {
    const char* line;
    int idle, thinking, pondering, analysing;
  } cases[] = {
      {"", 1, 1, 1, 1},
      {"   \t ", 1, 1, 1, 1},
      {"# a comment", 1, 1, 1, 1},
      {"nonsense", 0, 0, 0, 0},
      {"e4", 0, 0, 0, 0},
      {"sd 5", 1, 1, 1, 1},
      {"go", -1, 2, 2, 2},
      {"variant nocastle", 1, 2, 2, 2},
      {"new", 3, 3, 3, 3},
      {"setboard 8/8/8/8/8/8/k7/7K w", 1, 2, 2, 2},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 1, 2, 2, 2},
      {"undo", 1, 2, 2, 2},
      {"remove", 1, 2, 2, 2},
      {"perft 1", 1, 2, 2, 2},
      {"analyze", 1, 2, 2, 2},
      {"hash 1M", 1, 2, 2, 2},
      {"ponder on", 1, 2, 2, 2},
      {"hard", 1, 1, 1, 1},
      {"easy", 1, 2, 2, 2},
      {"time 500", 1, 2, 2, 2},
      {"ping 3", 1, 1, 1, 1},
      {"otim 500", 1, 1, 1, 1},
      {"level 40 5 0", 1, 1, 1, 1},
      {"bk", 0, 0, 0, 0},
      {".", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    for (int state = 0; state < 4; ++state) {
      // Lines such as "sd 5" or "setboard" change globals, so each pair of line and state starts
      // from a new setup instead of from what the previous pair left.
      SetUp();
      // State 3 sets both is_thinking and analyze_mode, since analysing counts as thinking;
      // pondering sets its own flag alone.
      search::is_thinking = state == 1 || state == 3;
      search::is_pondering = state == 2;
      search::analyze_mode = state == 3;
      std::FILE* lines = nullptr;
      if (state == 0 && std::strcmp(c.line, "analyze") == 0) {
        // Idle, the mode runs: one short search, then "exit" ends it.
        lines = std::tmpfile();
        std::fputs("exit\n", lines);
        std::rewind(lines);
        console::input_stream = lines;
        search::depth_limit = 1;
      }
      // No row expects 99, so a run that failed to store its result would show up as a mismatch.
      int result = 99;
      RunCaptured(c.line, &result);
      if (lines) {
        // The global goes back to stdin before the stream is closed, otherwise the interpreter
        // would be left holding a closed file.
        console::input_stream = stdin;
        std::fclose(lines);
        search::depth_limit = 0;
      }
      const int expected[4] = {c.idle, c.thinking, c.pondering, c.analysing};
      EXPECT_EQ(result, expected[state]) << "\"" << c.line << "\" in state " << state;
      search::is_thinking = search::is_pondering = search::analyze_mode = 0;
    }
  }
}

// "force" returns 3 both times, so the code alone does not tell whether it took effect: idle it
// sets force_mode, while thinking it leaves the flag at 0. is_thinking stays set from there on, so
// "setboard" must leave the hash key alone while "sd 5" still works.
TEST_F(Interpreter, ForceInXboardModeRestartsAndRefusedCommandsChangeNothing) {
  console::xboard_mode = 1;
  EXPECT_EQ(RunLine("force"), 3);
  EXPECT_EQ(search::force_mode, 1);
  search::force_mode = 0;
  search::is_thinking = 1;
  EXPECT_EQ(RunLine("force"), 3);
  EXPECT_EQ(search::force_mode, 0);
  EXPECT_EQ(RunLine("new"), 3);
  EXPECT_EQ(console::new_game_flag, 1);
  const std::uint64_t key = block_->position.hash_key;
  EXPECT_EQ(RunLine("setboard 8/8/8/8/8/8/k7/7K w"), 2);
  EXPECT_EQ(block_->position.hash_key, key);
  EXPECT_EQ(RunLine("sd 5"), 1);
  EXPECT_EQ(search::depth_limit, 5);
}

// The slashes inside a FEN do not split it, but in "sd/" the slash ends the word and leaves a
// count of one. In "sd=7" the equals sign separates command and value just as a blank would.
TEST_F(Interpreter, LineSplittingKeepsFenWordsAndSeparatesAtEqualsAndSlash) {
  RunLine("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  EXPECT_EQ(board::wtm, 0);  // the FEN line set the position, Black to move
  RunLine("sd/");
  EXPECT_EQ(console::command_word_count, 1);
  EXPECT_EQ(console::command_words[0], "sd");
  RunLine("sd=7");
  EXPECT_EQ(search::depth_limit, 7);
}

TEST_F(Interpreter, ShellEscapeRunsOnlyForALineTypedAtTheConsole) {
  char path[] = "/tmp/talvek-shell-XXXXXX";
  // The directory is newly created, so the marker file can exist only if the shell command really
  // ran.
  ASSERT_NE(mkdtemp(path), nullptr);
  const std::string marker = std::string(path) + "/ran";
  int result = 0;
  // Not typed (a file, the command line): refused with a message.
  std::string out = RunCaptured("!touch " + marker, &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(out.find("only run when typed at the console"), std::string::npos);
  EXPECT_EQ(access(marker.c_str(), F_OK), -1);
  // In xboard mode nothing at all, even when typed.
  console::xboard_mode = 1;
  console::input_line_typed = 1;
  EXPECT_EQ(RunCaptured("!touch " + marker, &result), "");
  EXPECT_EQ(result, 1);
  console::xboard_mode = 0;
  // Typed at the console: runs.
  console::input_line_typed = 1;
  RunCaptured("!touch " + marker, &result);
  EXPECT_EQ(result, 1);
  std::FILE* f = std::fopen(marker.c_str(), "r");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  // rmdir removes only an empty directory, so the marker has to go first.
  std::remove(marker.c_str());
  rmdir(path);
}

// The line is 604 characters long, and its first four would be a valid command. depth_limit
// staying 0 shows that the line is not cut to length and then run.
TEST_F(Interpreter, OverLongLineIsRefusedWhole) {
  const std::string line = "sd 9" + std::string(600, ' ');
  int result = 0;
  const std::string out = RunCaptured(line, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(search::depth_limit, 0);
  EXPECT_NE(out.find("refused"), std::string::npos);
}

TEST_F(Interpreter, CreateFormGoesToTheBookWhateverTheFirstWord) {
  int result = 0;
  // The create form goes to the book whatever the first word.
  EXPECT_EQ(RunCaptured("games create games.pgn 20", &result), "file games.pgn does not exist.\n");
}

// The command's full word comes first and the typed text second. The typed text may be a beginning
// of the word, but neither longer than it nor taken from its middle. Adjacent slashes count
// separately, which gives 3 for "a/b//c".
TEST_F(Interpreter, CommandWordMatchingAndSlashCount) {
  EXPECT_EQ(console::CommandWordMatches("sd", "sd"), 1);
  EXPECT_EQ(console::CommandWordMatches("history", "h"), 1);
  EXPECT_EQ(console::CommandWordMatches("sd", "sdx"), 0);
  EXPECT_EQ(console::CommandWordMatches("history", "ih"), 0);
  EXPECT_EQ(console::CountSlashes(""), 0);
  EXPECT_EQ(console::CountSlashes("a/b//c"), 3);
}

}  // namespace
