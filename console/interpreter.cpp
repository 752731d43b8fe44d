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

namespace {

// A refused number is named with its command, and the setting keeps its value.
bool Refused(NumberStatus status, int index, const char* low, const char* high) {
  return output::RefuseNumber(status, Word(0), Word(index), low, high);
}

}  // namespace

bool WholeWord(int index, long long low, long long high, long long* value) {
  return output::ReadWholeNumber(Word(0), Word(index), low, high, value);
}

bool IntWord(int index, int low, int high, int* value) {
  long long number = 0;
  if (!WholeWord(index, low, high, &number)) return false;
  *value = static_cast<int>(number);
  return true;
}

bool DecimalWord(int index, double low, double high, double* value) {
  return output::ReadDecimalNumber(Word(0), Word(index), low, high, value);
}

bool SizeWord(int index, std::uint64_t* size) {
  unsigned long long value = 0;
  if (Refused(ParseSizeNumber(Word(index), MAX_SIZE_BYTES, &value), index, "0", "256T")) return false;
  *size = value;
  return true;
}

bool ClockWord(int index, long long low, long long high, long long* value) {
  return !Refused(ParseClockNumber(Word(index), low, high, value), index, std::to_string(low).c_str(),
                  std::to_string(high).c_str());
}

}  // namespace commands

namespace {

using commands::Handler;

struct CommandEntry {
  const char* word;
  int exact;        // whole-word test instead of the prefix test
  int mp_only;      // a word of the multi-threaded build only
  Handler handler;
};

using namespace commands;

// The order decides what an abbreviation selects. "white" appears twice (exactly near the start, by
// prefix near the end); the FEN test and the "create" test are made in ExecuteCommand at their places.
constexpr CommandEntry command_table[] = {
    {".", 0, 0, StatusRequest},
    {"accepted", 0, 0, Accepted},
    {"adaptive", 0, 0, Adaptive},
    {"alarm", 0, 0, Alarm},
    {"analyze", 0, 0, Analyze},
    {"annotate", 0, 0, WriteAnnotatedGames},
    {"annotateh", 0, 0, WriteAnnotatedGames},
    {"annotatet", 0, 0, WriteAnnotatedGames},
    {"ansi", 0, 0, Ansi},
    {"asymmetry", 0, 0, Asymmetry},
    {"batch", 0, 0, Batch},
    {"beep", 0, 0, ProtocolNoOp},
    {"bench", 0, 0, Bench},
    {"bk", 0, 0, BookHint},
    {"white", 1, 0, White},
    {"black", 1, 0, Black},
    {"bogus", 0, 0, ProtocolNoOp},
    {"bookw", 1, 0, BookWeights},
    {"book", 1, 0, Book},
    {"create", 1, 0, Book},
    {"channel", 0, 0, Channel},
    {"cache", 0, 0, Cache},
    {"clock", 0, 0, Clock},
    {"computer", 0, 0, Computer},
    {"display", 0, 0, Display},
    {"depth", 1, 0, Depth},
    {"draw", 0, 0, Draw},
    {"drawscore", 0, 0, DrawScore},
    {"easy", 0, 0, Easy},
    {"echo", 0, 0, Nothing},
    {"title", 0, 0, Nothing},
    {"edit", 0, 0, Edit},
    {"egtb", 0, 0, Egtb},
    {"end", 0, 0, End},
    {"quit", 0, 0, End},
    {"eot", 0, 0, Nothing},
    {"evaluation", 0, 0, Evaluation},
    {"evtest", 0, 0, EvTest},
    {"exit", 0, 0, Exit},
    {"extensions", 0, 0, Extensions},
    {"flag", 1, 0, Flag},
    {"flip", 0, 0, Flip},
    {"flop", 0, 0, Flop},
    {"force", 0, 0, Force},
    {"go", 0, 0, Go},
    {"move", 0, 0, Go},
    {"history", 0, 0, History},
    {"hard", 0, 0, Hard},
    {"hash", 0, 0, Hash},
    {"hashp", 0, 0, HashPawns},
    {"help", 0, 0, Help},
    {"hint", 1, 0, Hint},
    {"ics", 0, 0, Ics},
    {"import", 0, 0, Import},
    {"input", 0, 0, Input},
    {"info", 0, 0, Info},
    {"kibitz", 0, 0, Kibitz},
    {"learn", 0, 0, Learn},
    {"level", 0, 0, Level},
    {"list", 0, 0, List},
    {"load", 0, 0, Load},
    {"log", 0, 0, Log},
    {"smpgroup", 0, 1, SmpGroup},
    {"smpmin", 0, 1, SmpMin},
    {"smpmt", 0, 1, SmpThreads},
    {"mt", 0, 1, SmpThreads},
    {"smproot", 0, 1, SmpRoot},
    {"mn", 0, 0, MoveNumber},
    {"mode", 0, 0, Mode},
    {"name", 0, 0, Name},
    {"new", 0, 0, New},
    {"noise", 0, 0, Noise},
    {"operator", 0, 0, Operator},
    {"otime", 0, 0, OpponentTime},
    {"output", 0, 0, Output},
    {"logpath", 0, 0, Folder},
    {"perspath", 0, 0, Folder},
    {"bookpath", 0, 0, Folder},
    {"tbpath", 0, 0, Folder},
    {"perf", 0, 0, Perf},
    {"perft", 0, 0, Perft},
    {"personality", 0, 0, Personality},
    {"pgn", 0, 0, Pgn},
    {"ping", 1, 0, Ping},
    {"playother", 1, 0, PlayOther},
    {"ponder", 0, 0, Ponder},
    {"post", 1, 0, Post},
    {"nopost", 1, 0, NoPost},
    {"protover", 1, 0, Protover},
    {"random", 0, 0, ProtocolNoOp},
    {"rating", 0, 0, Rating},
    {"remove", 1, 0, Remove},
    {"reset", 0, 0, Reset},
    {"read", 0, 0, Read},
    {"reada", 0, 0, Read},
    {"rejected", 0, 0, Rejected},
    {"resign", 0, 0, Resign},
    {"result", 0, 0, Result},
    {"savegame", 0, 0, SaveGame},
    {"savepos", 0, 0, SavePosition},
    {"search", 0, 0, SearchMove},
    {"selective", 0, 0, Selective},
    {"settc", 0, 0, SetTimeControl},
    {"setboard", 0, 0, SetBoard},
    // (the FEN test stands here)
    {"score", 0, 0, Score},
    {"sd", 0, 0, SearchDepth},
    {"show", 0, 0, Show},
    {"sn", 0, 0, SearchNodes},
    {"speech", 0, 0, Speech},
    {"st", 1, 0, SearchTime},
    {"store", 0, 0, Store},
    {"surplus", 0, 0, Surplus},
    {"swindle", 0, 0, Swindle},
    {"tags", 0, 0, Tags},
    {"test", 0, 0, Test},
    {"time", 0, 0, Time},
    {"timeleft", 0, 0, TimeLeft},
    {"trace", 0, 0, Trace},
    {"tt", 0, 0, ClockTest},
    {"undo", 1, 0, Undo},
    {"usage", 0, 0, Usage},
    {"variant", 0, 0, Variant},
    {"whisper", 0, 0, Whisper},
    {"wild", 0, 0, Wild},
    {"white", 0, 0, White},
    {"xboard", 0, 0, Xboard},
    {"winboard", 0, 0, Xboard},
    {"?", 0, 0, MoveNow},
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

int RunEntry(const CommandEntry& entry, SearchBlock* block) { return entry.handler(block); }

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

std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  for (const CommandEntry& entry : command_table)
    if (!entry.mp_only || search::CPUS > 1) words.push_back(entry.word);
  return words;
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
