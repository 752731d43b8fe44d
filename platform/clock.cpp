/*
 * Serves the three clock readings from the system layer or from one shared fake counter. Each
 * reading tests the flag first, so with it on all three return the same number. The counter can be
 * set or advanced while the flag is off, so a start value can be in place before the switch.
 */
#include <atomic>

#include "platform/platform.h"
#include "platform/system.h"

namespace platform {
namespace {

std::atomic<bool> fake_clock_on{false};
std::atomic<uint64_t> fake_clock_cs{0};

}  // namespace

uint64_t ElapsedCentiseconds() {
  if (fake_clock_on.load(std::memory_order_relaxed)) return fake_clock_cs.load(std::memory_order_relaxed);
  return system::ElapsedCentiseconds();
}

uint64_t ThreadCpuCentiseconds() {
  if (fake_clock_on.load(std::memory_order_relaxed)) return fake_clock_cs.load(std::memory_order_relaxed);
  return system::ThreadCpuCentiseconds();
}

uint64_t ProcessCpuCentiseconds() {
  if (fake_clock_on.load(std::memory_order_relaxed)) return fake_clock_cs.load(std::memory_order_relaxed);
  return system::ProcessCpuCentiseconds();
}

void UseFakeClock(bool on) { fake_clock_on.store(on, std::memory_order_relaxed); }

void SetFakeClock(uint64_t centiseconds) { fake_clock_cs.store(centiseconds, std::memory_order_relaxed); }

// An atomic add, so advances made by two threads at once both count.
void AdvanceFakeClock(uint64_t centiseconds) {
  fake_clock_cs.fetch_add(centiseconds, std::memory_order_relaxed);
}

}  // namespace platform
