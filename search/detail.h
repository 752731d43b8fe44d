// Small helpers shared by the search's own files (node, capture search, ordering, split points).
#pragma once

#include <atomic>

#include "search/search.h"

namespace search::detail {

// Exchange values by unsigned piece code: the board's fixed piece values, used for ordering and
// pruning independently of the evaluation's terms.
constexpr int kValue[8] = {0, 100, 300, 40000, 0, 300, 500, 900};

// The search of this block must end now: the whole search stops, or a sibling cut off.
inline bool Stopping(SearchBlock* block) {
  return stop_all_search.load(std::memory_order_relaxed) || BlockHalted(block);
}

// The node's line becomes the parent's, led by the move into the node.
inline void BackUpLine(SearchBlock* block, int ply) {
  PvLine& from = block->pv[ply];
  PvLine& to = block->pv[ply - 1];
  for (int i = ply; i <= from.pathl; i++) to.moves[i] = from.moves[i];
  to.pathl = from.pathl;
  to.path_end_kind = from.path_end_kind;
  to.path_iteration = from.path_iteration;
  to.moves[ply - 1] = block->current_move[ply - 1];
}

// Sorts the list and its scores together, best first; equal scores keep their order.
inline void InsertionSort(Move* list, int* scores, int n) {
  for (int i = 1; i < n; i++) {
    const Move m = list[i];
    const int s = scores[i];
    int j = i - 1;
    while (j >= 0 && scores[j] < s) {
      list[j + 1] = list[j];
      scores[j + 1] = scores[j];
      j--;
    }
    list[j + 1] = m;
    scores[j + 1] = s;
  }
}

// Extensions shrink with the distance beyond twice the iteration and vanish beyond four times it.
inline int ScaleExtension(int e, int ply) {
  if (e > 60) e = 60;
  const int iteration = current_iteration > 0 ? current_iteration : 1;
  if (ply > 2 * iteration) e = ply > 4 * iteration ? 0 : (4 * iteration - ply) * e / (2 * iteration);
  return e;
}

}  // namespace search::detail
