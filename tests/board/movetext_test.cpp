// Move text: reading algebraic and coordinate notation, writing short algebraic notation, and the
// round trip of the two over every legal move of several hundred positions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "board/board.h"
#include "output/output.h"
#include "search/records.h"
#include "support/board_support.h"

using namespace board;

namespace {

// Fixture that holds the game block and keeps the globals that steer reading and writing at known
// values. Read and San work at ply 0 for the side in wtm, so Set has to be called before them
// whenever a test needs its own position.
class MoveText : public ::testing::Test {
 protected:
  // display_mask, long_notation and the ponder count are globals shared with other tests in the
  // same program, so a test must not depend on what ran before it. The old mask is kept for
  // TearDown.
  void SetUp() override {
    block_ = testsupport::GameBlock();
    saved_mask_ = output::display_mask;
    output::display_mask = 0xcff;
    long_notation = 0;
    ponder_legal_count = 0;
  }
  // Runs even after a fatal assertion has ended a test early, so a test that was stopped with
  // long_notation at 1 cannot affect the next one.
  void TearDown() override {
    output::display_mask = saved_mask_;
    long_notation = 0;
    ponder_legal_count = 0;
  }
  void Set(const std::string& fen) { block_ = testsupport::SetFen(fen); }

  // Reads text for the side to move of the game position; the message goes to *output. Reading
  // must never change the position.
  Move Read(std::string& text, std::string* output, int use_ponder_list = 0) {
    // Both the position and the ply 0 state are copied before parsing. Parsing may try moves on
    // the board, and this is where a move not fully taken back would show.
    BoardState before = block_->position;
    PlyState state = block_->ply_state[0];
    // The capture has to end before the checks below, so that only the parser's own message
    // reaches *output.
    testing::internal::CaptureStdout();
    Move move = ParseMoveText(block_, text, 0, wtm, 0, use_ponder_list);
    *output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(testsupport::SamePosition(before, block_->position)) << text;
    EXPECT_EQ(std::memcmp(&state, &block_->ply_state[0], sizeof(PlyState)), 0) << text;
    return move;
  }
  // Overload for literals and constants. The parser may shorten its argument, so it gets a copy;
  // being a modifiable string, the copy selects the other overload and there is no recursion.
  // Tests that want to see the shortened text pass their own string instead.
  Move Read(const std::string& text, std::string* output = nullptr, int use_ponder_list = 0) {
    std::string copy = text, ignored;
    return Read(copy, output ? output : &ignored, use_ponder_list);
  }
  std::string San(Move move) { return FormatMoveSan(block_, move, 0, wtm); }

  search::SearchBlock* block_ = nullptr;
  std::uint32_t saved_mask_ = 0;
};

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

}  // namespace

TEST_F(MoveText, SpellingsOfTheSameMove) {
  struct Case {
    const char* fen;
    const char* text;
    Move move;
  };
  // Expected moves are compared whole, so the captured piece and promotion have to match as well
  // as the squares. A capture such as bxc3 therefore names KNIGHT as the fourth argument.
  const Move e2e4 = MakeMove(E2, E4, PAWN), g1f3 = MakeMove(G1, F3, KNIGHT);
  const char* const open_game = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -";
  const char* const pawn_captures = "4k3/8/8/8/8/2n5/1P1P4/4K3 w - -";
  const Case cases[] = {
      {start_fen, "e4", e2e4},
      {start_fen, "e2e4", e2e4},
      {start_fen, "Pe4", e2e4},
      {start_fen, "pe4", e2e4},
      {start_fen, "e2-e4", e2e4},  // read as algebraic: to e4, from file e
      {start_fen, "e4!!", e2e4},
      {start_fen, "e2e4 ", e2e4},
      {start_fen, "Nf3", g1f3},
      {start_fen, "nf3", g1f3},
      {start_fen, "Ngf3", g1f3},
      {start_fen, "N1f3", g1f3},
      {start_fen, "Ng1f3", g1f3},
      {start_fen, "Ng1-f3", g1f3},
      {start_fen, "g1f3", g1f3},
      {start_fen, "Nf3#", g1f3},
      // two b's at the start are the bishop; one b alone is the file
      {open_game, "bb5", MakeMove(F1, B5, BISHOP)},
      {open_game, "Bb5", MakeMove(F1, B5, BISHOP)},
      {open_game, "b4", MakeMove(B2, B4, PAWN)},
      {open_game, "Ke2", MakeMove(E1, E2, KING)},
      {pawn_captures, "bxc3", MakeMove(B2, C3, PAWN, KNIGHT)},
      {pawn_captures, "dxc3", MakeMove(D2, C3, PAWN, KNIGHT)},
      {pawn_captures, "b2xc3", MakeMove(B2, C3, PAWN, KNIGHT)},
      {pawn_captures, "bc3", MakeMove(B2, C3, PAWN, KNIGHT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " : " + c.text);
    Set(c.fen);
    std::string out;
    // An accepted spelling returns the move and prints nothing.
    EXPECT_EQ(Read(c.text, &out), c.move);
    EXPECT_EQ(out, "");
  }
}

TEST_F(MoveText, TextIsCutAtMarksInTheCallersString) {
  Set(start_fen);
  std::string out;
  // The string is passed by reference and loses everything from the first ! or ? on, so a caller
  // sees "Nf3" afterwards.
  std::string text = "Nf3!?";
  EXPECT_EQ(Read(text, &out), MakeMove(G1, F3, KNIGHT));
  EXPECT_EQ(text, "Nf3");
  text = "e4?!";
  EXPECT_EQ(Read(text, &out), MakeMove(E2, E4, PAWN));
  EXPECT_EQ(text, "e4");
  // nothing left: no move and no message
  for (const char* empty : {"", "!", "?", "!?"}) {
    text = empty;
    EXPECT_EQ(Read(text, &out), 0u);
    EXPECT_EQ(out, "");
  }
}

// Two kinds of refusal are told apart: no legal move fits, or more than one does. In both cases 0
// is returned and the message repeats the text as typed.
TEST_F(MoveText, RefusalsAndTheirMessages) {
  struct Case {
    const char* fen;
    const char* text;
    const char* message;
  };
  const char* const two_knights = "4k3/8/8/8/8/5N2/8/1N2K3 w - -";
  const char* const open_game = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -";
  // Some of these texts fail on a claim they make, not on the squares. Nxd2 says there is a
  // capture on an empty square, and Qh5+ says there is a check although the pawn on f7 blocks the
  // queen. The algebraic e8 fits four promotions and is ambiguous, whereas the coordinate form
  // e7e8 without a letter is simply illegal.
  const Case cases[] = {
      {two_knights, "Nd2", "Illegal move (ambiguous): Nd2\n"},
      {two_knights, "Nd3", "Illegal move: Nd3\n"},
      {two_knights, "Nxd2", "Illegal move: Nxd2\n"},
      {"k7/4P3/8/8/8/8/8/4K3 w - -", "e8", "Illegal move (ambiguous): e8\n"},
      {"k7/4P3/8/8/8/8/8/4K3 w - -", "e7e8", "Illegal move: e7e8\n"},
      {"k7/4P3/8/8/8/8/8/4K3 w - -", "e8=N+", "Illegal move: e8=N+\n"},
      {open_game, "Qh5+", "Illegal move: Qh5+\n"},
      {open_game, "Ke3", "Illegal move: Ke3\n"},
      {open_game, "Nz3", "Illegal move: Nz3\n"},
      {open_game, "Zebra", "Illegal move: Zebra\n"},
      {open_game, "O-O", "Illegal move: O-O\n"},
      {open_game, "e1g1", "Illegal move: e1g1\n"},
      {"4k3/8/8/8/8/2n5/1P1P4/4K3 w - -", "xc3", "Illegal move (ambiguous): xc3\n"},
      // a pinned piece may not move
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "Nc3", "Illegal move: Nc3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " : " + c.text);
    Set(c.fen);
    std::string out;
    EXPECT_EQ(Read(c.text, &out), 0u);
    EXPECT_EQ(out, c.message);
  }
  // silence suppresses the message but not the refusal
  Set(two_knights);
  std::string text = "Nd2";
  testing::internal::CaptureStdout();
  // The fifth argument asks for silence; the ambiguous text still returns 0.
  EXPECT_EQ(ParseMoveText(block_, text, 0, WHITE, 1, 0), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The writer tries the file of the from square first, then the rank, then the whole square, and
// stops at the first form that singles out the move. The reader accepts either hint: Nbd2 and N1d2
// both name the knight on b1.
TEST_F(MoveText, DisambiguationIsReadAndWritten) {
  Set("4k3/8/8/8/8/5N2/8/1N2K3 w - -");
  const Move b1d2 = MakeMove(B1, D2, KNIGHT), f3d2 = MakeMove(F3, D2, KNIGHT);
  EXPECT_EQ(Read("Nbd2"), b1d2);
  EXPECT_EQ(Read("N1d2"), b1d2);
  EXPECT_EQ(Read("Nfd2"), f3d2);
  EXPECT_EQ(Read("N3d2"), f3d2);
  EXPECT_EQ(San(b1d2), "Nbd2");
  EXPECT_EQ(San(f3d2), "Nfd2");
  // The knight on b1 cannot reach e5, so no hint is written.
  EXPECT_EQ(San(MakeMove(F3, E5, KNIGHT)), "Ne5");
  // same file: the rank tells them apart
  Set("4k3/8/8/R7/8/8/8/R3K3 w - -");
  EXPECT_EQ(San(MakeMove(A5, A3, ROOK)), "R5a3");
  EXPECT_EQ(San(MakeMove(A1, A3, ROOK)), "R1a3");
  EXPECT_EQ(Read("R5a3"), MakeMove(A5, A3, ROOK));
  // neither file nor rank alone is enough: the whole from square
  Set("4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -");
  // The queen on a1 shares its file with a3 and its rank with c1, so it needs both. The one on a3
  // is alone on rank 3 and the one on c1 alone on file c.
  EXPECT_EQ(San(MakeMove(A1, C3, QUEEN)), "Qa1c3");
  EXPECT_EQ(San(MakeMove(A3, C3, QUEEN)), "Q3c3");
  EXPECT_EQ(San(MakeMove(C1, C3, QUEEN)), "Qcc3");
  EXPECT_EQ(Read("Qa1c3"), MakeMove(A1, C3, QUEEN));
  std::string out;
  // The file still leaves a1 and a3, so this is ambiguous, not illegal.
  EXPECT_EQ(Read("Qac3", &out), 0u);
  EXPECT_EQ(out, "Illegal move (ambiguous): Qac3\n");
}

// The letter may be in either case, and the equals sign is optional in coordinate form. From e8
// the queen attacks the king on a8 along the rank and the knight does not, hence the mark on only
// one of the written forms.
TEST_F(MoveText, PromotionsNeedAPieceLetter) {
  Set("k7/4P3/8/8/8/8/8/4K3 w - -");
  const Move queen = MakeMove(E7, E8, PAWN, 0, QUEEN), knight = MakeMove(E7, E8, PAWN, 0, KNIGHT);
  EXPECT_EQ(Read("e8=Q"), queen);
  EXPECT_EQ(Read("e8=q"), queen);
  EXPECT_EQ(Read("e8=Q+"), queen);
  EXPECT_EQ(Read("e8=N"), knight);
  EXPECT_EQ(Read("e7e8q"), queen);
  EXPECT_EQ(Read("e7e8Q"), queen);
  EXPECT_EQ(Read("e7e8=Q"), queen);
  EXPECT_EQ(Read("e7e8n"), knight);
  EXPECT_EQ(Read("e7e8r"), MakeMove(E7, E8, PAWN, 0, ROOK));
  EXPECT_EQ(Read("e7e8b"), MakeMove(E7, E8, PAWN, 0, BISHOP));
  EXPECT_EQ(San(queen), "e8=Q+");
  EXPECT_EQ(San(knight), "e8=N");

  // Whatever stands where the letter belongs must be a piece letter: control characters, the end
  // of the text and check marks are refused, never looked up.
  const std::string refused[] = {"e8=\r",  "e8=+",   "e8=",    "e8=X",  "e8= ",   "e8=#",
                                 std::string("e8=\0", 4), "e8=K", "e8=P", "e7e8\r", "e7e8+",  "e7e8=",
                                 "e7e8=x", "e7e8=+", std::string("e7e8\0", 5), std::string("e7e8=\0", 6),
                                 "e7e8k",  "e7e8\xff", "e8=\x80", "e7e8 q"};
  for (const std::string& text : refused) {
    SCOPED_TRACE(testing::PrintToString(text));
    std::string out;
    EXPECT_EQ(Read(text, &out), 0u);
    // The message ends at a zero byte, so the expected text is cut there by going through c_str().
    EXPECT_EQ(out, "Illegal move: " + std::string(text.c_str()) + "\n");
  }
}

TEST_F(MoveText, CheckAndMateMarks) {
  // 1. e4 f6: the queen check
  Set("rnbqkbnr/ppppp1pp/5p2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -");
  const Move qh5 = MakeMove(D1, H5, QUEEN);
  EXPECT_EQ(Read("Qh5+"), qh5);
  EXPECT_EQ(Read("Qh5"), qh5);
  EXPECT_EQ(San(qh5), "Qh5+");
  // 1. f3 e5 2. g4: the mate
  Set("rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -");
  const Move qh4 = MakeMove(D8, H4, QUEEN);
  EXPECT_EQ(Read("Qh4#"), qh4);
  // Mate is also check, so a plus sign is accepted for it when reading; the writer still chooses
  // #.
  EXPECT_EQ(Read("Qh4+"), qh4);
  EXPECT_EQ(San(qh4), "Qh4#");
  EXPECT_EQ(San(MakeMove(D8, E7, QUEEN)), "Qe7");
  // back-rank mate by a rook, and a check that can be answered
  Set("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -");
  // The king's own pawns on f7, g7 and h7 shut it in. In the next position f7 is empty, the king
  // can step there, and the mark becomes +.
  EXPECT_EQ(San(MakeMove(A1, A8, ROOK)), "Ra8#");
  Set("6k1/6pp/8/8/8/8/5PPP/R5K1 w - -");
  EXPECT_EQ(San(MakeMove(A1, A8, ROOK)), "Ra8+");
  // Move 0 stands for no move and is written as a word.
  EXPECT_EQ(San(0), "null");
}

TEST_F(MoveText, CastlingInEveryWriting) {
  Set("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  // The letter O in either case and the digit zero are all accepted, with or without a mark, and
  // so is the king's coordinate move.
  for (const char* text : {"O-O", "o-o", "0-0", "O-O+", "0-0#", "e1g1"}) EXPECT_EQ(Read(text), WHITE_CASTLE_SHORT) << text;
  for (const char* text : {"O-O-O", "o-o-o", "0-0-0", "O-O-O+", "e1c1"}) EXPECT_EQ(Read(text), WHITE_CASTLE_LONG) << text;
  EXPECT_EQ(San(WHITE_CASTLE_SHORT), "O-O");
  EXPECT_EQ(San(WHITE_CASTLE_LONG), "O-O-O");
  long_notation = 1;
  // Long notation leaves castling words as they are.
  EXPECT_EQ(San(WHITE_CASTLE_SHORT), "O-O");
  long_notation = 0;
  Set("r3k2r/8/8/8/8/8/8/R3K2R b KQkq -");
  for (const char* text : {"O-O", "o-o", "0-0"}) EXPECT_EQ(Read(text), BLACK_CASTLE_SHORT) << text;
  for (const char* text : {"O-O-O", "o-o-o", "0-0-0"}) EXPECT_EQ(Read(text), BLACK_CASTLE_LONG) << text;
  EXPECT_EQ(San(BLACK_CASTLE_LONG), "O-O-O");
  // a castling word is only castling: no rights, no move
  Set("r3k2r/8/8/8/8/8/8/R3K2R w - -");
  std::string out;
  // Both rooks and the king stand at home with nothing between them, so the missing right is the
  // only thing that stops this castling.
  EXPECT_EQ(Read("O-O", &out), 0u);
  EXPECT_EQ(out, "Illegal move: O-O\n");
}

TEST_F(MoveText, LongNotationWritesTheFromSquare) {
  long_notation = 1;
  Set(start_fen);
  EXPECT_EQ(San(MakeMove(G1, F3, KNIGHT)), "Ng1f3");
  EXPECT_EQ(San(MakeMove(E2, E4, PAWN)), "e2e4");
  Set("3rk3/4P3/8/8/8/8/8/4K3 w - -");
  const Move promote_capture = MakeMove(E7, D8, PAWN, ROOK, QUEEN);
  // Long form puts the from square before the x; the short form below keeps only the file for a
  // pawn capture.
  EXPECT_EQ(San(promote_capture), "e7xd8=Q+");
  EXPECT_EQ(Read("e7xd8=Q"), promote_capture);
  long_notation = 0;
  EXPECT_EQ(San(promote_capture), "exd8=Q+");
}

// The working copy holds 131 characters; a longer text is refused whole, whatever it begins with.
TEST_F(MoveText, OverlongTextIsRefused) {
  Set(start_fen);
  // One letter, 128 times g and the two characters of f3 make 131. The repeated g names the from
  // file again and again, so the text still reads as Ngf3. One more g makes 132 and the whole text
  // is refused, not cut to fit.
  const std::string fits = "N" + std::string(128, 'g') + "f3";
  ASSERT_EQ(fits.size(), 131u);
  EXPECT_EQ(Read(fits), MakeMove(G1, F3, KNIGHT));
  const std::string too_long = "N" + std::string(129, 'g') + "f3";
  std::string out;
  EXPECT_EQ(Read(too_long, &out), 0u);
  EXPECT_EQ(out, "Illegal move: " + too_long + "\n");
  // A text far beyond the limit checks that the length is tested before copying.
  EXPECT_EQ(Read(std::string(100000, 'x'), &out), 0u);
}

TEST_F(MoveText, PonderListReplacesTheGeneratedMoves) {
  Set(start_fen);
  // With use_ponder_list set, the candidates are the first ponder_legal_count entries of this
  // array instead of generated moves. That is why d4 is refused here although it is legal on the
  // board, and accepted again with the flag at 0.
  ponder_legal_moves[0] = MakeMove(E2, E4, PAWN);
  ponder_legal_moves[1] = MakeMove(G1, F3, KNIGHT);
  ponder_legal_count = 2;
  std::string out;
  EXPECT_EQ(Read("e4", &out, 1), MakeMove(E2, E4, PAWN));
  EXPECT_EQ(Read("g1f3", &out, 1), MakeMove(G1, F3, KNIGHT));
  EXPECT_EQ(Read("d4", &out, 1), 0u);
  EXPECT_EQ(out, "Illegal move: d4\n");
  EXPECT_EQ(Read("d2d4", &out, 1), 0u);
  EXPECT_EQ(Read("d4", &out, 0), MakeMove(D2, D4, PAWN));
}

// Returns the piece type of the move the text names, or 0 if it names no legal move, and prints
// nothing in either case. The side argument decides who moves, not wtm: Nf6 gives 0 for White and
// KNIGHT for Black in the same position.
TEST_F(MoveText, ParsedMovePieceIsSilent) {
  Set(start_fen);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ParsedMovePiece(block_, "Nf3", 0, WHITE), KNIGHT);
  EXPECT_EQ(ParsedMovePiece(block_, "e4", 0, WHITE), PAWN);
  EXPECT_EQ(ParsedMovePiece(block_, "b1c3", 0, WHITE), KNIGHT);
  EXPECT_EQ(ParsedMovePiece(block_, "Ke2", 0, WHITE), 0);
  EXPECT_EQ(ParsedMovePiece(block_, "Nf6", 0, WHITE), 0);
  EXPECT_EQ(ParsedMovePiece(block_, "Nf6", 0, BLACK), KNIGHT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Every legal move of several hundred positions, reached by seeded random walks from positions rich
// in castling, en passant, promotions, disambiguation and mates: the short form reads back as the
// move, is the shortest form that does, carries the right check mark, and the coordinate and long
// forms read back too.
TEST_F(MoveText, EveryLegalMoveRoundTripsThroughItsText) {
  const char* const starts[] = {
      start_fen,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
      "4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -",
      "8/PPPk4/8/8/8/8/4pppK/8 w - -",
      "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -",
      "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",
      "4k3/8/8/R7/8/8/8/R3K3 w - -",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
  };
  // The seed is fixed so that a failure can be repeated with the same library. The generator is
  // not reset between rounds, so the three rounds walk on from the same starts with different
  // draws.
  std::mt19937 rng(20240611u);
  int positions = 0, moves_checked = 0;
  // These counters show at the end that each special case was really met.
  int file_disambiguated = 0, rank_disambiguated = 0, square_disambiguated = 0;
  int promotions = 0, castlings = 0, en_passants = 0, checks = 0, mates = 0, pawn_captures = 0;

  for (int round = 0; round < 3; round++) {
    for (const char* fen : starts) {
      Set(fen);
      for (int step = 0; step < 24; step++) {
        Move legal[search::MOVES_PER_PLY];
        const int side = wtm;
        const int count = testsupport::LegalMoves(block_, 0, side, legal);
        // Mate or stalemate ends this walk; the next start position follows.
        if (count == 0) break;
        positions++;
        const BoardState before = block_->position;
        for (int i = 0; i < count; i++) {
          const Move move = legal[i];
          SCOPED_TRACE(std::string(fen) + " step " + std::to_string(step) + " move " + std::to_string(move));
          moves_checked++;

          // the check mark the position calls for
          ApplyMove(move, block_, 0, side);
          const bool gives_check = KingInCheck(block_, side ^ 1);
          Move replies[search::MOVES_PER_PLY];
          // Replies are generated at ply 1, where ApplyMove left the new state. No reply without
          // check is stalemate and gets no mark, which is why gives_check comes first.
          const bool mate = gives_check && testsupport::LegalMoves(block_, 1, side ^ 1, replies) == 0;
          // The move is taken back before any text is made, since writing and reading both work
          // from the position before the move.
          RetractMove(move, block_, 0, side);

          const std::string san = FormatMoveSan(block_, move, 0, side);
          ASSERT_FALSE(san.empty());
          const char mark = san.back();
          EXPECT_EQ(mark == '#', mate) << san;
          EXPECT_EQ(mark == '+', gives_check && !mate) << san;
          checks += mark == '+';
          mates += mark == '#';
          std::string trial = san;
          ASSERT_EQ(ParseMoveText(block_, trial, 0, side, 1, 0), move) << san;

          // the disambiguation used is the least that reads back
          const std::string bare = (mark == '+' || mark == '#') ? san.substr(0, san.size() - 1) : san;
          const int piece = Piece(move);
          // An ordinary king step changes the square number by 1, 7, 8 or 9, so a difference of 2
          // can only be castling.
          const bool castle = piece == KING && (From(move) - To(move) == 2 || To(move) - From(move) == 2);
          if (castle) {
            castlings++;
            // Going to a higher square is the short side for both colours, as in e1 to g1 or e8 to
            // g8.
            EXPECT_EQ(bare, To(move) > From(move) ? "O-O" : "O-O-O");
          } else if (piece != PAWN) {
            std::string target = Captured(move) ? "x" : "";
            target += static_cast<char>('a' + FileOf(To(move)));
            target += static_cast<char>('1' + RankOf(To(move)));
            // Fatal, because the lengths are unsigned: with a shorter text the subtractions below
            // would wrap around.
            ASSERT_GE(bare.size(), 1 + target.size()) << san;
            ASSERT_EQ(bare.substr(bare.size() - target.size()), target) << san;
            // What is left between the piece letter and the target is the hint. For "Nbxd2" the
            // target is "xd2", so the length is 5 - 1 - 3 = 1 and the hint is "b".
            const std::string between = bare.substr(1, bare.size() - 1 - target.size());
            const std::string letter = bare.substr(0, 1);
            EXPECT_EQ(letter[0], piece_letters[piece]) << san;
            // True only if the text reads as exactly this move. The parser gets a copy because it
            // may shorten its argument.
            auto reads = [&](const std::string& text) {
              std::string copy = text;
              return ParseMoveText(block_, copy, 0, side, 1, 0) == move;
            };
            // A hint is justified only if every form tried before it fails. A file has to beat the
            // bare form, a rank also the file form, and a full square the bare form and both
            // single hints.
            if (between.size() == 1 && between[0] >= 'a' && between[0] <= 'h') {
              file_disambiguated++;
              EXPECT_FALSE(reads(letter + target)) << san;
            } else if (between.size() == 1) {
              rank_disambiguated++;
              EXPECT_FALSE(reads(letter + target)) << san;
              EXPECT_FALSE(reads(letter + std::string(1, static_cast<char>('a' + FileOf(From(move)))) + target)) << san;
            } else if (between.size() == 2) {
              square_disambiguated++;
              EXPECT_FALSE(reads(letter + target)) << san;
              EXPECT_FALSE(reads(letter + between.substr(0, 1) + target)) << san;
              EXPECT_FALSE(reads(letter + between.substr(1, 1) + target)) << san;
            } else {
              EXPECT_TRUE(between.empty()) << san;
            }
          } else {
            if (Captured(move)) {
              pawn_captures++;
              EXPECT_EQ(bare[0], 'a' + FileOf(From(move))) << san;
              EXPECT_EQ(bare[1], 'x') << san;
            }
            // In en passant the captured pawn is not on the target square, so that square is empty
            // before the move. The board is still in that state here.
            if (Captured(move) == PAWN && block_->position.board[To(move)] == 0) en_passants++;
          }
          if (Promote(move)) promotions++;

          // coordinate forms
          std::string coordinate;
          coordinate += static_cast<char>('a' + FileOf(From(move)));
          coordinate += static_cast<char>('1' + RankOf(From(move)));
          coordinate += static_cast<char>('a' + FileOf(To(move)));
          coordinate += static_cast<char>('1' + RankOf(To(move)));
          // Coordinate promotions are tried in both writings, for example "e7e8q" and "e7e8=Q".
          std::string with_equals = coordinate;
          if (Promote(move)) {
            coordinate += static_cast<char>(piece_letters[Promote(move)] - 'A' + 'a');
            with_equals += '=';
            with_equals += piece_letters[Promote(move)];
          }
          trial = coordinate;
          EXPECT_EQ(ParseMoveText(block_, trial, 0, side, 1, 0), move) << coordinate;
          trial = with_equals;
          EXPECT_EQ(ParseMoveText(block_, trial, 0, side, 1, 0), move) << with_equals;

          // long form
          long_notation = 1;
          // The global is switched only around this one call, so the reads that follow run in the
          // usual short mode.
          const std::string long_text = FormatMoveSan(block_, move, 0, side);
          long_notation = 0;
          if (!castle) {
            // The first two characters of the coordinate text are the from square, which long form
            // must contain.
            EXPECT_NE(long_text.find(coordinate.substr(0, 2)), std::string::npos) << long_text;
          }
          // a coordinate text takes nothing after the squares but a promotion letter, so the mark
          // is left off ("e5e6+" is no coordinate move)
          trial = long_text;
          if (trial.back() == '+' || trial.back() == '#') trial.pop_back();
          EXPECT_EQ(ParseMoveText(block_, trial, 0, side, 1, 0), move) << long_text;
        }
        // One check after the whole list covers every apply, retract, read and write done at this
        // step.
        ASSERT_TRUE(testsupport::SamePosition(before, block_->position));
        PlayGameMove(block_, legal[rng() % count], side);
        // The side for the next step is read from wtm, so it is switched here after the game move.
        wtm = side ^ 1;
      }
    }
  }
  // With 11 starts, 3 rounds and 24 steps there can be at most 792 positions, fewer when walks end
  // early. Without these lower limits the test could pass although a branch above was never
  // entered.
  EXPECT_GE(positions, 300);
  EXPECT_GT(moves_checked, 5000);
  EXPECT_GT(file_disambiguated, 0);
  EXPECT_GT(rank_disambiguated, 0);
  EXPECT_GT(square_disambiguated, 0);
  EXPECT_GT(promotions, 0);
  EXPECT_GT(castlings, 0);
  EXPECT_GT(en_passants, 0);
  EXPECT_GT(pawn_captures, 0);
  EXPECT_GT(checks, 0);
  EXPECT_GT(mates, 0);
}

namespace {

// What the console calls a move that it then checks for legality, and what it calls no move at
// all, whatever the position.
TEST(MoveTextShape, WordsOfTheFormOfAMoveAndWordsOfNoMove) {
  // A plain TEST with its own suite name, since one suite cannot mix fixtures. No position is set
  // up: LooksLikeMoveText judges the form of a word only, so Nf9 and e9 pass although the board
  // has no rank 9, while e8= and e8=X fail for lack of a promotion letter.
  const struct {
    const char* text;
    bool move;
  } cases[] = {
      {"e4", true},      {"e2e4", true},    {"e2-e4", true},   {"Nf3", true},    {"Nbd7", true},
      {"R1a3", true},    {"exd5", true},    {"bxc3", true},    {"bb5", true},    {"e8=Q", true},
      {"e7e8q", true},   {"Qh4xe1+", true}, {"Qh7#", true},    {"O-O", true},    {"0-0-0+", true},
      {"Nf3!?", true},   {"Nf9", true},     {"e9", true},      {"abc", true},    {"foo", false},
      {"xyzzy", false},  {"hello", false},  {"12345", false},  {"e8=", false},   {"e8=X", false},
      {"Nf3=QQ", false}, {"", false},       {"+", false},      {"=Q", false},    {"Zf3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(board::LooksLikeMoveText(c.text), c.move) << c.text;
}

}  // namespace
