// The thread settings of the multi-threaded build: how many threads search, how many may join one
// split point, the least depth at which a node is split, and whether the root may be split.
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
  // A new thread count ends the surplus workers, which cannot happen under a running search.
  if (Busy()) return 3;
  search::SetMaxThreads(WordNumber(1));
  return 1;
}

int SmpGroup(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  smpgroup <threads>\n");
    return 1;
  }
  search::SetSmpGroupSize(WordNumber(1));
  return 1;
}

int SmpMin(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  smpmin <plies>\n");
    return 1;
  }
  search::SetSmpMinSplitDepth(WordNumber(1));
  return 1;
}

int SmpRoot(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  smproot 0|1\n");
    return 1;
  }
  search::SetSmpSplitAtRoot(WordNumber(1));
  return 1;
}

}  // namespace commands
}  // namespace console
