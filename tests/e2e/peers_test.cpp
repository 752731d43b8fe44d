// Games against real xboard-protocol programs: another engine relayed move by move by the test, and
// a whole game run by xboard itself without a window. Each test skips when its peer is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "game_tracker.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

using e2e::FindProgram;

// Talvek in xboard mode at a fixed depth, with a clock that never decides anything.
std::unique_ptr<Process> StartTalvek(const TempFolder& folder, int depth) {
  auto talvek = std::make_unique<Process>(std::vector<std::string>{e2e::SingleProgram(), "xboard"}, folder.path(),
                                          e2e::FolderEnvironment(folder));
  talvek->SendLine("protover 2");
  // The handshake has to finish before the game settings go out, so the test blocks here until the
  // feature list is closed.
  talvek->WaitFor("feature done=1");
  talvek->SendLine("new");
  talvek->SendLine("sd " + std::to_string(depth));
  talvek->SendLine("time 100000");
  talvek->SendLine("otim 100000");
  return talvek;
}

// Keeps overwriting one word until the line runs out, so the last word wins: "move e2e4" gives
// "e2e4" and "1. ... e7e5" gives "e7e5". A line without words gives an empty string.
std::string MoveOf(const std::string& line) {
  // "move e2e4", or the older "1. ... e7e5" form some engines use.
  std::istringstream words(line);
  std::string word, last;
  while (words >> word) last = word;
  return last;
}

bool IsMoveLine(const std::string& line) {
  // The first form must start the line, while the second may follow any move number, as in "12.
  // ... e7e5".
  return line.rfind("move ", 0) == 0 || line.find(". ... ") != std::string::npos;
}

// The tracker stands between the two engines as referee: each move is played on its board before
// it is passed on, so an illegal one ends the test at once instead of spoiling the position for
// later checks.
TEST(Peers, RelayedGameAgainstFairymaxHasOnlyLegalMoves) {
  const std::string fairymax = FindProgram("fairymax");
  if (fairymax.empty()) GTEST_SKIP() << "fairymax is not installed";
  TempFolder folder;
  auto talvek = StartTalvek(folder, 3);
  Process peer({fairymax}, folder.path(), {});
  peer.SendLine("xboard");
  peer.SendLine("protover 2");
  peer.WaitFor("done=1");
  peer.SendLine("new");
  peer.SendLine("sd 2");
  peer.SendLine("easy");
  e2e::GameTracker game;
  talvek->SendLine("go");
  for (int move = 0; move < 10; ++move) {
    const std::string ours = MoveOf(talvek->WaitForPrefix("move "));
    std::string coordinates;
    // Talvek may write its move in short form, such as "e4"; the tracker turns it into
    // coordinates, and that is what the peer receives.
    ASSERT_TRUE(game.Play(ours, nullptr, &coordinates)) << "Talvek played " << ours;
    peer.SendLine(coordinates);
    const std::string theirs = MoveOf(peer.WaitForMatch(IsMoveLine, "with fairymax's move"));
    ASSERT_TRUE(game.Play(theirs)) << "fairymax played " << theirs;
    talvek->SendLine(theirs);
  }
  // Talvek's answer to the tenth reply shows that it has taken that move too; quitting earlier
  // could leave the last relayed move unjudged.
  talvek->WaitForPrefix("move ");
  talvek->SendLine("quit");
  peer.SendLine("quit");
  EXPECT_EQ(talvek->Wait(), 0);
  const std::string out = e2e::PlainText(talvek->output());
  EXPECT_EQ(out.find("Illegal move"), std::string::npos) << out;
}

TEST(Peers, FairymaxIsMatedAndTheResultLineIsRight) {
  const std::string fairymax = FindProgram("fairymax");
  if (fairymax.empty()) GTEST_SKIP() << "fairymax is not installed";
  TempFolder folder;
  const std::string fen = "k7/8/8/2K5/8/8/8/1Q6 w - - 0 1";  // mate in two
  auto talvek = StartTalvek(folder, 7);
  // Force mode keeps Talvek from moving until "go", which is sent once both engines and the
  // tracker hold the same position.
  talvek->SendLine("force");
  talvek->SendLine("setboard " + fen);
  Process peer({fairymax}, folder.path(), {});
  peer.SendLine("xboard");
  peer.SendLine("protover 2");
  peer.WaitFor("done=1");
  peer.SendLine("new");
  peer.SendLine("force");
  // This peer sets positions up through edit mode.
  for (const char* line : {"edit", "#", "Kc5", "Qb1", "c", "Ka8", "."}) peer.SendLine(line);
  peer.SendLine("sd 2");
  peer.SendLine("easy");
  e2e::GameTracker game(fen);
  talvek->SendLine("go");
  bool first = true;
  bool mated = false;
  for (int move = 0; move < 10 && !mated; ++move) {
    const std::string ours = MoveOf(talvek->WaitForPrefix("move "));
    std::string coordinates;
    ASSERT_TRUE(game.Play(ours, nullptr, &coordinates)) << "Talvek played " << ours;
    peer.SendLine(coordinates);
    // The peer is still in force mode when it gets the first move, so it needs one "go" to take
    // over Black; after that it replies to each move unprompted.
    if (first) {
      peer.SendLine("go");
      first = false;
    }
    // This must come before the wait for the peer, which has no move to send once it is mated. An
    // empty list would also fit stalemate, so the result line checked after the loop tells the two
    // apart.
    if (game.LegalSan().empty()) {
      mated = true;
      break;
    }
    const std::string theirs = MoveOf(peer.WaitForMatch(IsMoveLine, "with fairymax's move"));
    ASSERT_TRUE(game.Play(theirs)) << "fairymax played " << theirs;
    talvek->SendLine(theirs);
  }
  ASSERT_TRUE(mated) << "no mate within 10 moves";
  EXPECT_EQ(talvek->WaitFor("mates"), "1-0 {White mates}");
  talvek->SendLine("quit");
  peer.SendLine("quit");
  EXPECT_EQ(talvek->Wait(), 0);
}

TEST(Peers, XboardRunsAWholeGameWithoutAWindow) {
  const std::string xboard = FindProgram("xboard");
  const std::string xvfb = FindProgram("xvfb-run");
  const std::string fairymax = FindProgram("fairymax");
  if (xboard.empty() || xvfb.empty() || fairymax.empty()) GTEST_SKIP() << "xboard, xvfb-run or fairymax is missing";
  TempFolder folder;
  const std::string pgn = folder.File("match.pgn");
  std::map<std::string, std::string> environment = e2e::FolderEnvironment(folder);
  // The inherited path comes first and the games folder last. The fallback matters because a
  // std::string cannot be built from a null pointer.
  environment["PATH"] = std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") + ":/usr/games";
  Process match({xvfb, "-a", xboard, "-noGUI", "-fcp", std::string(e2e::SingleProgram()) + " xboard", "-fd",
                 folder.path(), "-scp", fairymax, "-sd", folder.path(), "-matchGames", "1", "-searchDepth", "2",
                 "-tc", "5", "-saveGameFile", pgn, "-debug", "-nameOfDebugFile", folder.File("xboard.debug")},
                folder.path(), environment, false, true);
  // The game is over when xboard has saved it with its result.
  std::string text;
  // Polls every tenth of a second, for about 170 seconds at most. A result must also appear after
  // a space, as it does at the end of the moves; the tag has a quote before it, so a file with
  // only its header written does not count as finished.
  for (int wait = 0; wait < 1700; ++wait) {
    text = folder.Read("match.pgn");
    if (text.find("[Result \"") != std::string::npos && text.find("\n\n", text.find("[Result")) != std::string::npos &&
        (text.find(" 1-0") != std::string::npos || text.find(" 0-1") != std::string::npos ||
         text.find(" 1/2-1/2") != std::string::npos))
      break;
    usleep(100000);
  }
  ASSERT_NE(text.find("[White \"Talvek-19.19 QV\"]"), std::string::npos) << text;
  // An unfinished game is saved with "*" as its result, which none of these three accept.
  EXPECT_TRUE(text.find("[Result \"1-0\"]") != std::string::npos || text.find("[Result \"0-1\"]") != std::string::npos ||
              text.find("[Result \"1/2-1/2\"]") != std::string::npos)
      << text;
  // No move of either side was refused, and no claim was found false.
  EXPECT_EQ(text.find("llegal"), std::string::npos) << text;
  EXPECT_EQ(text.find("False"), std::string::npos) << text;
  EXPECT_EQ(text.find("forfeit"), std::string::npos) << text;
}

}  // namespace
