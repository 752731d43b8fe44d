/*
 * Binds, starts, joins and lowers threads through pthreads, translating between the program's
 * CpuSet and the system's cpu_set_t. StartThread passes entry and argument to RunThread in a heap
 * block and records the thread in the handle, which JoinThread waits on and clears. Pinning,
 * affinity queries and lowering act on the calling thread.
 */
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "thread identity must fit the handle");

// The system's set must hold every processor number that ours can.
static_assert(CPU_SETSIZE >= kMaxCpus, "system processor set is smaller than ours");

void ToSystemSet(const CpuSet& set, cpu_set_t* system_set) {
  CPU_ZERO(system_set);
  for (int cpu = 0; cpu < kMaxCpus; cpu++)
    if (CpuSetHas(set, cpu)) CPU_SET(cpu, system_set);
}

// Processors numbered kMaxCpus or higher are dropped, so the result can be empty though the
// system's set is not.
void FromSystemSet(const cpu_set_t& system_set, CpuSet* set) {
  CpuSetClear(set);
  for (int cpu = 0; cpu < kMaxCpus; cpu++)
    if (CPU_ISSET(cpu, &system_set)) CpuSetAdd(set, cpu);
}

struct ThreadStart {
  ThreadEntry entry;
  void* argument;
};

// Owns raw: the block is copied and freed before entry runs, so it is not held for the thread's
// lifetime.
void* RunThread(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  start.entry(start.argument);
  return nullptr;
}

}  // namespace

// Counts the processors this thread may use: pinned to 2 of 8, it gets 2. The online count serves
// when that set is unreadable or empty.
int ProcessorCount() {
  CpuSet allowed{};
  if (GetCurrentThreadCpus(&allowed)) {
    int count = CpuSetCount(allowed);
    if (count > 0) return count;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

int CurrentCpu() { return sched_getcpu(); }

bool GetCurrentThreadCpus(CpuSet* set) {
  CpuSetClear(set);
  cpu_set_t system_set;
  CPU_ZERO(&system_set);
  if (pthread_getaffinity_np(pthread_self(), sizeof(system_set), &system_set) != 0) return false;
  FromSystemSet(system_set, set);
  return true;
}

bool PinCurrentThread(const CpuSet& set) {
  if (CpuSetCount(set) == 0) return false;
  cpu_set_t system_set;
  ToSystemSet(set, &system_set);
  return pthread_setaffinity_np(pthread_self(), sizeof(system_set), &system_set) == 0;
}

bool LowerCurrentThreadPriority() {
  // Threads start with the process's nice value; it is read once, before any thread is lowered.
  static const int normal = [] {
    // A nice value of -1 is valid, so only errno, cleared first, tells it from a failure.
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return value == -1 && errno != 0 ? 0 : value;
  }();
  // On this system the nice value belongs to the thread when the thread's own id is named.
  id_t self = static_cast<id_t>(gettid());
  errno = 0;
  int current = getpriority(PRIO_PROCESS, self);
  if (current == -1 && errno != 0) return false;
  if (current > normal) return true;  // already below normal
  // With a normal of 0 the first call sets 1; a second finds 1 > 0 and returns early.
  return setpriority(PRIO_PROCESS, self, normal + 1) == 0;
}

bool StartThread(ThreadHandle* handle, ThreadEntry entry, void* argument, const CpuSet* cpus) {
  handle->id = 0;
  handle->running = false;
  if (entry == nullptr) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool ok = true;
  if (cpus != nullptr) {
    // Bound through the creation attributes, the thread never runs outside its set.
    cpu_set_t system_set;
    ToSystemSet(*cpus, &system_set);
    ok = CpuSetCount(*cpus) > 0 &&
         pthread_attr_setaffinity_np(&attributes, sizeof(system_set), &system_set) == 0;
  }
  ThreadStart* start = ok ? new (std::nothrow) ThreadStart{entry, argument} : nullptr;
  pthread_t thread{};
  // Once pthread_create succeeds the new thread owns start; otherwise it is deleted here, where
  // null is harmless.
  if (start != nullptr && pthread_create(&thread, &attributes, RunThread, start) == 0) {
    handle->id = static_cast<uint64_t>(thread);
    handle->running = true;
  } else {
    delete start;
  }
  pthread_attr_destroy(&attributes);
  return handle->running;
}

bool JoinThread(ThreadHandle* handle) {
  if (!handle->running) return false;
  pthread_t thread = static_cast<pthread_t>(handle->id);
  // A failed join leaves the handle as it was; a successful one clears it, so a second call
  // returns false.
  if (pthread_join(thread, nullptr) != 0) return false;
  handle->running = false;
  handle->id = 0;
  return true;
}

}  // namespace platform
