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

// The rays by direction + 9 (from -9 to 9); directions that are no line get the empty ray.
const Bitboard no_ray[65] = {};
const Bitboard* const rays_by_direction[19] = {
    ray_minus9, ray_minus8, ray_minus7, no_ray, no_ray, no_ray, no_ray, no_ray, ray_minus1, no_ray,
    ray_plus1,  no_ray,     no_ray,     no_ray, no_ray, no_ray, ray_plus7, ray_plus8, ray_plus9};

// The slider that stands behind sq as seen from `to` (direction d), when it attacks along that line:
// the first occupied square beyond sq on the ray, if a slider of the line's kind stands there. Rays of
// positive steps run to higher squares, whose bits are lower, so the nearest square is the highest
// bit; on negative steps it is the lowest bit.
inline Bitboard XrayBehind(const BoardState& p, int sq, int d) {
  const Bitboard blockers = rays_by_direction[d + 9][sq] & (p.white_occupied | p.black_occupied);
  if (!blockers) return 0;
  const Bitboard nearest = d > 0 ? square_bit[FirstSquare(blockers)] : blockers & (0 - blockers);
  const bool straight = d == 1 || d == -1 || d == 8 || d == -8;
  return nearest & (straight ? p.rooks_queens : p.bishops_queens);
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
