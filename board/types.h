// The shared vocabulary of the engine: squares, bitboards, piece codes, the packed move word and the
// position records. Everything else in the engine speaks in these terms.
#pragma once

#include <cstdint>

namespace board {

using Bitboard = std::uint64_t;
using Move = std::uint32_t;

// Squares: rank * 8 + file, a1 = 0, h1 = 7, a8 = 56, h8 = 63. Square s is bit 63 - s of a bitboard.
constexpr int FileOf(int square) { return square & 7; }
constexpr int RankOf(int square) { return square >> 3; }
constexpr int MakeSquare(int file, int rank) { return rank * 8 + file; }

enum Square : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8,
  NO_SQUARE = 64
};

// Piece codes; White positive, Black negative. 4 is no piece.
enum PieceCode : int { EMPTY = 0, PAWN = 1, KNIGHT = 2, KING = 3, BISHOP = 5, ROOK = 6, QUEEN = 7 };

constexpr bool SlidesDiagonally(int code) { return (code & 5) == 5; }
constexpr bool SlidesStraight(int code) { return ((code >> 1) & 3) == 3; }

constexpr int WHITE = 1;
constexpr int BLACK = 0;

// The move word: from 0-5, to 6-11, piece 12-14, captured 15-17, promote 18-20.
constexpr int From(Move m) { return static_cast<int>(m & 63); }
constexpr int To(Move m) { return static_cast<int>((m >> 6) & 63); }
constexpr int Piece(Move m) { return static_cast<int>((m >> 12) & 7); }
constexpr int Captured(Move m) { return static_cast<int>((m >> 15) & 7); }
constexpr int Promote(Move m) { return static_cast<int>((m >> 18) & 7); }
constexpr Move MakeMove(int from, int to, int piece, int captured = 0, int promote = 0) {
  return static_cast<Move>(from | (to << 6) | (piece << 12) | (captured << 15) | (promote << 18));
}
constexpr Move CAPTURE_OR_PROMOTION_MASK = 0x1F8000;
constexpr bool IsCaptureOrPromotion(Move m) { return (m & CAPTURE_OR_PROMOTION_MASK) != 0; }

constexpr Move WHITE_CASTLE_SHORT = 0x3184;
constexpr Move WHITE_CASTLE_LONG = 0x3084;
constexpr Move BLACK_CASTLE_SHORT = 0x3FBC;
constexpr Move BLACK_CASTLE_LONG = 0x3EBC;

// The position. Field order is the record's documented order; the record is copied whole.
struct BoardState {
  Bitboard white_occupied;
  Bitboard black_occupied;
  Bitboard occupied_rot_l90;
  Bitboard occupied_rot_l45;
  Bitboard occupied_rot_r45;
  Bitboard rooks_queens;
  Bitboard bishops_queens;
  Bitboard w_pawn, w_knight, w_bishop, w_rook, w_queen;
  Bitboard b_pawn, b_knight, b_bishop, b_rook, b_queen;
  std::uint64_t hash_key;
  std::uint64_t pawn_hash_key;
  std::int32_t material_evaluation;
  std::int8_t white_king, black_king;
  std::int8_t board[64];
  std::uint8_t white_pieces, white_minors, white_majors, white_pawns;
  std::uint8_t black_pieces, black_minors, black_majors, black_pawns;
  std::uint8_t TotalPieces;
};

// Per-ply state: en-passant target (0 none), castling rights (bit 0 short, bit 1 long; -p after
// castling at ply p), and plies since the last capture or pawn move.
struct PlyState {
  std::uint8_t ep_square;
  std::int8_t castle_white;
  std::int8_t castle_black;
  std::uint8_t fifty_count;
};

// Piece sets by side and unsigned code, for code that is generic over the colour.
template <int side, int code>
constexpr Bitboard& PieceSet(BoardState& p) {
  static_assert(code == PAWN || code == KNIGHT || code == BISHOP || code == ROOK || code == QUEEN);
  if constexpr (side == WHITE) {
    if constexpr (code == PAWN) return p.w_pawn;
    else if constexpr (code == KNIGHT) return p.w_knight;
    else if constexpr (code == BISHOP) return p.w_bishop;
    else if constexpr (code == ROOK) return p.w_rook;
    else return p.w_queen;
  } else {
    if constexpr (code == PAWN) return p.b_pawn;
    else if constexpr (code == KNIGHT) return p.b_knight;
    else if constexpr (code == BISHOP) return p.b_bishop;
    else if constexpr (code == ROOK) return p.b_rook;
    else return p.b_queen;
  }
}
template <int side, int code>
constexpr Bitboard PieceSet(const BoardState& p) {
  return PieceSet<side, code>(const_cast<BoardState&>(p));
}
template <int side>
constexpr Bitboard& Occupied(BoardState& p) {
  if constexpr (side == WHITE) return p.white_occupied;
  else return p.black_occupied;
}
template <int side>
constexpr Bitboard Occupied(const BoardState& p) {
  if constexpr (side == WHITE) return p.white_occupied;
  else return p.black_occupied;
}
template <int side>
constexpr int KingSquare(const BoardState& p) {
  if constexpr (side == WHITE) return p.white_king;
  else return p.black_king;
}

// Runtime variant: the set of side's pieces with unsigned code `code` (0 for the king and empty).
inline Bitboard PieceSetOf(const BoardState& p, int side, int code) {
  if (side == WHITE) {
    switch (code) {
      case PAWN: return p.w_pawn;
      case KNIGHT: return p.w_knight;
      case BISHOP: return p.w_bishop;
      case ROOK: return p.w_rook;
      case QUEEN: return p.w_queen;
      default: return 0;
    }
  }
  switch (code) {
    case PAWN: return p.b_pawn;
    case KNIGHT: return p.b_knight;
    case BISHOP: return p.b_bishop;
    case ROOK: return p.b_rook;
    case QUEEN: return p.b_queen;
    default: return 0;
  }
}

}  // namespace board
