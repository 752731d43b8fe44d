// The weights of the evaluation with their defaults, and the table of named slots through which the
// evaluation command and personality files list and change them.
#include <cstring>

#include "eval/detail.h"
#include "eval/eval.h"

namespace eval {

// Scale factors and single terms.
int blocked_pawn_scale = 100;
// The one scale factor that may be negative: EvalTermRange allows it -100 to 400, and the others
// in slots 11 to 16 start at 0.
int king_safety_asymmetry = -20;
int king_safety_scale = 100;
int king_tropism_scale = 100;
int passed_pawn_scale = 100;
int pawn_scale = 100;
int bad_trade_bonus = 120;
int eight_pawns_penalty = 10;
int center_pawn_blocked = 6;
int center_pawn_unmoved = 16;
int pawn_duo_bonus = 2;
int protected_passer_wins = 50;
int weak_pawn_one_blocker = 12;
int weak_pawn_two_blockers = 20;
int pawn_can_promote = 525;
int won_kp_ending = 150;
int split_passer_bonus = 50;
int fianchetto_bishop_bonus = 10;
// Multiplied by the sum of both diagonal mobility figures in Bishops, so a small change here moves
// the score a lot for an active bishop.
int bishop_mobility = 3;
int bishop_over_knight_endgame = 30;
int bishop_pawns_on_color = 4;
int bishop_trapped = 175;
int rook_on_7th = 30;
int rook_absolute_7th = 20;
int rook_connected_7th = 16;
int rook_trapped = 30;
int rook_limited_mobility = 20;
// Paid in full behind a passer of either colour, but halved when an own passer has an enemy
// directly in front of it.
int rook_behind_passer = 30;
int queen_rook_on_7th = 10;
int queen_king_tropism = 6;
int queen_vs_2_rooks = 50;
int queen_is_strong = 30;
// Measured in tropism points, not in score: Queens takes it off the tropism sum, which is only
// later turned into a score through the scaled table.
int queen_offside_tropism = 8;
int king_king_tropism_endgame = 15;
int king_safety_mate_g2g7 = 3;
int trojan_horse_threat = 600;
int king_safety_open_file = 4;
int king_safety_castle_opposite = 3;
int development_thematic = 6;
int development_unmoved = 7;
// Paid by Knights and Bishops for a piece standing in front of an unmoved enemy d or e pawn.
int development_blocked_center = 12;
int development_losing_castle = 20;
int development_not_castled = 10;
int development_queen_early = 20;
int development_castle_bonus = 20;

// Lists, index 0 first.
int connected_passer_bonus[8] = {0, -6, -6, 0, 80, 200, 300, 0};
// Indexed by rank according to its slot name. The first and last entries are 0, as no pawn can
// stand on those ranks.
int hidden_passer_bonus[8] = {0, 0, 0, 0, 0, 16, 24, 0};
int passed_pawn_bonus[8] = {0, 12, 20, 32, 48, 96, 128, 0};
int blockading_passer_bonus[8] = {0, 8, 12, 16, 30, 48, 64, 0};
// Nine entries, because a side can have from 0 to 8 such pawns.
int isolated_pawn_penalty[9] = {0, 8, 12, 24, 36, 48, 60, 60, 60};
int isolated_open_file_penalty[9] = {0, 4, 10, 16, 16, 16, 16, 16, 16};
int doubled_pawn_penalty[9] = {0, 0, 8, 20, 40, 40, 40, 40, 40};
int pawn_ram_penalty[9] = {0, 0, 6, 24, 40, 64, 80, 94, 96};
int supported_passer_bonus[8] = {0, 0, 0, 0, 12, 60, 100, 0};
// Has no initialiser here; SetBuiltInDefaults fills it from runs of equal values. The same goes
// for the other lists below that are declared without values.
int outside_passer_bonus[128];
int pawn_majority_bonus[128];
// Indexed by Distance, which runs from 0 to 7 on the board. These entries are tropism points that
// add up over all pieces of a side.
int knight_tropism[8] = {3, 3, 3, 2, 1, 0, 0, 0};
// Indexed by the side's own pawn count, which BishopSet caps at 8.
int bishop_pair_bonus[9] = {30, 30, 30, 30, 30, 30, 30, 12, 0};
int bishop_tropism[8] = {3, 3, 3, 2, 1, 0, 0, 0};
int rook_half_open_file[8] = {1, 1, 2, 3, 3, 2, 1, 1};
// A factor for file mobility, not a flat bonus, with one entry per file. Entry 3 also sets the
// charge for a rook that cannot reach an open file.
int rook_open_file[8] = {3, 3, 4, 5, 5, 4, 3, 3};
int rook_tropism[8] = {3, 3, 3, 2, 1, 0, 0, 0};
// Indexed by the number of files between rook and king square. Rooks also uses index 7 for a rook
// without a useful file, so a value other than 0 there would reward blocked rooks too.
int rook_file_tropism[8] = {4, 3, 1, 0, 0, 0, 0, 0};
int queen_tropism[8] = {4, 4, 4, 2, 1, 0, 0, 0};
// Index 7 doubles as the case of an own pawn ahead of the queen, as set in Queens.
int queen_file_tropism[8] = {5, 5, 3, 0, 0, 0, 0, 0};
int king_tropism_by_defects[128];
int half_open_file_defects[4] = {0, 1, 8, 8};
int open_file_defects[4] = {0, 6, 8, 16};
int king_safety_indirect_temper[64];
// A factor in sixteenths: ScorePieceTerms multiplies by it and shifts right by 4, so 16 leaves the
// tropism score as it is and 32 doubles it.
int king_safety_tropism_temper[64];

// Boards by square, a1 = 0. The initialisers below are written as printed: rank 8 first.
int pawn_square_white[64], knight_square_white[64], outpost_white[64];
int bishop_square_white[64], rook_square_white[64], queen_square_white[64];
int king_defects_white[64], king_square_normal_white[64];
int king_square_kside_white[64], king_square_qside_white[64];
// The black boards have no slots and no defaults of their own. MirrorTermTables writes them from
// the white ones, so a value put here directly is lost at the next mirroring.
int pawn_square_black[64], knight_square_black[64], outpost_black[64];
int bishop_square_black[64], rook_square_black[64], queen_square_black[64];
int king_defects_black[64], king_square_normal_black[64];
int king_square_kside_black[64], king_square_qside_black[64];

// These three arrays run in parallel, indexed by slot number. Numbers that no layout row uses keep
// their zero start: no name, no value pointer, size 0.
const char* eval_term_name[EVAL_TERM_SLOTS];
int* eval_term_value[EVAL_TERM_SLOTS];
// Zero means a single int or a heading, a positive number a list of that length, and the negative
// EVAL_TERM_BOARD a board. EvalTermCount turns this into a number of values.
int eval_term_size[EVAL_TERM_SLOTS];

namespace {

// Like the tables that follow, this is laid out as seen from White's side, with a8 in the top left
// corner. The two -4 entries in the seventh row are therefore d2 and e2.
constexpr int printed_pawn_square[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    10, 10, 10, 12, 12, 10, 10, 10,  //
    4,  4,  4,  10, 10, 4,  4,  4,   //
    2,  2,  2,  8,  8,  2,  2,  2,   //
    0,  0,  0,  6,  6,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  -4, -4, 0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0};
constexpr int printed_knight_square[64] = {
    -32, -16, -8, -8, -8, -8, -16, -32,  //
    -24, -24, 4,  4,  4,  4,  -24, -24,  //
    -8,  2,   6,  6,  6,  6,  2,   -8,   //
    -8,  2,   6,  6,  6,  6,  2,   -8,   //
    -8,  2,   4,  4,  4,  4,  2,   -8,   //
    -8,  2,   2,  2,  2,  2,  2,   -8,   //
    -8,  -8,  0,  0,  0,  0,  -8,  -8,   //
    -8,  -8,  -8, -8, -8, -8, -8,  -8};
// Zero also means that the square is no outpost: Knights and Bishops skip their outpost test
// there. Values exist only on files c to f and ranks 4 to 7.
constexpr int printed_outpost[64] = {
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 12, 20, 20, 12, 0, 0,  //
    0, 0, 24, 30, 30, 24, 0, 0,  //
    0, 0, 24, 30, 30, 24, 0, 0,  //
    0, 0, 0,  12, 12, 0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0};
constexpr int printed_bishop_square[64] = {
    -16, -16, 0,  0,  0,  0,  -16, -16,  //
    -16, 2,   4,  4,  4,  4,  2,   -16,  //
    -4,  2,   6,  6,  6,  6,  2,   -4,   //
    -4,  2,   6,  6,  6,  6,  2,   -4,   //
    -4,  2,   4,  4,  4,  4,  2,   -4,   //
    -4,  2,   2,  2,  2,  2,  2,   -4,   //
    -16, 2,   0,  0,  0,  0,  2,   -16,  //
    -16, -16, -8, -8, -8, -8, -16, -16};
constexpr int printed_queen_square[64] = {
    0,   0,   0,  0,  0,  0,  0,   0,    //
    -15, 0,   4,  5,  5,  4,  0,   -15,  //
    0,   2,   4,  10, 10, 4,  2,   0,    //
    0,   2,   10, 12, 12, 10, 2,   0,    //
    -10, 2,   10, 12, 12, 10, 2,   -10,  //
    -10, -10, 4,  10, 10, 4,  -10, -10,  //
    -10, 2,   8,  8,  8,  8,  2,   -10,  //
    -10, -8,  0,  0,  0,  0,  -8,  -10};
// These are defect counts, not score: the corner squares b1 and g1 have none, and the count rises
// to 8 on the far rank.
constexpr int printed_king_defects[64] = {
    8, 8, 8, 8, 8, 8, 8, 8,  //
    7, 7, 7, 7, 7, 7, 7, 7,  //
    6, 6, 6, 6, 6, 6, 6, 6,  //
    5, 5, 5, 5, 5, 5, 5, 5,  //
    4, 4, 4, 4, 4, 4, 4, 4,  //
    3, 3, 3, 3, 3, 3, 3, 3,  //
    1, 1, 2, 3, 3, 2, 1, 1,  //
    1, 0, 2, 3, 3, 2, 0, 1};
constexpr int printed_king_normal[64] = {
    -20, -10, -10, -10, -10, -10, -10, -20,  //
    -10, 10,  20,  20,  20,  20,  10,  -10,  //
    -10, 10,  20,  30,  30,  20,  10,  -10,  //
    -10, 10,  20,  30,  30,  20,  10,  -10,  //
    -10, 10,  20,  20,  20,  20,  10,  -10,  //
    -10, 10,  10,  10,  10,  10,  10,  -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -20, -10, -10, -10, -10, -10, -10, -20};
// Used when only files e to h have pawns; it draws the king towards f5, g5, f6 and g6.
constexpr int printed_king_kside[64] = {
    -30, -20, -10, -10, -10, -10, -10, -10,  //
    -30, -20, -10, 10,  20,  20,  20,  20,   //
    -30, -20, -10, 10,  20,  30,  30,  20,   //
    -30, -20, -10, 10,  20,  30,  30,  20,   //
    -30, -20, -10, 10,  20,  20,  20,  20,   //
    -30, -20, -10, 10,  10,  10,  10,  10,   //
    -30, -20, -10, 0,   0,   0,   0,   0,    //
    -30, -20, -10, -10, -10, -10, -10, -10};
// The left-right mirror image of the king-side table. Change both together to keep the wings
// equal.
constexpr int printed_king_qside[64] = {
    -10, -10, -10, -10, -10, -10, -20, -30,  //
    20,  20,  20,  20,  10,  -10, -20, -30,  //
    20,  30,  30,  20,  10,  -10, -20, -30,  //
    20,  30,  30,  20,  10,  -10, -20, -30,  //
    20,  20,  20,  20,  10,  -10, -20, -30,  //
    10,  10,  10,  10,  10,  -10, -20, -30,  //
    0,   0,   0,   0,   0,   -10, -20, -30,  //
    -10, -10, -10, -10, -10, -10, -20, -30};

// Printed order (rank 8 first) to square order and back: the same rank flip both ways.
void CopyPrintedBoard(const int* printed, int* board_by_square) {
  // Entry 0 of the printed table is a8 and lands at index 56; entry 56 is a1 and lands at index 0.
  // The two arrays must not be the same one, since the first ranks written would be read again as
  // source.
  for (int rank = 0; rank < 8; rank++)
    for (int file = 0; file < 8; file++) board_by_square[rank * 8 + file] = printed[(7 - rank) * 8 + file];
}

// Writes runs given as value and repeat count, then fills what is left with rest. The length check
// in both loops stops runs that add up to too much from writing past the list.
void FillRuns(int* list, int length, std::initializer_list<std::pair<int, int>> runs, int rest) {
  int i = 0;
  for (const auto& run : runs)
    for (int n = 0; n < run.second && i < length; n++) list[i++] = run.first;
  while (i < length) list[i++] = rest;
}

// Sets the white boards and the long lists only. The black boards stay as they were until
// MirrorTermTables runs, and the piece values are set by InitializeTermTable.
void SetBuiltInDefaults() {
  CopyPrintedBoard(printed_pawn_square, pawn_square_white);
  CopyPrintedBoard(printed_knight_square, knight_square_white);
  CopyPrintedBoard(printed_outpost, outpost_white);
  CopyPrintedBoard(printed_bishop_square, bishop_square_white);
  for (int sq = 0; sq < 64; sq++) {
    // Indexed by file, as sq & 7 shows: 3 on the d and e files, 1 on c and f, -3 elsewhere. Each
    // rank is alike, so the black copy comes out identical.
    static constexpr int rook_rank[8] = {-3, -3, 1, 3, 3, 1, -3, -3};
    rook_square_white[sq] = rook_rank[sq & 7];
  }
  CopyPrintedBoard(printed_queen_square, queen_square_white);
  CopyPrintedBoard(printed_king_defects, king_defects_white);
  CopyPrintedBoard(printed_king_normal, king_square_normal_white);
  CopyPrintedBoard(printed_king_kside, king_square_kside_white);
  CopyPrintedBoard(printed_king_qside, king_square_qside_white);

  // The runs cover indexes 0 to 22: 72 at index 0, 64 at 1 to 3, 56 at 4 and 5, and so on. From
  // index 23 the value is 12.
  FillRuns(outside_passer_bonus, 128,
           {{72, 1}, {64, 3}, {56, 2}, {52, 2}, {48, 2}, {44, 2}, {42, 2}, {40, 2}, {36, 2}, {30, 2}, {24, 3}},
           12);
  // Starts at 60, holds 40 at indexes 1 to 3, and settles at 10 from index 20.
  FillRuns(pawn_majority_bonus, 128,
           {{60, 1}, {40, 3}, {34, 1}, {32, 1}, {28, 2}, {26, 2}, {24, 2}, {21, 2}, {18, 2}, {15, 2}, {12, 2}},
           10);
  // The runs put 0 at index 8, the same offset ScorePieceTerms adds to a tropism sum before its
  // lookup. Lower indexes are negative, down to -25 at 0 and 1, and from index 35 the value stays
  // at 180. Inserting or dropping a run moves that zero.
  FillRuns(king_tropism_by_defects, 128,
           {{-25, 2}, {-20, 2}, {-15, 2}, {-10, 1}, {-5, 1}, {0, 1},   {2, 1},   {5, 1},   {12, 1},
            {15, 1},  {20, 1},  {30, 1},  {40, 1},  {50, 1}, {60, 1},  {70, 1},  {80, 1},  {90, 1},
            {100, 1}, {110, 1}, {120, 1}, {125, 2}, {130, 2}, {135, 2}, {140, 1}, {145, 1}, {150, 1},
            {160, 1}, {170, 1}},
           180);
  // One entry per index from 0 to 23, then 180 up to the end.
  FillRuns(king_safety_indirect_temper, 64,
           {{0, 1},   {4, 1},   {15, 1},  {24, 1},  {36, 1},  {42, 1},  {54, 1},  {72, 1},
            {81, 1},  {90, 1},  {99, 1},  {108, 1}, {117, 1}, {126, 1}, {135, 1}, {144, 1},
            {148, 1}, {152, 1}, {156, 1}, {160, 1}, {164, 1}, {168, 1}, {172, 1}, {175, 1}},
           180);
  // Factor one, 16, for up to three defects, then one step more for every two defects: 4 and 5
  // give 17, 10 gives 20, 33 gives 31. From 34 on it stays at 32, which is double.
  for (int i = 0; i < 64; i++) king_safety_tropism_temper[i] = i < 4 ? 16 : i < 34 ? 17 + (i - 4) / 2 : 32;
}

// One row of the term table: the slot number, its display words, the size code kept in
// eval_term_size, and where the values live. A null value marks a heading. Board rows point at the
// white array.
struct SlotLayout {
  int slot;
  const char* words;
  int size;
  int* value;
};

// Headings have no value; their names are padded with '-'.
const SlotLayout slot_layouts[] = {
    {0, "piece values", 0, nullptr},
    {1, "pawn value", 0, &board::material_value[board::PAWN]},
    {2, "knight value", 0, &board::material_value[board::KNIGHT]},
    {3, "bishop value", 0, &board::material_value[board::BISHOP]},
    {4, "rook value", 0, &board::material_value[board::ROOK]},
    {5, "queen value", 0, &board::material_value[board::QUEEN]},
    {10, "evaluation scale factors", 0, nullptr},
    {11, "blocked pawn scale factor", 0, &blocked_pawn_scale},
    {12, "king safety asymmetry", 0, &king_safety_asymmetry},
    {13, "king safety scale factor", 0, &king_safety_scale},
    {14, "king safety tropism scale factor", 0, &king_tropism_scale},
    {15, "passed pawn scoring scale factor", 0, &passed_pawn_scale},
    {16, "pawn scoring scale factor", 0, &pawn_scale},
    {17, "bad trade bonus/penalty", 0, &bad_trade_bonus},
    {20, "pawn evaluation", 0, nullptr},
    {21, "eight pawns penalty", 0, &eight_pawns_penalty},
    {22, "center pawn blocked", 0, &center_pawn_blocked},
    {23, "center pawn unmoved", 0, &center_pawn_unmoved},
    {24, "pawn duo", 0, &pawn_duo_bonus},
    {25, "protected passed pawn wins", 0, &protected_passer_wins},
    {26, "pawn weak (one pawn blocking)", 0, &weak_pawn_one_blocker},
    {27, "pawn weak (two pawns blocking)", 0, &weak_pawn_two_blockers},
    {28, "pawn can promote", 0, &pawn_can_promote},
    {29, "won kp ending", 0, &won_kp_ending},
    {30, "split passed pawn bonus", 0, &split_passer_bonus},
    {31, "pawn piece/square table", EVAL_TERM_BOARD, pawn_square_white},
    {32, "connected passed pawn [rank]", 8, connected_passer_bonus},
    {33, "hidden passed pawn [rank]", 8, hidden_passer_bonus},
    {34, "passed pawn [rank]", 8, passed_pawn_bonus},
    {35, "blockading a passed pawn [rank]", 8, blockading_passer_bonus},
    {36, "isolated pawn [n]", 9, isolated_pawn_penalty},
    {37, "isolated pawn on open file [n]", 9, isolated_open_file_penalty},
    {38, "doubled pawn [n]", 9, doubled_pawn_penalty},
    {39, "pawn ram [n]", 9, pawn_ram_penalty},
    {40, "supported passed pawn [rank]", 8, supported_passer_bonus},
    {41, "outside passed pawn [matrl]", 128, outside_passer_bonus},
    {42, "pawn majority [matrl]", 128, pawn_majority_bonus},
    {50, "knight scoring", 0, nullptr},
    {51, "king tropism [distance]", 8, knight_tropism},
    {52, "knight piece/square table", EVAL_TERM_BOARD, knight_square_white},
    {53, "outpost [square]", EVAL_TERM_BOARD, outpost_white},
    {60, "bishop scoring", 0, nullptr},
    {61, "fianchettoed bishop value", 0, &fianchetto_bishop_bonus},
    {62, "bishop mobility", 0, &bishop_mobility},
    {63, "bishop over knight endgame", 0, &bishop_over_knight_endgame},
    {64, "bishop plus pawns on color", 0, &bishop_pawns_on_color},
    {65, "bishop trapped", 0, &bishop_trapped},
    {66, "bishop pair [npawns]", 9, bishop_pair_bonus},
    {67, "king tropism [distance]", 8, bishop_tropism},
    {68, "bishop piece/square table", EVAL_TERM_BOARD, bishop_square_white},
    {70, "rook scoring", 0, nullptr},
    {71, "rook on 7th", 0, &rook_on_7th},
    {72, "rook absolute 7th", 0, &rook_absolute_7th},
    {73, "rook connected 7th rank", 0, &rook_connected_7th},
    {74, "rook trapped", 0, &rook_trapped},
    {75, "rook limited mobility", 0, &rook_limited_mobility},
    {76, "rook behind passed pawn", 0, &rook_behind_passer},
    {77, "rook half open file", 8, rook_half_open_file},
    {78, "rook open file", 8, rook_open_file},
    {79, "king tropism [distance]", 8, rook_tropism},
    {80, "king file tropism [distance]", 8, rook_file_tropism},
    {81, "rook piece/square table", EVAL_TERM_BOARD, rook_square_white},
    {90, "queen scoring", 0, nullptr},
    {91, "queen rook on 7th rank", 0, &queen_rook_on_7th},
    {92, "queen king tropism", 0, &queen_king_tropism},
    {93, "queen vs 2 rooks", 0, &queen_vs_2_rooks},
    {94, "queen is strong", 0, &queen_is_strong},
    {95, "queen offside tropism", 0, &queen_offside_tropism},
    {96, "king tropism [distance]", 8, queen_tropism},
    {97, "king file tropism [distance]", 8, queen_file_tropism},
    {98, "queen piece/square table", EVAL_TERM_BOARD, queen_square_white},
    {100, "king scoring", 0, nullptr},
    {101, "king king tropism (endgame)", 0, &king_king_tropism_endgame},
    {102, "king safety mate g2g7", 0, &king_safety_mate_g2g7},
    {103, "king safety trojan horse threat", 0, &trojan_horse_threat},
    {104, "king safety open file", 0, &king_safety_open_file},
    {105, "king safety castle opposite", 0, &king_safety_castle_opposite},
    {106, "king tropism [defects]", 128, king_tropism_by_defects},
    {107, "king defects (white - mirror B)", EVAL_TERM_BOARD, king_defects_white},
    {108, "king piece/square normal", EVAL_TERM_BOARD, king_square_normal_white},
    {109, "king piece/square kside pawns", EVAL_TERM_BOARD, king_square_kside_white},
    {110, "king piece/square qside pawns", EVAL_TERM_BOARD, king_square_qside_white},
    {111, "king safety half-open file def", 4, half_open_file_defects},
    {112, "king safety open file defects", 4, open_file_defects},
    {113, "king safety indirect temper", 64, king_safety_indirect_temper},
    {114, "king safety tropism temper", 64, king_safety_tropism_temper},
    {120, "development scoring", 0, nullptr},
    {121, "development thematic", 0, &development_thematic},
    {122, "development unmoved", 0, &development_unmoved},
    {123, "development blocked center pawn", 0, &development_blocked_center},
    {124, "development losing castle", 0, &development_losing_castle},
    {125, "development not castled", 0, &development_not_castled},
    {126, "development moved queen early", 0, &development_queen_early},
    {127, "development castle bonus", 0, &development_castle_bonus},
};
// Counted from the table itself, so a new row needs no other change here. Its slot number must be
// unused and below EVAL_TERM_SLOTS, because BuildTermTable writes by it without a check.
constexpr int SLOT_LAYOUT_COUNT = sizeof(slot_layouts) / sizeof(slot_layouts[0]);

// Holds the padded names. eval_term_name points into it, so it has to live as long as the program;
// the extra byte is for the terminator.
char slot_names[SLOT_LAYOUT_COUNT][EVAL_TERM_NAME_LENGTH + 1];

// Every value of every slot, in slot order, as the program started: the defaults to restore.
constexpr int DEFAULT_STORE_SIZE = 4096;
// Values lie end to end without slot marks, so SaveDefaults and RestoreDefaultEvalTerms must walk
// the slots in the same way. With 64 values to a board the present rows fill 1359 places, well
// under the limit; rows beyond the limit would be neither saved nor restored.
int default_values[DEFAULT_STORE_SIZE];
bool table_built = false;

// Spreads the layout rows over the three slot arrays. Until this has run, every slot counts as
// empty.
void BuildTermTable() {
  for (int i = 0; i < SLOT_LAYOUT_COUNT; i++) {
    const SlotLayout& layout = slot_layouts[i];
    const bool heading = layout.value == nullptr;
    const std::size_t length = std::strlen(layout.words);
    // The whole field is padded first and the words are copied over it without their terminator,
    // cut if too long. The terminator then goes at a fixed place, so names all have the same width
    // and line up in a listing.
    std::memset(slot_names[i], heading ? '-' : ' ', EVAL_TERM_NAME_LENGTH);
    std::memcpy(slot_names[i], layout.words, length < EVAL_TERM_NAME_LENGTH ? length : EVAL_TERM_NAME_LENGTH);
    slot_names[i][EVAL_TERM_NAME_LENGTH] = '\0';
    eval_term_name[layout.slot] = slot_names[i];
    eval_term_value[layout.slot] = layout.value;
    eval_term_size[layout.slot] = layout.size;
  }
}

// Must run after the defaults are set and BuildTermTable has filled the slots, but before anything
// can change a term. Boards are stored in square order, not printed order.
void SaveDefaults() {
  int at = 0;
  for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++) {
    const int count = EvalTermCount(slot);
    for (int i = 0; i < count && at < DEFAULT_STORE_SIZE; i++) default_values[at++] = eval_term_value[slot][i];
  }
}

// Flips the ranks and keeps the files: black[62], g8, takes white[6], g1. Values keep their sign,
// since the scoring subtracts Black's terms itself.
void MirrorBoard(const int* white, int* black) {
  for (int rank = 0; rank < 8; rank++)
    for (int file = 0; file < 8; file++) black[8 * rank + file] = white[8 * (7 - rank) + file];
}

}  // namespace

// The number of ints a slot holds: 0 for a heading, an unused slot or a number out of range, 1 for
// a single term, otherwise the list length or the board's size. Callers loop up to this count, so
// a 0 keeps them away from a null pointer.
int EvalTermCount(int slot) {
  if (slot < 0 || slot >= EVAL_TERM_SLOTS || eval_term_value[slot] == nullptr) return 0;
  const int size = eval_term_size[slot];
  return size == 0 ? 1 : size < 0 ? -size : size;
}

// Has to follow every change to a white board, or the two sides would be scored by different
// tables. It copies all ten boards each time, whichever one was changed.
void MirrorTermTables() {
  MirrorBoard(king_defects_white, king_defects_black);
  MirrorBoard(outpost_white, outpost_black);
  MirrorBoard(king_square_qside_white, king_square_qside_black);
  MirrorBoard(king_square_kside_white, king_square_kside_black);
  MirrorBoard(king_square_normal_white, king_square_normal_black);
  MirrorBoard(queen_square_white, queen_square_black);
  MirrorBoard(rook_square_white, rook_square_black);
  MirrorBoard(bishop_square_white, bishop_square_black);
  MirrorBoard(knight_square_white, knight_square_black);
  MirrorBoard(pawn_square_white, pawn_square_black);
}

// Rebuilds the stored material balance of the game position, which was summed with the old piece
// values. ScorePieceTerms reads that balance when it scales endings with opposite-coloured
// bishops.
void RecomputeGameMaterial() {
  search::SearchBlock* game = search::block_table[0];
  // Without a root block there is no position to correct yet.
  if (!game) return;
  board::BoardState& position = game->position;
  int material = 0;
  for (int sq = 0; sq < 64; sq++) {
    const int code = position.board[sq];
    if (code == 0) continue;
    // The sign of a board code is the colour and its size the piece kind. A white rook against a
    // black bishop gives 500 - 300 = 200 by default.
    const int kind = code > 0 ? code : -code;
    // Kings carry no material, and the upper limit bounds the index into material_value.
    if (kind == board::KING || kind > 7) continue;
    material += code > 0 ? board::material_value[kind] : -board::material_value[kind];
  }
  position.material_evaluation = material;
}

// Gives the allowed limits for a slot, both ends included. It does not check the slot itself;
// SetEvalTerm has already refused headings and unused numbers. Slots without a case of their own,
// 17 among them, get -1000 to 1000.
void EvalTermRange(int slot, int* low, int* high) {
  // Each term is held small enough that no sum or product the evaluation forms with the others
  // can leave an int, whatever every other term is set to.
  *low = -1000;
  *high = 1000;
  if (slot >= 1 && slot <= 5) {  // piece values
    *low = 0;
    *high = 2000;
  } else if (slot >= 11 && slot <= 16) {  // percentages
    *low = slot == 12 ? -100 : 0;
    *high = 400;
  } else if (slot == 107 || slot == 111 || slot == 112) {  // king-safety defect counts
    *low = -64;
    *high = 64;
  }
}

// Replaces all values of one slot and returns 1, or returns 0 and changes nothing. Every check
// comes before the first write, so a list with one bad value does not leave the slot half changed.
int SetEvalTerm(int slot, const int* values, int count) {
  const int expected = EvalTermCount(slot);
  // The count must match exactly: a board needs all its squares and a single term exactly one
  // value. Headings and unknown slots stop here as well.
  if (expected == 0 || count != expected) return 0;
  int low = 0, high = 0;
  EvalTermRange(slot, &low, &high);
  for (int i = 0; i < count; i++)
    if (values[i] < low || values[i] > high) return 0;
  int* target = eval_term_value[slot];
  // Boards arrive in printed order, rank 8 first, and are flipped on the way in; lists are copied
  // as given. The caller's board must not be the slot's own array, as CopyPrintedBoard cannot flip
  // in place.
  if (eval_term_size[slot] == EVAL_TERM_BOARD)
    CopyPrintedBoard(values, target);
  else
    for (int i = 0; i < count; i++) target[i] = values[i];
  MirrorTermTables();
  // The stored material balance was built from the piece values, so it is recounted when one of
  // them changes.
  if (slot >= 1 && slot <= 5) RecomputeGameMaterial();
  return 1;
}

// Puts back the values in the order SaveDefaults took them. They are in square order already, so
// boards are copied straight, without the flip SetEvalTerm makes. Before InitializeTermTable has
// run every count is 0 and no slot is written.
void RestoreDefaultEvalTerms() {
  int at = 0;
  for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++) {
    const int count = EvalTermCount(slot);
    for (int i = 0; i < count && at < DEFAULT_STORE_SIZE; i++) eval_term_value[slot][i] = default_values[at++];
  }
  MirrorTermTables();
  // The piece values in slots 1 to 5 were restored too, so the material balance has to follow.
  RecomputeGameMaterial();
}

// Builds defaults, slot table and saved copy once, in that order. Later calls return at once, so
// terms changed in the meantime are not reset; RestoreDefaultEvalTerms does that.
void detail::InitializeTermTable() {
  if (table_built) return;
  table_built = true;
  SetBuiltInDefaults();
  // The piece values live in the board namespace but are slots like the others, so they must be
  // set before SaveDefaults copies them.
  board::material_value[board::PAWN] = 100;
  board::material_value[board::KNIGHT] = 300;
  board::material_value[board::BISHOP] = 300;
  board::material_value[board::ROOK] = 500;
  board::material_value[board::QUEEN] = 900;
  BuildTermTable();
  // Reads through the slot pointers, so it would save nothing if it ran before BuildTermTable.
  SaveDefaults();
  // Fills the black boards for the first time; it needs the white ones from SetBuiltInDefaults.
  MirrorTermTables();
}

}  // namespace eval
