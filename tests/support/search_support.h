// Test helpers for the search: a quiet host that records what the search reports, a fixed start
// state for every search (tables wiped, frozen fake clock, default settings), and checks of the
// result line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "search/search.h"

namespace searchsupport {

// What the recording host saw.
struct HostLog {
  int polls = 0;
  int variations = 0;
  int reports = 0;
  int progress_lines = 0;
  // Added to the fake clock at every poll of thread 0 (hundredths), so that time passes with nodes.
  std::uint64_t clock_step_per_poll = 0;
  // Called at every poll when set.
  void (*on_poll)(search::SearchBlock* block, int ply) = nullptr;
};
extern HostLog host_log;
extern const search::SearchHost recording_host;

// Sets the game position from a FEN and resets the search: tables wiped, history and killers
// cleared, settings at their defaults, fake clock frozen at 0, the recording host installed, output
// silenced (display mask 0). Returns block 0.
search::SearchBlock* PrepareSearch(const std::string& fen);

// Runs DeepenSearch to the given number of iterations for the side to move of the FEN.
int SearchToDepth(int wtm, int depth);

// True when pv[0] of block 0 is a sequence of legal moves from the root (ply 1 on).
bool LineIsLegal(search::SearchBlock* block, int wtm);

// The SAN text of a move at ply 1 of the game position.
std::string San(search::SearchBlock* block, board::Move move, int wtm);
// The legal move of the root with this SAN text, or 0.
board::Move FindMove(search::SearchBlock* block, int wtm, const std::string& san);

// Puts the console's host back and the real clock.
void RestoreHost();

}  // namespace searchsupport
