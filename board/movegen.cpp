// Move generation: captures (with queen promotions), quiet moves (with castling and
// under-promotions) and check evasions. White's pieces and targets are taken highest square first,
// Black's lowest square first; the move ordering relies on these emission orders.
#include "board/board.h"

namespace board {

namespace {

// Takes the next square of a set in the side's scan order and removes it from the set.
template <int side>
inline int PopNext(Bitboard& set) {
  // The set is used up in place, so callers pass a copy they can spare and test that it is not
  // empty.
  int sq;
  if constexpr (side == WHITE) sq = LastSquare(set);
  else sq = FirstSquare(set);
  set &= square_clear[sq];
  return sq;
}

inline int CodeAt(const BoardState& p, int sq) {
  int c = p.board[sq];
  return c < 0 ? -c : c;
}

// Emits one move per target of every piece of a set, nested in scan order.
template <int side, int kind>
inline Move* EmitPieceMoves(const BoardState& p, Bitboard pieces, Bitboard target_mask, Move* list) {
  while (pieces) {
    int from = PopNext<side>(pieces);
    Bitboard targets;
    if constexpr (kind == KNIGHT) targets = knight_attack_mask[from];
    else if constexpr (kind == BISHOP) targets = AttacksBishop(p, from);
    else if constexpr (kind == ROOK) targets = AttacksRook(p, from);
    else if constexpr (kind == QUEEN) targets = AttacksQueen(p, from);
    else targets = king_attack_mask[from];
    targets &= target_mask;
    // A move holds from in the low six bits, to from bit 6, the piece from bit 12, the captured
    // code from bit 15 and the promotion from bit 18. A knight going from g1 (6) to f3 (21) is 6 |
    // 21 << 6 | KNIGHT << 12. On an empty target CodeAt gives 0, so one loop serves captures and
    // quiet moves.
    const Move base = static_cast<Move>(from | (kind << 12));
    while (targets) {
      int to = PopNext<side>(targets);
      *list++ = base | static_cast<Move>(to << 6) | static_cast<Move>(CodeAt(p, to) << 15);
    }
  }
  return list;
}

template <int side>
inline Move* EmitAllPieceMoves(const BoardState& p, Bitboard target_mask, Move* list) {
  list = EmitPieceMoves<side, KNIGHT>(p, PieceSet<side, KNIGHT>(p), target_mask, list);
  list = EmitPieceMoves<side, BISHOP>(p, PieceSet<side, BISHOP>(p), target_mask, list);
  list = EmitPieceMoves<side, ROOK>(p, PieceSet<side, ROOK>(p), target_mask, list);
  list = EmitPieceMoves<side, QUEEN>(p, PieceSet<side, QUEEN>(p), target_mask, list);
  return list;
}

// Pawn geometry by side. Square s is bit 63 - s, so moving a pawn up the board (to a higher square)
// is a right shift of its bitboard.
template <int side>
struct PawnGeometry {
  static constexpr int forward = side == WHITE ? 8 : -8;
  static constexpr int capture_towards_a = side == WHITE ? 7 : -9;  // to - from
  static constexpr int capture_towards_h = side == WHITE ? 9 : -7;
  // White's e2 is square 12, bit 51; a right shift by 8 gives bit 43, square 20, e3.
  static Bitboard Shift(Bitboard b, int delta) { return delta > 0 ? b >> delta : b << -delta; }
  static Bitboard Push(Bitboard pawns) { return Shift(pawns, forward); }
  // The a-file is masked off first, or its pawns would wrap round the board: a4 (24) plus 7 is 31,
  // h4.
  static Bitboard TowardsA(Bitboard pawns) { return Shift(pawns & not_file_a, capture_towards_a); }
  static Bitboard TowardsH(Bitboard pawns) { return Shift(pawns & not_file_h, capture_towards_h); }
  static Bitboard LastRank() { return side == WHITE ? rank8_mask : rank1_mask; }
  static Bitboard SeventhRank() { return side == WHITE ? rank_squares[6] : rank_squares[1]; }
  // Applied after the first step: a pawn that a single push brings to this rank started from its
  // home rank.
  static Bitboard DoubleStepRank() { return side == WHITE ? rank3_mask : rank6_mask; }
};

// The queen comes first when asked for. Quiet generation leaves it out, because Captures has
// already emitted it.
template <int side>
inline Move* EmitPromotions(Move base, Move* list, bool with_queen) {
  if (with_queen) *list++ = base | (QUEEN << 18);
  *list++ = base | (ROOK << 18);
  *list++ = base | (BISHOP << 18);
  *list++ = base | (KNIGHT << 18);
  return list;
}

// The moves are pseudo-legal: neither pins nor attacks on the king's target squares are tested.
// The result points one past the last move, so the caller supplies enough room and gets the count
// by subtraction.
template <int side>
Move* Captures(SearchBlock* block, int ply, Move* list) {
  const BoardState& p = block->position;
  using G = PawnGeometry<side>;
  const Bitboard enemy = Occupied<side ^ 1>(p);
  const Bitboard empty = ~(p.white_occupied | p.black_occupied);
  list = EmitAllPieceMoves<side>(p, enemy, list);
  list = EmitPieceMoves<side, KING>(p, square_bit[KingSquare<side>(p)], enemy, list);

  const Bitboard pawns = PieceSet<side, PAWN>(p);
  Bitboard pushes = G::Push(pawns & G::SeventhRank()) & empty;
  while (pushes) {
    int to = PopNext<side>(pushes);
    *list++ = MakeMove(to - G::forward, to, PAWN, 0, QUEEN);
  }
  const int ep = block->ply_state[ply].ep_square;
  // The en-passant square is empty and has to be added by hand. Only pawns may capture there, so
  // the piece moves above use the enemy squares alone.
  const Bitboard targets = enemy | (ep ? square_bit[ep] : 0);
  for (int dir = 0; dir < 2; ++dir) {
    const int delta = dir == 0 ? G::capture_towards_a : G::capture_towards_h;
    Bitboard hits = (dir == 0 ? G::TowardsA(pawns) : G::TowardsH(pawns)) & targets;
    while (hits) {
      int to = PopNext<side>(hits);
      int captured = CodeAt(p, to);
      if (!captured) captured = PAWN;  // en passant
      // The origin is found by going back the same delta: a capture by White on d6 (43) towards
      // the a-file came from 43 - 7 = 36, e5.
      Move m = MakeMove(to - delta, to, PAWN, captured);
      if (square_bit[to] & G::LastRank()) m |= QUEEN << 18;
      *list++ = m;
    }
  }
  return list;
}

template <int side>
Move* Quiets(Move* list, SearchBlock* block, int ply) {
  const BoardState& p = block->position;
  using G = PawnGeometry<side>;
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  const Bitboard empty = ~occupied;
  const int castle = side == WHITE ? block->ply_state[ply].castle_white : block->ply_state[ply].castle_black;
  // A negative byte marks a side that has castled, and its low bits could look like rights.
  if (castle > 0) {
    constexpr int enemy = side ^ 1;
    if constexpr (side == WHITE) {
      // The king may not start on, cross or reach an attacked square. King and rook are not looked
      // for, because Apply withdraws the right when either leaves home or the rook is captured
      // there.
      if ((castle & 1) && !(occupied & mask_f1_g1) && !IsSquareAttacked(block, E1, enemy) &&
          !IsSquareAttacked(block, F1, enemy) && !IsSquareAttacked(block, G1, enemy))
        *list++ = WHITE_CASTLE_SHORT;
      // b1 must be empty for the rook to pass but may be attacked, so it is missing from the
      // attack tests.
      if ((castle & 2) && !(occupied & mask_b1_c1_d1) && !IsSquareAttacked(block, C1, enemy) &&
          !IsSquareAttacked(block, D1, enemy) && !IsSquareAttacked(block, E1, enemy))
        *list++ = WHITE_CASTLE_LONG;
    } else {
      if ((castle & 1) && !(occupied & mask_f8_g8) && !IsSquareAttacked(block, E8, enemy) &&
          !IsSquareAttacked(block, F8, enemy) && !IsSquareAttacked(block, G8, enemy))
        *list++ = BLACK_CASTLE_SHORT;
      if ((castle & 2) && !(occupied & mask_b8_c8_d8) && !IsSquareAttacked(block, C8, enemy) &&
          !IsSquareAttacked(block, D8, enemy) && !IsSquareAttacked(block, E8, enemy))
        *list++ = BLACK_CASTLE_LONG;
    }
  }
  list = EmitAllPieceMoves<side>(p, empty, list);
  list = EmitPieceMoves<side, KING>(p, square_bit[KingSquare<side>(p)], empty, list);

  const Bitboard pawns = PieceSet<side, PAWN>(p);
  const Bitboard single = G::Push(pawns) & empty;
  // Built from single pushes that already landed on empty squares, so both squares of the double
  // step are known to be free.
  Bitboard doubles = G::Push(single & G::DoubleStepRank()) & empty;
  while (doubles) {
    int to = PopNext<side>(doubles);
    *list++ = MakeMove(to - 2 * G::forward, to, PAWN);
  }
  Bitboard steps = single;
  while (steps) {
    int to = PopNext<side>(steps);
    Move m = MakeMove(to - G::forward, to, PAWN);
    if (square_bit[to] & G::LastRank()) list = EmitPromotions<side>(m, list, false);
    else *list++ = m;
  }
  // Only captures on the last rank are wanted here, for the under-promotions that Captures leaves
  // out.
  const Bitboard enemy = Occupied<side ^ 1>(p) & G::LastRank();
  for (int dir = 0; dir < 2; ++dir) {
    const int delta = dir == 0 ? G::capture_towards_a : G::capture_towards_h;
    Bitboard hits = (dir == 0 ? G::TowardsA(pawns) : G::TowardsH(pawns)) & enemy;
    while (hits) {
      int to = PopNext<side>(hits);
      list = EmitPromotions<side>(MakeMove(to - delta, to, PAWN, CodeAt(p, to)), list, false);
    }
  }
  return list;
}

// King moves come first. With two or more checkers no other piece can help, so the list ends
// there; with one, the other pieces may only capture it or step between it and the king. It is
// meant for a side in check: without a checker it yields king moves alone.
template <int side>
Move* Evasions(SearchBlock* block, int ply, Move* list) {
  const BoardState& p = block->position;
  using G = PawnGeometry<side>;
  constexpr int enemy_side = side ^ 1;
  const int king = KingSquare<side>(p);
  const Bitboard own = Occupied<side>(p);
  const Bitboard enemy = Occupied<enemy_side>(p);
  const Bitboard enemy_pawns = PieceSet<enemy_side, PAWN>(p);
  // An enemy pawn gives check from the squares that a pawn of this side would attack if it stood
  // on the king's square.
  const Bitboard pawn_mask = side == WHITE ? white_pawn_attack_mask[king] : black_pawn_attack_mask[king];

  Bitboard checkers = (AttacksRook(p, king) & p.rooks_queens & enemy) |
                      (AttacksBishop(p, king) & p.bishops_queens & enemy) |
                      (knight_attack_mask[king] & PieceSet<enemy_side, KNIGHT>(p)) |
                      (king_attack_mask[king] & square_bit[KingSquare<enemy_side>(p)]) |
                      (pawn_mask & enemy_pawns);
  const int checker_count = PopCount(checkers);
  int check_line[2] = {0, 0};
  Bitboard target_set = 0;
  {
    Bitboard c = checkers;
    for (int i = 0; i < 2 && c; ++i) {
      int sq = FirstSquare(c);
      c &= square_clear[sq];
      int code = CodeAt(p, sq);
      bool slider = code == BISHOP || code == ROOK || code == QUEEN;
      // The direction from the checker through the king; zero for a pawn or knight, which have no
      // line to extend.
      check_line[i] = slider ? direction_between[sq][king] : 0;
      if (i == 0 && checker_count == 1) target_set = square_bit[sq] | (slider ? squares_between[sq][king] : 0);
    }
  }

  Bitboard king_targets = king_attack_mask[king] & ~own;
  while (king_targets) {
    int to = PopNext<side>(king_targets);
    int d = direction_between[king][to];
    // The king is still in the occupied sets and would shield the square behind it, so
    // IsSquareAttacked would miss the slider. With a rook on e8 and the king on e4, the step to e3
    // has the direction of e8 to e4 and is skipped.
    if (d == check_line[0] || d == check_line[1]) continue;
    if (IsSquareAttacked(block, to, enemy_side)) continue;
    *list++ = MakeMove(king, to, KING, CodeAt(p, to));
  }
  if (checker_count != 1) return list;

  auto unpinned = [&](Bitboard set) {
    Bitboard result = 0;
    while (set) {
      int sq = FirstSquare(set);
      set &= square_clear[sq];
      // A pinned piece cannot answer the check, because its pin line and the checker's line meet
      // only at the king.
      if (!IsPinnedToKing(sq, block, side)) result |= square_bit[sq];
    }
    return result;
  };
  list = EmitPieceMoves<side, KNIGHT>(p, unpinned(PieceSet<side, KNIGHT>(p)), target_set, list);
  list = EmitPieceMoves<side, BISHOP>(p, unpinned(PieceSet<side, BISHOP>(p)), target_set, list);
  list = EmitPieceMoves<side, ROOK>(p, unpinned(PieceSet<side, ROOK>(p)), target_set, list);
  list = EmitPieceMoves<side, QUEEN>(p, unpinned(PieceSet<side, QUEEN>(p)), target_set, list);

  const Bitboard empty = ~(p.white_occupied | p.black_occupied);
  const Bitboard pawns = unpinned(PieceSet<side, PAWN>(p));
  // Not limited to target_set, since a double step may block the check although its first square
  // does not.
  const Bitboard single = G::Push(pawns) & empty;
  Bitboard doubles = G::Push(single & G::DoubleStepRank()) & empty & target_set;
  while (doubles) {
    int to = PopNext<side>(doubles);
    *list++ = MakeMove(to - 2 * G::forward, to, PAWN);
  }
  Bitboard steps = single & target_set;
  while (steps) {
    int to = PopNext<side>(steps);
    Move m = MakeMove(to - G::forward, to, PAWN);
    if (square_bit[to] & G::LastRank()) list = EmitPromotions<side>(m, list, true);
    else *list++ = m;
  }
  const int ep = block->ply_state[ply].ep_square;
  Bitboard capture_targets = target_set & enemy;
  if (ep) {
    // The pawn that made the double step stands behind the en-passant square.
    const int double_stepper = ep - G::forward;
    // En passant helps in two cases: the capturing pawn lands between slider and king, or the
    // captured pawn is itself the checker.
    if ((square_bit[ep] & target_set) || (checkers & square_bit[double_stepper])) capture_targets |= square_bit[ep];
  }
  for (int dir = 0; dir < 2; ++dir) {
    const int delta = dir == 0 ? G::capture_towards_a : G::capture_towards_h;
    Bitboard hits = (dir == 0 ? G::TowardsA(pawns) : G::TowardsH(pawns)) & capture_targets;
    while (hits) {
      int to = PopNext<side>(hits);
      int captured = CodeAt(p, to);
      if (!captured) captured = PAWN;
      Move m = MakeMove(to - delta, to, PAWN, captured);
      if (square_bit[to] & G::LastRank()) list = EmitPromotions<side>(m, list, true);
      else *list++ = m;
    }
  }
  return list;
}

}  // namespace

Move* GenerateCaptureMoves(SearchBlock* block, int ply, int side, Move* list) {
  return side == WHITE ? Captures<WHITE>(block, ply, list) : Captures<BLACK>(block, ply, list);
}

// Under-promotions are here even when they capture; queen promotions and all other captures are in
// the capture list, so the two lists do not overlap.
Move* GenerateQuietMoves(Move* list, SearchBlock* block, int ply, int side) {
  return side == WHITE ? Quiets<WHITE>(list, block, ply) : Quiets<BLACK>(list, block, ply);
}

Move* GenerateEvasionMoves(SearchBlock* block, int ply, int side, Move* list) {
  return side == WHITE ? Evasions<WHITE>(block, ply, list) : Evasions<BLACK>(block, ply, list);
}

// Looks from the square along its line to the king. If both the king and an enemy slider of the
// fitting kind are in view, they stand on opposite sides and the piece is pinned: with White's
// king on e1, a knight on e4 and a black rook on e8, the file seen from e4 holds both.
int IsPinnedToKing(int square, SearchBlock* block, int side) {
  const BoardState& p = block->position;
  const int king = side == WHITE ? p.white_king : p.black_king;
  const int d = direction_between[king][square];
  if (!d) return 0;
  const Bitboard enemy = side == WHITE ? p.black_occupied : p.white_occupied;
  Bitboard line, sliders;
  // The sign only tells on which side of the king the square lies. A step of 1 is a rank, 8 a
  // file, and 7 and 9 are the two diagonals.
  switch (d < 0 ? -d : d) {
    case 1: line = AttacksRank(p, square); sliders = p.rooks_queens; break;
    case 8: line = AttacksFile(p, square); sliders = p.rooks_queens; break;
    case 7: line = AttacksRl45(p, square); sliders = p.bishops_queens; break;
    default: line = AttacksRr45(p, square); sliders = p.bishops_queens; break;
  }
  return (line & square_bit[king]) && (line & sliders & enemy) ? 1 : 0;
}

}  // namespace board
