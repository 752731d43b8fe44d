// The start-up tables of the index functions: square enumerations per man kind and king square, and
// the pair-offset tables that give each king pair's block of placements of the enumerated men.
#include <cstdlib>
#include <cstring>

#include "output/output.h"
#include "tablebase/index/index.h"

namespace tablebase {

// Numbers the squares that each kind of man may stand on for a given king square, then turns the
// counts into running sums over the king pairs, so that every pair owns its own range of indexes.
// BuildIndexTables drives this: EnumerateSquares has to fill a kind's table and counts first,
// because the offset builders read both through Placements. BuildOffsets1, 2 and 3 differ only in
// the block size they hand to FillOffsets. The results stay in these globals, guarded by
// index_tables_built, until FreeIndexTables gives them back.
std::uint8_t (*enum_squares[INDEX_KINDS])[64];
std::uint8_t enum_counts[INDEX_KINDS][64];
std::uint32_t* pawn_offsets1[INDEX_KINDS];
std::uint32_t* pawn_offsets2[INDEX_KINDS][INDEX_KINDS];
std::uint32_t* pawn_offsets3[INDEX_KINDS][INDEX_KINDS][INDEX_KINDS];
std::uint32_t* pawnless_offsets1[INDEX_KINDS];
std::uint32_t* pawnless_offsets2[INDEX_KINDS][INDEX_KINDS];
std::uint32_t* pawnless_offsets3[INDEX_KINDS][INDEX_KINDS][INDEX_KINDS];
std::uint32_t pawn_totals1[INDEX_KINDS];
std::uint32_t pawn_totals2[INDEX_KINDS][INDEX_KINDS];
std::uint32_t pawn_totals3[INDEX_KINDS][INDEX_KINDS][INDEX_KINDS];
std::uint32_t pawnless_totals1[INDEX_KINDS];
std::uint32_t pawnless_totals2[INDEX_KINDS][INDEX_KINDS];
std::uint32_t pawnless_totals3[INDEX_KINDS][INDEX_KINDS][INDEX_KINDS];
std::uint8_t index_tables_built;

void* AllocateTableMemory(std::uint64_t bytes) {
  // malloc may answer null for zero bytes, which would look like an exhausted heap, so at least
  // one byte is requested. Callers need no null check, since a failure ends the process.
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) {
    output::PrintToConsole("*** Cannot allocate %d bytes of memory\n", static_cast<int>(bytes));
    std::exit(1);
  }
  return memory;
}

namespace {

// A man of the side to move on s that would give contact check to the other king on k: no legal
// position has it, so the square is left out of the enumeration.
bool GivesContactCheck(int kind, int s, int k) {
  // Files and ranks are compared separately so that the board's edge does not make neighbours: h1
  // (7) and a2 (8) differ by 1 as numbers but lie seven files apart.
  int df = (k & 7) - (s & 7), dr = (k >> 3) - (s >> 3);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  switch (kind) {
    case KIND_PAWN:
      // The file tests stop the wrap at the board's edges. A pawn on d4 (27) is left out for a
      // king on c5 (34) or e5 (36).
      return (k == s + 7 && (s & 7) != 0) || (k == s + 9 && (s & 7) != 7);
    case KIND_KNIGHT:
      return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case KIND_BISHOP:
      return adf == 1 && adr == 1;
    case KIND_ROOK:
      return adf + adr == 1;
    case KIND_QUEEN:
      return adf <= 1 && adr <= 1 && adf + adr > 0;
    // KIND_OTHER_PAWN has no case of its own and ends here, so it loses no square to the check
    // rule.
    default:
      return false;
  }
}

// Placements of kind x for the king pair (r, c): the squares allowed relative to c, less r's square
// when it is one of them.
std::uint32_t Placements(const std::uint8_t (*enum_x)[64], const std::uint8_t* counts_x, int r, int c) {
  // The square of c is already missing from counts_x[c]; that of r is taken off only if it was
  // counted. For a pawn and c on e5 the count is 48 - 1 - 2 = 45, and 44 with r on a2.
  return counts_x[c] - (enum_x[c][r] != 255 ? 1u : 0u);
}

std::uint32_t* NewOffsets(int pairs) {
  return static_cast<std::uint32_t*>(AllocateTableMemory(static_cast<std::uint64_t>(pairs) * 4));
}

// Each pair's offset is the sum of all blocks before it in r, c order. Blocks of 44, 45 and 44
// give offsets 0, 44 and 89 and a total of 133. Even 4096 * 63 * 63 * 63, about 1.02 billion, fits
// in 32 bits.
template <typename BlockSize>
void FillOffsets(const detail::PairTable& pairs, std::uint32_t* values, std::uint32_t* total,
                 BlockSize block_size) {
  std::uint32_t sum = 0;
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 64; ++c) {
      int pair = pairs[r][c];
      if (pair == NO_PAIR) continue;
      values[pair] = sum;
      sum += block_size(r, c);
    }
  }
  *total = sum;
}

}  // namespace

void EnumerateSquares(std::uint8_t (*table)[64], int kind, std::uint8_t* counts) {
  // At most 63 squares are numbered for a king square, so 255 can never be a real number and marks
  // a square that is left out.
  std::memset(table, 255, 64 * 64);
  // Pawns stand on ranks 2 to 7 only, squares 8 to 55.
  int first = kind <= KIND_PAWN ? 8 : 0, last = kind <= KIND_PAWN ? 55 : 63;
  for (int k = 0; k < 64; ++k) {
    int counter = 0;
    for (int s = first; s <= last; ++s) {
      if (s == k || GivesContactCheck(kind, s, k)) continue;
      table[k][s] = static_cast<std::uint8_t>(counter++);
    }
    counts[k] = static_cast<std::uint8_t>(counter);
  }
}

void BuildOffsets1(const detail::PairTable& pairs, const std::uint8_t (*enum_i)[64],
                   std::uint32_t* values, const std::uint8_t* counts_i, std::uint32_t* total) {
  FillOffsets(pairs, values, total, [&](int r, int c) { return Placements(enum_i, counts_i, r, c); });
}

void BuildOffsets2(const std::uint8_t (*enum_i)[64], const std::uint8_t (*enum_k)[64],
                   std::uint32_t* values, const detail::PairTable& pairs, const std::uint8_t* counts_i,
                   const std::uint8_t* counts_k, std::uint32_t* total) {
  // Like kinds are recognised by the address of their table, so both arguments must be the same
  // enum_squares entry, not a copy.
  bool same = enum_i == enum_k;
  FillOffsets(pairs, values, total, [&](int r, int c) {
    std::uint32_t ni = Placements(enum_i, counts_i, r, c);
    // Two like men are interchangeable, so only unordered pairs count: 44 squares give 44 * 43 / 2
    // = 946. With ni 0 the product is 0 despite the unsigned wrap of ni - 1.
    if (same) return ni * (ni - 1) / 2;
    return ni * Placements(enum_k, counts_k, r, c);
  });
}

void BuildOffsets3(const std::uint8_t (*enum_i)[64], std::uint32_t* values,
                   const detail::PairTable& pairs, const std::uint8_t* counts_i,
                   const std::uint8_t* counts_k, const std::uint8_t (*enum_k)[64],
                   const std::uint8_t* counts_l, const std::uint8_t (*enum_l)[64],
                   std::uint32_t* total) {
  // Comparing neighbours is enough because BuildIndexTables passes i >= k >= l: equal outer kinds
  // force the middle one to be equal too.
  bool ik = enum_i == enum_k, kl = enum_k == enum_l;
  FillOffsets(pairs, values, total, [&](int r, int c) {
    std::uint32_t ni = Placements(enum_i, counts_i, r, c);
    std::uint32_t nk = Placements(enum_k, counts_k, r, c);
    std::uint32_t nl = Placements(enum_l, counts_l, r, c);
    // Three like men: 44 squares give 44 * 43 * 42 / 6 = 13244 unordered placements.
    if (ik && kl) return ni * (ni - 1) * (ni - 2) / 6;
    if (ik) return nl * (ni * (ni - 1) / 2);
    if (kl) return ni * (nk * (nk - 1) / 2);
    return ni * nk * nl;
  });
}

void BuildIndexTables() {
  if (index_tables_built) return;
  index_tables_built = 1;
  for (int kind = 0; kind < INDEX_KINDS; ++kind) {
    enum_squares[kind] = static_cast<std::uint8_t (*)[64]>(AllocateTableMemory(64 * 64));
    EnumerateSquares(enum_squares[kind], kind, enum_counts[kind]);
  }
  auto e = [](int kind) { return static_cast<const std::uint8_t (*)[64]>(enum_squares[kind]); };
  for (int i = 0; i < INDEX_KINDS; ++i) {
    pawn_offsets1[i] = NewOffsets(PAWN_PAIRS);
    BuildOffsets1(king_pair_pawns, e(i), pawn_offsets1[i], enum_counts[i], &pawn_totals1[i]);
    // A pawnless table is needed only if no man is a pawn. As the kinds descend, the loops below
    // test just the last one.
    if (i >= KIND_KNIGHT) {
      pawnless_offsets1[i] = NewOffsets(PAWNLESS_PAIRS);
      BuildOffsets1(king_pair_pawnless, e(i), pawnless_offsets1[i], enum_counts[i],
                    &pawnless_totals1[i]);
    }
    // The pawns of the side not to move are combined only with each other, and the pawns of the
    // side to move never with them.
    int lowest = i == KIND_OTHER_PAWN ? KIND_OTHER_PAWN : KIND_PAWN;
    // Only descending combinations are built, so a lookup must sort its kinds the same way; the
    // other entries stay null.
    for (int k = lowest; k <= i; ++k) {
      pawn_offsets2[i][k] = NewOffsets(PAWN_PAIRS);
      BuildOffsets2(e(i), e(k), pawn_offsets2[i][k], king_pair_pawns, enum_counts[i], enum_counts[k],
                    &pawn_totals2[i][k]);
      if (k >= KIND_KNIGHT) {
        pawnless_offsets2[i][k] = NewOffsets(PAWNLESS_PAIRS);
        BuildOffsets2(e(i), e(k), pawnless_offsets2[i][k], king_pair_pawnless, enum_counts[i],
                      enum_counts[k], &pawnless_totals2[i][k]);
      }
      for (int l = lowest; l <= k; ++l) {
        if (l >= KIND_KNIGHT) {
          pawnless_offsets3[i][k][l] = NewOffsets(PAWNLESS_PAIRS);
          BuildOffsets3(e(i), pawnless_offsets3[i][k][l], king_pair_pawnless, enum_counts[i],
                        enum_counts[k], e(k), enum_counts[l], e(l), &pawnless_totals3[i][k][l]);
        }
        pawn_offsets3[i][k][l] = NewOffsets(PAWN_PAIRS);
        BuildOffsets3(e(i), pawn_offsets3[i][k][l], king_pair_pawns, enum_counts[i], enum_counts[k],
                      e(k), enum_counts[l], e(l), &pawn_totals3[i][k][l]);
      }
    }
  }
}

void FreeIndexTables() {
  if (!index_tables_built) return;
  index_tables_built = 0;
  auto release = [](std::uint32_t*& table) {
    std::free(table);
    table = nullptr;
  };
  for (int i = 0; i < INDEX_KINDS; ++i) {
    std::free(enum_squares[i]);
    enum_squares[i] = nullptr;
    release(pawn_offsets1[i]);
    release(pawnless_offsets1[i]);
    // The whole range is walked, unlike in the build, because free accepts the null entries.
    for (int k = 0; k < INDEX_KINDS; ++k) {
      release(pawn_offsets2[i][k]);
      release(pawnless_offsets2[i][k]);
      for (int l = 0; l < INDEX_KINDS; ++l) {
        release(pawn_offsets3[i][k][l]);
        release(pawnless_offsets3[i][k][l]);
      }
    }
  }
}

}  // namespace tablebase
