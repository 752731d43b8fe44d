// Entry of the console programs. For now it sets up the board and prints the banner; the full start-up
// (environment, command line, start-up file, game loop) arrives with the console driver.
#include <cstdio>

#include "board/board.h"
#include "console/output.h"
#include "search/records.h"

namespace {
constexpr const char* version_text = "19.19 QV";
}

int main() {
  board::InitializeBoardTables();
  search::SearchBlock* block = search::AllocateGameBlock();
  board::SetUpStartPosition(block->ply_state[0]);
  if constexpr (search::CPUS > 1)
    console::PrintFiltered(0x80, "\nTalvek v%s (%d cpus)\n\n", version_text, 1);
  else
    console::PrintFiltered(0x80, "\nTalvek v%s\n\n", version_text);
  return 0;
}
