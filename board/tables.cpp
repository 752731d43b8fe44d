// The start-up tables: square bits in the four bit orders, line attacks by occupancy state, rays,
// step masks, fixed masks and the byte tables. Filled once at start-up, read only afterwards.
#include <algorithm>
#include <cstdlib>

#include "board/board.h"

namespace board {

// Builds lookup tables on one bit layout: square 0 (a1) is the top bit and square 63 the lowest,
// so a higher index means a lower bit. Three rotated orders renumber the squares so that a file or
// diagonal occupies consecutive bits. Line attacks are worked out on those short runs of bits and
// mapped back, so attack entries are ordinary bitboards whichever order they were looked up in.
// InitializeBoardTables runs the builders in dependency order: square bits and rotated indexes
// first, then the attacks and masks made from them.
Bitboard square_bit[65], square_clear[65];
Bitboard square_bit_rl90[65], square_bit_rl45[65], square_bit_rr45[65];
Bitboard square_clear_rl90[65], square_clear_rl45[65], square_clear_rr45[65];
// Right shift that brings a diagonal's inner squares down to bit 0, its last square having been
// shifted out.
int rl45_shift[64], rr45_shift[64];
// The index arrays map a square to its place in a rotated order; the square arrays below are their
// inverses.
int rot_l90_index[64], rot_l45_index[64], rot_r45_index[64];
int rot_l90_square[64], rot_l45_square[64], rot_r45_square[64];
int diagonal_length[64];

// Indexed by square, then by a six-bit state holding the occupancy of the line's inner squares.
Bitboard attacks_on_rank[64][64], attacks_on_file[64][64];
Bitboard attacks_on_rl45[64][64], attacks_on_rr45[64][64];
std::int32_t mobility_on_file[64][64], mobility_on_rl45[64][64], mobility_on_rr45[64][64];

Bitboard white_pawn_attack_mask[64], black_pawn_attack_mask[64];
Bitboard knight_attack_mask[64], king_attack_mask[64];
Bitboard ray_plus1[65], ray_plus7[65], ray_plus8[65], ray_plus9[65];
Bitboard ray_minus1[65], ray_minus7[65], ray_minus8[65], ray_minus9[65];
// For two squares not on a common line, or equal, this is all ones and direction_between is 0. An
// AND with the all-ones entry therefore restricts nothing.
Bitboard squares_between[64][64];
std::int8_t direction_between[64][64];

Bitboard rank_squares[8], file_squares[8];
Bitboard rank1_mask, rank8_mask, rank3_mask, rank6_mask, not_file_a, not_file_h;
Bitboard mask_f1_g1, mask_b1_c1_d1, mask_f8_g8, mask_b8_c8_d8;
Bitboard ep_neighbours[64], pawn_duo_mask[64];
Bitboard white_pawn_support_mask[64], black_pawn_support_mask[64];
Bitboard adjacent_files[64], adjacent_files_north[64], adjacent_files_south[64];
Bitboard white_passer_zone[64], black_passer_zone[64];
Bitboard edge_opposition_squares[64], edge_neighbours[64];
Bitboard light_squares, dark_squares, inner_squares_mask, files_b_to_g;
Bitboard files_a_to_c, files_a_to_d, files_e_to_h, files_f_to_h;
Bitboard mask_a1_c1_b2, mask_f1_h1_g2, mask_a8_c8_b7, mask_f8_h8_g7;
Bitboard mask_a7_b8_g8_h7, mask_b1_a2_g1_h2, mask_a2, mask_a7, mask_b2_to_g2, mask_b7_to_g7;
Bitboard mask_a3_b3, mask_b3_c3, mask_f3_g3, mask_g3_h3, mask_a6_b6, mask_b6_c6, mask_f6_g6, mask_g6_h6;

// Bits are numbered from the top here, so bit 7 is file 0. An empty byte gives 8 in both index
// tables.
std::uint8_t msb_index8[256], lsb_index8[256], bit_count8[256];
std::uint8_t adjacent_pair_file8[256], largest_file_gap8[256];
std::uint8_t passer_two_files_outside[256][256], passer_not_inside[256][256];

const char piece_letters[9] = " PNK BRQ";
// Laid out for a signed piece code plus 7: -7 gives 'q', 0 gives a blank and 7 gives 'Q'.
const char signed_piece_letters[16] = "qrb knp PNK BRQ";
const char empty_run_digits[10] = "012345678";

namespace {

// Running sums of the diagonal lengths, so this must agree with DiagonalLengthOf: diagonal 7
// starts at 28 and has 8 squares, hence diagonal 8 starts at 36.
constexpr int diagonal_start[15] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63};
constexpr int DiagonalLengthOf(int d) { return d <= 7 ? d + 1 : 15 - d; }

// The line of a square in one of the four orders: its index, the first index of the line and the
// line's length.
struct LineOf {
  int index, start, length;
};

LineOf RankLine(int sq) { return {sq, 8 * RankOf(sq), 8}; }
LineOf FileLine(int sq) { return {rot_l90_index[sq], 8 * FileOf(sq), 8}; }
LineOf Rl45Line(int sq) {
  int d = RankOf(sq) + FileOf(sq);
  return {rot_l45_index[sq], diagonal_start[d], DiagonalLengthOf(d)};
}
LineOf Rr45Line(int sq) {
  int e = 7 - FileOf(sq) + RankOf(sq);
  return {rot_r45_index[sq], diagonal_start[e], DiagonalLengthOf(e)};
}

// Off-board coordinates give an empty set, which lets the mask builders step over an edge without
// testing for it.
Bitboard Sq(int file, int rank) {
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return 0;
  return square_bit[MakeSquare(file, rank)];
}

Bitboard SquaresOf(std::initializer_list<int> squares) {
  Bitboard b = 0;
  for (int s : squares) b |= square_bit[s];
  return b;
}

// The argument must be nonzero, because the builtins here and below are undefined for zero; the
// callers test for it first.
int HighestBitIndex8(int b) { return 31 - __builtin_clz(static_cast<unsigned>(b)); }
int LowestBitIndex8(int b) { return __builtin_ctz(static_cast<unsigned>(b)); }

}  // namespace

// Bit 0 is the line's last square. Each walk stops at the first occupied bit but includes it, so a
// blocker counts as attacked whatever its colour. Position 2 with only bit 5 occupied in a line of
// 8 gives bits 0, 1, 3, 4 and 5.
Bitboard ComputeLineAttacks(int position, unsigned occupancy, int length) {
  unsigned result = 0;
  for (int b = position + 1; b < length; ++b) {
    result |= 1u << b;
    if (occupancy & (1u << b)) break;
  }
  for (int b = position - 1; b >= 0; --b) {
    result |= 1u << b;
    if (occupancy & (1u << b)) break;
  }
  return result & ((1u << length) - 1);
}

void BuildBitScanTables() {
  for (int b = 0; b < 256; ++b) {
    msb_index8[b] = b ? static_cast<std::uint8_t>(7 - HighestBitIndex8(b)) : 8;
    lsb_index8[b] = b ? static_cast<std::uint8_t>(7 - LowestBitIndex8(b)) : 8;
    bit_count8[b] = static_cast<std::uint8_t>(__builtin_popcount(static_cast<unsigned>(b)));
    adjacent_pair_file8[b] = 0;
    for (int j = 0; j <= 6; ++j)
      if ((b >> j & 1) && (b >> (j + 1) & 1)) {
        // The scan starts at the low bit, so this is the right-hand file of the adjacent pair
        // nearest file h. It is at least 1, leaving 0 to mean no pair.
        adjacent_pair_file8[b] = static_cast<std::uint8_t>(7 - j);
        break;
      }
    int gap = 0;
    if (bit_count8[b] >= 2) {
      int run = 0;
      bool seen = false;
      for (int j = 7; j >= 0; --j) {
        if (b >> j & 1) {
          // Only runs closed by set bits on both sides count; empty files at either edge do not.
          // 10010001 has runs of 2 and 3, giving 3.
          if (seen) gap = std::max(gap, run);
          seen = true;
          run = 0;
        } else {
          ++run;
        }
      }
    }
    largest_file_gap8[b] = static_cast<std::uint8_t>(gap);
  }
  for (int passers = 0; passers < 256; ++passers) {
    for (int others = 0; others < 256; ++others) {
      int outside = 0, not_inside = 0;
      if (passers) {
        int a = msb_index8[passers];
        // A bit on the outermost passer's own file is dropped, so the comparison is with the
        // nearest remaining file. Passers on a and h against others on d and e give 0 < 2 on the
        // left and 5 < 7 on the right, so outside becomes 2.
        int d = msb_index8[others & ~(0x80 >> a)];
        if (a < d - 1) ++outside;
        if (d + 1 >= a) ++not_inside;
        int h = lsb_index8[passers];
        d = lsb_index8[others & ~(0x80 >> h)];
        if (d + 1 < h) ++outside;
        if (h >= d - 1) ++not_inside;
        // With passers on a single file both tests look at the same file, so it may score only
        // once. A passer on d against others on c and e passes both not-inside tests and would
        // otherwise count 2.
        if (a == h) {
          outside = std::min(outside, 1);
          not_inside = std::min(not_inside, 1);
        }
      }
      passer_two_files_outside[passers][others] = static_cast<std::uint8_t>(outside);
      passer_not_inside[passers][others] = static_cast<std::uint8_t>(not_inside);
    }
  }
}

void BuildSquareMasks() {
  for (int sq = 0; sq < 64; ++sq) {
    int file = FileOf(sq), rank = RankOf(sq);
    int l90 = 8 * file + (7 - rank);
    int d = rank + file;
    // The offset is the file less the diagonal's first file, which is above 0 once d passes 7. For
    // f5, d is 9, so the index is 43 + (5 - 2) = 46.
    int l45 = diagonal_start[d] + (file - std::max(0, d - 7));
    int e = 7 - file + rank;
    int r45 = diagonal_start[e] + (rank - std::max(0, e - 7));
    rot_l90_index[sq] = l90;
    rot_l45_index[sq] = l45;
    rot_r45_index[sq] = r45;
    rot_l90_square[l90] = sq;
    rot_l45_square[l45] = sq;
    rot_r45_square[r45] = sq;
    // Indexed by the rotated index, unlike the shifts below, which are indexed by square.
    diagonal_length[l45] = DiagonalLengthOf(d);
    square_bit[sq] = 1ULL << (63 - sq);
    square_bit_rl90[sq] = 1ULL << (63 - l90);
    square_bit_rl45[sq] = 1ULL << (63 - l45);
    square_bit_rr45[sq] = 1ULL << (63 - r45);
    square_clear[sq] = ~square_bit[sq];
    square_clear_rl90[sq] = ~square_bit_rl90[sq];
    square_clear_rl45[sq] = ~square_bit_rl45[sq];
    square_clear_rr45[sq] = ~square_bit_rr45[sq];
    // The lowest bit of the diagonal is 64 - start - length; shifting one further drops that end
    // square, as the attack tables' state expects. For the diagonal starting at 28 with 8 squares,
    // the lowest bit is 28 and the shift 29.
    rl45_shift[sq] = 65 - diagonal_start[d] - DiagonalLengthOf(d);
    rr45_shift[sq] = 65 - diagonal_start[e] - DiagonalLengthOf(e);
  }
  // Slot 64 is an extra entry beyond the board. Its clear masks are zero too, so an AND with one
  // empties the set rather than leaving it unchanged.
  square_bit[64] = square_clear[64] = 0;
  square_bit_rl90[64] = square_bit_rl45[64] = square_bit_rr45[64] = 0;
  square_clear_rl90[64] = square_clear_rl45[64] = square_clear_rr45[64] = 0;
}

void BuildAttackTables() {
  struct Order {
    LineOf (*line)(int);
    const int* square_of;  // index -> square; null for the plain order
    Bitboard (*table)[64];
  };
  // The identity map gives the plain order the same lookup as the rotated ones, so square_of is
  // set in all four entries.
  static int identity[64];
  for (int i = 0; i < 64; ++i) identity[i] = i;
  const Order orders[4] = {{RankLine, identity, attacks_on_rank},
                           {FileLine, rot_l90_square, attacks_on_file},
                           {Rl45Line, rot_l45_square, attacks_on_rl45},
                           {Rr45Line, rot_r45_square, attacks_on_rr45}};
  for (const Order& order : orders) {
    for (int sq = 0; sq < 64; ++sq) {
      LineOf line = order.line(sq);
      // Turns an index into a bit position counted from the end of the line, matching the reversed
      // bit order of the boards. On its rank e4 has index 28 in a line from 24 to 31, so its
      // position is 3.
      int position = (line.start + line.length - 1) - line.index;
      for (int state = 0; state < 64; ++state) {
        // The end squares are left empty because a slider reaches them or is stopped earlier
        // regardless of what stands there. On short diagonals the mask discards surplus state
        // bits, so several states share one result.
        unsigned occupancy = (static_cast<unsigned>(state) << 1) & ((1u << line.length) - 1);
        Bitboard reached = ComputeLineAttacks(position, occupancy, line.length);
        Bitboard entry = 0;
        for (int b = 0; b < line.length; ++b)
          if (reached >> b & 1) entry |= square_bit[order.square_of[line.start + line.length - 1 - b]];
        order.table[sq][state] = entry;
      }
    }
  }
  for (int sq = 0; sq < 64; ++sq)
    for (int state = 0; state < 64; ++state) {
      mobility_on_file[sq][state] = PopCount(attacks_on_file[sq][state]);
      // Diagonal counts are lowered by 3, so they run from -3 to 4 and can be negative; file
      // counts are left as they are.
      mobility_on_rl45[sq][state] = PopCount(attacks_on_rl45[sq][state]) - 3;
      mobility_on_rr45[sq][state] = PopCount(attacks_on_rr45[sq][state]) - 3;
    }

  // Step masks.
  for (int sq = 0; sq < 64; ++sq) {
    int f = FileOf(sq), r = RankOf(sq);
    // The conditional binds looser than the OR, so both captures belong to its second branch.
    // Squares on the side's own back rank get targets too, although no pawn can stand there.
    white_pawn_attack_mask[sq] = r == 7 ? 0 : Sq(f - 1, r + 1) | Sq(f + 1, r + 1);
    black_pawn_attack_mask[sq] = r == 0 ? 0 : Sq(f - 1, r - 1) | Sq(f + 1, r - 1);
    static const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    knight_attack_mask[sq] = 0;
    for (auto& step : knight_steps) knight_attack_mask[sq] |= Sq(f + step[0], r + step[1]);
    king_attack_mask[sq] = 0;
    for (int df = -1; df <= 1; ++df)
      for (int dr = -1; dr <= 1; ++dr)
        if (df || dr) king_attack_mask[sq] |= Sq(f + df, r + dr);
  }

  // Rays, and the squares and directions between two squares.
  struct Ray {
    int step, df, dr;
    Bitboard* table;
  };
  const Ray rays[8] = {{1, 1, 0, ray_plus1},    {7, -1, 1, ray_plus7},  {8, 0, 1, ray_plus8},
                       {9, 1, 1, ray_plus9},    {-1, -1, 0, ray_minus1}, {-7, 1, -1, ray_minus7},
                       {-8, 0, -1, ray_minus8}, {-9, -1, -1, ray_minus9}};
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      // These defaults must be in place before the rays are walked, since only aligned pairs are
      // overwritten below.
      squares_between[a][b] = ~0ULL;
      direction_between[a][b] = 0;
    }
  for (const Ray& ray : rays) {
    for (int sq = 0; sq < 64; ++sq) {
      Bitboard set = 0;
      for (int f = FileOf(sq) + ray.df, r = RankOf(sq) + ray.dr; f >= 0 && f < 8 && r >= 0 && r < 8;
           f += ray.df, r += ray.dr)
        set |= Sq(f, r);
      ray.table[sq] = set;
    }
    ray.table[64] = 0;
  }
  // A separate pass, because each entry needs the finished ray of another square on the same line.
  for (const Ray& ray : rays) {
    for (int sq = 0; sq < 64; ++sq) {
      for (int f = FileOf(sq) + ray.df, r = RankOf(sq) + ray.dr; f >= 0 && f < 8 && r >= 0 && r < 8;
           f += ray.df, r += ray.dr) {
        int q = MakeSquare(f, r);
        direction_between[sq][q] = static_cast<std::int8_t>(ray.step);
        // The ray from the square just before q starts at q, so removing it cuts off q and all
        // beyond. From a1 to a4, a2 to a8 less a4 to a8 leaves a2 and a3. Adjacent squares give an
        // empty set.
        squares_between[sq][q] = ray.table[sq] & ~ray.table[q - ray.step];
      }
    }
  }
}

void BuildBitboardMasks() {
  for (int i = 0; i < 8; ++i) {
    rank_squares[i] = file_squares[i] = 0;
    for (int j = 0; j < 8; ++j) {
      rank_squares[i] |= Sq(j, i);
      file_squares[i] |= Sq(i, j);
    }
  }
  rank1_mask = rank_squares[0];
  rank8_mask = rank_squares[7];
  rank3_mask = rank_squares[2];
  rank6_mask = rank_squares[5];
  not_file_a = ~file_squares[0];
  not_file_h = ~file_squares[7];
  mask_f1_g1 = SquaresOf({F1, G1});
  mask_b1_c1_d1 = SquaresOf({B1, C1, D1});
  mask_f8_g8 = SquaresOf({F8, G8});
  mask_b8_c8_d8 = SquaresOf({B8, C8, D8});

  for (int sq = 0; sq < 64; ++sq) {
    int f = FileOf(sq), r = RankOf(sq);
    Bitboard beside = Sq(f - 1, r) | Sq(f + 1, r);
    // Only ranks 4 and 5 have entries, the ranks on which a two-step pawn advance ends.
    ep_neighbours[sq] = (r == 3 || r == 4) ? beside : 0;
    bool inner_rank = sq >= 8 && sq <= 55;
    pawn_duo_mask[sq] = inner_rank ? beside : 0;
    // Support is a square beside or diagonally behind. From rank 2 the squares behind would be on
    // rank 1, where no pawn can stand, so they are left out; e4 gives d4, f4, d3 and f3. The black
    // mask below mirrors this.
    white_pawn_support_mask[sq] = inner_rank ? beside | (sq > 15 ? Sq(f - 1, r - 1) | Sq(f + 1, r - 1) : 0) : 0;
    black_pawn_support_mask[sq] = inner_rank ? beside | (sq < 48 ? Sq(f - 1, r + 1) | Sq(f + 1, r + 1) : 0) : 0;
    adjacent_files[sq] = (f > 0 ? file_squares[f - 1] : 0) | (f < 7 ? file_squares[f + 1] : 0);
    Bitboard north = 0, south = 0, wzone = 0, bzone = 0;
    // The square's own rank goes into neither direction. The zones add the square's own file to
    // the adjacent ones, so for e5 the white zone is the nine squares d6 to f8.
    for (int rr = 0; rr < 8; ++rr) {
      Bitboard row = Sq(f - 1, rr) | Sq(f + 1, rr);
      if (rr > r) {
        north |= row;
        wzone |= row | Sq(f, rr);
      }
      if (rr < r) {
        south |= row;
        bzone |= row | Sq(f, rr);
      }
    }
    // The one-sided file masks are empty on ranks 1 and 8, whereas the passer zones below are
    // filled for all squares.
    adjacent_files_north[sq] = inner_rank ? north : 0;
    adjacent_files_south[sq] = inner_rank ? south : 0;
    white_passer_zone[sq] = wzone;
    black_passer_zone[sq] = bzone;

    // Edge squares: two steps inward from each edge the square lies on; corners add the square
    // beside each of those towards the middle.
    Bitboard opposition = 0, neighbours = 0;
    bool west = f == 0, east = f == 7, south_edge = r == 0, north_edge = r == 7;
    if (south_edge) opposition |= Sq(f, r + 2);
    if (north_edge) opposition |= Sq(f, r - 2);
    if (west) opposition |= Sq(f + 2, r);
    if (east) opposition |= Sq(f - 2, r);
    bool corner = (west || east) && (south_edge || north_edge);
    if (corner) {
      int towards_file = west ? 1 : -1, towards_rank = south_edge ? 1 : -1;
      // Completes the corner case: a1 already has a3 and c1, and this adds b3 and c2.
      opposition |= Sq(f + towards_file, r + 2 * towards_rank) | Sq(f + 2 * towards_file, r + towards_rank);
    }
    if (south_edge || north_edge) neighbours |= Sq(f - 1, r) | Sq(f + 1, r);
    if (west || east) neighbours |= Sq(f, r - 1) | Sq(f, r + 1);
    edge_opposition_squares[sq] = opposition;
    edge_neighbours[sq] = neighbours;
  }

  light_squares = dark_squares = 0;
  // An odd sum of file and rank is a light square; a1 has sum 0 and is dark.
  for (int sq = 0; sq < 64; ++sq) ((FileOf(sq) + RankOf(sq)) & 1 ? light_squares : dark_squares) |= square_bit[sq];
  inner_squares_mask = 0;
  for (int f = 1; f <= 6; ++f)
    for (int r = 1; r <= 6; ++r) inner_squares_mask |= Sq(f, r);
  files_b_to_g = files_a_to_c = files_a_to_d = files_e_to_h = files_f_to_h = 0;
  for (int f = 0; f < 8; ++f) {
    if (f >= 1 && f <= 6) files_b_to_g |= file_squares[f];
    if (f <= 2) files_a_to_c |= file_squares[f];
    if (f <= 3) files_a_to_d |= file_squares[f];
    if (f >= 4) files_e_to_h |= file_squares[f];
    if (f >= 5) files_f_to_h |= file_squares[f];
  }
  // Each of these fixed sets has its mirror image on the opposite side of the board, so a change
  // to one calls for the same change to its counterpart.
  mask_a1_c1_b2 = SquaresOf({A1, C1, B2});
  mask_f1_h1_g2 = SquaresOf({F1, H1, G2});
  mask_a8_c8_b7 = SquaresOf({A8, C8, B7});
  mask_f8_h8_g7 = SquaresOf({F8, H8, G7});
  mask_a7_b8_g8_h7 = SquaresOf({A7, B8, G8, H7});
  mask_b1_a2_g1_h2 = SquaresOf({B1, A2, G1, H2});
  mask_a2 = SquaresOf({A2});
  mask_a7 = SquaresOf({A7});
  mask_b2_to_g2 = SquaresOf({B2, C2, D2, E2, F2, G2});
  mask_b7_to_g7 = SquaresOf({B7, C7, D7, E7, F7, G7});
  mask_a3_b3 = SquaresOf({A3, B3});
  mask_b3_c3 = SquaresOf({B3, C3});
  mask_f3_g3 = SquaresOf({F3, G3});
  mask_g3_h3 = SquaresOf({G3, H3});
  mask_a6_b6 = SquaresOf({A6, B6});
  mask_b6_c6 = SquaresOf({B6, C6});
  mask_f6_g6 = SquaresOf({F6, G6});
  mask_g6_h6 = SquaresOf({G6, H6});
}

// The square masks must come before the attack tables and bitboard masks, which read square_bit
// and the rotated maps. Hash keys are generated on the first call only, so a repeated call
// rebuilds the tables without invalidating hashes already computed.
void InitializeBoardTables() {
  static bool keys_drawn = false;
  BuildBitScanTables();
  BuildSquareMasks();
  if (!keys_drawn) {
    GenerateHashKeys();
    keys_drawn = true;
  }
  BuildAttackTables();
  BuildBitboardMasks();
}

}  // namespace board
