/*
 * Reads the system's monotonic and processor-time clocks as whole hundredths of a second, rounded
 * down, and provides sleeping and yielding. A processor time that cannot be read is given as 0.
 */
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/system.h"

namespace platform {
namespace {

uint64_t CentisecondsOf(const timeval& value) {
  // 1 s and 259999 us give 100 + 25 = 125.
  return static_cast<uint64_t>(value.tv_sec) * 100 + static_cast<uint64_t>(value.tv_usec) / 10000;
}

uint64_t UserTimeOf(int who) {
  rusage usage{};
  if (getrusage(who, &usage) != 0) return 0;
  return CentisecondsOf(usage.ru_utime);
}

}  // namespace

namespace system {

uint64_t ElapsedCentiseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 100 + static_cast<uint64_t>(now.tv_nsec) / 10000000;
}

uint64_t ThreadCpuCentiseconds() {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) == 0) return CentisecondsOf(usage.ru_utime);
  // Without a per-thread user time, the thread's whole processor time is the nearest reading.
  timespec used{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
  return static_cast<uint64_t>(used.tv_sec) * 100 + static_cast<uint64_t>(used.tv_nsec) / 10000000;
}

uint64_t ProcessCpuCentiseconds() { return UserTimeOf(RUSAGE_SELF); }

}  // namespace system

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec wait{};
  wait.tv_sec = milliseconds / 1000;
  // tv_nsec must stay below one second, hence the split: 2500 ms is 2 s and 500000000 ns.
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
  // A signal ends nanosleep early and leaves the unslept time in rest; continuing with that avoids
  // starting the whole wait over.
  timespec rest{};
  while (nanosleep(&wait, &rest) != 0 && errno == EINTR) wait = rest;
}

void YieldThread() { sched_yield(); }

}  // namespace platform
