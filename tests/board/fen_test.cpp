// FEN set-up and the start position: the messages for bad fields, refusals that leave the previous
// game untouched, en-passant plausibility, the stored initial position and its fallback.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "output/output.h"
#include "search/records.h"
#include "support/board_support.h"

using namespace board;

namespace {

int hook_calls = 0;
int last_hook_full = -1;
void RecordResetHook(bool full_reset) {
  hook_calls++;
  last_hook_full = full_reset ? 1 : 0;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Everything the game position consists of, to prove that a refused text changed nothing.
struct GameSnapshot {
  BoardState position;
  PlyState state;
  int side;
  int repetition_count;
  std::uint64_t first_repetition_key;
  std::uint32_t history_sample;
  Move killer_sample;
  int pathl;
};

class FenSetUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::GameBlock();
    static bool hooked = false;
    if (!hooked) AddGameResetHook(RecordResetHook);
    hooked = true;
  }
  void SetUp() override {
    block_ = testsupport::GameBlock();
    saved_mask_ = output::display_mask;
    output::display_mask = 0xcff;
    initial_position_text.clear();
    SetUpStartPosition(block_->ply_state[0]);
  }
  void TearDown() override {
    output::display_mask = saved_mask_;
    initial_position_text.clear();
  }

  // Parses a FEN text word by word into the game position; the printed text goes to *output.
  int Parse(const std::string& fen, std::string* output, int keep_state = 0) {
    std::vector<std::string> words = Words(fen);
    testing::internal::CaptureStdout();
    int taken = ParseFenPosition(block_->ply_state[0], static_cast<int>(words.size()), words.data(), keep_state);
    *output = testing::internal::GetCapturedStdout();
    return taken;
  }
  GameSnapshot Snapshot() const {
    return {block_->position, block_->ply_state[0], wtm, block_->repetition_count, block_->repetition_keys[0],
            block_->history_counters[1][777], block_->killer_moves[5][1], block_->pv[0].pathl};
  }
  void ExpectUnchanged(const GameSnapshot& before) const {
    EXPECT_TRUE(testsupport::SamePosition(before.position, block_->position));
    EXPECT_EQ(std::memcmp(&before.state, &block_->ply_state[0], sizeof(PlyState)), 0);
    EXPECT_EQ(before.side, wtm);
    EXPECT_EQ(before.repetition_count, block_->repetition_count);
    EXPECT_EQ(before.first_repetition_key, block_->repetition_keys[0]);
    EXPECT_EQ(before.history_sample, block_->history_counters[1][777]);
    EXPECT_EQ(before.killer_sample, block_->killer_moves[5][1]);
    EXPECT_EQ(before.pathl, block_->pv[0].pathl);
  }
  // The key of a position from its board and rights, as its definition gives it.
  static std::uint64_t KeyOf(const BoardState& p, const PlyState& s) {
    std::uint64_t key = 0;
    for (int sq = 0; sq < 64; sq++) {
      int code = p.board[sq];
      if (code) key ^= piece_keys[code > 0 ? WHITE : BLACK][code > 0 ? code : -code][sq];
    }
    key ^= ep_keys[s.ep_square];
    if (!(s.castle_white & 1)) key ^= white_castle_keys[0];
    if (!(s.castle_white & 2)) key ^= white_castle_keys[1];
    if (!(s.castle_black & 1)) key ^= black_castle_keys[0];
    if (!(s.castle_black & 2)) key ^= black_castle_keys[1];
    return key;
  }

  search::SearchBlock* block_ = nullptr;
  std::uint32_t saved_mask_ = 0;
};

}  // namespace

TEST_F(FenSetUp, StartPositionHasTheDocumentedFacts) {
  const BoardState& p = block_->position;
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(p.TotalPieces, 32);
  EXPECT_EQ(p.material_evaluation, 0);
  EXPECT_EQ(p.white_pieces, 31);
  EXPECT_EQ(p.black_pieces, 31);
  EXPECT_EQ(p.white_minors, 4);
  EXPECT_EQ(p.black_minors, 4);
  EXPECT_EQ(p.white_majors, 4);
  EXPECT_EQ(p.black_majors, 4);
  EXPECT_EQ(p.white_pawns, 8);
  EXPECT_EQ(p.black_pawns, 8);
  EXPECT_EQ(p.white_king, E1);
  EXPECT_EQ(p.black_king, E8);
  EXPECT_EQ(p.board[D1], QUEEN);
  EXPECT_EQ(p.board[D8], -QUEEN);
  EXPECT_EQ(p.board[B8], -KNIGHT);
  EXPECT_EQ(p.board[F1], BISHOP);
  const PlyState& s = block_->ply_state[0];
  EXPECT_EQ(s.castle_white, 3);
  EXPECT_EQ(s.castle_black, 3);
  EXPECT_EQ(s.ep_square, 0);
  EXPECT_EQ(s.fifty_count, 0);
  EXPECT_EQ(p.hash_key, KeyOf(p, s));  // no castle key, no en-passant key
  EXPECT_EQ(block_->repetition_count, -1);
  EXPECT_EQ(CountPositionInconsistencies(block_, 0), 0);
}

TEST_F(FenSetUp, StartFenGivesTheStartPositionWithItsKeyInTheRepetitionList) {
  BoardState start = block_->position;
  PlyState start_state = block_->ply_state[0];
  std::string out;
  ASSERT_EQ(Parse("8/8/4k3/8/8/4K3/8/8 b - -", &out), 1);
  ASSERT_EQ(wtm, 0);
  ASSERT_EQ(Parse("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(testsupport::SamePosition(start, block_->position));
  EXPECT_EQ(std::memcmp(&start_state, &block_->ply_state[0], sizeof(PlyState)), 0);
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(block_->repetition_count, 0);
  EXPECT_EQ(block_->repetition_keys[0], block_->position.hash_key);
}

// Every refusal keeps the previous game: position, rights, side to move, repetition list and the
// search history. The previous position here is not the start position and has White to move,
// while most refused texts say Black, so neither a start-position fallback nor a changed side to
// move could pass unnoticed.
TEST_F(FenSetUp, RefusedTextsLeaveThePreviousGameUntouched) {
  struct Case {
    const char* fen;
    const char* message;
  };
  const Case cases[] = {
      {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", "more than 8 squares on one rank\n"},
      {"4k3/8/8/4p4/8/8/8/4K3 b - -", "more than 8 squares on one rank\n"},
      {"4k3/8/8/8/8/8/8/7K2 b - -", "more than 8 squares on one rank\n"},
      // a rank short of squares shifts everything after it: the fault is named, not a later one
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq -", "ERROR-- fewer than 8 squares on rank 1\n"},
      {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "ERROR-- fewer than 8 squares on rank 7\n"},
      {"4k3/8/8/8/8/8/8/ b - -", "ERROR-- fewer than 8 squares on rank 1\n"},
      {"4k3/8/4K3 w - -", "ERROR-- only 3 ranks on the board\n"},
      {"4k3/8/8/8/8/8/8/4K3/pppp w - -", "ERROR-- more than 8 ranks on the board\n"},
      {"4k3/8/8/8/8/8/8/4K3//R w - -", "ERROR-- more than 8 ranks on the board\n"},
      // a character outside the alphabet refuses the text instead of ending the board early
      {"rnb1qb2/Q4k2/3r1n2/pp1p3p/P3PB1p/RPN2K1B0/2P5/6NR b - -", "ERROR-- '0' is not a piece letter, a digit 1-8 or '/'\n"},
      {"4k3/8/8/8/8/8/8/4K3x w - -", "ERROR-- 'x' is not a piece letter, a digit 1-8 or '/'\n"},
      {"4k3/8/8/8/8/8/8/4K9R w - -", "ERROR-- '9' is not a piece letter, a digit 1-8 or '/'\n"},
      {"4k3/8/8/8/8/8/8/4K3 x - -", "side to move is bad\n"},
      {"4k3/8/8/8/8/8/8/4K3 - - -", "side to move is bad\n"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkqZ -", "castling status is bad.\n"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KxQ -", "castling status is bad.\n"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - z9", "enpassant status is bad.\n"},
      {"4k3/8/8/8/8/8/8/8 b - -", "ERROR-- each side must have exactly one king\n"},
      {"k3k3/8/8/8/8/8/8/4K3 b - -", "ERROR-- each side must have exactly one king\n"},
      {"4k3/8/8/8/8/8/8/4K2K b - -", "ERROR-- each side must have exactly one king\n"},
      {"4k3/8/8/8/1P6/PPPPPPPP/8/4K3 b - -", "ERROR-- more than 8 pawns for one side\n"},
      {"4k3/pppppppp/p7/8/8/8/8/4K3 b - -", "ERROR-- more than 8 pawns for one side\n"},
      {"4k3/8/8/8/8/QQQQQQQQ/QQQQQQQQ/4K3 b - -", "ERROR-- more than 16 pieces for one side\n"},
      {"P3k3/8/8/8/8/8/8/4K3 b - -", "ERROR-- pawn on the first or eighth rank\n"},
      {"4k3/8/8/8/8/8/8/p3K3 b - -", "ERROR-- pawn on the first or eighth rank\n"},
      {"4k3/8/8/8/8/8/8/4K3 b K -", "ERROR-- castling status does not match board position\n"},
      {"4k3/8/8/8/8/8/8/R3K3 b KQ -", "ERROR-- castling status does not match board position\n"},
      {"4k2r/8/8/8/8/8/8/4K3 b q -", "ERROR-- castling status does not match board position\n"},
      {"r3k3/8/8/8/8/8/8/4K3 b k -", "ERROR-- castling status does not match board position\n"},
      // rights with the king away from home would let the generator castle a king that is not there
      {"4k3/8/8/8/8/8/8/R4K1R b KQ -", "ERROR-- castling status does not match board position\n"},
      {"r2k3r/8/8/8/8/8/8/4K3 b kq -", "ERROR-- castling status does not match board position\n"},
      {"4k3/8/8/8/8/8/8/r3K3 b - -", "ERROR side not on move is in check!\n"},
      {"4k3/8/8/8/8/3n4/8/4K3 b - -", "ERROR side not on move is in check!\n"},
      {"4k3/3P4/8/8/8/8/8/4K3 w - -", "ERROR side not on move is in check!\n"},
  };
  std::string out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_EQ(Parse("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", &out), 1);
    block_->history_counters[1][777] = 99;
    block_->killer_moves[5][1] = 0x1234;
    block_->pv[0].pathl = 6;
    GameSnapshot before = Snapshot();
    int calls = hook_calls;
    EXPECT_EQ(Parse(c.fen, &out), 0);
    EXPECT_EQ(out, c.message);
    ExpectUnchanged(before);
    EXPECT_EQ(hook_calls, calls);
  }
}

TEST_F(FenSetUp, SideCastlingAndEnPassantWordsAreRead) {
  struct Case {
    const char* fen;
    const char* message;
    int side;
    int castle_white, castle_black, ep;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 white - -", "", WHITE, 0, 0, 0},
      {"4k3/8/8/8/8/8/8/4K3 black - -", "", BLACK, 0, 0, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w -KQ -", "", WHITE, 3, 0, 0},
      // letters are combined, not added: a repeated K is still only the short right
      {"r3k2r/8/8/8/8/8/8/R3K2R w KK -", "", WHITE, 1, 0, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w qkqk -", "", WHITE, 0, 3, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qq -", "", WHITE, 2, 2, 0},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - -x", "", WHITE, 0, 0, 0},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d4", "enpassant status is bad (must be on 3rd/6th rank only.\n", WHITE, 0, 0, 0},
  };
  std::string out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(Parse(c.fen, &out), 1);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(wtm, c.side);
    EXPECT_EQ(block_->ply_state[0].castle_white, c.castle_white);
    EXPECT_EQ(block_->ply_state[0].castle_black, c.castle_black);
    EXPECT_EQ(block_->ply_state[0].ep_square, c.ep);
    EXPECT_EQ(block_->position.hash_key, KeyOf(block_->position, block_->ply_state[0]));
    EXPECT_EQ(CountPositionInconsistencies(block_, 0), 0);
  }
}

// An en-passant square stays only when the double step can just have been played and a pawn of the
// side to move can take; a dropped square must not enter the key.
TEST_F(FenSetUp, EnPassantSquareIsKeptOnlyWhenPlausible) {
  const char* const bad = "enpassant status is bad (must be on 3rd/6th rank only.\n";
  struct Case {
    const char* fen;
    int ep;
    const char* message;
  };
  const Case cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", D6, ""},
      {"4k3/8/8/2Pp4/8/8/8/4K3 w - d6", D6, ""},
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3", E3, ""},
      {"4k3/8/8/8/6Pp/8/8/4K3 b - g3", G3, ""},
      // no capturer: after 1. e4 no Black pawn stands on d4 or f4
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 0, ""},
      {"4k3/8/8/3p4/8/8/8/4K3 w - d6", 0, ""},
      // a pawn on the far side of the board is no neighbour (a5 and h4 are not adjacent)
      {"4k3/8/8/p7/7P/8/8/4K3 w - a6", 0, ""},
      {"4k3/8/P7/7p/8/8/8/4K3 w - h6", 0, ""},
      // the rank must fit the side to move
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3", 0, bad},
      {"4k3/8/8/3pP3/8/8/8/4K3 b - d6", 0, bad},
      // the pawn that stepped, the passed square and the square it came from
      {"4k3/8/8/4P3/8/8/8/4K3 w - d6", 0, bad},
      {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6", 0, bad},
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6", 0, bad},
      {"4k3/8/8/8/8/8/8/4K3 w - a1", 0, bad},
  };
  std::string out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_EQ(Parse(c.fen, &out), 1);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(block_->ply_state[0].ep_square, c.ep);
    EXPECT_EQ(block_->position.hash_key, KeyOf(block_->position, block_->ply_state[0]));
  }
}

TEST_F(FenSetUp, PlacementReadsEveryRankInFull) {
  std::string out;
  ASSERT_EQ(Parse("r6k/1p6/2n5/3B4/4q3/5P2/6P1/K5R1 w - -", &out), 1);
  EXPECT_EQ(out, "");
  const struct {
    int square, code;
  } expected[] = {{A8, -ROOK}, {H8, -KING}, {B7, -PAWN}, {C6, -KNIGHT}, {D5, BISHOP},
                  {E4, -QUEEN}, {F3, PAWN},  {G2, PAWN},  {A1, KING},    {G1, ROOK}};
  for (const auto& e : expected) EXPECT_EQ(block_->position.board[e.square], e.code) << e.square;
  EXPECT_EQ(block_->position.TotalPieces, 10);
  // The form that ends every rank with '/' leaves out the empty squares at the end of a rank.
  BoardState full = block_->position;
  ASSERT_EQ(Parse("r6k/1p/2n/3B/4q/5P/6P/K5R/ w - -", &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(testsupport::SamePosition(full, block_->position));
  ASSERT_EQ(Parse("r6k/1p6/2n5/3B4/4q3/5P2/6P1/K5R1/ w - -", &out), 1);
  EXPECT_TRUE(testsupport::SamePosition(full, block_->position));
}

TEST_F(FenSetUp, MissingWordsAreHandledSafely) {
  std::string out;
  ASSERT_EQ(Parse("8/8/8/8/8/8/8/4K2k b - -", &out), 1);
  ASSERT_EQ(wtm, 0);
  // placement alone: White to move, no rights, no en-passant square
  EXPECT_EQ(Parse("r3k2r/8/8/8/8/8/8/R3K2R", &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(block_->ply_state[0].castle_white, 0);
  EXPECT_EQ(block_->ply_state[0].castle_black, 0);
  // no words at all: nothing to set up
  GameSnapshot before = Snapshot();
  testing::internal::CaptureStdout();
  EXPECT_EQ(ParseFenPosition(block_->ply_state[0], 0, nullptr, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR-- fewer than 8 squares on rank 8\n");
  ExpectUnchanged(before);
}

TEST_F(FenSetUp, FullSetUpResetsTheSearchHistoryAndKeepStateLeavesIt) {
  std::string out;
  block_->history_counters[1][777] = 5;
  block_->killer_moves[5][1] = 0x777;
  block_->pv[0].pathl = 7;
  block_->pv[0].path_iteration = 3;
  wtm = 0;
  int calls = hook_calls;
  ASSERT_EQ(Parse("4k3/8/8/8/8/8/8/4K3 w - -", &out, 1), 1);
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(block_->history_counters[1][777], 5u);
  EXPECT_EQ(block_->killer_moves[5][1], 0x777u);
  EXPECT_EQ(block_->pv[0].pathl, 7);
  EXPECT_EQ(hook_calls, calls);
  EXPECT_EQ(block_->repetition_count, 0);

  ASSERT_EQ(Parse("4k3/8/8/8/8/8/8/4K3 w - -", &out, 0), 1);
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(block_->history_counters[1][777], 0u);
  EXPECT_EQ(block_->killer_moves[5][1], 0u);
  EXPECT_EQ(block_->pv[0].pathl, 0);
  EXPECT_EQ(block_->pv[0].path_iteration, 0);
  EXPECT_EQ(hook_calls, calls + 1);
  EXPECT_EQ(last_hook_full, 1);
}

// With keep_state the side to move stays, but the text still describes the position: the check test
// looks at the side the text names, so a stored position with the side to move in check comes back
// whatever side was to move before.
TEST_F(FenSetUp, KeepStateTestsTheCheckForTheSideTheTextNames) {
  const std::string black_in_check = "4k3/8/8/8/8/8/8/4RK2 b - -";
  const std::string black_king_attacked = "4k3/8/8/8/8/8/8/4RK2 w - -";
  std::string out;
  for (int before : {0, 1}) {
    SCOPED_TRACE(before);
    wtm = before;
    EXPECT_EQ(Parse(black_in_check, &out, 1), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(wtm, before);
    EXPECT_EQ(block_->position.board[E1], ROOK);
    EXPECT_EQ(Parse(black_king_attacked, &out, 1), 0);
    EXPECT_EQ(out, "ERROR side not on move is in check!\n");
  }
}

TEST_F(FenSetUp, StoredInitialPositionReplacesTheStandardArray) {
  initial_position_text = "4k3/8/8/8/8/8/8/4K2R;w;K;-";
  wtm = 0;
  int calls = hook_calls;
  testing::internal::CaptureStdout();
  SetUpStartPosition(block_->ply_state[0]);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(block_->position.board[H1], ROOK);
  EXPECT_EQ(block_->position.TotalPieces, 3);
  EXPECT_EQ(block_->ply_state[0].castle_white, 1);
  EXPECT_EQ(wtm, 0);  // neither the side to move nor the evaluation margins are reset
  EXPECT_EQ(hook_calls, calls);
  EXPECT_EQ(initial_position_text, "4k3/8/8/8/8/8/8/4K2R;w;K;-");
}

// A stored text that fails must not bounce between the two set-ups: the standard array is placed
// and the text forgotten.
TEST_F(FenSetUp, FailingStoredTextFallsBackToTheStandardArrayOnce) {
  const char* const stored[] = {"4k3/8/8/8/8/8/8/4K3 w K -", "4k3/8/8/8/8/8/8/r3K3 b - -", "ppppppppp w - -",
                                ";;;"};
  for (const char* text : stored) {
    SCOPED_TRACE(text);
    std::string out;
    ASSERT_EQ(Parse("8/8/4k3/8/8/4K3/8/8 b - -", &out), 1);
    initial_position_text = text;
    testing::internal::CaptureStdout();
    SetUpStartPosition(block_->ply_state[0]);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR-- stored initial position refused, standard start position used\n"), std::string::npos);
    EXPECT_TRUE(initial_position_text.empty());
    EXPECT_EQ(wtm, 1);
    EXPECT_EQ(last_hook_full, 0);
    EXPECT_EQ(block_->position.TotalPieces, 32);
    EXPECT_EQ(block_->position.board[E1], KING);
    EXPECT_EQ(block_->ply_state[0].castle_white, 3);
    EXPECT_EQ(CountPositionInconsistencies(block_, 0), 0);
  }
}

TEST_F(FenSetUp, StandardSetUpCallsTheResetHooksWithoutFullReset) {
  int calls = hook_calls;
  SetUpStartPosition(block_->ply_state[0]);
  EXPECT_EQ(hook_calls, calls + 1);
  EXPECT_EQ(last_hook_full, 0);
}
