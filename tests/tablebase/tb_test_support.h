// Test helpers for the table index functions: a class's men, positions as square lists, a small
// self-contained legality test and the board symmetries.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tablebase/index/index.h"

namespace tbtest {

// One man of a class: list 0 is the first side's, 1 the second side's.
struct Man {
  int list;
  int slot;
  char letter;  // 'k', 'q', 'r', 'b', 'n', 'p'
};

struct ClassMen {
  int row = 0;
  std::string name;
  std::vector<Man> men;  // [0] first side's king, [1] second side's king, then the others in name order
  bool pawns = false;
  bool both_sides_pawns = false;
};

inline int SlotBase(char c) {
  switch (c) {
    case 'p': return 0;
    case 'n': return 3;
    case 'b': return 6;
    case 'r': return 9;
    case 'q': return 12;
    default: return 15;
  }
}

inline ClassMen MenOfRow(int row) {
  ClassMen c;
  c.row = row;
  c.name = tablebase::table_descriptors[row].class_name;
  c.men.push_back({0, 15, 'k'});
  c.men.push_back({1, 15, 'k'});
  int list = -1;
  int used[2][16] = {};
  bool pawns_of[2] = {false, false};
  for (char ch : c.name) {
    if (ch == 'k') {
      ++list;
      continue;
    }
    int base = SlotBase(ch);
    c.men.push_back({list, base + used[list][base]++, ch});
    if (ch == 'p') pawns_of[list] = true;
  }
  c.pawns = pawns_of[0] || pawns_of[1];
  c.both_sides_pawns = pawns_of[0] && pawns_of[1];
  return c;
}

inline int RowOf(const std::string& name) {
  for (int r = 1; r < tablebase::TB_ROWS; ++r) {
    if (name == tablebase::table_descriptors[r].class_name) return r;
  }
  return 0;
}

// A position of a class: one square per man of ClassMen::men.
struct Position {
  int sq[8] = {};
  int ep = tablebase::NO_EN_PASSANT;
};

struct Lists {
  int first[16];
  int second[16];
};

inline Lists ToLists(const ClassMen& c, const Position& p) {
  Lists l;
  for (int i = 0; i < 16; ++i) l.first[i] = l.second[i] = 0;
  for (size_t i = 0; i < c.men.size(); ++i) {
    (c.men[i].list == 0 ? l.first : l.second)[c.men[i].slot] = p.sq[i];
  }
  return l;
}

inline std::uint64_t Index(const ClassMen& c, int side, const Position& p, int mirror = 0) {
  Lists l = ToLists(c, p);
  return tablebase::table_descriptors[c.row].index_fn[side](l.first, l.second, p.ep, mirror);
}

inline int Sq(const char* text) { return (text[1] - '1') * 8 + (text[0] - 'a'); }

inline bool Adjacent(int a, int b) {
  int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// Does the man `letter` of list `list` on `from` attack `target`, with `occupied` (bit s = square s)
// blocking the sliders? The first list's pawns advance toward rank 8 (mirror 0).
inline bool Attacks(char letter, int list, int from, int target, std::uint64_t occupied) {
  int ff = from & 7, fr = from >> 3, tf = target & 7, tr = target >> 3;
  int df = tf - ff, dr = tr - fr;
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  auto ray_clear = [&](int sf, int sr) {
    int f = ff + sf, r = fr + sr;
    while (f != tf || r != tr) {
      if (occupied >> (r * 8 + f) & 1) return false;
      f += sf;
      r += sr;
    }
    return true;
  };
  int sf = df > 0 ? 1 : df < 0 ? -1 : 0, sr = dr > 0 ? 1 : dr < 0 ? -1 : 0;
  switch (letter) {
    case 'p':
      return adf == 1 && dr == (list == 0 ? 1 : -1);
    case 'n':
      return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case 'k':
      return adf <= 1 && adr <= 1 && adf + adr > 0;
    case 'b':
      return adf == adr && adf > 0 && ray_clear(sf, sr);
    case 'r':
      return (adf == 0) != (adr == 0) && ray_clear(sf, sr);
    case 'q':
      return ((adf == adr && adf > 0) || ((adf == 0) != (adr == 0))) && ray_clear(sf, sr);
    default:
      return false;
  }
}

// Legal with the men of list `stm` to move: men on distinct squares, kings apart, pawns on ranks
// 2-7, the side not to move not in check. An en-passant square must be the square that a pawn of the
// side not to move has just passed over, with a pawn of the side to move beside the pawn.
inline bool Legal(const ClassMen& c, const Position& p, int stm) {
  std::uint64_t occupied = 0;
  for (size_t i = 0; i < c.men.size(); ++i) {
    std::uint64_t bit = 1ULL << p.sq[i];
    if (occupied & bit) return false;
    occupied |= bit;
    if (c.men[i].letter == 'p' && (p.sq[i] < 8 || p.sq[i] > 55)) return false;
  }
  if (Adjacent(p.sq[0], p.sq[1])) return false;
  int other_king = p.sq[1 - stm];
  for (size_t i = 2; i < c.men.size(); ++i) {
    if (c.men[i].list == stm && Attacks(c.men[i].letter, stm, p.sq[i], other_king, occupied)) return false;
  }
  if (p.ep != tablebase::NO_EN_PASSANT) {
    int e = p.ep;
    int up = stm == 0 ? 1 : -1;  // direction of the side to move's pawns
    int d = e - 8 * up, o = e + 8 * up;
    if (e < 0 || e > 63 || (e >> 3) != (stm == 0 ? 5 : 2)) return false;
    if (occupied >> e & 1 || occupied >> o & 1) return false;
    bool captured = false, capturer = false;
    for (size_t i = 2; i < c.men.size(); ++i) {
      if (c.men[i].letter != 'p') continue;
      if (c.men[i].list != stm && p.sq[i] == d) captured = true;
      if (c.men[i].list == stm && (p.sq[i] >> 3) == (d >> 3) &&
          ((p.sq[i] & 7) - (d & 7) == 1 || (d & 7) - (p.sq[i] & 7) == 1)) {
        capturer = true;
      }
    }
    if (!captured || !capturer) return false;
  }
  return true;
}

// Board symmetries as square maps.
inline int FlipFile(int s) { return s ^ 7; }
inline int FlipRank(int s) { return s ^ 56; }
inline int Transpose(int s) { return (s & 7) * 8 + (s >> 3); }
// The eight symmetries: bit 0 file flip, bit 1 rank flip, bit 2 transpose afterwards.
inline int Symmetry(int g, int s) {
  if (g & 1) s = FlipFile(s);
  if (g & 2) s = FlipRank(s);
  if (g & 4) s = Transpose(s);
  return s;
}

inline Position Apply(const ClassMen& c, const Position& p, int g) {
  Position q = p;
  for (size_t i = 0; i < c.men.size(); ++i) q.sq[i] = Symmetry(g, p.sq[i]);
  if (p.ep != tablebase::NO_EN_PASSANT) q.ep = Symmetry(g, p.ep);
  return q;
}

// The class with its sides exchanged: the second list read as the first. Used to compare a
// symmetric class's functions.
inline Position ExchangeSides(const ClassMen& c, const Position& p) {
  Position q = p;
  for (size_t i = 0; i < c.men.size(); ++i) {
    // The partner man: same letter and rank within its side, other list.
    int list = c.men[i].list, slot = c.men[i].slot;
    for (size_t j = 0; j < c.men.size(); ++j) {
      if (c.men[j].list != list && c.men[j].slot == slot) q.sq[j] = p.sq[i];
    }
  }
  return q;
}

// A random legal position of the class with list `side` to move. With with_ep, and when both sides
// have pawns, a pawn of the other side has just advanced two squares beside a pawn of the side to
// move and the en-passant square is set.
inline Position RandomLegalPosition(const ClassMen& c, int side, std::mt19937_64& random, bool with_ep) {
  for (;;) {
    Position p;
    for (size_t i = 0; i < c.men.size(); ++i) {
      p.sq[i] = c.men[i].letter == 'p' ? 8 + static_cast<int>(random() % 48) : static_cast<int>(random() % 64);
    }
    if (with_ep && c.both_sides_pawns) {
      std::vector<size_t> mine, theirs;
      for (size_t i = 2; i < c.men.size(); ++i) {
        if (c.men[i].letter == 'p') (c.men[i].list == side ? mine : theirs).push_back(i);
      }
      size_t d = theirs[random() % theirs.size()], cp = mine[random() % mine.size()];
      int rank = side == 0 ? 4 : 3;
      int file = static_cast<int>(random() % 8);
      int cp_file = file == 0 ? 1 : file == 7 ? 6 : file + (random() % 2 ? 1 : -1);
      p.sq[d] = rank * 8 + file;
      p.sq[cp] = rank * 8 + cp_file;
      p.ep = p.sq[d] + (side == 0 ? 8 : -8);
    }
    if (Legal(c, p, side)) return p;
  }
}

inline void EnsureTables() { tablebase::BuildIndexTables(); }

}  // namespace tbtest
