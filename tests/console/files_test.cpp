// Folders, command files, name lists, "info" and "help": the folder words and their list form,
// "load" of a titled position, command files that switch to themselves, "log off" after a folder
// change, the opponent lists with their full and special-player cases, and the help file's sections
// and pages. Also the files of every command on a full disk, and folders or empty files given to
// the commands that read one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/console_support.h"
#include "support/scratch_folder.h"

namespace {

using testsupport::CountOf;
using testsupport::PlayMoves;
using testsupport::RunCaptured;
using testsupport::RunLine;

void WriteFile(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

class CommandFiles : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    scratch_ = std::make_unique<testsupport::ScratchFolder>();
    ASSERT_TRUE(scratch_->made());
    folder_ = scratch_->path();
    std::memcpy(saved_book_, console::book_path, sizeof saved_book_);
    std::memcpy(saved_pers_, console::pers_path, sizeof saved_pers_);
    std::memcpy(saved_log_, console::log_path, sizeof saved_log_);
    ClearLists();
  }
  void TearDown() override {
    ClearLists();
    console::CloseLogFiles();
    if (console::input_stream != stdin) std::fclose(console::input_stream);
    console::input_stream = stdin;
    console::ClearInputBuffer();
    std::memcpy(console::book_path, saved_book_, sizeof saved_book_);
    std::memcpy(console::pers_path, saved_pers_, sizeof saved_pers_);
    std::memcpy(console::log_path, saved_log_, sizeof saved_log_);
    scratch_.reset();
    ConsoleTest::TearDown();
  }
  static void ClearLists() {
    for (auto& list : console::name_lists)
      for (auto& entry : list) entry.clear();
    for (auto& entry : console::special_player_book) entry.clear();
    for (auto& entry : console::special_player_personality) entry.clear();
  }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  std::unique_ptr<testsupport::ScratchFolder> scratch_;
  std::string folder_;
  char saved_book_[console::PATH_BUFFER_SIZE], saved_pers_[console::PATH_BUFFER_SIZE], saved_log_[console::PATH_BUFFER_SIZE];
};

TEST_F(CommandFiles, FolderWords) {
  RunCaptured("bookpath=/books");
  EXPECT_STREQ(console::book_path, "/books");
  RunCaptured("perspath /p/q");
  EXPECT_STREQ(console::pers_path, "/p/q");
  // A list of folders loses its parentheses; perspath takes none.
  RunCaptured("bookpath (/a:/b)");
  EXPECT_STREQ(console::book_path, "/a:/b");
  RunCaptured("perspath (/x:/y)");
  EXPECT_STREQ(console::pers_path, "/p/q");
  EXPECT_EQ(RunCaptured("bookpath (/a:/b"), "ERROR multiple paths must be enclosed in ( and )\n");
  EXPECT_EQ(RunCaptured("logpath"), "usage:  bookpath|perspath|logpath|tbpath <path>\n");
  // Once the log is open these belong on the command line; the folder is still set.
  console::SetFolder(console::log_path, folder_.c_str(), "logpath");
  ASSERT_EQ(console::OpenFreshLogFiles(1), 1);
  EXPECT_EQ(RunCaptured("bookpath /c"), "ERROR -- this must be used on command line only\n");
  EXPECT_STREQ(console::book_path, "/c");
}

TEST_F(CommandFiles, LogOffDeletesTheLogThatWasOpened) {
  console::SetFolder(console::log_path, folder_.c_str(), "logpath");
  ASSERT_EQ(console::OpenFreshLogFiles(1), 1);
  const std::string opened = File("log.001");
  ASSERT_TRUE(std::filesystem::exists(opened));
  // Another folder that happens to hold a log of the same number.
  std::filesystem::create_directory(File("other"));
  WriteFile(File("other/log.001"), "someone else's log\n");
  RunCaptured("logpath " + File("other"));
  RunCaptured("log off");
  EXPECT_FALSE(std::filesystem::exists(opened));
  EXPECT_TRUE(std::filesystem::exists(File("other/log.001")));
  EXPECT_EQ(output::log_file, nullptr);
}

TEST_F(CommandFiles, LoadRunsThePositionAfterTheTitle) {
  WriteFile(File("positions"),
            "title first one\n"
            "setboard 4k3/8/8/8/8/8/8/4K2R w K\n"
            "title the wanted one\r\n"
            "comment\n"
            "setboard 4k3/8/8/8/8/8/8/R3K3 w Q\n"
            "title last\n");
  int result = 0;
  RunCaptured("load positions wanted", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(block_->position.board[0], board::ROOK);  // a1
  EXPECT_EQ(block_->position.board[7], 0);            // h1

  // No such title, or no position after it: nothing changes.
  const std::uint64_t key = block_->position.hash_key;
  EXPECT_EQ(RunCaptured("load positions nothing"), "");
  EXPECT_EQ(RunCaptured("load positions last"), "");
  EXPECT_EQ(block_->position.hash_key, key);
  EXPECT_EQ(RunCaptured("load missing-file x"), "file does not exist.\n");
  EXPECT_EQ(RunCaptured("load positions"), "usage:  input <filename> title\n");
  search::is_thinking = 1;
  RunCaptured("load positions wanted", &result);
  EXPECT_EQ(result, 2);
  search::is_thinking = 0;
}

TEST_F(CommandFiles, CommandFileThatSwitchesToItselfStops) {
  WriteFile(File("self.cmd"), "input self.cmd\n");
  EXPECT_EQ(RunCaptured("input self.cmd"), "");
  ASSERT_NE(console::input_stream, stdin);
  // Each switch from inside a file chains one more; the seventeenth is refused.
  std::string out;
  for (int i = 0; i < 16; ++i) out += RunCaptured("input self.cmd");
  EXPECT_EQ(CountOf(out, "ERROR.  more than 16 command files in a row, self.cmd not read\n"), 1);
  EXPECT_EQ(RunCaptured("input missing"), "file does not exist.\n");
  EXPECT_EQ(RunCaptured("input"), "usage:  input <filename>\n");
}

TEST_F(CommandFiles, CommandFileEndsWithItsLastLineAndSwitchesBack) {
  WriteFile(File("cmds"), "noise 31\nexit");  // as an evaluation save file ends
  RunCaptured("input cmds");
  std::string line;
  ASSERT_EQ(console::FetchInputLine(line, 1), 1);
  EXPECT_EQ(line, "noise 31");
  // The unfinished last line is complete and comes alone, not glued to what is typed next.
  ASSERT_EQ(console::FetchInputLine(line, 1), 1);
  EXPECT_EQ(line, "exit");
  EXPECT_EQ(console::input_stream, stdin);
  EXPECT_EQ(console::input_buffer, "");
  console::ClearInputBuffer();
}

// Lines of standard input read ahead into the buffer wait behind a command file and run after it,
// however the file ends; an empty file is named and not switched to.
TEST_F(CommandFiles, StandardInputAlreadyReadRunsAfterTheCommandFile) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;  // what the loop then takes, in order
  };
  const Case cases[] = {
      {"sd 3\n", {"sd 3", "mn 9", "savepos"}},
      {"sd 3", {"sd 3", "mn 9", "savepos"}},  // last line without its newline
      {"sd 3\nexit\nsd 4\n", {"sd 3", "exit", "mn 9", "savepos"}},
      {"", {"mn 9", "savepos"}},
  };
  for (const Case& c : cases) {
    WriteFile(File("cmds.txt"), c.file);
    console::ClearInputBuffer();
    console::input_buffer = "input cmds.txt\nmn 9\nsavepos\n";
    std::string line;
    ASSERT_EQ(console::FetchInputLine(line, 1), 1);
    const bool empty = !*c.file;
    EXPECT_EQ(RunCaptured(line), empty ? "ERROR.  cmds.txt is empty; it is ignored\n" : "");
    ASSERT_EQ(console::input_stream != stdin, !empty);
    std::vector<std::string> taken;
    while (taken.size() < c.lines.size() + 1 && (console::BufferedLineWaiting() || console::input_stream != stdin)) {
      if (console::FetchInputLine(line, 1) < 0) continue;
      taken.push_back(line);
      if (line == "exit") RunCaptured(line);
    }
    EXPECT_EQ(taken, c.lines) << c.file;
    EXPECT_EQ(console::input_stream, stdin);
  }
}

TEST_F(CommandFiles, AFolderOrAnUnreadableCommandFileIsRefusedAndInputGoesOn) {
  ASSERT_TRUE(std::filesystem::create_directory(File("folder")));
  console::input_buffer = "sd 4\n";
  EXPECT_EQ(RunCaptured("input folder"), "ERROR.  folder is a folder, not a command file; it is ignored\n");
  EXPECT_EQ(console::input_stream, stdin);
  EXPECT_EQ(console::input_buffer, "sd 4\n");
  // A stream that fails when it is read is given up with its name; the lines held behind it follow.
  std::FILE* folder = std::fopen(File("folder").c_str(), "rb");
  ASSERT_NE(folder, nullptr);
  console::SwitchInputToFile(folder, "folder");
  std::string line;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(console::FetchInputLine(line, 1), 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("unable to read command file folder"), std::string::npos) << out;
  EXPECT_EQ(line, "sd 4");
  EXPECT_EQ(console::input_stream, stdin);
}

// Every file written on a command checks its writes and its close: on a full disk (here /dev/full
// under the file's name) the command names the file in an ERROR line instead of its success text.
TEST_F(CommandFiles, WritesToAFullDiskAreReportedNotAnnouncedAsDone) {
  for (const char* name : {"full.pgn", "full.tpf"}) std::filesystem::create_symlink("/dev/full", File(name));
  console::SetFolder(console::log_path, folder_.c_str(), "logpath");
  const int saved_log_number = console::log_number;
  console::log_number = 7;
  WriteFile(File("log.007"), "first line\nsecond line\n");
  PlayMoves("e4 e5");
  const struct {
    const char* line;
    const char* output;
  } cases[] = {
      {"savegame full.pgn", "ERROR.  Unable to write full.pgn completely\n"},
      {"savepos full.pgn", "ERROR.  Unable to write full.pgn completely\n"},
      {"personality save ./full", "saving personality to file \"./full.tpf\"\nERROR.  Unable to write ./full.tpf completely\n"},
      {"evaluation save full", "saving to file \"full.tpf\"\nERROR.  Unable to write full.tpf completely\n"},
      {"log 2 full.pgn", "ERROR.  Unable to write full.pgn completely\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunCaptured(c.line), c.output) << c.line;
  // With room on the disk the same commands write their files, and the log's lines go to the file
  // named with its folder (the slashes are kept).
  std::filesystem::create_directory(File("room"));
  EXPECT_EQ(RunCaptured("savegame room/g.pgn"), "PGN save complete.\n");
  EXPECT_EQ(RunCaptured("savepos room/p.fen"), "FEN save complete.\n");
  EXPECT_EQ(RunCaptured("log 2 room/tail"), "");
  EXPECT_EQ(scratch_->Read("room/tail"), "first line\nsecond line\n");
  EXPECT_NE(scratch_->Read("room/g.pgn").find("1. e4 e5"), std::string::npos);
  console::log_number = saved_log_number;
}

// A folder or an empty file given to a command that reads a file is named in an ERROR line, and
// nothing is made of it: no output file, no summary, no game or position changed.
TEST_F(CommandFiles, CommandsThatReadAFileRefuseAFolderAndAnEmptyFile) {
  ASSERT_TRUE(std::filesystem::create_directory(File("folder")));
  WriteFile(File("empty"), "");
  PlayMoves("d4");
  const std::uint64_t key = block_->position.hash_key;
  const struct {
    const char* command;  // the file name follows
    const char* kind;
    const char* rest;     // the rest of the line
    bool personality;     // the name is taken in the personality folder and announced first
  } cases[] = {
      {"read", "game file", "", false},
      {"reada", "game file", "", false},
      {"input", "command file", "", false},
      {"load", "position file", " title", false},
      {"test", "test file", "", false},
      {"evtest", "test file", "", false},
      {"annotate", "PGN file", " wb 1-5 0.1 0.05", false},
      {"annotateh", "PGN file", " wb 1-5 0.1 0.05", false},
      {"annotatet", "PGN file", " wb 1-5 0.1 0.05", false},
      {"import", "learning file", "", false},
      {"personality load", "personality file", "", true},
  };
  std::strcpy(console::pers_path, ".");
  for (const auto& c : cases) {
    for (const std::string name : {"folder", "empty"}) {
      const std::string shown = c.personality ? "./" + name : name;
      std::string expected = c.personality ? "Loading personality file " + shown + "\n" : "";
      expected += name == "folder" ? "ERROR.  " + shown + " is a folder, not a " + c.kind + "; it is ignored\n"
                                   : "ERROR.  " + shown + " is empty; it is ignored\n";
      EXPECT_EQ(RunCaptured(std::string(c.command) + " " + name + c.rest), expected) << c.command << " " << name;
      EXPECT_EQ(console::input_stream, stdin);
    }
  }
  EXPECT_EQ(block_->position.hash_key, key);
  EXPECT_EQ(console::ReadHistoryRecord(0), "d4");
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"folder", "empty"}));
  // A learning file of blank lines holds nothing to import either.
  WriteFile(File("blank"), "\n  \n\n");
  EXPECT_EQ(RunCaptured("import blank"), "ERROR.  blank is empty; it is ignored\n");
}

TEST_F(CommandFiles, NameLists) {
  EXPECT_EQ(RunCaptured("list GM +alice +bob"), "alice added to GM list.\nbob added to GM list.\n");
  EXPECT_EQ(RunCaptured("list GM"), "GM List:\nalice\nbob\n");
  EXPECT_EQ(RunCaptured("list GM -alice"), "alice removed from GM list.\n");
  EXPECT_EQ(RunCaptured("list GM +bob"), "Warning: bob is already in GM list.\nbob added to GM list.\n");
  EXPECT_EQ(RunCaptured("list GM -bob"), "bob removed from GM list.\nbob removed from GM list.\n");
  EXPECT_EQ(RunCaptured("list GM"), "GM List:\n");
  for (const char* line : {"list", "list X", "list gm +carl"})
    EXPECT_EQ(RunCaptured(line), "usage:  list AK|B|C|GM|IM|P|SP +name1 -name2 etc\n") << line;
  EXPECT_EQ(RunCaptured("list IM carl +dora"), "error, name must be preceeded by +/- flag.\ndora added to IM list.\n");
  EXPECT_EQ(console::name_lists[console::NAME_LIST_IM][0], "dora");
  RunCaptured("list IM clear");
  EXPECT_EQ(RunCaptured("list IM"), "IM List:\n");

  for (int i = 0; i < console::NAME_LIST_ENTRIES; ++i) RunCaptured("list C +p" + std::to_string(i));
  EXPECT_EQ(RunCaptured("list C +late"), "ERROR!  C list is full at 128 entries\n");
  RunCaptured("list C -p5");
  EXPECT_EQ(RunCaptured("list C +late"), "late added to C list.\n");
  EXPECT_EQ(console::name_lists[console::NAME_LIST_C][5], "late");
}

TEST_F(CommandFiles, SpecialPlayerKeepsBookAndPersonality) {
  std::snprintf(console::book_path, sizeof console::book_path, "%s", folder_.c_str());
  std::snprintf(console::pers_path, sizeof console::pers_path, "%s", folder_.c_str());
  WriteFile(File("sharp.bin"), "");
  WriteFile(File("wild.tpf"), "");
  EXPECT_EQ(RunCaptured("list SP +eve book sharp personality wild"), "eve added to SP list.\n");
  EXPECT_EQ(console::special_player_book[0], File("sharp.bin"));
  EXPECT_EQ(console::special_player_personality[0], File("wild.tpf"));
  EXPECT_EQ(RunCaptured("list SP"), "SP List:\neve  book=" + File("sharp.bin") + "  personality=" + File("wild.tpf") + "\n");
  // A file that can't be opened stops the command.
  EXPECT_EQ(RunCaptured("list SP +fay book none +gus"),
            "fay added to SP list.\nERROR  book file " + File("none.bin") + " can not be opened\n");
  EXPECT_EQ(console::name_lists[console::NAME_LIST_SP][2], "");
  // Without a player added first, "book" is just a word without its flag.
  EXPECT_EQ(RunCaptured("list SP book sharp"),
            "error, name must be preceeded by +/- flag.\nerror, name must be preceeded by +/- flag.\n");
  // A removed player takes its files along.
  RunCaptured("list SP -eve");
  EXPECT_EQ(console::special_player_book[0], "");
  RunCaptured("list SP +hal");
  EXPECT_EQ(console::special_player_personality[0], "");
}

TEST_F(CommandFiles, InfoShowsMemoryAndTimeControl) {
  search::sudden_death = 0;
  search::control_moves = 40;
  search::control_time_cs = 120 * 6000 + 3000;
  search::later_control_moves = 20;
  search::later_control_time_cs = 60 * 6000;
  search::time_increment_cs = 0;
  std::string out = RunCaptured("info");
  EXPECT_EQ(out.rfind("Talvek version 19.19 QV\nhash table memory =   ", 0), 0u) << out;
  EXPECT_NE(out.find("40 moves/120 minutes 30 seconds primary time control\n"
                     "20 moves/60 minutes 0 seconds secondary time control\n"
                     "frequency (freq)..............1.00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("CAP (CAP score)...............0.70\n"), std::string::npos);
  search::sudden_death = 1;
  search::time_increment_cs = 125 * 100;
  out = RunCaptured("info");
  EXPECT_NE(out.find(" game/120 minutes primary time control\nincrement 5 seconds.\n"), std::string::npos) << out;
  search::sudden_death = 2;
  search::time_increment_cs = 0;
  out = RunCaptured("info");
  EXPECT_NE(out.find("40 moves/120 minutes primary time control\ngame/60 minutes secondary time control\nfreq"),
            std::string::npos)
      << out;
  search::sudden_death = 0;
  search::control_moves = 60;
  search::control_time_cs = 180000;
  search::later_control_moves = 30;
  search::later_control_time_cs = 90000;
}

TEST_F(CommandFiles, HelpSectionsFromTheHelpFile) {
  EXPECT_EQ(RunCaptured("help"), "ERROR.  Unable to open \"talvek.hlp\" -- help unavailable\n");
  std::string text;
  for (int i = 1; i <= 50; ++i) text += "general " + std::to_string(i) + "\n";
  text += "<end>\n<list>\nlist AK|B\n<end>\n<hash, hashp>\nhash <size>\r\n<end>\r\n<st>\nst <seconds>\n<end>\n"
          "<score>\nscore\nlast line without end";
  WriteFile(File("talvek.hlp"), text);
  std::string out = RunCaptured("help");
  EXPECT_EQ(CountOf(out, "general "), 50);
  EXPECT_EQ(out.find("<end>"), std::string::npos);
  // Not on a terminal: no pauses.
  EXPECT_EQ(out.find("<return> for more..."), std::string::npos);
  EXPECT_EQ(RunCaptured("help hashp"), "hash <size> \n");
  // Topics are whole words of the section line: a word inside another opens nothing.
  EXPECT_EQ(RunCaptured("help has"), "Sorry, no help available for \"has\"\n");
  EXPECT_EQ(RunCaptured("help ore"), "Sorry, no help available for \"ore\"\n");
  EXPECT_EQ(RunCaptured("help score"), "score\nlast line without end\n");
  EXPECT_EQ(RunCaptured("help st"), "st <seconds>\n");
  EXPECT_EQ(RunCaptured("help list"), "list AK|B\n");
  EXPECT_EQ(RunCaptured("help nothing"), "Sorry, no help available for \"nothing\"\n");
  // The "<end>" lines close sections; they open none.
  EXPECT_EQ(RunCaptured("help end"), "Sorry, no help available for \"end\"\n");
  // An interface reads everything printed: no help pages in xboard mode.
  console::xboard_mode = 1;
  EXPECT_EQ(RunCaptured("help"), "");
  console::xboard_mode = 0;
}

// The index of the shipped help file and its pages say what the program does: the index names the
// commands a newcomer is sent to (the README's "mt", the protocol's words, every annotate form), and
// the index lines and the pages tell the same story.
TEST_F(CommandFiles, TheShippedHelpIndexNamesTheCommandsAndAgreesWithThePages) {
  WriteFile(File("talvek.hlp"), testsupport::ShippedHelpFile());
  const std::string index = RunCaptured("help");
  // The index lines: "  name, name ..... text".
  std::map<std::string, std::string> lines;
  std::istringstream in(index);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) != 0 || line.find(" ..") == std::string::npos) continue;
    std::istringstream names(line.substr(2, line.find(" ..") - 2));
    for (std::string name; names >> name;) {
      if (name.back() == ',') name.pop_back();
      lines[name] = line;
    }
  }
  for (const char* word : {"analyze", "annotate", "annotateh", "annotatet", "book", "help", "mt", "new", "personality",
                           "post", "nopost", "quit", "read", "setboard", "xboard"})
    EXPECT_TRUE(lines.count(word)) << "the index leaves out " << word << ":\n" << index;

  // Moves typed in analyze mode are made on the board.
  const std::string analyze = RunCaptured("help analyze");
  EXPECT_NE(lines["analyze"].find("made on the board"), std::string::npos) << lines["analyze"];
  EXPECT_NE(analyze.find("made on the board"), std::string::npos) << analyze;
  EXPECT_EQ(lines["analyze"].find("taken back"), std::string::npos) << lines["analyze"];

  // Each annotate form writes one file of its own.
  const std::string annotate = RunCaptured("help annotateh");
  EXPECT_EQ(annotate.find("also"), std::string::npos) << annotate;
  for (const char* name : {".ant", ".html", ".tex"}) {
    EXPECT_NE(annotate.find(std::string("<file>") + name), std::string::npos) << name << "\n" << annotate;
    EXPECT_NE(lines["annotateh"].find(name), std::string::npos) << name << "\n" << lines["annotateh"];
  }

  // A personality file holds the extensions, the reductions and the terms, and the texts say no more.
  const std::string personality = RunCaptured("help personality");
  for (const std::string& text : {lines["personality"], personality})
    EXPECT_EQ(text.find("every setting"), std::string::npos) << text;
  RunCaptured("personality save " + File("saved.tpf"));
  std::ifstream saved(File("saved.tpf"));
  std::set<std::string> commands;
  for (std::string line; std::getline(saved, line);)
    if (!line.empty() && line[0] != '#') commands.insert(line.substr(0, line.find_first_of(" /")));
  EXPECT_EQ(commands, (std::set<std::string>{"extension", "selective", "evaluation"}));
  for (const char* named : {"extensions", "\"selective\"", "evaluation term"})
    EXPECT_NE(personality.find(named), std::string::npos) << named << "\n" << personality;
}

// The index of the shipped help file names every word the interpreter takes, so that a newcomer
// who reads it finds each command, and each name it lists opens that command's page.
TEST_F(CommandFiles, TheShippedHelpIndexNamesEveryCommandWordAndEachNameHasItsPage) {
  std::string list;
  for (const std::string& word : testsupport::CommandWordsLeftOutOfHelpIndex()) list += " " + word;
  EXPECT_TRUE(list.empty()) << "the help index leaves out:" << list;
  const std::vector<std::string> names = testsupport::HelpIndexNames();
  EXPECT_GT(names.size(), 100u);
  list.clear();
  for (const std::string& name : testsupport::WordsWithoutHelpPage(names)) list += " " + name;
  EXPECT_TRUE(list.empty()) << "the help index names without a page:" << list;
}

// The book page says what each form and option it names does: every word of its usage lines, the
// option words and the names of the arguments, comes again in the text below them.
TEST_F(CommandFiles, TheShippedBookPageExplainsEachOptionItNames) {
  WriteFile(File("talvek.hlp"), testsupport::ShippedHelpFile());
  const std::string page = RunCaptured("help book");
  const std::size_t blank = page.find("\n\n");
  ASSERT_NE(blank, std::string::npos) << page;
  auto words_of = [](const std::string& text) {
    std::set<std::string> words;
    std::string word;
    for (char c : text + " ") {
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '/') {
        word += c;
      } else if (!word.empty()) {
        words.insert(word);
        word.clear();
      }
    }
    return words;
  };
  const std::set<std::string> usage = words_of(page.substr(0, blank)), text = words_of(page.substr(blank));
  for (const char* option : {"create", "minplay", "win/lose", "mask", "accept", "reject", "random", "trigger", "width"})
    EXPECT_TRUE(usage.count(option)) << option << "\n" << page;
  for (const std::string& word : usage) EXPECT_TRUE(text.count(word)) << word << " is not explained:\n" << page;
}

// Every word the interpreter takes has its page in the help file that ships with the programs.
TEST_F(CommandFiles, EveryCommandWordHasItsHelpPage) {
  const std::vector<std::string> missing = testsupport::CommandWordsWithoutHelpPage();
  std::string list;
  for (const std::string& word : missing) list += " " + word;
  EXPECT_TRUE(missing.empty()) << "no help page for:" << list;
}

}  // namespace
