// talvek-mp under an interface's input while four search threads share two processors: every line
// that arrives while a search is stopping runs once, in order, after the search has returned; the
// program and analysis end when they are told to, whatever the threads are doing; a thread change
// sent during the engine's own search still leaves it its move. Where the case is the same for every
// search (commands that show the game during a search, a stop at once after "go"), talvek-single and
// one thread are tried as well. A race of this kind shows only in some runs, so every test repeats
// its case several times in one program or in several.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine_process.h"
#include "game_tracker.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

void Pause(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

// A console program as it searches: talvek-single, or talvek-mp with a number of threads.
struct SearchingProgram {
  const char* name;
  bool multi;
  int threads;
};
constexpr SearchingProgram kSearchingPrograms[] = {
    {"talvek-single", false, 1}, {"talvek-mp, 1 thread", true, 1}, {"talvek-mp, 4 threads", true, 4}};

// The program in xboard mode, held to two processors.
std::unique_ptr<Process> StartProgram(const TempFolder& folder, const SearchingProgram& program) {
  e2e::ProcessorLimit two(2);
  auto engine = std::make_unique<Process>(
      std::vector<std::string>{program.multi ? e2e::MultiProgram() : e2e::SingleProgram(), "xboard"}, folder.path(),
      e2e::FolderEnvironment(folder));
  engine->SendLine("protover 2");
  engine->WaitFor("feature done=1");
  if (program.multi) engine->SendLine("mt " + std::to_string(program.threads));
  return engine;
}

// talvek-mp in xboard mode with `threads` threads, held to two processors.
std::unique_ptr<Process> StartThreaded(const TempFolder& folder, int threads = 4) {
  return StartProgram(folder, {"talvek-mp", true, threads});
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

// A line of a board diagram: "    8  |<R>| . |-P-| ..." (Black's pieces in angle brackets, White's
// between dashes).
bool IsDiagramRank(const std::string& line) {
  return line.size() >= 40 && line.compare(0, 4, "    ") == 0 && line[4] >= '1' && line[4] <= '8' &&
         line.compare(5, 3, "  |") == 0;
}

// The FEN placement of a diagram's eight rank lines, from rank 8 down.
std::string DiagramPlacement(const std::vector<std::string>& ranks) {
  std::int8_t board[64] = {};
  for (std::size_t row = 0; row < ranks.size() && row < 8; ++row) {
    for (int file = 0; file < 8; ++file) {
      const char* cell = ranks[row].c_str() + 8 + 4 * file;
      if (cell[0] != '<' && cell[0] != '-') continue;
      const char letter = static_cast<char>(cell[0] == '<' ? std::tolower(cell[1]) : cell[1]);
      const char* at = std::strchr(board::signed_piece_letters, letter);
      if (!at) continue;
      const int square = board::MakeSquare(file, 7 - static_cast<int>(row));
      board[square] = static_cast<std::int8_t>(at - board::signed_piece_letters - 7);
    }
  }
  return console::BoardPlacementText(board);
}

// A saved "setboard" line as the tracker writes a position: placement, side, castling ("-" for
// none) and en-passant square ("-" for none).
std::string SavedPosition(const std::string& file_text) {
  std::istringstream in(file_text.substr(0, file_text.find('\n')));
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  if (words.size() < 4 || words.size() > 5 || words[0] != "setboard") return "<not a position: " + file_text + ">";
  return words[1] + " " + words[2] + " " + words[3] + " " + (words.size() == 5 ? words[4] : "-");
}

// Sends `before` (lines that end in a newline, or nothing), then asks for the saved position and for
// the board diagram, and expects both to show `expected` (as the tracker writes it).
void ExpectShownPosition(Process& engine, const TempFolder& folder, const std::string& before,
                         const std::string& expected) {
  folder.Write("shown.fen", "");
  engine.Send(before + "savepos shown.fen\ndisplay\n");
  engine.WaitFor("FEN save complete.", 30);
  EXPECT_EQ(SavedPosition(folder.Read("shown.fen")), expected) << "saved by savepos";
  std::vector<std::string> ranks;
  while (ranks.size() < 8) {
    const std::string line = engine.WaitForMatch(IsDiagramRank, "with a rank of the board diagram", 30);
    if (!IsDiagramRank(line)) return;
    ranks.push_back(line);
  }
  EXPECT_EQ(DiagramPlacement(ranks), expected.substr(0, expected.find(' '))) << "shown by display";
}

// A command run while a search runs sees the game, not the board that the search is making and
// unmaking its moves on: in analysis the position analysed, in the engine's own search the position
// it moves in, while pondering the position after the engine's move (before the guessed reply), and
// once the guessed reply has been played the position after it. With one thread and with four on two
// processors, where the main thread is often inside a split of the tree when the line arrives.
TEST(ThreadedInput, CommandsDuringASearchShowTheGamePosition) {
  const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";
  enum Search { ANALYSIS, OWN_SEARCH, PONDERING, AFTER_PONDER_HIT };
  const std::pair<Search, const char*> searches[] = {{ANALYSIS, "analysis"},
                                                     {OWN_SEARCH, "the engine's own search"},
                                                     {PONDERING, "pondering"},
                                                     {AFTER_PONDER_HIT, "after the predicted reply"}};
  for (const SearchingProgram& program : kSearchingPrograms) {
    TempFolder folder;
    auto engine = StartProgram(folder, program);
    int ping = 0;
    for (const auto& [search, search_name] : searches) {
      SCOPED_TRACE(std::string(program.name) + ", " + search_name);
      engine->Send("new\nforce\npost\nsetboard " + fen + "\nping " + std::to_string(++ping) + "\n");
      engine->WaitFor("pong " + std::to_string(ping));
      e2e::GameTracker game(fen);
      switch (search) {
        case ANALYSIS:
          engine->SendLine("analyze");
          engine->WaitForMatch(IsThinkingLine, "with a thinking line");
          Pause(300);
          ExpectShownPosition(*engine, folder, "", game.Fen());
          engine->SendLine("exit");
          engine->WaitFor("analyze complete.");
          break;
        case OWN_SEARCH: {
          // A long search, ended by "move now" once the position has been asked for.
          engine->Send("easy\nst 60\ngo\n");
          engine->WaitForMatch(IsThinkingLine, "with a thinking line");
          Pause(300);
          ExpectShownPosition(*engine, folder, "", game.Fen());
          engine->SendLine("?");
          const std::string move = AwaitMove(*engine);
          EXPECT_TRUE(game.Play(move)) << move;
          break;
        }
        case PONDERING:
        case AFTER_PONDER_HIT: {
          engine->Send("hard\nst 0.3\ngo\n");
          const std::string move = AwaitMove(*engine);
          ASSERT_TRUE(game.Play(move)) << move;
          const std::string hint_line = engine->WaitForPrefix("Hint: ");
          const std::string hint = hint_line.size() > 6 ? hint_line.substr(6) : "";
          Pause(300);
          if (search == PONDERING) {
            ExpectShownPosition(*engine, folder, "", game.Fen());
            engine->SendLine("force");
            break;
          }
          // The reply and the requests come in one read: they run together, before the search (now
          // the engine's own) has its next look at the clock.
          ASSERT_TRUE(game.Play(hint)) << hint_line;
          ExpectShownPosition(*engine, folder, hint + "\n", game.Fen());
          const std::string answer = AwaitMove(*engine);
          EXPECT_TRUE(game.Play(answer)) << answer;
          break;
        }
      }
    }
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(), 0);
  }
}

// "Move now", or a thread change, that comes at once after "go" or within the first milliseconds of
// the search, before its first iteration may have ended, still leaves a legal move to play.
TEST(ThreadedInput, AStopJustAfterGoStillPlaysALegalMove) {
  for (const SearchingProgram& program : kSearchingPrograms) {
    TempFolder folder;
    auto engine = StartProgram(folder, program);
    std::vector<std::string> stops = {"?"};
    if (program.multi) stops.push_back("mt " + std::to_string(program.threads));
    int ping = 0;
    for (const std::string& stop : stops) {
      for (int delay_ms : {0, 2, 5, 10, 20}) {
        SCOPED_TRACE(std::string(program.name) + ", \"" + stop + "\" " + std::to_string(delay_ms) + " ms after go");
        engine->Send("new\neasy\nst 60\nping " + std::to_string(++ping) + "\n");
        engine->WaitFor("pong " + std::to_string(ping));
        if (delay_ms == 0) {
          engine->Send("go\n" + stop + "\n");
        } else {
          engine->SendLine("go");
          Pause(delay_ms);
          engine->SendLine(stop);
        }
        const std::string move = AwaitMove(*engine, 20);
        e2e::GameTracker game;
        EXPECT_TRUE(game.Play(move)) << move << "\n" << engine->output();
      }
    }
    engine->SendLine("quit");
    EXPECT_EQ(engine->Wait(), 0);
  }
}

}  // namespace
