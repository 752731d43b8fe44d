// Endgame table indexing: the square tables and running-count tables that every index function reads,
// the index functions of every material class of three to six men (one per side to move), and the
// table of material classes with the number of entries of each stored table.
//
// An index function turns the squares of the men into the entry number of the position in its table
// file. The entry order of the files is fixed; a single table value or digit out of place makes the
// stored tables unreadable, so everything here is exact.
#pragma once

#include <array>
#include <cstdint>

namespace tablebase {

// ---------------------------------------------------------------------------------------------
// Constant square tables (squares a1 = 0 .. h8 = 63, file = square & 7, rank = square >> 3).

constexpr std::int16_t NO_PAIR = 4000;  // a king pair without a number
constexpr int NO_EN_PASSANT = 127;      // en-passant square argument meaning "none"

namespace detail {

constexpr bool KingsTouch(int a, int b) {
  int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

using PairTable = std::array<std::array<std::int16_t, 64>, 64>;

// Pairs (row king R, column king C) numbered in ascending order of R, then C. Without pawns R lies in
// the triangle a1-d1-d4 and, when R is on the a1-h8 diagonal, C lies on or below it.
constexpr PairTable MakeKingPairs(bool pawns) {
  PairTable t{};
  int next = 0;
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 64; ++c) {
      int rf = r & 7, rr = r >> 3, cf = c & 7, cr = c >> 3;
      bool numbered = !KingsTouch(r, c);
      if (pawns) {
        numbered = numbered && rf <= 3;
      } else {
        numbered = numbered && rf <= 3 && rr <= rf && (rr != rf || cr <= cf);
      }
      t[r][c] = numbered ? static_cast<std::int16_t>(next++) : NO_PAIR;
    }
  }
  return t;
}

template <typename T, typename F>
constexpr std::array<T, 64> BySquare(F f) {
  std::array<T, 64> a{};
  for (int s = 0; s < 64; ++s) a[s] = static_cast<T>(f(s));
  return a;
}

}  // namespace detail

inline constexpr detail::PairTable king_pair_pawnless = detail::MakeKingPairs(false);
inline constexpr detail::PairTable king_pair_pawns = detail::MakeKingPairs(true);

// XOR that moves a square into the quadrant a1-d4.
inline constexpr std::array<std::int32_t, 64> fold_mask = detail::BySquare<std::int32_t>(
    [](int s) { return ((s & 7) >= 4 ? 7 : 0) | ((s >> 3) >= 4 ? 56 : 0); });
// Reflection in the a1-h8 diagonal.
inline constexpr std::array<std::int32_t, 64> transpose_square =
    detail::BySquare<std::int32_t>([](int s) { return (s & 7) * 8 + (s >> 3); });
inline constexpr std::array<std::uint8_t, 64> in_fold_triangle =
    detail::BySquare<std::uint8_t>([](int s) { return (s & 7) <= 3 && (s >> 3) <= (s & 7); });
inline constexpr std::array<std::uint8_t, 64> off_diagonal =
    detail::BySquare<std::uint8_t>([](int s) { return (s & 7) != (s >> 3); });
inline constexpr std::array<std::uint8_t, 64> on_or_below_diagonal =
    detail::BySquare<std::uint8_t>([](int s) { return (s >> 3) <= (s & 7); });
inline constexpr std::array<std::int32_t, 64> file_fold_mask =
    detail::BySquare<std::int32_t>([](int s) { return (s & 7) >= 4 ? 7 : 0; });
inline constexpr std::array<std::int32_t, 2> colour_mirror_mask = {0, 56};

// ---------------------------------------------------------------------------------------------
// Start-up tables, built once by BuildIndexTables and only read afterwards.

// Man kinds of the enumeration tables, lettered "pPNBRQ": a pawn of the side not to move, then the
// men of the side to move (its pawns advance toward rank 8).
enum IndexKind : int {
  KIND_OTHER_PAWN = 0,
  KIND_PAWN = 1,
  KIND_KNIGHT = 2,
  KIND_BISHOP = 3,
  KIND_ROOK = 4,
  KIND_QUEEN = 5
};
constexpr int INDEX_KINDS = 6;
constexpr int PAWN_PAIRS = 1806;
constexpr int PAWNLESS_PAIRS = 462;

// enum_squares[k][K][s]: running number of square s among the squares allowed for kind k with the
// other king on K, or 255 when s is not allowed. enum_counts[k][K]: how many squares are allowed.
extern std::uint8_t (*enum_squares[INDEX_KINDS])[64];
extern std::uint8_t enum_counts[INDEX_KINDS][64];

// Pair-offset tables: entry [pair number] is the first index of that king pair's block of
// placements of the enumerated men; the totals are the sums of all blocks.
extern std::uint32_t* pawn_offsets1[INDEX_KINDS];
extern std::uint32_t* pawn_offsets2[INDEX_KINDS][INDEX_KINDS];
extern std::uint32_t* pawn_offsets3[INDEX_KINDS][INDEX_KINDS][INDEX_KINDS];
extern std::uint32_t* pawnless_offsets1[INDEX_KINDS];
extern std::uint32_t* pawnless_offsets2[INDEX_KINDS][INDEX_KINDS];
extern std::uint32_t* pawnless_offsets3[INDEX_KINDS][INDEX_KINDS][INDEX_KINDS];
extern std::uint32_t pawn_totals1[INDEX_KINDS];
extern std::uint32_t pawn_totals2[INDEX_KINDS][INDEX_KINDS];
extern std::uint32_t pawn_totals3[INDEX_KINDS][INDEX_KINDS][INDEX_KINDS];
extern std::uint32_t pawnless_totals1[INDEX_KINDS];
extern std::uint32_t pawnless_totals2[INDEX_KINDS][INDEX_KINDS];
extern std::uint32_t pawnless_totals3[INDEX_KINDS][INDEX_KINDS][INDEX_KINDS];
extern std::uint8_t index_tables_built;

// Heap memory for the tablebase tables; ends the program when the heap is exhausted.
void* AllocateTableMemory(std::uint64_t bytes);

void EnumerateSquares(std::uint8_t (*table)[64], int kind, std::uint8_t* counts);
void BuildOffsets1(const detail::PairTable& pairs, const std::uint8_t (*enum_i)[64],
                   std::uint32_t* values, const std::uint8_t* counts_i, std::uint32_t* total);
void BuildOffsets2(const std::uint8_t (*enum_i)[64], const std::uint8_t (*enum_k)[64],
                   std::uint32_t* values, const detail::PairTable& pairs, const std::uint8_t* counts_i,
                   const std::uint8_t* counts_k, std::uint32_t* total);
void BuildOffsets3(const std::uint8_t (*enum_i)[64], std::uint32_t* values,
                   const detail::PairTable& pairs, const std::uint8_t* counts_i,
                   const std::uint8_t* counts_k, const std::uint8_t (*enum_k)[64],
                   const std::uint8_t* counts_l, const std::uint8_t (*enum_l)[64],
                   std::uint32_t* total);
// Builds every start-up table once; later calls return at once.
void BuildIndexTables();
// Frees the start-up tables (the plug-in's shut-down); the next BuildIndexTables builds them again.
void FreeIndexTables();

// ---------------------------------------------------------------------------------------------
// Index functions.

// Squares of one side's men: slots 0-2 pawns, 3-5 knights, 6-8 bishops, 9-11 rooks, 12-14 queens,
// 15 the king. Only the slots of the class's men are read; like men may stand in any of their slots.
using PieceList = int[16];
constexpr int PIECE_LIST_KING = 15;

// (first side's list, second side's list, en-passant square or NO_EN_PASSANT, mirror 0/1) -> entry.
// mirror is 1 when the position's Black is the class's first side: squares are then read with their
// ranks reversed, so that the first side's pawns always advance toward rank 8.
using IndexFunction = std::uint64_t (*)(const int* first, const int* second, int ep_square,
                                        int mirror);

constexpr std::uint32_t TB_SYMMETRIC = 1;  // the white-to-move table serves both sides to move
constexpr std::uint32_t TB_ENTRIES16 = 2;  // two bytes per entry
constexpr std::uint32_t TB_SPLIT = 4;      // stored in parts of 2^31 bytes

constexpr int TB_ROWS = 441;

// One row of the table of material classes. Row 0 ("kk") is a placeholder without functions.
struct TableDescriptor {
  std::int32_t row_id;
  std::uint32_t flags;
  IndexFunction index_fn[2];  // [0] first side to move (".nbw"), [1] second side to move (".nbb")
  char class_name[8];
  std::uint64_t positions[2];  // entries of the stored table of each side to move
};

extern TableDescriptor table_descriptors[TB_ROWS];

// Range of a row's index function for one side (0 first side to move, 1 second): the normal range
// plus the en-passant region. Needs the start-up tables. 0 for row 0.
std::uint64_t IndexRange(int row, int side);
// The normal range alone (the entries of positions without an en-passant capture).
std::uint64_t NormalIndexRange(int row, int side);

}  // namespace tablebase

#include "tablebase/index/class_list.h"

namespace tablebase {

#define TALVEK_DECLARE_INDEX_FUNCTIONS(row, name, flags, positions_w, positions_b)                  \
  std::uint64_t ComputeTableIndex_##name##_wtm(const int* first, const int* second, int ep_square, \
                                               int mirror);                                       \
  std::uint64_t ComputeTableIndex_##name##_btm(const int* first, const int* second, int ep_square, \
                                               int mirror);
TALVEK_TABLEBASE_CLASSES(TALVEK_DECLARE_INDEX_FUNCTIONS)
#undef TALVEK_DECLARE_INDEX_FUNCTIONS

}  // namespace tablebase
