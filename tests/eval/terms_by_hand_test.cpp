// Term groups checked against values worked out by hand on small positions, so that a wrong sign or
// table is caught and not only an asymmetry: piece terms, king safety, development, material and
// winning chances, mating endings, passed pawns and races.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "search/trans.h"
#include "support/eval_positions.h"

namespace {

class TermsByHand : public ::testing::Test {
 protected:
  void SetUp() override { eval_positions::RestoreEvalSettings(); }
  void TearDown() override { eval_positions::RestoreEvalSettings(); }

  // Sets the position and runs a full evaluation, leaving the block's scratch data as the term
  // routines see it.
  static search::SearchBlock* Evaluated(const char* placement, int castle_white = 0, int castle_black = 0,
                                        int side = board::WHITE) {
    search::SearchBlock* block = eval_positions::SetPlacement(placement, castle_white, castle_black, 0, side);
    eval::wtm_at_root = side;
    eval::PrepareEvaluation(block, side);
    eval::EvaluatePosition(block, 1, side, -32700, 32700);
    return block;
  }
  // The full evaluation from White's view, with the pawn table emptied so that changed pawn weights
  // are seen.
  static int WhiteScore(const char* placement, int side = board::WHITE) {
    search::SearchBlock* block = eval_positions::SetPlacement(placement, 0, 0, 0, side);
    eval::wtm_at_root = side;
    eval::PrepareEvaluation(block, side);
    search::ClearHashBounds(1);
    const int score = eval::EvaluatePosition(block, 1, side, -32700, 32700);
    return side == board::WHITE ? score : -score;
  }
};

TEST_F(TermsByHand, PieceTerms) {
  struct Case {
    const char* placement;
    int expected;
    const char* why;
  } cases[] = {
      // Rd7: table 3, open file 7 squares x 5, seventh 30, absolute seventh 20 (passer on a2, king
      // on g8, b7-g7 empty); tropism 2 gives (16 x 5) >> 4 = 5. King tables cancel.
      {"6k1/3R3p/8/8/8/8/P7/6K1", 3 + 35 + 30 + 20 + 5, "rook on the seventh"},
      // Bd3 and Be3: mobility 5 each (x 3), table 2 each; the pair with one pawn 30.
      {"6k1/7p/8/8/8/3BB3/P7/6K1", 15 + 2 + 15 + 2 + 30, "bishop pair"},
      // Ne5: outpost 30, table 6, tropism 2 -> 5.
      {"6k1/7p/8/4N3/8/8/P7/6K1", 30 + 6 + 5, "knight outpost"},
      // Be5: no outpost, table 6, mobility 7 x 3, tropism 2 -> 5; one bishop with no own pawn on
      // its colour (a2 is light, e5 dark), and with pawns on both wings against no bishop 30.
      {"6k1/7p/8/4B3/8/8/P7/6K1", 6 + 21 + 5 + 30, "bishop on an outpost square"},
  };
  for (const Case& c : cases) {
    search::SearchBlock* block = Evaluated(c.placement);
    EXPECT_EQ(eval::ScorePieceTerms(block, 0), c.expected) << c.why;
  }
}

TEST_F(TermsByHand, TrappedPieces) {
  struct Case {
    const char* placement;
    int expected;
  } cases[] = {
      {"6k1/B7/1p6/8/8/8/8/6K1", -175}, {"1B4k1/2p5/8/8/8/8/8/6K1", -175},
      {"6k1/7B/6p1/8/8/8/8/6K1", -175}, {"6B1/k4p2/8/8/8/8/8/6K1", -175},
      {"6k1/B7/8/8/8/8/8/6K1", 0},      {"6k1/8/8/8/8/1P6/b7/6K1", 175},
      {"6k1/8/8/8/8/8/2P5/1b4K1", 175}, {"6k1/8/8/8/8/6P1/7b/K7", 175},
      {"6k1/8/8/8/8/8/5P2/K5b1", 175},  {"6k1/B7/1p6/8/8/1P6/b7/6K1", 0},
  };
  for (const Case& c : cases) {
    search::SearchBlock* block = eval_positions::SetPlacement(c.placement);
    EXPECT_EQ(eval::ScoreTrappedBishops(block), c.expected) << c.placement;
  }
  // A rook beside a king on g1 is trapped; with the king on e1 it is not.
  for (const auto& [placement, trapped] :
       {std::pair{"6k1/pp6/8/8/8/8/PP6/6KR", true}, std::pair{"6k1/pp6/8/8/8/8/PP6/4K2R", false},
        std::pair{"r5k1/pp6/8/8/8/8/PP6/6K1", false}, std::pair{"rk6/pp6/8/8/8/8/PP6/6K1", true}, std::pair{"kr6/pp6/8/8/8/8/PP6/6K1", false}}) {
    search::SearchBlock* block = Evaluated(placement);
    const int with = eval::ScorePieceTerms(block, 0);
    eval::rook_trapped = 0;
    const int without = eval::ScorePieceTerms(block, 0);
    eval::rook_trapped = 30;
    const bool white_rook = block->position.w_rook != 0;
    EXPECT_EQ(with - without, trapped ? (white_rook ? -30 : 30) : 0) << placement;
  }
}

TEST_F(TermsByHand, KingSafetyDefects) {
  // Castled king behind an intact shield: its square's count, nothing else.
  search::SearchBlock* block = Evaluated("r2q1rk1/ppp2ppp/8/8/8/8/PPP2PPP/R2Q1RK1");
  EXPECT_EQ(block->white_king_defects, 0);
  EXPECT_EQ(block->black_king_defects, 0);
  // King on e1 with both rights: its square (3), half for the pawnless d-file (2), full for the
  // pawnless e-file (4).
  block = Evaluated("r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R", 3, 3);
  EXPECT_EQ(block->white_king_defects, 9);
  EXPECT_EQ(block->black_king_defects, 9);
  // Without the opponent's queen the count is halved.
  block = Evaluated("rn2k1nr/ppp2ppp/8/8/8/8/PPPQ1PPP/R3K2R", 3, 3);
  EXPECT_EQ(block->white_king_defects, 9 >> 1);
  EXPECT_EQ(block->black_king_defects, 9);
  // Tropism squares: an a-file king counts as on the b-file, an h-file king on the g-file, a king
  // with rights keeps its square.
  block = Evaluated("r2q1r1k/ppp2ppp/8/8/8/8/PPP2PPP/K1RQ1R2");
  EXPECT_EQ(block->white_tropism_square, board::B1);
  EXPECT_EQ(block->black_tropism_square, board::G8);
  block = Evaluated("r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R", 3, 3);
  EXPECT_EQ(block->white_tropism_square, board::E1);
  // The trojan threat is charged to the root side's king-side king once the h-file has opened.
  block = Evaluated("r4rk1/pp3pp1/8/8/6p1/2q5/PP3PP1/R2Q1RK1");
  eval::trojan_check_enabled = 1;
  const int with = eval::ScoreKingSafety(block, 1);
  eval::trojan_check_enabled = 0;
  EXPECT_EQ(with - eval::ScoreKingSafety(block, 1), -600);
}

TEST_F(TermsByHand, DevelopmentWhileCastlingIsPossible) {
  search::SearchBlock* block = Evaluated("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1", 3, 3);
  struct Case {
    int castle_now;
    int expected;
  } cases[] = {
      {-3, 20},           // castled at ply 3: the full bonus
      {-5, 10},           // at ply 5: half
      {0, -20 * 2 * 2},   // rights lost: doubled for Black's queen and for White to move at the root
      {3, -10},           // not castled yet
  };
  for (const Case& c : cases) {
    block->ply_state[2] = block->ply_state[1];
    block->ply_state[2].castle_white = static_cast<std::int8_t>(c.castle_now);
    EXPECT_EQ(eval::ScoreDevelopmentWhite(block, 2), c.expected) << c.castle_now;
  }
  // Black's is the mirror with the opposite sign.
  block = Evaluated("rnbq1rk1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 3, 3, board::BLACK);
  block->ply_state[2] = block->ply_state[1];
  block->ply_state[2].castle_black = -3;
  EXPECT_EQ(eval::ScoreDevelopmentBlack(block, 2), -20);
}

TEST_F(TermsByHand, BadTradeRule) {
  struct Case {
    const char* placement;
    int adjustment;
  } cases[] = {
      {"r3k3/8/8/8/8/8/8/1NB1K3", +120},     // two minors for a rook
      {"r3k3/8/8/8/8/8/PP6/2B1K3", -30},     // a rook for a minor and pawns
      {"3qk3/8/8/8/8/8/8/R2RK3", -60},       // equal counts, only Black has a queen
      {"4k3/8/8/8/8/8/8/3QK3", +120},        // equal minors, more major units for White
      {"4k3/8/8/8/8/8/8/2B1K3", 0},          // neither side above 3 units
      {"3qk3/8/8/8/8/8/8/3QKB2", +120},      // equal majors, one minor more
  };
  for (const Case& c : cases) {
    search::SearchBlock* block = eval_positions::SetPlacement(c.placement);
    EXPECT_EQ(eval::AdjustMaterialForTrades(block->position) - block->position.material_evaluation, c.adjustment)
        << c.placement;
  }
}

TEST_F(TermsByHand, WinningChances) {
  struct Case {
    const char* placement;
    int side;
    int mask;
  } cases[] = {
      {"8/8/8/4k3/8/8/8/rRB1K3", 1, 2},    // rook and bishop against rook, Black king off the edge
      {"7k/8/8/8/8/8/8/rRB1K3", 1, 3},     // the Black king on the edge with rooks on: still winnable
      {"4k3/8/8/8/8/8/8/1NN1K3", 1, 0},    // two knights cannot win
      {"7k/8/8/7P/8/8/8/3BK3", 1, 0},      // wrong rook pawn, defender in the corner
      {"7k/8/8/7P/8/8/8/2B1K3", 1, 1},     // right bishop
      {"k7/8/8/8/P7/8/8/4K3", 0, 0},       // rook pawn, the defender's king already in the corner
      {"4k3/8/8/8/P7/8/8/1K6", 1, 1},      // the attacker's king is closer
      // The defender to move reaches the corner square's distance from the pawn exactly, or one too
      // far; Black's rule is the mirror of White's, the tempo included.
      {"4k3/8/8/8/P7/8/8/4K3", 0, 0},
      {"5k2/8/8/8/P7/8/8/4K3", 0, 1},
      {"4k3/8/8/p7/8/8/8/4K3", 1, 0},
      {"4k3/8/8/p7/8/8/8/5K2", 1, 2},
  };
  for (const Case& c : cases) {
    search::SearchBlock* block = eval_positions::SetPlacement(c.placement, 0, 0, 0, c.side);
    EXPECT_EQ(eval::AssessWinningChances(block, c.side), c.mask) << c.placement;
  }
}

TEST_F(TermsByHand, MatingEndings) {
  struct Case {
    const char* placement;
    int draw;
    int expected;
  } cases[] = {
      {"8/8/8/8/8/8/8/k1K1BN2", 0, 100},  // dark bishop, Black king in the dark corner a1
      {"8/8/8/8/8/8/8/2K1BN1k", 0, 30},   // h1 is light
      {"8/8/8/8/8/8/8/2K1BN1k", 1, 30},   // the bishop-and-knight value replaces the draw score
      {"3k4/8/3K4/8/8/8/8/R7", 0, 90 - (2 - 3) * 15},  // lone king on d8, kings two apart
      // The console's draw score of 1 must not turn the lone-king terms off: without them the side
      // with the rook has no reason to drive the king to the edge.
      {"3k4/8/3K4/8/8/8/8/R7", 1, 90 - (2 - 3) * 15},
      {"3K4/8/3k4/8/8/8/8/r7", -1, (2 - 3) * 15 - 90},
      {"3k4/8/3K4/8/8/8/8/R6r", 1, 1},    // even material: the draw score
      {"3k4/8/3K4/8/8/8/8/R6r", 0, 0},
      {"3K4/8/3k4/8/8/8/8/r7", 0, (2 - 3) * 15 - 90},
  };
  for (const Case& c : cases) {
    eval::draw_value[1] = c.draw;
    eval::draw_value[0] = -c.draw;
    search::SearchBlock* block = eval_positions::SetPlacement(c.placement);
    EXPECT_EQ(eval::ScoreMatingEndgame(block), c.expected) << c.placement;
  }
}

TEST_F(TermsByHand, PassedPawnsAndRaces) {
  EXPECT_EQ(eval::KingsHaveOpposition(board::D4, 1, board::H8), 1);
  EXPECT_EQ(eval::KingsHaveOpposition(board::D4, 0, board::D6), 1);
  EXPECT_EQ(eval::KingsHaveOpposition(board::D4, 0, board::E6), 0);
  EXPECT_EQ(eval::KingsHaveOpposition(board::D4, 0, board::E5), 1);

  search::SearchBlock* block = Evaluated("4k3/8/4K3/4P3/8/8/8/8");
  EXPECT_EQ(eval::ScorePawnRaces(block, board::WHITE), 525);
  block = Evaluated("8/8/4k3/8/3K4/3P4/8/8", 0, 0, board::BLACK);
  EXPECT_EQ(eval::ScorePawnRaces(block, board::BLACK), 0);
  block = Evaluated("8/8/2P5/8/8/8/8/4K2k");
  EXPECT_EQ(eval::ScorePawnRaces(block, board::WHITE), (5 - 2) * 100 / 10 + 525);
  // Black's runner: the mirror.
  block = Evaluated("4k2K/8/8/8/8/2p5/8/8", 0, 0, board::BLACK);
  EXPECT_EQ(eval::ScorePawnRaces(block, board::BLACK), -555);

  // Both sides run (no pieces, both kings outside the other side's pawn square unless noted). White
  // a5 and Black h4 need three moves each; Black to move gains a tempo, counts 3 against 2.
  struct Race {
    const char* placement;
    int side;
    int expected;
    const char* why;
  } races[] = {
      {"7k/8/8/P7/7p/8/8/K7", board::WHITE, (5 - 3) * 10 + 525, "equal: the new queen on a8 checks h8"},
      {"7k/8/8/P7/7p/8/8/K7", board::BLACK, -((5 - 2) * 10) - 525, "one ahead: the new queen on h1 checks a1"},
      {"8/8/7k/P7/7p/2K5/8/8", board::WHITE, 545, "equal: a8 covers h1 along the clear long diagonal"},
      {"8/8/7k/P7/7p/2K5/8/8", board::BLACK, -555, "one ahead, no check, but the diagonal is clear"},
      {"8/8/7k/P3p3/4P2p/2K5/8/8", board::WHITE, 0, "equal, the diagonal blocked on e4: nobody wins"},
      {"8/8/7k/P3p3/4P2p/2K5/8/8", board::BLACK, 0, "one ahead, the diagonal blocked: nobody wins"},
      {"8/8/7k/1P6/6p1/K7/8/8", board::WHITE, 0, "b8 and g1 share no line"},
      {"8/8/4k3/P7/7p/2K5/8/8", board::BLACK, -((5 - 3) * 10) - 525, "e6 catches a5: only Black runs"},
  };
  for (const Race& r : races) {
    block = Evaluated(r.placement, 0, 0, r.side);
    EXPECT_EQ(eval::ScorePawnRaces(block, r.side), r.expected) << r.why << ": " << r.placement;
  }

  // Three connected passers on the fifth: two pairs at 80 each; the kings are far away.
  block = Evaluated("7k/8/8/PPP5/8/8/8/4K3");
  EXPECT_EQ(eval::ScorePassedPawns(block), 160);
  // King-and-pawn ending won by the king between the Black king and all Black pawns.
  block = Evaluated("8/pp6/5k2/8/8/2K5/1P6/8");
  EXPECT_EQ(eval::ScoreWonKingPawnEnding(block, board::WHITE), 150);
  // Rook and pawn against rook: the defending king in front of the pawn holds.
  block = Evaluated("4k3/8/8/8/4P3/8/r7/4K2R");
  EXPECT_EQ(eval::ScorePassedPawns(block), 0);
  block = Evaluated("k7/8/8/4K3/4P3/8/r7/7R");  // own king ahead: only the blockade (16) counts
  EXPECT_EQ(eval::ScorePassedPawns(block), -16);
  // Support and blockade of a lone passer: king beside it on its rank, a piece in front.
  block = Evaluated("7k/8/8/3PK3/8/8/8/8");
  EXPECT_EQ(eval::ScorePassedPawns(block), 12);
  block = Evaluated("7k/8/3n4/3P4/8/8/8/K7");
  EXPECT_EQ(eval::ScorePassedPawns(block), -30);
}

// One weight at a time: changing it moves the whole evaluation (White's view) by the number of times
// the term applies in the position, worked out by hand, with its sign. A term read for the wrong
// colour, with ranks reversed, under an inverted condition, never called or counted twice moves the
// score by something else.
TEST_F(TermsByHand, EachWeightMovesTheScoreByItsUses) {
  struct Case {
    const char* placement;
    int* weight;
    int changed_to;
    int expected_change;
    const char* why;
  } cases[] = {
      {"6k1/pp4pp/8/8/8/8/PP4PP/3R2K1", &eval::rook_open_file[3], 6, +7, "open d-file: d2-d8"},
      {"6k1/pp1p2pp/8/8/8/8/PP4PP/3R2K1", &eval::rook_half_open_file[3], 4, +6, "half-open d-file: d2-d7"},
      // Ra1 boxed in by its own knight and pawn: no side square free, no open file on its rank.
      {"6k1/pp4pp/8/8/8/8/PP4PP/RN4K1", &eval::rook_limited_mobility, 0, +20, "rook without a side square"},
      {"6k1/pp4pp/8/8/8/8/PP4PP/RN4K1", &eval::rook_open_file[3], 7, -7, "(7 >> 1) - (5 >> 1) times d1-d8"},
      {"6k1/6pp/8/P7/8/8/6PP/R5K1", &eval::rook_behind_passer, 0, -30, "behind its own passer"},
      {"R5k1/6pp/8/8/p7/8/6PP/6K1", &eval::rook_behind_passer, 0, -30, "behind the enemy's passer"},
      {"6k1/pp1R1Rpp/8/8/8/8/PP4PP/6K1", &eval::rook_on_7th, 31, +2, "two rooks on the seventh"},
      {"6k1/pp1R1Rpp/8/8/8/8/PP4PP/6K1", &eval::rook_connected_7th, 17, +2, "each sees the other"},
      {"6k1/pp1R1Rpp/8/8/8/8/PP4PP/6K1", &eval::rook_absolute_7th, 0, 0, "no passer: not absolute"},
      {"6k1/pp1Q1Rpp/8/8/8/8/PP4PP/6K1", &eval::queen_rook_on_7th, 0, -10, "queen beside a rook on the seventh"},
      // Bc1 is dark; b2 and h2 are dark; pawns on both wings and no enemy bishop.
      {"6k1/pp4pp/8/8/8/8/PP4PP/2B3K1", &eval::bishop_pawns_on_color, 5, -2, "two pawns on the bishop's colour"},
      {"6k1/pp4pp/8/8/8/8/PP4PP/2B3K1", &eval::bishop_over_knight_endgame, 0, -30, "bishop with pawns on both wings"},
      {"r5k1/4p3/4N3/8/8/8/8/R5K1", &eval::development_blocked_center, 0, -12, "knight in front of e7"},
      // King tables in the ending: the Black king reads the rank mirror of the White board.
      {"6k1/pp4pp/8/8/4K3/8/PP4PP/8", &eval::king_square_normal_white[board::E4], 70, +50, "White king on e4"},
      {"6k1/pp4pp/8/8/4K3/8/PP4PP/8", &eval::king_square_normal_white[board::G1], 40, -50, "Black king on g8"},
      {"6k1/6pp/8/8/4K3/8/6PP/8", &eval::king_square_kside_white[board::E4], 70, +50, "pawns on the king side"},
      {"6k1/6pp/8/8/4K3/8/6PP/8", &eval::king_square_qside_white[board::E4], 70, 0, "not the queen-side table"},
      {"6k1/pp4pp/8/8/8/1P6/PP4PP/6K1", &eval::doubled_pawn_penalty[2], 9, -2, "b2 and b3, each pays"},
      // d4: no enemy pawn ahead, d5 attacked by c6 and e6 and defended by none, no neighbour below.
      {"r5k1/8/2p1p3/4P3/3P4/8/8/R5K1", &eval::weak_pawn_two_blockers, 21, -1, "weak, two blockers"},
      {"r5k1/8/2p1p3/4P3/3P4/8/8/R5K1", &eval::weak_pawn_one_blocker, 13, 0, "not one blocker"},
      {"r6k/8/8/8/3p4/3N4/8/R6K", &eval::blockading_passer_bonus[4], 31, +1, "Black's d4 blockaded"},
      {"r7/8/8/8/3p4/4k3/8/R6K", &eval::supported_passer_bonus[4], 13, -1, "Black's d4 beside its king"},
      {"r7/5kpp/8/P7/8/8/5KPP/R7", &eval::outside_passer_bonus[5], 57, +1, "outside passer against a rook"},
      {"6k1/8/8/P6P/8/8/8/R5K1", &eval::split_passer_bonus, 51, +5, "passers on a and h: gap of six files"},
  };
  for (const Case& c : cases) {
    const int saved = *c.weight;
    const int before = WhiteScore(c.placement);
    *c.weight = c.changed_to;
    eval::MirrorTermTables();
    const int after = WhiteScore(c.placement);
    *c.weight = saved;
    eval::MirrorTermTables();
    EXPECT_EQ(after - before, c.expected_change) << c.why << ": " << c.placement;
  }
}

TEST_F(TermsByHand, KingDefectCounts) {
  struct Case {
    const char* placement;
    int side;
    int white_defects, black_defects;
    const char* why;
  } cases[] = {
      // Kings castled on opposite wings: the root side's king counts the opposite castling.
      {"2kr3r/pppq1ppp/8/8/8/8/PPPQ1PPP/R4RK1", board::WHITE, 3, 2, "White at the root"},
      {"2kr3r/pppq1ppp/8/8/8/8/PPPQ1PPP/R4RK1", board::BLACK, 0, 2 + 3, "Black at the root"},
      // No g2 pawn (half-open g-file: 1) and a Black pawn on f3 with the Black queen on: mate threat 3.
      {"r4rk1/pppq1ppp/8/8/8/5p2/PPPQ1P1P/R4RK1", board::WHITE, 1 + 3, 0, "g2 missing, f3 pawn"},
  };
  for (const Case& c : cases) {
    search::SearchBlock* block = Evaluated(c.placement, 0, 0, c.side);
    EXPECT_EQ(block->white_king_defects, c.white_defects) << c.why;
    EXPECT_EQ(block->black_king_defects, c.black_defects) << c.why;
  }
}

}  // namespace
