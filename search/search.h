// The search: staged move ordering, the capture search, the recursive node search, the root move list
// and root search, iterative deepening, time allocation and checks, and pondering. The records and
// the transposition table have their own headers (search/records.h, search/trans.h).
//
// The console programs and the plug-in run this same search. What differs between them (polling of
// input, the variation display and reports, progress lines, option switches) goes through the one
// SearchHost below; the console's host is the default.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "eval/eval.h"  // the game and root state the search reads: move_number, draw_value, wtm_at_root
#include "platform/platform.h"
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
  // Asked by the capture search when its block's countdown has run out: 1 when the search must end
  // now (the hook then has set stop_all_search). Null leaves every check to the node search, so a
  // long capture tree is only noticed at the next full-width node.
  int (*capture_stop_check)(SearchBlock* block) = nullptr;
};

// The host in use: a quiet one (no input, no reports) until a program installs its own. A host that is
// swapped in must stay alive while set.
extern const SearchHost quiet_search_host;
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
// The game's move number at the root of the running search, taken when it starts: the lines that
// the search threads print are numbered from it, while a command run during the search may change
// (or, as it runs, lower) the game's own number.
extern int root_move_number;
extern int root_lower_bound, root_upper_bound;
extern int root_best_score;
extern int last_iteration_value;
extern int last_search_value;  // the previous search's score, centre of a carried-over window
extern int egtb_probe_limit;
extern std::atomic<int> stop_all_search;
extern int time_stop_count;
extern int time_check_interval;  // 10000
extern std::atomic<int> idle_threads;  // threads waiting in the idle loop (read without a lock)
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
extern std::int64_t search_start_cs, next_progress_cs, search_end_cs, time_used_start_cs;
// Written by the thread that takes a root move or finds a new best one, and by the "." answer.
extern std::atomic<std::int64_t> last_time_check_cs;

// Pondering and the game's flags.
extern Move ponder_move;
extern char hint_text[32];
extern int ponder_value;
extern int ponder_result;  // 1 the predicted move came, 2 other input, 0 nothing
// is_pondering is read by every search thread's time check and turned off by a ponder hit that the
// plug-in's host sends while the search runs.
extern std::atomic<int> is_pondering;
extern int is_thinking, is_puzzling;
// While a ponder search runs the guessed move is on the board, and the move number has been raised
// when the guess was Black's: 1 then, so that input sees the number of the game's move, else 0.
extern int move_number_ahead;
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

// ---------------------------------------------------------------------------------------------
// Parallel search (talvek-mp; the single build never starts a thread, offers a split or takes a lock).

// A block's halt flag is set by other threads while its owner searches: always read it through here.
inline bool BlockHalted(SearchBlock* block) {
  return std::atomic_ref<std::uint8_t>(block->halt).load(std::memory_order_relaxed) != 0;
}

// The caller has filled the block's split fields. 1 when the node was split and all its moves have
// been searched by the group (the result is in split_value), 0 when nothing was split.
int OfferSplitPoint(SearchBlock* block);
int RootSplitAllowed();
// The stop test that thread 0 runs inside the tree: the root list and the root result may be changed
// by workers at a split root meanwhile, so it reads them under the root block's lock.
int ThreadZeroStopTest(SearchBlock* block);
// Chooses the next root move of the block (the root block at a split root: call it under its lock);
// its index in the root list, or -1 when none is left. The move's text is worked out on the board of
// `mover` (the block by default): at a split root, the worker's own copy of the root position, since
// the root block's board is thread 0's, which reads moves on it while it waits.
int ChooseRootMove(SearchBlock* block, SearchBlock* mover = nullptr);

// Work slots: per thread the block it works on, null when idle, kThreadLeave when it must leave.
inline SearchBlock* const kThreadLeave = reinterpret_cast<SearchBlock*>(~std::uintptr_t{0});
extern std::atomic<SearchBlock*> thread_task[CPUS];
// Per thread the split point it waits on while its own helpers finish, null when it is simply idle.
// Such a thread only helps below its own split point: work taken elsewhere could hold it long after
// its helpers are done, while the node above waits for it.
extern std::atomic<SearchBlock*> thread_waiting_at[CPUS];
// Whether thread t may be handed work at a split of `block`: it is idle, and not waiting on a split
// point that `block` does not descend from.
bool ThreadMayHelpAt(int t, SearchBlock* block);
extern int threads_started;           // worker threads started since the last "new"
extern std::atomic<int> threads_ready;  // threads whose block pools exist (thread 0 included)
extern std::atomic<int> threads_quit;   // "quit"/"end": every idle thread leaves
extern int smp_group_size;              // most threads on one split point, the splitting one included (4)
extern int smp_split_at_root;           // 1: the root may be split
// Spin locks: an int taken by exchanging 1 into it, released by storing 0.
extern int smp_lock, output_lock, root_result_lock;
void AcquireSpinLock(int* lock);
void ReleaseSpinLock(int* lock);
// Holds output_lock for a scope in the multi-threaded build, so that the lines which several search
// threads print do not run into each other; the single-thread build takes no lock.
class OutputLockHolder {
 public:
  OutputLockHolder() {
    if constexpr (CPUS > 1) AcquireSpinLock(&output_lock);
  }
  ~OutputLockHolder() {
    if constexpr (CPUS > 1) ReleaseSpinLock(&output_lock);
  }
  OutputLockHolder(const OutputLockHolder&) = delete;
  OutputLockHolder& operator=(const OutputLockHolder&) = delete;
};

SearchBlock* ClaimSplitBlock(SearchBlock* parent, int t);
int WorkerIdleLoop(int t, SearchBlock* watched);
// Marks worker t as not working, for its busy time ("cpu=" after a search); done as a thread starts.
void ResetWorkerBusyClock(int t);
int SearchSplitPointMoves(SearchBlock* block, int alpha, int beta, int start_value, int wtm, int depth, int ply,
                          int threat, int recapture);
void MergeWorkerResult(SearchBlock* parent, SearchBlock* block, int value);
void HaltWorkerBlocks(SearchBlock* block);
void PrintSplitTree(SearchBlock* block, int ply, int indent, int last_ply);

// Threads' life. The deepening driver starts the threads the search needs; "new" and a smaller
// thread count end the surplus ones and wait until they have left, so that a slot never has two threads.
int LaunchSearchThread(int t);
int WorkerThreadMain(int t);
void StartSearchThreads();
void TerminateWorkerThreads();  // every worker leaves and is joined; threads_started = 0
void EndAllThreads();           // threads_quit, then every worker is joined (program end)
// Program end requested from inside a running search, on thread 0: the search is stopped and the
// workers are given a moment to leave the tree, but none is joined, since a worker may be waiting
// at its own split point for thread 0's share. Returns once no worker searches any more.
void SettleThreadsForExitInsideSearch();
int RunningWorkerCount();
// True when no worker holds a task and no pool block is in use (between searches).
bool AllWorkersIdle();
// During a search idle workers spin on their slot; between searches they rest in the operating
// system, so that they take no processor from the opponent or the host. StartSearchThreads marks a
// search as running and wakes them, RestWorkerThreads (at the end of a search) lets them rest.
extern std::atomic<int> workers_searching;  // 1 while a search may hand work to the workers
extern std::atomic<int> resting_workers;    // workers now resting (for tests)
extern std::atomic<unsigned> worker_wakeups;  // times resting workers were woken (for tests)
void RestWorkerThreads();
void WakeRestingWorkers();
// Worker t, between searches: sleeps until a search starts, a task arrives, or the thread must leave.
void RestUntilWoken(int t);

// The settings commands (each prints its answer; the caller refuses or restarts while searching).
void SetMaxThreads(int n);
void SetSmpGroupSize(int n);
void SetSmpMinSplitDepth(int plies);
void SetSmpSplitAtRoot(int n);

// ---------------------------------------------------------------------------------------------
// Thread memory and NUMA placement.
extern int numa_initialised;
extern int numa_enabled;
extern int numa_highest_node;
extern int numa_next_node;
extern platform::CpuSet node_cpu_masks[platform::kMaxNumaNodes];
extern const char* numa_sysfs_root;   // where the layout is read; tests point it at a fake tree
extern int (*numa_current_cpu)();     // the main thread's processor, -1 unknown
void DetectNumaTopology();
void ResetNumaTopology();  // forget the discovery (tests)
// Takes the discovery as done without looking or printing: no thread or memory is placed on a node
// (the plug-in, which must not write to its host's output, places nothing).
void UseNoNumaPlacement();
int NodeOfThread(int t);
void* AllocateNodeLocalBlock(int t);
void AllocateThreadBlocks(int t);
// A zeroed region of size bytes, spread page by page over the nodes of count threads; null when it
// cannot be had (the caller goes on without the table). Give it back with ReleaseLargeBlock.
void* AllocateInterleaved(std::size_t size, int count);
void ReleaseLargeBlock(void* address);

// Puts the search's settings and state back to their start values (tests and "new" use it).
void ResetSearchState();

}  // namespace search
