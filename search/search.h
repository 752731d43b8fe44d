// The search: staged move ordering, the capture search, the recursive node search, the root move list
// and root search, iterative deepening, time allocation and checks, and pondering. The records and
// the transposition table have their own headers (search/records.h, search/trans.h).
//
// The console programs and the plug-in run this same search. What differs between them (polling of
// input, the variation display and reports, progress lines, option switches) goes through the one
// SearchHost below; the console's host is the default.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"
#include "eval/eval.h"  // the game and root state the search reads: move_number, draw_value, wtm_at_root
#include "search/records.h"

namespace search {

// ---------------------------------------------------------------------------------------------
// The host of a search: the few places where the console and the plug-in behave differently.
struct SearchHost {
  // Thread 0's periodic check inside the tree: look at pending input and handle it (it may set
  // stop_all_search). ply is the node's ply.
  void (*poll_input)(SearchBlock* block, int ply);
  // True when input waits to be read (pondering does not start then).
  int (*input_pending)();
  // A changed principal variation (kind 6) or the line at the end of an iteration (kind 5).
  void (*show_variation)(SearchBlock* block, int kind, int time_cs, int value, PvLine* pv, int wtm);
  // Search reports (kibitz, whisper, thinking lines): type as the console's report types.
  void (*search_report)(int type, int wtm, int depth, int value, std::uint64_t nodes, int flag, int egtb_hits,
                        int time_cs, const char* text);
  // A root move has been taken for searching (after noise_level nodes); index into the root list.
  void (*root_move_taken)(SearchBlock* block, int index);
  // The periodic progress line is due; elapsed_cs since the search start.
  void (*progress_line)(SearchBlock* block, std::int64_t elapsed_cs);
  // Pondering starts on the guessed move (its text): the console shows the hint and marks its report
  // text as not available.
  void (*ponder_started)(const char* hint);
  // Option switches of the node search.
  int recapture_extension_on;
  int futility_pruning_on;
};

// The host in use; the console's by default. A host that is swapped in must stay alive while set.
extern const SearchHost* search_host;

// ---------------------------------------------------------------------------------------------
// Seams to subsystems above or beside the search. Null: no book move, no table found.
// ChooseBookMove(block 0, wtm, keep_root_list) -> 1 when a book move stands in pv[1] of block 0.
extern int (*choose_book_move)(SearchBlock* block, int wtm, int keep_root_list);
// ProbeEndgameTable(block, ply, wtm, score) -> 1 found (score written), 0 not found.
extern int (*probe_endgame_table)(SearchBlock* block, int ply, int wtm, int* score);

// ---------------------------------------------------------------------------------------------
// Settings (depths in 1/60 ply).
extern int check_extension;      // 60
extern int onerep_extension;     // 45
extern int recapture_extension;  // 45
extern int pushpp_extension;     // 45
extern int mate_extension;       // 45
extern int smp_min_split_depth;  // 180
extern int max_threads;          // threads of the search including the main one; 0 or 1 = one
extern int draw_score;           // 1
extern int swindle_enabled;      // 1
extern int egtb_max_pieces;      // largest piece count the registered tables cover; 0 none
extern int depth_limit;          // iterations; 0 no limit
extern std::uint64_t node_limit; // 0 no limit
extern std::uint64_t noise_level;  // 100000
extern int trace_depth;
extern int announced_mate_score;

// Search state.
extern int current_iteration;
extern int root_lower_bound, root_upper_bound;
extern int root_best_score;
extern int last_iteration_value;
extern int last_search_value;  // the previous search's score, centre of a carried-over window
extern int egtb_probe_limit;
extern std::atomic<int> stop_all_search;
extern int time_stop_count;
extern int time_check_interval;  // 10000
extern int idle_threads;
extern int noise_exceeded;
extern int move_from_book;
extern int best_move_depth;
extern std::int64_t nps_last;  // 10000
extern int cpu_percent;
extern int split_count, split_stop_count, split_blocks_high_water;
extern std::int64_t busy_time_cs;
extern int predicted_count;

// Root.
extern int is_easy_move;
extern int swindle_position;
extern int tablebase_root_unconfirmed;
extern int search_only_move;  // > 0 only that move, < 0 all but the negated one
extern Move previous_search_first_move;
extern Move opponent_latest_move;
extern PvLine previous_search_pv;

// Modes that change the search's stop rules.
extern int book_search_active;
extern int analyze_mode;
extern int annotate_mode;

// Test suites: the solution moves of the running position; an iteration's answer is right when it is
// one of them (or, in avoid mode, none of them).
constexpr int MAX_TEST_SOLUTIONS = 16;
extern int test_suite_active;
extern Move test_solutions[MAX_TEST_SOLUTIONS];
extern int test_solution_count;
extern int test_avoid_mode;
extern int test_exit_count;
extern int test_right_iterations;  // consecutive iterations with the right answer

// Clocks and time control (hundredths of a second). engine_clock_cs and search_target_cs live in
// records.h beside the records, as the output routine reads them.
extern int opponent_clock_cs;
extern int control_moves, control_time_cs;
extern int later_control_moves, later_control_time_cs;
extern int moves_to_next_control;
extern int time_increment_cs;
extern int sudden_death;
extern int operator_time_cs;
extern int time_surplus_cs;
extern int usage_percent;
extern int fixed_search_time_cs;
extern int ponder_enabled;
extern int tournament_mode;
extern int moves_since_book;
extern int clock_kind;  // 1 elapsed time, 0 processor time of the calling thread
extern int search_hard_limit_cs;
extern std::int64_t search_start_cs, last_time_check_cs, next_progress_cs, search_end_cs, time_used_start_cs;

// Pondering and the game's flags.
extern Move ponder_move;
extern char hint_text[32];
extern int ponder_value;
extern int ponder_result;  // 1 the predicted move came, 2 other input, 0 nothing
extern int is_pondering, is_thinking, is_puzzling;
extern int force_mode;
extern int game_over;

// ---------------------------------------------------------------------------------------------
// Move ordering. Both selectors expect next_status[ply].phase = 1 and move_list_end[ply+1] =
// move_list_end[ply] before the first call; they set current_move[ply] and return its source (0 none).
int SelectNextMove(SearchBlock* block, int ply, int wtm);
int SelectCheckEvasion(SearchBlock* block, int ply, int wtm);
// Killers and history for a quiet move that cut off (or was best).
void RecordCutoffMove(SearchBlock* block, Move move, int depth, int ply, int wtm);

// The capture search and the node search (fail-soft; 0 while stopping).
int SearchCapturesOnly(SearchBlock* block, int alpha, int beta, int wtm, int ply);
int SearchNode(SearchBlock* block, int alpha, int beta, int wtm, int depth, int ply, int do_null, int recapture_flag);
// Draw by repetition or fifty moves for the position after a move made at ply 1.
int IsRepetitionOrFiftyMoveDraw(SearchBlock* block);

// Root.
void PrepareRootMoves(int wtm);
int SearchAtRoot(SearchBlock* block, int wtm, int depth);
void RecordNewRootBest(SearchBlock* block, int value, int beta);
int WidenRootBeta(int status);
int WidenRootAlpha(int status);

// Iterative deepening: the one entry to a search. The move is pv[0].moves[1] of block 0.
int DeepenSearch(int wtm, int search_type, int keep_root_list);

// Time.
std::int64_t ReadCentisecondClock(int kind);
void AllocateSearchTime(int kind);
int SearchTimeExpired(SearchBlock* block, int busy);
void UpdateClocksAfterMove(int time_used, int opponent);
// The console's progress lines (the default host's hooks).
void WriteProgressLine(SearchBlock* block, std::int64_t elapsed_cs);
void WriteRootMoveProgress(SearchBlock* block, int index);

// Pondering: 0 nothing done, 1 predicted move played, 2 search ended by itself, 3 other input.
int ThinkOnOpponentTime();

// Parallel search entry points used by the node and root search (the single build never calls them).
int OfferSplitPoint(SearchBlock* block);
int RootSplitAllowed();

// Puts the search's settings and state back to their start values (tests and "new" use it).
void ResetSearchState();

}  // namespace search
