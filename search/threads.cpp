// The worker threads' life: started by the deepening driver at the first search that needs them, idle
// between searches, ended by "new", by a smaller thread count and at the end of the program. A slot is
// only ever given to a new thread after the old one has left and been joined.
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "output/output.h"
#include "platform/platform.h"
#include "search/search.h"

namespace search {

std::atomic<SearchBlock*> thread_task[CPUS];
int threads_started = 0;
std::atomic<int> threads_ready{0};
std::atomic<int> threads_quit{0};
int smp_group_size = 4;
int smp_split_at_root = 1;
std::atomic<int> workers_searching{0};
std::atomic<int> resting_workers{0};
std::atomic<unsigned> worker_wakeups{0};

namespace {
// A resting worker sleeps on this signal. A mutex and a condition variable rather than the atomic's
// own wait: on a system without a native wait the library's fallback can lose a notification. They
// are never destroyed: a helper may still rest on them while the program ends, and destroying a
// condition variable that a thread waits on blocks for ever.
std::mutex& rest_mutex = *new std::mutex;
std::condition_variable& rest_signal = *new std::condition_variable;
}  // namespace

namespace {

platform::ThreadHandle thread_handles[CPUS];
// Set by a worker once its block pool exists; cleared when it has been joined.
std::atomic<int> thread_ready_flag[CPUS];

// Worker slots start as "no thread": no split hands work to a thread that does not exist.
[[maybe_unused]] const bool slots_prepared = [] {
  for (int t = 1; t < CPUS; t++) thread_task[t].store(kThreadLeave, std::memory_order_relaxed);
  return true;
}();

void WorkerEntry(void* argument) { WorkerThreadMain(static_cast<int>(reinterpret_cast<std::intptr_t>(argument))); }

// Ends worker t (its slot must already say leave) and waits until it has gone.
void JoinWorker(int t) {
  if (thread_handles[t].running) platform::JoinThread(&thread_handles[t]);
  thread_ready_flag[t].store(0, std::memory_order_relaxed);
}

// Tells the workers from slot `first` on to leave and joins them. Only between searches.
void EndWorkersFrom(int first) {
  if (first < 1) first = 1;
  for (int t = first; t < CPUS; t++) thread_task[t].store(kThreadLeave, std::memory_order_release);
  WakeRestingWorkers();
  for (int t = first; t < CPUS; t++) JoinWorker(t);
}

void PrintMask(const platform::CpuSet& mask, char* text, std::size_t size) {
  bool wide = false;
  for (int i = 1; i < platform::kCpuSetWords; i++)
    if (mask.words[i]) wide = true;
  if (!wide) {
    std::snprintf(text, size, "%" PRIu64, mask.words[0]);
    return;
  }
  // More than 64 processors: the whole set, highest word first, in hexadecimal.
  int n = std::snprintf(text, size, "0x");
  bool leading = true;
  for (int i = platform::kCpuSetWords - 1; i >= 0 && n < static_cast<int>(size); i--) {
    if (leading && !mask.words[i]) continue;
    n += std::snprintf(text + n, size - n, leading ? "%" PRIx64 : "%016" PRIx64, mask.words[i]);
    leading = false;
  }
}

}  // namespace

int LaunchSearchThread(int t) {
  if (t < 1 || t >= CPUS) return 0;
  DetectNumaTopology();
  JoinWorker(t);  // a slot never holds two threads
  thread_task[t].store(nullptr, std::memory_order_release);
  void* argument = reinterpret_cast<void*>(static_cast<std::intptr_t>(t));
  bool started = false;
  if (numa_enabled) {
    const int node = NodeOfThread(t);
    numa_next_node = node;
    char mask[300];
    PrintMask(node_cpu_masks[node], mask, sizeof mask);
    std::printf("Starting thread on node %d CPU mask %s\n", node, mask);
    std::fflush(stdout);
    // The new thread is bound before it runs its first instruction, so its pool lands on its node.
    started = platform::StartThread(&thread_handles[t], WorkerEntry, argument, &node_cpu_masks[node]);
    platform::PinCurrentThread(node_cpu_masks[0]);
  }
  if (!started) started = platform::StartThread(&thread_handles[t], WorkerEntry, argument, nullptr);
  if (!started) {
    thread_task[t].store(kThreadLeave, std::memory_order_release);
    output::PrintFiltered(0x80, "ERROR.  thread %d could not be started\n", t);
    return 0;
  }
  return 1;
}

int WorkerThreadMain(int t) {
  ResetWorkerBusyClock(t);  // the processor clock is this thread's own, starting at zero
  AllocateThreadBlocks(t);
  thread_ready_flag[t].store(1, std::memory_order_release);
  WorkerIdleLoop(t, nullptr);
  return 0;
}

void StartSearchThreads() {
  if constexpr (CPUS > 1) {
    if (!block_table[1]) AllocateThreadBlocks(0);
    thread_task[0].store(block_table[0], std::memory_order_relaxed);
    const int wanted = max_threads < CPUS ? max_threads : CPUS;
    threads_quit.store(0, std::memory_order_relaxed);
    for (int t = 1; t < wanted; t++) {
      if (thread_handles[t].running) continue;
      output::PrintFiltered(0x80, "starting thread %d\n", t);
      if (LaunchSearchThread(t)) threads_started++;
    }
    // Wait (spinning) until every started thread has its pool.
    for (int t = 1; t < wanted; t++) {
      if (!thread_handles[t].running) continue;
      while (!thread_ready_flag[t].load(std::memory_order_acquire)) platform::CpuPause();
    }
    workers_searching.store(1, std::memory_order_seq_cst);
    WakeRestingWorkers();
  }
}

void RestWorkerThreads() {
  if constexpr (CPUS > 1) workers_searching.store(0, std::memory_order_seq_cst);
}

// The waker changes what the workers test (search flag, slot, quit) before it counts a wake-up, and
// a worker reads the count before it tests, so no wake-up falls between its test and its sleep.
void WakeRestingWorkers() {
  if constexpr (CPUS > 1) {
    {
      std::lock_guard<std::mutex> held(rest_mutex);
      worker_wakeups.fetch_add(1, std::memory_order_seq_cst);
    }
    rest_signal.notify_all();
  }
}

void RestUntilWoken(int t) {
  std::unique_lock<std::mutex> held(rest_mutex);
  // Counted as resting before the tests: a split that hands this thread a task after its test has
  // found none then sees the count and wakes it.
  resting_workers.fetch_add(1, std::memory_order_seq_cst);
  const unsigned seen = worker_wakeups.load(std::memory_order_seq_cst);
  rest_signal.wait(held, [&] {
    return worker_wakeups.load(std::memory_order_seq_cst) != seen || workers_searching.load(std::memory_order_seq_cst) ||
           thread_task[t].load(std::memory_order_seq_cst) != nullptr || threads_quit.load(std::memory_order_seq_cst);
  });
  resting_workers.fetch_sub(1, std::memory_order_seq_cst);
}

void TerminateWorkerThreads() {
  if constexpr (CPUS > 1) {
    EndWorkersFrom(1);
    threads_started = 0;
  }
}

void EndAllThreads() {
  if constexpr (CPUS > 1) {
    threads_quit.store(1, std::memory_order_release);
    stop_all_search = 1;
    WakeRestingWorkers();
    for (int t = 1; t < CPUS; t++) JoinWorker(t);
    for (int t = 1; t < CPUS; t++) thread_task[t].store(kThreadLeave, std::memory_order_relaxed);
    threads_started = 0;
  }
}

namespace {
// Whether some worker holds a task (it is searching, or about to).
bool AnyWorkerHoldsTask() {
  for (int t = 1; t < CPUS; t++) {
    SearchBlock* task = thread_task[t].load(std::memory_order_acquire);
    if (task != nullptr && task != kThreadLeave) return true;
  }
  return false;
}
}  // namespace

void SettleThreadsForExitInsideSearch() {
  if constexpr (CPUS > 1) {
    stop_all_search = 1;
    // Every worker sees the stop at its next node and unwinds to its idle loop; once none holds a
    // task, nothing touches the game's search block but thread 0. The wait is bounded: the program
    // ends in any case.
    const std::int64_t give_up = ReadCentisecondClock(1) + 200;
    while (AnyWorkerHoldsTask() && ReadCentisecondClock(1) <= give_up) platform::SleepMilliseconds(1);
  }
}

int RunningWorkerCount() {
  int running = 0;
  for (int t = 1; t < CPUS; t++)
    if (thread_handles[t].running) running++;
  return running;
}

bool AllWorkersIdle() {
  AcquireSpinLock(&smp_lock);
  bool idle = !AnyWorkerHoldsTask();
  for (int i = 1; i < BLOCK_TABLE_SIZE; i++)
    if (block_table[i] && block_table[i]->in_use) idle = false;
  ReleaseSpinLock(&smp_lock);
  return idle;
}

void SetMaxThreads(int n) {
  if (n < 0) {
    std::printf("usage:  smpmt=<threads>\n");
    return;
  }
  if (n > CPUS) {
    output::PrintFiltered(0xfff, "ERROR - Talvek was compiled with CPUS=%d.", CPUS);
    output::PrintFiltered(0xfff, "  mt can not exceed this value.\n");
    n = CPUS;
  }
  max_threads = n;
  if (n == 0)
    output::PrintFiltered(0x80, "parallel threads disabled.\n");
  else
    output::PrintFiltered(0x80, "max threads set to %d\n", n);
  // Surplus workers leave now and are joined, so that a later start never meets an old thread.
  EndWorkersFrom(n);
}

void SetSmpGroupSize(int n) {
  smp_group_size = n;
  output::PrintFiltered(0x80, "maximum thread group size set to %d\n", n);
}

void SetSmpMinSplitDepth(int plies) {
  smp_min_split_depth = plies * 60;
  output::PrintFiltered(0x80, "minimum thread depth set to %d\n", smp_min_split_depth);
}

void SetSmpSplitAtRoot(int n) {
  smp_split_at_root = n;
  output::PrintFiltered(0x80, n ? "SMP search split at ply >= 1\n" : "SMP search split at ply > 1\n");
}

}  // namespace search
