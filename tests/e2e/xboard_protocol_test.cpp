// The xboard protocol as a chess interface speaks it, against the built talvek-single.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"
#include "game_tracker.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

// An engine in xboard mode after the handshake, searching to a fixed depth with plenty of clock.
class XboardEngine : public ::testing::Test {
 protected:
  void Start(int depth = 3) {
    engine_ = std::make_unique<Process>(std::vector<std::string>{e2e::SingleProgram(), "xboard"}, folder_.path(),
                                        e2e::FolderEnvironment(folder_));
    engine_->SendLine("protover 2");
    engine_->WaitFor("feature done=1");
    engine_->SendLine("new");
    engine_->SendLine("sd " + std::to_string(depth));
    engine_->SendLine("time 100000");
    engine_->SendLine("otim 100000");
  }
  // Waits for the engine's next move, checks it against the tracked game and plays it there.
  std::string EngineMove() {
    const std::string line = engine_->WaitForPrefix("move ");
    const std::string move = line.size() > 5 ? line.substr(5) : "";
    std::string san;
    EXPECT_TRUE(game_.Play(move, &san)) << "illegal engine move \"" << move << "\"";
    return san;
  }
  void OpponentMove(const std::string& text) {
    ASSERT_TRUE(game_.Play(text)) << text;
    engine_->SendLine(text);
  }
  void Quit() {
    engine_->SendLine("quit");
    EXPECT_EQ(engine_->Wait(), 0);
  }

  TempFolder folder_;
  std::unique_ptr<Process> engine_;
  e2e::GameTracker game_;
};

TEST_F(XboardEngine, HandshakeFeaturesInOrder) {
  Process engine({e2e::SingleProgram(), "xboard"}, folder_.path(), e2e::FolderEnvironment(folder_));
  EXPECT_EQ(engine.WaitFor("feature"), "feature done=0");
  engine.SendLine("protover 2");
  const std::vector<std::string> expected = {
      "feature ping=1 setboard=1 san=1 time=1 draw=1",
      "feature sigint=0 sigterm=0 reuse=1 analyze=1",
      "feature myname=\"Talvek-19.19 QV\" name=1",
      "feature playother=1 colors=0",
      "feature variants=\"normal,nocastle\"",
      "feature done=1",
  };
  for (const std::string& line : expected) EXPECT_EQ(engine.WaitFor("feature"), line);
  engine.SendLine("accepted done");
  engine.SendLine("rejected colors");
  EXPECT_EQ(engine.WaitFor("rejected"), "ERROR.  feature colors rejected by xboard");
  engine.SendLine("ping 17");
  EXPECT_EQ(engine.WaitFor("pong"), "pong 17");
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
}

TEST_F(XboardEngine, TheEnvironmentSwitchOnlyAnnouncesTheDelay) {
  auto environment = e2e::FolderEnvironment(folder_);
  environment["TALVEK_XBOARD"] = "1";
  Process engine({e2e::SingleProgram()}, folder_.path(), environment);
  EXPECT_EQ(engine.WaitFor("feature"), "feature done=0");
  // Still the console: the prompt comes, and a move is answered in console form.
  engine.SendLine("sd 2");
  engine.SendLine("e4");
  engine.WaitFor("Black(1): ");
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(), 0);
  EXPECT_EQ(engine.output().find("\nmove "), std::string::npos);
}

TEST_F(XboardEngine, MovesInBothNotationsAndPingWhileIdleAndThinking) {
  Start();
  OpponentMove("e2e4");
  EngineMove();
  engine_->SendLine("ping 1");
  EXPECT_EQ(engine_->WaitFor("pong"), "pong 1");
  OpponentMove("Nf3");
  // A ping that arrives while the engine thinks is answered after its move.
  engine_->SendLine("ping 2");
  EngineMove();
  EXPECT_EQ(engine_->WaitFor("pong"), "pong 2");
  Quit();
}

// Pings that arrive while the engine searches for its move are all answered, in order, after it.
TEST_F(XboardEngine, PingsWhileTheEngineThinksAreAllAnsweredInOrderAfterItsMove) {
  Start(40);
  engine_->SendLine("post");
  engine_->SendLine("noise 0");
  OpponentMove("d4");
  engine_->WaitForPrefix("\t");
  engine_->SendLine("ping 2");
  engine_->SendLine("ping 3");
  engine_->SendLine("?");
  EngineMove();
  EXPECT_EQ(engine_->WaitForPrefix("pong", 20), "pong 2");
  EXPECT_EQ(engine_->WaitForPrefix("pong", 20), "pong 3");
  Quit();
  const std::vector<std::string> lines = engine_->Lines();
  std::vector<std::string> order;
  for (const std::string& line : lines)
    if (line.rfind("pong", 0) == 0 || line.rfind("move ", 0) == 0) order.push_back(line.substr(0, 4));
  EXPECT_EQ(order, (std::vector<std::string>{"move", "pong", "pong"}));
}

TEST_F(XboardEngine, ForceSetboardUndoAndRemove) {
  Start();
  engine_->SendLine("force");
  OpponentMove("e4");
  OpponentMove("e5");
  engine_->SendLine("remove");
  engine_->SendLine("undo");
  engine_->SendLine("ping 3");
  engine_->WaitFor("pong 3");
  // Back at the start with White to move: the engine plays White when told to go.
  game_ = e2e::GameTracker();
  engine_->SendLine("go");
  EngineMove();

  engine_->SendLine("force");
  engine_->SendLine("setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  game_ = e2e::GameTracker("4k3/8/8/8/8/8/4P3/4K3 b - -");
  engine_->SendLine("go");
  const std::string san = EngineMove();
  EXPECT_EQ(san[0], 'K');  // Black has only king moves
  // A bad position is refused and the game stays as it was.
  engine_->SendLine("setboard 9/8/8 w");
  OpponentMove("e4");
  engine_->SendLine("go");
  EngineMove();
  Quit();
  EXPECT_EQ(engine_->output().find("Illegal move"), std::string::npos);
}

TEST_F(XboardEngine, MoveNowEndsADeepSearch) {
  Start(40);
  engine_->SendLine("post");
  engine_->SendLine("noise 0");
  OpponentMove("d4");
  // A thinking line shows the search is under way.
  engine_->WaitForPrefix("\t");
  engine_->SendLine("?");
  EngineMove();
  Quit();
}

TEST_F(XboardEngine, PingWhilePonderingIsAnsweredAtOnceAndTheGameGoesOn) {
  Start(40);
  engine_->SendLine("hard");
  engine_->SendLine("post");
  engine_->SendLine("noise 0");
  OpponentMove("e4");
  engine_->WaitForPrefix("\t");
  engine_->SendLine("?");
  EngineMove();
  // The engine now ponders without a limit; the ping is answered while it does.
  engine_->WaitFor("Hint: ");
  engine_->SendLine("ping 8");
  EXPECT_EQ(engine_->WaitFor("pong"), "pong 8");
  const std::vector<std::string> replies = game_.LegalSan();
  OpponentMove(replies.front());
  engine_->WaitForPrefix("\t");
  engine_->SendLine("?");
  EngineMove();
  // The interface goes away while the engine ponders: the program ends cleanly.
  engine_->WaitFor("Hint: ");
  engine_->CloseInput();
  EXPECT_EQ(engine_->Wait(), 0);
}

// Pondering is on from the start; "quit" ends it at once, and so does a "quit" that arrived in the
// same read as the move (it is already in the line buffer, where the pipe shows nothing more).
TEST_F(XboardEngine, QuitEndsPonderingAtOnceWhereverItWaits) {
  Start(3);
  engine_->SendLine("post");
  OpponentMove("e4");
  EngineMove();
  engine_->WaitFor("Hint: ");
  engine_->SendLine("quit");
  EXPECT_EQ(engine_->Wait(30), 0);

  engine_.reset();
  game_ = e2e::GameTracker();
  Start(40);
  engine_->SendLine("post");
  engine_->SendLine("noise 0");
  OpponentMove("e4");
  engine_->WaitForPrefix("\t");
  engine_->Send("?\nquit\n");
  EXPECT_EQ(engine_->Wait(30), 0);
  EXPECT_EQ(engine_->output().find("Hint: "), std::string::npos);
}

TEST_F(XboardEngine, ThinkingLinesFollowPost) {
  Start(4);
  engine_->SendLine("post");
  engine_->SendLine("noise 0");
  OpponentMove("e4");
  const std::string line = engine_->WaitForPrefix("\t");
  int depth = 0, score = 0, time = 0;
  unsigned long long nodes = 0;
  EXPECT_EQ(std::sscanf(line.c_str(), "\t%d %d %d %llu", &depth, &score, &time, &nodes), 4) << line;
  EXPECT_GE(depth, 1);
  EngineMove();
  engine_->SendLine("nopost");
  OpponentMove("d4");
  EngineMove();
  Quit();
}

TEST_F(XboardEngine, ClocksAndControls) {
  Start();
  engine_->SendLine("level 40 0:30 0");
  engine_->SendLine("time 0");  // no time left at all must not stop the engine from moving
  engine_->SendLine("otim 0");
  engine_->SendLine("sd 2");
  OpponentMove("e4");
  EngineMove();
  engine_->SendLine("level 0 1:30 2");
  engine_->SendLine("time 9000");
  engine_->SendLine("otim 9000");
  OpponentMove("d4");
  EngineMove();
  Quit();
}

TEST_F(XboardEngine, MateAndStalemateResults) {
  Start();
  engine_->SendLine("force");
  engine_->SendLine("setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  game_ = e2e::GameTracker("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -");
  engine_->SendLine("go");
  EXPECT_EQ(EngineMove(), "Rd8#");
  EXPECT_EQ(engine_->WaitFor("mates"), "1-0 {White mates}");

  engine_->SendLine("new");
  engine_->SendLine("force");
  engine_->SendLine("setboard 3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
  engine_->SendLine("go");
  EXPECT_EQ(engine_->WaitFor("mates"), "1-0 {White mates}");

  engine_->SendLine("new");
  engine_->SendLine("force");
  engine_->SendLine("setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  engine_->SendLine("go");
  EXPECT_EQ(engine_->WaitFor("stalemate"), "1/2-1/2 {stalemate}");
  Quit();
}

TEST_F(XboardEngine, DrawClaimsThatTheRulesGive) {
  Start();
  engine_->SendLine("force");
  for (const char* move : {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"}) engine_->SendLine(move);
  engine_->SendLine("Ng8");
  EXPECT_EQ(engine_->WaitFor("1/2-1/2"), "1/2-1/2 {Drawn by 3-fold repetition}");

  // The opponent takes the last piece: a dead position.
  engine_->SendLine("new");
  engine_->SendLine("force");
  engine_->SendLine("setboard k7/8/8/8/8/8/1r6/K7 w - - 0 1");
  engine_->SendLine("Kxb2");
  EXPECT_EQ(engine_->WaitFor("1/2-1/2"), "1/2-1/2 {Insufficient material}");

  // The engine's own capture: the claim follows its move.
  engine_->SendLine("new");
  engine_->SendLine("force");
  engine_->SendLine("setboard k7/8/8/8/8/8/1r6/K7 w - - 0 1");
  engine_->SendLine("go");
  const std::string move = engine_->WaitForPrefix("move ");
  EXPECT_EQ(move, "move Kxb2");
  EXPECT_EQ(engine_->WaitFor("1/2-1/2"), "1/2-1/2 {Insufficient material}");

  // Bishop against knight can still be mated: no claim to a protocol peer.
  engine_->SendLine("new");
  engine_->SendLine("force");
  engine_->SendLine("setboard k7/8/8/8/8/8/1r6/KB4n1 w - - 0 1");
  engine_->SendLine("Kxb2");
  engine_->SendLine("ping 9");
  engine_->WaitFor("pong 9");
  Quit();
  EXPECT_EQ(e2e::PlainText(engine_->output()).find("1/2-1/2 {Insufficient material}\npong 9"), std::string::npos);
}

TEST_F(XboardEngine, DrawOfferIsAnsweredBeforeTheMove) {
  Start();
  engine_->SendLine("draw");
  OpponentMove("e4");
  EXPECT_EQ(engine_->WaitForPrefix("tellics "), "tellics decline");
  EngineMove();
  Quit();
}

TEST_F(XboardEngine, NewDuringTheEnginesSearchIsNotLostAndNoStaleMoveIsPlayed) {
  Start(40);
  engine_->SendLine("post");
  engine_->SendLine("noise 0");
  OpponentMove("e4");
  engine_->WaitForPrefix("\t");
  engine_->SendLine("new");
  engine_->SendLine("sd 2");
  engine_->SendLine("ping 5");
  engine_->WaitFor("pong 5");
  // The new game stands: the engine, told to go, plays White's first move.
  game_ = e2e::GameTracker();
  engine_->SendLine("go");
  EngineMove();
  Quit();
  // The search that "new" ended played no move.
  int moves = 0;
  for (const std::string& line : engine_->Lines())
    if (line.rfind("move ", 0) == 0) ++moves;
  EXPECT_EQ(moves, 1);
}

TEST_F(XboardEngine, BadInputLeavesTheGameAsItWas) {
  Start(2);
  // A word that is no command and no move is reported in the protocol's error form, not as an
  // illegal move (which an interface would take for a refusal of its own move).
  engine_->SendLine("flurb 12");
  EXPECT_EQ(engine_->WaitFor("flurb"), "Error (neither a command nor a move): flurb");
  engine_->SendLine(std::string(2000, 'q'));
  engine_->WaitFor("refused");
  engine_->Send(std::string("\x01\xff\x7f junk\0more\n", 15));
  engine_->SendLine("sd");
  engine_->SendLine("e5");  // not White's move
  engine_->WaitFor("Illegal move: e5");
  engine_->SendLine("variant nocastle");
  engine_->SendLine("ping 4");
  engine_->WaitFor("pong 4");
  OpponentMove("e4");
  EngineMove();
  // End of input ends the program cleanly.
  engine_->CloseInput();
  EXPECT_EQ(engine_->Wait(), 0);
}

}  // namespace
