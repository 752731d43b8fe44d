// The logic behind the host's exports: initialisation and shut-down, the search call with the stop
// and ponder-hit flags that arrive from another host thread, the clean-up after a search, and the
// library's own place (its folder and file name) and settings.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "output/output.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "plugin/plugin.h"
#include "plugin/window.h"
#include "search/search.h"
#include "search/trans.h"
#include "tablebase/tablebase.h"

namespace plugin {

char plugin_directory[PATH_BUFFER];
char plugin_file_name[PATH_BUFFER];
std::atomic<int> plugin_initialised{0};
std::atomic<int> plugin_searching{0};
std::atomic<int> search_call_active{0};
std::atomic<int> stop_requested{0};
std::atomic<int> ponder_hit{0};
std::atomic<int> use_time_limit{0}, infinite_mode{0};
int hash_cleared_after_search = 0, tb_files_closed_after_search = 0;
void* tb_cache_memory = nullptr;
const char* settings_file_name = "Vastrel.ini";

namespace {

constexpr std::size_t kMinimumCache = 1048576;

// The cache size of the settings file in bytes: its KB, a whole decimal number, times 1024, and at
// least the smallest cache (which a negative, empty or non-numeric value also gives). 0 when the
// size does not fit this process's address space: such a cache cannot be had and stays off.
std::size_t CacheBytesOfSetting(const std::string& text) {
  constexpr long long kLargestKb = static_cast<long long>(std::numeric_limits<std::size_t>::max() / 1024);
  long long kb = 0;
  switch (output::ParseWholeNumber(text, 0, kLargestKb, &kb)) {
    case output::NUMBER_OK: {
      const std::size_t bytes = static_cast<std::size_t>(kb) * 1024;
      return bytes < kMinimumCache ? kMinimumCache : bytes;
    }
    case output::NUMBER_OUT_OF_RANGE:
      return text[0] == '-' ? kMinimumCache : 0;
    default:
      return kMinimumCache;
  }
}

}  // namespace

void SplitModulePath(const char* path) {
  plugin_directory[0] = plugin_file_name[0] = 0;
  if (!path) return;
  const std::size_t length = std::strlen(path);
  if (length >= PATH_BUFFER) return;  // a path the buffers cannot hold is not taken at all
  // Where file names ignore case the path is lower-cased first, as the host writes its folders;
  // elsewhere lower-casing would name another file, and the engines folder is matched without case.
  char text[PATH_BUFFER];
  for (std::size_t i = 0; i <= length; i++) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    text[i] = platform::FileNamesIgnoreCase() ? static_cast<char>(std::tolower(c)) : path[i];
  }
  static const char kFolder[] = "engines";
  const std::size_t n = sizeof kFolder - 1;
  std::size_t cut = std::string::npos;
  for (std::size_t i = 0; i + n + 2 <= length; i++) {
    if (!platform::IsPathSeparator(text[i]) || !platform::IsPathSeparator(text[i + n + 1])) continue;
    bool same = true;
    for (std::size_t k = 0; k < n && same; k++)
      same = std::tolower(static_cast<unsigned char>(text[i + 1 + k])) == kFolder[k];
    if (same) cut = i + n + 2;
  }
  if (cut == std::string::npos) {
    // Not inside an engines folder: the library's own folder stands in.
    cut = 0;
    for (std::size_t i = 0; i < length; i++)
      if (platform::IsPathSeparator(text[i])) cut = i + 1;
  }
  std::memcpy(plugin_directory, text, cut);
  plugin_directory[cut] = 0;
  std::snprintf(plugin_file_name, sizeof plugin_file_name, "%s", text + cut);
}

void ReadTablebaseSettings(char* list, std::size_t size, std::size_t* cache_bytes) {
  const std::string fallback = std::string(plugin_directory) + "Tablebase" + platform::PathSeparator();
  std::string path = platform::ReadSetting(settings_file_name, "Tablebase", "Path", fallback);
  if (path.size() > PATH_BUFFER) path.resize(PATH_BUFFER);
  std::snprintf(list, size, "%s", path.c_str());
  *cache_bytes = CacheBytesOfSetting(platform::ReadSetting(settings_file_name, "Tablebase", "CacheSizeKB", ""));
}

int EngineInitialize(HostAnalysis* analysis, HostCurrentMove* current, HostDepth* depth, HostStatistics* statistics,
                     HostMemoryReport* memory, std::uint32_t hash_kb) {
  if (plugin_initialised.load() || search_call_active.load() || host_analysis) return 1;
  if (plugin_initialised.exchange(1)) return 1;
  // Nothing of the engine prints inside the host. No thread or memory of the plug-in is bound to a
  // node: its workers live for one search each, and the system places them.
  output::display_mask = 0;
  search::UseNoNumaPlacement();
  tablebase::registration_failure_exits = 0;
  search::probe_endgame_table = tablebase::ProbeEndgameTable;
  search::choose_book_move = nullptr;
  if (!SizeTablesAndInitialize(hash_kb)) {
    plugin_initialised.store(0);
    return 2;
  }
  host_analysis = analysis;
  host_current_move = current;
  host_depth = depth;
  host_statistics = statistics;
  host_memory_report = memory;
  plugin_searching.store(0);
  if (memory) {
    const std::uint64_t kb = ((eval::pawn_hash_entries + 2 * search::trans_table_buckets) * 24 + 512) >> 10;
    memory->hash_kb = static_cast<std::int32_t>(kb);
  }
  options_changed = 0;
  options_applied = 0;
  int processors = platform::ProcessorCount();
  if (processors > 4) processors = 4;
  if (processors < 1) processors = 1;
  SetProcessorOption(processors);
  ApplyOptions();
  search::max_threads = default_thread_count;

  char list[PATH_BUFFER + 1];
  std::size_t cache_bytes = 0;
  ReadTablebaseSettings(list, sizeof list, &cache_bytes);
  void* dialog = CreateSplashDialog();
  const int registered = tablebase::OpenTablebases(list);
  search::egtb_max_pieces = registered > 0 ? registered : 0;
  if (dialog) DestroySplashDialog(dialog);
  // The cache is told the size of the very block it gets; a size that cannot be had leaves it off.
  // The block is the system's pages: a large cache fills with real memory only as tables are read.
  tb_cache_memory = cache_bytes ? platform::AllocateMemory(cache_bytes) : nullptr;
  if (tb_cache_memory) tablebase::SetTablebaseCache(tb_cache_memory, cache_bytes);
  tb_files_closed_after_search = 1;
  return 0;
}

void EngineStop() {
  stop_requested.store(1);
  search::stop_all_search.store(1);
}

int EngineShutdown() {
  if (!plugin_initialised.load()) return 0;
  // A search still running is stopped and waited for before anything it uses is freed. The stop is
  // sent again while waiting: one that came while the search call was still clearing its flags
  // would have been cleared with them.
  while (search_call_active.load()) {
    EngineStop();
    platform::SleepMilliseconds(1);
  }
  FreeEngineMemory();
  tablebase::CloseAllTableFiles();
  tablebase::SetTablebaseCache(nullptr, 0);
  platform::ReleaseMemory(tb_cache_memory);
  tb_cache_memory = nullptr;
  tablebase::ReleaseTablebases();
  search::egtb_max_pieces = 0;
  search::probe_endgame_table = nullptr;
  host_analysis = nullptr;
  host_current_move = nullptr;
  host_depth = nullptr;
  host_statistics = nullptr;
  host_memory_report = nullptr;
  stopped_ponder_move_count = 0;
  return plugin_initialised.exchange(0);
}

void EngineSearch(const HostSearchRequest* request) {
  if (!request || !plugin_initialised.load() || !search::block_table[0]) return;
  if (search_call_active.exchange(1)) return;  // one search at a time
  // The flags are cleared before the search is seen to run: a host that waits for Eng4 to answer 1
  // and then stops the search or reports a ponder hit has its flag kept.
  ponder_hit.store(0);
  stop_requested.store(0);
  search::stop_all_search.store(0);
  const int position_ok = SetSearchPosition(request);
  SetTimeControl(request);
  ApplyOptions();
  tablebase::table_lookup_count = 0;
  search::swindle_position = 0;
  SendSearchStart();
  plugin_searching.store(1);
  ClearLineList();
  if (position_ok) RunSearch(request);
  else ReportRefusedRequest(request);
  plugin_searching.store(0);
  search_call_active.store(0);
}

int EnginePonderHit() {
  ponder_hit.store(1);
  infinite_mode.store(0);
  use_time_limit.store(1);
  return 1;
}

void EngineAfterSearch() {
  if (!plugin_initialised.load() || search_call_active.load()) return;
  if (!hash_cleared_after_search) {
    hash_cleared_after_search = 1;
    search::WipeHashTables();
  }
  if (!tb_files_closed_after_search) {
    tb_files_closed_after_search = 1;
    tablebase::CloseAllTableFiles();
  }
  stopped_ponder_move_count = 0;
}

void* EngineBitmap(int kind) {
  if (kind != 1 && kind != 2) return nullptr;
  return LoadLogoBitmap();
}

}  // namespace plugin
