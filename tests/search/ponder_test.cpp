// Pondering: the guess comes from the stored line, the table or a short search; the guess is made
// on the game position and searched for the other side until input arrives (simulated through the
// recording host's poll hook) or the search ends by itself; the game position is always restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"
#include "output/output.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/board_support.h"
#include "support/search_support.h"

namespace {

using searchsupport::FindMove;
using searchsupport::host_log;
using searchsupport::PrepareSearch;
using searchsupport::San;

// White to move in the game; the engine (Black) has just played, and White is the opponent whose
// reply is guessed. Black's queen has taken on d5, so cxd5 is White's one good answer.
constexpr const char* kRecapture = "rnb1kbnr/pppppppp/8/3q4/2P5/8/PP1PPPPP/RNB1KBNR w KQkq -";
constexpr const char* kOpening = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
constexpr const char* kBlackToMove = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq -";

// What the poll hook saw while the pondering search ran.
struct PonderWatch {
  int polls_while_pondering = 0;
  int polls_while_puzzling = 0;
  int root_side = -1;               // wtm_at_root of the pondering search
  int move_number = -1;             // the game's move number during the pondering search
  std::uint64_t last_game_key = 0;  // the newest key of the game's repetition list
  std::vector<board::Move> root_moves;  // the root list of the pondering search
  int legal_count = -1;             // ponder_legal_count during the search
  std::vector<board::Move> parser_moves;  // non-zero ponder_legal_moves during the search
  int input_after_polls = 0;        // simulate input at this poll of the pondering search (0 never)
  int input_kind = 0;               // 1 the predicted move, 2 anything else
  int polls_after_hit = 0;
  search::PvLine stored_line{};     // previous_search_pv at the pondering search's first poll
};
PonderWatch watch;

void WatchPonder(search::SearchBlock* block, int) {
  if (search::is_puzzling) {
    watch.polls_while_puzzling++;
    return;
  }
  if (!search::is_pondering) {
    if (search::ponder_result == 1) watch.polls_after_hit++;
    return;
  }
  if (watch.polls_while_pondering++ == 0) {
    watch.root_side = eval::wtm_at_root;
    watch.move_number = eval::move_number;
    watch.last_game_key = block->repetition_keys[block->repetition_count];
    for (int i = 0; i < search::root_move_count; i++) watch.root_moves.push_back(search::root_move_list[i].move);
    watch.legal_count = board::ponder_legal_count;
    watch.stored_line = search::previous_search_pv;
    for (int i = 0; i < board::ponder_legal_count; i++)
      if (board::ponder_legal_moves[i]) watch.parser_moves.push_back(board::ponder_legal_moves[i]);
  }
  if (watch.input_after_polls && watch.polls_while_pondering == watch.input_after_polls) {
    if (watch.input_kind == 1) {
      // As the input handler does when the opponent plays the guess: the search runs on as the real one.
      search::ponder_result = 1;
      search::is_pondering = 0;
      search::is_thinking = 1;
      search::time_used_start_cs = search::ReadCentisecondClock(search::clock_kind);
    } else {
      search::ponder_result = 2;
      search::stop_all_search = 1;
    }
  }
}

int InputWaits() { return 1; }

class Ponder : public ::testing::Test {
 protected:
  search::SearchBlock* Prepare(const char* fen) {
    search::SearchBlock* block = PrepareSearch(fen);
    board::wtm = fen == std::string(kBlackToMove) ? board::BLACK : board::WHITE;
    block->repetition_count = 0;
    block->repetition_keys[0] = block->position.hash_key;
    watch = PonderWatch{};
    host_log.on_poll = WatchPonder;
    host_log.clock_step_per_poll = 20;
    search::time_check_interval = 1000;
    eval::move_number = 12;
    return block;
  }
  void TearDown() override {
    search::ponder_enabled = 0;
    search::force_mode = search::game_over = 0;
    board::wtm = 1;
    searchsupport::RestoreHost();
  }
  // The game position and its bookkeeping are as before the call.
  void ExpectGameRestored(search::SearchBlock* block, const board::BoardState& before, int saved_move_number) {
    EXPECT_TRUE(testsupport::SamePosition(block->position, before));
    EXPECT_EQ(block->repetition_count, 0);
    EXPECT_EQ(eval::move_number, saved_move_number);
    EXPECT_EQ(search::is_pondering, 0);
    EXPECT_EQ(search::is_thinking, 0);
    EXPECT_EQ(search::is_puzzling, 0);
    EXPECT_EQ(search::opponent_latest_move, 0u);
  }
  // The line (pv[0] of the pondering search by default) is legal from the position after the guess.
  static bool PonderLineIsLegal(search::SearchBlock* block, board::Move guess, int side,
                                const search::PvLine* line = nullptr) {
    const search::PvLine kept = block->pv[0];
    if (line) block->pv[0] = *line;
    block->ply_state[1] = block->ply_state[0];
    board::ApplyMove(guess, block, 0, side);
    const bool legal = searchsupport::LineIsLegal(block, side ^ 1);
    board::RetractMove(guess, block, 0, side);
    block->pv[0] = kept;
    return legal;
  }
};

TEST_F(Ponder, NothingIsDoneWhenPonderingCannotStart) {
  struct Case {
    const char* name;
    int enabled, force, over, pending;
  };
  const Case cases[] = {
      {"pondering off", 0, 0, 0, 0},
      {"force mode", 1, 1, 0, 0},
      {"game over", 1, 0, 1, 0},
      {"input pending", 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    search::SearchBlock* block = Prepare(kOpening);
    search::ponder_move = FindMove(block, board::WHITE, "Nc3");
    search::ponder_enabled = c.enabled;
    search::force_mode = c.force;
    search::game_over = c.over;
    search::SearchHost host = searchsupport::recording_host;
    if (c.pending) host.input_pending = InputWaits;
    search::search_host = &host;
    EXPECT_EQ(search::ThinkOnOpponentTime(), 0);
    EXPECT_EQ(host_log.polls, 0) << "no search ran";
    EXPECT_STREQ(search::hint_text, "none");
    search::search_host = &searchsupport::recording_host;
    search::force_mode = search::game_over = 0;
  }
}

TEST_F(Ponder, TheStoredGuessIsSearchedForTheOtherSideUntilOtherInputEndsIt) {
  search::SearchBlock* block = Prepare(kOpening);
  const board::BoardState before = block->position;
  const board::Move guess = FindMove(block, board::WHITE, "Nc3");
  const board::Move reply = [&] {
    block->ply_state[1] = block->ply_state[0];
    board::ApplyMove(guess, block, 0, board::WHITE);
    const board::Move m = FindMove(block, board::BLACK, "Bc5");
    board::RetractMove(guess, block, 0, board::WHITE);
    return m;
  }();
  ASSERT_NE(reply, 0u);
  std::vector<board::Move> game_moves(search::MOVES_PER_PLY);
  game_moves.resize(testsupport::LegalMoves(block, 1, board::WHITE, game_moves.data()));
  std::vector<board::Move> replies(search::MOVES_PER_PLY);
  board::ApplyMove(guess, block, 0, board::WHITE);
  const std::uint64_t key_after_guess = block->position.hash_key;
  replies.resize(testsupport::LegalMoves(block, 1, board::BLACK, replies.data()));
  board::RetractMove(guess, block, 0, board::WHITE);
  search::ponder_move = guess;
  search::previous_search_pv = {};
  search::previous_search_pv.moves[1] = reply;
  search::previous_search_pv.pathl = 1;
  watch.input_after_polls = 3;
  watch.input_kind = 2;

  EXPECT_EQ(search::ThinkOnOpponentTime(), 3);
  EXPECT_EQ(watch.polls_while_puzzling, 0) << "a legal stored guess needs no short search";
  EXPECT_EQ(watch.polls_while_pondering, 3) << "the search ended at the input";
  EXPECT_EQ(search::ponder_move, guess);
  EXPECT_STREQ(search::hint_text, "Nc3");
  EXPECT_EQ(watch.root_side, board::BLACK);
  EXPECT_EQ(watch.last_game_key, key_after_guess) << "the guess counts in the game's repetition list";
  std::sort(replies.begin(), replies.end());
  std::sort(watch.root_moves.begin(), watch.root_moves.end());
  EXPECT_EQ(watch.root_moves, replies) << "the position after the guess is searched";
  EXPECT_EQ(watch.move_number, 12) << "a White guess leaves the move number";
  // The parser's list holds White's legal moves at the game position.
  EXPECT_EQ(watch.legal_count, static_cast<int>(game_moves.size()));
  std::sort(game_moves.begin(), game_moves.end());
  std::sort(watch.parser_moves.begin(), watch.parser_moves.end());
  EXPECT_EQ(watch.parser_moves, game_moves);
  ExpectGameRestored(block, before, 12);
}

TEST_F(Ponder, ABlackGuessCountsTheNextMoveAndTheParserListKeepsTheGamesMoves) {
  search::SearchBlock* block = Prepare(kBlackToMove);
  const board::BoardState before = block->position;
  search::ponder_move = FindMove(block, board::BLACK, "Nxe4");
  ASSERT_NE(search::ponder_move, 0u);
  std::vector<board::Move> game_moves(search::MOVES_PER_PLY);
  game_moves.resize(testsupport::LegalMoves(block, 1, board::BLACK, game_moves.data()));
  watch.input_after_polls = 1;
  watch.input_kind = 2;
  EXPECT_EQ(search::ThinkOnOpponentTime(), 3);
  EXPECT_EQ(watch.root_side, board::WHITE);
  EXPECT_EQ(watch.move_number, 13);
  std::sort(game_moves.begin(), game_moves.end());
  std::sort(watch.parser_moves.begin(), watch.parser_moves.end());
  EXPECT_EQ(watch.parser_moves, game_moves);
  EXPECT_GE(watch.legal_count, static_cast<int>(game_moves.size()));
  ExpectGameRestored(block, before, 12);
}

TEST_F(Ponder, APonderHitRunsOnAsTheRealSearchAndStopsOnTime) {
  search::SearchBlock* block = Prepare(kOpening);
  const board::BoardState before = block->position;
  const board::Move guess = FindMove(block, board::WHITE, "Nc3");
  search::ponder_move = guess;
  // A short clock: target 100, limit 700 (see the timed searches).
  search::engine_clock_cs = search::opponent_clock_cs = 6000;
  search::tournament_mode = 1;
  watch.input_after_polls = 2;
  watch.input_kind = 1;
  EXPECT_EQ(search::ThinkOnOpponentTime(), 1);
  EXPECT_EQ(watch.polls_while_pondering, 2);
  EXPECT_GT(watch.polls_after_hit, 0) << "the search went on after the hit";
  EXPECT_GT(search::time_stop_count, 0) << "and ended on the clock, as a real search does";
  EXPECT_TRUE(PonderLineIsLegal(block, guess, board::WHITE));
  ExpectGameRestored(block, before, 12);
}

TEST_F(Ponder, WithoutInputThePonderingSearchEndsByItselfAndNeverOnTime) {
  search::SearchBlock* block = Prepare(kOpening);
  const board::BoardState before = block->position;
  const board::Move guess = FindMove(block, board::WHITE, "Nc3");
  search::ponder_move = guess;
  host_log.clock_step_per_poll = 100000;  // far past any limit at the first poll
  search::depth_limit = 5;
  EXPECT_EQ(search::ThinkOnOpponentTime(), 2);
  EXPECT_GT(watch.polls_while_pondering, 0);
  EXPECT_EQ(search::current_iteration, 5);
  EXPECT_EQ(search::time_stop_count, 0);
  EXPECT_EQ(search::ponder_value, search::last_iteration_value);
  EXPECT_TRUE(PonderLineIsLegal(block, guess, board::WHITE));
  ExpectGameRestored(block, before, 12);
}

TEST_F(Ponder, WithoutAStoredGuessTheTableMoveIsTaken) {
  search::SearchBlock* block = Prepare(kRecapture);
  const board::BoardState before = block->position;
  // A search of the game position leaves its best move in the table.
  searchsupport::SearchToDepth(board::WHITE, 4);
  const board::Move best = block->pv[0].moves[1];
  ASSERT_EQ(San(block, best, board::WHITE), "cxd5");
  watch = PonderWatch{};
  search::depth_limit = 2;
  search::ponder_move = 0;
  EXPECT_EQ(search::ThinkOnOpponentTime(), 2);
  EXPECT_EQ(watch.polls_while_puzzling, 0);
  EXPECT_EQ(search::ponder_move, best);
  EXPECT_STREQ(search::hint_text, "cxd5");
  ExpectGameRestored(block, before, 12);
}

TEST_F(Ponder, AnIllegalStoredGuessIsReportedAndReplacedThroughTheTable) {
  search::SearchBlock* block = Prepare(kRecapture);
  searchsupport::SearchToDepth(board::WHITE, 4);
  // A move of another position: the white queen is gone from d1.
  search::ponder_move = board::MakeMove(board::D1, board::D4, board::QUEEN);
  search::previous_search_pv.pathl = 5;
  search::depth_limit = 2;
  output::display_mask = 0x800;  // only the messages that must always appear
  testing::internal::CaptureStdout();
  const int result = search::ThinkOnOpponentTime();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 2);
  EXPECT_EQ(out.find("ERROR.  ponder_move is illegal (1).\nERROR.  PV pathl=5\nERROR.  move="), 0u) << out;
  EXPECT_EQ(San(block, search::ponder_move, board::WHITE), "cxd5");
}

TEST_F(Ponder, WithNothingKnownAShortSearchPuzzlesOutTheGuess) {
  search::SearchBlock* block = Prepare(kRecapture);
  const board::BoardState before = block->position;
  search::depth_limit = 4;
  output::display_mask = 0x80;
  testing::internal::CaptureStdout();
  const int result = search::ThinkOnOpponentTime();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 2);
  EXPECT_GT(watch.polls_while_puzzling, 0);
  EXPECT_NE(out.find("              puzzling over a move to ponder.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("White(12): cxd5 [pondering]\n"), std::string::npos) << out;
  EXPECT_EQ(San(block, search::ponder_move, board::WHITE), "cxd5");
  EXPECT_STREQ(search::hint_text, "cxd5");
  EXPECT_GT(watch.polls_while_pondering, 0);
  ExpectGameRestored(block, before, 12);
}

TEST_F(Ponder, TheRestOfThePuzzledLineSeedsThePonderingSearch) {
  // The short search's line after its first move becomes the stored line the pondering search
  // starts from; with it the pondering search's first line begins with the same reply.
  search::SearchBlock* block = Prepare(kRecapture);
  search::depth_limit = 4;
  EXPECT_EQ(search::ThinkOnOpponentTime(), 2);
  const search::PvLine seen = watch.stored_line;
  EXPECT_GE(seen.pathl, 1);
  EXPECT_EQ(seen.path_iteration, 0);
  EXPECT_TRUE(PonderLineIsLegal(block, search::ponder_move, board::WHITE, &seen)) << "a line from after the guess";
  EXPECT_TRUE(PonderLineIsLegal(block, search::ponder_move, board::WHITE));
}

TEST_F(Ponder, ATargetTooShortForTheShortSearchPondersNothing) {
  search::SearchBlock* block = Prepare(kRecapture);
  const board::BoardState before = block->position;
  search::fixed_search_time_cs = 150;  // a tenth of it is below 20 hundredths
  EXPECT_EQ(search::ThinkOnOpponentTime(), 0);
  EXPECT_EQ(host_log.polls, 0);
  EXPECT_EQ(search::ponder_move, 0u);
  EXPECT_STREQ(search::hint_text, "none");
  EXPECT_EQ(search::is_puzzling, 0);
  EXPECT_TRUE(testsupport::SamePosition(block->position, before));
}

}  // namespace
