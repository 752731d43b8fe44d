// The position consistency check: a sound position passes silently, and each kind of corruption is
// reported with its own message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "output/output.h"
#include "search/records.h"
#include "support/board_support.h"

using namespace board;

namespace {

// Square 0 (a1) is the highest bit and square 63 (h8) the lowest, so e4, square 28, is bit 35. The
// argument must lie in 0 to 63. With the rotated sets the tests pass a plain index, 30, since
// flipping one bit there is enough to break the set.
Bitboard Bit(int square) { return Bitboard{1} << (63 - square); }

// The expected numbers of the corruption table follow from this position: 32 men, and for each
// side 31 piece points (two knights and two bishops at 3, two rooks at 5, a queen at 9), 4 minors,
// 8 pawns and 4 majors, where a queen counts as two.
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The tests call SetFen, ignore its result and go on with block_, so they depend on GameBlock and
// SetFen giving the same block. Nothing restores that block afterwards; a test must set up its own
// position before it checks anything.
class Consistency : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = testsupport::GameBlock();
    saved_mask_ = output::display_mask;
    // A fixed mask for each test, whatever an earlier test left behind; TearDown puts the old
    // value back.
    output::display_mask = 0xcff;
  }
  void TearDown() override { output::display_mask = saved_mask_; }

  // The ERROR lines the check prints, and its count of failures.
  std::vector<std::string> ErrorLines(int* failures) {
    // The capture has to begin before the check runs, and fetching the text ends it, so the count
    // goes out through the pointer and the lines are the result.
    testing::internal::CaptureStdout();
    *failures = CountPositionInconsistencies(block_, 1);
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    // rfind with start 0 matches only at the beginning of a line, so both "ERROR " and "ERROR!"
    // are kept and other text of the report is dropped. The order of printing is preserved, and
    // the callers compare it.
    for (std::string line; std::getline(in, line);)
      if (line.rfind("ERROR", 0) == 0) lines.push_back(line);
    return lines;
  }

  search::SearchBlock* block_ = nullptr;
  std::uint32_t saved_mask_ = 0;
};

}  // namespace

TEST_F(Consistency, SoundPositionsPassSilently) {
  const char* const fens[] = {
      start_fen,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
      "4k3/8/8/8/8/8/8/4K3 b - -",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    testsupport::SetFen(fen);
    testing::internal::CaptureStdout();
    // The capture spans both calls. The second would end the test program if it found a failure,
    // so the plain count comes first.
    EXPECT_EQ(CountPositionInconsistencies(block_, 1), 0);
    CheckPositionConsistency(block_, 0, "Main(1)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  // after castling in the game the rights byte is 0; inside a line it is minus the ply: both mean
  // no rights, and the key has both castle keys in
  testsupport::SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  PlayGameMove(block_, WHITE_CASTLE_SHORT, WHITE);
  EXPECT_EQ(CountPositionInconsistencies(block_, 0), 0);
  // Taken as bits, -3 has its lowest bit set, which would read as a short castling right. The key
  // still holds both castle keys from the castling move, so the count stays 0 only if a negative
  // byte is treated as no rights at all.
  block_->ply_state[0].castle_white = -3;
  EXPECT_EQ(CountPositionInconsistencies(block_, 0), 0);
}

TEST_F(Consistency, EachCorruptionIsReportedWithItsMessage) {
  struct Case {
    const char* name;
    // Gets the game position and the state of ply 0 by reference and damages them in place.
    std::function<void(BoardState&, PlyState&)> corrupt;
    std::vector<std::string> lines;
  };
  // Read from the table so that the expected text follows a change of the piece values.
  const std::string bishop_value = std::to_string(material_value[BISHOP]);
  // The lines stand in the order they are printed. In a board message the two numbers use
  // different numberings: the first is the raw board code (knight 2, king 3, rook 6, queen 7), the
  // second numbers the sets (bishop 3, rook 4, queen 5, king 6). The expectations also show what
  // is compared with what: the hash key and rotated sets follow the board array, so a knight on
  // the board only upsets them, while material and counts follow the piece sets, so a bishop in
  // the set only leaves the key sound.
  const std::vector<Case> cases = {
      {"hash key", [](BoardState& p, PlyState&) { p.hash_key ^= 1; }, {"ERROR!  hash_key is bad."}},
      {"pawn key", [](BoardState& p, PlyState&) { p.pawn_hash_key ^= 1; }, {"ERROR!  pawn_hash_key is bad."}},
      {"en-passant square without its key", [](BoardState&, PlyState& s) { s.ep_square = E3; },
       {"ERROR!  hash_key is bad."}},
      {"right dropped without its key", [](BoardState&, PlyState& s) { s.castle_white = 1; },
       {"ERROR!  hash_key is bad."}},
      {"white occupied", [](BoardState& p, PlyState&) { p.white_occupied |= Bit(E4); },
       {"ERROR white occupied squares is bad!", "ERROR!  TotalPieces is wrong, correct=33  bad=32"}},
      {"black occupied without its king", [](BoardState& p, PlyState&) { p.black_occupied &= ~Bit(E8); },
       {"ERROR black occupied squares is bad!", "ERROR!  board[60]=-3, should be 0",
        "ERROR!  TotalPieces is wrong, correct=31  bad=32"}},
      {"rotated left 90", [](BoardState& p, PlyState&) { p.occupied_rot_l90 ^= Bit(30); },
       {"ERROR occupied squares (rotated left 90) is bad!"}},
      {"rotated left 45", [](BoardState& p, PlyState&) { p.occupied_rot_l45 ^= Bit(30); },
       {"ERROR occupied squares (rotated left 45) is bad!"}},
      {"rotated right 45", [](BoardState& p, PlyState&) { p.occupied_rot_r45 ^= Bit(30); },
       {"ERROR occupied squares (rotated right 45) is bad!"}},
      {"bishops_queens", [](BoardState& p, PlyState&) { p.bishops_queens ^= Bit(E4); },
       {"ERROR bishops_queens is bad!"}},
      {"rooks_queens", [](BoardState& p, PlyState&) { p.rooks_queens &= ~Bit(A1); }, {"ERROR rooks_queens is bad!"}},
      {"material", [](BoardState& p, PlyState&) { p.material_evaluation = 7; },
       {"ERROR  material_evaluation is wrong, good=0, bad=7"}},
      {"white_pieces", [](BoardState& p, PlyState&) { p.white_pieces = 30; },
       {"ERROR  white_pieces is wrong, good=31, bad=30"}},
      {"white_minors", [](BoardState& p, PlyState&) { p.white_minors = 3; },
       {"ERROR  white_minors is wrong, good=4, bad=3"}},
      {"white_majors", [](BoardState& p, PlyState&) { p.white_majors = 5; },
       {"ERROR  white_majors is wrong, good=4, bad=5"}},
      {"white_pawns", [](BoardState& p, PlyState&) { p.white_pawns = 0; },
       {"ERROR  white_pawns is wrong, good=8, bad=0"}},
      {"black_pieces", [](BoardState& p, PlyState&) { p.black_pieces = 32; },
       {"ERROR  black_pieces is wrong, good=31, bad=32"}},
      {"black_minors", [](BoardState& p, PlyState&) { p.black_minors = 0; },
       {"ERROR  black_minors is wrong, good=4, bad=0"}},
      {"black_majors", [](BoardState& p, PlyState&) { p.black_majors = 2; },
       {"ERROR  black_majors is wrong, good=4, bad=2"}},
      {"black_pawns", [](BoardState& p, PlyState&) { p.black_pawns = 7; },
       {"ERROR  black_pawns is wrong, good=8, bad=7"}},
      {"TotalPieces", [](BoardState& p, PlyState&) { p.TotalPieces = 31; },
       {"ERROR!  TotalPieces is wrong, correct=32  bad=31"}},
      {"a knight on the board only",
       [](BoardState& p, PlyState&) { p.board[E4] = KNIGHT; },
       {"ERROR occupied squares (rotated left 90) is bad!", "ERROR occupied squares (rotated left 45) is bad!",
        "ERROR occupied squares (rotated right 45) is bad!", "ERROR!  w_knight/board[28] don't agree!",
        "ERROR!  board[28]=2, should be 0", "ERROR!  hash_key is bad."}},
      {"the king's square emptied on the board",
       [](BoardState& p, PlyState&) { p.board[E1] = 0; },
       {"ERROR occupied squares (rotated left 90) is bad!", "ERROR occupied squares (rotated left 45) is bad!",
        "ERROR occupied squares (rotated right 45) is bad!", "ERROR!  board[4]=0, should be 6",
        "ERROR!  hash_key is bad."}},
      {"a queen written as a rook",
       [](BoardState& p, PlyState&) { p.board[D8] = -ROOK; },
       {"ERROR!  board[59]=-6, should be -5", "ERROR!  b_rook/board[59] don't agree!", "ERROR!  hash_key is bad."}},
      {"a bishop in the set only",
       [](BoardState& p, PlyState&) { p.w_bishop |= Bit(E4); },
       {"ERROR white occupied squares is bad!", "ERROR bishops_queens is bad!",
        "ERROR  material_evaluation is wrong, good=" + bishop_value + ", bad=0",
        "ERROR  white_pieces is wrong, good=34, bad=31", "ERROR  white_minors is wrong, good=5, bad=4",
        "ERROR!  board[28]=0, should be 3"}},
      {"the black king's square on its queen",
       [](BoardState& p, PlyState&) { p.black_king = D8; },
       {"ERROR black occupied squares is bad!", "ERROR two pieces on same square",
        "ERROR!  board[59]=-7, should be -6", "ERROR!  b_king/board[60] don't agree!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set-up for each case, so that no damage carries over into the next one.
    testsupport::SetFen(start_fen);
    c.corrupt(block_->position, block_->ply_state[0]);
    int failures = 0;
    EXPECT_EQ(ErrorLines(&failures), c.lines);
    // Each failure prints exactly one ERROR line, so one fault can count several times: the knight
    // on the board only gives six.
    EXPECT_EQ(failures, static_cast<int>(c.lines.size()));
    // without the report the count is the same and nothing is printed
    testing::internal::CaptureStdout();
    EXPECT_EQ(CountPositionInconsistencies(block_, 0), failures);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// A square in an odd number of sets has the same bit in their union and their exclusive or, so a
// test built on that comparison misses it; the check must not.
TEST_F(Consistency, SquareInThreeSetsIsFound) {
  testsupport::SetFen(start_fen);
  BoardState& p = block_->position;
  // Knight, bishop and rook now share b1. The two slider unions are updated as well, so that their
  // own tests stay silent and the overlap has to be found directly. White's points become 31 + 3 +
  // 5 = 39, and b1 is reported twice, once for each set that disagrees with the board.
  p.w_bishop |= Bit(B1);  // b1 holds the knight
  p.w_rook |= Bit(B1);
  p.bishops_queens |= Bit(B1);
  p.rooks_queens |= Bit(B1);
  int failures = 0;
  const std::vector<std::string> expected = {
      "ERROR two pieces on same square",
      "ERROR  material_evaluation is wrong, good=" + std::to_string(material_value[BISHOP] + material_value[ROOK]) +
          ", bad=0",
      "ERROR  white_pieces is wrong, good=39, bad=31",
      "ERROR  white_minors is wrong, good=5, bad=4",
      "ERROR  white_majors is wrong, good=5, bad=4",
      "ERROR!  board[1]=2, should be 3",
      "ERROR!  board[1]=2, should be 4",
  };
  EXPECT_EQ(ErrorLines(&failures), expected);

  // the king's square counts as a set too: a knight under the White king, the king in no other set
  testsupport::SetFen("4k3/8/8/8/8/8/8/4K3 w - -");
  // The reference p is still valid, because SetFen refills the same block. King, knight and bishop
  // again make three on one square, with the king known only by its square number.
  p.w_knight |= Bit(E1);
  p.w_bishop |= Bit(E1);
  p.bishops_queens |= Bit(E1);
  std::vector<std::string> lines = ErrorLines(&failures);
  // Stops the test here if nothing was reported, since lines[0] would not exist.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ERROR two pieces on same square");
}

TEST_F(Consistency, FailureEndsTheProgramWithTheDiagnosis) {
  testsupport::SetFen(start_fen);
  block_->position.hash_key ^= 1;
  // Larger than 32 bits can hold, so a node count cut short in the diagnosis would not match.
  block_->node_count = 123456789012ULL;
  block_->owner_thread = 0;
  // the diagnosis goes to standard output; the child sends it to the error stream, which the death
  // test reads
  EXPECT_EXIT(
      {
        dup2(2, 1);
        CheckPositionConsistency(block_, MakeMove(E2, E4, PAWN), "Main(2)");
      },
      testing::ExitedWithCode(1),
      "ERROR!  hash_key is bad\\.(.|\n)*processor id: cpu-0(.|\n)*current move:(.|\n)*"
      "called from Main\\(2\\), ply=0(.|\n)*node=123456789012(.|\n)*active path:");
}
