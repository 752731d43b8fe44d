#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "search/search.h"
#include "support/board_support.h"
#include "support/console_support.h"

namespace {

using testsupport::PlayMoves;
using testsupport::RunLine;
using testsupport::RunCaptured;

class GameFlow : public testsupport::ConsoleTest {
 protected:
  // The key of the position after the moves from the start (the game is started again for it).
  std::uint64_t KeyAfter(const std::string& moves) {
    // Calling SetUp here discards the game in progress, and the board is left after the given
    // moves, not at the start. A test must take its expected keys first, or call SetUp again
    // before playing on.
    SetUp();
    PlayMoves(moves);
    return block_->position.hash_key;
  }
};

TEST_F(GameFlow, UndoAndRemoveTakeHalfMovesBack) {
  const std::uint64_t start = block_->position.hash_key;
  RunCaptured("undo");
  EXPECT_EQ(block_->position.hash_key, start);  // nothing to undo at the start
  EXPECT_EQ(eval::move_number, 1);

  PlayMoves("e4");
  RunCaptured("undo");
  EXPECT_EQ(block_->position.hash_key, start);
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(eval::move_number, 1);

  const std::uint64_t after_e4 = KeyAfter("e4");
  SetUp();
  PlayMoves("e4 e5 Nf3");
  // Two half moves go back, not one: from e4 e5 Nf3 the game returns to the position after e4,
  // with Black to move in move 1.
  RunCaptured("remove");
  EXPECT_EQ(block_->position.hash_key, after_e4);
  EXPECT_EQ(board::wtm, 0);
  EXPECT_EQ(eval::move_number, 1);
  // The repetition list ends in the position kept.
  EXPECT_EQ(block_->repetition_keys[block_->repetition_count], after_e4);
}

TEST_F(GameFlow, ResetToMoveZeroKeepsThePosition) {
  PlayMoves("d4 d5");
  const std::uint64_t key = block_->position.hash_key;
  RunCaptured("reset 0");
  EXPECT_EQ(block_->position.hash_key, key);
  // Two half moves had brought the number to 2, so the 1 comes from the command, while the
  // unchanged key shows that the board was left alone.
  EXPECT_EQ(eval::move_number, 1);
  EXPECT_EQ(RunCaptured("reset"), "usage:  reset <movenumber>\n");
}

TEST_F(GameFlow, ConsoleForceReplacesTheLastMove) {
  // Both expected keys are collected before the game under test, because each KeyAfter call starts
  // the game again.
  const std::uint64_t replaced = KeyAfter("e4 c5");
  const std::uint64_t after_e4 = KeyAfter("e4");
  SetUp();
  EXPECT_NE(RunCaptured("force e4").find("no move to replace"), std::string::npos);
  PlayMoves("e4 e5");
  RunCaptured("force c5");
  EXPECT_EQ(block_->position.hash_key, replaced);
  // History records count half moves from 0, so record 1 is Black's first move.
  EXPECT_EQ(console::ReadHistoryRecord(1), "c5");
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(eval::move_number, 2);
  // An illegal replacement leaves the game as it was: the move taken back is played again, and the
  // side to move, the move number and the history all still agree.
  EXPECT_NE(RunCaptured("force Qh5").find("illegal move."), std::string::npos);
  EXPECT_EQ(block_->position.hash_key, replaced);
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(eval::move_number, 2);
  EXPECT_EQ(console::ReadHistoryRecord(1), "c5");
  // One undo must lead back to the position after e4. If the failed replacement had left a move
  // too many in the game, this would end somewhere else.
  RunCaptured("undo");
  EXPECT_EQ(block_->position.hash_key, after_e4);
  EXPECT_EQ(RunCaptured("force"), "usage:  force <move>\n");
}

// The hint is left from the last pondering; after take-backs or moves in force mode it may name a
// move of the other side or of another position, and only a move legal now is offered.
TEST_F(GameFlow, HintOffersOnlyAMoveLegalNow) {
  PlayMoves("d4");
  // After d4 Black is to move: Nf6 is legal, Nf3 belongs to White, Qxh7 is open to neither side,
  // and the word none is not a move at all.
  const struct {
    const char* hint;
    const char* expected;
  } cases[] = {{"Nf6", "Hint: Nf6\n"}, {"Nf3", "Hint: none\n"}, {"Qxh7", "Hint: none\n"}, {"none", "Hint: none\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    std::snprintf(search::hint_text, sizeof search::hint_text, "%s", c.hint);
    EXPECT_EQ(RunCaptured("hint"), c.expected);
  }
}

TEST_F(GameFlow, GoSwapsTheNamesAndVariantDoesNotThink) {
  EXPECT_EQ(RunLine("go"), -1);
  EXPECT_EQ(console::pgn_white, "Talvek 19.19 QV");
  EXPECT_EQ(console::pgn_black, "unknown");
  // Starts at 0 so that the 1 checked below must have come from the command's return code.
  int result = 0;
  EXPECT_EQ(RunCaptured("variant nocastle", &result), "command=[variant nocastle]\n");
  EXPECT_EQ(result, 1);
}

TEST_F(GameFlow, NewWhileThinkingOnlyFlagsTheNewGame) {
  PlayMoves("e4");
  // Set by hand to imitate a running search. The command then returns 3 and sets only the flag;
  // the side to move is still Black after e4, so the game was not restarted under the search.
  search::is_thinking = 1;
  EXPECT_EQ(RunLine("new"), 3);
  EXPECT_EQ(console::new_game_flag, 1);
  EXPECT_EQ(board::wtm, 0);
  search::is_thinking = 0;
  // With no search running the same command restarts the game and clears the flag left by the
  // first one.
  RunCaptured("new");
  EXPECT_EQ(console::new_game_flag, 0);
  EXPECT_EQ(board::wtm, 1);
}

TEST_F(GameFlow, DrawResignResultAndFlag) {
  RunLine("draw");
  EXPECT_EQ(console::draw_offer_pending, 1);
  EXPECT_EQ(console::accept_draws, 1);
  EXPECT_EQ(RunCaptured("draw decline"), "decline draw offers\n");
  EXPECT_EQ(console::accept_draws, 0);
  EXPECT_EQ(RunCaptured("draw maybe"), "usage: draw accept|decline|offer|nooffer\n");
  EXPECT_EQ(RunCaptured("resign 6 3"), "resign after 3 consecutive moves with score < -6.\n");
  EXPECT_EQ(RunCaptured("resign 0"), "disabled resignations.\n");
  // With the engine as Black, a resign without numbers is the loss of the other side, White, hence
  // 0-1. With numbers the command sets when the engine itself gives up.
  console::engine_is_white = 0;
  EXPECT_EQ(RunCaptured("resign"), "result 0-1\n");
  RunLine("result 1/2-1/2");
  EXPECT_EQ(console::pgn_result, "1/2-1/2");
  // 2-0 is not a chess result, so the one stored before stays.
  RunLine("result 2-0");
  EXPECT_EQ(console::pgn_result, "1/2-1/2");
  EXPECT_EQ(RunCaptured("flag on"), "end game on time forfeits\n");
  // An unknown argument changes nothing and the current setting is printed again.
  EXPECT_EQ(RunCaptured("flag x"), "end game on time forfeits\n");
}

TEST_F(GameFlow, WhiteAndBlackSwitchSidesThroughPasses) {
  RunCaptured("black");
  EXPECT_EQ(board::wtm, 0);
  // The switch is entered as White's half move, which keeps the history in step with the side to
  // move.
  EXPECT_EQ(console::ReadHistoryRecord(0), "pass");
  RunCaptured("white");
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(eval::move_number, 1);
}

// Clock values here are in hundredths of a second, as the _cs names and the numbers checked agree.
class ClockCommands : public testsupport::ConsoleTest {};

TEST_F(ClockCommands, LevelAcceptsMinutesAndMinutesSeconds) {
  // Zero moves means the whole game in the given time: 5 minutes are 5 * 60 * 100 = 30000 on both
  // clocks, and 3 seconds of increment are 300. Sudden death is stored with 1000 as its number of
  // moves.
  EXPECT_EQ(RunCaptured("level 0 5 3"), " game/5 minutes primary time control\nincrement 3 seconds.\n");
  EXPECT_EQ(search::engine_clock_cs, 30000);
  EXPECT_EQ(search::opponent_clock_cs, 30000);
  EXPECT_EQ(search::sudden_death, 1);
  EXPECT_EQ(search::control_moves, 1000);
  EXPECT_EQ(search::time_increment_cs, 300);
  // With a colon the time is minutes and seconds, so 0:30 is 30 seconds, or 3000.
  RunCaptured("level 40 0:30 0");
  EXPECT_EQ(search::control_time_cs, 3000);
  EXPECT_EQ(search::control_moves, 40);
  EXPECT_EQ(search::sudden_death, 0);
  EXPECT_EQ(RunCaptured("level 40"), "usage:  level <nmoves> <stime> <inc>\n");
  // The incomplete line is refused before anything is stored, so the 40 of the earlier command
  // remains.
  EXPECT_EQ(search::control_moves, 40);
}

TEST_F(ClockCommands, TimeControlsOnTheConsoleAndClocksFromAProtocol) {
  RunCaptured("time sd 30");
  EXPECT_EQ(search::sudden_death, 1);
  EXPECT_EQ(search::control_moves, 1000);
  // 30 minutes are 30 * 60 * 100 = 180000.
  EXPECT_EQ(search::control_time_cs, 180000);
  // A control of no moves would divide by zero later: refused.
  EXPECT_EQ(RunCaptured("time 0 30"), "usage:  time cpu|elapsed|<controls>\n");
  EXPECT_EQ(search::control_moves, 1000);
  // In this mode the word time no longer sets a control: its number is the engine's remaining
  // clock, already in hundredths.
  console::xboard_mode = 1;
  RunLine("time 12345");
  EXPECT_EQ(search::engine_clock_cs, 12345);
  RunLine("otim 678");
  EXPECT_EQ(search::opponent_clock_cs, 678);
  console::flag_forfeits = 1;
  console::engine_is_white = 1;
  // One hundredth left counts as time run out. The engine is White and forfeits are claimed, so
  // the opponent loses as Black.
  EXPECT_EQ(RunCaptured("otime 1"), "1-0 {Black ran out of time}\n");
}

TEST_F(ClockCommands, ClockSearchLimitsAndUsage) {
  RunCaptured("clock 1:30");
  // Here the colon separates hours and minutes, unlike in the level command: 1:30 is 90 minutes,
  // 90 * 60 * 100 = 540000.
  EXPECT_EQ(search::engine_clock_cs, 540000);
  EXPECT_EQ(RunCaptured("st 2.5"), "search time set to 2.50.\n");
  EXPECT_EQ(search::fixed_search_time_cs, 250);
  RunCaptured("usage 80");
  // A value above the limit is not refused but cut down, 80 to 50.
  EXPECT_EQ(search::usage_percent, 50);
  RunCaptured("sn 5000");
  EXPECT_EQ(search::node_limit, 5000u);
  // A node limit also turns pondering off as a side effect.
  EXPECT_EQ(search::ponder_enabled, 0);
  // These variables outlive the test object, so the limits and the pondering switch are set by
  // hand to stop them reaching later searches.
  search::ponder_enabled = 1;
  search::node_limit = 0;
  search::fixed_search_time_cs = 0;
  search::usage_percent = 0;
  // A move only the side not to move can play is taken for that side.
  RunCaptured("search e5");
  EXPECT_NE(search::search_only_move, 0);
  EXPECT_EQ(RunCaptured("search Ke3"), "illegal move.\n");
  // A move neither side can play also clears the restriction to e5 set before, instead of leaving
  // it in force.
  EXPECT_EQ(search::search_only_move, 0);
}

class ProtocolCommands : public testsupport::ConsoleTest {};

TEST_F(ProtocolCommands, HandshakeFeatureLinesInOrder) {
  // The whole text is compared because the order counts: in the xboard protocol done=1 tells the
  // interface that no more features follow, so it has to come last.
  EXPECT_EQ(RunCaptured("protover 2"),
            "feature ping=1 setboard=1 san=1 time=1 draw=1\n"
            "feature sigint=0 sigterm=0 reuse=1 analyze=1\n"
            "feature myname=\"Talvek-19.19 QV\" name=1\n"
            "feature playother=1 colors=0\n"
            "feature variants=\"normal,nocastle\"\n"
            "feature done=1\n");
  EXPECT_EQ(console::protover_seen, 1);
  // Version 1 of the protocol knows no feature lines, so nothing may be printed.
  EXPECT_EQ(RunCaptured("protover 1"), "");
  EXPECT_EQ(RunCaptured("protover 7"), "ERROR, bogus xboard protocol version received.\n");
}

TEST_F(ProtocolCommands, XboardSwitchGreetsOnceAndNarrowsTheDisplay) {
  const std::string first = RunCaptured("xboard");
  EXPECT_EQ(first,
            "\ntellicsnoalias set 1 Talvek v19.19 QV\ntellicsnoalias kibitz Hello from Talvek v19.19 QV!\n");
  // The command can only clear bits of the mask: 0xcff & 0xf40 leaves 0xc40.
  EXPECT_EQ(output::display_mask, 0xcffu & 0xf40u);
  EXPECT_EQ(output::ansi_mode, 0);
  EXPECT_EQ(RunCaptured("xboard"), "");
  // The command switched this off, and the variable outlives the test.
  output::ansi_mode = 1;
}

// Every ping gets its pong in order: at once, except while the engine searches for its own move,
// when the pongs wait for that move (the game loop answers them after it).
TEST_F(ProtocolCommands, PingsAreAnsweredInOrderAndHeldOnlyWhileTheEngineThinks) {
  // Idle (waiting for a line, also in analyze mode between searches) and pondering: at once.
  EXPECT_EQ(RunCaptured("ping 4"), "pong 4\n");
  EXPECT_EQ(RunCaptured("ping 0"), "pong 0\n");
  search::is_pondering = 1;
  EXPECT_EQ(RunCaptured("ping 5"), "pong 5\n");
  search::is_pondering = 0;
  search::is_thinking = 1;
  EXPECT_EQ(RunCaptured("ping 6"), "");
  EXPECT_EQ(RunCaptured("ping 7"), "");
  search::is_thinking = 0;
  testing::internal::CaptureStdout();
  console::AnswerPendingPings();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pong 6\npong 7\n");
  // Each is answered once.
  testing::internal::CaptureStdout();
  console::AnswerPendingPings();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A ping that is no number is refused with a message and gets no pong.
  EXPECT_EQ(RunCaptured("ping x"), "ERROR.  ping: \"x\" is not a number; nothing changed.\n");
  // A ping still held when a test ends is not answered in the next test.
  search::is_thinking = 1;
  EXPECT_EQ(RunCaptured("ping 8"), "");
  TearDown();
  SetUp();
  EXPECT_EQ(RunCaptured("ping 9"), "pong 9\n");
}

TEST_F(ProtocolCommands, DisplayWordsRatingsAndModes) {
  EXPECT_EQ(RunCaptured("display nostats"), "don't.display statistics at end of each search.\n");
  EXPECT_EQ(output::display_mask & 0x8u, 0u);
  RunCaptured("display n");
  EXPECT_EQ(output::display_mask & 0x1u, 0u);
  RunCaptured("display general");
  EXPECT_NE(output::display_mask & 0x80u, 0u);
  console::RefreshDisplayPosition();
  EXPECT_NE(RunCaptured("display").find("|-K-|"), std::string::npos);
  RunCaptured("rating 0 0");
  // Ratings of 0 are replaced by 2500 for the engine and 2300 for the opponent, and the draw score
  // turns negative, so a draw counts as slightly bad for the engine.
  EXPECT_EQ(console::engine_rating, 2500);
  EXPECT_EQ(console::opponent_rating, 2300);
  EXPECT_EQ(search::draw_score, -20);
  search::draw_score = 1;
  EXPECT_EQ(RunCaptured("beep"), "");
  EXPECT_EQ(RunLine("bogus"), 0);
  console::xboard_mode = 1;
  // The same unknown word returns 0 on the plain console but 1 in xboard mode.
  EXPECT_EQ(RunLine("bogus"), 1);
  EXPECT_EQ(RunCaptured("."), "stat01: 0 0 0 0 0\n");
  // A wrong argument prints the usage and then the mode that stays in force.
  EXPECT_EQ(RunCaptured("mode x"), "usage:  mode normal|tournament\nnormal mode.\n");
}

TEST_F(ProtocolCommands, LogShowsItsLastLines) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char folder[] = "/tmp/talvek-log-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  char saved[console::PATH_BUFFER_SIZE];
  // The log path is shared state, so it is copied here and put back at the end of the test.
  std::snprintf(saved, sizeof saved, "%s", console::log_path);
  console::SetFolder(console::log_path, folder, "logpath");
  ASSERT_EQ(console::OpenFreshLogFiles(1), 1);
  for (int i = 1; i <= 8; ++i) std::fprintf(output::log_file, "line %d\n", i);
  // Flushing moves the eight lines from the stdio buffer into the file before the command is asked
  // for the last three.
  std::fflush(output::log_file);
  EXPECT_EQ(RunCaptured("log 3"), "line 6\nline 7\nline 8\n");
  RunCaptured("log off");
  EXPECT_EQ(output::log_file, nullptr);
  console::CloseLogFiles();
  // rmdir removes only an empty folder, so the log file has to go first.
  std::remove((std::string(folder) + "/game.001").c_str());
  rmdir(folder);
  std::snprintf(console::log_path, sizeof console::log_path, "%s", saved);
}

class PositionCommands : public testsupport::ConsoleTest {};

TEST_F(PositionCommands, SavePositionWritesTheSetboardLine) {
  EXPECT_EQ(RunCaptured("savepos"),
            "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq\nFEN save complete.\n");
  RunCaptured("setboard 4k3/8/8/8/8/8/8/4K3 w - -");
  // With no castling rights that field is left empty rather than written as a dash, which gives
  // two blanks after the w.
  EXPECT_EQ(board::initial_position_text, "4k3/8/8/8/8/8/8/4K3 w  -");
  RunCaptured("new");
  PlayMoves("e4 d5 e5 f5");
  // Black's f5 passes the White pawn on e5, so f6 is written as the en passant square. The line
  // for the start position above has no such field.
  EXPECT_NE(RunCaptured("savepos").find(" w KQkq f6\n"), std::string::npos);
}

TEST_F(PositionCommands, SetboardWithBlackToMoveRecordsAPass) {
  RunCaptured("setboard 4k3/8/8/8/8/8/8/4K3 b - -");
  EXPECT_EQ(board::wtm, 0);
  // History begins with a White half move, so a pass fills record 0 when Black moves first, and
  // the move number stays 1.
  EXPECT_EQ(console::ReadHistoryRecord(0), "pass");
  EXPECT_EQ(eval::move_number, 1);
  // A bad set-up text changes nothing.
  const std::uint64_t key = block_->position.hash_key;
  RunCaptured("setboard 9k/8/8 w");
  EXPECT_EQ(block_->position.hash_key, key);
}

// A refused set-up text keeps the game in progress whole: position, side, move number, history and
// the stored start position; the message names the fault in the text.
TEST_F(PositionCommands, RefusedSetboardKeepsTheGameInProgress) {
  // Each row breaks one part of the text: the side letter, a first rank of only 7 squares, a 0
  // among the pieces, and castling rights without the rooks for them.
  const struct {
    const char* fen;
    const char* message;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "side to move is bad\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", "ERROR-- fewer than 8 squares on rank 1\n"},
      {"rnb1qb2/Q4k2/3r1n2/pp1p3p/P3PB1p/RPN2K1B0/2P5/6NR b - - 1 21",
       "ERROR-- '0' is not a piece letter, a digit 1-8 or '/'\n"},
      {"4k3/8/8/8/8/8/8/4K3 w Kq - 0 1", "ERROR-- castling status does not match board position\n"},
  };
  PlayMoves("e4 e5");
  const std::uint64_t key = block_->position.hash_key;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(RunCaptured(std::string("setboard ") + c.fen), std::string(c.message) + "ERROR.  position not changed\n");
    EXPECT_EQ(block_->position.hash_key, key);
    EXPECT_EQ(board::wtm, 1);
    EXPECT_EQ(eval::move_number, 2);
    EXPECT_EQ(console::ReadHistoryRecord(0), "e4");
    EXPECT_EQ(console::ReadHistoryRecord(1), "e5");
    EXPECT_EQ(board::initial_position_text, "");
  }
  // The game goes on from where it was.
  PlayMoves("Nf3");
  // The next move lands in record 2, so the refused texts did not disturb the count of half moves
  // either.
  EXPECT_EQ(console::ReadHistoryRecord(2), "Nf3");
}

// A mate announced in one game must not stop the searches of the next position early.
TEST_F(PositionCommands, NewPositionsForgetTheAnnouncedMateAndTheMovesSinceTheBook) {
  // The second entry is a bare position without the setboard word, which has to reset the same
  // values.
  for (const char* command : {"setboard k7/8/2K5/8/8/8/8/7R w - -", "k7/8/2K5/8/8/8/8/7R w - -", "new"}) {
    SCOPED_TRACE(command);
    // Both values are made nonzero again on each pass, so the zeros below come from the command
    // under test and not from the one before.
    search::announced_mate_score = 32765;
    search::moves_since_book = 7;
    RunCaptured(command);
    EXPECT_EQ(search::announced_mate_score, 0);
    EXPECT_EQ(search::moves_since_book, 0);
  }
}

TEST_F(PositionCommands, ReadReplaysAGameFileAndHistoryListsIt) {
  const char* name = "/tmp/talvek-read-test.pgn";
  std::FILE* f = std::fopen(name, "w");
  // The tag, the comment in braces, the variation in parentheses and the result must all be
  // skipped, which leaves e4 e5 Nf3 Nc6.
  std::fputs("[Event \"x\"]\n1. e4 {best} e5 2. Nf3 (2. f4) Nc6 1-0\n", f);
  std::fclose(f);
  PlayMoves("e4 e5 Nf3 Nc6");
  const std::uint64_t expected = block_->position.hash_key;
  RunCaptured(std::string("read ") + name);
  std::remove(name);
  EXPECT_EQ(block_->position.hash_key, expected);
  // The same four half moves were already on the board, so a count of 3 rather than 5 shows that
  // reading starts a new game instead of adding to the old one.
  EXPECT_EQ(eval::move_number, 3);
  EXPECT_EQ(RunCaptured("history"), "    white       black\n  1  e4          e5        \n  2  Nf3         Nc6       \n");
  EXPECT_EQ(RunCaptured("read /no/such/file"), "file /no/such/file does not exist.\n");
}

TEST_F(PositionCommands, NameSetsThePgnNames) {
  RunCaptured("name Opponent");
  EXPECT_EQ(console::pgn_white, "Opponent");
  EXPECT_EQ(console::pgn_black, "Talvek 19.19 QV");
}

class MoveGenerator : public testsupport::ConsoleTest {};

TEST_F(MoveGenerator, PerftCountsAndUsage) {
  const struct {
    int depth;
    const char* total;
  } cases[] = {{1, "total moves=20 "}, {2, "total moves=400 "}, {3, "total moves=8902 "}, {4, "total moves=197281 "}};
  // rfind with position 0 tests only whether the output begins with the text, so whatever follows
  // the total is free to vary. The blank after the number keeps 20 from matching 200.
  for (const auto& c : cases)
    EXPECT_EQ(RunCaptured("perft " + std::to_string(c.depth)).rfind(c.total, 0), 0u) << c.depth;
  EXPECT_EQ(RunCaptured("perft"), "usage:  perftest <depth>\n");
  EXPECT_EQ(RunCaptured("perft 0"), "usage:  perft <maxply>\n");
  EXPECT_NE(RunCaptured("perft 99").find("limited"), std::string::npos);
  // Black is mated: the queen on g7 gives check and is guarded by the king on g6. The count must
  // be 0 and not an error.
  testsupport::SetFen("7k/6Q1/6K1/8/8/8/8/8 b - -");
  board::wtm = 0;
  EXPECT_EQ(RunCaptured("perft 1").rfind("total moves=0 ", 0), 0u);
}

TEST_F(MoveGenerator, PerftRefusesADepthThatIsNoNumber) {
  // 48K and 4.5 begin with digits and must not be read as 48 or 4; the last number is too large
  // for a 32-bit int.
  for (const char* line : {"perft 48K", "perft 4.5", "perft x", "perft 99999999999"}) {
    const std::string out = RunCaptured(line);
    EXPECT_EQ(out.find("total moves="), std::string::npos) << line;
    EXPECT_NE(out.find("nothing changed"), std::string::npos) << line << ": " << out;
  }
}

// "?" or "exit" ends a long count as it ends a search; a line before it waits for after the count.
TEST_F(MoveGenerator, PerftEndsOnAMoveNowOrExitLine) {
  for (const char* stop : {"?\n", "  exit \n"}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Keeps the real standard input, since descriptor 0 is about to become the read end of the
    // pipe.
    const int saved = dup(0);
    ASSERT_EQ(dup2(fds[0], 0), 0);
    const std::string lines = std::string("sd 3\n") + stop;
    // Both lines are written before the count starts, and are short enough for the pipe to hold
    // without a reader. The write end stays open, so the poll meets waiting input and not an end
    // of file.
    ASSERT_EQ(write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    console::input_stream = stdin;
    console::xboard_mode = 1;  // input is polled for a protocol peer as during a search
    const std::string out = RunCaptured("perft 5");
    console::xboard_mode = 0;
    // Standard input is put back before the pipe is closed, so descriptor 0 never refers to a pipe
    // without a writer.
    dup2(saved, 0);
    close(saved);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(out.rfind("perft stopped after ", 0), 0u) << out;
    // 4865609 is the full count at depth 5, so a smaller total shows that the count ended early.
    EXPECT_LT(board::perft_total, 4865609u);
    EXPECT_EQ(console::input_buffer, "sd 3\n");
    // The kept line would otherwise still be waiting in the second pass and spoil its comparison.
    console::ClearInputBuffer();
    // The position is as it was: a full count follows.
    EXPECT_EQ(RunCaptured("perft 3").rfind("total moves=8902 ", 0), 0u);
  }
}

}  // namespace
