#include "search/records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/board.h"
#include "platform/platform.h"
#include "search/search.h"

namespace search {

namespace {

// A position set up from a text starts a game of its own: a mate announced in the old one must not
// end the new searches early, and the moves since the book belong to the old game.
void ForgetTheGameBefore(bool full_reset) {
  if (!full_reset) return;
  announced_mate_score = 0;
  moves_since_book = 0;
}

}  // namespace

SearchBlock* block_table[BLOCK_TABLE_SIZE];
RootListEntry root_move_list[MAX_ROOT_MOVES];
int root_move_count;
int search_target_cs;
int engine_clock_cs = 180000;

SearchBlock* AllocateGameBlock() {
  if (block_table[0]) return block_table[0];
  // Blocks start on a 128-byte boundary so that no two threads' hot fields share a cache line.
  void* memory = platform::AllocateAligned(128, sizeof(SearchBlock));
  if (!memory) {
    std::fprintf(stderr, "ERROR: not enough memory for the search block\n");
    std::exit(1);
  }
  std::memset(memory, 0, sizeof(SearchBlock));
  SearchBlock* block = static_cast<SearchBlock*>(memory);
  block->in_use = 1;
  block->split_ply = 1;
  block->repetition_count = -1;
  block->move_list_end[0] = block->move_list_end[1] = block->move_buffer;
  block_table[0] = block;
  board::AddGameResetHook(ForgetTheGameBefore);
  return block;
}

}  // namespace search
