// Protocol, chess-server and display commands: the xboard switch and handshake, status requests,
// server channels and kibitz levels, ratings, the display mask, notation, colours, alarm, speech,
// the mode and the log file.
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/commands.h"
#include "console/console.h"
#include "platform/platform.h"
#include "search/search.h"

namespace console {

// Carries out the interface, server and display commands, mostly by reading words already split
// into command_words and writing settings that other parts of the program read. Handlers that need
// other separators split input_line again before using Word(). Unlike the position commands, none
// of them asks Busy() first, so they must not touch the position a search is working on. The one
// piece of private shared state is the queue of unanswered pings, filled by the ping handler and
// emptied by AnswerPendingPings.
int protover_seen = 0;
// alarm_char is both the switch and the character sent: 7 is the ASCII bell, 0 means silent.
int alarm_char = 7, batch_mode = 0, speech_enabled = 0;

namespace {

// Pings that came while the engine searched for its own move, oldest first: each is answered once
// the move is out, so that the interface knows the move belongs to the position before the ping.
std::vector<std::string> pending_pongs;

}  // namespace

// Emptying the list after answering makes a second call print nothing, so it may be called whether
// or not pings are waiting.
void AnswerPendingPings() {
  for (const std::string& number : pending_pongs) PrintFiltered(0xfff, "pong %s\n", number.c_str());
  pending_pongs.clear();
}

void SoundAlarm() {
  if (alarm_char && !xboard_mode) {
    std::printf("%c", alarm_char);
    // A single character without a newline would otherwise stay in the output buffer and sound
    // late.
    std::fflush(stdout);
  }
}

void Speak(const char* text) {
  if (!speech_enabled || !text) return;
  // The word goes to the program as one argument: it is never read by a shell.
  std::string word = text;
  while (!word.empty() && word[0] == ' ') word.erase(0, 1);
  // Leading spaces are gone by now, so " Nf3" is passed as "Nf3". A text of spaces alone still
  // starts the program, with an empty word.
  platform::SpawnProgram({"./Speak", word});
}

namespace commands {

int Xboard(SearchBlock*) {
  // A repeated command stops here, so the greeting goes out once and display settings changed
  // since the first one are kept.
  if (xboard_mode) return 1;
  // The default action of SIGINT ends the process, and an interface may send that signal to get
  // the engine's attention.
  std::signal(SIGINT, SIG_IGN);
  // 0xf40 keeps the bits for move numbers (0x40), node counts (0x100) and ply-1 evaluations
  // (0x200), and clears those for times, variations, statistics, ply-1 moves and general messages.
  display_mask &= 0xf40;
  xboard_mode = 1;
  ansi_mode = 0;
  std::printf("\n");
  if constexpr (search::CPUS > 1) {
    const int threads = search::max_threads > 1 ? search::max_threads : 1;
    std::printf("tellicsnoalias set 1 Talvek v%s (%d cpus)\n", version_text, threads);
    std::printf("tellicsnoalias kibitz Hello from Talvek v%s! (%d cpus)\n", version_text, threads);
  } else {
    std::printf("tellicsnoalias set 1 Talvek v%s\n", version_text);
    std::printf("tellicsnoalias kibitz Hello from Talvek v%s!\n", version_text);
  }
  std::fflush(stdout);
  return 1;
}

// A refused number and version 1 both return before protover_seen is set. The feature lines go out
// for versions 2 and 3, since version 1 of the protocol has no feature command.
int Protover(SearchBlock*) {
  long long version = 0;
  if (ParseWholeNumber(Word(1), 1, 3, &version) != NUMBER_OK) {
    PrintFiltered(0xfff, "ERROR, bogus xboard protocol version received.\n");
    return 1;
  }
  if (version == 1) return 1;
  PrintFiltered(0xfff, "feature ping=1 setboard=1 san=1 time=1 draw=1\n");
  PrintFiltered(0xfff, "feature sigint=0 sigterm=0 reuse=1 analyze=1\n");
  PrintFiltered(0xfff, "feature myname=\"Talvek-%s\" name=1\n", version_text);
  PrintFiltered(0xfff, "feature playother=1 colors=0\n");
  PrintFiltered(0xfff, "feature variants=\"normal,nocastle\"\n");
  // This has to stay the last feature line: it tells the interface that the list is complete and
  // it need not wait for more.
  PrintFiltered(0xfff, "feature done=1\n");
  protover_seen = 1;
  return 1;
}

int Accepted(SearchBlock*) { return 1; }

int Rejected(SearchBlock*) {
  PrintFiltered(0xfff, "ERROR.  feature %s rejected by xboard\n", Word(1).c_str());
  return 1;
}

// Every ping gets its pong, in the order they came, once the lines before it are done: at once,
// unless the engine is searching for its own move; then after that move.
int Ping(SearchBlock*) {
  // The number is parsed only to check it. The pong repeats the word as it was typed, so "ping
  // 007" gets "pong 007".
  int number = 0;
  if (!IntWord(1, INT_MIN, INT_MAX, &number)) return 1;
  pending_pongs.push_back(Word(1));
  // The new ping is queued before the queue is answered, so older waiting pings go out first.
  // Pondering does not delay the answer.
  if (!(search::is_thinking && !search::is_pondering)) AnswerPendingPings();
  return 1;
}

int Post(SearchBlock*) {
  post_mode = 1;
  return 1;
}

int NoPost(SearchBlock*) {
  post_mode = 0;
  return 1;
}

int StatusRequest(SearchBlock*) {
  if (!xboard_mode) return 0;
  std::printf("stat01: 0 0 0 0 0\n");
  std::fflush(stdout);
  return 1;
}

int MoveNow(SearchBlock*) { return 1; }

int ProtocolNoOp(SearchBlock*) { return xboard_mode ? 1 : 0; }

int Nothing(SearchBlock*) { return 1; }

int Ics(SearchBlock*) {
  // Drops the display of ply-1 moves as they are searched; "display moves" can switch it on again.
  display_mask &= ~0x20u;
  ics_mode = 1;
  return 1;
}

int Kibitz(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  kibitz <level>\n");
    return 1;
  }
  IntWord(1, 0, 31, &kibitz_level);
  return 1;
}

int Whisper(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  whisper <level>\n");
    return 1;
  }
  int level = 0;
  // Both commands share kibitz_level: whisper levels are stored 16 higher, so "whisper 3" gives
  // 19, the same as "kibitz 19". This is why kibitz accepts up to 31.
  if (IntWord(1, 0, 15, &level)) kibitz_level = level + 16;
  return 1;
}

int Channel(SearchBlock*) {
  command_word_count = SplitCommandLine(" \t;", command_words, input_line);
  if (command_word_count < 2) {
    std::printf("usage:  channel <n> [title]\n");
    return 1;
  }
  int n = 0;
  if (!IntWord(1, 0, INT_MAX, &n)) return 1;
  // Channel 0 keeps the present channel number, while the title is still replaced below.
  if (n) channel = n;
  std::string title = Word(2);
  std::string cleaned;
  for (char c : title)
    if (c != '*') cleaned.push_back(c);
  // Asterisks have been removed; a title too long for the array is cut to fit and stays
  // terminated.
  std::snprintf(channel_title, sizeof channel_title, "%s", cleaned.c_str());
  return 1;
}

int Rating(SearchBlock*) {
  if (command_word_count < 3) {
    std::printf("usage:  rating <talvek> <opponent>\n");
    return 1;
  }
  int engine = 0, opponent = 0;
  // Both numbers are checked before either rating is stored, so a bad second word leaves the old
  // pair in place.
  if (!IntWord(1, 0, 9999, &engine) || !IntWord(2, 0, 9999, &opponent)) return 1;
  engine_rating = engine;
  opponent_rating = opponent;
  // "rating 0 0" stands for unknown ratings: the defaults differ by 200, which gives a draw score
  // of -20 below.
  if (engine_rating == 0 && opponent_rating == 0) {
    engine_rating = 2500;
    opponent_rating = 2300;
  }
  // The name command may set this flag, and it counts only if set before the ratings arrive, as
  // the draw score is worked out here.
  if (eval::opponent_is_computer) {
    search::draw_score = 1;
  } else {
    // The stronger the engine is against its opponent, the lower a draw is scored: 2400 against
    // 2500 gives 20, 2500 against 2450 gives 1, 2900 against 2300 gives -50.
    const int difference = engine_rating - opponent_rating;
    if (difference < 0)
      search::draw_score = 20;
    else if (difference < 100)
      search::draw_score = 1;
    else if (difference < 300)
      search::draw_score = -20;
    else if (difference < 500)
      search::draw_score = -30;
    else
      search::draw_score = -50;
  }
  if (log_file) {
    std::fprintf(log_file, "Talvek's rating: %d.\n", engine_rating);
    std::fprintf(log_file, "opponent's rating: %d.\n", opponent_rating);
  }
  return 1;
}

namespace {

// Any word but "on" or "off", or none, prints the usage text and leaves the setting alone.
// on_value lets the alarm store its character instead of 1.
int OnOffWord(const char* usage, int* setting, int on_value) {
  if (Word(1) == "on")
    *setting = on_value;
  else if (Word(1) == "off")
    *setting = 0;
  else
    std::printf("%s", usage);
  return 1;
}

}  // namespace

int Alarm(SearchBlock*) { return OnOffWord("usage:  alarm on|off\n", &alarm_char, 7); }

int Ansi(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  ansi on|off\n");
    return 1;
  }
  if (Word(1) == "on") ansi_mode = 1;
  if (Word(1) == "off") ansi_mode = 0;
  return 1;
}

int Batch(SearchBlock*) { return OnOffWord("usage:  batch on|off\n", &batch_mode, 1); }

int Speech(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  speech on|off\n");
    return 1;
  }
  if (Word(1) == "on") speech_enabled = 1;
  if (Word(1) == "off") speech_enabled = 0;
  // Reports the state now in force, so an unknown word changes nothing but still gets an answer.
  PrintFiltered(0xfff, speech_enabled ? "Audio output enabled\n" : "Audio output disabled\n");
  return 1;
}

namespace {

// Ends tournament mode and replaces all four book weights together. "match" comes through here
// too, with smaller weights, and is therefore also reported as normal mode.
void SetNormalMode(float frequency, float evaluation, float learning, float cap) {
  search::tournament_mode = 0;
  book_weight_freq = frequency;
  book_weight_eval = evaluation;
  book_weight_learn = learning;
  book_weight_cap = cap;
  std::printf("normal mode.\n");
}

}  // namespace

int Mode(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf(search::tournament_mode == 1 ? "tournament mode.\n" : "normal mode.\n");
    return 1;
  }
  const std::string& word = Word(1);
  if (word == "tournament") {
    // Makes the name command skip its adjustments to the opponent. The book weights stay as they
    // were.
    search::tournament_mode = 1;
    std::printf("use 'settc' command if a game is restarted after talvek\n");
    std::printf("has been terminated for any reason.\n");
    std::printf("tournament mode.\n");
  } else if (word == "normal") {
    SetNormalMode(1.0f, 0.5f, 1.0f, 0.7f);
  } else if (word == "match") {
    SetNormalMode(0.2f, 0.1f, 1.0f, 0.1f);
  } else {
    // An unknown word does not leave the mode as it was: after the usage line, normal mode and its
    // weights are set.
    std::printf("usage:  mode normal|tournament\n");
    SetNormalMode(1.0f, 0.5f, 1.0f, 0.7f);
  }
  return 1;
}

int Output(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  output long|short\n");
    return 1;
  }
  if (Word(1) == "long")
    board::long_notation = 1;
  else if (Word(1) == "short")
    board::long_notation = 0;
  else
    std::printf("usage:  output long|short\n");
  PrintFiltered(0x80, board::long_notation ? "output moves in long algebraic format\n"
                                           : "output moves in short algebraic format\n");
  return 1;
}

int Log(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  log on|off|n [filename]\n");
    return 1;
  }
  const std::string& word = Word(1);
  if (word == "on") {
    if (!log_file) OpenFreshLogFiles(1);
    return 1;
  }
  if (word == "off") {
    // Switching off also deletes the file. The pointer must become null, because other code, such
    // as the rating command, tests it before writing.
    if (log_file) {
      std::fclose(log_file);
      log_file = nullptr;
      // The file opened, not the name the folder setting would give now.
      if (!log_file_name.empty()) std::remove(log_file_name.c_str());
      log_file_name.clear();
    }
    return 1;
  }
  int wanted = 0;
  if (!IntWord(1, INT_MIN, INT_MAX, &wanted)) return 1;
  char name[PATH_BUFFER_SIZE + 16];
  std::snprintf(name, sizeof name, "%s/log.%03d", log_path, log_number);
  std::FILE* log = std::fopen(name, "rb");
  if (!log) {
    std::printf("ERROR.  unable to read %s\n", name);
    return 1;
  }
  std::vector<std::string> lines;
  char text[128];
  // fgets takes at most 127 characters at a time, so a log line of 200 characters becomes two
  // entries and counts as two.
  while (std::fgets(text, sizeof text, log)) {
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    for (char& c : line)
      if (c == '\r') c = ' ';
    lines.push_back(line);
  }
  // The log is fully read and closed before the output file is opened, since opening with "w"
  // empties a file of the same name.
  std::fclose(log);
  std::FILE* out = stdout;
  // The file name keeps its slashes.
  command_word_count = SplitCommandLine(" \t=", command_words, input_line);
  if (command_word_count > 2) {
    out = std::fopen(Word(2).c_str(), "w");
    if (!out) {
      std::printf("unable to open %s for write.\n", Word(2).c_str());
      return 1;
    }
  }
  // With 500 lines, "log 20" starts at index 480 and prints the last 20; "log 600" starts at 0 and
  // prints them all. Zero or a negative count makes the loop start at the end and print nothing.
  const std::size_t first = wanted > 0 && static_cast<std::size_t>(wanted) < lines.size() ? lines.size() - wanted : 0;
  for (std::size_t i = wanted > 0 ? first : lines.size(); i < lines.size(); ++i) std::fprintf(out, "%s\n", lines[i].c_str());
  if (out != stdout) CloseWrittenFile(out, Word(2));
  std::fflush(stdout);
  return 1;
}

namespace {

struct DisplayWord {
  const char* word;
  std::uint32_t bit;
  int set;
  const char* message;
};

// Searched from the top, stopping at the first match, so the order matters: when a word fits two
// entries, the earlier one decides.
constexpr DisplayWord display_words[] = {
    {"time", 0x1, 1, "display time for moves played in game.\n"},
    {"notime", 0x1, 0, "don't display time for moves played in game.\n"},
    {"changes", 0x2, 1, "display PV each time it changes.\n"},
    {"nochanges", 0x2, 0, "don't display PV each time it changes.\n"},
    {"variation", 0x4, 1, "display PV at end of each iteration.\n"},
    {"novariation", 0x4, 0, "don't display PV at end of each iteration.\n"},
    {"stats", 0x8, 1, "display statistics at end of each search.\n"},
    {"nostats", 0x8, 0, "don't.display statistics at end of each search.\n"},
    {"extstats", 0x10, 1, "display extended statistics at end of each search.\n"},
    {"noextstats", 0x10, 0, "don't display extended statistics at end of each search.\n"},
    {"movenum", 0x40, 1, "display move numbers in variations.\n"},
    {"nomovenum", 0x40, 0, "don't display move numbers in variations.\n"},
    {"moves", 0x20, 1, "display ply-1 moves as they are searched.\n"},
    {"nomoves", 0x20, 0, "don't display ply-1 moves as they are searched.\n"},
    {"general", 0x80, 1, "display informational messages.\n"},
    {"nogeneral", 0x80, 0, "don't display informational messages.\n"},
    {"nodes", 0x100, 1, "display ply-1 node counts after each iteration.\n"},
    {"nonodes", 0x100, 0, "don't display ply-1 node counts after each iteration.\n"},
    {"ply1", 0x200, 1, "display ply-1 moves/evaluations.\n"},
    {"noply1", 0x200, 0, "don't display ply-1 moves/evaluations.\n"},
};

constexpr struct {
  std::uint32_t bit;
  const char* text;
} display_listing[] = {
    {0x1, "display time for moves\n"},
    {0x2, "display variation when it changes.\n"},
    {0x4, "display variation at end of iteration.\n"},
    {0x8, "display basic search stats.\n"},
    {0x10, "display extended search stats.\n"},
    {0x20, "display ply-1 moves as they are searched.\n"},
    {0x40, "display move numbers in variations.\n"},
    {0x80, "display general messages.\n"},
    {0x100, "display ply-1 node counts every iteration.\n"},
    {0x200, "display ply-1 moves and evaluations.\n"},
};

}  // namespace

int Display(SearchBlock* block) {
  if (command_word_count < 2) {
    // During a search the block's own board may stand inside the search tree, so the diagram is
    // drawn from the position ShownGamePosition returns.
    PrintBoardDiagram(stdout, ShownGamePosition(block).position);
    std::fflush(stdout);
    return 1;
  }
  const std::string& word = Word(1);
  if (word == "*") {
    for (const auto& entry : display_listing)
      if (display_mask & entry.bit) std::printf("%s", entry.text);
    std::fflush(stdout);
    return 1;
  }
  for (const DisplayWord& entry : display_words) {
    if (!CommandWordMatches(entry.word, word.c_str())) continue;
    // Clearing touches just the entry's bit among the low twelve: "nomoves" on mask 0x0a5 leaves
    // 0x085.
    if (entry.set)
      display_mask |= entry.bit;
    else
      display_mask &= ~entry.bit & 0xfff;
    // The message is sent after the mask has changed, so "nogeneral" has already cleared 0x80 when
    // its own message is filtered.
    PrintFiltered(0x80, "%s", entry.message);
    break;
  }
  return 1;
}

}  // namespace commands
}  // namespace console
