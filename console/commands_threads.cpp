// The thread settings of the multi-threaded build: how many threads search, how many may join one
// split point, the least depth at which a node is split, and whether the root may be split.
#include <climits>
#include <cstdio>

#include "console/commands.h"
#include "console/console.h"
#include "search/search.h"

namespace console {
namespace commands {

int SmpThreads(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  smpmt=<threads>\n");
    return 1;
  }
  // A new thread count ends the surplus workers, which cannot happen under a running search: the
  // search ends first and the line runs once it has.
  if (Busy()) {
    thread_change_deferred = 1;
    return 3;
  }
  int value = 0;
  if (IntWord(1, 0, INT_MAX, &value)) search::SetMaxThreads(value);
  return 1;
}

int SmpGroup(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  smpgroup <threads>\n");
    return 1;
  }
  int value = 0;
  if (IntWord(1, 0, INT_MAX, &value)) search::SetSmpGroupSize(value);
  return 1;
}

int SmpMin(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  smpmin <plies>\n");
    return 1;
  }
  int value = 0;
  if (IntWord(1, 0, search::MAXPLY, &value)) search::SetSmpMinSplitDepth(value);
  return 1;
}

int SmpRoot(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  smproot 0|1\n");
    return 1;
  }
  int value = 0;
  if (IntWord(1, INT_MIN, INT_MAX, &value)) search::SetSmpSplitAtRoot(value);
  return 1;
}

}  // namespace commands
}  // namespace console
