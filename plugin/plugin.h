// The host plug-in adapter: the binary records the host application exchanges with the engine, the
// conversions between its numbering and the engine's, the callback messages, the option block, the
// memory sizing and start of a search, the plug-in's search drivers and the logic behind every export.
//
// The records are the host's own layouts: every offset below is checked with static_assert. The host
// is a 32-bit program; where a record holds an address (the option block), a 32-bit build stores the
// address itself and a 64-bit build, whose addresses do not fit in 32 bits, stores the distance from
// the start of the record that holds the field (see StoreHostAddress).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "search/records.h"
#include "search/search.h"

namespace plugin {

// ---------------------------------------------------------------------------------------------
// Records.

struct HostMove {
  std::uint8_t from;     // host square: file * 8 + rank
  std::uint8_t to;
  std::uint8_t zero;     // always 0
  std::uint8_t promote;  // host code: 0 none, 2 queen, 3 knight, 4 bishop, 5 rook
};
static_assert(sizeof(HostMove) == 4);

// The 20 bytes every host record begins with; the plug-in reads words 2, 3 and 4 only.
struct HostHeader {
  std::uint32_t words[5];
};

struct HostAnalysis {
  HostHeader header;
  std::uint32_t flags;  // 0x1 line, 0x10 score, 0x10000 time
  std::uint8_t unused_18[0x58 - 0x18];
  std::int16_t word_58;
  std::int16_t move_count;
  HostMove moves[32];
  std::uint32_t seconds;
  std::uint8_t unused_e0[2];
  std::int16_t line_count;
  std::int16_t line_move_count[64];
  HostMove line_moves[64][32];
  std::int16_t line_value[64];
  std::int16_t line_kind[64];
  std::uint32_t line_seconds[64];
  std::uint8_t unused_2364[2];
  std::int16_t word_2366;
  std::uint8_t unused_2368[0x2768 - 0x2368];
  std::int16_t value;
  std::int16_t kind;
};
static_assert(offsetof(HostAnalysis, flags) == 0x14);
static_assert(offsetof(HostAnalysis, word_58) == 0x58);
static_assert(offsetof(HostAnalysis, move_count) == 0x5A);
static_assert(offsetof(HostAnalysis, moves) == 0x5C);
static_assert(offsetof(HostAnalysis, seconds) == 0xDC);
static_assert(offsetof(HostAnalysis, line_count) == 0xE2);
static_assert(offsetof(HostAnalysis, line_move_count) == 0xE4);
static_assert(offsetof(HostAnalysis, line_moves) == 0x164);
static_assert(offsetof(HostAnalysis, line_value) == 0x2164);
static_assert(offsetof(HostAnalysis, line_kind) == 0x21E4);
static_assert(offsetof(HostAnalysis, line_seconds) == 0x2264);
static_assert(offsetof(HostAnalysis, word_2366) == 0x2366);
static_assert(offsetof(HostAnalysis, value) == 0x2768);
static_assert(offsetof(HostAnalysis, kind) == 0x276A);
static_assert(sizeof(HostAnalysis) == 0x276C);

struct HostCurrentMove {
  HostHeader header;
  std::int16_t ordinal;  // 1 = first root move
  std::int16_t count;
  HostMove move;
};
static_assert(offsetof(HostCurrentMove, ordinal) == 0x14 && offsetof(HostCurrentMove, move) == 0x18);

struct HostDepth {
  HostHeader header;
  std::int16_t depth;
  std::int16_t deepest_ply;
};
static_assert(offsetof(HostDepth, depth) == 0x14 && offsetof(HostDepth, deepest_ply) == 0x16);

// The 64-bit node count sits at 0x14, which is not 8-aligned: it is kept as two words, low first.
struct HostStatistics {
  HostHeader header;
  std::uint32_t nodes_low;
  std::uint32_t nodes_high;
  std::int32_t tb_lookups;
};
static_assert(offsetof(HostStatistics, nodes_low) == 0x14 && offsetof(HostStatistics, tb_lookups) == 0x1C);

struct HostMemoryReport {
  HostHeader header;
  std::int32_t hash_kb;
};
static_assert(offsetof(HostMemoryReport, hash_kb) == 0x14);

struct HostSearchRequest {
  HostHeader header;
  std::uint8_t unused_14[4];
  std::uint8_t board[64];  // by host square, host piece codes
  std::uint8_t start_position;
  std::uint8_t side;       // 0 White
  std::uint8_t ep_file;    // 1-8, 0 none
  std::uint8_t castling;   // 1 WQ, 2 WK, 4 BQ, 8 BK
  HostMove moves[512];
  std::int16_t move_count;
  std::int16_t lines_wanted;
  std::uint8_t unused_860[2];
  std::int16_t mode;       // 2, 3 fixed depth; 4 infinite
  std::int32_t seconds;
  std::int32_t increment;
  std::uint8_t unused_86c[4];
  std::int16_t moves_to_go;  // 32767 none
  std::uint8_t unused_872[2];
  std::int16_t depth;
  std::int16_t ponder;     // 2 pondering
};
static_assert(offsetof(HostSearchRequest, board) == 0x18);
static_assert(offsetof(HostSearchRequest, start_position) == 0x58);
static_assert(offsetof(HostSearchRequest, castling) == 0x5B);
static_assert(offsetof(HostSearchRequest, moves) == 0x5C);
static_assert(offsetof(HostSearchRequest, move_count) == 0x85C);
static_assert(offsetof(HostSearchRequest, lines_wanted) == 0x85E);
static_assert(offsetof(HostSearchRequest, mode) == 0x862);
static_assert(offsetof(HostSearchRequest, seconds) == 0x864);
static_assert(offsetof(HostSearchRequest, increment) == 0x868);
static_assert(offsetof(HostSearchRequest, moves_to_go) == 0x870);
static_assert(offsetof(HostSearchRequest, depth) == 0x874);
static_assert(offsetof(HostSearchRequest, ponder) == 0x876);

struct HostOption {
  std::uint32_t size;     // 40
  std::uint32_t changed;
  std::uint32_t type;     // 1 check box, 2 spin box, above 2 a value of its own size
  std::uint32_t name_length;
  std::uint32_t name;     // host address of the name
  std::uint32_t value_size;
  std::int32_t default_value;
  std::int32_t current;   // for types above 2: host address of the value
  std::int32_t minimum;
  std::int32_t maximum;
};
static_assert(sizeof(HostOption) == 40 && offsetof(HostOption, name) == 0x10 && offsetof(HostOption, current) == 0x1C);

struct HostOptionBlock {
  std::uint32_t size;  // 28
  std::uint32_t zero;
  std::uint32_t host_words[3];  // copies of the words at 0x08, 0x0C, 0x10 of HostAnalysis
  std::uint32_t count;
  std::uint32_t first;  // host address of the first option record
};
static_assert(sizeof(HostOptionBlock) == 28 && offsetof(HostOptionBlock, count) == 0x14);

// A host address field: the address (32-bit build) or the distance of target from record (64-bit).
inline void StoreHostAddress(std::uint32_t* field, const void* record, const void* target) {
  if constexpr (sizeof(void*) == 4)
    *field = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(target));
  else
    *field = static_cast<std::uint32_t>(static_cast<const char*>(target) - static_cast<const char*>(record));
}
inline void* ResolveHostAddress(std::uint32_t field, const void* record) {
  if constexpr (sizeof(void*) == 4) return reinterpret_cast<void*>(static_cast<std::uintptr_t>(field));
  return const_cast<char*>(static_cast<const char*>(record) + field);
}

// ---------------------------------------------------------------------------------------------
// Conversions and the game position.

constexpr int HostToEngineSquare(int square) { return ((square & 7) << 3) | (square >> 3); }
constexpr int EngineToHostSquare(int square) { return ((square & 7) << 3) | (square >> 3); }
extern const int host_to_engine_piece[16];
int EngineToHostPromotion(int engine_code);
int HostToEnginePromotion(int host_code);  // 0 for codes that are no promotion piece

void ConvertMoveToHost(board::Move move, HostMove* out);
void ConvertScoreToHost(int score, int* value, int* kind);

// Moves replayed by SetSearchPosition, and the count remembered from a stopped pondering search.
extern int game_move_count;
extern int stopped_ponder_move_count;

// 1 when the position was taken; 0 (nothing changed in the game position's derived data is trusted)
// when the board has not exactly one king per side, a pawn on a back rank, or the side not to move
// in check.
int SetPositionFromHost(const std::uint8_t board[64], int side, int castling, int ep_file);
void ResetGameToStartPosition();
// 1 done; 0 when the position or a move was refused (the moves before it stay played).
int SetSearchPosition(const HostSearchRequest* request);
void ResetSearchState(int ponder);
void SetTimeControl(const HostSearchRequest* request);

// ---------------------------------------------------------------------------------------------
// Callback messages.

constexpr int HOST_MSG_LINE = 340;
constexpr int HOST_MSG_SEARCH_START = 341;
constexpr int HOST_MSG_CURRENT_MOVE = 342;
constexpr int HOST_MSG_STATISTICS = 343;
constexpr int HOST_MSG_DEPTH = 344;

using HostCallback = int (*)(int code, std::uint32_t word_10, std::uint32_t word_08, void* record);
extern HostCallback host_callback;  // Func3, or null (messages are dropped)

extern HostAnalysis* host_analysis;
extern HostCurrentMove* host_current_move;
extern HostDepth* host_depth;
extern HostStatistics* host_statistics;
extern HostMemoryReport* host_memory_report;

constexpr int MAX_LINES = 64;
struct LineListEntry {
  std::int32_t move_count;
  HostMove moves[32];
  std::int32_t depth;
  std::int32_t score;
  std::int32_t seconds;
  std::int16_t host_value;
  std::int16_t host_kind;
};
extern LineListEntry line_list[MAX_LINES + 1];
extern int line_list_count;
extern int lines_wanted;
extern int lowest_shown_score, highest_shown_score;
extern std::int64_t search_start_ms;

void ClearLineList();
int SendSearchStart();
void SendIterationDepth(int depth);
void SendCurrentMove(board::Move move, int ordinal, int count);
void SendNodeStatistics(std::uint64_t nodes);
int SendMainLine(const board::Move* moves, int count, int score);
int SendLineList(const board::Move* moves, int count, int score, int depth);

// ---------------------------------------------------------------------------------------------
// Options.

constexpr int OPTION_COUNT = 5;
struct OptionStorage {
  HostOptionBlock block;
  HostOption options[OPTION_COUNT];
  char names[OPTION_COUNT][32];
};
extern OptionStorage option_storage;
extern int options_changed, options_applied;
extern int default_thread_count;
extern int recapture_extension_switch, futility_switch;

void InitializeOptionBlock();  // names, defaults and addresses (done once)
HostOptionBlock* GetOptionBlock();                 // Eng13
int TakeHostOptions(const HostOptionBlock* host);  // Eng14
void CopyOptionValues(HostOptionBlock* own, const HostOptionBlock* host);
void ApplyOptions();
void SetProcessorOption(int processors);

// ---------------------------------------------------------------------------------------------
// Memory sizing, initialisation and search start.

struct TableSizes {
  std::uint64_t trans_buckets;
  int trans_log2;
  std::uint64_t pawn_entries;
  int pawn_log2;
  int report_kb;
};
TableSizes ComputeTableSizes(std::uint32_t kb);

// 1 done; 0 when the search blocks could not be had (nothing is left allocated). Hash tables that
// cannot be had for the grant are made smaller, down to none; the table sizes say what was taken.
int SizeTablesAndInitialize(std::uint32_t kb);
int InitializeEngineForHost();
void ClearHistoryAndKillers();
int FreeEngineMemory();
void RunSearch(const HostSearchRequest* request);
// A request whose position or moves were refused is not searched; the host is sent a line without
// moves, so that it sees the request end.
void ReportRefusedRequest(const HostSearchRequest* request);

// ---------------------------------------------------------------------------------------------
// The lifecycle and the flags the host's threads share.

constexpr int PATH_BUFFER = 510;
extern char plugin_directory[PATH_BUFFER];
extern char plugin_file_name[PATH_BUFFER];
extern std::atomic<int> plugin_initialised;
// Eng4's answer: 1 once the search call has cleared the stop and ponder-hit flags and set up the
// request, until it returns.
extern std::atomic<int> plugin_searching;
// 1 for the whole search call: one search at a time, and what must not run beside one waits for it.
extern std::atomic<int> search_call_active;
extern std::atomic<int> stop_requested;
extern std::atomic<int> ponder_hit;
extern std::atomic<int> use_time_limit, infinite_mode;
extern int hash_cleared_after_search, tb_files_closed_after_search;
extern void* tb_cache_memory;
extern const char* settings_file_name;  // "Vastrel.ini"

// True while the search must stop: the host asked, or the search's own time checks ended it.
bool StopRequested();

// Takes the module path apart (library attach). Matches the engines folder without regard to case
// and keeps the path as it is.
void SplitModulePath(const char* path);
// The tablebase folder list and cache size in bytes from the settings file (defaults when missing).
// The size is 0 when the settings ask for more than this process can address: the cache stays off.
void ReadTablebaseSettings(char* list, std::size_t size, std::size_t* cache_bytes);

int EngineInitialize(HostAnalysis* analysis, HostCurrentMove* current, HostDepth* depth, HostStatistics* statistics,
                     HostMemoryReport* memory, std::uint32_t hash_kb);
int EngineShutdown();
void EngineStop();
void EngineSearch(const HostSearchRequest* request);
int EnginePonderHit();
void EngineAfterSearch();
void* EngineBitmap(int kind);

// ---------------------------------------------------------------------------------------------
// Search drivers.

extern const search::SearchHost plugin_search_host;
extern int running_workers;
// The search speed between searches: nps_average is the running mean of nps_last over the last
// NPS_AVERAGE_SPAN searches that made no table lookups (lookups slow a search down, so their speed
// says little about the next one). It stands in for nps_last when an iteration is too short to
// measure. Sizing starts both at 5000.
constexpr int NPS_AVERAGE_SPAN = 16;
extern std::int64_t nps_average;
extern int nps_average_samples;
// Folds nps_last into nps_average when the search made no table lookups.
void UpdateNpsAverage(std::uint64_t table_lookups);
// The plug-in's capture-search check, asked when a block's countdown runs out in the capture search:
// restarts the countdown and answers 0, or, when the host has asked to stop, sets stop_all_search,
// leaves the countdown run out and answers 1.
int CaptureStopCheck(search::SearchBlock* block);
// Stops a timed search (counted as stopped by time, as the node search's own check does) once its
// hard limit has passed; a no-op in the first two iterations, off the driver's thread and for
// searches without a time limit.
void StopAtHardTimeLimit();
// After an exception inside a search: the search stops, its workers leave and the searching flags
// are cleared, so that the next request starts afresh.
void AbandonSearch();
int DeepenSearch(int wtm);
int DeepenMultiLineSearch(int wtm);
void ReportRootMoveLine(search::SearchBlock* block, int score, int beta, int depth);

}  // namespace plugin
