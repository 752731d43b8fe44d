// Split points: a node whose first move has been searched is handed to idle threads, each in a copy
// of the node's search state taken from its own pool; all of them take the remaining moves from the
// node's shared move-selection state under the node's lock, and the results are merged back. A
// cut-off found by one worker halts its siblings and everything below them.
//
// Locks are always taken in one order: smp_lock, then a split node's block_lock, then the locks of its
// workers' blocks (parent first), root_result_lock and output_lock last.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "output/output.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/detail.h"
#include "search/search.h"

namespace search {

using namespace detail;

namespace {

using board::Captured;
using board::Piece;
using board::Promote;
using board::To;

// Set by thread 0 at a split root when the stop test said that no further root move may be started;
// the other workers of the root read it before they take a move.
std::atomic<int> root_moves_closed{0};

inline int ActiveWorkers(SearchBlock* block) {
  return std::atomic_ref<int>(block->active_workers).load(std::memory_order_acquire);
}
inline void SetActiveWorkers(SearchBlock* block, int n) {
  std::atomic_ref<int>(block->active_workers).store(n, std::memory_order_release);
}
inline void SetHalt(SearchBlock* block) {
  std::atomic_ref<std::uint8_t>(block->halt).store(1, std::memory_order_relaxed);
}

// The root entry of a move. The list may have been reordered since the move was taken, so entries are
// found by move, never by a remembered index. Under the root block's lock.
RootListEntry* RootEntryOf(Move move) {
  for (int i = 0; i < root_move_count; i++)
    if (root_move_list[i].move == move) return &root_move_list[i];
  return nullptr;
}

int CountPoolBlocksInUse() {
  int used = 0;
  for (int i = 1; i < BLOCK_TABLE_SIZE; i++)
    if (block_table[i] && block_table[i]->in_use) used++;
  return used;
}

// Thread 0's clock and input while it has nothing to do at its own split point.
void PollWhileWaiting(SearchBlock* watched) {
  search_host->poll_input(watched, watched->split_ply);
  if (stop_all_search.load(std::memory_order_relaxed)) return;
  SearchBlock* root = block_table[0];
  // The watched block's counters grow at every merge; its lock keeps the reading whole.
  AcquireSpinLock(&root->block_lock);
  if (watched != root) AcquireSpinLock(&watched->block_lock);
  const int expired = SearchTimeExpired(watched, 0);
  if (watched != root) ReleaseSpinLock(&watched->block_lock);
  ReleaseSpinLock(&root->block_lock);
  if (expired) {
    time_stop_count++;
    stop_all_search = 1;
  }
}

// Moves of a split root: the stop test (thread 0 only) and the choice of the next root move, under the
// root block's lock. Returns the move source (11) or 0 when no move may be taken.
int ChooseSplitRootMove(SearchBlock* parent, SearchBlock* block) {
  if (block->owner_thread == 0) {
    time_stop_count += SearchTimeExpired(parent, 1);
    if (time_stop_count) root_moves_closed.store(1, std::memory_order_relaxed);
  }
  if (root_moves_closed.load(std::memory_order_relaxed) || stop_all_search.load(std::memory_order_relaxed)) return 0;
  const int index = ChooseRootMove(parent, block);
  if (index < 0) return 0;
  block->root_move_index = index;
  std::memcpy(block->root_move_text, parent->root_move_text, sizeof block->root_move_text);
  std::memcpy(block->root_move_ordinal, parent->root_move_ordinal, sizeof block->root_move_ordinal);
  return 11;
}

}  // namespace

std::atomic<SearchBlock*> thread_waiting_at[CPUS];

bool ThreadMayHelpAt(int t, SearchBlock* block) {
  if (thread_task[t].load(std::memory_order_relaxed) != nullptr) return false;
  SearchBlock* watched = thread_waiting_at[t].load(std::memory_order_relaxed);
  if (!watched) return true;
  for (SearchBlock* b = block; b && b != kThreadLeave; b = b->parent_block)
    if (b == watched) return true;
  return false;
}

int smp_lock = 0;
int output_lock = 0;
int root_result_lock = 0;

void AcquireSpinLock(int* lock) {
  std::atomic_ref<int> word(*lock);
  while (word.exchange(1, std::memory_order_acquire) != 0) {
    while (word.load(std::memory_order_relaxed) != 0) platform::CpuPause();
  }
}

void ReleaseSpinLock(int* lock) { std::atomic_ref<int>(*lock).store(0, std::memory_order_release); }

int ThreadZeroStopTest(SearchBlock* block) {
  if (max_threads < 2) return SearchTimeExpired(block, 0);
  SearchBlock* root = block_table[0];
  AcquireSpinLock(&root->block_lock);
  const int expired = SearchTimeExpired(block, 0);
  ReleaseSpinLock(&root->block_lock);
  return expired;
}

int RootSplitAllowed() {
  if (!smp_split_at_root) return 0;
  for (int i = 0; i < root_move_count; i++) {
    const RootListEntry& entry = root_move_list[i];
    if (entry.status & 0x80) continue;
    if (entry.status & 0x40) return 0;
    if (root_best_score < last_iteration_value - 33 && i <= root_move_count / 3) return 0;
    return 1;
  }
  return 0;  // every root move is taken: nothing to share
}

SearchBlock* ClaimSplitBlock(SearchBlock* parent, int t) {
  SearchBlock* copy = nullptr;
  for (int i = 1 + BLOCKS_PER_THREAD * t; i <= BLOCKS_PER_THREAD * (t + 1); i++) {
    if (block_table[i] && !block_table[i]->in_use) {
      copy = block_table[i];
      break;
    }
  }
  // Every pool may lend a block when the thread's own are all in use.
  for (int i = 1; !copy && i < BLOCK_TABLE_SIZE; i++)
    if (block_table[i] && !block_table[i]->in_use) copy = block_table[i];
  if (!copy) {
    output::PrintFiltered(0x80, "ERROR.  no SMP block can be allocated\n");
    return nullptr;
  }
  copy->in_use = 1;
  const int used = CountPoolBlocksInUse();
  if (used > split_blocks_high_water) split_blocks_high_water = used;

  const int p = parent->split_ply;
  std::atomic_ref<std::uint8_t>(copy->halt).store(0, std::memory_order_relaxed);
  for (int i = 0; i < CPUS; i++) copy->worker_blocks[i] = nullptr;
  copy->position = parent->position;
  copy->pv[p - 1] = parent->pv[p - 1];
  copy->pv[p] = parent->pv[p];
  copy->next_status[p] = parent->next_status[p];
  copy->saved_hash_key[p] = parent->saved_hash_key[p];
  copy->saved_pawn_hash_key[p] = parent->saved_pawn_hash_key[p];
  copy->repetition_count = parent->repetition_count;
  std::memcpy(copy->repetition_keys, parent->repetition_keys, sizeof copy->repetition_keys);
  copy->table_move[p] = parent->table_move[p];
  copy->move_list_end[p] = copy->move_buffer;
  copy->move_list_end[p + 1] = copy->move_buffer;
  for (int i = 0; i <= p + 1; i++) {
    copy->ply_state[i] = parent->ply_state[i];
    copy->current_move[i] = parent->current_move[i];
    copy->ply_in_check[i] = parent->ply_in_check[i];
    copy->move_source[i] = parent->move_source[i];
  }
  std::memcpy(copy->killer_moves, parent->killer_moves, sizeof copy->killer_moves);
  std::memcpy(copy->history_counters, parent->history_counters, sizeof copy->history_counters);
  copy->split_alpha = parent->split_alpha;
  copy->split_beta = parent->split_beta;
  copy->split_start_value = parent->split_start_value;
  copy->split_wtm = parent->split_wtm;
  copy->split_depth = parent->split_depth;
  copy->split_ply = parent->split_ply;
  copy->split_threat = parent->split_threat;
  copy->split_recapture = parent->split_recapture;
  copy->node_count = 0;
  copy->fail_highs = copy->first_move_fail_highs = copy->evaluations = 0;
  copy->tb_probes = copy->tb_hits = 0;
  copy->ext_check_count = copy->ext_recapture_count = copy->ext_pushpp_count = 0;
  copy->ext_onerep_count = copy->ext_mate_count = 0;
  copy->split_value = 0;
  SetActiveWorkers(copy, 0);
  const int countdown = time_check_interval / (max_threads > 1 ? max_threads : 1);
  copy->time_check_countdown = parent->time_check_countdown < countdown ? parent->time_check_countdown : countdown;
  std::memcpy(copy->root_move_text, parent->root_move_text, sizeof copy->root_move_text);
  std::memcpy(copy->root_move_ordinal, parent->root_move_ordinal, sizeof copy->root_move_ordinal);
  copy->root_move_index = parent->root_move_index;
  return copy;
}

int OfferSplitPoint(SearchBlock* block) {
  const int owner = block->owner_thread;
  const int threads = max_threads < CPUS ? max_threads : CPUS;
  // A look without the lock first: a waiting owner that may not help here must not make every node
  // of the other threads queue up on smp_lock.
  auto helpers = [&] {
    int idle = 0;
    for (int t = 0; t < threads; t++)
      if (t != owner && ThreadMayHelpAt(t, block)) idle++;
    return idle;
  };
  if (!helpers()) return 0;
  AcquireSpinLock(&smp_lock);
  if (!helpers() || BlockHalted(block)) {
    ReleaseSpinLock(&smp_lock);
    return 0;
  }
  for (int t = 0; t < CPUS; t++) block->worker_blocks[t] = nullptr;
  int copies = 0;
  // The owner takes its own copy first, so that it always works on its own split.
  SearchBlock* own = ClaimSplitBlock(block, owner);
  if (own) {
    own->owner_thread = owner;
    own->parent_block = block;
    block->worker_blocks[owner] = own;
    copies = 1;
    for (int t = 0; t < threads && copies < smp_group_size; t++) {
      if (t == owner || !ThreadMayHelpAt(t, block)) continue;
      SearchBlock* copy = ClaimSplitBlock(block, t);
      if (!copy) continue;
      copy->owner_thread = t;
      copy->parent_block = block;
      block->worker_blocks[t] = copy;
      copies++;
    }
  }
  if (copies < 2) {
    // Nobody would help: searching on alone in the node itself is cheaper than a split.
    if (own) own->in_use = 0;
    block->worker_blocks[owner] = nullptr;
    ReleaseSpinLock(&smp_lock);
    return 0;
  }
  split_count++;
  block->split_value = block->split_start_value;
  SetActiveWorkers(block, copies);
  if (block->split_ply == 1) root_moves_closed.store(0, std::memory_order_relaxed);
  for (int t = 0; t < CPUS; t++)
    if (block->worker_blocks[t]) thread_task[t].store(block->worker_blocks[t], std::memory_order_seq_cst);
  ReleaseSpinLock(&smp_lock);
  // A split outside a driver's search (one that never marked it) must not wait on sleeping helpers.
  if (resting_workers.load(std::memory_order_seq_cst)) WakeRestingWorkers();
  WorkerIdleLoop(owner, block);
  return 1;
}

namespace {
// A worker's processor time when it last started working, -1 while it is idle. A worker that waits
// on its own split point enters the idle loop from inside a task: its time so far is added then, and
// counting starts again when it takes its next task or goes back to its own.
constexpr std::int64_t kNotWorking = -1;
std::int64_t work_start_cs[CPUS > 1 ? CPUS : 2] = {};

// Under smp_lock. Thread 0's own time is counted by the deepening driver.
void AddWorkerBusyTime(int t) {
  if (t == 0 || work_start_cs[t] == kNotWorking) return;
  busy_time_cs += ReadCentisecondClock(0) - work_start_cs[t];
  work_start_cs[t] = kNotWorking;
}
}  // namespace

void ResetWorkerBusyClock(int t) {
  if (t > 0 && t < CPUS) work_start_cs[t] = kNotWorking;
}

int WorkerIdleLoop(int t, SearchBlock* watched) {
  for (;;) {
    // 1. Idle.
    AcquireSpinLock(&smp_lock);
    AddWorkerBusyTime(t);
    idle_threads.fetch_add(1, std::memory_order_relaxed);
    thread_waiting_at[t].store(watched, std::memory_order_relaxed);
    ReleaseSpinLock(&smp_lock);
    // 2. Spin until there is work, the program ends, or the watched split point is finished.
    unsigned spins = 0;
    for (;;) {
      if (thread_task[t].load(std::memory_order_acquire) != nullptr) break;
      // A thread waiting on its own split point stays until the split is finished, even at the end.
      if (!watched && threads_quit.load(std::memory_order_relaxed)) break;
      if (watched && ActiveWorkers(watched) == 0) break;
      if (!watched && t != 0 && !workers_searching.load(std::memory_order_seq_cst)) {
        RestUntilWoken(t);
        continue;
      }
      platform::CpuPause();
      // Thread 0 keeps its eye on the clock and the input while it waits.
      if (t == 0 && watched && (++spins & 0xfff) == 0) PollWhileWaiting(watched);
    }
    // 3.
    if (threads_quit.load(std::memory_order_relaxed) && !watched) return 0;
    // 4.
    AcquireSpinLock(&smp_lock);
    if (thread_task[t].load(std::memory_order_relaxed) == nullptr) thread_task[t].store(watched, std::memory_order_relaxed);
    idle_threads.fetch_sub(1, std::memory_order_relaxed);
    thread_waiting_at[t].store(nullptr, std::memory_order_relaxed);
    SearchBlock* task = thread_task[t].load(std::memory_order_relaxed);
    if (t != 0) work_start_cs[t] = ReadCentisecondClock(0);
    ReleaseSpinLock(&smp_lock);
    // 5.
    if (task == watched && watched) return 0;
    // 6.
    if (task == kThreadLeave || (threads_quit.load(std::memory_order_relaxed) && !watched)) {
      OutputLockHolder output_held;
      output::PrintFiltered(0x80, "thread %d exiting\n", t);
      return 0;
    }
    // 7.
    const int value = SearchSplitPointMoves(task, task->split_alpha, task->split_beta, task->split_start_value,
                                            task->split_wtm, task->split_depth, task->split_ply, task->split_threat,
                                            task->split_recapture);
    // 8.
    SearchBlock* parent = task->parent_block;
    AcquireSpinLock(&smp_lock);
    AcquireSpinLock(&parent->block_lock);
    MergeWorkerResult(parent, task, value);
    parent->worker_blocks[t] = nullptr;
    thread_task[t].store(nullptr, std::memory_order_relaxed);
    // Counted before the split learns that this worker is done: once every worker is, the driver
    // reads the total.
    AddWorkerBusyTime(t);
    SetActiveWorkers(parent, ActiveWorkers(parent) - 1);
    ReleaseSpinLock(&parent->block_lock);
    ReleaseSpinLock(&smp_lock);
  }
}

int SearchSplitPointMoves(SearchBlock* block, int alpha, int beta, int start_value, int wtm, int depth, int ply,
                          int threat, int recapture) {
  SearchBlock* parent = block->parent_block;
  board::BoardState& p = block->position;
  const int recapture_on = search_host->recapture_extension_on;
  const int futility_on = search_host->futility_pruning_on;
  const int in_check = block->ply_in_check[ply];
  // alpha is the window's lower bound: raised by whichever worker of the node improves it, so that
  // every worker searches its next move against the best value found so far. best is what this
  // worker's own moves reached; only that is merged, together with its own line.
  int best = alpha;
  for (;;) {
    // 1-2. The next move from the node's shared state, and the node's best value so far.
    AcquireSpinLock(&parent->block_lock);
    if (parent->split_alpha > alpha) alpha = parent->split_alpha;
    int source;
    if (ply == 1)
      source = ChooseSplitRootMove(parent, block);
    else
      source = in_check ? SelectCheckEvasion(parent, ply, wtm) : SelectNextMove(parent, ply, wtm);
    block->move_source[ply] = static_cast<std::uint8_t>(source);
    block->current_move[ply] = parent->current_move[ply];
    ReleaseSpinLock(&parent->block_lock);
    if (!source) break;
    const Move move = block->current_move[ply];

    // 3. Make the move; an illegal one is simply skipped.
    board::ApplyMove(move, block, ply, wtm);
    if (!in_check && board::KingInCheck(block, wtm)) {
      board::RetractMove(move, block, ply, wtm);
      continue;
    }
    const std::uint64_t nodes_before = block->node_count;

    // 4. Extensions as for a later move of the node (the root has its own, capped at one ply).
    int e = 0;
    const int gives_check = board::KingInCheck(block, wtm ^ 1);
    block->ply_in_check[ply + 1] = static_cast<std::uint8_t>(gives_check);
    int r = 0;
    int futile = 0;
    if (ply == 1) {
      if (gives_check) {
        block->ext_check_count++;
        e += check_extension;
      }
      if (Piece(move) == board::PAWN) {
        const int rank = board::RankOf(To(move));
        if (rank == 1 || rank == 6) {
          e += pushpp_extension;
          block->ext_pushpp_count++;
        }
      }
      if (e > 60) e = 60;
    } else {
      const Move previous = block->current_move[ply - 1];
      if (threat) {
        e = mate_extension;
        block->ext_mate_count++;
      }
      if (gives_check) {
        block->ext_check_count++;
        e += check_extension;
      }
      if (e == 0 && recapture_on && ply >= 2 && Captured(previous) && To(move) == To(previous) &&
          (kValue[Captured(previous)] == kValue[Captured(move)] || Promote(previous)) && !recapture) {
        e = recapture_extension;
        r = 1;
        block->ext_recapture_count++;
      }
      if (Piece(move) == board::PAWN) {
        const int rank = board::RankOf(To(move));
        if (rank == 1 || rank == 6) {
          e += pushpp_extension;
          block->ext_pushpp_count++;
        }
      }
      if (e == 0 && futility_on && ply >= 5 && std::abs(alpha) < 32268 && !in_check) {
        const int material = wtm ? p.material_evaluation : -p.material_evaluation;
        if (depth < 180) {
          if (material + eval::bishop_value + 1 <= alpha) futile = 1;
        } else if (depth < 300) {
          if (material + eval::queen_value + 1 <= alpha) e = -60;
        }
      }
      if (e > 0) e = ScaleExtension(e, ply);
    }
    const int d = depth + e - 60;
    int value;
    if (futile || (d < 60 && !gives_check))
      value = -SearchCapturesOnly(block, -alpha - 1, -alpha, wtm ^ 1, ply + 1);
    else
      value = -SearchNode(block, -alpha - 1, -alpha, wtm ^ 1, d, ply + 1, 1, r);
    if (!Stopping(block) && value > alpha && value < beta) {
      // Another worker may have raised the node's alpha while this move was searched. A fail-high
      // over the old bound says nothing about the new one: test the move against the new bound with
      // a null window first, rather than searching it with a full window from a stale alpha.
      AcquireSpinLock(&parent->block_lock);
      const int shared = parent->split_alpha;
      ReleaseSpinLock(&parent->block_lock);
      if (shared > alpha) {
        alpha = shared;
        if (value <= alpha && alpha < beta) {
          if (futile || (d < 60 && !gives_check))
            value = -SearchCapturesOnly(block, -alpha - 1, -alpha, wtm ^ 1, ply + 1);
          else
            value = -SearchNode(block, -alpha - 1, -alpha, wtm ^ 1, d, ply + 1, 1, r);
        }
      }
    }
    if (!Stopping(block) && value > alpha && value < beta) {
      if (d < 60 && !gives_check)
        value = -SearchCapturesOnly(block, -beta, -alpha, wtm ^ 1, ply + 1);
      else
        value = -SearchNode(block, -beta, -alpha, wtm ^ 1, d, ply + 1, 1, r);
    }

    // 5.
    if (Stopping(block)) {
      board::RetractMove(move, block, ply, wtm);
      break;
    }
    // 6-7.
    if (ply == 1) {
      AcquireSpinLock(&parent->block_lock);
      if (RootListEntry* entry = RootEntryOf(move)) entry->nodes = block->node_count - nodes_before;
      if (value > alpha) {
        // The root block's lock stays held: the list is reordered, and other workers scan it.
        AcquireSpinLock(&root_result_lock);
        if (value > root_best_score) {
          RecordNewRootBest(block, value, beta);
          root_best_score = value;
        }
        ReleaseSpinLock(&root_result_lock);
      }
      ReleaseSpinLock(&parent->block_lock);
    }
    if (value > alpha) {
      alpha = best = value;
      if (value >= beta) {
        // The move that cut off leads the merged line, so that the node credits it (and not the
        // last move any worker took) in the history, the killers and the table.
        block->pv[ply].moves[ply] = move;
        board::RetractMove(move, block, ply, wtm);
        AcquireSpinLock(&smp_lock);
        split_stop_count++;
        AcquireSpinLock(&parent->block_lock);
        if (!BlockHalted(block)) {
          for (int t = 0; t < CPUS; t++)
            if (t != block->owner_thread && parent->worker_blocks[t]) HaltWorkerBlocks(parent->worker_blocks[t]);
        }
        ReleaseSpinLock(&parent->block_lock);
        ReleaseSpinLock(&smp_lock);
        break;
      }
      AcquireSpinLock(&parent->block_lock);
      if (value > parent->split_alpha) parent->split_alpha = value;
      ReleaseSpinLock(&parent->block_lock);
    }
    board::RetractMove(move, block, ply, wtm);
  }
  // 8. A root move cut short by a halt is given back so that it is searched again.
  if (ply == 1 && BlockHalted(block) && block->move_source[1]) {
    AcquireSpinLock(&parent->block_lock);
    if (RootListEntry* entry = RootEntryOf(block->current_move[1])) entry->status &= static_cast<std::uint8_t>(~0x80);
    ReleaseSpinLock(&parent->block_lock);
  }
  (void)start_value;
  return best;
}

void MergeWorkerResult(SearchBlock* parent, SearchBlock* block, int value) {
  if (block->node_count && !BlockHalted(block) && value > parent->split_value) {
    const int p = parent->split_ply;
    parent->pv[p] = block->pv[p];
    parent->split_value = value;
    std::memcpy(parent->killer_moves, block->killer_moves, sizeof parent->killer_moves);
    std::memcpy(parent->history_counters, block->history_counters, sizeof parent->history_counters);
  }
  std::atomic_ref<std::uint64_t>(parent->node_count).store(parent->node_count + block->node_count,
                                                        std::memory_order_relaxed);
  parent->fail_highs += block->fail_highs;
  parent->first_move_fail_highs += block->first_move_fail_highs;
  parent->evaluations += block->evaluations;
  parent->tb_probes += block->tb_probes;
  parent->tb_hits += block->tb_hits;
  parent->ext_check_count += block->ext_check_count;
  parent->ext_recapture_count += block->ext_recapture_count;
  parent->ext_pushpp_count += block->ext_pushpp_count;
  parent->ext_onerep_count += block->ext_onerep_count;
  parent->ext_mate_count += block->ext_mate_count;
  block->in_use = 0;
}

void HaltWorkerBlocks(SearchBlock* block) {
  AcquireSpinLock(&block->block_lock);
  SetHalt(block);
  for (int t = 0; t < CPUS; t++)
    if (block->worker_blocks[t]) HaltWorkerBlocks(block->worker_blocks[t]);
  ReleaseSpinLock(&block->block_lock);
}

void PrintSplitTree(SearchBlock* block, int ply, int indent, int last_ply) {
  std::string line;
  char piece[64];
  int first = ply;
  if (ply == 1) {
    int untaken = 0;
    for (int i = 0; i < root_move_count; i++)
      if (!(root_move_list[i].status & 0x80)) untaken++;
    std::snprintf(piece, sizeof piece, "%d:%d/%d  ", 1, untaken, root_move_count);
    line += piece;
    first = 2;
  } else {
    if (indent > 6) line.append(static_cast<std::size_t>(indent - 6), ' ');
    std::snprintf(piece, sizeof piece, "[p%2d] ", block->owner_thread);
    line += piece;
  }
  int workers = 0;
  for (int t = 0; t < CPUS; t++)
    if (block->worker_blocks[t]) workers++;
  const int stop = ply == 1 ? last_ply : (ply > 2 ? ply : 2);
  int child_indent = indent;
  for (int q = first; q <= stop && q < MAXPLY; q++) {
    Move* start = block->move_list_end[q];
    Move* end = block->move_list_end[q + 1];
    int length = 0, left = 0;
    if (start && end && end >= start && end - start <= MOVES_PER_PLY) {
      length = static_cast<int>(end - start);
      for (Move* m = start; m < end; m++)
        if (*m) left++;
    }
    std::snprintf(piece, sizeof piece, "%d:%d/%d  ", q, left, length);
    line += piece;
    if (q == block->split_ply && workers > 1) {
      child_indent = static_cast<int>(line.size());
      break;
    }
    if (q % 8 == 0) {
      std::printf("%s\n", line.c_str());
      line.clear();
    }
  }
  std::printf("%s\n", line.c_str());
  if (workers > 1) {
    for (int t = 0; t < CPUS; t++)
      if (block->worker_blocks[t]) PrintSplitTree(block->worker_blocks[t], block->split_ply + 1, child_indent, last_ply);
  }
  std::fflush(stdout);
}

}  // namespace search
