// Staged move selection: the table move, good captures, two killers, up to four quiet moves by
// history, then the rest; a separate selector over the legal evasions when in check. Quiet moves are
// generated only when nothing before them cut off.
#include <cstdint>

#include "board/board.h"
#include "output/output.h"
#include "search/detail.h"
#include "search/search.h"

namespace search {

using namespace detail;

namespace {

using board::Captured;
using board::From;
using board::Piece;
using board::To;

// Exchange values by unsigned piece code.
constexpr int kTableMoveScore = -999999;

// A capture of a more valuable piece scores the difference; anything else its static exchange value.
inline int CaptureScore(SearchBlock* block, Move m, int wtm, bool* winning) {
  const int moving = kValue[Piece(m)], taken = kValue[Captured(m)];
  if (moving < taken) {
    *winning = true;
    return taken - moving;
  }
  *winning = false;
  return board::StaticExchangeScore(wtm, block, From(m), To(m));
}

// The first non-zero entry with the largest positive history value, or null.
inline Move* BestByHistory(Move* begin, Move* end, const std::uint32_t* history) {
  Move* best = nullptr;
  std::uint32_t best_value = 0;
  for (Move* m = begin; m < end; m++) {
    if (!*m) continue;
    const std::uint32_t h = history[*m & 0xfff];
    if (h > best_value) {
      best_value = h;
      best = m;
    }
  }
  return best;
}

inline int TakeAtCursor(SearchBlock* block, int ply, NextStatus& status) {
  Move* end = block->move_list_end[ply + 1];
  while (status.cursor < end && *status.cursor == 0) status.cursor++;
  if (status.cursor >= end) return 0;
  block->current_move[ply] = *status.cursor;
  *status.cursor++ = 0;
  return 10;
}

}  // namespace

int SelectNextMove(SearchBlock* block, int ply, int wtm) {
  NextStatus& status = block->next_status[ply];
  switch (status.phase) {
    case 1:
      status.phase = 2;
      // A table move comes from another position when keys collide; one that does not fit this
      // position would corrupt the board when made, so it is tested first.
      if (block->table_move[ply]) {
        if (board::IsMovePlausible(block->table_move[ply], block, wtm, ply)) {
          block->current_move[ply] = block->table_move[ply];
          return 1;
        }
        block->table_move[ply] = 0;
      }
      [[fallthrough]];
    case 2: {
      status.phase = 3;
      Move* list = block->move_list_end[ply];
      Move* end = board::GenerateCaptureMoves(block, ply, wtm, list);
      block->move_list_end[ply + 1] = end;
      const int n = static_cast<int>(end - list);
      int* scores = block->move_scores;
      status.remaining = 0;
      const Move table = block->table_move[ply];
      for (int i = 0; i < n; i++) {
        if (list[i] == table) {
          scores[i] = kTableMoveScore;
          list[i] = 0;
          block->table_move[ply] = 0;
          continue;
        }
        bool winning;
        scores[i] = CaptureScore(block, list[i], wtm, &winning);
        if (winning || scores[i] >= 0) status.remaining++;
      }
      InsertionSort(list, scores, n);
      status.cursor = list;
    }
      [[fallthrough]];
    case 3:
      if (status.remaining > 0) {
        block->current_move[ply] = *status.cursor;
        *status.cursor++ = 0;
        if (--status.remaining == 0) status.phase = 4;
        return 3;
      }
      status.phase = 4;
      [[fallthrough]];
    case 4: {
      const Move k = block->killer_moves[ply][0];
      if (k && k != block->table_move[ply] && board::IsMovePlausible(k, block, wtm, ply)) {
        status.phase = 5;
        block->current_move[ply] = k;
        return 4;
      }
    }
      [[fallthrough]];
    case 5: {
      const Move k = block->killer_moves[ply][1];
      status.phase = 6;
      if (k && k != block->table_move[ply] && board::IsMovePlausible(k, block, wtm, ply)) {
        block->current_move[ply] = k;
        return 5;
      }
    }
      [[fallthrough]];
    case 6:
      block->move_list_end[ply + 1] =
          board::GenerateQuietMoves(block->move_list_end[ply + 1], block, ply, wtm);
      status.phase = 8;
      [[fallthrough]];
    case 8: {
      status.remaining = 1;
      status.phase = 9;
      Move* begin = block->move_list_end[ply];
      Move* end = block->move_list_end[ply + 1];
      const Move table = block->table_move[ply];
      const Move k0 = block->killer_moves[ply][0], k1 = block->killer_moves[ply][1];
      for (Move* m = begin; m < end; m++)
        if (*m && (*m == table || *m == k0 || *m == k1)) *m = 0;
      Move* best = BestByHistory(begin, end, block->history_counters[wtm ? 0 : 1]);
      if (best) {
        block->current_move[ply] = *best;
        *best = 0;
        return 8;
      }
      status.phase = 10;
      status.cursor = begin;
      return TakeAtCursor(block, ply, status);
    }
    case 9: {
      Move* begin = block->move_list_end[ply];
      Move* best = BestByHistory(begin, block->move_list_end[ply + 1], block->history_counters[wtm ? 0 : 1]);
      if (best) {
        block->current_move[ply] = *best;
        *best = 0;
        if (++status.remaining > 3) {
          status.phase = 10;
          status.cursor = begin;
        }
        return 9;
      }
      status.phase = 10;
      status.cursor = begin;
      return TakeAtCursor(block, ply, status);
    }
    case 10:
      return TakeAtCursor(block, ply, status);
    default:
      output::PrintFiltered(0xfff, "oops!  next_status.phase is bad! [normal %d]\n", status.phase);
      return 0;
  }
}

int SelectCheckEvasion(SearchBlock* block, int ply, int wtm) {
  NextStatus& status = block->next_status[ply];
  switch (status.phase) {
    case 1: {
      Move* list = block->move_list_end[ply];
      Move* end = board::GenerateEvasionMoves(block, ply, wtm, list);
      block->move_list_end[ply + 1] = end;
      const Move table = block->table_move[ply];
      if (table) {
        // In check the node makes no legality test of its own, so the table move is used only when it
        // is one of the evasions: a colliding key can never bring an illegal move onto the board.
        bool found = false;
        for (Move* m = list; m < end; m++)
          if (*m == table) found = true;
        if (found) {
          status.phase = 7;
          block->current_move[ply] = table;
          return 1;
        }
        block->table_move[ply] = 0;
      }
    }
      [[fallthrough]];
    case 7: {
      status.phase = 10;
      Move* list = block->move_list_end[ply];
      const int n = static_cast<int>(block->move_list_end[ply + 1] - list);
      int* scores = block->move_scores;
      const Move table = block->table_move[ply];
      for (int i = 0; i < n; i++) {
        if (table && list[i] == table) {
          scores[i] = kTableMoveScore;
          list[i] = 0;
          continue;
        }
        bool winning;
        scores[i] = CaptureScore(block, list[i], wtm, &winning);
      }
      InsertionSort(list, scores, n);
      status.cursor = list;
    }
      [[fallthrough]];
    case 10:
      return TakeAtCursor(block, ply, status);
    default:
      output::PrintToConsole("oops!  next_status.phase is bad! [evasion %d]\n", status.phase);
      return 0;
  }
}

void RecordCutoffMove(SearchBlock* block, Move move, int depth, int ply, int wtm) {
  if (move & board::CAPTURE_OR_PROMOTION_MASK) return;
  // Counters saturate: a very long search must not wrap a strong move's value to a small one.
  std::uint32_t& h = block->history_counters[wtm ? 0 : 1][move & 0xfff];
  const std::uint64_t sum = static_cast<std::uint64_t>(h) + static_cast<std::uint64_t>(depth) * depth;
  h = sum > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<std::uint32_t>(sum);
  if (block->killer_moves[ply][0] != move) {
    block->killer_moves[ply][1] = block->killer_moves[ply][0];
    block->killer_moves[ply][0] = move;
  }
}

}  // namespace search
