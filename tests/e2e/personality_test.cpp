// Personality files and help as the console programs use them: every setting saved by one engine
// and loaded into a fresh one, the default personality at start-up, an evaluation save file run
// from the start-up file, and the help pages on a terminal, through a pipe and in xboard mode.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

int CountOf(const std::string& haystack, const std::string& text) {
  int count = 0;
  for (std::size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1)) ++count;
  return count;
}

// Commands that show every setting; "evaluation list" shows every term.
const std::vector<std::string> kShowCommands = {"adaptive",  "trace", "learn", "selective", "extensions",
                                                "asymmetry", "swindle", "noise", "drawscore", "hash",
                                                "hashp",     "info", "evaluation list"};

// Lines that change what a personality holds: the extensions, the null-move reductions and several
// terms, among them a square table and the widest list.
std::vector<std::string> PersonalityChanges() {
  std::vector<std::string> lines = {"extensions check 0.5", "extensions mate 0.25", "selective 1 2",
                                    "evaluation 1 95"};
  std::string board = "evaluation 31";
  for (int i = 0; i < 64; ++i) board += ' ' + std::to_string(i - 32);
  lines.push_back(board);
  std::string list = "evaluation 106";
  for (int i = 0; i < 128; ++i) list += ' ' + std::to_string(i % 97);
  lines.push_back(list);
  return lines;
}

// Lines that change the engine's other settings, which a personality leaves alone.
std::vector<std::string> EngineSettingChanges(bool threads) {
  std::vector<std::string> lines = {"hash 1M",     "hashp 64K",     "adaptive 250K 1M 8M 32K 256K", "cache 2M",
                                    "noise 5000",  "drawscore -10", "asymmetry off",                "swindle off",
                                    "trace 3",     "learn 3",       "learn 0.5 -1.5"};
  if (threads) {
    for (const char* line : {"mt 2", "smpgroup 3", "smpmin 4", "smproot 0"}) lines.push_back(line);
  }
  return lines;
}

// Runs the show commands, saves the personality as save_name and quits; returns what the show
// commands printed.
std::string ShowSaveAndQuit(Process& engine, const std::string& save_name) {
  for (const std::string& line : kShowCommands) engine.SendLine(line);
  engine.SendLine("personality save " + save_name);
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
  const std::string& out = engine.output();
  const std::size_t start = out.find("usage:  adaptive NPS min max");
  const std::size_t end = out.find("saving personality to file", start);
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  return start == std::string::npos || end == std::string::npos ? "" : out.substr(start, end - start);
}

// An engine with every setting changed saves its personality; a fresh engine that loads it shows
// what a fresh engine shows after only the personality's own changes.
void RoundTrip(const char* program, bool threads) {
  TempFolder folder;
  {
    Process engine({program}, folder.path(), e2e::FolderEnvironment(folder));
    for (const std::string& line : PersonalityChanges()) engine.SendLine(line);
    for (const std::string& line : EngineSettingChanges(threads)) engine.SendLine(line);
    ShowSaveAndQuit(engine, "changed");
  }
  std::string shown_personality_only;
  {
    Process engine({program}, folder.path(), e2e::FolderEnvironment(folder));
    for (const std::string& line : PersonalityChanges()) engine.SendLine(line);
    shown_personality_only = ShowSaveAndQuit(engine, "personality-only");
  }
  std::string shown_default;
  {
    Process engine({program}, folder.path(), e2e::FolderEnvironment(folder));
    shown_default = ShowSaveAndQuit(engine, "default");
  }
  std::string shown_after;
  {
    Process engine({program}, folder.path(), e2e::FolderEnvironment(folder));
    engine.SendLine("personality load changed.tpf");
    shown_after = ShowSaveAndQuit(engine, "reloaded");
    // The file's lines ran quietly and none was refused.
    EXPECT_EQ(engine.output().find(" old:"), std::string::npos);
    EXPECT_EQ(engine.output().find("refused"), std::string::npos);
    EXPECT_EQ(engine.output().find("requires exactly"), std::string::npos);
  }
  EXPECT_EQ(shown_after, shown_personality_only);
  EXPECT_NE(shown_after, shown_default);
  const std::string changed = folder.Read("changed.tpf");
  EXPECT_EQ(folder.Read("reloaded.tpf"), changed);
  EXPECT_EQ(folder.Read("personality-only.tpf"), changed);
  EXPECT_NE(folder.Read("default.tpf"), changed);
  for (const char* text : {"null depth set to 1/2 (min/max)", "in-check extension...................0.50",
                           "noise level set to 100000."})
    EXPECT_NE(shown_after.find(text), std::string::npos) << text;
  // Every line of the file is a comment, an extension, the reductions or a term.
  std::size_t at = 0;
  while (at < changed.size()) {
    const std::size_t end = changed.find('\n', at);
    const std::string line = changed.substr(at, end - at);
    EXPECT_TRUE(line.rfind("# ", 0) == 0 || line.rfind("extension/", 0) == 0 || line.rfind("selective ", 0) == 0 ||
                line.rfind("evaluation ", 0) == 0)
        << line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

TEST(Personality, ExtensionsReductionsAndTermsRoundTripIntoAFreshEngine) { RoundTrip(e2e::SingleProgram(), false); }

TEST(Personality, ExtensionsReductionsAndTermsRoundTripIntoAFreshEngineWithThreads) {
  RoundTrip(e2e::MultiProgram(), true);
}

// The default personality saved by an engine with other memory and learning settings leaves the
// command line's settings in force, and a new game keeps them.
TEST(Personality, DefaultPersonalityLeavesTheCommandLineSettings) {
  TempFolder folder;
  {
    Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
    for (const char* line : {"hash 3M", "learn 7", "noise 777", "personality save talvek"}) engine.SendLine(line);
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
  Process engine({e2e::SingleProgram(), "hash=96K", "learn=0"}, folder.path(), e2e::FolderEnvironment(folder));
  engine.WaitFor("using default personality file \"talvek.tpf\"");
  engine.SendLine("hash");
  engine.WaitFor("hash table memory =   96K bytes.");
  engine.SendLine("new");
  engine.SendLine("learn");
  engine.WaitFor("book learning disabled");
  engine.SendLine("noise");
  engine.WaitFor("noise level set to 100000.");
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
}

TEST(Personality, DefaultPersonalityIsLoadedAtStartUp) {
  TempFolder folder;
  folder.Write("talvek.tpf", "noise 4242\nevaluation 1 111\n");
  Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
  engine.WaitFor("using default personality file \"talvek.tpf\"");
  engine.SendLine("noise");
  engine.WaitFor("noise level set to 4242.");
  engine.SendLine("evaluation 1 100");
  engine.WaitFor("old:111  new:100");
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
}

TEST(Personality, ExitOfAnEvaluationSaveFileEndsOnlyThatFile) {
  TempFolder folder;
  {
    Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
    engine.SendLine("evaluation 2 333");
    engine.SendLine("evaluation save terms");
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
  ASSERT_EQ(folder.Read("terms.tpf").substr(folder.Read("terms.tpf").size() - 5), "\nexit");
  // The start-up file goes on after the personality file's "exit".
  folder.Write("talvek.rc", "personality load terms.tpf\nnoise 777\n");
  Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
  engine.WaitFor("noise level set to 777.");
  engine.SendLine("evaluation 2 300");
  engine.WaitFor("old:333  new:300");
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
}

TEST(Personality, CommandFilesRunNoShellCommands) {
  TempFolder folder;
  folder.Write("talvek.rc", "!touch rc-ran\n");
  folder.Write("commands", "!touch input-ran\npersonality load p.tpf\n");
  folder.Write("p.tpf", "!touch personality-ran\n");
  // On a terminal, where a typed line may run one.
  Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder), true);
  engine.SendLine("input commands");
  engine.WaitFor("Loading personality file ./p.tpf");
  // The end of the command file hands the input back to the terminal, where lines go on.
  engine.SendLine("!touch typed-ran");
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
  EXPECT_TRUE(folder.Exists("typed-ran"));
  EXPECT_FALSE(folder.Exists("rc-ran"));
  EXPECT_FALSE(folder.Exists("input-ran"));
  EXPECT_FALSE(folder.Exists("personality-ran"));
  EXPECT_EQ(CountOf(e2e::PlainText(engine.output()), "shell commands are only run when typed at the console"), 3);
}

TEST(Help, PagesWaitOnlyOnATerminal) {
  TempFolder folder;  // no help file here: the one beside the program is found
  {
    Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder), true);
    engine.SendLine("help");
    EXPECT_TRUE(engine.WaitForText("<return> for more..."));
    const std::size_t paused_at = engine.output().size();
    engine.SendLine("");
    engine.WaitFor("bookpath, logpath, perspath, tbpath");
    EXPECT_EQ(engine.output().find("<return> for more...", paused_at), std::string::npos);
    engine.SendLine("help personality");
    engine.WaitFor("personality save <name>");
    engine.SendLine("help nosuchtopic");
    engine.WaitFor("Sorry, no help available for \"nosuchtopic\"");
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
  {
    Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
    engine.SendLine("help");
    engine.WaitFor("bookpath, logpath, perspath, tbpath");
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_EQ(engine.output().find("<return> for more..."), std::string::npos);
  }
  {
    Process engine({e2e::SingleProgram(), "xboard"}, folder.path(), e2e::FolderEnvironment(folder));
    engine.SendLine("xboard");
    engine.SendLine("help");
    engine.SendLine("ping 5");
    engine.WaitFor("pong 5");
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_EQ(engine.output().find("Talvek commands"), std::string::npos);
  }
}

// A line that begins with '<' opens a section: inside a section no other line may begin with one, or
// "help" with a word of that line would start printing in the middle of the section.
TEST(Help, OnlyTheSectionLinesOfTheHelpFileBeginWithAnAngleBracket) {
  const std::string program = e2e::SingleProgram();
  std::ifstream in(program.substr(0, program.rfind('/')) + "/talvek.hlp");
  ASSERT_TRUE(in);
  std::string line, previous = "<end>";
  int sections = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '<' && line != "<end>") {
      EXPECT_EQ(previous, "<end>") << line;
      ++sections;
    }
    previous = line;
  }
  EXPECT_GT(sections, 10);
}

}  // namespace
