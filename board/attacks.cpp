// Questions about a position that leave it unchanged: attacks on a square, the static exchange on a
// square, whether a stored move fits the position, and full legality of a move.
#include <algorithm>

#include "board/board.h"

namespace board {

// Exchange values by signed code + 7; the sign is ignored.
const int piece_value_by_code[15] = {900, 500, 300, 0, 40000, 300, 100, 0, 100, 300, 40000, 0, 300, 500, 900};

int IsSquareAttacked(SearchBlock* block, int square, int side) {
  const BoardState& p = block->position;
  // Sliders are looked up through the occupancy only when one of the side's sliders stands on a
  // line through the square at all; most squares are decided by the cheap masks.
  const Bitboard own = side == WHITE ? p.white_occupied : p.black_occupied;
  if (side == WHITE) {
    if (black_pawn_attack_mask[square] & p.w_pawn) return 1;
    if (knight_attack_mask[square] & p.w_knight) return 1;
  } else {
    if (white_pawn_attack_mask[square] & p.b_pawn) return 1;
    if (knight_attack_mask[square] & p.b_knight) return 1;
  }
  const Bitboard diagonal = p.bishops_queens & own;
  if ((diagonal & (attacks_on_rl45[square][0] | attacks_on_rr45[square][0])) && (AttacksBishop(p, square) & diagonal))
    return 1;
  const Bitboard straight = p.rooks_queens & own;
  if ((straight & (attacks_on_rank[square][0] | attacks_on_file[square][0])) && (AttacksRook(p, square) & straight))
    return 1;
  const int king = side == WHITE ? p.white_king : p.black_king;
  return (king_attack_mask[square] & square_bit[king]) ? 1 : 0;
}

namespace {

inline int ValueAt(const BoardState& p, int sq) { return piece_value_by_code[p.board[sq] + 7]; }

inline Bitboard RayFrom(int sq, int d) {
  switch (d) {
    case 1: return ray_plus1[sq];
    case 7: return ray_plus7[sq];
    case 8: return ray_plus8[sq];
    case 9: return ray_plus9[sq];
    case -1: return ray_minus1[sq];
    case -7: return ray_minus7[sq];
    case -8: return ray_minus8[sq];
    case -9: return ray_minus9[sq];
    default: return 0;
  }
}

// The slider that stands behind sq as seen from `to` (direction d), when it attacks along that line.
inline Bitboard XrayBehind(const BoardState& p, int sq, int d) {
  switch (d) {
    case 1: case -1: return AttacksRank(p, sq) & RayFrom(sq, d) & p.rooks_queens;
    case 8: case -8: return AttacksFile(p, sq) & RayFrom(sq, d) & p.rooks_queens;
    case 7: case -7: return AttacksRl45(p, sq) & RayFrom(sq, d) & p.bishops_queens;
    case 9: case -9: return AttacksRr45(p, sq) & RayFrom(sq, d) & p.bishops_queens;
    default: return 0;
  }
}

}  // namespace

int StaticExchangeScore(int side, SearchBlock* block, int from, int to) {
  const BoardState& p = block->position;
  int swap[40];
  swap[0] = ValueAt(p, to);
  int attacked = ValueAt(p, from);

  Bitboard attackers = (AttacksRook(p, to) & p.rooks_queens) | (AttacksBishop(p, to) & p.bishops_queens) |
                       (king_attack_mask[to] & (square_bit[p.white_king] | square_bit[p.black_king])) |
                       (knight_attack_mask[to] & (p.w_knight | p.b_knight)) |
                       (black_pawn_attack_mask[to] & p.w_pawn) | (white_pawn_attack_mask[to] & p.b_pawn);
  attackers &= square_clear[from];
  attackers |= XrayBehind(p, from, direction_between[to][from]);

  int color = side ^ 1;
  int n = 1;
  while (attackers && n < 39) {
    const Bitboard own = attackers & (color == WHITE ? p.white_occupied : p.black_occupied);
    Bitboard pick = 0;
    if (color == WHITE) {
      if ((pick = own & p.w_pawn) == 0 && (pick = own & p.w_knight) == 0 && (pick = own & p.w_bishop) == 0 &&
          (pick = own & p.w_rook) == 0 && (pick = own & p.w_queen) == 0)
        pick = own & square_bit[p.white_king];
    } else {
      if ((pick = own & p.b_pawn) == 0 && (pick = own & p.b_knight) == 0 && (pick = own & p.b_bishop) == 0 &&
          (pick = own & p.b_rook) == 0 && (pick = own & p.b_queen) == 0)
        pick = own & square_bit[p.black_king];
    }
    if (!pick) break;
    const int sq = FirstSquare(pick);
    swap[n] = attacked - swap[n - 1];
    attacked = ValueAt(p, sq);
    attackers &= square_clear[sq];
    attackers |= XrayBehind(p, sq, direction_between[to][sq]);
    color ^= 1;
    ++n;
  }
  for (int k = n - 1; k >= 1; --k) swap[k - 1] = std::min(swap[k - 1], -swap[k]);
  return swap[0];
}

int IsMovePlausible(Move move, SearchBlock* block, int side, int ply) {
  const BoardState& p = block->position;
  const int from = From(move), to = To(move), piece = Piece(move), captured = Captured(move);
  const int sign = side == WHITE ? 1 : -1;
  if (piece == 0 || p.board[from] != sign * piece) return 0;
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  const int enemy = side ^ 1;
  switch (piece) {
    case PAWN: {
      const int step = to - from;
      if (step == 8 || step == -8) {
        const bool forward = side == WHITE ? step == 8 : step == -8;
        return forward && p.board[to] == 0 ? 1 : 0;
      }
      if (step == 16 || step == -16) return (p.board[(from + to) / 2] == 0 && p.board[to] == 0) ? 1 : 0;
      if (!captured) return 0;
      if (p.board[to] == 0) {
        const int behind = side == WHITE ? to - 8 : to + 8;
        if (behind >= 0 && behind < 64 && p.board[behind] == -sign * PAWN && to == block->ply_state[ply].ep_square)
          return 1;
      }
      break;
    }
    case BISHOP:
    case ROOK:
    case QUEEN:
      if (squares_between[from][to] & occupied) return 0;
      break;
    case KING:
      if (to - from == 2 || from - to == 2) {
        const int castle = side == WHITE ? block->ply_state[ply].castle_white : block->ply_state[ply].castle_black;
        if (castle <= 0) return 0;
        const int base = side == WHITE ? 0 : 56;
        if (to == base + 2) {
          return (castle & 2) && !(occupied & (side == WHITE ? mask_b1_c1_d1 : mask_b8_c8_d8)) &&
                         !IsSquareAttacked(block, base + 2, enemy) && !IsSquareAttacked(block, base + 3, enemy) &&
                         !IsSquareAttacked(block, base + 4, enemy)
                     ? 1
                     : 0;
        }
        if (to == base + 6) {
          return (castle & 1) && !(occupied & (side == WHITE ? mask_f1_g1 : mask_f8_g8)) &&
                         !IsSquareAttacked(block, base + 4, enemy) && !IsSquareAttacked(block, base + 5, enemy) &&
                         !IsSquareAttacked(block, base + 6, enemy)
                     ? 1
                     : 0;
        }
        return 0;
      }
      break;
    default:
      break;
  }
  const int on_target = p.board[to];
  const int target_code = on_target * -sign > 0 ? on_target * -sign : 0;
  if (on_target * sign > 0) return 0;  // own piece on the target
  return (captured == target_code && captured != KING) ? 1 : 0;
}

int IsMoveLegal(SearchBlock* block, int ply, int side, Move move) {
  if (!move) return 0;
  block->ply_state[search::SCRATCH_PLY] = block->ply_state[ply];
  Move list[search::MOVES_PER_PLY];
  Move* end = GenerateCaptureMoves(block, search::SCRATCH_PLY, side, list);
  end = GenerateQuietMoves(end, block, search::SCRATCH_PLY, side);
  for (Move* m = list; m < end; ++m) {
    ApplyMove(*m, block, search::SCRATCH_PLY, side);
    const bool legal = !KingInCheck(block, side);
    RetractMove(*m, block, search::SCRATCH_PLY, side);
    if (legal && *m == move) return 1;
  }
  return 0;
}

}  // namespace board
