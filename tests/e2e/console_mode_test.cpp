// The console programs as a person or a script uses them: prompts, moves, the board, logs, history
// files, the start-up file, the command line and the end of input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.h"
#include "game_tracker.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

std::unique_ptr<Process> StartConsole(const TempFolder& folder, std::vector<std::string> arguments = {},
                                      bool terminal = false, const char* program = nullptr) {
  arguments.insert(arguments.begin(), program ? program : e2e::SingleProgram());
  return std::make_unique<Process>(arguments, folder.path(), e2e::FolderEnvironment(folder), terminal);
}

// Waits for the line that shows the engine's move for label ("White(3)"), plays it in the tracked
// game and returns it. Echoed input and prompts followed by messages are not moves.
std::string WaitForEngineMove(Process& engine, e2e::GameTracker& game, const std::string& label) {
  const std::string marker = label + ": ";
  std::string san;
  engine.WaitForMatch(
      [&](const std::string& line) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos) return false;
        std::string rest = line.substr(at + marker.size());
        if (rest.empty() || rest.back() != ' ') return false;
        rest.pop_back();
        if (rest.empty() || rest.find(' ') != std::string::npos) return false;
        return game.Play(rest, &san);
      },
      "with the engine's move for " + label);
  return san;
}

TEST(ConsoleMode, ScriptedGameWritesItsLogAndHistoryFile) {
  TempFolder folder;
  {
    auto engine = StartConsole(folder);
    engine->SendLine("sd 2");
    engine->SendLine("e4");
    engine->WaitFor("Black(1): ");
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(), 0);
  }
  ASSERT_TRUE(folder.Exists("log.001"));
  const std::string history = folder.Read("game.001");
  ASSERT_EQ(history.size(), 20u);
  EXPECT_EQ(history.substr(0, 10), "       e4\n");
  EXPECT_NE(folder.Read("log.001").find("White(1): e4"), std::string::npos);

  // The next run leaves that log alone and takes the next number.
  {
    auto engine = StartConsole(folder);
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(), 0);
  }
  EXPECT_TRUE(folder.Exists("log.002"));
  EXPECT_NE(folder.Read("log.001").find("White(1): e4"), std::string::npos);

  // "c" continues the last game: its moves are replayed and its log grows.
  {
    auto engine = StartConsole(folder, {"c"});
    engine->SendLine("savepos");
    const std::string position = engine->WaitFor("setboard");
    EXPECT_EQ(engine->output().find("nothing to continue"), std::string::npos);
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(), 0);
    // The last log was the empty game of the second run.
    EXPECT_NE(position.find("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"), std::string::npos) << position;
  }
}

TEST(ConsoleMode, ContinueReplaysTheLastGame) {
  TempFolder folder;
  {
    auto engine = StartConsole(folder);
    engine->SendLine("sd 2");
    engine->SendLine("d4");
    engine->WaitFor("Black(1): ");
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(), 0);
  }
  const std::string log_before = folder.Read("log.001");
  auto engine = StartConsole(folder, {"c"});
  engine->SendLine("history");
  engine->WaitFor("1  d4");
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
  // Continued at its end: the old text is still there, in front.
  EXPECT_EQ(folder.Read("log.001").rfind(log_before, 0), 0u);
  EXPECT_FALSE(folder.Exists("log.002"));
}

TEST(ConsoleMode, NothingToContinueStartsAFreshGame) {
  TempFolder folder;
  auto engine = StartConsole(folder, {"c"});
  engine->WaitFor("sorry.  nothing to continue.");
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
  EXPECT_TRUE(folder.Exists("log.001"));
}

TEST(ConsoleMode, StartupFileAndCommandLine) {
  TempFolder folder;
  folder.Write("talvek.rc", "sd 3\r\nnotacommand\nmn 7\nexit\nmn 9\n");
  auto engine = StartConsole(folder, {"40", "30", "bogus", "logpath=" + folder.path()});
  engine->WaitFor("ERROR \"bogus\" is unknown command-line option");
  engine->WaitFor("ERROR \"notacommand\" is unknown rc-file option");
  engine->WaitFor("move number set to 7");
  // Lines after "exit" are not run; the prompt shows the number the file set.
  engine->WaitForText("White(7): ");
  engine->SendLine("clock");
  engine->WaitFor("40 moves to next time control");
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
  EXPECT_EQ(engine->output().find("move number set to 9"), std::string::npos);
  EXPECT_EQ(engine->output().find("is not a time control"), std::string::npos);
}

// "--help" (anywhere on the line) prints the usage and ends before anything is set up: no banner, no
// log or game file, no input read.
TEST(ConsoleMode, HelpOptionPrintsTheUsageAndEnds) {
  for (const char* option : {"--help", "-h"}) {
    for (const char* program : {e2e::SingleProgram(), e2e::MultiProgram()}) {
      TempFolder folder;
      auto engine = StartConsole(folder, {"sd=3", option}, false, program);
      EXPECT_EQ(engine->Wait(), 0) << option;
      const std::string out = engine->output();
      for (const char* text : {"usage:  talvek-", "<moves> <minutes>", "xboard", "TALVEK_BOOK_PATH", "TALVEK_LOG_PATH",
                               "TALVEK_TB_PATH", "TALVEK_RC_PATH", "TALVEK_XBOARD"})
        EXPECT_NE(out.find(text), std::string::npos) << option << " lacks " << text << "\n" << out;
      EXPECT_EQ(out.find("unknown command-line option"), std::string::npos) << out;
      EXPECT_EQ(out.find("Talvek v"), std::string::npos) << out;
      EXPECT_FALSE(folder.Exists("log.001"));
      EXPECT_FALSE(folder.Exists("game.001"));
    }
  }
}

TEST(ConsoleMode, StartupFileHandsOverToACommandFile) {
  TempFolder folder;
  // Neither file ends with a newline: the last line of each still runs.
  folder.Write("talvek.rc", "mn 5\ninput more.cmd");
  folder.Write("more.cmd", "mn 6\nmn 8");
  auto engine = StartConsole(folder);
  engine->WaitFor("move number set to 6");
  engine->WaitForText("White(8): ");
  engine->SendLine("mn 11");
  engine->WaitFor("move number set to 11");
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
}

TEST(ConsoleMode, EndOfInputAnywhereEndsCleanly) {
  for (const char* text : {"", "sd 2\n", "sd 2\ne4\n", "e4\nd", "read\ne4\n", "sd 2\ngo\n"}) {
    TempFolder folder;
    auto engine = StartConsole(folder);
    engine->Send(std::string("sd 2\n") + text);
    engine->CloseInput();
    EXPECT_EQ(engine->Wait(), 0) << text;
  }
}

// Lines sent ahead of an "input" file run after it, a folder named as a command file is refused and
// input goes on, and the last line counts without its newline.
TEST(ConsoleMode, QueuedLinesRunAfterACommandFileAndTheLastLineCounts) {
  TempFolder folder;
  folder.Write("cmds.txt", "sd 3\n");
  std::filesystem::create_directory(folder.File("sub"));
  auto engine = StartConsole(folder);
  engine->Send("input cmds.txt\nmn 9\ninput sub\nsavepos\nmn 12");
  engine->CloseInput();
  EXPECT_EQ(engine->Wait(), 0);
  const std::string out = engine->output();
  const std::vector<std::string> in_order = {"search depth set to 3.", "move number set to 9",
                                             "ERROR.  sub is a folder, not a command file", "setboard",
                                             "move number set to 12"};
  std::size_t at = 0;
  for (const std::string& text : in_order) {
    at = out.find(text, at);
    EXPECT_NE(at, std::string::npos) << text << "\n" << out;
    if (at == std::string::npos) break;
  }
}

TEST(ConsoleMode, BadInputGetsAMessageAndChangesNothing) {
  TempFolder folder;
  auto engine = StartConsole(folder);
  engine->SendLine("sd 2");
  engine->SendLine("e5");
  engine->WaitFor("Illegal move: e5");
  engine->SendLine("xyzzy");
  engine->WaitFor("Error (neither a command nor a move): xyzzy");
  engine->SendLine("foo");
  engine->WaitFor("Error (neither a command nor a move): foo");
  engine->SendLine("Nf9");
  engine->WaitFor("Illegal move: Nf9");
  engine->SendLine(std::string(700, '9'));
  engine->WaitFor("refused");
  engine->Send(std::string("\x02\x03\xfe\0\n", 5));
  engine->SendLine("level 40");
  engine->WaitFor("usage:  level <nmoves> <stime> <inc>");
  engine->SendLine("!echo shell-ran");
  engine->WaitFor("only run when typed at the console");
  engine->SendLine("savepos");
  EXPECT_NE(engine->WaitFor("setboard").find("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"), std::string::npos);
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
  EXPECT_EQ(engine->output().find("shell-ran\n"), std::string::npos);
}

// A person at a terminal.
TEST(ConsoleTerminal, PromptsMovesBoardAndTimeLines) {
  TempFolder folder;
  auto engine = StartConsole(folder, {}, true);
  engine->WaitForText("White(1): ");
  engine->SendLine("sd 2");
  engine->SendLine("e9");
  engine->WaitFor("Illegal move: e9");
  engine->SendLine("e4");
  engine->WaitFor("time used:");
  e2e::GameTracker game;
  ASSERT_TRUE(game.Play("e4"));
  WaitForEngineMove(*engine, game, "Black(1)");
  engine->WaitFor("time used:");
  engine->WaitForText("White(2): ");
  engine->SendLine("display");
  engine->WaitFor("|-P-|-P-|-P-|-P-|");
  engine->WaitFor("a   b   c   d   e   f   g   h");
  // Typed at the terminal, a shell command runs.
  engine->SendLine("!echo shell-ran");
  engine->WaitFor("shell-ran");
  engine->CloseInput();
  EXPECT_EQ(engine->Wait(), 0);
}

TEST(ConsoleTerminal, PredictedMoveAndWrongPredictionWhilePondering) {
  TempFolder folder;
  auto engine = StartConsole(folder, {}, true);
  engine->WaitForText("White(1): ");
  engine->SendLine("ponder on");
  engine->SendLine("noise 0");
  engine->SendLine("sd 40");
  engine->SendLine("clock 100 100");
  engine->SendLine("go");
  e2e::GameTracker game;
  // The search is stopped once its second iteration has shown a variation.
  engine->WaitFor(" 2->");
  engine->SendLine("?");
  WaitForEngineMove(*engine, game, "White(1)");

  // Pondering starts on the reply the engine expects; that reply comes.
  std::string line = engine->WaitFor("[pondering]");
  std::string predicted = line.substr(line.find("Black(1): ") + 10);
  predicted = predicted.substr(0, predicted.find(' '));
  ASSERT_TRUE(game.Play(predicted)) << line;
  engine->SendLine(predicted);
  engine->WaitFor("predicted move made.");
  engine->SendLine("?");
  WaitForEngineMove(*engine, game, "White(2)");

  // Now a reply the engine did not expect: the pondering search ends and the engine thinks anew.
  line = engine->WaitFor("[pondering]");
  predicted = line.substr(line.find("Black(2): ") + 10);
  predicted = predicted.substr(0, predicted.find(' '));
  std::string other;
  for (const std::string& candidate : game.LegalSan())
    if (candidate != predicted) other = candidate;
  ASSERT_FALSE(other.empty());
  ASSERT_TRUE(game.Play(other));
  engine->SendLine(other);
  engine->WaitFor(" 2->");
  engine->SendLine("?");
  WaitForEngineMove(*engine, game, "White(3)");
  engine->CloseInput();
  EXPECT_EQ(engine->Wait(), 0);
  EXPECT_EQ(e2e::PlainText(engine->output()).find("Illegal move"), std::string::npos);
}

// The rows a terminal shows for the output: carriage returns write over a row, the cursor-up and
// erase-line sequences act as a terminal's do, other highlighting sequences and bells show nothing.
std::vector<std::string> ScreenRows(const std::string& output) {
  std::vector<std::string> rows(1);
  std::size_t row = 0, column = 0;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < output.size() && ((output[end] >= '0' && output[end] <= '9') || output[end] == ';')) ++end;
      if (end < output.size() && output[end] == 'A' && row > 0) --row;
      if (end < output.size() && output[end] == 'K' && column < rows[row].size()) rows[row].resize(column);
      i = end;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      column = 0;
      if (++row == rows.size()) rows.emplace_back();
    } else if (c != '\a') {
      std::string& text = rows[row];
      if (column >= text.size()) text.resize(column + 1, ' ');
      text[column++] = c;
    }
  }
  return rows;
}

// A line typed while the engine thinks: the progress line it was typed over goes, the line is shown
// with the prompt of the move being thought about, and a move of the side to move is answered as
// what it is. In analyze mode a line that ends the search gets no second prompt.
TEST(ConsoleTerminal, LinesTypedDuringASearchStandOnTheirOwnWithTheirPrompt) {
  TempFolder folder;
  auto engine = StartConsole(folder, {}, true);
  engine->WaitForText("White(1): ");
  for (const char* line : {"ponder off", "noise 0", "sd 40", "clock 100 100", "d4"}) engine->SendLine(line);
  engine->WaitFor(" 2->");
  engine->SendLine("d5");
  engine->WaitFor("Talvek is thinking about its own move");
  engine->SendLine("?");
  e2e::GameTracker game;
  ASSERT_TRUE(game.Play("d4"));
  WaitForEngineMove(*engine, game, "Black(1)");
  engine->WaitForText("White(2): ");
  engine->SendLine("analyze");
  engine->WaitFor(" 2->");
  engine->SendLine("Nf3");
  engine->WaitFor("White(2): Nf3");
  engine->WaitFor(" 2->");
  engine->SendLine("exit");
  engine->WaitFor("analyze complete.");
  engine->WaitForText("Black(2): ");
  engine->CloseInput();
  EXPECT_EQ(engine->Wait(), 0);

  const std::string& out = engine->output();
  EXPECT_NE(out.find("Black(1): d5"), std::string::npos);
  EXPECT_EQ(out.find("Black(0)"), std::string::npos);
  EXPECT_EQ(out.find("unrecognized/illegal command: d5"), std::string::npos);
  EXPECT_EQ(e2e::PlainText(out).find("analyze.White(2): White(2)"), std::string::npos);
  // No row shows a prompt together with what was left of a progress line ("12/20*  1. ... Nf6").
  for (const std::string& row : ScreenRows(out)) {
    const bool prompt = row.find("White(") != std::string::npos || row.find("Black(") != std::string::npos;
    EXPECT_FALSE(prompt && (row.find("/20*") != std::string::npos || row.find("/20?") != std::string::npos))
        << "\"" << row << "\"";
  }
}

TEST(ConsoleMode, MultiThreadBuildStartsAndPlays) {
  TempFolder folder;
  auto engine = StartConsole(folder, {}, false, e2e::MultiProgram());
  engine->WaitFor("cpus)");
  engine->SendLine("sd 2");
  engine->SendLine("e4");
  engine->WaitFor("Black(1): ");
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
}

}  // namespace
