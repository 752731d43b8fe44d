// The parallel search of the four-thread build: the same answers as one thread, the game block and
// the workers left as they were after every search, threads that come and go with the thread count,
// the split-point bookkeeping, and thread placement on a fake two-node machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "output/output.h"
#include "platform/platform.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/search_support.h"

namespace {

using searchsupport::PrepareSearch;
using searchsupport::San;
using searchsupport::SearchToDepth;

// Waits (bounded) until every running worker sits in its idle loop again.
bool WorkersSettle() {
  // Polls instead of blocking, and gives up after a fixed number of spins, so a worker that never
  // comes back fails the calling test rather than hanging it. The counter and the per-worker check
  // must agree in the same pass.
  for (long spin = 0; spin < 400000000L; spin++) {
    if (search::idle_threads.load() == search::RunningWorkerCount() && search::AllWorkersIdle()) return true;
    platform::CpuPause();
  }
  return false;
}

struct SearchResult {
  std::string move;
  int value;
};

// The side to move is read before the search and used both to start it and to print the move. The
// move itself comes from the first entry of the game block's principal variation, so San needs the
// block back in its starting position.
SearchResult Search(const std::string& fen, int threads, int depth) {
  search::SearchBlock* block = PrepareSearch(fen);
  search::max_threads = threads;
  search::smp_min_split_depth = 120;  // split often, so that the parallel paths are exercised
  const int wtm = board::wtm;
  const int value = SearchToDepth(wtm, depth);
  return {San(block, block->pv[0].moves[1], wtm), value};
}

class ParallelSearch : public ::testing::Test {
 protected:
  // These settings are globals that the tests overwrite directly or through the smp commands, so
  // each one is put back here. Otherwise a low split depth or a group size of 2 would leak into
  // later tests.
  void TearDown() override {
    search::max_threads = 0;
    search::smp_min_split_depth = 180;
    search::smp_group_size = 4;
    search::smp_split_at_root = 1;
    searchsupport::RestoreHost();
  }
};

// Positions with one clearly best move; mates carry their exact distance.
struct Tactic {
  const char* fen;
  int depth;
  bool mate;
};
const Tactic kTactics[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 5, true},                                   // back rank
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 5, true},     // f7
    {"6rk/6pp/7N/8/8/8/8/6QK w - - 0 1", 6, true},                                        // smothered
    {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 6, true},                                           // rook on the edge
    {"r3k2r/ppp2ppp/2n5/3q4/8/2N5/PPP2PPP/R1BQK2R w KQkq - 0 1", 7, false},               // queen hangs
    {"r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 0 1", 7, false},  // quiet opening
};

TEST_F(ParallelSearch, FourThreadsFindTheSameMoveAndMateAsOne) {
  for (const Tactic& tactic : kTactics) {
    const SearchResult one = Search(tactic.fen, 0, tactic.depth);
    const SearchResult four = Search(tactic.fen, 4, tactic.depth);
    EXPECT_TRUE(WorkersSettle()) << tactic.fen;
    // The order of the branches matters. Mates must agree exactly in value and move. The hanging
    // queen is recognised by "3q4" in its FEN and needs the same move but only a value above 500.
    // What remains is the quiet opening, so a new non-mate position without "3q4" gets only the
    // legality check.
    if (tactic.mate) {
      EXPECT_GT(one.value, 32468) << tactic.fen;
      EXPECT_EQ(four.value, one.value) << tactic.fen;
      EXPECT_EQ(four.move, one.move) << tactic.fen;
    } else if (std::string(tactic.fen).find("3q4") != std::string::npos) {
      EXPECT_EQ(four.move, one.move) << tactic.fen;
      EXPECT_GT(four.value, 500) << tactic.fen;
    } else {
      // A quiet position: the answer may differ between equal moves, the line must be legal.
      EXPECT_TRUE(searchsupport::LineIsLegal(search::block_table[0], board::wtm)) << tactic.fen;
    }
  }
  EXPECT_GT(search::split_count, 0) << "the searches must actually have been split";
}

TEST_F(ParallelSearch, GameBlockIsUnchangedAndWorkersIdleAfterEverySearch) {
  const char* fens[] = {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
                        "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11",
                        "2kr3r/ppp2ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPP1BPPP/R1B2RK1 b - - 0 9"};
  for (const char* fen : fens) {
    search::SearchBlock* block = PrepareSearch(fen);
    search::max_threads = 4;
    search::smp_min_split_depth = 120;
    // Snapshots are taken after the position is set up and before any thread runs. They are
    // compared as raw bytes, so a field added to either structure is covered without touching this
    // test.
    const board::BoardState before = block->position;
    const board::PlyState ply_before = block->ply_state[0];
    const int repetitions = block->repetition_count;
    SearchToDepth(board::wtm, 7);
    EXPECT_EQ(std::memcmp(&before, &block->position, sizeof before), 0) << fen;
    EXPECT_EQ(std::memcmp(&ply_before, &block->ply_state[0], sizeof ply_before), 0) << fen;
    EXPECT_EQ(block->repetition_count, repetitions) << fen;
    EXPECT_TRUE(searchsupport::LineIsLegal(block, board::wtm)) << fen;
    EXPECT_TRUE(WorkersSettle()) << fen;
    // The thread count includes the calling thread, so four threads mean three workers. They are
    // still alive after the search but must no longer be attached to the game block, neither in
    // its count nor in its worker slots.
    EXPECT_EQ(search::RunningWorkerCount(), 3);
    EXPECT_EQ(block->active_workers, 0);
    for (int t = 0; t < search::CPUS; t++) EXPECT_EQ(block->worker_blocks[t], nullptr);
  }
}

// Waits (bounded) until `n` workers sleep in the operating system.
bool WorkersRest(int n) {
  for (long spin = 0; spin < 400000000L; spin++) {
    // Equality is needed, not "at least". After the drop to two threads below, the count has to
    // fall from 3 to 1, and a test for one or more would already pass while all three still slept.
    if (search::resting_workers.load() == n) return true;
    platform::CpuPause();
  }
  return false;
}

// Helpers that spun between searches took a processor each from the opponent and the host until the
// next "new". They must sleep after a search and still help in the next one.
TEST_F(ParallelSearch, WorkersSleepBetweenSearchesAndHelpInTheNext) {
  const char* fen = "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11";
  Search(fen, 4, 7);
  ASSERT_TRUE(WorkersRest(3)) << "resting: " << search::resting_workers.load();
  EXPECT_EQ(search::RunningWorkerCount(), 3);
  // Read only once all three workers sleep, so that any rise in the counter afterwards belongs to
  // the second search.
  const unsigned wakeups = search::worker_wakeups.load();
  Search(fen, 4, 8);
  EXPECT_GT(search::worker_wakeups.load(), wakeups);
  EXPECT_GT(search::split_count, 0) << "woken workers must take work again";
  EXPECT_TRUE(WorkersRest(3));
  // A thread count change ends sleeping workers at once.
  search::SetMaxThreads(2);
  // Checked without waiting: SetMaxThreads has to have ended the surplus workers by the time it
  // returns, even though they were asleep when it was called.
  EXPECT_EQ(search::RunningWorkerCount(), 1);
  EXPECT_TRUE(WorkersRest(1));
}

TEST_F(ParallelSearch, HundredsOfShortSearchesWithThreadChangesBetween) {
  const char* fens[] = {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
                        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
                        "2kr3r/ppp2ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPP1BPPP/R1B2RK1 b - - 0 9"};
  const int counts[] = {4, 2, 4, 0, 3, 1, 4};
  int threads = 4;
  // Three cycles of different length overlap. Position and depth both follow round % 3, so each
  // position keeps its own depth of 3, 4 or 5. Workers are ended every fifth round and the thread
  // count changes every seventh. Round 34 does both: it ends the workers, then takes counts[4],
  // which is 3 threads.
  for (int round = 0; round < 240; round++) {
    search::SearchBlock* block = PrepareSearch(fens[round % 3]);
    search::max_threads = threads;
    search::smp_min_split_depth = 60;
    SearchToDepth(board::wtm, 3 + round % 3);
    ASSERT_TRUE(WorkersSettle()) << "round " << round;
    // Thread counts of 0 and 1 both mean no worker, while 4 means three. The exact count must hold
    // even in a round that follows a termination, so the workers have to be back by the end of
    // that round's search.
    const int expected = threads > 1 ? threads - 1 : 0;
    ASSERT_EQ(search::RunningWorkerCount(), expected) << "round " << round;
    ASSERT_TRUE(searchsupport::LineIsLegal(block, board::wtm)) << "round " << round;
    if (round % 5 == 4) {
      search::TerminateWorkerThreads();  // what "new" does
      ASSERT_EQ(search::RunningWorkerCount(), 0);
    }
    if (round % 7 == 6) {
      threads = counts[(round / 7) % 7];
      search::SetMaxThreads(threads);
      // Only an upper bound is checked, because raising the count need not start workers at once.
      // The exact number is asserted after the next round's search.
      ASSERT_LE(search::RunningWorkerCount(), threads > 1 ? threads - 1 : 0);
    }
  }
  search::TerminateWorkerThreads();
  EXPECT_EQ(search::RunningWorkerCount(), 0);
  EXPECT_TRUE(search::AllWorkersIdle());
}

TEST_F(ParallelSearch, ThreadCountCommandsPrintTheirAnswers) {
  output::display_mask = 0xffff;
  struct {
    int n;
    const char* text;
    // The value of max_threads expected afterwards. The rows depend on their order: 8 is cut down
    // to 4, and -1 is rejected with the usage text and so leaves the 2 stored by the row before
    // it.
    int stored;
  } cases[] = {{8, "ERROR - Talvek was compiled with CPUS=4.  mt can not exceed this value.\nmax threads set to 4\n", 4},
               {0, "parallel threads disabled.\n", 0},
               {2, "max threads set to 2\n", 2},
               {-1, "usage:  smpmt=<threads>\n", 2}};
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    search::SetMaxThreads(c.n);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.n;
    EXPECT_EQ(search::max_threads, c.stored) << c.n;
  }
  testing::internal::CaptureStdout();
  search::SetSmpGroupSize(2);
  search::SetSmpMinSplitDepth(4);
  search::SetSmpSplitAtRoot(0);
  search::SetSmpSplitAtRoot(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "maximum thread group size set to 2\nminimum thread depth set to 240\n"
            "SMP search split at ply > 1\nSMP search split at ply >= 1\n");
  // The command's argument is scaled by 60 before it is stored, so 4 becomes 240. Tests that
  // assign the variable directly use the scaled unit, where 120 corresponds to an argument of 2.
  EXPECT_EQ(search::smp_min_split_depth, 240);
}

TEST_F(ParallelSearch, FourToTwoToFourThreadsRestartsTheWorkers) {
  PrepareSearch("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8");
  search::max_threads = 4;
  SearchToDepth(board::wtm, 4);
  ASSERT_TRUE(WorkersSettle());
  EXPECT_EQ(search::RunningWorkerCount(), 3);
  search::SetMaxThreads(2);
  EXPECT_EQ(search::RunningWorkerCount(), 1) << "the surplus workers have left and were joined";
  // Four threads use worker slots 1 to 3. Going down to two keeps worker 1 and leaves the leave
  // marker in slots 2 and 3, which the next search has to replace to get its three workers back.
  EXPECT_EQ(search::thread_task[2].load(), search::kThreadLeave);
  EXPECT_EQ(search::thread_task[3].load(), search::kThreadLeave);
  search::SetMaxThreads(4);
  PrepareSearch("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8");
  search::max_threads = 4;
  SearchToDepth(board::wtm, 4);
  ASSERT_TRUE(WorkersSettle());
  EXPECT_EQ(search::RunningWorkerCount(), 3);
}

// ---------------------------------------------------------------------------------------------
// Split-point bookkeeping on hand-made blocks (no thread runs).

class SplitBlocks : public ::testing::Test {
 protected:
  // Ending the workers comes first, since the tests edit blocks and task slots by hand and a live
  // worker could act on them. The blocks are then allocated for every thread slot, because the
  // tests index into all the pools without any worker having run.
  void SetUp() override {
    PrepareSearch("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8");
    search::TerminateWorkerThreads();
    for (int t = 0; t < search::CPUS; t++) search::AllocateThreadBlocks(t);
    search::max_threads = 4;
  }
  void TearDown() override {
    // Starts at 1 because block 0 is the game block; a test that changes that one has to restore
    // it itself. The other blocks outlive the test, and a leftover in_use would make later claims
    // skip the block or fail.
    for (int i = 1; i < search::BLOCK_TABLE_SIZE; i++) {
      search::SearchBlock* b = search::block_table[i];
      b->in_use = 0;
      b->halt = 0;
      for (auto& w : b->worker_blocks) w = nullptr;
    }
    search::max_threads = 0;
    searchsupport::RestoreHost();
  }
};

TEST_F(SplitBlocks, ACopyComesFromTheOwnPoolThenFromAnotherThenNone) {
  search::SearchBlock* root = search::block_table[0];
  root->split_ply = 3;
  search::SearchBlock* copy = search::ClaimSplitBlock(root, 2);
  ASSERT_NE(copy, nullptr);
  // Thread t owns the 32 blocks from 1 + 32 * t to 32 * (t + 1). For thread 2 that is 65 to 96,
  // and the claim takes the first free one, 65.
  EXPECT_EQ(copy, search::block_table[1 + 32 * 2]);
  EXPECT_EQ(std::memcmp(&copy->position, &root->position, sizeof copy->position), 0);
  // The split is at ply 3, so the moves of ply 4 start at the beginning of the copy's own buffer.
  // A pointer taken over from the root would have the copy writing into another block's move list.
  EXPECT_EQ(copy->move_list_end[4], copy->move_buffer);
  // Fills blocks 65 to 96, the whole pool of thread 2, so the next claim has to look elsewhere and
  // finds block 1.
  for (int i = 1 + 32 * 2; i <= 32 * 3; i++) search::block_table[i]->in_use = 1;
  copy = search::ClaimSplitBlock(root, 2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy, search::block_table[1]) << "borrowed from the first pool with a free block";
  for (int i = 1; i < search::BLOCK_TABLE_SIZE; i++) search::block_table[i]->in_use = 1;
  output::display_mask = 0xffff;
  testing::internal::CaptureStdout();
  EXPECT_EQ(search::ClaimSplitBlock(root, 1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR.  no SMP block can be allocated\n");
  // TearDown leaves block 0 alone, so the split ply changed at the start is set back here.
  root->split_ply = 1;
}

TEST_F(SplitBlocks, NoSplitWithoutAnIdleThreadOrInAHaltedBlock) {
  search::SearchBlock* node = search::block_table[5];
  node->owner_thread = 0;
  node->split_ply = 4;
  // No worker thread exists: every worker slot says leave.
  EXPECT_EQ(search::OfferSplitPoint(node), 0);
  node->halt = 1;
  EXPECT_EQ(search::OfferSplitPoint(node), 0);
  // A refused offer must not keep a block: anything claimed before the refusal would show up here
  // as still in use.
  for (int i = 1; i < search::BLOCK_TABLE_SIZE; i++) EXPECT_EQ(search::block_table[i]->in_use, 0) << i;
}

TEST_F(SplitBlocks, ACutOffHaltsEveryBlockBelowTheWorkers) {
  search::SearchBlock* parent = search::block_table[1];
  search::SearchBlock* a = search::block_table[33];
  search::SearchBlock* b = search::block_table[65];
  search::SearchBlock* below_b = search::block_table[66];
  // Builds a small tree: the parent has workers a and b, and b has split again into below_b. Only
  // the downward worker links are set, so the halt has to reach below_b through b's worker slots.
  // The sibling a and the parent must keep running.
  parent->worker_blocks[1] = a;
  parent->worker_blocks[2] = b;
  b->worker_blocks[3] = below_b;
  search::HaltWorkerBlocks(b);
  EXPECT_TRUE(search::BlockHalted(b));
  EXPECT_TRUE(search::BlockHalted(below_b));
  EXPECT_FALSE(search::BlockHalted(a));
  EXPECT_FALSE(search::BlockHalted(parent));
}

TEST_F(SplitBlocks, MergeTakesOnlyAHigherUnhaltedValueButAlwaysTheCounts) {
  search::SearchBlock* parent = search::block_table[1];
  search::SearchBlock* worker = search::block_table[33];
  parent->split_ply = 5;
  parent->split_value = 10;  // starts at alpha
  parent->node_count = 100;
  parent->pv[5].moves[5] = 0;
  struct {
    int value;
    bool halted;
    int expected_value;
  } cases[] = {{5, false, 10}, {20, true, 10}, {30, false, 30}, {25, false, 30}};
  std::uint64_t nodes = 100;
  for (const auto& c : cases) {
    // Set again for each row because the merge releases the worker's block, as the last check in
    // the loop confirms.
    worker->in_use = 1;
    worker->halt = c.halted;
    worker->node_count = 7;
    worker->tb_hits = 1;
    // The value doubles as a fake move, so the parent's line shows which worker it was copied
    // from: 0 until the third row, 30 from then on.
    worker->pv[5].moves[5] = static_cast<board::Move>(c.value);
    search::MergeWorkerResult(parent, worker, c.value);
    // Nodes are added whether or not the value was accepted, halted worker included, so the total
    // runs 107, 114, 121, 128.
    nodes += 7;
    EXPECT_EQ(parent->split_value, c.expected_value) << c.value;
    EXPECT_EQ(parent->pv[5].moves[5], static_cast<board::Move>(c.expected_value == 10 ? 0 : 30)) << c.value;
    EXPECT_EQ(parent->node_count, nodes);
    EXPECT_EQ(worker->in_use, 0);
  }
  parent->pv[5].moves[5] = 0;
}

TEST_F(SplitBlocks, AThreadWaitingOnItsOwnSplitOnlyHelpsBelowIt) {
  search::SearchBlock* root = search::block_table[0];
  search::SearchBlock* own_split = search::block_table[1];  // thread 2 split here and waits
  search::SearchBlock* helper = search::block_table[33];    // a helper's copy of that node
  search::SearchBlock* deeper = search::block_table[34];    // a split further down the helper's tree
  search::SearchBlock* elsewhere = search::block_table[97];  // another thread's work beside it
  search::SearchBlock* saved_root_parent = root->parent_block;
  // Ends the parent chain at the root, so that a walk upwards from any of these blocks terminates.
  // The old pointer is restored below because TearDown does not touch block 0.
  root->parent_block = nullptr;
  own_split->parent_block = root;
  helper->parent_block = own_split;
  deeper->parent_block = helper;
  elsewhere->parent_block = root;
  struct {
    search::SearchBlock* task;     // what thread 2 holds now
    search::SearchBlock* waiting;  // the split point it waits on
    search::SearchBlock* offered;  // the block to be split
    bool may_help;
    const char* what;
  } cases[] = {
      {nullptr, own_split, helper, true, "its helper's node"},
      {nullptr, own_split, deeper, true, "a split below its helper"},
      {nullptr, own_split, elsewhere, false, "a node beside its split"},
      {nullptr, own_split, root, false, "the node above its split"},
      {nullptr, nullptr, elsewhere, true, "an idle thread, anywhere"},
      {helper, nullptr, deeper, false, "a busy thread"},
  };
  // The answer follows from the parent links. From deeper the chain runs over helper to own_split,
  // so the waiting thread may help. From elsewhere it goes straight to root and never meets
  // own_split. Work taken up there could keep the thread busy after its own helpers are done.
  for (const auto& c : cases) {
    search::thread_task[2].store(c.task);
    search::thread_waiting_at[2].store(c.waiting);
    EXPECT_EQ(search::ThreadMayHelpAt(2, c.offered), c.may_help) << c.what;
  }
  search::thread_task[2].store(search::kThreadLeave);
  search::thread_waiting_at[2].store(nullptr);
  root->parent_block = saved_root_parent;
  // TearDown does not reset parent links, so they are cut here. The all-ones value equals neither
  // null nor a real block.
  for (auto* b : {own_split, helper, deeper, elsewhere})
    b->parent_block = reinterpret_cast<search::SearchBlock*>(~std::uintptr_t{0});
}

// "cpu=" after a search counts a worker's processor time from leaving the idle loop to entering it
// again. A worker that splits inside its task waits in the idle loop from there, and returns to its
// task when its helpers are done: each stretch of the task counts, however often it splits.
TEST_F(SplitBlocks, AWorkersTaskCountsWholeThoughItSplitsAgainInside) {
  search::SearchBlock* own_split = search::block_table[33];
  own_split->active_workers = 0;  // its helpers are done: the idle loop returns to the task at once
  platform::UseFakeClock(true);
  platform::SetFakeClock(1000);
  // Clears any stretch left open for worker 1, so the first entry into the idle loop has nothing
  // to book and the busy time stays 0.
  search::ResetWorkerBusyClock(1);
  search::busy_time_cs = 0;
  search::thread_task[1].store(nullptr);
  search::WorkerIdleLoop(1, own_split);  // back to its task at 1000
  EXPECT_EQ(search::busy_time_cs, 0);
  const struct {
    std::uint64_t clock;
    // Running total, not the single stretch. Each call books the time since the last one returned
    // and starts a new stretch at the same clock: 1000 to 1050 gives 50, to 1080 adds 30, to 1200
    // adds 120, which makes 200.
    std::int64_t busy;
  } splits[] = {{1050, 50}, {1080, 80}, {1200, 200}};
  for (const auto& s : splits) {
    platform::SetFakeClock(s.clock);
    // The loop is entered on the test's own thread with an empty task slot, as a thread that has
    // just split would enter it.
    search::thread_task[1].store(nullptr);
    search::WorkerIdleLoop(1, own_split);
    EXPECT_EQ(search::busy_time_cs, s.busy) << "split again at " << s.clock;
  }
  search::thread_task[1].store(search::kThreadLeave);
  search::ResetWorkerBusyClock(1);
  search::busy_time_cs = 0;
}

// A split node two plies down, White to move, where Rxd5 wins the queen: one worker's copy of it.
search::SearchBlock* SplitNodeWithAWinningCapture(int alpha, int beta) {
  search::SearchBlock* root = PrepareSearch("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
  eval::PrepareEvaluation(root, board::WHITE);
  search::SearchBlock* node = search::block_table[1];
  node->position = root->position;
  for (int i = 0; i <= 3; i++) node->ply_state[i] = root->ply_state[1];
  node->repetition_count = root->repetition_count;
  std::memcpy(node->repetition_keys, root->repetition_keys, sizeof node->repetition_keys);
  node->current_move[1] = 0;
  node->ply_in_check[2] = 0;
  // Starts the staged selection from the beginning. With no table move, killers or history in the
  // block, the winning capture is not hidden behind moves left over from an earlier test.
  node->next_status[2].phase = 1;
  node->move_list_end[2] = node->move_buffer;
  node->table_move[2] = 0;
  std::memset(node->killer_moves, 0, sizeof node->killer_moves);
  std::memset(node->history_counters, 0, sizeof node->history_counters);
  node->owner_thread = 0;
  node->split_ply = 2;
  // Three values start equal but move apart. Workers raise split_alpha while they search, and the
  // merge raises split_value afterwards. A worker that improves nothing returns the starting
  // value.
  node->split_alpha = node->split_start_value = node->split_value = alpha;
  node->split_beta = beta;
  node->split_wtm = board::WHITE;
  node->split_depth = 60;  // the moves are answered by the capture search
  node->split_threat = node->split_recapture = 0;
  // Claimed only after the node is filled in, because the claim copies the node's state and uses
  // its split ply. The links in both directions are then set by hand: the worker reaches the
  // shared node through parent_block.
  search::SearchBlock* copy = search::ClaimSplitBlock(node, 1);
  copy->owner_thread = 1;
  copy->parent_block = node;
  node->worker_blocks[1] = copy;
  return copy;
}

TEST_F(SplitBlocks, AWorkerSearchesAgainstTheNodesBestValueAndReturnsOnlyItsOwn) {
  struct {
    int raised_by_sibling;  // the node's best value when the worker starts, 0 = nobody improved it
    bool worker_improves;
  } cases[] = {{0, true}, {2000, false}};
  for (const auto& c : cases) {
    search::SearchBlock* copy = SplitNodeWithAWinningCapture(0, 3000);
    search::SearchBlock* node = copy->parent_block;
    // Changed after the copy was claimed, so the copy still holds 0. The worker can only learn of
    // the 2000 by reading the node itself.
    if (c.raised_by_sibling) node->split_alpha = c.raised_by_sibling;
    // The window passed in still starts at 0 in both cases. In the second one, winning the queen
    // stays below the sibling's 2000, so no move counts as an improvement and the worker returns
    // its starting value of 0.
    const int value = search::SearchSplitPointMoves(copy, 0, 3000, 0, board::WHITE, 60, 2, 0, 0);
    if (c.worker_improves) {
      EXPECT_GT(value, 300) << "the queen is won";
      EXPECT_EQ(node->split_alpha, value) << "the siblings see the worker's value";
    } else {
      EXPECT_EQ(value, 0) << "a value the worker did not find itself is not its result";
      EXPECT_EQ(node->split_alpha, c.raised_by_sibling);
    }
    search::MergeWorkerResult(node, copy, value);
    // In the second case the merged 0 is not higher than the 0 already there, so the node's value
    // stays as it was.
    EXPECT_EQ(node->split_value, c.worker_improves ? value : 0);
    node->worker_blocks[1] = nullptr;
  }
}

TEST_F(SplitBlocks, ACutOffCreditsTheMoveThatCutOffNotTheLastOneTaken) {
  search::SearchBlock* copy = SplitNodeWithAWinningCapture(0, 100);
  search::SearchBlock* node = copy->parent_block;
  // With an upper bound of 100, winning the queen is enough to end the node early, and the
  // worker's own line then holds the move that did it.
  const int value = search::SearchSplitPointMoves(copy, 0, 100, 0, board::WHITE, 60, 2, 0, 0);
  ASSERT_GE(value, 100);
  const board::Move cutoff = copy->pv[2].moves[2];
  EXPECT_EQ(board::Captured(cutoff), board::QUEEN);
  // A sibling worker takes the next move of the node meanwhile.
  ASSERT_NE(search::SelectNextMove(node, 2, board::WHITE), 0);
  ASSERT_NE(node->current_move[2], cutoff);
  search::MergeWorkerResult(node, copy, value);
  EXPECT_EQ(node->split_value, value);
  EXPECT_EQ(node->pv[2].moves[2], cutoff) << "the node's line starts with the move that cut off";
  node->worker_blocks[1] = nullptr;
}

TEST_F(SplitBlocks, TheRootIsNotSplitOnALargeSubtreeOrAfterAFailLowEarlyInTheList) {
  search::root_move_count = 9;
  for (int i = 0; i < 9; i++) search::root_move_list[i] = {0, static_cast<board::Move>(i + 1), 0};
  // Status 0x80 marks an entry as already searched, so the decision rests on the first entry
  // without it, here index 1.
  search::root_move_list[0].status = 0x80;
  search::last_iteration_value = 50;
  search::root_best_score = 50;
  EXPECT_EQ(search::RootSplitAllowed(), 1);
  search::root_move_list[1].status = 0x40;
  EXPECT_EQ(search::RootSplitAllowed(), 0);
  search::root_move_list[1].status = 0x80;
  // 10 lies below 50 - 33 = 17, so the fail-low rule applies. Indices 0 and 1 are searched, so
  // index 2 is next, and 2 <= 3 forbids the split. With indices 2 and 3 searched as well, index 4
  // is next, which is beyond 3, and splitting is allowed again.
  search::root_best_score = 10;  // more than 33 below the last iteration, entry 2 <= 9 / 3
  EXPECT_EQ(search::RootSplitAllowed(), 0);
  search::root_move_list[2].status = 0x80;
  search::root_move_list[3].status = 0x80;
  EXPECT_EQ(search::RootSplitAllowed(), 1);
  search::smp_split_at_root = 0;
  EXPECT_EQ(search::RootSplitAllowed(), 0);
  search::smp_split_at_root = 1;
  for (int i = 0; i < 9; i++) search::root_move_list[i].status = 0x80;
  EXPECT_EQ(search::RootSplitAllowed(), 0) << "nothing left to share";
  // The root list is global and this fixture does not clear it, so the made-up moves are dropped
  // here.
  search::root_move_count = 0;
}

// ---------------------------------------------------------------------------------------------
// Placement on a fake machine.

class FakeNuma : public ::testing::Test {
 protected:
  std::filesystem::path root;
  // Static because numa_current_cpu takes a plain function, which cannot carry the fixture object
  // with it.
  static int fake_cpu;
  static int FakeCpu() { return fake_cpu; }
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directories. A
    // leftover directory of the same name is removed first.
    root = std::filesystem::temp_directory_path() / ("talvek-numa-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    Node(0, "0-1");
    Node(1, "2-3");
    search::numa_sysfs_root = nullptr;
    root_text = root.string();
    // Only the pointer is stored, so the text lives in a member that lasts as long as the test. A
    // temporary string would leave the pointer dangling.
    search::numa_sysfs_root = root_text.c_str();
    search::numa_current_cpu = FakeCpu;
    fake_cpu = 0;
    // The discovery runs once and keeps its result, so an earlier one has to be forgotten after
    // the fake paths are in place. TearDown resets again for the same reason, once the real
    // sources are back.
    search::ResetNumaTopology();
  }
  void TearDown() override {
    search::numa_sysfs_root = platform::kNumaSysfsRoot;
    search::numa_current_cpu = platform::CurrentCpu;
    search::ResetNumaTopology();
    std::filesystem::remove_all(root);
  }
  void Node(int n, const char* cpus) {
    std::filesystem::create_directories(root / ("node" + std::to_string(n)));
    // Opening the stream truncates the file, so a test can call Node again to replace a processor
    // list written by SetUp.
    std::ofstream(root / ("node" + std::to_string(n)) / "cpulist") << cpus << "\n";
  }
  std::string Discover() {
    testing::internal::CaptureStdout();
    search::DetectNumaTopology();
    return testing::internal::GetCapturedStdout();
  }
  std::string root_text;
};
int FakeNuma::fake_cpu = 0;

TEST_F(FakeNuma, TwoNodesAlternateTheWorkersStartingOnNodeOne) {
  EXPECT_EQ(Discover(),
            "\nInitializing multiple threads.\nSystem is NUMA. 2 nodes reported by Windows\n"
            "Node 0 CPUs: 0 1 \nNode 1 CPUs: 2 3 \nCurrent ideal CPU is 0\n");
  EXPECT_EQ(search::numa_enabled, 1);
  // The main thread's node counts as node 0, so the first worker goes to node 1 and the rest
  // alternate from there.
  EXPECT_EQ(search::NodeOfThread(1), 1);
  EXPECT_EQ(search::NodeOfThread(2), 0);
  EXPECT_EQ(search::NodeOfThread(3), 1);
  EXPECT_EQ(Discover(), "") << "the discovery runs once";
}

TEST_F(FakeNuma, TheMainThreadsNodeBecomesNodeZero) {
  fake_cpu = 3;
  EXPECT_NE(Discover().find("Current ideal CPU is 3\nExchanging nodes 0 and 1\n"), std::string::npos);
  // Processor 3 belongs to the second fake node, so the masks trade places: index 0 now holds 2
  // and 3, index 1 holds 0 and 1.
  EXPECT_TRUE(platform::CpuSetHas(search::node_cpu_masks[0], 3));
  EXPECT_TRUE(platform::CpuSetHas(search::node_cpu_masks[1], 0));
}

TEST_F(FakeNuma, ANodeWithoutProcessorsTurnsPlacementOffButIsListed) {
  Node(1, "");
  const std::string text = Discover();
  EXPECT_NE(text.find("Node 1 CPUs: \n"), std::string::npos);
  EXPECT_EQ(search::numa_enabled, 0);
}

TEST_F(FakeNuma, ProcessorsAboveTheLow32BitsStayInTheMask) {
  Node(1, "70-71");
  Discover();
  EXPECT_EQ(search::numa_enabled, 1);
  EXPECT_TRUE(platform::CpuSetHas(search::node_cpu_masks[1], 70));
  EXPECT_TRUE(platform::CpuSetHas(search::node_cpu_masks[1], 71));
  // The exact count catches stray bits too. A shift that wrapped at 64 would set bit 6 for
  // processor 70, and one that wrapped at 32 would set bit 38 or 6.
  EXPECT_EQ(platform::CpuSetCount(search::node_cpu_masks[1]), 2);
}

TEST_F(FakeNuma, OneNodeIsPlainSmp) {
  std::filesystem::remove_all(root / "node1");
  EXPECT_EQ(Discover(), "\nInitializing multiple threads.\nSystem is SMP, not NUMA.\n");
  EXPECT_EQ(search::numa_enabled, 0);
}

TEST_F(FakeNuma, AnInterleavedRegionIsZeroedAndWritableOnEveryPage) {
  Discover();
  // 37 pages and 123 bytes divide evenly neither by the page size nor among 2 or 3 nodes, so the
  // uneven tail is checked as well. A count of 3 also exceeds the two nodes of the fake machine.
  const std::size_t size = 37 * platform::PageSize() + 123;
  for (int count : {1, 2, 3}) {
    unsigned char* region = static_cast<unsigned char*>(search::AllocateInterleaved(size, count));
    ASSERT_NE(region, nullptr) << count;
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < size; i++) nonzero += region[i] != 0;
    EXPECT_EQ(nonzero, 0u) << count;
    std::memset(region, 0x5a, size);
    search::ReleaseLargeBlock(region);
  }
  EXPECT_EQ(search::AllocateInterleaved(0, 2), nullptr);
  // About half the address space cannot be provided, so the failure path runs. It has to report
  // null to the caller rather than end the program.
  EXPECT_EQ(search::AllocateInterleaved(~std::size_t{0} / 2, 2), nullptr) << "a failure returns, never ends";
}

// Both hash tables live in interleaved regions in this build: whole, 16-byte aligned, in their empty
// state on every page, writable to the last slot, and given back on a resize or a release.
TEST_F(FakeNuma, HashTablesComeFromInterleavedRegionsAndSurviveResizes) {
  Discover();
  ASSERT_EQ(search::numa_enabled, 1) << "count > 1 must take the page-by-page path";
  // An empty transposition entry is not all zero: the top three bits of its data word are set and
  // its check word is 0. Zeroed memory alone would therefore fail the scan below.
  const std::uint64_t wiped = 7ULL << 61;
  for (int count : {1, 4}) {
    // 1024, 8192 and then 512 buckets, so that each table is replaced by a larger one and then by
    // a smaller one. Size and mask must follow each time.
    for (int log2 : {10, 13, 9}) {
      SCOPED_TRACE(testing::Message() << "log2 " << log2 << " count " << count);
      ASSERT_EQ(search::AllocateTransTable(log2, count), 1);
      ASSERT_NE(search::trans_table, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(search::trans_table) % 16, 0u);
      ASSERT_EQ(search::trans_table_buckets, 1ULL << log2);
      EXPECT_EQ(search::trans_table_mask, (1ULL << log2) - 1);
      std::uint64_t bad = 0;
      for (std::uint64_t i = 0; i < search::trans_table_buckets; i++)
        for (const search::TransEntry& e : search::trans_table[i].entry)
          bad += e.data.load() != wiped || e.check.load() != 0;
      EXPECT_EQ(bad, 0u);
      // Writes to the very end of the table, where a region that came out too short would fault.
      // If the next allocation gets the same memory back, the leftover ones also show whether it
      // was wiped.
      search::trans_table[search::trans_table_buckets - 1].entry[2].check.store(~0ULL);

      ASSERT_EQ(eval::AllocatePawnHashTable(log2, count), 1);
      ASSERT_NE(eval::pawn_hash_table, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(eval::pawn_hash_table) % 16, 0u);
      ASSERT_EQ(eval::pawn_hash_entries, 1ULL << log2);
      EXPECT_EQ(eval::pawn_hash_mask, (1ULL << log2) - 1);
      bad = 0;
      for (std::uint64_t i = 0; i < eval::pawn_hash_entries; i++) {
        const eval::PawnHashSlot& slot = eval::pawn_hash_table[i];
        bad += slot.check.load() != 0 || slot.data1.load() != 0 || slot.data2.load() != 0;
      }
      EXPECT_EQ(bad, 0u);
      eval::pawn_hash_table[eval::pawn_hash_entries - 1].data2.store(~0ULL);
    }
  }
  // A negative size releases the table and still counts as success, leaving a null pointer and a
  // size of 0.
  EXPECT_EQ(search::AllocateTransTable(-1), 1);
  EXPECT_EQ(search::trans_table, nullptr);
  EXPECT_EQ(search::trans_table_buckets, 0u);
  EXPECT_EQ(eval::AllocatePawnHashTable(-1), 1);
  EXPECT_EQ(eval::pawn_hash_table, nullptr);
  EXPECT_EQ(eval::pawn_hash_entries, 0u);
  // A search without tables still runs; then the tables the other tests expect come back.
  const SearchResult without = Search("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", 1, 4);
  EXPECT_EQ(without.move, "Ra8#");
  // Search changed both settings, and this fixture's TearDown restores only the placement hooks,
  // so they are put back by hand.
  search::max_threads = 0;
  search::smp_min_split_depth = 180;
  ASSERT_EQ(search::AllocateTransTable(16), 1);
  ASSERT_EQ(eval::AllocatePawnHashTable(15), 1);
}

}  // namespace
