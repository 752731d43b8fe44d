// The command interpreter: cuts the line into words, finds the command by testing the first word
// against one fixed list in one fixed order (so that an abbreviation selects the first command it
// begins), and runs its handler.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/commands.h"
#include "console/console.h"
#include "platform/platform.h"
#include "search/search.h"

namespace console {

std::vector<std::string> command_words;
int command_word_count = 0;

namespace commands {

int Busy() { return search::is_thinking || search::is_pondering; }

const std::string& Word(int index) {
  static const std::string none;
  return index >= 0 && index < command_word_count && index < static_cast<int>(command_words.size())
             ? command_words[index]
             : none;
}

int WordNumber(int index) { return std::atoi(Word(index).c_str()); }

}  // namespace commands

namespace {

using commands::Handler;

// How a command that is not in this build answers while a search runs.
enum BusyRule { kRunsAnyTime = 0, kRefused = 2, kRestarts = 3 };

struct CommandEntry {
  const char* word;
  int exact;        // whole-word test instead of the prefix test
  int mp_only;      // a word of the multi-threaded build only
  Handler handler;  // null: not in this build yet
  const char* usage;
  int busy_rule;    // for the entries without a handler
};

using namespace commands;

// The order decides what an abbreviation selects. "white" appears twice (exactly near the start, by
// prefix near the end); the FEN test and the "create" test are made in ExecuteCommand at their places.
constexpr CommandEntry command_table[] = {
    {".", 0, 0, StatusRequest, nullptr, 0},
    {"accepted", 0, 0, Accepted, nullptr, 0},
    {"adaptive", 0, 0, nullptr, "usage:  adaptive NPS min max\n", kRunsAnyTime},
    {"alarm", 0, 0, Alarm, nullptr, 0},
    {"analyze", 0, 0, Analyze, nullptr, 0},
    {"annotate", 0, 0, WriteAnnotatedGames, nullptr, 0},
    {"annotateh", 0, 0, WriteAnnotatedGames, nullptr, 0},
    {"annotatet", 0, 0, WriteAnnotatedGames, nullptr, 0},
    {"ansi", 0, 0, Ansi, nullptr, 0},
    {"asymmetry", 0, 0, nullptr, "usage:  asymmetry on|off\n", kRunsAnyTime},
    {"batch", 0, 0, Batch, nullptr, 0},
    {"beep", 0, 0, ProtocolNoOp, nullptr, 0},
    {"bench", 0, 0, Bench, nullptr, 0},
    {"bk", 0, 0, BookHint, nullptr, 0},
    {"white", 1, 0, White, nullptr, 0},
    {"black", 1, 0, Black, nullptr, 0},
    {"bogus", 0, 0, ProtocolNoOp, nullptr, 0},
    {"bookw", 1, 0, nullptr, "usage:  bookw freq|eval|learn|CAP <weight>\n", kRunsAnyTime},
    {"book", 1, 0, nullptr, "usage:  book [option] [filename] [maxply] [minplay]\n", kRunsAnyTime},
    {"create", 1, 0, nullptr, "usage:  <binfile> create <pgn-filename> maxply [minplay] [win/lose %]\n", kRunsAnyTime},
    {"channel", 0, 0, Channel, nullptr, 0},
    {"cache", 0, 0, Cache, nullptr, 0},
    {"clock", 0, 0, Clock, nullptr, 0},
    {"computer", 0, 0, Computer, nullptr, 0},
    {"display", 0, 0, Display, nullptr, 0},
    {"depth", 1, 0, Depth, nullptr, 0},
    {"draw", 0, 0, Draw, nullptr, 0},
    {"drawscore", 0, 0, DrawScore, nullptr, 0},
    {"easy", 0, 0, Easy, nullptr, 0},
    {"echo", 0, 0, Nothing, nullptr, 0},
    {"title", 0, 0, Nothing, nullptr, 0},
    {"edit", 0, 0, nullptr, "usage:  edit\n", kRefused},
    {"egtb", 0, 0, Egtb, nullptr, 0},
    {"end", 0, 0, End, nullptr, 0},
    {"quit", 0, 0, End, nullptr, 0},
    {"eot", 0, 0, Nothing, nullptr, 0},
    {"evaluation", 0, 0, nullptr, "usage:  evaluation list|save <file>|<slot> <values...>\n", kRunsAnyTime},
    {"evtest", 0, 0, EvTest, nullptr, 0},
    {"exit", 0, 0, Exit, nullptr, 0},
    {"extensions", 0, 0, nullptr, "usage:  extensions check|onerep|pushpp|recapture|mate <plies>\n", kRunsAnyTime},
    {"flag", 1, 0, Flag, nullptr, 0},
    {"flip", 0, 0, nullptr, "usage:  flip\n", kRefused},
    {"flop", 0, 0, nullptr, "usage:  flop\n", kRefused},
    {"force", 0, 0, Force, nullptr, 0},
    {"go", 0, 0, Go, nullptr, 0},
    {"move", 0, 0, Go, nullptr, 0},
    {"history", 0, 0, History, nullptr, 0},
    {"hard", 0, 0, Hard, nullptr, 0},
    {"hash", 0, 0, nullptr, "usage:  hash <size>[K|M]\n", kRefused},
    {"hashp", 0, 0, nullptr, "usage:  hashp <size>[K|M]\n", kRefused},
    {"help", 0, 0, nullptr, "usage:  help [<topic>]\n", kRunsAnyTime},
    {"hint", 1, 0, Hint, nullptr, 0},
    {"ics", 0, 0, Ics, nullptr, 0},
    {"import", 0, 0, nullptr, "usage:  import <filename> [clear]\n", kRefused},
    {"input", 0, 0, Input, nullptr, 0},
    {"info", 0, 0, nullptr, "usage:  info\n", kRunsAnyTime},
    {"kibitz", 0, 0, Kibitz, nullptr, 0},
    {"learn", 0, 0, nullptr, "usage:  learn <n> | learn <cutoff> <trigger>\n", kRunsAnyTime},
    {"level", 0, 0, Level, nullptr, 0},
    {"list", 0, 0, nullptr, "usage:  list AK|B|C|GM|IM|P|SP +name1 -name2 etc\n", kRunsAnyTime},
    {"load", 0, 0, nullptr, "usage:  input <filename> title\n", kRefused},
    {"log", 0, 0, Log, nullptr, 0},
    {"smpgroup", 0, 1, SmpGroup, nullptr, 0},
    {"smpmin", 0, 1, SmpMin, nullptr, 0},
    {"smpmt", 0, 1, SmpThreads, nullptr, 0},
    {"mt", 0, 1, SmpThreads, nullptr, 0},
    {"smproot", 0, 1, SmpRoot, nullptr, 0},
    {"mn", 0, 0, MoveNumber, nullptr, 0},
    {"mode", 0, 0, Mode, nullptr, 0},
    {"name", 0, 0, Name, nullptr, 0},
    {"new", 0, 0, New, nullptr, 0},
    {"noise", 0, 0, Noise, nullptr, 0},
    {"operator", 0, 0, Operator, nullptr, 0},
    {"otime", 0, 0, OpponentTime, nullptr, 0},
    {"output", 0, 0, Output, nullptr, 0},
    {"logpath", 0, 0, Folder, nullptr, 0},
    {"perspath", 0, 0, Folder, nullptr, 0},
    {"bookpath", 0, 0, Folder, nullptr, 0},
    {"tbpath", 0, 0, Folder, nullptr, 0},
    {"perf", 0, 0, Perf, nullptr, 0},
    {"perft", 0, 0, Perft, nullptr, 0},
    {"personality", 0, 0, nullptr, "usage:  personality load|save <filename>\n", kRunsAnyTime},
    {"pgn", 0, 0, nullptr, "usage:  pgn <tag> <value>\n", kRunsAnyTime},
    {"ping", 1, 0, Ping, nullptr, 0},
    {"playother", 1, 0, PlayOther, nullptr, 0},
    {"ponder", 0, 0, Ponder, nullptr, 0},
    {"post", 1, 0, Post, nullptr, 0},
    {"nopost", 1, 0, NoPost, nullptr, 0},
    {"protover", 1, 0, Protover, nullptr, 0},
    {"random", 0, 0, ProtocolNoOp, nullptr, 0},
    {"rating", 0, 0, Rating, nullptr, 0},
    {"remove", 1, 0, Remove, nullptr, 0},
    {"reset", 0, 0, Reset, nullptr, 0},
    {"read", 0, 0, Read, nullptr, 0},
    {"reada", 0, 0, Read, nullptr, 0},
    {"rejected", 0, 0, Rejected, nullptr, 0},
    {"resign", 0, 0, Resign, nullptr, 0},
    {"result", 0, 0, Result, nullptr, 0},
    {"savegame", 0, 0, nullptr, "usage:  savegame [<filename>]\n", kRunsAnyTime},
    {"savepos", 0, 0, SavePosition, nullptr, 0},
    {"search", 0, 0, SearchMove, nullptr, 0},
    {"selective", 0, 0, nullptr, "usage: selective min max\n", kRunsAnyTime},
    {"settc", 0, 0, SetTimeControl, nullptr, 0},
    {"setboard", 0, 0, SetBoard, nullptr, 0},
    // (the FEN test stands here)
    {"score", 0, 0, nullptr, "usage:  score\n", kRefused},
    {"sd", 0, 0, SearchDepth, nullptr, 0},
    {"show", 0, 0, nullptr, "usage:  show book\n", kRunsAnyTime},
    {"sn", 0, 0, SearchNodes, nullptr, 0},
    {"speech", 0, 0, Speech, nullptr, 0},
    {"st", 1, 0, SearchTime, nullptr, 0},
    {"store", 0, 0, nullptr, "usage:  store <value>\n", kRefused},
    {"surplus", 0, 0, Surplus, nullptr, 0},
    {"swindle", 0, 0, nullptr, "usage:  swindle on|off\n", kRunsAnyTime},
    {"tags", 0, 0, nullptr, "usage:  tags\n", kRunsAnyTime},
    {"test", 0, 0, Test, nullptr, 0},
    {"time", 0, 0, Time, nullptr, 0},
    {"timeleft", 0, 0, TimeLeft, nullptr, 0},
    {"trace", 0, 0, nullptr, "usage:  trace <depth>\n", kRunsAnyTime},
    {"tt", 0, 0, ClockTest, nullptr, 0},
    {"undo", 1, 0, Undo, nullptr, 0},
    {"usage", 0, 0, Usage, nullptr, 0},
    {"variant", 0, 0, Variant, nullptr, 0},
    {"whisper", 0, 0, Whisper, nullptr, 0},
    {"wild", 0, 0, nullptr, "usage:  wild <value>\n", kRunsAnyTime},
    {"white", 0, 0, White, nullptr, 0},
    {"xboard", 0, 0, Xboard, nullptr, 0},
    {"winboard", 0, 0, Xboard, nullptr, 0},
    {"?", 0, 0, MoveNow, nullptr, 0},
};
constexpr int command_table_size = sizeof command_table / sizeof command_table[0];

// The entry that a typed first word selects (null: none), in table order; "create" is found only
// through the second word and the FEN form only through its slashes.
const CommandEntry* FindCommand(const std::string& typed, int* fen_position_first) {
  *fen_position_first = 0;
  for (int i = 0; i < command_table_size; ++i) {
    const CommandEntry& entry = command_table[i];
    if (entry.mp_only && search::CPUS == 1) continue;
    if (std::strcmp(entry.word, "create") == 0) continue;
    if (std::strcmp(entry.word, "score") == 0 && CountSlashes(typed) > 3) {
      *fen_position_first = 1;
      return nullptr;
    }
    if (std::strcmp(entry.word, "edit") == 0 && typed == "ed") continue;
    const int match = entry.exact ? typed == entry.word : CommandWordMatches(entry.word, typed.c_str());
    if (match) return &entry;
  }
  return nullptr;
}

void PrintNotYetAvailable(const CommandEntry& entry) {
  std::printf("%s", entry.usage);
  std::printf("ERROR.  \"%s\" is not available in this version\n", entry.word);
  std::fflush(stdout);
}

int RunEntry(const CommandEntry& entry, SearchBlock* block) {
  if (entry.handler) return entry.handler(block);
  if (entry.busy_rule != kRunsAnyTime && Busy()) return entry.busy_rule;
  PrintNotYetAvailable(entry);
  return 1;
}

}  // namespace

int CommandWordMatches(const char* command, const char* typed) {
  const std::size_t length = std::strlen(typed);
  if (length == 0) return 0;
  return std::strncmp(command, typed, length) == 0;
}

int CountSlashes(const std::string& text) {
  int count = 0;
  for (char c : text)
    if (c == '/') ++count;
  return count;
}

const char* SelectedCommandWord(const char* typed) {
  int fen = 0;
  const CommandEntry* entry = FindCommand(typed, &fen);
  if (fen) return "setboard";
  return entry ? entry->word : nullptr;
}

int RunCommandText(SearchBlock* block, const std::string& text) {
  input_line = text;
  return ExecuteCommand(block);
}

int ExecuteCommand(SearchBlock* block) {
  // Only the outermost line can have been typed: commands run by handlers never may open a shell.
  const int typed = input_line_typed;
  input_line_typed = 0;
  if (static_cast<int>(input_line.size()) >= INPUT_LINE_SIZE) {
    PrintFiltered(0xfff, "ERROR.  input line longer than %d characters refused\n", INPUT_LINE_SIZE - 1);
    return 1;
  }
  // Lines with seven or more '/' keep the slashes inside their words (a FEN position).
  const char* delimiters = CountSlashes(input_line) >= 7 ? " \t;=" : " \t;=/";
  command_word_count = SplitCommandLine(delimiters, command_words, input_line);
  if (command_word_count == 0 || command_words[0][0] == '#') return 1;

  if (input_line[0] == '!') {
    if (xboard_mode) return 1;
    // A shell runs only for a person at the console, never for a line from a file or a program.
    if (!typed || ics_mode) {
      std::printf("ERROR.  shell commands are only run when typed at the console\n");
      std::fflush(stdout);
      return 1;
    }
    platform::RunShellCommand(input_line.substr(1));
    return 1;
  }

  const std::string first = command_words[0];
  // The "create" form is selected by the second word, at its place in the order (after "book").
  int fen_position = 0;
  const CommandEntry* entry = FindCommand(first, &fen_position);
  if (Word(1) == "create") {
    // The create test sits after "book" and before "channel": it wins over every later word.
    int create_index = 0, entry_index = command_table_size;
    for (int i = 0; i < command_table_size; ++i) {
      if (std::strcmp(command_table[i].word, "create") == 0) create_index = i;
      if (entry == &command_table[i]) entry_index = i;
    }
    if (fen_position || entry_index > create_index) return RunEntry(command_table[create_index], block);
  }
  if (fen_position) return FenLine(block);
  if (!entry) return 0;
  return RunEntry(*entry, block);
}

}  // namespace console
