// The probe: turns a position into the two piece lists of its class, finds the class row and side
// through the material trie, and reads the entry through the block cache. And the tablebase line,
// which follows the tables' best moves from the game position.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "tablebase/tablebase.h"

namespace tablebase {

// Looks positions up in the endgame tables and plays out the best line they give.
// ProbeEndgameTable sorts the men into lists, finds the class by their counts, computes an index
// and converts the fetched value to a search score. TablebaseLineText calls it for the root and
// then after each legal move, keeps the best move on the board and takes the whole line back at
// the end. ShowTablebaseLine prints that text, wrapped.
int egtb_enabled = 0;
std::uint64_t table_lookup_count = 0;

namespace {

// Adds the squares of one kind to a list, ascending; false when more than three men of the kind.
inline bool AddKind(board::Bitboard set, int* list, int slot, int* count) {
  // Each kind owns three list slots, so a fourth man would run into the next kind's slots. The
  // count is written only on success.
  int n = 0;
  while (set != 0) {
    if (n == 3) return false;
    int square = board::FirstSquare(set);
    list[slot + n++] = square;
    // Square 0 is the highest bit of the set, hence 63 - square.
    set &= ~(board::Bitboard{1} << (63 - square));
  }
  *count = n;
  return true;
}

inline int ScoreOfTableValue(int value, int wtm) {
  // One step in the table value moves the score by two: 32700 becomes 32634 and 32699 becomes
  // 32632. On the losing side -32700 becomes -32636.
  if (value > 0) return 2 * value - 32766;
  if (value < 0) return 2 * value + 32764;
  return eval::draw_value[wtm];
}

}  // namespace

// Returns 1 with the score set from the view of the side to move, or 0 with the score untouched.
int ProbeEndgameTable(search::SearchBlock* block, int ply, int wtm, int* score) {
  const board::BoardState& p = block->position;
  int white[16], black[16];
  int signature[SIGNATURE_COUNTS];
  if (!AddKind(p.w_pawn, white, 0, &signature[0]) || !AddKind(p.w_knight, white, 3, &signature[1]) ||
      !AddKind(p.w_bishop, white, 6, &signature[2]) || !AddKind(p.w_rook, white, 9, &signature[3]) ||
      !AddKind(p.w_queen, white, 12, &signature[4]) || !AddKind(p.b_pawn, black, 0, &signature[5]) ||
      !AddKind(p.b_knight, black, 3, &signature[6]) || !AddKind(p.b_bishop, black, 6, &signature[7]) ||
      !AddKind(p.b_rook, black, 9, &signature[8]) || !AddKind(p.b_queen, black, 12, &signature[9])) {
    return 0;
  }
  int n = FindTableIdByMaterial(signature);
  if (n == 0) return 0;
  const int* first;
  const int* second;
  int mirror, side, row;
  if (n > 0) {
    first = white;
    second = black;
    mirror = 0;
    side = wtm ? 0 : 1;
    row = n;
  } else {
    // A negative id means the material matches the class with colours exchanged. Black's list then
    // comes first, the index function is told to mirror, and White to move counts as side 1.
    first = black;
    second = white;
    mirror = 1;
    side = wtm ? 1 : 0;
    row = -n;
  }
  white[PIECE_LIST_KING] = p.white_king;
  black[PIECE_LIST_KING] = p.black_king;

  const TableDescriptor& d = table_descriptors[row];
  // A symmetric class keeps its files under side 0 only, but the index function and the fetch
  // still receive the real side.
  const int stored_side = (d.flags & TB_SYMMETRIC) ? 0 : side;
  int parts = 1;
  if (d.flags & TB_SPLIT) {
    std::uint64_t bytes = d.positions[side] * ((d.flags & TB_ENTRIES16) ? 2 : 1);
    // One part per started 2^31 bytes, as in PartCount: 5,000,000,000 one-byte entries give 2 + 1
    // = 3 parts. One registered part is enough to go on.
    std::uint64_t count = (bytes >> 31) + 1;
    parts = count > MAX_TABLE_PARTS ? MAX_TABLE_PARTS : static_cast<int>(count);
  }
  bool present = false;
  for (int part = 0; part < parts && !present; ++part) {
    present = table_files[row].file_path[stored_side][part] != nullptr;
  }
  if (!present) return 0;

  // The ply state uses 0 for no en passant square, while the index functions expect NO_EN_PASSANT.
  const int ep = block->ply_state[ply].ep_square ? block->ply_state[ply].ep_square : NO_EN_PASSANT;
  const std::uint64_t index = d.index_fn[side](first, second, ep, mirror);
  const int value = FetchTableValue(row, side, index);
#if defined(TALVEK_PLUGIN)
  // Relaxed order is enough, as the counter orders no other data.
  std::atomic_ref<std::uint64_t>(table_lookup_count).fetch_add(1, std::memory_order_relaxed);
#endif
  if (value == TB_UNKNOWN) return 0;
  *score = ScoreOfTableValue(value, wtm);
  return 1;
}

std::string TablebaseLineText(search::SearchBlock* block, int wtm, int move_number, bool move_numbers,
                              std::vector<board::Move>* moves) {
  constexpr int MAX_LINE = 1023;
  std::string text;
  if (moves != nullptr) moves->clear();
  // The line is played entirely at ply 1, so the root state is copied there first.
  block->ply_state[1] = block->ply_state[0];
  // The index functions take no castling rights, so a root that has them yields no line.
  if (block->ply_state[1].castle_white > 0 || block->ply_state[1].castle_black > 0) return text;
  int root_score;
  if (!ProbeEndgameTable(block, 1, wtm, &root_score)) return text;

  char number[32];
  if (move_numbers) {
    std::snprintf(number, sizeof number, "%d.", move_number);
    text = number;
    if (!wtm) text += " ...";
  }

  // What taking the line back needs: each move, its side, and the ply-1 state and keys before it.
  std::vector<board::Move> line;
  std::vector<int> sides;
  std::vector<board::PlyState> states;
  std::vector<std::uint64_t> saved_keys, saved_pawn_keys, keys;
  keys.push_back(0);  // key[i] is the key before move i, from 1

  int w = wtm;
  for (int i = 1; i <= MAX_LINE; ++i) {
    keys.push_back(block->position.hash_key);
    board::Move list[search::MOVES_PER_PLY];
    board::Move* end = board::GenerateCaptureMoves(block, 1, w, list);
    end = board::GenerateQuietMoves(end, block, 1, w);
    int legal = 0, valued = 0, best_value = 0, ties = 0;
    board::Move best = 0;
    for (board::Move* m = list; m < end; ++m) {
      board::ApplyMove(*m, block, 1, w);
      if (!board::KingInCheck(block, w)) {
        ++legal;
        int value;
        bool has_value = true;
        // Bare kings have no index function, so their draw score is set without a probe.
        if (block->position.TotalPieces == 2) {
          value = eval::draw_value[w];
        } else {
          int s;
          has_value = ProbeEndgameTable(block, 2, w ^ 1, &s) != 0;
          // The probe scores for the opponent, who is to move after *m, so the sign is turned.
          value = -s;
        }
        if (has_value) {
          if (valued == 0 || value > best_value) {
            best_value = value;
            best = *m;
            ties = 0;
          } else if (value == best_value) {
            ++ties;
          }
          ++valued;
        }
      }
      board::RetractMove(*m, block, 1, w);
    }
    // Ends the line at mate, at stalemate, or when no successor has a table value.
    if (valued == 0) break;

    if (move_numbers && i > 1 && w) {
      std::snprintf(number, sizeof number, " %d.", move_number);
      text += number;
    }
    text += ' ';
    text += board::FormatMoveSan(block, best, 1, w);
    // The mark is for a sole best move among several legal ones; a mating move goes without it.
    if (text.find('#') == std::string::npos && legal > 1 && ties == 0) text += '!';

    // The order matters: the state is saved before the move, the keys are read after ApplyMove,
    // and the new ply-2 state moves down so the next move can use ply 1 again.
    states.push_back(block->ply_state[1]);
    board::ApplyMove(best, block, 1, w);
    saved_keys.push_back(block->saved_hash_key[1]);
    saved_pawn_keys.push_back(block->saved_pawn_hash_key[1]);
    block->ply_state[1] = block->ply_state[2];
    line.push_back(best);
    sides.push_back(w);
    w ^= 1;

    bool repeated = false;
    // Steps of two compare positions with the same side to move. The test looks at the position
    // before move i, so that move is already part of the line.
    for (int j = i - 2; j >= 1; j -= 2) {
      if (keys[static_cast<std::size_t>(j)] == keys[static_cast<std::size_t>(i)]) repeated = true;
    }
    if (repeated) break;
    if (w) ++move_number;
    if (text.find('#') != std::string::npos) break;
  }

  // Moves come back last first. Every move used the same ply-1 slots, so its own state and keys
  // are restored before RetractMove.
  for (std::size_t k = line.size(); k-- > 0;) {
    block->ply_state[1] = states[k];
    block->saved_hash_key[1] = saved_keys[k];
    block->saved_pawn_hash_key[1] = saved_pawn_keys[k];
    board::RetractMove(line[k], block, 1, sides[k]);
  }
  block->ply_state[1] = block->ply_state[0];
  // A move number may have been written before it was known that no move follows.
  if (line.empty()) text.clear();
  if (moves != nullptr) *moves = line;
  return text;
}

void ShowTablebaseLine(search::SearchBlock* block, std::uint32_t display_mask) {
  if (!egtb_enabled) return;
  std::string text = TablebaseLineText(block, board::wtm, eval::move_number, (display_mask & 0x40) != 0, nullptr);
  if (text.empty()) return;
  std::size_t at = 0;
  while (text.size() - at > 72) {
    std::size_t cut = std::string::npos;
    // Breaks at the first space 64 to 79 characters into the line and drops that space. Without
    // one there, the rest is printed as a single line.
    for (std::size_t k = at + 64; k < at + 80 && k < text.size(); ++k) {
      if (text[k] == ' ') {
        cut = k;
        break;
      }
    }
    if (cut == std::string::npos) break;
    std::printf("%s\n", text.substr(at, cut - at).c_str());
    at = cut + 1;
  }
  std::printf("%s\n", text.substr(at).c_str());
  std::fflush(stdout);
}

}  // namespace tablebase
