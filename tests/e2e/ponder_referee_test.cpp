// Games refereed move by move while the engine ponders: after each engine move the referee sends one
// of the commands a chess interface or a careless user sends at that moment (take-backs, "go",
// commands that fail, a new set-up), keeps the game that those commands describe, and checks every
// move, every hint and every result the engine prints against it. The engine searches a twentieth
// of a second for its own moves, so its pondering search runs until the command arrives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine_process.h"
#include "game_tracker.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

class PonderReferee {
 public:
  // With a book, the first moves of a game come from it, and pondering starts from its moves.
  // The limit of the engine's own searches: with a time limit the pondering search runs until the
  // command comes; with a depth limit it has mostly ended by itself, and its result waits.
  // With threads above 0, talvek-mp searches with that many threads held to two processors, where
  // the threads' races show.
  PonderReferee(const char* program, unsigned seed, bool with_book, const std::string& limit, int threads = 0)
      : rng_(seed), limit_(limit) {
    if (with_book) {
      std::string pgn;
      for (const char* line : {"1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5 4. d4 Nf6 5. Nf3 Bf5",
                               "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6", "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7",
                               "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6"})
        for (int i = 0; i < 3; ++i) pgn += "[Event \"e\"]\n[Site \"s\"]\n[Result \"1-0\"]\n\n" + std::string(line) + " 1-0\n\n";
      folder_.Write("games.pgn", pgn);
    }
    {
      std::unique_ptr<e2e::ProcessorLimit> two;
      if (threads > 0) two = std::make_unique<e2e::ProcessorLimit>(2);
      engine_ = std::make_unique<Process>(std::vector<std::string>{program, "xboard"}, folder_.path(),
                                          e2e::FolderEnvironment(folder_));
    }
    Send("protover 2");
    if (threads > 0) Send("mt " + std::to_string(threads));
    engine_->WaitFor("feature done=1");
    if (with_book) {
      Send("book create games.pgn 60");
      engine_->WaitFor("book contains");
    }
    Send(limit_);
    Send("time 100000");
    Send("otim 100000");
  }

  // Plays games until the engine has made `engine_moves` moves; a game ends at a result, or after
  // `game_plies` half-moves.
  void Run(int engine_moves, int game_plies) {
    NewGame();
    while (moves_made_ < engine_moves && !::testing::Test::HasFailure()) {
      if (plies_ >= game_plies || game_over_) {
        NewGame();
        continue;
      }
      Round();
    }
    Send("quit");
    EXPECT_EQ(engine_->Wait(), 0) << "the engine did not end normally";
    EXPECT_EQ(engine_->output().find("called from"), std::string::npos) << "consistency check failed";
  }

 private:
  void Send(const std::string& line) {
    sent_.push_back(line);
    engine_->SendLine(line);
  }

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  void NewGame() {
    Send("new");
    Send(limit_);
    base_fen_.clear();
    base_black_ = false;
    Rebuild({});
    game_over_ = false;
    plies_ = 0;
    // White's first move comes from us or from the engine.
    if (Pick(2)) {
      SendOpponentMove();
    } else {
      Send("go");
    }
    AwaitEngineMove();
  }

  // The game since the base position, replayed into the tracker.
  void Rebuild(const std::vector<std::string>& moves) {
    game_ = std::make_unique<e2e::GameTracker>(base_fen_);
    moves_.clear();
    for (const std::string& m : moves) Record(m);
  }
  void Record(const std::string& text) {
    std::string san;
    ASSERT_TRUE(game_->Play(text, &san)) << "referee: " << text << " in " << game_->Fen();
    moves_.push_back(san);
  }
  // Half-moves recorded by the engine: a base with Black to move starts with a pass.
  int Records() const { return static_cast<int>(moves_.size()) + (base_black_ ? 1 : 0); }

  void SendOpponentMove() {
    const std::vector<std::string> legal = game_->LegalSan();
    ASSERT_FALSE(legal.empty());
    std::string move = legal[Pick(static_cast<int>(legal.size()))];
    if (!hint_.empty() && Pick(2)) move = hint_;  // the predicted move: the ponder search goes on
    hint_.clear();
    Record(move);
    Send(move);
  }

  // After the engine's move, while it ponders: one command, then what makes the engine move again.
  void Round() {
    const std::vector<std::string> legal = game_->LegalSan();
    if (legal.empty()) {
      game_over_ = true;
      return;
    }
    switch (Pick(14)) {
      case 0:
        if (moves_.size() >= 2) {
          Send("remove");
          std::vector<std::string> kept(moves_.begin(), moves_.end() - 2);
          Rebuild(kept);
        }
        break;
      case 1:
        Send("go");
        AwaitEngineMove();
        return;
      case 2:
        Send("test nonexist");
        break;
      case 3:
        Send("read nonexist");
        break;
      case 4:
        Send("evtest nonexist");
        break;
      case 5: {
        // Back to the start of a move that the game has reached.
        const int side_now = game_->white_to_move();
        const int last = (Records() + 2) / 2;
        const int n = 1 + Pick(last);
        const int keep = 2 * n - side_now - 1 - (base_black_ ? 1 : 0);
        if (keep >= 0 && keep <= static_cast<int>(moves_.size())) {
          Send("reset " + std::to_string(n));
          std::vector<std::string> kept(moves_.begin(), moves_.begin() + keep);
          Rebuild(kept);
        }
        break;
      }
      case 6:
        if (!moves_.empty()) {
          // One half-move back: the engine's own side is to move, and it is told to play it.
          Send("undo");
          std::vector<std::string> kept(moves_.begin(), moves_.end() - 1);
          Rebuild(kept);
          Send("go");
          AwaitEngineMove();
          return;
        }
        break;
      case 7: {
        // The same position set up again, as an interface does after an edit.
        const std::string fen = game_->Fen();
        Send("setboard " + fen + " 0 1");
        base_fen_ = fen;
        base_black_ = !game_->white_to_move();
        Rebuild({});
        if (Pick(2)) {
          Send("go");
          AwaitEngineMove();
          return;
        }
        break;
      }
      case 8:
        Send("hint");
        CheckHint();
        break;
      case 9: {
        // Both sides' moves recorded in force mode, then the engine plays the side to move.
        Send("force");
        for (int i = 0; i < 2 && !game_->LegalSan().empty(); ++i) SendOpponentMove();
        if (game_->LegalSan().empty()) {
          game_over_ = true;
          return;
        }
        Send("go");
        AwaitEngineMove();
        return;
      }
      case 10:
        // Pondering switched off and on again, as an interface does between games.
        Send(Pick(2) ? "easy" : "hard");
        break;
      case 11:
        // "Move now" is for the engine's own search; while it ponders it means nothing.
        Send("?");
        break;
      default:
        break;
    }
    if (game_->LegalSan().empty()) {
      game_over_ = true;
      return;
    }
    if (Pick(4) == 0) {
      hint_.clear();
      Send("go");
    } else {
      SendOpponentMove();
    }
    AwaitEngineMove();
  }

  void CheckHint() {
    const std::string line = engine_->WaitForPrefix("Hint: ", 30);
    const std::string move = line.size() > 6 ? line.substr(6) : "";
    if (move == "none" || move.empty()) return;
    e2e::GameTracker probe(game_->Fen());
    const bool legal = probe.Play(move);
    EXPECT_TRUE(legal) << "hint " << move << " is not legal after " << Moves() << "\n" << Tail();
    // The probe shares the tracker's board: put the game back.
    Rebuild(std::vector<std::string>(moves_));
    if (legal) hint_ = move;
  }

  // Reads until the engine's move; checks every result and refusal on the way.
  void AwaitEngineMove() {
    for (;;) {
      const std::string line = engine_->WaitForMatch(
          [](const std::string& l) {
            return l.rfind("move ", 0) == 0 || l.rfind("1-0 {", 0) == 0 || l.rfind("0-1 {", 0) == 0 ||
                   l.rfind("1/2-1/2 {", 0) == 0 || l.find("llegal move") != std::string::npos ||
                   l.find("called from") != std::string::npos;
          },
          "with the engine's move", 60);
      if (line == "<timeout>") return;
      ASSERT_EQ(line.find("llegal move"), std::string::npos)
          << line << ": a legal move refused after " << Moves() << "\n" << Tail();
      ASSERT_EQ(line.find("called from"), std::string::npos) << engine_->output();
      if (line.rfind("move ", 0) == 0) {
        const std::string move = line.substr(5);
        std::string san;
        ASSERT_TRUE(game_->Play(move, &san)) << "illegal engine move " << move << " after " << Moves() << "\n"
                                             << Tail();
        moves_.push_back(san);
        ++moves_made_;
        ++plies_;
        // A claim after the engine's own move follows the move line.
        if (game_->LegalSan().empty() || game_->DrawByRule() || game_->NoMateIsPossible()) {
          game_over_ = true;
          SettleGameEnd();
        }
        return;
      }
      CheckResult(line);
      game_over_ = true;
      if (line.find("mates}") != std::string::npos || line.find("stalemate") != std::string::npos) return;
    }
  }

  // A finished game: let the engine say what it has to say about it before the next one.
  void SettleGameEnd() {
    Send("ping 77");
    for (;;) {
      const std::string line = engine_->WaitForMatch(
          [](const std::string& l) {
            return l.rfind("pong", 0) == 0 || l.rfind("1-0 {", 0) == 0 || l.rfind("0-1 {", 0) == 0 ||
                   l.rfind("1/2-1/2 {", 0) == 0;
          },
          "with the pong", 30);
      if (line == "<timeout>" || line.rfind("pong", 0) == 0) return;
      CheckResult(line);
    }
  }

  void CheckResult(const std::string& line) {
    const std::string where = " after " + Moves() + " in " + game_->Fen();
    const bool no_moves = game_->LegalSan().empty();
    if (line.find("White mates") != std::string::npos) {
      EXPECT_TRUE(no_moves && game_->InCheck() && !game_->white_to_move()) << line << where;
    } else if (line.find("Black mates") != std::string::npos) {
      EXPECT_TRUE(no_moves && game_->InCheck() && game_->white_to_move()) << line << where;
    } else if (line.find("stalemate") != std::string::npos) {
      EXPECT_TRUE(no_moves && !game_->InCheck()) << line << where;
    } else if (line.find("repetition") != std::string::npos) {
      EXPECT_EQ(game_->DrawByRule(), 1) << line << where;
    } else if (line.find("50-move") != std::string::npos) {
      EXPECT_EQ(game_->DrawByRule(), 2) << line << where;
    } else if (line.find("Insufficient material") != std::string::npos) {
      EXPECT_TRUE(game_->NoMateIsPossible()) << line << where;
    }
    // Resignations and agreed draws are the engine's own judgement.
  }

  // The last lines sent and the last output, for a failure message.
  std::string Tail() const {
    std::string text = "sent:";
    for (std::size_t i = sent_.size() > 25 ? sent_.size() - 25 : 0; i < sent_.size(); ++i) text += " | " + sent_[i];
    const std::string& out = engine_->output();
    text += "\noutput:\n" + (out.size() > 1500 ? out.substr(out.size() - 1500) : out);
    // The engine's own log of the game: every line it read and every move it made.
    std::string newest;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("log.", 0) == 0 && name > newest) newest = name;
    }
    if (!newest.empty()) {
      const std::string log = folder_.Read(newest);
      text += "\n" + newest + ":\n" + (log.size() > 4000 ? log.substr(log.size() - 4000) : log);
    }
    return text;
  }

  std::string Moves() const {
    std::string text = base_fen_.empty() ? "start:" : base_fen_ + ":";
    for (const std::string& m : moves_) text += " " + m;
    return text;
  }

  TempFolder folder_;
  std::unique_ptr<Process> engine_;
  std::unique_ptr<e2e::GameTracker> game_;
  std::mt19937 rng_;
  std::string limit_;
  std::string base_fen_;
  bool base_black_ = false;
  std::vector<std::string> moves_;
  std::vector<std::string> sent_;
  std::string hint_;
  bool game_over_ = false;
  int plies_ = 0;
  int moves_made_ = 0;
};

// "new" while the engine searches its own move starts one new game, greeted once.
TEST(SearchInterruptions, NewDuringTheEnginesSearchGreetsOnce) {
  TempFolder folder;
  for (const char* program : {e2e::SingleProgram(), e2e::MultiProgram()}) {
    SCOPED_TRACE(program);
    Process engine({program, "xboard"}, folder.path(), e2e::FolderEnvironment(folder));
    engine.SendLine("protover 2");
    engine.WaitFor("feature done=1");
    engine.SendLine("sd 40");
    engine.SendLine("ping 4");
    engine.WaitFor("pong 4");
    engine.Send("go\nnew\nping 5\n");
    engine.WaitFor("pong 5");
    const std::string out = engine.output();
    const std::size_t after_depth = out.find("pong 4");
    int greetings = 0;
    for (std::size_t at = out.find("tellicsnoalias set 1", after_depth); at != std::string::npos;
         at = out.find("tellicsnoalias set 1", at + 1))
      greetings++;
    EXPECT_EQ(greetings, 1) << out;
    EXPECT_EQ(out.find("\nmove ", after_depth), std::string::npos) << out;
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
}

// A pondering search that has ended by itself leaves its answer to the predicted move; a new
// position set up before "go" must be searched as it is, not answered from that result.
TEST(SearchInterruptions, GoAfterASetUpSearchesTheNewPosition) {
  const std::string after_nf3 = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R";
  std::string edit = "edit\n#\n";
  for (const char* piece : {"Ra1", "Nb1", "Bc1", "Qd1", "Ke1", "Bf1", "Rh1", "Nf3", "Pa2", "Pb2", "Pc2", "Pd2",
                            "Pe2", "Pf2", "Pg2", "Ph2", "c", "Ra8", "Nb8", "Bc8", "Qd8", "Ke8", "Bf8", "Ng8",
                            "Rh8", "Pa7", "Pb7", "Pc7", "Pd7", "Pe7", "Pf7", "Pg7", "Ph7"})
    edit += std::string(piece) + "\n";
  edit += ".\n";
  const std::string set_ups[] = {"setboard " + after_nf3 + " b KQkq - 1 1\n", edit};
  for (const std::string& set_up : set_ups) {
    SCOPED_TRACE(set_up);
    TempFolder folder;
    Process engine({e2e::SingleProgram(), "xboard"}, folder.path(), e2e::FolderEnvironment(folder));
    engine.SendLine("protover 2");
    engine.WaitFor("feature done=1");
    engine.SendLine("sd 3");
    engine.SendLine("go");
    const std::string first = engine.WaitForPrefix("move ");
    // The pondering search of depth 3 is over once the ping is answered.
    engine.SendLine("ping 1");
    engine.WaitFor("pong 1");
    e2e::GameTracker game(after_nf3 + " b KQkq -");
    engine.Send(set_up);
    engine.SendLine("go");
    const std::string line = engine.WaitForMatch(
        [](const std::string& l) { return l.rfind("move ", 0) == 0 || l.find("1/2-1/2") != std::string::npos; },
        "with Black's move");
    ASSERT_EQ(line.rfind("move ", 0), 0u) << engine.output();
    EXPECT_TRUE(game.Play(line.substr(5))) << line;
    engine.SendLine("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
}

// With TALVEK_SLOW_TESTS set, ten times as many games.
int Rounds() { return std::getenv("TALVEK_SLOW_TESTS") ? 10 : 1; }

TEST(PonderReferee, SingleKeepsTheGameThroughEveryInterruption) {
  for (unsigned seed = 1; seed <= 3u * static_cast<unsigned>(Rounds()); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PonderReferee referee(e2e::SingleProgram(), seed, seed % 2 == 1, seed % 4 < 2 ? "st 0.05" : "sd 3");
    referee.Run(60, 40);
  }
}

TEST(PonderReferee, MultiKeepsTheGameThroughEveryInterruption) {
  for (unsigned seed = 10; seed < 10u + 2u * static_cast<unsigned>(Rounds()); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PonderReferee referee(e2e::MultiProgram(), seed, seed % 2 == 1, seed % 4 < 2 ? "st 0.05" : "sd 3");
    referee.Run(60, 40);
  }
}

// Four threads on two processors, where the races between thread 0's input handling and the workers
// show (the ThreadSanitizer run plays this game too).
TEST(PonderReferee, FourThreadsOnTwoProcessorsKeepTheGameThroughEveryInterruption) {
  for (unsigned seed = 20; seed < 20u + 2u * static_cast<unsigned>(Rounds()); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PonderReferee referee(e2e::MultiProgram(), seed, seed % 2 == 1, seed % 4 < 2 ? "st 0.05" : "sd 5", 4);
    referee.Run(40, 40);
  }
}

}  // namespace
