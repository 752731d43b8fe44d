// The plug-in build has no console, but the search names the console's host as its default until a
// host is installed. In that build a quiet host stands in for it; the plug-in installs its own host
// at every search. The console builds have the real one and compile nothing here.
#include "search/search.h"

#if defined(TALVEK_PLUGIN) && TALVEK_PLUGIN
namespace console {

namespace {
void QuietPoll(search::SearchBlock*, int) {}
int NoInput() { return 0; }
void QuietVariation(search::SearchBlock*, int, int, int, search::PvLine*, int) {}
void QuietReport(int, int, int, int, std::uint64_t, int, int, int, const char*) {}
void QuietRootMove(search::SearchBlock*, int) {}
void QuietProgress(search::SearchBlock*, std::int64_t) {}
void QuietPonder(const char*) {}
}  // namespace

extern const search::SearchHost console_search_host;
const search::SearchHost console_search_host = {QuietPoll,     NoInput, QuietVariation, QuietReport,
                                                QuietRootMove, QuietProgress,          QuietPonder,    1,
                                                1};

}  // namespace console
#endif
