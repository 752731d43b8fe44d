// The consistency check of the game position: every redundant datum is recomputed from scratch and
// compared with what the incremental updates left behind. It never repairs anything; a disagreement
// is a bug, and the caller ends the program after the diagnosis.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "output/output.h"
#include "search/records.h"

namespace board {

namespace {

Bitboard BitOf(int square) { return square >= 0 && square < 64 ? Bitboard{1} << (63 - square) : 0; }

struct Checker {
  int report;
  int failures = 0;

  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A set compared with its recomputed value; on failure the two are shown side by side.
  void CompareSet(Bitboard recomputed, Bitboard stored, const char* message) {
    if (recomputed == stored) return;
    failures++;
    if (report) {
      output::PrintFiltered(0x80, "%s", message);
      output::PrintBitboardPair(recomputed, stored);
    }
  }
  void CompareCount(const char* name, int recomputed, int stored) {
    if (recomputed != stored) Fail("ERROR  %s is wrong, good=%d, bad=%d\n", name, recomputed, stored);
  }
};

void Checker::Fail(const char* format, ...) {
  failures++;
  if (!report) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  output::PrintFiltered(0x80, "%s", text);
}

}  // namespace

int CountPositionInconsistencies(SearchBlock* block, int report) {
  const BoardState& p = block->position;
  const PlyState& state = block->ply_state[0];
  Checker check{report};

  const Bitboard white_king_bit = BitOf(p.white_king);
  const Bitboard black_king_bit = BitOf(p.black_king);
  if (!white_king_bit) check.Fail("ERROR!  white_king=%d is not a square\n", p.white_king);
  if (!black_king_bit) check.Fail("ERROR!  black_king=%d is not a square\n", p.black_king);

  // 1-2: the colour sets.
  check.CompareSet(p.w_pawn | p.w_knight | p.w_bishop | p.w_rook | p.w_queen | white_king_bit, p.white_occupied,
                   "ERROR white occupied squares is bad!\n");
  check.CompareSet(p.b_pawn | p.b_knight | p.b_bishop | p.b_rook | p.b_queen | black_king_bit, p.black_occupied,
                   "ERROR black occupied squares is bad!\n");

  // 3: the rotated sets, from the board.
  Bitboard rot_l90 = 0, rot_l45 = 0, rot_r45 = 0;
  for (int square = 0; square < 64; square++) {
    if (p.board[square] == 0) continue;
    rot_l90 |= square_bit_rl90[square];
    rot_l45 |= square_bit_rl45[square];
    rot_r45 |= square_bit_rr45[square];
  }
  check.CompareSet(rot_l90, p.occupied_rot_l90, "ERROR occupied squares (rotated left 90) is bad!\n");
  check.CompareSet(rot_l45, p.occupied_rot_l45, "ERROR occupied squares (rotated left 45) is bad!\n");
  check.CompareSet(rot_r45, p.occupied_rot_r45, "ERROR occupied squares (rotated right 45) is bad!\n");

  // 4: the slider unions.
  check.CompareSet(p.w_bishop | p.w_queen | p.b_bishop | p.b_queen, p.bishops_queens, "ERROR bishops_queens is bad!\n");
  check.CompareSet(p.w_rook | p.w_queen | p.b_rook | p.b_queen, p.rooks_queens, "ERROR rooks_queens is bad!\n");

  // 5: no square in two sets. A running union catches a square that lies in any number of sets.
  {
    const Bitboard sets[12] = {p.w_pawn, p.w_knight, p.w_bishop, p.w_rook, p.w_queen, white_king_bit,
                               p.b_pawn, p.b_knight, p.b_bishop, p.b_rook, p.b_queen, black_king_bit};
    Bitboard seen = 0, shared = 0;
    for (Bitboard set : sets) {
      shared |= seen & set;
      seen |= set;
    }
    if (shared) check.Fail("ERROR two pieces on same square\n");
  }

  // 6-7: material and the counts.
  const int wp = PopCount(p.w_pawn), wn = PopCount(p.w_knight), wb = PopCount(p.w_bishop);
  const int wr = PopCount(p.w_rook), wq = PopCount(p.w_queen);
  const int bp = PopCount(p.b_pawn), bn = PopCount(p.b_knight), bb = PopCount(p.b_bishop);
  const int br = PopCount(p.b_rook), bq = PopCount(p.b_queen);
  const int material = (wp - bp) * material_value[PAWN] + (wn - bn) * material_value[KNIGHT] +
                       (wb - bb) * material_value[BISHOP] + (wr - br) * material_value[ROOK] +
                       (wq - bq) * material_value[QUEEN];
  if (material != p.material_evaluation)
    check.Fail("ERROR  material_evaluation is wrong, good=%d, bad=%d\n", material, p.material_evaluation);
  check.CompareCount("white_pieces", 3 * (wn + wb) + 5 * wr + 9 * wq, p.white_pieces);
  check.CompareCount("white_minors", wn + wb, p.white_minors);
  check.CompareCount("white_majors", wr + 2 * wq, p.white_majors);
  check.CompareCount("white_pawns", wp, p.white_pawns);
  check.CompareCount("black_pieces", 3 * (bn + bb) + 5 * br + 9 * bq, p.black_pieces);
  check.CompareCount("black_minors", bn + bb, p.black_minors);
  check.CompareCount("black_majors", br + 2 * bq, p.black_majors);
  check.CompareCount("black_pawns", bp, p.black_pawns);

  // 8: every square of a set holds the set's code. The messages number the kinds 1..6.
  {
    struct SetRule {
      Bitboard set;
      int code;
      int kind_number;
    };
    const SetRule rules[12] = {
        {p.w_pawn, PAWN, 1},      {p.b_pawn, -PAWN, -1},     {p.w_knight, KNIGHT, 2}, {p.b_knight, -KNIGHT, -2},
        {p.w_bishop, BISHOP, 3},  {p.b_bishop, -BISHOP, -3}, {p.w_rook, ROOK, 4},     {p.b_rook, -ROOK, -4},
        {p.w_queen, QUEEN, 5},    {p.b_queen, -QUEEN, -5},   {white_king_bit, KING, 6}, {black_king_bit, -KING, -6}};
    for (const SetRule& rule : rules) {
      for (Bitboard set = rule.set; set; set &= ~BitOf(FirstSquare(set))) {
        int square = FirstSquare(set);  // lowest square first
        if (p.board[square] != rule.code)
          check.Fail("ERROR!  board[%d]=%d, should be %d\n", square, p.board[square], rule.kind_number);
      }
    }
  }

  // 9: every piece on the board is in the set of its code.
  {
    static const char* const set_names[2][8] = {
        {"", "b_pawn", "b_knight", "b_king", "", "b_bishop", "b_rook", "b_queen"},
        {"", "w_pawn", "w_knight", "w_king", "", "w_bishop", "w_rook", "w_queen"}};
    for (int square = 0; square < 64; square++) {
      int code = p.board[square];
      if (code == 0) continue;
      int side = code > 0 ? WHITE : BLACK;
      int kind = code > 0 ? code : -code;
      // A value that is no piece code cannot be in any set; the rotated sets, the colour sets or
      // the empty-square check report it.
      if (kind > QUEEN || kind == 4) continue;
      bool in_set = kind == KING ? square == (side == WHITE ? p.white_king : p.black_king)
                                 : (PieceSetOf(p, side, kind) & BitOf(square)) != 0;
      if (!in_set) check.Fail("ERROR!  %s/board[%d] don't agree!\n", set_names[side][kind], square);
    }
  }

  // 10: every square outside both colour sets is empty.
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  for (int square = 0; square < 64; square++)
    if (!(occupied & BitOf(square)) && p.board[square] != 0)
      check.Fail("ERROR!  board[%d]=%d, should be 0\n", square, p.board[square]);

  // 11: the number of men.
  if (PopCount(occupied) != p.TotalPieces)
    check.Fail("ERROR!  TotalPieces is wrong, correct=%d  bad=%d\n", PopCount(occupied), p.TotalPieces);

  // 12-13: the keys, from the board and the game position's state.
  std::uint64_t key = 0, pawn_key = 0;
  for (int square = 0; square < 64; square++) {
    int code = p.board[square];
    int kind = code > 0 ? code : -code;
    if (code == 0 || kind > QUEEN || kind == 4) continue;
    std::uint64_t piece_key = piece_keys[code > 0 ? WHITE : BLACK][kind][square];
    key ^= piece_key;
    if (kind == PAWN) pawn_key ^= piece_key;
  }
  if (state.ep_square <= 64) key ^= ep_keys[state.ep_square];
  const int white_rights = state.castle_white > 0 ? state.castle_white : 0;
  const int black_rights = state.castle_black > 0 ? state.castle_black : 0;
  if (!(white_rights & 1)) key ^= white_castle_keys[0];
  if (!(white_rights & 2)) key ^= white_castle_keys[1];
  if (!(black_rights & 1)) key ^= black_castle_keys[0];
  if (!(black_rights & 2)) key ^= black_castle_keys[1];
  if (key != p.hash_key) check.Fail("ERROR!  hash_key is bad.\n");
  if (pawn_key != p.pawn_hash_key) check.Fail("ERROR!  pawn_hash_key is bad.\n");

  return check.failures;
}

void CheckPositionConsistency(SearchBlock* block, Move move, const char* caller) {
  if (CountPositionInconsistencies(block, 1) == 0) return;
  output::PrintFiltered(0xfff, "processor id: cpu-%d\n", block->owner_thread);
  output::PrintFiltered(0xfff, "current move:\n");
  output::PrintMoveFields(move);
  output::PrintBoardDiagram(stdout, block->position);
  output::PrintFiltered(0xfff, "called from %s, ply=%d\n", caller, 0);
  output::PrintFiltered(0xfff, "node=%" PRIu64 "\n", static_cast<std::uint64_t>(block->node_count));
  output::PrintFiltered(0xfff, "active path:\n");
  std::exit(1);
}

}  // namespace board
