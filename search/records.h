// The search's records: the per-thread SearchBlock with its per-ply stacks, the move-selection
// state, principal variations and root moves. Making moves and the evaluation work on these records,
// so this header sits below the rest of the search and depends only on the board's types.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"

#ifndef TALVEK_CPUS
#define TALVEK_CPUS 1
#endif

namespace search {

using board::Move;

// Search threads of this build (1 in talvek-single).
constexpr int CPUS = TALVEK_CPUS;

constexpr int MAXPLY = 64;          // the search never goes deeper than ply 63
constexpr int PLY_STATES = 67;      // ply + 1 and ply + 2 stay inside; 65 and 66 are scratch plies
constexpr int SCRATCH_PLY = 65;
constexpr int SCRATCH_PLY2 = 66;
constexpr int REPETITION_SLOTS = 256;
// The game part of the repetition list is kept below this many entries, so that a whole search line
// (up to MAXPLY positions) always fits behind it.
constexpr int REPETITION_GAME_LIMIT = REPETITION_SLOTS - MAXPLY - 2;
// No legal position has more than 218 moves; every ply gets room for a full list, plus the
// formatter's private 320 entries at the end.
constexpr int MOVES_PER_PLY = 220;
constexpr int FORMATTER_MOVES = 320;
constexpr int MOVE_BUFFER_SIZE = MAXPLY * MOVES_PER_PLY + FORMATTER_MOVES;
constexpr int BLOCKS_PER_THREAD = 32;

// One pawn-hash entry: the pawn key, the pawn score (White minus Black) and the pawn facts.
struct PawnEntry {
  std::uint64_t key;
  std::int16_t score;
  std::uint8_t black_pawn_files;
  std::uint8_t black_kside_defects;
  std::uint8_t black_qside_defects;
  std::uint8_t black_passer_files;
  std::uint8_t black_candidate_files;
  std::uint8_t white_pawn_files;
  std::uint8_t white_kside_defects;
  std::uint8_t white_qside_defects;
  std::uint8_t white_passer_files;
  std::uint8_t white_candidate_files;
  std::uint8_t protected_passers;
  std::uint8_t outside_passers;
  std::uint8_t open_files;
};

// Per-ply move-selection state.
struct NextStatus {
  int phase;
  int remaining;
  Move* cursor;
};

// A principal variation, built backwards: moves[p] is the move made at ply p.
struct PvLine {
  Move moves[65];
  std::uint8_t path_end_kind;  // 0 inside the search, 1 transposition hit, 2 endgame table
  std::uint8_t pathl;          // ply of the last move of the line
  std::uint8_t path_iteration;
};

// One root move and its status bits (0x80 taken, 0x40 large subtree, 0x08/0x10/0x20 fail-high steps,
// 0x01/0x02/0x04 fail-low steps).
struct RootListEntry {
  std::uint64_t nodes;
  Move move;
  std::uint8_t status;
};

struct SearchBlock {
  board::BoardState position;
  std::uint64_t saved_hash_key[PLY_STATES];
  std::uint64_t repetition_keys[REPETITION_SLOTS];
  std::uint64_t pawns_scratch;
  // A split's parent gathers its workers' counts as they finish; a host may read the running total
  // from another thread (ReadRunningNodeCount), so it is aligned for whole reads.
  alignas(8) std::uint64_t node_count;
  std::uint64_t saved_pawn_hash_key[PLY_STATES];
  PawnEntry pawn_entry_cache;
  board::PlyState ply_state[PLY_STATES];
  NextStatus next_status[65];
  PvLine pv[65];
  int repetition_count;
  Move current_move[65];
  Move table_move[64];
  Move* move_list_end[66];
  int time_check_countdown;
  std::uint32_t fail_highs;
  std::uint32_t first_move_fail_highs;
  std::uint32_t evaluations;
  std::uint32_t tb_probes;
  std::uint32_t tb_hits;
  std::uint32_t ext_check_count;
  std::uint32_t ext_recapture_count;
  std::uint32_t ext_pushpp_count;
  std::uint32_t ext_onerep_count;
  std::uint32_t ext_mate_count;
  Move killer_moves[65][2];
  std::uint32_t history_counters[2][4096];
  Move move_buffer[MOVE_BUFFER_SIZE];
  int move_scores[256];
  std::uint8_t ply_in_check[65];
  std::uint8_t move_source[65];
  int split_value;
  int white_king_defects, black_king_defects, white_tropism_square, black_tropism_square, endgame_kings;
  int root_move_index;
  int block_lock;
  int owner_thread;
  std::uint8_t halt;
  char root_move_text[16];
  char root_move_ordinal[19];
  SearchBlock* worker_blocks[CPUS];
  SearchBlock* parent_block;
  int active_workers;
  int split_alpha;
  int split_beta;
  int split_start_value;
  int split_wtm;
  int split_depth;
  int split_ply;
  int split_threat;
  int split_recapture;
  int in_use;
};

// The node count of a block that workers may be merging into while it is read. The merge stores it
// whole (under the block's lock); this reads it whole from any thread.
inline std::uint64_t ReadRunningNodeCount(SearchBlock* block) {
  return std::atomic_ref<std::uint64_t>(block->node_count).load(std::memory_order_relaxed);
}

// block_table[0] is the game position; thread t's pool is [1 + 32t] .. [32 + 32t].
constexpr int BLOCK_TABLE_SIZE = 1 + BLOCKS_PER_THREAD * CPUS;
extern SearchBlock* block_table[BLOCK_TABLE_SIZE];

// Allocates block 0 zero-filled on a 128-byte boundary with the documented start values, if it does
// not exist yet, and returns it. Lives for the whole run.
SearchBlock* AllocateGameBlock();

constexpr int MAX_ROOT_MOVES = 256;
extern RootListEntry root_move_list[MAX_ROOT_MOVES];
extern int root_move_count;

// Time of the current search and the engine's clock, in hundredths of a second; the output routine
// consults them to decide what is copied to the log.
extern int search_target_cs;
extern int engine_clock_cs;

}  // namespace search
