// talvek-mp under an interface's input while four search threads share two processors: every line
// that arrives while a search is stopping runs once, in order, after the search has returned; the
// program and analysis end when they are told to, whatever the threads are doing; a thread change
// sent during the engine's own search still leaves it its move. A race of this kind shows only in
// some runs, so every test repeats its case several times in one program or in several.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine_process.h"
#include "game_tracker.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

void Pause(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

// talvek-mp in xboard mode with `threads` threads, held to two processors.
std::unique_ptr<Process> StartThreaded(const TempFolder& folder, int threads = 4) {
  e2e::ProcessorLimit two(2);
  auto engine = std::make_unique<Process>(std::vector<std::string>{e2e::MultiProgram(), "xboard"}, folder.path(),
                                          e2e::FolderEnvironment(folder));
  engine->SendLine("protover 2");
  engine->WaitFor("feature done=1");
  engine->SendLine("mt " + std::to_string(threads));
  return engine;
}

bool IsMoveLine(const std::string& line) { return line.rfind("move ", 0) == 0; }

// The engine's next move, "<timeout>" when none came.
std::string AwaitMove(Process& engine, int timeout_seconds = 30) {
  const std::string line = engine.WaitForMatch(IsMoveLine, "with the engine's move", timeout_seconds);
  return IsMoveLine(line) ? line.substr(5) : line;
}

// Reads up to the pong of `ping`; the lines before it that pass `wanted` are returned, in order.
// False (the test has failed) when the pong does not come.
bool LinesBeforePong(Process& engine, int ping, const std::function<bool(const std::string&)>& wanted,
                     std::vector<std::string>* lines) {
  const std::string pong = "pong " + std::to_string(ping);
  for (;;) {
    const std::string line =
        engine.WaitForMatch([&](const std::string& l) { return l == pong || wanted(l); }, "with " + pong);
    if (line == "<timeout>") return false;
    if (line == pong) return true;
    lines->push_back(line);
  }
}

// A thinking line (post mode): a tab, then the depth.
bool IsThinkingLine(const std::string& line) { return !line.empty() && line[0] == '\t'; }

// A legal move of the side to move other than `avoid` (when there is another).
std::string PickMove(e2e::GameTracker& game, std::mt19937& rng, const std::string& avoid) {
  const std::vector<std::string> legal = game.LegalSan();
  std::vector<std::string> others;
  for (const std::string& move : legal)
    if (move != avoid) others.push_back(move);
  if (others.empty()) return legal.empty() ? "" : legal.front();
  return others[rng() % others.size()];
}

// The opponent's move and a ping sent together while the engine ponders on another move: the move
// stops the pondering search and runs once it has returned; the ping, read after it, must not take
// its place.
TEST(ThreadedInput, AMoveThatStopsPonderingIsPlayedAndTheLinesAfterItRunAfterIt) {
  TempFolder folder;
  auto engine = StartThreaded(folder);
  std::mt19937 rng(7);
  const auto new_game = [&] {
    engine->SendLine("new");
    engine->SendLine("hard");
    engine->SendLine("post");
    engine->SendLine("st 0.3");
    engine->SendLine("go");
  };
  new_game();
  auto game = std::make_unique<e2e::GameTracker>();
  std::string move = AwaitMove(*engine);
  for (int round = 1; round <= 10 && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(game->Play(move)) << "illegal engine move " << move << " in " << game->Fen();
    if (game->LegalSan().empty() || game->DrawByRule() || game->NoMateIsPossible()) {
      new_game();
      game = std::make_unique<e2e::GameTracker>();
      move = AwaitMove(*engine);
      continue;
    }
    const std::string hint_line = engine->WaitForPrefix("Hint: ");
    const std::string hint = hint_line.size() > 6 ? hint_line.substr(6) : "";
    // The pondering search has begun; let it reach the depths where the threads split.
    Pause(100 + static_cast<int>(rng() % 250));
    const std::string reply = PickMove(*game, rng, hint);
    ASSERT_TRUE(game->Play(reply));
    engine->Send(reply + "\nping " + std::to_string(round) + "\n");
    std::vector<std::string> moves;
    ASSERT_TRUE(LinesBeforePong(*engine, round, IsMoveLine, &moves));
    ASSERT_EQ(moves.size(), 1u) << "the engine's answers to " << reply << ":\n" << engine->output();
    move = moves.front().substr(5);
  }
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
}

// A new set-up sent while the engine ponders: "force" stops the search, and "setboard" and what
// follows run after it, on the game position, never on a board inside the old search tree.
TEST(ThreadedInput, ASetUpSentWhilePonderingReplacesTheGame) {
  TempFolder folder;
  auto engine = StartThreaded(folder);
  std::mt19937 rng(11);
  const std::string fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
  for (int round = 1; round <= 6 && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const char* line : {"new", "hard", "post", "st 0.3", "go"}) engine->SendLine(line);
    AwaitMove(*engine);
    engine->WaitForPrefix("Hint: ");
    Pause(100 + static_cast<int>(rng() % 250));
    engine->Send("force\nsetboard " + fen + "\nping " + std::to_string(round) + "\n");
    engine->WaitFor("pong " + std::to_string(round));
    folder.Write("saved.fen", "");
    engine->SendLine("savepos saved.fen");
    engine->SendLine("ping 100");
    engine->WaitFor("pong 100");
    EXPECT_NE(folder.Read("saved.fen").find("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w"), std::string::npos)
        << folder.Read("saved.fen") << "\n"
        << engine->output();
  }
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
}

// "exit" soon after a move in analyze mode leaves the mode; the next ping is answered after it.
TEST(ThreadedInput, ExitSoonAfterAMoveInAnalyzeModeLeavesTheMode) {
  TempFolder folder;
  auto engine = StartThreaded(folder);
  for (const char* line : {"new", "st 0.3", "post", "hard"}) engine->SendLine(line);
  for (int round = 1; round <= 6 && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    engine->SendLine("force");
    engine->SendLine("setboard 8/P7/8/8/8/8/p7/K6k w - - 0 1");
    engine->SendLine("go");
    e2e::GameTracker game("8/P7/8/8/8/8/p7/K6k w - -");
    const std::string move = AwaitMove(*engine);
    ASSERT_TRUE(game.Play(move)) << move;
    Pause(400);
    engine->SendLine("analyze");
    Pause(100);
    engine->SendLine(game.LegalSan().front());
    Pause(200);
    engine->Send("exit\nping " + std::to_string(round) + "\n");
    std::vector<std::string> ends;
    ASSERT_TRUE(LinesBeforePong(
        *engine, round, [](const std::string& l) { return l == "analyze complete."; }, &ends));
    ASSERT_EQ(ends.size(), 1u) << "still in analyze mode:\n" << engine->output();
  }
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
}

// Status requests and pings during a threaded analysis are each answered at once, while the workers
// report their new best lines (the sanitizer run checks what the answers read).
TEST(ThreadedInput, StatusRequestsAndPingsDuringAnalysisAreAnswered) {
  TempFolder folder;
  auto engine = StartThreaded(folder);
  for (const char* line : {"new", "post", "force", "analyze"}) engine->SendLine(line);
  engine->WaitForMatch(IsThinkingLine, "with a thinking line");
  for (int i = 1; i <= 40 && !::testing::Test::HasFailure(); ++i) {
    engine->Send(".\nping " + std::to_string(i) + "\n");
    std::vector<std::string> status;
    ASSERT_TRUE(LinesBeforePong(
        *engine, i, [](const std::string& l) { return l.rfind("stat01: ", 0) == 0; }, &status));
    EXPECT_EQ(status.size(), 1u) << "request " << i;
    Pause(20);
  }
  engine->SendLine("exit");
  engine->WaitFor("analyze complete.");
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
}

// The end of input in analyze mode ends the program.
TEST(ThreadedInput, TheEndOfInputInAnalyzeModeEndsTheProgram) {
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempFolder folder;
    auto engine = StartThreaded(folder);
    for (const char* line : {"new", "post", "force", "analyze"}) engine->SendLine(line);
    engine->WaitForMatch(IsThinkingLine, "with a thinking line");
    Pause(200 * run);
    engine->CloseInput();
    EXPECT_EQ(engine->Wait(20), 0);
  }
}

// "quit" while the threads search ends the program: the main thread, inside the search, may owe a
// worker its share of that worker's split point, so it must not wait for the workers to leave.
TEST(ThreadedInput, QuitDuringASearchEndsTheProgram) {
  std::mt19937 rng(3);
  for (int run = 1; run <= 10 && !::testing::Test::HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempFolder folder;
    auto engine = StartThreaded(folder);
    for (const char* line : {"new", "st 5", "go"}) engine->SendLine(line);
    Pause(200 + static_cast<int>(rng() % 1000));
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(20), 0);
  }
}

// A thread count sent while the engine searches its own move waits until the search has ended; the
// move found is played all the same. Also when the search was a ponder search that the predicted
// move turned into the engine's own.
TEST(ThreadedInput, AThreadChangeDuringTheEnginesOwnSearchKeepsItsMove) {
  TempFolder folder;
  auto engine = StartThreaded(folder, 1);
  const std::pair<int, int> changes[] = {{1, 4}, {4, 2}, {4, 4}, {2, 3}};
  int ping = 0;
  for (const auto& [before, after] : changes) {
    SCOPED_TRACE("mt " + std::to_string(before) + " then " + std::to_string(after));
    // Every line is shown (noise 0), so the first thinking line says that the search runs.
    for (const std::string& line :
         std::vector<std::string>{"new", "easy", "post", "noise 0", "st 1", "mt " + std::to_string(before), "go"})
      engine->SendLine(line);
    engine->WaitForMatch(IsThinkingLine, "with a thinking line");
    engine->SendLine("mt " + std::to_string(after));
    const std::string move = AwaitMove(*engine);
    e2e::GameTracker game;
    ASSERT_TRUE(game.Play(move)) << move;
    engine->SendLine("ping " + std::to_string(++ping));
    engine->WaitFor("pong " + std::to_string(ping));
  }

  for (int round = 1; round <= 3 && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("ponder hit, round " + std::to_string(round));
    for (const char* line : {"new", "mt 2", "hard", "post", "st 1", "go"}) engine->SendLine(line);
    e2e::GameTracker game;
    ASSERT_TRUE(game.Play(AwaitMove(*engine)));
    const std::string hint_line = engine->WaitForPrefix("Hint: ");
    const std::string hint = hint_line.size() > 6 ? hint_line.substr(6) : "";
    ASSERT_TRUE(game.Play(hint)) << hint_line;
    engine->SendLine(hint);
    Pause(200);
    engine->SendLine("mt 4");
    const std::string move = AwaitMove(*engine);
    EXPECT_TRUE(game.Play(move)) << move << " after " << hint << ":\n" << engine->output();
    engine->SendLine("ping " + std::to_string(++ping));
    engine->WaitFor("pong " + std::to_string(ping));
  }
  engine->SendLine("quit");
  EXPECT_EQ(engine->Wait(), 0);
}

}  // namespace
