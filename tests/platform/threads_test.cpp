/*
 * Exercises the processor sets, the spin lock and the thread calls of the platform layer. Thread
 * functions take a raw pointer to a record on the test's stack, fill it in or work on it, and the
 * test reads the results after JoinThread. The binding tests pick a processor the process may
 * really use, so they adapt to the machine they run on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

TEST(CpuSet, HoldsProcessorsInEveryWord) {
  platform::CpuSet set{};
  EXPECT_EQ(platform::CpuSetCount(set), 0);
  // The numbers sit on both sides of the 32-bit and 64-bit word borders; 1023 is the highest one
  // the set accepts, as the refused 1024 below shows.
  for (int cpu : {0, 31, 32, 63, 64, 100, 1023}) platform::CpuSetAdd(&set, cpu);
  platform::CpuSetAdd(&set, -1);    // ignored
  platform::CpuSetAdd(&set, 1024);  // ignored
  EXPECT_EQ(platform::CpuSetMembers(set), (std::vector<int>{0, 31, 32, 63, 64, 100, 1023}));
  EXPECT_EQ(platform::CpuSetCount(set), 7);
  EXPECT_TRUE(platform::CpuSetHas(set, 64));
  EXPECT_FALSE(platform::CpuSetHas(set, 65));
  EXPECT_FALSE(platform::CpuSetHas(set, 1024));
  platform::CpuSetClear(&set);
  EXPECT_EQ(platform::CpuSetCount(set), 0);
}

// A record as the search keeps them: a lock among plain fields, zeroed as a whole.
struct Shared {
  // Neighbour of the lock that no thread writes; it is checked for zero at the end, so a lock
  // operation spilling over its own field would show.
  int before;
  platform::SpinLock lock;
  long counter;
};

// One job is handed to all the threads, which read it without a lock; what changes is the record
// it points to.
struct CounterJob {
  Shared* shared;
  int rounds;
};

void CountUnderLock(void* raw) {
  CounterJob* job = static_cast<CounterJob*>(raw);
  for (int i = 0; i < job->rounds; i++) {
    platform::AcquireLock(&job->shared->lock);
    // Read and write apart, so that a lock that lets two threads in loses increments.
    long value = job->shared->counter;
    // Widens the gap between the read and the write. Without mutual exclusion, two threads could
    // both read 7 and both store 8, losing one increment.
    platform::CpuPause();
    job->shared->counter = value + 1;
    platform::ReleaseLock(&job->shared->lock);
  }
}

TEST(SpinLock, KeepsACounterExactUnderSeveralThreads) {
  Shared shared;
  // All-zero bytes have to mean a free lock, because nothing else initialises it before the first
  // acquire.
  std::memset(&shared, 0, sizeof(shared));
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  CounterJob job{&shared, kRounds};
  platform::ThreadHandle threads[kThreads];
  for (auto& thread : threads) ASSERT_TRUE(platform::StartThread(&thread, CountUnderLock, &job, nullptr));
  CountUnderLock(&job);  // the starting thread competes too
  // The joins come before the checks because the counter is read below without the lock.
  for (auto& thread : threads) EXPECT_TRUE(platform::JoinThread(&thread));
  // Four started threads and the calling one do 20000 rounds each: 5 * 20000 = 100000.
  EXPECT_EQ(shared.counter, long{kThreads + 1} * kRounds);
  EXPECT_EQ(shared.lock.word, 0);
  EXPECT_EQ(shared.before, 0);
}

TEST(SpinLock, TryFailsWhileHeldAndReleaseFreesIt) {
  platform::SpinLock lock{};
  EXPECT_TRUE(platform::TryAcquireLock(&lock));
  // The same thread asks again and is refused, so the lock is not recursive: a nested AcquireLock
  // would wait for itself.
  EXPECT_FALSE(platform::TryAcquireLock(&lock));
  platform::ReleaseLock(&lock);
  EXPECT_TRUE(platform::TryAcquireLock(&lock));
  // The lock is held here, so the reset has to bring the word back to 0 without a release.
  platform::ResetLock(&lock);
  EXPECT_EQ(lock.word, 0);
}

// Filled in by the started thread and read by the test after the join, which is why it needs no
// lock. argument_seen stays 0 if the function did not run.
struct Placement {
  bool read_ok;
  platform::CpuSet binding;
  int cpu;
  int argument_seen;
};

void RecordPlacement(void* raw) {
  Placement* placement = static_cast<Placement*>(raw);
  placement->read_ok = platform::GetCurrentThreadCpus(&placement->binding);
  placement->cpu = platform::CurrentCpu();
  placement->argument_seen = 1;
}

// The highest processor this process may use: the one most likely to show a mask cut short.
int HighestAllowedCpu() {
  platform::CpuSet allowed{};
  if (!platform::GetCurrentThreadCpus(&allowed)) return -1;
  std::vector<int> members = platform::CpuSetMembers(allowed);
  // The members come in ascending order, so the last is the highest. A failed query and an empty
  // set both give -1, which the callers test before using the number.
  return members.empty() ? -1 : members.back();
}

TEST(Threads, StartWithACpuSetRunsOnlyThere) {
  int cpu = HighestAllowedCpu();
  ASSERT_GE(cpu, 0);
  platform::CpuSet only{};
  platform::CpuSetAdd(&only, cpu);
  Placement placement{};
  platform::ThreadHandle thread{};
  ASSERT_TRUE(platform::StartThread(&thread, RecordPlacement, &placement, &only));
  EXPECT_TRUE(thread.running);
  ASSERT_TRUE(platform::JoinThread(&thread));
  EXPECT_FALSE(thread.running);
  EXPECT_EQ(placement.argument_seen, 1);
  ASSERT_TRUE(placement.read_ok);
  EXPECT_EQ(platform::CpuSetMembers(placement.binding), std::vector<int>{cpu});
  // The set holds a single processor, so the scheduler has no other choice and the comparison is
  // exact.
  EXPECT_EQ(placement.cpu, cpu);
  EXPECT_FALSE(platform::JoinThread(&thread));  // joined already
}

TEST(Threads, StartWithoutASetKeepsTheProcessBinding) {
  platform::CpuSet mine{};
  ASSERT_TRUE(platform::GetCurrentThreadCpus(&mine));
  Placement placement{};
  platform::ThreadHandle thread{};
  ASSERT_TRUE(platform::StartThread(&thread, RecordPlacement, &placement, nullptr));
  ASSERT_TRUE(platform::JoinThread(&thread));
  EXPECT_EQ(platform::CpuSetMembers(placement.binding), platform::CpuSetMembers(mine));
  EXPECT_GE(platform::ProcessorCount(), 1);
  // The count follows the binding and not the machine: a process confined to 2 of 8 processors
  // expects 2.
  EXPECT_EQ(platform::ProcessorCount(), platform::CpuSetCount(mine));
}

TEST(Threads, RefusedSetsStartNothing) {
  // Makes sure the processor put in the missing set below is really outside this process's
  // binding.
  ASSERT_LT(HighestAllowedCpu(), platform::kMaxCpus - 1);
  platform::CpuSet empty{};
  platform::CpuSet missing{};
  platform::CpuSetAdd(&missing, platform::kMaxCpus - 1);  // no such processor here
  Placement placement{};
  for (const platform::CpuSet* set : {&empty, &missing}) {
    platform::ThreadHandle thread{};
    EXPECT_FALSE(platform::StartThread(&thread, RecordPlacement, &placement, set));
    EXPECT_FALSE(thread.running);
    EXPECT_FALSE(platform::JoinThread(&thread));
  }
  // Both attempts share this record, so a zero here shows that neither refused start ran the
  // function.
  EXPECT_EQ(placement.argument_seen, 0);
}

// The test sets target before the start; the thread fills in the other fields.
struct PinResult {
  bool refused_empty;
  bool pinned;
  platform::CpuSet before;
  platform::CpuSet after_refusal;
  platform::CpuSet after_pin;
  int target;
};

// Runs on a thread of its own so that the test thread's binding is never changed.
void PinInsideThread(void* raw) {
  PinResult* result = static_cast<PinResult*>(raw);
  platform::GetCurrentThreadCpus(&result->before);
  platform::CpuSet empty{};
  result->refused_empty = !platform::PinCurrentThread(empty);
  // Taken between the two pin calls, so a refusal that still changed the binding would differ from
  // the first reading.
  platform::GetCurrentThreadCpus(&result->after_refusal);
  platform::CpuSet one{};
  platform::CpuSetAdd(&one, result->target);
  result->pinned = platform::PinCurrentThread(one);
  platform::GetCurrentThreadCpus(&result->after_pin);
}

TEST(Threads, PinBindsTheCallingThreadAndRefusesAnEmptySet) {
  PinResult result{};
  result.target = HighestAllowedCpu();
  ASSERT_GE(result.target, 0);
  platform::ThreadHandle thread{};
  ASSERT_TRUE(platform::StartThread(&thread, PinInsideThread, &result, nullptr));
  ASSERT_TRUE(platform::JoinThread(&thread));
  EXPECT_TRUE(result.refused_empty);
  EXPECT_EQ(platform::CpuSetMembers(result.after_refusal), platform::CpuSetMembers(result.before));
  EXPECT_TRUE(result.pinned);
  EXPECT_EQ(platform::CpuSetMembers(result.after_pin), std::vector<int>{result.target});
}

}  // namespace
