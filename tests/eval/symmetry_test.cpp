// Colour symmetry: with the settings that make the evaluation symmetric, a position and its colour
// mirror scored from the other side agree, over openings, middlegames, passed pawns, races,
// opposite bishops, mating endings and trojan patterns.
#include <gtest/gtest.h>

#include <string>

#include "eval/eval.h"
#include "search/trans.h"
#include "support/eval_positions.h"

namespace {

// One row gives two evaluations: the position as written, then its mirror with the castling values
// exchanged and the other side to move. The name labels failures and also becomes the test's name,
// so two rows must still differ once punctuation and spaces have turned into underscores.
struct MirrorCase {
  const char* name;
  const char* placement;
  int castle_white, castle_black;
  // 1 is White and 0 is Black; the test relies on these two values when it flips the side with 1 -
  // side_to_move.
  int side_to_move;
  int fifty;
  // Halving a White-positive score by an arithmetic shift rounds toward minus infinity, so where a
  // halving applies the two colours may differ by one. A race won by Black with Black to move is
  // valued from Black's count after its tempo, a White one from White's own count: pawn_value / 10.
  int tolerance;
};

// Only three rows allow a difference: the pawn race with Black to move (10) and the two
// opposite-bishop rows (1). A new row should start at 0.
const MirrorCase kCases[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 3, 3, 1, 0, 0},
    {"italian opening", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R", 3, 3, 1, 0, 0},
    {"queen's gambit, black castled", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R", 3, 0, 0, 0, 0},
    {"opposite castling", "2kr3r/ppp2ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPP1BPPP/R1BQ1RK1", 0, 0, 0, 0, 0},
    {"castling rights differ", "r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R", 1, 2, 1, 0, 0},
    {"heavy pieces and centre", "2r2rk1/pp1q1ppp/2n1p3/3pP3/3P4/P1Q2N2/1P3PPP/2R2RK1", 0, 0, 1, 0, 0},
    {"knight outpost", "r4rk1/pp3ppp/2p5/3pN3/3P4/8/PP3PPP/R4RK1", 0, 0, 0, 0, 0},
    {"fianchetto", "rn1q1rk1/pbppppbp/1p4p1/8/8/1P4P1/PBPPPPBP/RN1Q1RK1", 0, 0, 1, 0, 0},
    {"trapped bishop", "r2q1rk1/Bpp2ppp/1p6/8/8/8/PPP2PPP/R2Q1RK1", 0, 0, 1, 0, 0},
    {"trapped rook", "rn3rk1/ppp2ppp/8/8/8/8/PPP2PPP/RN3KR1", 0, 0, 1, 0, 0},
    {"rook on the seventh", "6k1/1R3ppp/8/8/8/8/5PPP/6K1", 0, 0, 1, 0, 0},
    {"rook behind passer", "6k1/5ppp/8/P7/8/8/R4PPP/6K1", 0, 0, 0, 0, 0},
    {"passed pawns middlegame", "6k1/1p3ppp/8/P2r4/8/5P2/1R3KPP/8", 0, 0, 1, 0, 0},
    {"connected passers", "6k1/5ppp/8/1PP5/8/8/r4PPP/3R2K1", 0, 0, 0, 0, 0},
    {"outside passer pawn ending", "8/5kpp/8/P7/8/8/5KPP/8", 0, 0, 1, 0, 0},
    {"pawn race", "8/8/1p6/8/8/8/6P1/k6K", 0, 0, 1, 0, 0},
    {"pawn race other side to move", "8/8/1p6/8/8/8/6P1/k6K", 0, 0, 0, 0, 10},
    {"king leads the pawn", "4k3/8/4K3/4P3/8/8/8/8", 0, 0, 1, 0, 0},
    {"king and pawn, defender to move", "8/8/4k3/8/8/3K4/3P4/8", 0, 0, 0, 0, 0},
    {"split passers", "8/8/8/P5P1/8/4k3/8/4K3", 0, 0, 1, 0, 0},
    {"rook and pawn against rook", "8/8/8/4k3/4P3/8/r7/4K2R", 0, 0, 1, 0, 0},
    {"right rook pawn", "7k/8/8/7P/8/8/8/2B1K3", 0, 0, 1, 0, 0},
    {"wrong rook pawn", "7k/8/8/7P/8/8/8/3BK3", 0, 0, 1, 0, 0},
    {"rook pawns, both bishops", "7k/6b1/8/7P/8/8/8/3BK3", 0, 0, 0, 0, 0},
    {"rook pawn, defender near", "8/8/8/k7/P7/8/8/4K3", 0, 0, 0, 0, 0},
    {"opposite bishops", "8/5pk1/6p1/3b4/8/2B3P1/5PK1/8", 0, 0, 1, 0, 1},
    {"opposite bishops with rooks", "3r2k1/5pp1/6p1/3b4/8/2B3P1/5PPK/3R4", 0, 0, 0, 0, 1},
    {"kbnk", "8/8/8/4k3/8/8/8/KBN5", 0, 0, 1, 0, 0},
    {"krk", "8/8/3k4/8/8/8/8/R3K3", 0, 0, 0, 0, 0},
    {"kqk", "7k/8/8/8/8/8/8/Q3K3", 0, 0, 1, 0, 0},
    {"trojan horse", "r4rk1/pp3pp1/8/7p/6n1/2q4P/PP3PP1/R2Q1RK1", 0, 0, 1, 0, 0},
    {"trojan horse queen side", "1k1r3r/1pp5/p7/1N6/P7/8/1PP1QPPP/3R2K1", 0, 0, 0, 0, 0},
    {"bad trade", "r1b1k2r/pppp1ppp/8/8/8/8/PPPP1PPP/RNBNK3", 0, 0, 1, 0, 0},
    {"near the fifty-move draw", "6k1/1p3ppp/8/P2r4/8/5P2/1R3KPP/8", 0, 0, 1, 90, 0},
    {"blocked pawn chains", "r1bq1rk1/pp3ppp/2n1p3/2ppP3/3P4/2P2N2/PP3PPP/R1BQ1RK1", 0, 0, 1, 0, 0},
    {"weak and isolated pawns", "6k1/p4p1p/1p4p1/8/3P4/P5P1/5P1P/6K1", 0, 0, 1, 0, 0},
    {"hidden passer", "6k1/8/1pp5/1PP1K3/P7/8/8/8", 0, 0, 1, 0, 0},
};

class EvalSymmetry : public ::testing::TestWithParam<MirrorCase> {
 protected:
  // The settings are globals, so they must be in place before the first Score call.
  void SetUp() override { eval_positions::UseSymmetricSettings(); }
  void TearDown() override { eval_positions::RestoreEvalSettings(); }

  // The score is from the view of the side to move, so a position and its mirror compare directly,
  // without a change of sign.
  static int Score(const std::string& placement, int castle_white, int castle_black, int side, int fifty) {
    // SetPlacement takes the fifty-move count before the side, the reverse of Score's own order.
    // Both are ints, so the compiler would not notice a swap.
    search::SearchBlock* block =
        eval_positions::SetPlacement(placement, castle_white, castle_black, fifty, side);
    // King safety and development depend on the root side, so it has to follow the side being
    // scored. Left at the first colour, a row such as "opposite castling" would charge the wrong
    // king in the mirror.
    eval::wtm_at_root = side;
    eval::PrepareEvaluation(block, side);
    return eval::EvaluatePosition(block, 1, side, -32700, 32700);
  }
};

TEST_P(EvalSymmetry, MirrorScoresEqualFromTheOtherSide) {
  const MirrorCase& c = GetParam();
  const int score = Score(c.placement, c.castle_white, c.castle_black, c.side_to_move, c.fifty);
  // For "castling rights differ", White 1 and Black 2 with White to move become White 2 and Black
  // 1 with Black to move.
  const int mirrored = Score(eval_positions::MirrorPlacement(c.placement), c.castle_black, c.castle_white,
                             1 - c.side_to_move, c.fifty);
  EXPECT_LE(std::abs(score - mirrored), c.tolerance) << c.name << ": " << score << " vs " << mirrored;
}

INSTANTIATE_TEST_SUITE_P(Positions, EvalSymmetry, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MirrorCase>& info) {
                           std::string name;
                           // GoogleTest does not accept spaces or punctuation in these names:
                           // "queen's gambit, black castled" becomes
                           // queen_s_gambit__black_castled. The cast keeps isalnum defined where
                           // char is signed.
                           for (const char* c = info.param.name; *c; c++)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST(EvalSymmetryHelpers, MirrorPlacementReversesRanksAndSwapsColours) {
  // The start position is its own mirror, so this check alone would pass even if the helper
  // returned its input unchanged.
  EXPECT_EQ(eval_positions::MirrorPlacement("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"),
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
  // Files must stay put: the pawn goes from h5 to h4 and the bishop from c1 to c8. Turning the
  // board around instead would put the bishop on f8.
  EXPECT_EQ(eval_positions::MirrorPlacement("7k/8/8/7P/8/8/8/2B1K3"), "2b1k3/8/8/8/7p/8/8/7K");
}

}  // namespace
