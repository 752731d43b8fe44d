// Command files, opponent-name lists, information and help: "load" runs the position that follows a
// title in a file of positions, "list" keeps the name lists that "name" consults, "info" shows the
// memory and time-control settings, and "help" prints pages of the help file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/commands.h"
#include "console/console.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"
#include "eval/eval.h"
#include "tablebase/tablebase.h"

namespace console {

const char* const name_list_names[NAME_LIST_COUNT] = {"AK", "B", "C", "GM", "IM", "SP"};
std::string name_lists[NAME_LIST_COUNT][NAME_LIST_ENTRIES];
std::string special_player_book[NAME_LIST_ENTRIES];
std::string special_player_personality[NAME_LIST_ENTRIES];

namespace commands {

namespace {

constexpr int kHelpPageLines = 23;

// One line of a text file without its '\n', a '\r' turned into a blank; false at the end of the file.
bool ReadTextLine(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(c == '\r' ? ' ' : static_cast<char>(c));
  return c != EOF || !line.empty();
}

// The help file: the current directory first, then beside the program, then where an installation
// puts the program's data.
std::FILE* OpenHelpFile() {
  if (std::FILE* file = std::fopen("talvek.hlp", "rb")) return file;
  const std::string program = platform::ModulePath();
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return nullptr;
  const std::string folder = program.substr(0, slash);
  for (const std::string& name : {folder + "/talvek.hlp", folder + "/../share/talvek/talvek.hlp"})
    if (std::FILE* file = std::fopen(name.c_str(), "rb")) return file;
  return nullptr;
}

// Pages wait for the reader only when a person reads them at a terminal.
bool HelpPagesPause() { return input_stream == stdin && platform::StdinIsTerminal() && platform::StdoutIsTerminal(); }

int FindListIndex(const std::string& word) {
  for (int i = 0; i < NAME_LIST_COUNT; ++i)
    if (word == name_list_names[i]) return i;
  return -1;
}

void ShowList(int list) {
  PrintFiltered(0x80, "%s List:\n", name_list_names[list]);
  for (int i = 0; i < NAME_LIST_ENTRIES; ++i) {
    if (name_lists[list][i].empty()) continue;
    PrintFiltered(0x80, "%s", name_lists[list][i].c_str());
    if (list == NAME_LIST_SP) {
      if (!special_player_book[i].empty()) PrintFiltered(0x80, "  book=%s", special_player_book[i].c_str());
      if (!special_player_personality[i].empty())
        PrintFiltered(0x80, "  personality=%s", special_player_personality[i].c_str());
    }
    PrintFiltered(0x80, "\n");
  }
}

void ClearEntry(int list, int entry) {
  name_lists[list][entry].clear();
  if (list == NAME_LIST_SP) {
    special_player_book[entry].clear();
    special_player_personality[entry].clear();
  }
}

// The file of a special player: folder + "/" + word, with the extension added when it is missing.
std::string SpecialPlayerFile(const char* folder, const std::string& word, const char* extension) {
  std::string name = std::string(folder) + "/" + word;
  if (word.find(extension) == std::string::npos) name += extension;
  return name;
}

bool CanBeRead(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Whether a section line ("<word, word...>") names the topic as one of its words: "st" opens the page
// of "st", never that of "list".
bool SectionNamesTopic(const std::string& line, const std::string& topic) {
  const std::size_t close = line.find('>');
  const std::string words = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  std::size_t at = 0;
  while (at < words.size()) {
    const std::size_t end = std::min(words.find_first_of(", ", at), words.size());
    if (end > at && words.compare(at, end - at, topic) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The closing line of a help section (a '\r' of the file read as a blank).
bool IsSectionEnd(const std::string& line) {
  return line.compare(0, 5, "<end>") == 0 && line.find_first_not_of(' ', 5) == std::string::npos;
}

}  // namespace

int List(SearchBlock*) {
  const int list = FindListIndex(Word(1));
  if (list < 0) {
    std::printf("usage:  list AK|B|C|GM|IM|P|SP +name1 -name2 etc\n");
    std::fflush(stdout);
    return 1;
  }
  if (command_word_count == 2) {
    ShowList(list);
    return 1;
  }
  const char* list_name = name_list_names[list];
  int special_player = -1;  // the SP entry added last by this command
  for (int w = 2; w < command_word_count; ++w) {
    const std::string word = Word(w);
    if (word[0] == '-' && word.size() > 1) {
      const std::string name = word.substr(1);
      for (int i = 0; i < NAME_LIST_ENTRIES; ++i) {
        if (name_lists[list][i] != name) continue;
        ClearEntry(list, i);
        if (i == special_player) special_player = -1;
        PrintFiltered(0x80, "%s removed from %s list.\n", name.c_str(), list_name);
      }
    } else if (word[0] == '+' && word.size() > 1) {
      const std::string name = word.substr(1);
      int free_entry = -1;
      for (int i = 0; i < NAME_LIST_ENTRIES; ++i) {
        if (name_lists[list][i] == name) PrintFiltered(0x80, "Warning: %s is already in %s list.\n", name.c_str(), list_name);
        if (free_entry < 0 && name_lists[list][i].empty()) free_entry = i;
      }
      if (free_entry < 0) {
        PrintFiltered(0x80, "ERROR!  %s list is full at %d entries\n", list_name, NAME_LIST_ENTRIES);
        continue;
      }
      ClearEntry(list, free_entry);
      name_lists[list][free_entry] = name;
      if (list == NAME_LIST_SP) special_player = free_entry;
      PrintFiltered(0x80, "%s added to %s list.\n", name.c_str(), list_name);
    } else if (word == "clear") {
      for (int i = 0; i < NAME_LIST_ENTRIES; ++i) ClearEntry(list, i);
      special_player = -1;
    } else if ((word == "book" || word == "personality") && special_player >= 0 && w + 1 < command_word_count) {
      const bool book = word == "book";
      const std::string name = book ? SpecialPlayerFile(book_path, Word(++w), ".bin")
                                    : SpecialPlayerFile(pers_path, Word(++w), ".tpf");
      if (!CanBeRead(name)) {
        PrintFiltered(0xfff, book ? "ERROR  book file %s can not be opened\n" : "ERROR  personality file %s can not be opened\n",
                      name.c_str());
        return 1;
      }
      (book ? special_player_book : special_player_personality)[special_player] = name;
    } else {
      std::printf("error, name must be preceeded by +/- flag.\n");
      std::fflush(stdout);
    }
  }
  return 1;
}

int Load(SearchBlock* block) {
  if (Busy()) return 2;
  command_word_count = SplitCommandLine(" \t=", command_words, input_line);
  if (command_word_count < 3) {
    std::printf("usage:  input <filename> title\n");
    std::fflush(stdout);
    return 1;
  }
  const std::string file_name = Word(1), title = Word(2);
  std::FILE* file = std::fopen(file_name.c_str(), "rb");
  if (!file) {
    std::printf("file does not exist.\n");
    std::fflush(stdout);
    return 1;
  }
  if (RefusedInputFile(file, file_name, "position file")) return 1;
  std::string line, position_line;
  std::vector<std::string> words;
  bool titled = false;
  while (ReadTextLine(file, line)) {
    if (SplitCommandLine(" \t;\n", words, line) == 0) continue;
    if (!titled) {
      titled = words[0] == "title" && line.find(title) != std::string::npos;
    } else if (words[0] == "setboard") {
      position_line = line;
      break;
    }
  }
  std::fclose(file);
  if (position_line.empty()) return 1;
  return RunCommandText(block, position_line);
}

int Info(SearchBlock*) {
  PrintFiltered(0x80, "Talvek version %s\n", version_text);
  PrintFiltered(0x80, "hash table memory =      %s bytes.\n", FormatByteCount(search::trans_table_buckets * 48, 1));
  PrintFiltered(0x80, "pawn hash table memory = %s bytes.\n", FormatByteCount(eval::pawn_hash_entries * 24, 1));
  PrintFiltered(0x80, "EGTB cache memory =      %s bytes.\n", FormatByteCount(tablebase::egtb_cache_size, 1));
  const int increment = search::time_increment_cs / 100;
  if (search::sudden_death == 0) {
    PrintFiltered(0x80, "%d moves/%d minutes %d seconds primary time control\n", search::control_moves,
                  search::control_time_cs / 6000, search::control_time_cs / 100 % 60);
    PrintFiltered(0x80, "%d moves/%d minutes %d seconds secondary time control\n", search::later_control_moves,
                  search::later_control_time_cs / 6000, search::later_control_time_cs / 100 % 60);
    if (increment) PrintFiltered(0x80, "increment %d seconds.\n", increment);
  } else if (search::sudden_death == 1) {
    PrintFiltered(0x80, " game/%d minutes primary time control\n", search::control_time_cs / 6000);
    if (increment) PrintFiltered(0x80, "increment %d seconds.\n", increment % 60);
  } else if (search::sudden_death == 2) {
    PrintFiltered(0x80, "%d moves/%d minutes primary time control\n", search::control_moves,
                  search::control_time_cs / 6000);
    PrintFiltered(0x80, "game/%d minutes secondary time control\n", search::later_control_time_cs / 6000);
    if (increment) PrintFiltered(0x80, "increment %d seconds.\n", increment);
  }
  book::PrintBookWeights();
  return 1;
}

int Help(SearchBlock*) {
  // An interface reads every line the engine prints: help pages are for a person only.
  if (xboard_mode) return 1;
  std::FILE* file = OpenHelpFile();
  if (!file) {
    std::printf("ERROR.  Unable to open \"talvek.hlp\" -- help unavailable\n");
    std::fflush(stdout);
    return 1;
  }
  std::string line;
  if (command_word_count > 1) {
    const std::string& topic = Word(1);
    bool found = false;
    // A section opens with a '<' line naming the topic; the "<end>" lines only close sections.
    while (!found && ReadTextLine(file, line))
      found = !line.empty() && line[0] == '<' && !IsSectionEnd(line) && SectionNamesTopic(line, topic);
    if (!found) {
      std::printf("Sorry, no help available for \"%s\"\n", topic.c_str());
      std::fflush(stdout);
      std::fclose(file);
      return 1;
    }
  }
  const bool pause = HelpPagesPause();
  int printed = 0;
  while (ReadTextLine(file, line) && !IsSectionEnd(line)) {
    std::printf("%s\n", line.c_str());
    if (++printed % kHelpPageLines == 0 && pause) {
      std::printf("<return> for more...");
      std::fflush(stdout);
      std::string answer;
      if (FetchInputLine(answer, 1) < 0) break;
    }
  }
  std::fflush(stdout);
  std::fclose(file);
  return 1;
}

}  // namespace commands
}  // namespace console
