// The layout of one index function, derived at compile time from the class name and the side to
// move, and the one routine that every index function instantiates with its layout. The layout is a
// template argument, so each instance compiles to straight-line code: every loop below runs over the
// men of the layout, a compile-time count, and is unrolled; nothing loops over squares.
//
// Internal to the index functions: other code uses the functions and IndexRange of index.h.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "tablebase/index/index.h"

namespace tablebase::detail {

// The helpers of the index functions are always inlined, so that each function is one piece of
// straight-line code.
#define TALVEK_TB_INLINE __attribute__((always_inline)) inline
#define TALVEK_TB_STEP __attribute__((always_inline))

constexpr int MAX_MEN = 6;
constexpr int MAX_GROUPS = 5;
constexpr int MAX_EXCLUDED = 16;

// Man ids: the real men first (0 the king of the side to move, 1 the other king, then the other
// men), then, for the en-passant region, the capturing pawn, the captured pawn, the en-passant square,
// the captured pawn's origin square and the remaining pawns of both sides.
constexpr int ID_STM_KING = 0;
constexpr int ID_OTHER_KING = 1;
constexpr int ID_CAPTURER = MAX_MEN;
constexpr int ID_CAPTURED = MAX_MEN + 1;
constexpr int ID_EP_SQUARE = MAX_MEN + 2;
constexpr int ID_ORIGIN = MAX_MEN + 3;
constexpr int ID_STM_REST = MAX_MEN + 4;    // up to two remaining pawns of the side to move
constexpr int ID_OTHER_REST = MAX_MEN + 6;  // up to two remaining pawns of the other side
constexpr int ID_COUNT = MAX_MEN + 8;

struct ManRef {
  std::int8_t list = 0;  // 0 the first side's list, 1 the second side's
  std::int8_t slot = 0;  // slot in the piece list
};

// One digit of the index: a group of one to three like men.
struct DigitGroup {
  std::int8_t first = 0;  // man id of its first man; the others follow
  std::int8_t count = 0;
  std::int8_t kind = 0;   // enumeration kind (enumerated groups)
  std::int8_t pawns = 0;  // free group of pawns: numbered among the 48 pawn squares
  std::int8_t excluded_count = 0;
  std::int8_t excluded[MAX_EXCLUDED] = {};  // man ids whose squares are not available (free groups)
};

// The enumerated men of one part: their groups, most significant first, and the kinds that select
// the pair-offset table, in descending order.
struct EnumeratedPart {
  std::int8_t group_count = 0;
  DigitGroup groups[3] = {};
  std::int8_t kind_count = 0;
  std::int8_t kinds[3] = {};
};

struct FreePart {
  std::int8_t group_count = 0;
  DigitGroup groups[MAX_GROUPS] = {};
};

struct IndexLayout {
  std::int8_t stm_list = 0;           // list of the side to move
  std::int8_t pawns = 0;              // the class has pawns: fold by files only
  std::int8_t lists_exchanged = 0;    // symmetric class with pawns, second side to move: first side's
                                      // function with the lists exchanged and the mirror inverted
  std::int8_t reverse_enumerated = 0; // kings and enumerated men read with ranks reversed once more
  std::int8_t man_count = 0;
  ManRef men[MAX_MEN] = {};
  EnumeratedPart enumerated;
  FreePart free;
  // En-passant region (both sides have pawns).
  std::int8_t ep_region = 0;
  std::int8_t stm_pawn_first = 0, stm_pawn_count = 0;
  std::int8_t other_pawn_first = 0, other_pawn_count = 0;
  EnumeratedPart ep_enumerated;
  FreePart ep_free;
};

// ---------------------------------------------------------------------------------------------
// Building a layout from the class name.

// Letters of a side in order of strength, with their kinds and piece-list slots.
constexpr char STRENGTH_ORDER[5] = {'q', 'r', 'b', 'n', 'p'};
constexpr int KindOfLetter(char c) {
  return c == 'q' ? KIND_QUEEN : c == 'r' ? KIND_ROOK : c == 'b' ? KIND_BISHOP : c == 'n' ? KIND_KNIGHT : KIND_PAWN;
}
constexpr int SlotOfLetter(char c) {
  return c == 'q' ? 12 : c == 'r' ? 9 : c == 'b' ? 6 : c == 'n' ? 3 : 0;
}

struct SideMen {
  int count[5] = {};  // by STRENGTH_ORDER
  int total = 0;
  int first_id[5] = {};
};

struct ClassSides {
  SideMen side[2];
};

constexpr ClassSides ParseClassName(const char* name) {
  ClassSides cs{};
  int side = -1;
  for (const char* p = name; *p; ++p) {
    if (*p == 'k') {
      ++side;
      continue;
    }
    for (int i = 0; i < 5; ++i) {
      if (STRENGTH_ORDER[i] == *p) ++cs.side[side].count[i];
    }
    ++cs.side[side].total;
  }
  return cs;
}

constexpr std::int8_t I8(int v) { return static_cast<std::int8_t>(v); }

constexpr DigitGroup MakeGroup(const ClassSides& cs, int owner, int letter) {
  DigitGroup g{};
  g.first = I8(cs.side[owner].first_id[letter]);
  g.count = I8(cs.side[owner].count[letter]);
  g.kind = I8(KindOfLetter(STRENGTH_ORDER[letter]));
  g.pawns = I8(letter == 4);
  return g;
}

constexpr void Exclude(DigitGroup& g, int id) { g.excluded[g.excluded_count++] = I8(id); }
constexpr void ExcludeGroup(DigitGroup& g, const DigitGroup& other) {
  for (int j = 0; j < other.count; ++j) Exclude(g, other.first + j);
}

// Enumerated groups ordered by size (three, two, one men), then by strength.
constexpr EnumeratedPart MakeEnumerated(const ClassSides& cs, int owner, bool with_pawns, bool pieces,
                                        int pawn_kind) {
  EnumeratedPart e{};
  for (int size = 3; size >= 1; --size) {
    for (int letter = 0; letter < 5; ++letter) {
      if (cs.side[owner].count[letter] != size) continue;
      if (letter == 4 ? !with_pawns : !pieces) continue;
      DigitGroup g = MakeGroup(cs, owner, letter);
      if (letter == 4) g.kind = I8(pawn_kind);
      e.groups[e.group_count++] = g;
    }
  }
  for (int k = KIND_QUEEN; k >= KIND_OTHER_PAWN; --k) {
    for (int i = 0; i < e.group_count; ++i) {
      if (e.groups[i].kind != k) continue;
      for (int j = 0; j < e.groups[i].count; ++j) e.kinds[e.kind_count++] = I8(k);
    }
  }
  return e;
}

enum FreeRule { RULE_A, RULE_B, RULE_C };

constexpr IndexLayout MakeLayout(const char* name, int side, bool symmetric) {
  ClassSides parsed = ParseClassName(name);
  bool has_pawns = parsed.side[0].count[4] + parsed.side[1].count[4] > 0;
  bool exchanged = symmetric && has_pawns && side == 1;
  if (exchanged) side = 0;

  IndexLayout L{};
  L.stm_list = I8(side);
  L.pawns = I8(has_pawns);
  L.lists_exchanged = I8(exchanged);

  // Side 0 of cs is the side to move, side 1 the other side.
  ClassSides cs{};
  cs.side[0] = parsed.side[side];
  cs.side[1] = parsed.side[1 - side];
  L.men[0] = {I8(side), I8(PIECE_LIST_KING)};
  L.men[1] = {I8(1 - side), I8(PIECE_LIST_KING)};
  int id = 2;
  for (int owner = 0; owner < 2; ++owner) {
    for (int letter = 0; letter < 5; ++letter) {
      cs.side[owner].first_id[letter] = id;
      for (int j = 0; j < cs.side[owner].count[letter]; ++j) {
        L.men[id++] = {I8(owner == 0 ? side : 1 - side), I8(SlotOfLetter(STRENGTH_ORDER[letter]) + j)};
      }
    }
  }
  L.man_count = I8(id);
  const SideMen& stm = cs.side[0];
  const SideMen& other = cs.side[1];

  // Enumerated men: the side to move's men; or, when it has only its king, the other side's pawns.
  bool other_pawns_enumerated = stm.total == 0 && other.count[4] > 0;
  if (stm.total > 0) {
    L.enumerated = MakeEnumerated(cs, 0, true, true, KIND_PAWN);
  } else if (other_pawns_enumerated) {
    L.enumerated = MakeEnumerated(cs, 1, true, false, KIND_OTHER_PAWN);
  }
  L.reverse_enumerated = I8(has_pawns && side == 1 && (stm.count[4] > 0 || other_pawns_enumerated));

  // Free men and the rule of their digit order.
  FreeRule rule = RULE_A;
  if (has_pawns && stm.total == 2 && other.total == 2) rule = RULE_B;
  if (has_pawns && stm.total == 1 && stm.count[4] == 1 && other.count[4] == 0 && other.total == 3) {
    for (int letter = 0; letter < 3; ++letter) {
      if (other.count[letter] == 2) {
        for (int weaker = letter + 1; weaker < 4; ++weaker) {
          if (other.count[weaker] == 1) rule = RULE_C;
        }
      }
    }
  }

  DigitGroup groups[MAX_GROUPS] = {};
  int n = 0;
  if (rule == RULE_B) {
    for (int letter = 4; letter >= 0; --letter) {
      if (other.count[letter] == 0 || (letter == 4 && other_pawns_enumerated)) continue;
      groups[n++] = MakeGroup(cs, 1, letter);
    }
  } else {
    for (int letter = 0; letter < 5; ++letter) {
      if (other.count[letter] == 0 || (letter == 4 && other_pawns_enumerated)) continue;
      groups[n++] = MakeGroup(cs, 1, letter);
    }
  }
  for (int g = 0; g < n; ++g) {
    DigitGroup& d = groups[g];
    if (d.pawns) {
      // Pawns leave out only the enumerated pawns.
      for (int e = 0; e < L.enumerated.group_count; ++e) {
        if (L.enumerated.groups[e].kind <= KIND_PAWN) ExcludeGroup(d, L.enumerated.groups[e]);
      }
      continue;
    }
    Exclude(d, ID_STM_KING);
    Exclude(d, ID_OTHER_KING);
    for (int e = 0; e < L.enumerated.group_count; ++e) ExcludeGroup(d, L.enumerated.groups[e]);
    for (int o = 0; o < n; ++o) {
      if (o == g) continue;
      const DigitGroup& other_group = groups[o];
      bool excluded = false;
      if (rule == RULE_A) {
        if (other_group.pawns) excluded = true;
        else if (d.count == 1) excluded = other_group.count == 1 && o < g;
        else excluded = other_group.count == 1;
      } else if (rule == RULE_B) {
        excluded = o < g;
      } else {
        excluded = d.count == 1 && o < g;
      }
      if (excluded) ExcludeGroup(d, other_group);
    }
  }
  L.free.group_count = I8(n);
  for (int g = 0; g < n; ++g) L.free.groups[g] = groups[g];

  // En-passant region: the side to move's pieces enumerated; then the other side's pieces, its
  // remaining pawns and the side to move's remaining pawns.
  if (stm.count[4] > 0 && other.count[4] > 0) {
    L.ep_region = 1;
    L.stm_pawn_first = I8(stm.first_id[4]);
    L.stm_pawn_count = I8(stm.count[4]);
    L.other_pawn_first = I8(other.first_id[4]);
    L.other_pawn_count = I8(other.count[4]);
    L.ep_enumerated = MakeEnumerated(cs, 0, false, true, KIND_PAWN);
    DigitGroup eg[MAX_GROUPS] = {};
    int m = 0;
    for (int letter = 0; letter < 4; ++letter) {
      if (other.count[letter] > 0) eg[m++] = MakeGroup(cs, 1, letter);
    }
    int pieces = m;
    if (other.count[4] > 1) {
      DigitGroup g{};
      g.first = I8(ID_OTHER_REST);
      g.count = I8(other.count[4] - 1);
      g.pawns = 1;
      eg[m++] = g;
    }
    if (stm.count[4] > 1) {
      DigitGroup g{};
      g.first = I8(ID_STM_REST);
      g.count = I8(stm.count[4] - 1);
      g.pawns = 1;
      eg[m++] = g;
    }
    for (int g = 0; g < m; ++g) {
      DigitGroup& d = eg[g];
      Exclude(d, ID_CAPTURER);
      Exclude(d, ID_CAPTURED);
      Exclude(d, ID_EP_SQUARE);
      Exclude(d, ID_ORIGIN);
      if (g < pieces) {
        Exclude(d, ID_STM_KING);
        Exclude(d, ID_OTHER_KING);
        for (int letter = 0; letter < 4; ++letter) {
          if (stm.count[letter] > 0) ExcludeGroup(d, MakeGroup(cs, 0, letter));
        }
        for (int j = 0; j < stm.count[4] - 1; ++j) Exclude(d, ID_STM_REST + j);
        for (int j = 0; j < other.count[4] - 1; ++j) Exclude(d, ID_OTHER_REST + j);
        for (int o = 0; o < pieces; ++o) {
          if (o == g || eg[o].count != 1) continue;
          if (d.count > 1 || o < g) ExcludeGroup(d, eg[o]);
        }
      } else if (d.first == ID_OTHER_REST) {
        for (int j = 0; j < stm.count[4] - 1; ++j) Exclude(d, ID_STM_REST + j);
      }
    }
    L.ep_free.group_count = I8(m);
    for (int g = 0; g < m; ++g) L.ep_free.groups[g] = eg[g];
  }
  return L;
}

// ---------------------------------------------------------------------------------------------
// Computing an index.

constexpr std::uint32_t Choose2(std::uint32_t n) { return n * (n - 1) / 2; }
constexpr std::uint32_t Choose3(std::uint32_t n) { return n * (n - 1) * (n - 2) / 6; }
constexpr std::uint64_t GroupRadix(std::uint32_t n, int count) {
  return count == 1 ? n : count == 2 ? Choose2(n) : Choose3(n);
}

// Value of a group of like men from their numbers, whatever the order of their slots.
template <int count>
TALVEK_TB_INLINE std::uint32_t GroupValue(const std::uint32_t* r) {
  if constexpr (count == 1) {
    return r[0];
  } else if constexpr (count == 2) {
    std::uint32_t hi = r[0] > r[1] ? r[0] : r[1];
    std::uint32_t lo = r[0] > r[1] ? r[1] : r[0];
    return Choose2(hi) + lo;
  } else {
    std::uint32_t a = r[0], b = r[1], c = r[2], t;
    if (a < b) { t = a; a = b; b = t; }
    if (b < c) { t = b; b = c; c = t; }
    if (a < b) { t = a; a = b; b = t; }
    return Choose3(a) + Choose2(b) + c;
  }
}

TALVEK_TB_INLINE const std::uint32_t* PairOffsets(bool pawns, const EnumeratedPart& e) {
  const std::int8_t* k = e.kinds;
  if (pawns) {
    return e.kind_count == 1 ? pawn_offsets1[k[0]]
         : e.kind_count == 2 ? pawn_offsets2[k[0]][k[1]]
                             : pawn_offsets3[k[0]][k[1]][k[2]];
  }
  return e.kind_count == 1 ? pawnless_offsets1[k[0]]
       : e.kind_count == 2 ? pawnless_offsets2[k[0]][k[1]]
                           : pawnless_offsets3[k[0]][k[1]][k[2]];
}

TALVEK_TB_INLINE std::uint64_t PairTotal(bool pawns, const EnumeratedPart& e) {
  const std::int8_t* k = e.kinds;
  if (e.kind_count == 0) return pawns ? PAWN_PAIRS : PAWNLESS_PAIRS;
  if (pawns) {
    return e.kind_count == 1 ? pawn_totals1[k[0]]
         : e.kind_count == 2 ? pawn_totals2[k[0]][k[1]]
                             : pawn_totals3[k[0]][k[1]][k[2]];
  }
  return e.kind_count == 1 ? pawnless_totals1[k[0]]
       : e.kind_count == 2 ? pawnless_totals2[k[0]][k[1]]
                           : pawnless_totals3[k[0]][k[1]][k[2]];
}

constexpr std::uint64_t FreeRadixProduct(const FreePart& f) {
  std::uint64_t product = 1;
  for (int g = 0; g < f.group_count; ++g) {
    const DigitGroup& d = f.groups[g];
    product *= GroupRadix((d.pawns ? 48 : 64) - d.excluded_count, d.count);
  }
  return product;
}

// Calls f(integral_constant<int, 0>), ..., f(integral_constant<int, N - 1>): a loop over the men or
// groups of a layout that is written out at compile time.
template <int N, typename F>
TALVEK_TB_INLINE void StaticFor(F&& f) {
  [&]<int... I>(std::integer_sequence<int, I...>) TALVEK_TB_STEP {
    (f(std::integral_constant<int, I>{}), ...);
  }(std::make_integer_sequence<int, N>{});
}

// The enumerated part: the pair number's block offset plus the placement of the enumerated men,
// numbered relative to the other king with the side to move's king's square taken out.
template <bool pawns, EnumeratedPart E>
TALVEK_TB_INLINE std::uint64_t EnumeratedIndex(const int* sq) {
  int nk = sq[ID_STM_KING], ok = sq[ID_OTHER_KING];
  std::uint32_t pair = static_cast<std::uint32_t>(pawns ? king_pair_pawns[nk][ok] : king_pair_pawnless[nk][ok]);
  if constexpr (E.group_count == 0) {
    return pair;
  } else {
    std::uint32_t v = 0;
    StaticFor<E.group_count>([&](auto g) TALVEK_TB_STEP {
      constexpr DigitGroup d = E.groups[g];
      const std::uint8_t* row = enum_squares[d.kind][ok];
      std::uint32_t a = row[nk] != 255;
      std::uint32_t n = enum_counts[d.kind][ok] - a;
      std::uint32_t r[d.count];
      StaticFor<d.count>([&](auto j) TALVEK_TB_STEP {
        int s = sq[d.first + j];
        r[j] = row[s] - (a & static_cast<std::uint32_t>(nk < s));
      });
      std::uint32_t radix;
      if constexpr (d.count == 1) radix = n;
      else if constexpr (d.count == 2) radix = Choose2(n);
      else radix = Choose3(n);
      v = v * radix + GroupValue<d.count>(r);
    });
    return static_cast<std::uint64_t>(PairOffsets(pawns, E)[pair]) + v;
  }
}

// The free digits: each man is numbered among the squares (or the 48 pawn squares) that its group
// does not exclude.
template <FreePart F>
TALVEK_TB_INLINE std::uint64_t AppendFreeDigits(std::uint64_t index, const int* sq) {
  StaticFor<F.group_count>([&](auto g) TALVEK_TB_STEP {
    constexpr DigitGroup d = F.groups[g];
    std::uint32_t r[d.count];
    StaticFor<d.count>([&](auto j) TALVEK_TB_STEP {
      int s = sq[d.first + j];
      std::uint32_t below = 0;
      StaticFor<d.excluded_count>([&](auto x) TALVEK_TB_STEP {
        below += static_cast<std::uint32_t>(sq[d.excluded[x]] < s);
      });
      r[j] = static_cast<std::uint32_t>(s - (d.pawns ? 8 : 0)) - below;
    });
    constexpr std::uint64_t radix = GroupRadix((d.pawns ? 48 : 64) - d.excluded_count, d.count);
    index = index * radix + GroupValue<d.count>(r);
  });
  return index;
}

// The remaining squares of a group of up to three pawns once one of them (taken) is removed.
template <int count>
TALVEK_TB_INLINE void RemainingPawns(const int* pawns, int taken, int* out) {
  if constexpr (count == 2) {
    out[0] = pawns[0] == taken ? pawns[1] : pawns[0];
  } else if constexpr (count == 3) {
    out[0] = pawns[0] == taken ? pawns[1] : pawns[0];
    out[1] = pawns[2] == taken ? pawns[1] : pawns[2];
  }
}

template <IndexLayout L>
TALVEK_TB_INLINE std::uint64_t ComputeIndex(const int* first, const int* second, int ep_square, int mirror) {
  if constexpr (L.lists_exchanged) {
    const int* t = first;
    first = second;
    second = t;
    mirror = !mirror;
  }
  int sq[ID_COUNT];
  constexpr int men = L.man_count;
  StaticFor<men>([&](auto i) TALVEK_TB_STEP {
    constexpr ManRef man = L.men[i];
    sq[i] = (man.list ? second : first)[man.slot];
  });

  int m;
  if constexpr (L.pawns) {
    m = file_fold_mask[sq[ID_STM_KING]] ^ colour_mirror_mask[mirror != 0];
    StaticFor<men>([&](auto i) TALVEK_TB_STEP { sq[i] ^= m; });
  } else {
    m = fold_mask[sq[ID_STM_KING]];
    int nk = sq[ID_STM_KING] ^ m, ok = sq[ID_OTHER_KING] ^ m;
    if (in_fold_triangle[nk] && (off_diagonal[nk] || on_or_below_diagonal[ok])) {
      StaticFor<men>([&](auto i) TALVEK_TB_STEP { sq[i] ^= m; });
    } else {
      StaticFor<men>([&](auto i) TALVEK_TB_STEP { sq[i] = transpose_square[sq[i] ^ m]; });
    }
  }

  if constexpr (L.ep_region) {
    if (static_cast<unsigned>(ep_square) < 64) {
      // The capture is used only when it is possible: the en-passant square on the sixth rank of the
      // side to move and empty, the captured pawn beside a pawn of the side to move, its origin
      // square empty. Any other square counts as no en-passant square.
      constexpr bool up = L.stm_list == 0;
      int e = ep_square ^ m;
      int d = up ? e - 8 : e + 8;
      int o = up ? e + 8 : e - 8;
      int cp = 64;
      StaticFor<L.stm_pawn_count>([&](auto j) TALVEK_TB_STEP {
        int p = sq[L.stm_pawn_first + j];
        bool left = up ? (p + 7 == e && (p & 7) != 0) : (p - 9 == e && (p & 7) != 0);
        bool right = up ? (p + 9 == e && (p & 7) != 7) : (p - 7 == e && (p & 7) != 7);
        if ((left || right) && p < cp) cp = p;
      });
      bool captured = false;
      StaticFor<L.other_pawn_count>([&](auto j) TALVEK_TB_STEP { captured |= sq[L.other_pawn_first + j] == d; });
      bool blocked = false;
      StaticFor<men>([&](auto i) TALVEK_TB_STEP { blocked |= sq[i] == e || sq[i] == o; });
      if ((e >> 3) == (up ? 5 : 2) && cp != 64 && captured && !blocked) {
        sq[ID_CAPTURER] = cp;
        sq[ID_CAPTURED] = d;
        sq[ID_EP_SQUARE] = e;
        sq[ID_ORIGIN] = o;
        RemainingPawns<L.stm_pawn_count>(sq + L.stm_pawn_first, cp, sq + ID_STM_REST);
        RemainingPawns<L.other_pawn_count>(sq + L.other_pawn_first, d, sq + ID_OTHER_REST);
        int code = (up ? cp + 7 == e : cp - 9 == e) ? (cp & 7) - 1 : (cp & 7) + 7;
        constexpr std::uint64_t free_product = FreeRadixProduct(L.free);
        std::uint64_t normal_range = PairTotal(true, L.enumerated) * free_product;
        std::uint64_t v = AppendFreeDigits<L.ep_free>(EnumeratedIndex<true, L.ep_enumerated>(sq), sq);
        return normal_range + v * 14 + static_cast<std::uint64_t>(code);
      }
    }
  }

  std::uint64_t enumerated;
  if constexpr (L.reverse_enumerated) {
    // The side to move's pawns advance toward rank 8 in the enumerated part.
    int esq[MAX_MEN];
    StaticFor<men>([&](auto i) TALVEK_TB_STEP { esq[i] = sq[i] ^ 56; });
    enumerated = EnumeratedIndex<L.pawns, L.enumerated>(esq);
  } else {
    enumerated = EnumeratedIndex<L.pawns, L.enumerated>(sq);
  }
  return AppendFreeDigits<L.free>(enumerated, sq);
}

// Range of a layout: the normal range plus the en-passant region.
inline std::uint64_t LayoutNormalRange(const IndexLayout& L) {
  return PairTotal(L.pawns, L.enumerated) * FreeRadixProduct(L.free);
}
inline std::uint64_t LayoutRange(const IndexLayout& L) {
  std::uint64_t range = LayoutNormalRange(L);
  if (L.ep_region) range += PairTotal(true, L.ep_enumerated) * FreeRadixProduct(L.ep_free) * 14;
  return range;
}

}  // namespace tablebase::detail
