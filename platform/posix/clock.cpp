#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cerrno>

#include "platform/platform.h"

namespace platform {
namespace {

std::atomic<bool> fake_clock_on{false};
std::atomic<uint64_t> fake_clock_cs{0};

uint64_t CentisecondsOf(const timeval& value) {
  return static_cast<uint64_t>(value.tv_sec) * 100 + static_cast<uint64_t>(value.tv_usec) / 10000;
}

uint64_t UserTimeOf(int who) {
  rusage usage{};
  if (getrusage(who, &usage) != 0) return 0;
  return CentisecondsOf(usage.ru_utime);
}

}  // namespace

uint64_t ElapsedCentiseconds() {
  if (fake_clock_on.load(std::memory_order_relaxed)) return fake_clock_cs.load(std::memory_order_relaxed);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 100 + static_cast<uint64_t>(now.tv_nsec) / 10000000;
}

uint64_t ThreadCpuCentiseconds() {
  if (fake_clock_on.load(std::memory_order_relaxed)) return fake_clock_cs.load(std::memory_order_relaxed);
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) == 0) return CentisecondsOf(usage.ru_utime);
  // Without a per-thread user time, the thread's whole processor time is the nearest reading.
  timespec used{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
  return static_cast<uint64_t>(used.tv_sec) * 100 + static_cast<uint64_t>(used.tv_nsec) / 10000000;
}

uint64_t ProcessCpuCentiseconds() {
  if (fake_clock_on.load(std::memory_order_relaxed)) return fake_clock_cs.load(std::memory_order_relaxed);
  return UserTimeOf(RUSAGE_SELF);
}

void UseFakeClock(bool on) { fake_clock_on.store(on, std::memory_order_relaxed); }

void SetFakeClock(uint64_t centiseconds) { fake_clock_cs.store(centiseconds, std::memory_order_relaxed); }

void AdvanceFakeClock(uint64_t centiseconds) {
  fake_clock_cs.fetch_add(centiseconds, std::memory_order_relaxed);
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec wait{};
  wait.tv_sec = milliseconds / 1000;
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
  timespec rest{};
  while (nanosleep(&wait, &rest) != 0 && errno == EINTR) wait = rest;
}

void YieldThread() { sched_yield(); }

}  // namespace platform
