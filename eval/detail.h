// Helpers shared by the evaluation's own files; not part of its public header.
#pragma once

#include <cstdlib>

#include "eval/eval.h"

namespace eval::detail {

using board::BoardState;
using board::FileOf;
using board::RankOf;

constexpr Bitboard Bit(int square) { return 1ULL << (63 - square); }
inline int PopCount(Bitboard b) { return __builtin_popcountll(b); }
inline int FirstSquare(Bitboard b) { return __builtin_clzll(b); }      // lowest square, b != 0
inline int LastSquare(Bitboard b) { return 63 - __builtin_ctzll(b); }  // highest square, b != 0
// The set without its lowest square: sets are walked lowest square first.
inline Bitboard WithoutFirst(Bitboard b) { return b & ~(0x8000000000000000ULL >> __builtin_clzll(b)); }
inline int Distance(int a, int b) {
  const int df = std::abs(FileOf(a) - FileOf(b));
  const int dr = std::abs(RankOf(a) - RankOf(b));
  return df > dr ? df : dr;
}
inline int FileDistance(int a, int b) { return std::abs(FileOf(a) - FileOf(b)); }
inline int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }
// A file set holds file a in bit 7 down to file h in bit 0.
constexpr unsigned FileBit(int file) { return 0x80u >> file; }

// Square sets by file and by colour, independent of the start-up tables.
// The evaluation asks for them with run-time files and ranks, so they are shifts of the a-file and
// the first rank rather than loops over the squares.
constexpr Bitboard FileMask(int file) { return 0x8080808080808080ULL >> file; }
constexpr Bitboard RankMask(int rank) { return 0xFF00000000000000ULL >> (8 * rank); }
constexpr Bitboard FilesMask(int first, int last) {
  Bitboard b = 0;
  for (int file = first; file <= last; file++) b |= FileMask(file);
  return b;
}
constexpr Bitboard DarkSquares() {
  Bitboard b = 0;
  for (int sq = 0; sq < 64; sq++)
    if (((sq >> 3) + (sq & 7)) % 2 == 0) b |= Bit(sq);
  return b;
}
constexpr Bitboard kDarkSquares = DarkSquares();
constexpr Bitboard kLightSquares = ~kDarkSquares;
constexpr Bitboard kFilesAtoC = FilesMask(0, 2);
constexpr Bitboard kFilesAtoD = FilesMask(0, 3);
constexpr Bitboard kFilesEtoH = FilesMask(4, 7);
constexpr Bitboard kFilesFtoH = FilesMask(5, 7);
inline bool IsDark(int square) { return ((square >> 3) + (square & 7)) % 2 == 0; }

// The squares of the files in a file set: file a is bit 7 of the set and of every rank's byte, so the
// set's byte repeated on every rank is the answer.
constexpr Bitboard FileSetSquares(unsigned files) { return static_cast<Bitboard>(files & 0xffu) * 0x0101010101010101ULL; }

// Colour-generic views: side S is board::WHITE (1) or board::BLACK (0).
template <int S>
struct Side {
  static constexpr int up = S ? 8 : -8;
  static int RelativeRank(int square) { return S ? RankOf(square) : 7 - RankOf(square); }
  static Bitboard Pawns(const BoardState& p) { return S ? p.w_pawn : p.b_pawn; }
  static Bitboard EnemyPawns(const BoardState& p) { return S ? p.b_pawn : p.w_pawn; }
  // Squares a pawn of this side on square attacks.
  static Bitboard PawnAttacks(int square) {
    return S ? board::white_pawn_attack_mask[square] : board::black_pawn_attack_mask[square];
  }
  // Squares from which a pawn of this side would defend square (diagonally behind it).
  static Bitboard DefenderSquares(int square) {
    return S ? board::black_pawn_attack_mask[square] : board::white_pawn_attack_mask[square];
  }
  static Bitboard Ahead(int square) { return S ? board::ray_plus8[square] : board::ray_minus8[square]; }
  static Bitboard Behind(int square) { return S ? board::ray_minus8[square] : board::ray_plus8[square]; }
  static Bitboard PasserZone(int square) {
    return S ? board::white_passer_zone[square] : board::black_passer_zone[square];
  }
  static Bitboard AdjacentAhead(int square) {
    return S ? board::adjacent_files_north[square] : board::adjacent_files_south[square];
  }
  static Bitboard Support(int square) {
    return S ? board::white_pawn_support_mask[square] : board::black_pawn_support_mask[square];
  }
  // The most advanced pawn of this side within set (set != 0).
  static int MostAdvanced(Bitboard set) { return S ? LastSquare(set) : FirstSquare(set); }
  // The square seen from White: rank mirrored for Black.
  static constexpr int Relative(int square) { return S ? square : square ^ 56; }
};

// Called once from InitializeEvaluation.
void InitializeTermTable();

}  // namespace eval::detail
