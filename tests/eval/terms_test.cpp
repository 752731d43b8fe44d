// The table of named evaluation terms: slots, names, sizes and defaults, setting a slot, the mirrored
// Black boards, and piece values shared with the board's material.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "search/trans.h"
#include "support/eval_positions.h"
#include "support/search_support.h"

namespace {

// The tests write to term arrays shared by the whole process, and some, such as the one that fills
// slot 52 with 0 to 63, end without putting the defaults back. They rely on TearDown for that,
// because other tests here compare the same slots with their default values.
class EvalTerms : public ::testing::Test {
 protected:
  void SetUp() override { eval_positions::EvalGameBlock(); }
  void TearDown() override { eval_positions::RestoreEvalSettings(); }
};

// A row holds one sample of a slot, not its whole list. For slot 36 it says that there are nine
// entries and that entry 8 is worth 60.
struct SlotCase {
  int slot;
  const char* words;  // nullptr for a heading given in `heading`
  // 0 stands for a single value, a positive number for the length of a list, and -64 for a board
  // of 64 squares.
  int size;
  int index;          // a sample entry (square for boards)
  int value;          // its default
};

// Every named slot with its size and one default value (headings have size 0 and no value).
const SlotCase kSlots[] = {
    {1, "pawn value", 0, 0, 100},
    {2, "knight value", 0, 0, 300},
    {3, "bishop value", 0, 0, 300},
    {4, "rook value", 0, 0, 500},
    {5, "queen value", 0, 0, 900},
    {11, "blocked pawn scale factor", 0, 0, 100},
    {12, "king safety asymmetry", 0, 0, -20},
    {13, "king safety scale factor", 0, 0, 100},
    {14, "king safety tropism scale factor", 0, 0, 100},
    {15, "passed pawn scoring scale factor", 0, 0, 100},
    {16, "pawn scoring scale factor", 0, 0, 100},
    {17, "bad trade bonus/penalty", 0, 0, 120},
    {21, "eight pawns penalty", 0, 0, 10},
    {22, "center pawn blocked", 0, 0, 6},
    {23, "center pawn unmoved", 0, 0, 16},
    {24, "pawn duo", 0, 0, 2},
    {25, "protected passed pawn wins", 0, 0, 50},
    {26, "pawn weak (one pawn blocking)", 0, 0, 12},
    {27, "pawn weak (two pawns blocking)", 0, 0, 20},
    {28, "pawn can promote", 0, 0, 525},
    {29, "won kp ending", 0, 0, 150},
    {30, "split passed pawn bonus", 0, 0, 50},
    {31, "pawn piece/square table", -64, board::D7, 12},
    {32, "connected passed pawn [rank]", 8, 6, 300},
    {33, "hidden passed pawn [rank]", 8, 5, 16},
    {34, "passed pawn [rank]", 8, 4, 48},
    {35, "blockading a passed pawn [rank]", 8, 5, 48},
    {36, "isolated pawn [n]", 9, 8, 60},
    {37, "isolated pawn on open file [n]", 9, 2, 10},
    {38, "doubled pawn [n]", 9, 3, 20},
    {39, "pawn ram [n]", 9, 8, 96},
    {40, "supported passed pawn [rank]", 8, 6, 100},
    {41, "outside passed pawn [matrl]", 128, 22, 24},
    {42, "pawn majority [matrl]", 128, 19, 12},
    {51, "king tropism [distance]", 8, 3, 2},
    {52, "knight piece/square table", -64, board::A8, -32},
    {53, "outpost [square]", -64, board::D6, 30},
    {61, "fianchettoed bishop value", 0, 0, 10},
    {62, "bishop mobility", 0, 0, 3},
    {63, "bishop over knight endgame", 0, 0, 30},
    {64, "bishop plus pawns on color", 0, 0, 4},
    {65, "bishop trapped", 0, 0, 175},
    {66, "bishop pair [npawns]", 9, 7, 12},
    {67, "king tropism [distance]", 8, 4, 1},
    {68, "bishop piece/square table", -64, board::B2, 2},
    {71, "rook on 7th", 0, 0, 30},
    {72, "rook absolute 7th", 0, 0, 20},
    {73, "rook connected 7th rank", 0, 0, 16},
    {74, "rook trapped", 0, 0, 30},
    {75, "rook limited mobility", 0, 0, 20},
    {76, "rook behind passed pawn", 0, 0, 30},
    {77, "rook half open file", 8, 3, 3},
    {78, "rook open file", 8, 4, 5},
    {79, "king tropism [distance]", 8, 0, 3},
    {80, "king file tropism [distance]", 8, 1, 3},
    {81, "rook piece/square table", -64, board::C5, 1},
    {91, "queen rook on 7th rank", 0, 0, 10},
    {92, "queen king tropism", 0, 0, 6},
    {93, "queen vs 2 rooks", 0, 0, 50},
    {94, "queen is strong", 0, 0, 30},
    {95, "queen offside tropism", 0, 0, 8},
    {96, "king tropism [distance]", 8, 2, 4},
    {97, "king file tropism [distance]", 8, 2, 3},
    {98, "queen piece/square table", -64, board::A7, -15},
    {101, "king king tropism (endgame)", 0, 0, 15},
    {102, "king safety mate g2g7", 0, 0, 3},
    {103, "king safety trojan horse threat", 0, 0, 600},
    {104, "king safety open file", 0, 0, 4},
    {105, "king safety castle opposite", 0, 0, 3},
    {106, "king tropism [defects]", 128, 35, 180},
    {107, "king defects (white - mirror B)", -64, board::E1, 3},
    {108, "king piece/square normal", -64, board::E5, 30},
    {109, "king piece/square kside pawns", -64, board::G6, 30},
    {110, "king piece/square qside pawns", -64, board::B6, 30},
    {111, "king safety half-open file def", 4, 2, 8},
    {112, "king safety open file defects", 4, 3, 16},
    {113, "king safety indirect temper", 64, 23, 175},
    {114, "king safety tropism temper", 64, 33, 31},
    {121, "development thematic", 0, 0, 6},
    {122, "development unmoved", 0, 0, 7},
    {123, "development blocked center pawn", 0, 0, 12},
    {124, "development losing castle", 0, 0, 20},
    {125, "development not castled", 0, 0, 10},
    {126, "development moved queen early", 0, 0, 20},
    {127, "development castle bonus", 0, 0, 20},
};

// Headings have their own table because their names are filled with dashes instead of spaces and
// their value pointer is null, so they cannot go through the value checks made for kSlots.
const std::pair<int, const char*> kHeadings[] = {
    {0, "piece values"},     {10, "evaluation scale factors"}, {20, "pawn evaluation"},
    {50, "knight scoring"},  {60, "bishop scoring"},           {70, "rook scoring"},
    {90, "queen scoring"},   {100, "king scoring"},            {120, "development scoring"},
};

// Stored names are 32 characters wide, so the expected text is filled to that width: "pawn value"
// has 10 characters and gains 22. A longer text would be cut by resize, so a row's words must fit;
// "passed pawn scoring scale factor" fills the width exactly.
std::string Padded(const char* words, char pad) {
  std::string name = words;
  name.resize(32, pad);
  return name;
}

// Covers the table in three passes: slots with values, headings, then each slot that neither list
// mentions. The set `named` links the passes, so a term added to the evaluation without a row in
// kSlots or kHeadings fails in the last one.
TEST_F(EvalTerms, WalkOfTheTableMatchesEverySlotNameSizeAndDefault) {
  std::set<int> named;
  for (const SlotCase& c : kSlots) {
    SCOPED_TRACE(c.slot);
    named.insert(c.slot);
    // This has to stop the test at once, because strlen and the std::string constructor below must
    // not be given a null pointer.
    ASSERT_NE(eval::eval_term_name[c.slot], nullptr);
    EXPECT_EQ(std::strlen(eval::eval_term_name[c.slot]), 32u);
    EXPECT_EQ(std::string(eval::eval_term_name[c.slot]), Padded(c.words, ' '));
    EXPECT_EQ(eval::eval_term_size[c.slot], c.size);
    ASSERT_NE(eval::eval_term_value[c.slot], nullptr);
    // Single values are reached through a pointer just like lists, which is why their rows carry
    // index 0.
    EXPECT_EQ(eval::eval_term_value[c.slot][c.index], c.value);
  }
  for (const auto& [slot, words] : kHeadings) {
    SCOPED_TRACE(slot);
    named.insert(slot);
    ASSERT_NE(eval::eval_term_name[slot], nullptr);
    EXPECT_EQ(std::string(eval::eval_term_name[slot]), Padded(words, '-'));
    EXPECT_EQ(eval::eval_term_value[slot], nullptr);
    // The zero count lets a loop over all slots pass by a heading without following its null
    // pointer, as SetEveryTermToItsBound does.
    EXPECT_EQ(eval::EvalTermCount(slot), 0);
  }
  for (int slot = 0; slot < eval::EVAL_TERM_SLOTS; slot++) {
    // What remains are the gaps in the numbering, such as slots 6 to 9 between the queen value and
    // the next heading.
    if (named.count(slot)) continue;
    SCOPED_TRACE(slot);
    EXPECT_EQ(eval::eval_term_name[slot], nullptr);
    EXPECT_EQ(eval::eval_term_value[slot], nullptr);
    EXPECT_EQ(eval::eval_term_size[slot], 0);
  }
}

// Adds to the single samples above by reading entries on both sides of a step:
// outside_passer_bonus is 64 at index 3 and 56 at index 4, and index 127 shows that the tail is
// filled too. In the closing loop sq ^ 7 keeps the rank and reverses the file, so H4 on one king
// board pairs with A4 on the other, both -30 in the rows.
TEST_F(EvalTerms, LongListsAndBoardsHoldTheirDefaultRuns) {
  // Each row: list, index, expected value.
  struct Entry {
    const int* list;
    int index;
    int value;
  } entries[] = {
      {eval::outside_passer_bonus, 0, 72},       {eval::outside_passer_bonus, 3, 64},
      {eval::outside_passer_bonus, 4, 56},       {eval::outside_passer_bonus, 20, 24},
      {eval::outside_passer_bonus, 23, 12},      {eval::outside_passer_bonus, 127, 12},
      {eval::pawn_majority_bonus, 0, 60},        {eval::pawn_majority_bonus, 4, 34},
      {eval::pawn_majority_bonus, 20, 10},       {eval::king_tropism_by_defects, 0, -25},
      {eval::king_tropism_by_defects, 8, 0},     {eval::king_tropism_by_defects, 23, 120},
      {eval::king_tropism_by_defects, 34, 170},  {eval::king_tropism_by_defects, 127, 180},
      {eval::king_safety_indirect_temper, 0, 0}, {eval::king_safety_indirect_temper, 15, 144},
      {eval::king_safety_indirect_temper, 24, 180}, {eval::king_safety_tropism_temper, 3, 16},
      {eval::king_safety_tropism_temper, 4, 17}, {eval::king_safety_tropism_temper, 5, 17},
      {eval::king_safety_tropism_temper, 6, 18}, {eval::king_safety_tropism_temper, 34, 32},
      {eval::king_defects_white, board::G1, 0},  {eval::king_defects_white, board::B2, 1},
      {eval::king_defects_white, board::A6, 6},  {eval::king_defects_white, board::H8, 8},
      {eval::pawn_square_white, board::E2, -4},  {eval::pawn_square_white, board::E4, 6},
      {eval::knight_square_white, board::A1, -8}, {eval::knight_square_white, board::B7, -24},
      {eval::bishop_square_white, board::A1, -16}, {eval::queen_square_white, board::D5, 12},
      {eval::king_square_normal_white, board::A1, -20}, {eval::king_square_kside_white, board::A4, -30},
      {eval::king_square_qside_white, board::H4, -30}, {eval::king_square_qside_white, board::A7, 20},
      {eval::rook_square_white, board::H8, -3},   {eval::outpost_white, board::D4, 12},
      {eval::outpost_white, board::C3, 0},
  };
  for (const Entry& e : entries) EXPECT_EQ(e.list[e.index], e.value) << "index " << e.index;
  // The queen-side king table is the king-side one mirrored across the d/e line.
  for (int sq = 0; sq < 64; sq++)
    EXPECT_EQ(eval::king_square_qside_white[sq], eval::king_square_kside_white[sq ^ 7]) << sq;
}

TEST_F(EvalTerms, BlackBoardsAreRankMirrorsAfterEveryChange) {
  const int* white[] = {eval::pawn_square_white,      eval::knight_square_white,     eval::outpost_white,
                        eval::bishop_square_white,    eval::rook_square_white,       eval::queen_square_white,
                        eval::king_defects_white,     eval::king_square_normal_white, eval::king_square_kside_white,
                        eval::king_square_qside_white};
  // The two arrays are paired by position. A board added to one must go to the same place in the
  // other, and the bound of 10 in the loop below must grow with them.
  const int* black[] = {eval::pawn_square_black,      eval::knight_square_black,     eval::outpost_black,
                        eval::bishop_square_black,    eval::rook_square_black,       eval::queen_square_black,
                        eval::king_defects_black,     eval::king_square_normal_black, eval::king_square_kside_black,
                        eval::king_square_qside_black};
  // XOR with 56 flips the three rank bits and keeps the file: E4 is square 28, and 28 ^ 56 = 36 is
  // E5.
  for (int t = 0; t < 10; t++)
    for (int sq = 0; sq < 64; sq++) ASSERT_EQ(black[t][sq], white[t][sq ^ 56]) << t << " " << sq;

  // A new knight board, entered as printed (rank 8 first): entry i is worth i.
  std::vector<int> values(64);
  // Distinct values let each square tell which entry it came from. With rank 8 first, entry i
  // lands on square i ^ 56: entry 0 on A8 (square 56), entry 56 on A1 (square 0) and entry 63 on
  // H1 (square 7).
  for (int i = 0; i < 64; i++) values[i] = i;
  ASSERT_EQ(eval::SetEvalTerm(52, values.data(), 64), 1);
  EXPECT_EQ(eval::knight_square_white[board::A8], 0);
  EXPECT_EQ(eval::knight_square_white[board::A1], 56);
  EXPECT_EQ(eval::knight_square_white[board::H1], 63);
  // SetEvalTerm was given one board only, so these two checks show that it also rebuilds the Black
  // copy. In the second, both sides are 36, because E4 is square 28 and was filled from entry 28 ^
  // 56.
  EXPECT_EQ(eval::knight_square_black[board::A8], eval::knight_square_white[board::A1]);
  EXPECT_EQ(eval::knight_square_black[board::E5], eval::knight_square_white[board::E4]);
}

TEST_F(EvalTerms, SettingASlotNeedsExactlyItsCountAndRefusalChangesNothing) {
  // The refused rows are of two kinds: a count that is off for a slot with values, such as 8 or 10
  // for the nine entries of slot 36, and slot numbers that have no values at all, such as the
  // heading 0, the unnamed 6 and the negative -1.
  struct Case {
    int slot;
    int count;
    int accepted;
  } cases[] = {{36, 9, 1}, {36, 8, 0}, {36, 10, 0}, {31, 64, 1}, {31, 63, 0}, {40, 8, 1},
               {40, 9, 0}, {1, 1, 1},  {1, 2, 0},   {0, 1, 0},   {6, 1, 0},   {43, 1, 0},
               {128, 1, 0}, {-1, 1, 0}, {256, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // For a slot number such as -1 this must be 0. Only then do the two loops below leave
    // eval_term_value unindexed.
    const int expected = eval::EvalTermCount(c.slot);
    std::vector<int> before;
    for (int i = 0; i < expected; i++) before.push_back(eval::eval_term_value[c.slot][i]);
    // SetEvalTerm also refuses values outside a slot's range, so the filler must be legal for the
    // slots in the accepted rows. That leaves the count as the only ground for refusing slots 1,
    // 31, 36 and 40.
    std::vector<int> values(c.count, 7);
    EXPECT_EQ(eval::SetEvalTerm(c.slot, values.data(), c.count), c.accepted);
    for (int i = 0; i < expected; i++)
      EXPECT_EQ(eval::eval_term_value[c.slot][i], c.accepted ? 7 : before[i]);
    // Without this reset the refused {36, 8} row would start from the nine 7s written by {36, 9},
    // and a refusal that still wrote 7s would look the same as one that wrote nothing.
    eval::RestoreDefaultEvalTerms();
  }
}

// Comparing addresses proves that slots 1 to 5 are the board's own material values, where equal
// numbers would only show equal defaults. The rest follows from that sharing: a position stores
// its material sum, which would go stale if setting a piece value did not recompute it.
TEST_F(EvalTerms, PieceValuesAreTheBoardsMaterialAndAChangeKeepsTheGameConsistent) {
  for (int code : {board::PAWN, board::KNIGHT, board::BISHOP, board::ROOK, board::QUEEN})
    EXPECT_EQ(eval::eval_term_value[code == board::PAWN ? 1 : code == board::KNIGHT ? 2 : code == board::BISHOP ? 3
                                    : code == board::ROOK ? 4 : 5],
              &board::material_value[code]);
  // White has three pawns against two, and a rook and a knight with nothing against them, so the
  // sum is one pawn, one rook and one knight: 100 + 500 + 300 = 900.
  search::SearchBlock* block = eval_positions::SetPlacement("4k3/pp6/8/8/8/8/PPP5/RN2K3");
  EXPECT_EQ(block->position.material_evaluation, 100 + 500 + 300);
  const int knight = 325, rook = 480;
  ASSERT_EQ(eval::SetEvalTerm(2, &knight, 1), 1);
  ASSERT_EQ(eval::SetEvalTerm(4, &rook, 1), 1);
  EXPECT_EQ(eval::knight_value, 325);
  // The placement is not set up again and SetEvalTerm receives no block, yet the stored sum has
  // already moved to 905.
  EXPECT_EQ(block->position.material_evaluation, 100 + 480 + 325);
  EXPECT_EQ(board::CountPositionInconsistencies(block, 0), 0);
  // The repetition list of the game survives the recomputation.
  block->repetition_count = 3;
  const int pawn = 90;
  ASSERT_EQ(eval::SetEvalTerm(1, &pawn, 1), 1);
  EXPECT_EQ(block->position.material_evaluation, 90 + 480 + 325);
  EXPECT_EQ(block->repetition_count, 3);
  eval::RestoreDefaultEvalTerms();
  // Restoring the defaults has to recompute the sum as well, here from 895 back to 900.
  EXPECT_EQ(block->position.material_evaluation, 900);
  EXPECT_EQ(board::CountPositionInconsistencies(block, 0), 0);
}

// Values each placement, fills the listed slots with 999, then values each placement again and
// expects the same number. A slot that the evaluation comes to use has to leave the list.
TEST_F(EvalTerms, UnreadSlotsChangeNoEvaluation) {
  eval_positions::UseSymmetricSettings();
  const char* placements[] = {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R",
                              "8/5pk1/6p1/3P4/2P5/8/5K2/8", "2r3k1/1q3ppp/8/8/8/8/5PPP/2R1Q1K1"};
  int before[3];
  for (int i = 0; i < 3; i++) {
    search::SearchBlock* block = eval_positions::SetPlacement(placements[i], 0, 0);
    eval::PrepareEvaluation(block, board::WHITE);
    before[i] = eval::EvaluatePosition(block, 1, board::WHITE, -32000, 32000);
  }
  for (int slot : {23, 25, 42, 92, 93, 122}) {
    const int count = eval::EvalTermCount(slot);
    std::vector<int> values(count, 999);
    // A refused 999 would leave the old values in place, and the comparison below would then pass
    // without having tested anything.
    ASSERT_EQ(eval::SetEvalTerm(slot, values.data(), count), 1);
  }
  for (int i = 0; i < 3; i++) {
    search::SearchBlock* block = eval_positions::SetPlacement(placements[i], 0, 0);
    // The second pass has to work out its values afresh, not from anything the first pass left in
    // the hash.
    search::ClearHashBounds(1);
    eval::PrepareEvaluation(block, board::WHITE);
    EXPECT_EQ(eval::EvaluatePosition(block, 1, board::WHITE, -32000, 32000), before[i]) << placements[i];
  }
}

}  // namespace

namespace {

// Every settable value at the edge of its range, in three patterns: all at the top, all at the
// bottom, and alternating by slot so that terms of both signs meet in one sum.
void SetEveryTermToItsBound(int pattern) {
  for (int slot = 0; slot < eval::EVAL_TERM_SLOTS; ++slot) {
    const int count = eval::EvalTermCount(slot);
    // Headings and unnamed slots have no entries, and without this skip values[0] below would
    // index an empty vector.
    if (count == 0) continue;
    int low = 0, high = 0;
    eval::EvalTermRange(slot, &low, &high);
    // Pattern 0 takes the high bound everywhere and pattern 1 the low one. Pattern 2 takes the
    // high bound for even slots, so slot 36 is at its top while slot 37 is at its bottom.
    const bool top = pattern == 0 || (pattern == 2 && slot % 2 == 0);
    std::vector<int> values(static_cast<std::size_t>(count), top ? high : low);
    ASSERT_EQ(eval::SetEvalTerm(slot, values.data(), count), 1) << slot;
    // Beyond the bound the slot is refused and keeps its values.
    values[0] = top ? high + 1 : low - 1;
    // Only entry 0 is out of range, by one, so in a list a single bad entry must be enough to
    // refuse the whole call.
    EXPECT_EQ(eval::SetEvalTerm(slot, values.data(), count), 0) << slot;
    EXPECT_EQ(eval::eval_term_value[slot][0], top ? high : low) << slot;
  }
}

}  // namespace

// Run under the undefined-behaviour checks, a search with every term at its bound shows that no sum
// or product of terms leaves an int.
TEST_F(EvalTerms, SearchesWithEveryTermAtItsBoundStayWithinAnInt) {
  // The fourth position has nine white queens, so terms counted per queen add up far beyond
  // ordinary play. The third has only kings and pawns, which leaves the pawn terms to dominate.
  const char* positions[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2k5/1p1p4/pPpPp3/P1P1P3/8/3K4/8 w - - 0 1",
      "6k1/5ppp/8/8/8/8/1QQQQQ2/1QQQQK2 b - - 0 1",
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 1",
  };
  for (int pattern = 0; pattern < 3; ++pattern) {
    // Each pattern overwrites every slot that has values, so no reset is needed between patterns;
    // TearDown puts the defaults back after the last.
    SetEveryTermToItsBound(pattern);
    for (const char* fen : positions) {
      search::SearchBlock* block = searchsupport::PrepareSearch(fen);
      // board::wtm is read only after PrepareSearch, because the side to move depends on the FEN:
      // it is Black in the fourth position and White in the others.
      const int value = searchsupport::SearchToDepth(board::wtm, 3);
      // 1 << 20 is 1048576, about 1/2048 of the largest 32-bit int, so results must stay far from
      // the limit and not merely inside it.
      EXPECT_LT(std::abs(value), 1 << 20) << fen;
      // The evaluation is also called directly, because a search score can come from a forced mate
      // and then says nothing about the size of the summed terms.
      eval::PrepareEvaluation(block, board::wtm);
      EXPECT_LT(std::abs(eval::EvaluatePosition(block, 1, board::wtm, -99999, 99999)), 1 << 20) << fen;
    }
  }
  searchsupport::RestoreHost();
}
