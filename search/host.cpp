// The search's host and its seams to the subsystems that sit above it.
#include "console/report.h"
#include "search/search.h"

namespace search {

const SearchHost* search_host = &console::console_search_host;

int (*choose_book_move)(SearchBlock* block, int wtm, int keep_root_list) = nullptr;
int (*probe_endgame_table)(SearchBlock* block, int ply, int wtm, int* score) = nullptr;

}  // namespace search
