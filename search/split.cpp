// Entry points of the parallel search as the node and root search call them. Until the parallel
// search exists no node is ever split: every offer is declined.
#include "search/search.h"

namespace search {

int OfferSplitPoint(SearchBlock* block) { return 0; }

int RootSplitAllowed() { return 0; }

}  // namespace search
