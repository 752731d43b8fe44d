#include <windows.h>

#include <process.h>

#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

// An affinity mask holds as many processors as an address has bits.
constexpr int kMaskBits = static_cast<int>(8 * sizeof(DWORD_PTR));

void FromMask(DWORD_PTR mask, CpuSet* set) {
  CpuSetClear(set);
  for (int cpu = 0; cpu < kMaskBits; cpu++)
    if ((mask >> cpu) & 1) CpuSetAdd(set, cpu);
}

// False when the set is empty or names a processor a mask cannot hold.
bool ToMask(const CpuSet& set, DWORD_PTR* mask) {
  *mask = 0;
  for (int cpu : CpuSetMembers(set)) {
    if (cpu >= kMaskBits) return false;
    *mask |= DWORD_PTR{1} << cpu;
  }
  return *mask != 0;
}

struct ThreadStart {
  ThreadEntry entry;
  void* argument;
};

unsigned __stdcall RunThread(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  start.entry(start.argument);
  return 0;
}

}  // namespace

int ProcessorCount() {
  CpuSet allowed{};
  if (GetCurrentThreadCpus(&allowed)) {
    const int count = CpuSetCount(allowed);
    if (count > 0) return count;
  }
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

int CurrentCpu() { return static_cast<int>(GetCurrentProcessorNumber()); }

bool GetCurrentThreadCpus(CpuSet* set) {
  CpuSetClear(set);
  DWORD_PTR process = 0;
  DWORD_PTR machine = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &machine) || process == 0) return false;
  // The system tells a thread's mask only as the old value when a new one is set: the process's
  // mask goes in for a moment and the thread's own goes back.
  const DWORD_PTR mine = SetThreadAffinityMask(GetCurrentThread(), process);
  if (mine == 0) return false;
  SetThreadAffinityMask(GetCurrentThread(), mine);
  FromMask(mine, set);
  return true;
}

bool PinCurrentThread(const CpuSet& set) {
  DWORD_PTR mask = 0;
  if (!ToMask(set, &mask)) return false;
  return SetThreadAffinityMask(GetCurrentThread(), mask) != 0;
}

bool LowerCurrentThreadPriority() {
  HANDLE self = GetCurrentThread();
  const int current = GetThreadPriority(self);
  if (current == THREAD_PRIORITY_ERROR_RETURN) return false;
  if (current <= THREAD_PRIORITY_BELOW_NORMAL) return true;  // already below normal
  return SetThreadPriority(self, THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

bool StartThread(ThreadHandle* handle, ThreadEntry entry, void* argument, const CpuSet* cpus) {
  handle->id = 0;
  handle->running = false;
  if (entry == nullptr) return false;
  DWORD_PTR mask = 0;
  if (cpus != nullptr && !ToMask(*cpus, &mask)) return false;
  ThreadStart* start = new (std::nothrow) ThreadStart{entry, argument};
  if (start == nullptr) return false;
  // Created suspended and bound before it runs, so the thread never runs outside its set. The
  // runtime's own start keeps the C library's per-thread state right.
  const uintptr_t thread = _beginthreadex(nullptr, 0, RunThread, start, CREATE_SUSPENDED, nullptr);
  if (thread == 0) {
    delete start;
    return false;
  }
  HANDLE system_handle = reinterpret_cast<HANDLE>(thread);
  if (mask != 0 && SetThreadAffinityMask(system_handle, mask) == 0) {
    // Refused: the thread, which has not run a single instruction of ours, is ended unstarted.
    TerminateThread(system_handle, 0);
    CloseHandle(system_handle);
    delete start;
    return false;
  }
  ResumeThread(system_handle);
  handle->id = static_cast<uint64_t>(thread);
  handle->running = true;
  return true;
}

bool JoinThread(ThreadHandle* handle) {
  if (!handle->running) return false;
  HANDLE system_handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle->id));
  if (WaitForSingleObject(system_handle, INFINITE) != WAIT_OBJECT_0) return false;
  CloseHandle(system_handle);
  handle->running = false;
  handle->id = 0;
  return true;
}

}  // namespace platform
