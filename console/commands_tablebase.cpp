// The tablebase commands: "egtb" (enable, show the table line, limit the men), "cache" (the block
// cache size) and the registration that follows "tbpath". The cache and the registrations are the
// search's working memory, so they are changed only while no search runs.
#include <algorithm>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/commands.h"
#include "console/console.h"
#include "search/search.h"
#include "tablebase/files.h"
#include "tablebase/tablebase.h"

namespace console::commands {

namespace {

constexpr std::uint64_t kDefaultCacheBytes = 1048576;

void ReportRegistration(std::uint32_t mask) {
  PrintFiltered(mask, "%d piece tablebase files found\n", search::egtb_max_pieces);
  if (tablebase::egtb_memory_bytes != 0)
    PrintFiltered(mask, "%dkb of RAM used for TB indices and decompression tables\n",
                  static_cast<int>((tablebase::egtb_memory_bytes + 1023) / 1024));
}

// Gives the cache its memory when it has none yet (falling back to the default size) and lays it
// out for the tables just registered.
void EnableTables(std::uint32_t failure_mask) {
  if (!tablebase::egtb_cache) {
    tablebase::egtb_cache = static_cast<std::uint8_t*>(std::malloc(tablebase::egtb_cache_size));
    if (!tablebase::egtb_cache) {
      PrintFiltered(failure_mask, "ERROR  EGTB cache malloc failed\n");
      tablebase::egtb_cache_size = kDefaultCacheBytes;
      tablebase::egtb_cache = static_cast<std::uint8_t*>(std::malloc(tablebase::egtb_cache_size));
    }
  }
  tablebase::SetTablebaseCache();
  tablebase::egtb_enabled = 1;
}

}  // namespace

void RegisterTablebases() {
  search::egtb_max_pieces = std::max(0, tablebase::OpenTablebases(tb_path));
  // Said once per registration, however many such files there are.
  if (tablebase::foreign_banner_files > 0)
    PrintFiltered(0xfff,
                  "%d compressed table file(s) with another banner line accepted: their headers, block offsets "
                  "and checksums agree with their sizes\n",
                  tablebase::foreign_banner_files);
}

int RegisterAfterTbpath() {
  RegisterTablebases();
  ReportRegistration(0x80);
  if (search::egtb_max_pieces > 0) EnableTables(0xfff);
  return 1;
}

int Egtb(SearchBlock*) {
  if (!tablebase::egtb_enabled) {
    if (Busy()) return 2;
    PrintFiltered(0x80, "EGTB access enabled\n");
    PrintFiltered(0x80, "using tbpath=%s\n", tb_path);
    RegisterTablebases();
    ReportRegistration(0x80);
    if (search::egtb_max_pieces == 0) return 1;
    EnableTables(0x80);
    return 1;
  }
  if (command_word_count < 2) {
    // The line is played out on the game position, which a running search is using.
    if (Busy()) return 2;
    tablebase::ShowTablebaseLine(search::block_table[0], display_mask);
    return 1;
  }
  int pieces = 0;
  if (!IntWord(1, 0, INT_MAX, &pieces)) return 1;
  search::egtb_max_pieces = pieces > 5 ? 5 : pieces;
  return 1;
}

int Cache(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  cache <size>\n");
    PrintFiltered(0x80, "EGTB cache memory = %s bytes.\n", FormatByteCount(tablebase::egtb_cache_size, 1));
    return 1;
  }
  if (Busy()) return 2;
  std::uint64_t size = 0;
  if (!SizeWord(1, &size)) return 1;
  std::free(tablebase::egtb_cache);
  tablebase::egtb_cache = size > 0 ? static_cast<std::uint8_t*>(std::malloc(size)) : nullptr;
  if (!tablebase::egtb_cache) {
    PrintFiltered(0x82f, "ERROR:  unable to malloc specified cache size, using default\n");
    size = kDefaultCacheBytes;
    tablebase::egtb_cache = static_cast<std::uint8_t*>(std::malloc(size));
  }
  tablebase::egtb_cache_size = size;
  PrintFiltered(0x80, "EGTB cache memory = %s bytes.\n", FormatByteCount(size, 1));
  tablebase::SetTablebaseCache();
  return 1;
}

}  // namespace console::commands
