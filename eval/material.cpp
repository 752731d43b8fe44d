// Material balance with the bad-trade rule, which side can still win from material alone, the
// mating terms of pawnless endings, and development while a side can still castle.
#include "eval/detail.h"
#include "eval/eval.h"

namespace eval {

using namespace detail;

namespace {

// Thirty plus ten times the distance from the a8-h1 diagonal. On a1 file + rank - 7 is -7, which
// gives 100; on a8 it is 0, which gives 30. The dark corners therefore score highest, where a dark
// bishop can help to mate.
constexpr int KbnkDark(int sq) { return 30 + 10 * ((sq & 7) + (sq >> 3) - 7 < 0 ? 7 - (sq & 7) - (sq >> 3) : (sq & 7) + (sq >> 3) - 7); }
// The same idea measured from the a1-h8 diagonal: a8 has file 0 and rank 7 and gets 100, while a1
// gets 30.
constexpr int KbnkLight(int sq) { return 30 + 10 * ((sq & 7) > (sq >> 3) ? (sq & 7) - (sq >> 3) : (sq >> 3) - (sq & 7)); }

struct Tables {
  int dark[64], light[64];
};
// Runs at compile time, which is why the two formulas take absolute values with conditionals.
constexpr Tables MakeTables() {
  Tables t{};
  for (int sq = 0; sq < 64; sq++) {
    t.dark[sq] = KbnkDark(sq);
    t.light[sq] = KbnkLight(sq);
  }
  return t;
}
constexpr Tables kbnk_tables = MakeTables();

}  // namespace

// Copied from constexpr data, so the table is constant-initialised and ready before dynamic
// initialisers run. ROW(r) lists the eight entries of one rank.
const int kbnk_dark_table[64] = {
#define ROW(r) kbnk_tables.dark[r * 8 + 0], kbnk_tables.dark[r * 8 + 1], kbnk_tables.dark[r * 8 + 2], \
               kbnk_tables.dark[r * 8 + 3], kbnk_tables.dark[r * 8 + 4], kbnk_tables.dark[r * 8 + 5], \
               kbnk_tables.dark[r * 8 + 6], kbnk_tables.dark[r * 8 + 7]
    ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7)
#undef ROW
};
const int kbnk_light_table[64] = {
#define ROW(r) kbnk_tables.light[r * 8 + 0], kbnk_tables.light[r * 8 + 1], kbnk_tables.light[r * 8 + 2], \
               kbnk_tables.light[r * 8 + 3], kbnk_tables.light[r * 8 + 4], kbnk_tables.light[r * 8 + 5], \
               kbnk_tables.light[r * 8 + 6], kbnk_tables.light[r * 8 + 7]
    ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7)
#undef ROW
};
// Edge squares score 90 to 100 and inner squares 40 to 80, so pushing the king to the edge
// outweighs its place along it. The table is symmetric, so it serves either king without flipping
// the square.
const int lone_king_edge_table[64] = {
    100, 96, 93, 90, 90, 93, 96, 100,  // rank 1
    96,  80, 70, 60, 60, 70, 80, 96,   //
    93,  70, 60, 50, 50, 60, 70, 93,   //
    90,  60, 50, 40, 40, 50, 60, 90,   //
    90,  60, 50, 40, 40, 50, 60, 90,   //
    93,  70, 60, 50, 50, 60, 70, 93,   //
    96,  80, 70, 60, 60, 70, 80, 96,   //
    100, 96, 93, 90, 90, 93, 96, 100,  // rank 8
};

// Takes and returns a balance that is positive for White. The bonus corrects trades whose plain
// piece values mislead, such as two minors for a rook.
int AdjustMaterialForTrades(const BoardState& p) {
  const int m = p.material_evaluation;
  // With so little left on both sides, the balance is returned unchanged.
  if (p.white_pieces <= 3 && p.black_pieces <= 3) return m;
  const int t = bad_trade_bonus;
  const int wm = p.white_minors, bm = p.black_minors, wM = p.white_majors, bM = p.black_majors;
  // Equal counts do not mean equal pieces: the side holding the only queen gets half the bonus.
  if (wm == bm && wM == bM) {
    if (p.w_queen && !p.b_queen) return m + (t >> 1);
    if (p.b_queen && !p.w_queen) return m - (t >> 1);
    return m;
  }
  // One kind is level, so the side with more of the other kind gets the full bonus.
  if (wm == bm) return wM > bM ? m + t : m - t;
  if (wM == bM) return wm > bm ? m + t : m - t;
  // White is one major down. Two extra minors earn White the full bonus; a single one means White
  // is the exchange down and loses a quarter, 25 for a bonus of 100. The next block mirrors this
  // for Black.
  if (bM == wM + 1) {
    if (wm > bm + 1) return m + t;
    if (wm > bm) return m - (t >> 2);
    return m;
  }
  if (wM == bM + 1) {
    if (bm > wm + 1) return m - t;
    if (bm > wm) return m + (t >> 2);
    return m;
  }
  // Two majors need at least three extra minors against them before the bonus applies.
  if (wM - bM == 2 || bM - wM == 2) {
    if (wm > bm + 2) return m + t;
    if (bm > wm + 2) return m - t;
    return m;
  }
  return m;
}

namespace {

// The 36 squares from b2 to g7, in other words the board without its edge.
constexpr Bitboard InnerSquares() {
  Bitboard b = 0;
  for (int rank = 1; rank < 7; rank++)
    for (int file = 1; file < 7; file++) b |= Bit(rank * 8 + file);
  return b;
}
constexpr Bitboard kInnerSquares = InnerSquares();

// Rook pawns of side S with a weak minor: can the defending king reach the corner in time? Returns
// true when S cannot win.
template <int S>
bool RookPawnCornerHolds(const BoardState& p, int side_to_move) {
  using SD = Side<S>;
  const Bitboard pawns = SD::Pawns(p);
  const int pieces = S ? p.white_pieces : p.black_pieces;
  const Bitboard knights = S ? p.w_knight : p.b_knight;
  const Bitboard bishops = S ? p.w_bishop : p.b_bishop;
  const Bitboard enemy_bishops = S ? p.b_bishop : p.w_bishop;
  const Bitboard a_pawns = pawns & FileMask(0), h_pawns = pawns & FileMask(7);
  // A pawn on files b to g, or no pawn, puts the position outside this rule.
  if (!pawns || (pawns & ~(a_pawns | h_pawns))) return false;
  // What passes here has no pieces or a weak one without a knight.
  if (pieces >= 4 || (pieces == 3 && knights)) return false;
  // A lone king cannot guard two opposite corners, so this is not treated as held.
  if (pieces == 0 && a_pawns && h_pawns) return false;
  // Which bishop colour controls a promotion square flips with the side: the White a-pawn queens on
  // a light square, the Black a-pawn on a dark one.
  const auto controls_a_corner = [](Bitboard bishop) { return IsDark(FirstSquare(bishop)) == (S == board::BLACK); };
  bool test;
  if (!bishops) {
    test = true;
  } else if (!enemy_bishops) {
    // The bishop must fail to control the promotion corner. A light White bishop guards a8, so the
    // draw needs h pawns and no a pawn.
    test = controls_a_corner(bishops) ? !a_pawns : !h_pawns;
  } else {
    // For White: a light bishop, or a dark bishop of the defender; for Black the colours mirrored.
    const bool defender_cond = IsDark(FirstSquare(enemy_bishops)) == (S == board::WHITE);
    test = (controls_a_corner(bishops) || defender_cond) ? !a_pawns : !h_pawns;
  }
  if (!test) return false;
  if (a_pawns && h_pawns) return false;
  const int file = a_pawns ? 0 : 7;
  const int corner = S ? 56 + file : file;
  const int own_king = S ? p.white_king : p.black_king;
  const int enemy_king = S ? p.black_king : p.white_king;
  const int defender_distance = Distance(enemy_king, corner);
  // A king in the corner or next to it is already in time, whoever moves.
  if (defender_distance <= 1) return true;
  const int attacker_distance = Distance(own_king, corner);
  const int pawn_distance = Distance(SD::MostAdvanced(pawns), corner);
  const int tempo = S ? side_to_move : 1 - side_to_move;  // 1 when the attacker is to move
  // The defender must beat the attacking king outright and at least tie with the pawn. With
  // distances 3 for the defender, 5 for the attacker and 4 for the pawn, and the attacker to move,
  // 3 < 4 and 3 <= 3 both hold. With the pawn at 3 the second test fails.
  return defender_distance < attacker_distance - tempo && defender_distance <= pawn_distance - tempo;
}

}  // namespace

// Bit 0 of the result says White can still win and bit 1 says Black can, so 3 means both and 0 a
// dead draw. Rules only clear bits and never set them again.
int AssessWinningChances(SearchBlock* block, int wtm) {
  const BoardState& p = block->position;
  int m = 3;
  const int wm = p.white_minors, bm = p.black_minors, wM = p.white_majors, bM = p.black_majors;
  if (wM == bM) {
    // A single extra minor without pawns is not enough if the enemy king is off the edge or no
    // majors remain.
    if (!p.white_pawns && wm == bm + 1 && ((Bit(p.black_king) & kInnerSquares) || wM == 0)) m &= ~1;
    if (!p.black_pawns && bm == wm + 1 && ((Bit(p.white_king) & kInnerSquares) || bM == 0)) m &= ~2;
    if (m == 0) return 0;
  } else if (wM - bM == bm - wm) {
    // The extra majors of one side equal the extra minors of the other, as in a rook against a
    // minor (1 == 1). Here a side without pawns loses its chance.
    if (!p.black_pawns) m &= ~2;
    if (!p.white_pawns) m &= ~1;
    if (m == 0) return 0;
  }
  const Bitboard b_to_g = ~(FileMask(0) | FileMask(7));
  // In a pure pawn ending where both sides have a pawn on files b to g, the rules below are
  // skipped and both chances stay.
  if (p.white_pieces == 0 && p.black_pieces == 0 && (p.w_pawn & b_to_g) && (p.b_pawn & b_to_g)) return m;
  // A side without pieces cannot win with no pawns, nor is one pawn trusted against enemy pieces.
  if (p.black_pieces == 0 && (p.black_pawns == 0 || (p.black_pawns == 1 && p.white_pieces))) m &= ~2;
  if (p.white_pieces == 0 && (p.white_pawns == 0 || (p.white_pawns == 1 && p.black_pieces))) m &= ~1;
  // The race to the corner is counted with the mover of this position, a leaf of the search included.
  if (p.white_pawns && RookPawnCornerHolds<board::WHITE>(p, wtm)) m &= ~1;
  if (p.black_pawns && RookPawnCornerHolds<board::BLACK>(p, wtm)) m &= ~2;
  if (!p.white_pawns && p.white_pieces == 6 && p.black_pieces == 3) {
    // Two minors against one keep their chance only when the stronger side has no knight and the
    // defender has one, which is the bishop pair against a knight.
    if (!(!p.w_knight && p.b_knight)) m &= ~1;
  } else if (!p.black_pawns && p.black_pieces == 6 && p.white_pieces == 3) {
    if (!(!p.b_knight && p.w_knight)) m &= ~2;
  }
  // Six points without a bishop are two knights, which cannot force mate against a bare king.
  if (!p.white_pawns && p.white_pieces == 6 && !p.w_bishop && p.black_pieces == 0 && !p.black_pawns) m &= ~1;
  if (!p.black_pawns && p.black_pieces == 6 && !p.b_bishop && p.white_pieces == 0 && !p.white_pawns) m &= ~2;
  return m;
}

// The score is positive for White. Bishop and knight against a bare king use the table for the
// bishop's colour, indexed by the losing king, so the king is driven to a corner the bishop can
// cover.
int ScoreMatingEndgame(SearchBlock* block) {
  const BoardState& p = block->position;
  if (!p.white_pawns && !p.black_pawns) {
    if (p.black_pieces == 0 && p.white_pieces == 6 && p.w_bishop && p.w_knight)
      return IsDark(FirstSquare(p.w_bishop)) ? kbnk_dark_table[p.black_king] : kbnk_light_table[p.black_king];
    if (p.white_pieces == 0 && p.black_pieces == 6 && p.b_bishop && p.b_knight)
      return -(IsDark(FirstSquare(p.b_bishop)) ? kbnk_dark_table[p.white_king] : kbnk_light_table[p.white_king]);
  }
  // The side ahead drives the other king to the edge and brings its own king close, whatever the
  // draw score; with even material the ending scores as a draw.
  const int d = Distance(p.white_king, p.black_king);
  // The edge value of the losing king rises as the kings close in: with it on a8 and the kings 2
  // apart, the score is 100 plus one tropism unit.
  if (p.material_evaluation > 0) return lone_king_edge_table[p.black_king] - (d - 3) * king_king_tropism_endgame;
  if (p.material_evaluation < 0) return (d - 3) * king_king_tropism_endgame - lone_king_edge_table[p.white_king];
  return draw_value[1];
}

namespace {

// Scores side S from its own view. It compares wing defects from pawn_entry_cache, so the pawn
// score must come first.
template <int S>
int Development(SearchBlock* block, int ply) {
  using SD = Side<S>;
  const BoardState& p = block->position;
  const PawnEntry& e = block->pawn_entry_cache;
  const Bitboard pawns = SD::Pawns(p);
  const Bitboard minors = S ? (p.w_knight | p.w_bishop) : (p.b_knight | p.b_bishop);
  const Bitboard queens = S ? p.w_queen : p.b_queen;
  const Bitboard enemy_queens = S ? p.b_queen : p.w_queen;
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  const int c = S ? block->ply_state[ply].castle_white : block->ply_state[ply].castle_black;
  const int c1 = S ? block->ply_state[1].castle_white : block->ply_state[1].castle_black;
  const int king = S ? p.white_king : p.black_king;
  const int* temper = S ? king_safety_temper_white : king_safety_temper_black;
  const auto rel = [](int sq) { return SD::Relative(sq); };
  int v = 0;
  // The d4 pawn has no e4 partner and a minor on c3 blocks the c2 pawn that should support it.
  if (!(pawns & Bit(rel(board::E4))) && (pawns & Bit(rel(board::D4))) && (pawns & Bit(rel(board::C2))) &&
      (minors & Bit(rel(board::C3))))
    v -= development_thematic;
  // A piece of either colour can block; the charge is made once even if both centre pawns are
  // stuck.
  if (((pawns & Bit(rel(board::D2))) && (occupied & Bit(rel(board::D3)))) ||
      ((pawns & Bit(rel(board::E2))) && (occupied & Bit(rel(board::E3)))))
    v -= development_blocked_center;
  if (c > 0 && !(queens & Bit(rel(board::D1)))) v -= development_queen_early;
  // With both rights still open at ply 1, the wing choice made since then can be judged.
  if (c1 == 3) {
    const int k = S ? e.white_kside_defects : e.black_kside_defects;
    const int q = S ? e.white_qside_defects : e.black_qside_defects;
    if ((c < 0 && FileOf(king) < 4) || c == 2) {
      // The penalty grows with how much worse the chosen wing is: defects of 5 against 2 read
      // entry 6.
      if (q > k) v -= temper[Clamp(2 * (q - k), 0, 63)];
    }
    if ((c < 0 && FileOf(king) >= 4) || c == 1) {
      if (k > q) v -= temper[Clamp(2 * (k - q), 0, 63)];
    }
  }
  if (c1 > 0) {
    // The right to castle has been lost since ply 1 without castling. The penalty can reach four
    // times its base, doubled for an enemy queen and again for the side to move at the root.
    if (c == 0) {
      int penalty = development_losing_castle;
      if (enemy_queens) penalty *= 2;
      if (wtm_at_root == S) penalty *= 2;
      v -= penalty;
    } else if (c < 0) {
      // More negative values earn less: -1 to -3 keep the whole bonus, -4 to -7 get half and -8
      // gets a third.
      v += development_castle_bonus / (((-c) >> 2) + 1);
    } else {
      v -= development_not_castled;
    }
  }
  return v;
}

}  // namespace

int ScoreDevelopmentWhite(SearchBlock* block, int ply) { return Development<board::WHITE>(block, ply); }
// Negated so that both functions return scores positive for White and can be added.
int ScoreDevelopmentBlack(SearchBlock* block, int ply) { return -Development<board::BLACK>(block, ply); }

}  // namespace eval
