/*
 * Reads elapsed and CPU time in centiseconds, and lets a thread sleep or yield. Both CPU readings
 * count user time without kernel time, and a failed query reads as 0.
 */
#include <windows.h>

#include "platform/platform.h"
#include "platform/system.h"

namespace platform {
namespace {

// A FILETIME counts hundreds of nanoseconds.
uint64_t CentisecondsOf(const FILETIME& time) {
  const uint64_t ticks = static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  // 100000 ticks make 10 ms, so 250000 ticks give 2.
  return ticks / 100000;
}

}  // namespace

namespace system {

uint64_t ElapsedCentiseconds() { return GetTickCount64() / 10; }

uint64_t ThreadCpuCentiseconds() {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
  return CentisecondsOf(user);
}

uint64_t ProcessCpuCentiseconds() {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  return CentisecondsOf(user);
}

}  // namespace system

void SleepMilliseconds(int milliseconds) {
  // A negative value would turn into a huge DWORD.
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

void YieldThread() { SwitchToThread(); }

}  // namespace platform
