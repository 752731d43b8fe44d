// Analyze mode of the built talvek-single: spoken to with the lines xboard sends in its analysis
// modes, driven by xboard itself analysing a game file, and typed on the console.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "game_tracker.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// True when every move of a thinking line's variation is legal after the moves already played.
bool VariationIsLegal(const std::string& played, const std::string& variation) {
  e2e::GameTracker game;
  for (const std::string& move : Words(played))
    if (!game.Play(move)) return false;
  int moves = 0;
  for (const std::string& word : Words(variation)) {
    if (word == "..." || word == "<HT>" || word == "<EGTB>" || word.back() == '.') continue;
    if (!game.Play(word)) return false;
    ++moves;
  }
  return moves > 0;
}

// An xboard thinking line: tab, depth, score, time, nodes and the variation.
bool IsThinkingLine(const std::string& line, std::string* variation) {
  if (line.empty() || line[0] != '\t') return false;
  std::istringstream in(line);
  int depth = 0, score = 0, time = 0;
  unsigned long long nodes = 0;
  if (!(in >> depth >> score >> time >> nodes)) return false;
  std::getline(in, *variation);
  return depth > 0;
}

// Waits for a thinking line whose whole variation fits the position after the moves played.
std::string WaitForAnalysisOf(Process& engine, const std::string& played) {
  return engine.WaitForMatch(
      [&](const std::string& line) {
        std::string variation;
        return IsThinkingLine(line, &variation) && VariationIsLegal(played, variation);
      },
      "a thinking line for the position after \"" + played + "\"");
}

TEST(Analysis, TheXboardLinesMovesUndoStatusAndExit) {
  TempFolder folder;
  Process engine({e2e::SingleProgram(), "xboard"}, folder.path(), e2e::FolderEnvironment(folder));
  // The opening of xboard's analysis of a game: after the handshake, force, the first move, analyze.
  for (const char* line : {"protover 2", "new", "level 40 5 0", "post", "hard", "noise 0", "ping 1"})
    engine.SendLine(line);
  EXPECT_EQ(engine.WaitFor("pong"), "pong 1");
  engine.SendLine("force");
  engine.SendLine("e4");
  engine.SendLine("analyze");
  EXPECT_EQ(engine.WaitFor("Analyze Mode"), "Analyze Mode: type \"exit\" to terminate.");
  WaitForAnalysisOf(engine, "e4");
  // The periodic status request is answered during the search with its five numbers.
  engine.SendLine(".");
  const std::vector<std::string> status = Words(engine.WaitForPrefix("stat01: "));
  ASSERT_EQ(status.size(), 6u);
  EXPECT_GT(std::atoll(status[2].c_str()), 0) << "no nodes counted";
  EXPECT_EQ(status[5], "20");  // Black's moves after 1.e4
  // A move made on the interface's board, and one taken back.
  engine.SendLine("e5");
  WaitForAnalysisOf(engine, "e4 e5");
  engine.SendLine("undo");
  WaitForAnalysisOf(engine, "e4");
  engine.SendLine("Nf6");
  WaitForAnalysisOf(engine, "e4 Nf6");
  engine.SendLine("exit");
  EXPECT_EQ(engine.WaitFor("analyze complete"), "analyze complete.");
  // The game goes on from the position the moves made: White to move after 1.e4 Nf6.
  engine.SendLine("sd 3");
  engine.SendLine("go");
  const std::string move = engine.WaitForPrefix("move ").substr(5);
  e2e::GameTracker game;
  ASSERT_TRUE(game.Play("e4") && game.Play("Nf6"));
  EXPECT_TRUE(game.Play(move)) << move;
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
  const std::string out = engine.output();
  EXPECT_EQ(out.find("llegal move"), std::string::npos) << out;
  EXPECT_EQ(out.find("analyze."), std::string::npos) << "no console prompt in xboard mode";
}

TEST(Analysis, TheEndOfInputDuringAnXboardAnalysisEndsCleanly) {
  TempFolder folder;
  Process engine({e2e::SingleProgram(), "xboard"}, folder.path(), e2e::FolderEnvironment(folder));
  for (const char* line : {"protover 2", "new", "post", "noise 0", "force", "analyze"}) engine.SendLine(line);
  WaitForAnalysisOf(engine, "");
  engine.CloseInput();
  EXPECT_EQ(engine.WaitFor("analyze complete"), "analyze complete.");
  EXPECT_EQ(engine.Wait(), 0);
}

// Every ping gets its pong, in order, also when the analysis search has ended by itself (a mate
// found, a position without moves) and the mode waits for its next line. A mate reaches the
// interface in the protocol's form (100000 + N for a mate in N), which it shows as #N.
TEST(Analysis, EveryPingIsAnsweredInOrderAlsoAfterTheSearchEndedByItself) {
  TempFolder folder;
  Process engine({e2e::SingleProgram(), "xboard"}, folder.path(), e2e::FolderEnvironment(folder));
  for (const char* line : {"protover 2", "post", "noise 0", "force", "analyze"}) engine.SendLine(line);
  engine.WaitFor("Analyze Mode");
  engine.SendLine("setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  const std::string mate = engine.WaitForMatch(
      [](const std::string& line) { return line.find("Rd8#") != std::string::npos; }, "the mate in one");
  int depth = 0, score = 0;
  ASSERT_EQ(std::sscanf(mate.c_str(), "\t%d %d", &depth, &score), 2) << mate;
  EXPECT_EQ(score, 100001) << mate;
  engine.SendLine("ping 18");
  engine.SendLine("ping 19");
  EXPECT_EQ(engine.WaitForPrefix("pong", 20), "pong 18");
  EXPECT_EQ(engine.WaitForPrefix("pong", 20), "pong 19");
  // White is mated: the search ends at once, before the ping that came with the position is read.
  engine.Send("setboard 6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - - 0 1\nping 20\n");
  EXPECT_EQ(engine.WaitForPrefix("pong", 20), "pong 20");
  engine.SendLine("exit");
  engine.WaitFor("analyze complete.");
  engine.SendLine("ping 21");
  EXPECT_EQ(engine.WaitForPrefix("pong", 20), "pong 21");
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
  // Each ping is answered once.
  std::vector<std::string> pongs;
  for (const std::string& line : engine.Lines())
    if (line.rfind("pong", 0) == 0) pongs.push_back(line);
  EXPECT_EQ(pongs, (std::vector<std::string>{"pong 18", "pong 19", "pong 20", "pong 21"}));
}

TEST(Analysis, ConsoleMovesBackAndExit) {
  TempFolder folder;
  Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
  // Piped console input is read between searches only: a depth limit ends each search.
  engine.SendLine("sd 3");
  engine.SendLine("analyze");
  engine.WaitFor("Analyze Mode: type \"exit\" to terminate.");
  for (const char* line : {"e4", "e5", "Nf3", "back 2", "d5", "Zz9", "exit"}) engine.SendLine(line);
  engine.WaitFor("illegal move: Zz9");
  engine.WaitFor("analyze complete.");
  engine.SendLine("savepos");
  EXPECT_NE(engine.WaitFor("setboard").find("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq"),
            std::string::npos);
  engine.CloseInput();
  EXPECT_EQ(engine.Wait(), 0);
  const std::string out = e2e::PlainText(engine.output());
  EXPECT_NE(out.find("analyze.White(1): "), std::string::npos) << out;
  EXPECT_NE(out.find("Black(1): d5\n"), std::string::npos) << out;
  // The time and variation lines are shown on the console.
  EXPECT_NE(out.find("depth   time  score   variation"), std::string::npos) << out;
}

TEST(Analysis, XboardAnalysesAGameFileWithOurThinkingLines) {
  const std::string xboard = e2e::FindProgram("xboard");
  const std::string xvfb = e2e::FindProgram("xvfb-run");
  if (xboard.empty() || xvfb.empty()) GTEST_SKIP() << "xboard or xvfb-run is missing";
  TempFolder folder;
  // Thinking lines from the first iteration on, however slow the build.
  folder.Write("talvek.rc", "noise 0\n");
  folder.Write("game.pgn",
               "[Event \"analysis\"]\n[Site \"here\"]\n[Date \"2026.01.01\"]\n[Round \"1\"]\n"
               "[White \"a\"]\n[Black \"b\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n");
  std::map<std::string, std::string> environment = e2e::FolderEnvironment(folder);
  environment["PATH"] = std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") + ":/usr/games";
  Process analysis({xvfb, "-a", xboard, "-fcp", std::string(e2e::SingleProgram()) + " xboard", "-fd", folder.path(),
                    "-initialMode", "AnalyzeFile", "-loadGameFile", folder.File("game.pgn"), "-timeDelay", "2",
                    "-debug", "-nameOfDebugFile", folder.File("xboard.debug")},
                   folder.path(), environment, false, true);
  // xboard's debug record shows each variation it took from our thinking lines ("Append"), one
  // after each move of the game, and finally the score it read.
  std::string debug;
  for (int wait = 0; wait < 1200; ++wait) {
    debug = folder.Read("xboard.debug");
    if (debug.find("Append: in='{final score") != std::string::npos) break;
    usleep(100000);
  }
  ASSERT_NE(debug.find("Append: in='{final score"), std::string::npos) << debug;
  EXPECT_NE(debug.find(">first : analyze"), std::string::npos);
  EXPECT_NE(debug.find(">first : exit"), std::string::npos);
  EXPECT_NE(debug.find("<first : stat01: "), std::string::npos) << debug;
  std::vector<std::string> appended;
  for (std::size_t at = debug.find("Append: in='"); at != std::string::npos; at = debug.find("Append: in='", at + 1)) {
    const std::size_t start = at + 12;
    appended.push_back(debug.substr(start, debug.find('\'', start) - start));
  }
  ASSERT_EQ(appended.size(), 4u) << debug;
  const char* played[] = {"e4", "e4 e5", "e4 e5 Nf3"};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(VariationIsLegal(played[i], appended[i])) << played[i] << ": " << appended[i];
  // "{final score +0.33/10}": a score and the depth it came from.
  const std::string final_score = appended[3];
  EXPECT_NE(final_score.find('/'), std::string::npos) << final_score;
  EXPECT_GT(std::atoi(final_score.substr(final_score.find('/') + 1).c_str()), 0) << final_score;
  EXPECT_EQ(debug.find("llegal"), std::string::npos) << debug;
}

}  // namespace
