// Test-only retrograde solver for small table classes (three and four men, no symmetric classes):
// enumerates every position of a class through the engine's own index functions, generates the
// legal moves of each with the engine's own move generator, and solves the class by retrograde
// analysis with distance to mate. Captures and promotions lead into other classes, whose values come
// from classes solved before; a move into a class that is not at hand is bounded (it can only be
// mate, stalemate, or anything from a loss in two plies to a win in one), and the class is solved
// twice, with every such move at its worst and at its best. Where both solutions agree the value is
// exact; elsewhere the entry stays unknown. Never linked into the programs.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "tablebase/files.h"
#include "tablebase/index/index.h"
#include "tests/tools/tb_compressor.h"

namespace tbtool {

// Values from the side to move: a win in p plies is WIN - p (p odd), a loss in p plies is -WIN + p
// (p even; mated now is -WIN), a draw 0. Larger is better for the side to move, and the value of a
// move is ParentValue of the value of the position it leads to.
constexpr int WIN = 1000;
constexpr std::int16_t NO_POSITION = -32768;  // no legal position has this entry
constexpr int LEVELS = 2 * WIN;

inline int ParentValue(int child) { return child > 0 ? -child + 1 : child < 0 ? -child - 1 : 0; }
inline bool IsWin(int v) { return v > 0; }
inline bool IsLoss(int v) { return v < 0; }
inline int Plies(int v) { return v > 0 ? WIN - v : v < 0 ? v + WIN : 0; }

// The byte a one-byte table stores for a value (127 unknown).
inline std::uint8_t TableByte(int v) {
  if (v == 0) return 0;
  if (v > 0) {
    int moves = (Plies(v) + 1) / 2;  // 32767 - moves is the table value
    if (moves <= 126) return static_cast<std::uint8_t>(127 - moves);
    if (moves == 127) return static_cast<std::uint8_t>(-128);
    return 127;
  }
  int moves = Plies(v) / 2;  // -32766 + moves
  if (moves <= 125) return static_cast<std::uint8_t>(static_cast<std::int8_t>(moves - 126));
  if (moves == 126) return static_cast<std::uint8_t>(-127);
  return 127;
}

struct SolvedClass {
  int row = 0;
  std::string name;
  std::vector<char> letters;  // per man: [0] the first side's king, [1] the second side's, then the
                              // others in the order of the class name
  std::vector<int> owner;     // per man: 0 first side, 1 second side
  // Per side to move (0 the first side): the values of the solutions with every bounded move at its
  // worst (low) and at its best (high), NO_POSITION where no position has the entry; and one
  // position per entry (6 bits per man, bit 30 an en-passant square beside the captured pawn, bit 31
  // set when there is a position).
  std::vector<std::int16_t> low[2], high[2];
  std::vector<std::uint32_t> position[2];
  std::uint64_t exact = 0, inexact = 0;
};

constexpr std::uint32_t HAS_POSITION = 0x80000000u;
constexpr std::uint32_t HAS_EP = 0x40000000u;

namespace detail {

inline int Code(char letter) {
  switch (letter) {
    case 'p': return board::PAWN;
    case 'n': return board::KNIGHT;
    case 'b': return board::BISHOP;
    case 'r': return board::ROOK;
    case 'q': return board::QUEEN;
    default: return board::KING;
  }
}

inline int Slot(char letter, int* used) {
  int base = letter == 'p' ? 0 : letter == 'n' ? 3 : letter == 'b' ? 6 : letter == 'r' ? 9 : letter == 'q' ? 12 : 15;
  return letter == 'k' ? 15 : base + used[base]++;
}

// Piece lists of the position on the board: White's men and Black's, each kind ascending.
inline void BoardLists(const board::BoardState& p, int* white, int* black, int counts[10]) {
  const board::Bitboard sets[10] = {p.w_pawn, p.w_knight, p.w_bishop, p.w_rook, p.w_queen,
                                    p.b_pawn, p.b_knight, p.b_bishop, p.b_rook, p.b_queen};
  for (int k = 0; k < 10; ++k) {
    int* list = k < 5 ? white : black;
    int n = 0;
    for (board::Bitboard b = sets[k]; b != 0; ++n) {
      int s = board::FirstSquare(b);
      if (n < 3) list[(k % 5) * 3 + n] = s;
      b &= ~(board::Bitboard{1} << (63 - s));
    }
    counts[k] = n;
  }
  white[15] = p.white_king;
  black[15] = p.black_king;
}

inline std::string SideName(const int* counts) {
  std::string s = "k";
  const char letters[5] = {'p', 'n', 'b', 'r', 'q'};
  for (int k = 4; k >= 0; --k) s.append(static_cast<std::size_t>(counts[k]), letters[k]);
  return s;
}

}  // namespace detail

// The game block (block 0) must exist and the board tables be built before anything here runs.

// Puts a position of the class on the game block (block 0) with the given side to move (0 the
// first side, which plays White), ready for move generation at ply 1.
inline void SetUpClassPosition(search::SearchBlock* block, const SolvedClass& c, std::uint32_t packed, int side) {
  board::BoardState& p = block->position;
  std::memset(p.board, 0, sizeof p.board);
  const int men = static_cast<int>(c.letters.size());
  int ep = 0;
  for (int i = 0; i < men; ++i) {
    int sq = static_cast<int>((packed >> (6 * i)) & 63);
    int code = detail::Code(c.letters[static_cast<std::size_t>(i)]);
    p.board[sq] = static_cast<std::int8_t>(c.owner[static_cast<std::size_t>(i)] == 0 ? code : -code);
  }
  if (packed & HAS_EP) {
    // The pawn of the side not to move that has just advanced two squares: the one on the fifth
    // rank of the side to move with an empty square behind it.
    for (int i = 0; i < men; ++i) {
      if (c.letters[static_cast<std::size_t>(i)] != 'p' || c.owner[static_cast<std::size_t>(i)] == side) continue;
      int sq = static_cast<int>((packed >> (6 * i)) & 63);
      if (side == 0 && (sq >> 3) == 4) ep = sq + 8;
      if (side == 1 && (sq >> 3) == 3) ep = sq - 8;
    }
  }
  block->ply_state[0] = board::PlyState{static_cast<std::uint8_t>(ep), 0, 0, 0};
  board::DeriveBitboardsFromBoard(block->ply_state[0]);
  block->ply_state[1] = block->ply_state[0];
  board::wtm = side == 0 ? board::WHITE : board::BLACK;
}

// Solves one class. subs are the classes solved before that captures and promotions may reach
// (either colour orientation). False with a message when the class cannot be solved here.
inline bool SolveClass(int row, const std::vector<const SolvedClass*>& subs, SolvedClass* out, std::string* error) {
  using namespace tablebase;
  BuildIndexTables();
  const TableDescriptor& d = table_descriptors[row];
  SolvedClass& c = *out;
  c = SolvedClass{};
  c.row = row;
  c.name = d.class_name;
  if (d.flags & (TB_SYMMETRIC | TB_ENTRIES16 | TB_SPLIT)) {
    *error = "class not supported by the solver";
    return false;
  }
  int used[2][16] = {};
  c.letters = {'k', 'k'};
  c.owner = {0, 1};
  int list = -1;
  for (char ch : c.name) {
    if (ch == 'k') {
      ++list;
      continue;
    }
    c.letters.push_back(ch);
    c.owner.push_back(list);
  }
  const int men = static_cast<int>(c.letters.size());
  if (men > 4) {
    *error = "more than four men";
    return false;
  }
  std::vector<int> slot(static_cast<std::size_t>(men));
  for (int i = 0; i < men; ++i) {
    slot[static_cast<std::size_t>(i)] =
        detail::Slot(c.letters[static_cast<std::size_t>(i)], used[c.owner[static_cast<std::size_t>(i)]]);
  }

  search::SearchBlock* block = search::block_table[0];
  const std::uint64_t size[2] = {d.positions[0], d.positions[1]};
  for (int s = 0; s < 2; ++s) {
    c.position[s].assign(size[s], 0);
    c.low[s].assign(size[s], NO_POSITION);
    c.high[s].assign(size[s], NO_POSITION);
  }

  // 1. One position per entry.
  int sq[4] = {};
  std::uint64_t out_of_range = 0;
  auto visit = [&](int side, int ep_square, bool ep_flag) {
    int first[16] = {}, second[16] = {};
    for (int i = 0; i < men; ++i) {
      (c.owner[static_cast<std::size_t>(i)] == 0 ? first : second)[slot[static_cast<std::size_t>(i)]] = sq[i];
    }
    std::uint64_t index = d.index_fn[side](first, second, ep_square, 0);
    if (index >= size[side]) {
      ++out_of_range;
      return;
    }
    std::uint32_t& rep = c.position[side][index];
    if (rep != 0) return;
    std::uint32_t packed = HAS_POSITION | (ep_flag ? HAS_EP : 0);
    for (int i = 0; i < men; ++i) packed |= static_cast<std::uint32_t>(sq[i]) << (6 * i);
    rep = packed;
  };
  // The side not to move must not be in check (the kings stand apart already).
  auto legal = [&](int side) {
    board::Bitboard occupied = 0;
    for (int i = 0; i < men; ++i) occupied |= board::square_bit[sq[i]];
    const int target = sq[side ^ 1];
    for (int i = 2; i < men; ++i) {
      if (c.owner[static_cast<std::size_t>(i)] != side) continue;
      const int from = sq[i];
      const board::Bitboard bit = board::square_bit[target];
      const int step = board::direction_between[from][target];
      const bool clear = step != 0 && (board::squares_between[from][target] & occupied) == 0;
      const bool diagonal = step == 7 || step == 9 || step == -7 || step == -9;
      switch (c.letters[static_cast<std::size_t>(i)]) {
        case 'p':
          if ((side == 0 ? board::white_pawn_attack_mask[from] : board::black_pawn_attack_mask[from]) & bit) return false;
          break;
        case 'n':
          if (board::knight_attack_mask[from] & bit) return false;
          break;
        case 'b':
          if (clear && diagonal) return false;
          break;
        case 'r':
          if (clear && !diagonal) return false;
          break;
        default:
          if (clear) return false;
          break;
      }
    }
    return true;
  };
  std::function<void(int, int)> place = [&](int i, int side) {
    if (i == men) {
      if (!legal(side)) return;
      visit(side, NO_EN_PASSANT, false);
      // En passant: a pawn of the side not to move that has just advanced two squares beside a pawn
      // of the side to move.
      for (int a = 2; a < men; ++a) {
        if (c.letters[static_cast<std::size_t>(a)] != 'p' || c.owner[static_cast<std::size_t>(a)] == side) continue;
        int pawn = sq[a];
        int rank = pawn >> 3;
        if (rank != (side == 0 ? 4 : 3)) continue;
        int passed = side == 0 ? pawn + 8 : pawn - 8, origin = side == 0 ? pawn + 16 : pawn - 16;
        bool free = true, capturer = false;
        for (int b = 0; b < men; ++b) {
          if (sq[b] == passed || sq[b] == origin) free = false;
          if (c.letters[static_cast<std::size_t>(b)] == 'p' && c.owner[static_cast<std::size_t>(b)] == side &&
              (sq[b] >> 3) == rank && (sq[b] - pawn == 1 || pawn - sq[b] == 1)) {
            capturer = true;
          }
        }
        if (free && capturer) visit(side, passed, true);
      }
      return;
    }
    for (int s = 0; s < 64; ++s) {
      char letter = c.letters[static_cast<std::size_t>(i)];
      if (letter == 'p' && (s < 8 || s > 55)) continue;
      bool clash = false;
      for (int j = 0; j < i; ++j) clash |= sq[j] == s;
      if (clash) continue;
      if (i == 1 && board::king_attack_mask[sq[0]] & board::square_bit[s]) continue;
      sq[i] = s;
      place(i + 1, side);
    }
  };
  for (int side = 0; side < 2; ++side) place(0, side);

  // 2. Moves: in-class successors as edges, moves into other classes as bounds.
  std::vector<std::uint32_t> children[2];  // in-class successors left to resolve
  std::vector<std::int16_t> exit_low[2], exit_high[2];
  std::vector<std::uint32_t> pred_start[2], preds[2];
  for (int s = 0; s < 2; ++s) {
    children[s].assign(size[s], 0);
    exit_low[s].assign(size[s], -32767);
    exit_high[s].assign(size[s], -32767);
    pred_start[s].assign(size[s] + 1, 0);
  }
  auto find_sub = [&](const std::string& name) -> const SolvedClass* {
    for (const SolvedClass* sub : subs) {
      if (sub->name == name) return sub;
    }
    return nullptr;
  };
  // Bounds of the position after a move into another class, from the side now to move.
  auto exit_bounds = [&](int child_mover, int* lo, int* hi) {
    const board::BoardState& p = block->position;
    if (p.TotalPieces == 2) {
      *lo = *hi = 0;
      return;
    }
    int white[16] = {}, black[16] = {}, counts[10];
    detail::BoardLists(p, white, black, counts);
    std::string w = detail::SideName(counts), b = detail::SideName(counts + 5);
    const SolvedClass* sub = find_sub(w + b);
    int mirror = 0, child_side = child_mover == board::WHITE ? 0 : 1;
    const int* first = white;
    const int* second = black;
    if (sub == nullptr) {
      sub = find_sub(b + w);
      mirror = 1;
      child_side ^= 1;
      first = black;
      second = white;
    }
    if (sub != nullptr) {
      const TableDescriptor& sd = table_descriptors[sub->row];
      int ep = block->ply_state[2].ep_square ? block->ply_state[2].ep_square : NO_EN_PASSANT;
      std::uint64_t index = sd.index_fn[child_side](first, second, ep, mirror);
      if (index < sub->low[child_side].size() && sub->low[child_side][index] != NO_POSITION) {
        *lo = sub->low[child_side][index];
        *hi = sub->high[child_side][index];
        return;
      }
    }
    // Not at hand: mate and stalemate are seen directly, anything else is bounded.
    board::Move list[search::MOVES_PER_PLY];
    board::Move* end = board::GenerateCaptureMoves(block, 2, child_mover, list);
    end = board::GenerateQuietMoves(end, block, 2, child_mover);
    bool any = false;
    for (board::Move* m = list; m < end && !any; ++m) {
      board::ApplyMove(*m, block, 2, child_mover);
      any = !board::KingInCheck(block, child_mover);
      board::RetractMove(*m, block, 2, child_mover);
    }
    if (!any) {
      *lo = *hi = board::KingInCheck(block, child_mover) ? -WIN : 0;
      return;
    }
    *lo = -WIN + 2;
    *hi = WIN - 1;
  };
  std::uint64_t missing_children = 0;
  auto for_each_move = [&](int side, std::uint64_t index, bool fill) {
    SetUpClassPosition(block, c, c.position[side][index], side);
    const int mover = side == 0 ? board::WHITE : board::BLACK;
    board::Move list[search::MOVES_PER_PLY];
    board::Move* end = board::GenerateCaptureMoves(block, 1, mover, list);
    end = board::GenerateQuietMoves(end, block, 1, mover);
    bool any = false;
    for (board::Move* m = list; m < end; ++m) {
      board::ApplyMove(*m, block, 1, mover);
      if (!board::KingInCheck(block, mover)) {
        any = true;
        if (board::Captured(*m) == 0 && board::Promote(*m) == 0) {
          int first[16] = {}, second[16] = {}, counts[10];
          detail::BoardLists(block->position, first, second, counts);
          int ep = block->ply_state[2].ep_square ? block->ply_state[2].ep_square : NO_EN_PASSANT;
          std::uint64_t child = d.index_fn[side ^ 1](first, second, ep, 0);
          if (child >= size[side ^ 1] || c.position[side ^ 1][child] == 0) {
            if (!fill) ++missing_children;
          } else if (!fill) {
            ++children[side][index];
            ++pred_start[side ^ 1][child];
          } else {
            preds[side ^ 1][--pred_start[side ^ 1][child]] = static_cast<std::uint32_t>(index);
          }
        } else if (!fill) {
          int lo, hi;
          exit_bounds(mover ^ 1, &lo, &hi);
          // The move is worth ParentValue, which reverses the order of the bounds.
          int move_lo = ParentValue(hi), move_hi = ParentValue(lo);
          if (move_lo > exit_low[side][index]) exit_low[side][index] = static_cast<std::int16_t>(move_lo);
          if (move_hi > exit_high[side][index]) exit_high[side][index] = static_cast<std::int16_t>(move_hi);
        }
      }
      board::RetractMove(*m, block, 1, mover);
    }
    if (!any && !fill) {
      int v = board::KingInCheck(block, mover) ? -WIN : 0;
      exit_low[side][index] = exit_high[side][index] = static_cast<std::int16_t>(v);
    }
  };
  for (int s = 0; s < 2; ++s) {
    for (std::uint64_t i = 0; i < size[s]; ++i) {
      if (c.position[s][i] != 0) for_each_move(s, i, false);
    }
  }
  for (int s = 0; s < 2; ++s) {
    std::uint32_t sum = 0;
    for (std::uint64_t i = 0; i < size[s]; ++i) {
      sum += pred_start[s][i];
      pred_start[s][i] = sum;  // end of the entry's predecessors; the fill counts back to its start
    }
    pred_start[s][size[s]] = sum;
    preds[s].assign(sum, 0);
  }
  for (int s = 0; s < 2; ++s) {
    for (std::uint64_t i = 0; i < size[s]; ++i) {
      if (c.position[s][i] != 0) for_each_move(s, i, true);
    }
  }

  // 3. Retrograde analysis, once with every bounded move at its worst and once at its best.
  for (int run = 0; run < 2; ++run) {
    std::vector<std::int16_t>* exits = run == 0 ? exit_low : exit_high;
    std::vector<std::int16_t>* result = run == 0 ? c.low : c.high;
    std::vector<std::uint32_t> left[2] = {children[0], children[1]};
    std::vector<std::vector<std::uint64_t>> bucket(LEVELS);  // (side << 63) | index by plies
    auto schedule = [&](int side, std::uint64_t index, int value) {
      bucket[static_cast<std::size_t>(Plies(value))].push_back((std::uint64_t(side) << 63) | index);
    };
    for (int s = 0; s < 2; ++s) {
      for (std::uint64_t i = 0; i < size[s]; ++i) {
        if (c.position[s][i] == 0) continue;
        result[s][i] = 0;
        int e = exits[s][i];
        if (e > 0 || (left[s][i] == 0 && e < 0 && e != -32767)) schedule(s, i, e);
      }
    }
    std::vector<std::uint8_t> done[2] = {std::vector<std::uint8_t>(size[0], 0), std::vector<std::uint8_t>(size[1], 0)};
    for (int level = 0; level < LEVELS; ++level) {
      for (std::size_t k = 0; k < bucket[static_cast<std::size_t>(level)].size(); ++k) {
        std::uint64_t item = bucket[static_cast<std::size_t>(level)][k];
        int s = static_cast<int>(item >> 63);
        std::uint64_t i = item & ~(std::uint64_t{1} << 63);
        if (done[s][i]) continue;
        done[s][i] = 1;
        int value = (level & 1) ? WIN - level : -WIN + level;
        result[s][i] = static_cast<std::int16_t>(value);
        const int o = s ^ 1;
        for (std::uint32_t q = pred_start[s][i]; q < pred_start[s][i + 1]; ++q) {
          std::uint32_t y = preds[s][q];
          if (done[o][y]) continue;
          if (value < 0) {
            schedule(o, y, ParentValue(value));
          } else if (--left[o][y] == 0) {
            int e = exits[o][y];
            if (e >= 0) continue;  // a drawn or winning way out: never lost
            int v = ParentValue(value);
            if (e != -32767 && e > v) v = e;
            schedule(o, y, v);
          }
        }
      }
    }
  }
  for (int s = 0; s < 2; ++s) {
    for (std::uint64_t i = 0; i < size[s]; ++i) {
      if (c.position[s][i] == 0) continue;
      if (c.low[s][i] == c.high[s][i]) ++c.exact;
      else ++c.inexact;
    }
  }
  if (missing_children != 0) {
    *error = std::to_string(missing_children) + " moves lead to entries without a position";
    return false;
  }
  if (out_of_range != 0) {
    *error = "index out of range for " + std::to_string(out_of_range) + " placements";
    return false;
  }
  return true;
}

// The stored one-byte table of one side: exact values, 127 for unknown and unreachable entries.
inline std::vector<std::uint8_t> TableBytes(const SolvedClass& c, int side) {
  std::vector<std::uint8_t> bytes(c.low[side].size(), 127);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (c.low[side][i] != NO_POSITION && c.low[side][i] == c.high[side][i]) bytes[i] = TableByte(c.low[side][i]);
  }
  return bytes;
}

// Writes both sides' files into the folder: plain (class.nbw, class.nbb) or compressed
// (class.nbw.emd, class.nbb.emd).
inline bool WriteClassFiles(const SolvedClass& c, const std::string& folder, bool compressed) {
  for (int side = 0; side < 2; ++side) {
    std::string name = folder + "/" + c.name + (side == 0 ? ".nbw" : ".nbb");
    std::vector<std::uint8_t> bytes = TableBytes(c, side);
    if (compressed) {
      if (!WriteFile(name + ".emd", CompressTable(bytes))) return false;
    } else if (!WriteFile(name, bytes)) {
      return false;
    }
  }
  return true;
}

}  // namespace tbtool
