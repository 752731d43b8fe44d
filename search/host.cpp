// The search's host and its seams to the subsystems that sit above it.
#include "output/output.h"
#include "search/search.h"

namespace search {

namespace {

void QuietPoll(SearchBlock*, int) {}
int NoInput() { return 0; }
void QuietVariation(SearchBlock*, int, int, int, PvLine*, int) {}
void QuietReport(int, int, int, int, std::uint64_t, int, int, int, const char*) {}
void QuietRootMove(SearchBlock*, int) {}
void QuietProgress(SearchBlock*, std::int64_t) {}
void QuietPonder(const char*) {}

// Everything printed is worth logging once the engine has real time to spend: a target above a
// second, or more than a minute on its clock.
bool RealTimeToSpend() { return search_target_cs > 99 || engine_clock_cs > 6000; }
const bool log_rule_installed = (output::log_everything = RealTimeToSpend, true);

}  // namespace

const SearchHost quiet_search_host = {QuietPoll,     NoInput,       QuietVariation, QuietReport, QuietRootMove,
                                      QuietProgress, QuietPonder,   1,              1};

const SearchHost* search_host = &quiet_search_host;

int (*choose_book_move)(SearchBlock* block, int wtm, int keep_root_list) = nullptr;
int (*probe_endgame_table)(SearchBlock* block, int ply, int wtm, int* score) = nullptr;

}  // namespace search
