#include <windows.h>

#include <malloc.h>

#include "platform/platform.h"

namespace platform {

size_t PageSize() {
  static const size_t page = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize > 0 ? static_cast<size_t>(info.dwPageSize) : size_t{4096};
  }();
  return page;
}

void* ReserveMemory(size_t bytes) {
  if (bytes == 0) return nullptr;
  // A request larger than the machine could ever hold is refused now, where the caller can still
  // go on without it.
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) && bytes >= status.ullTotalPhys) return nullptr;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
}

bool CommitMemory(void* address, size_t bytes) {
  if (address == nullptr) return false;
  if (bytes == 0) return true;
  return VirtualAlloc(address, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// The plug-in places no memory on nodes: the pages are committed plainly.
bool CommitMemoryOnNode(void* address, size_t bytes, int) { return CommitMemory(address, bytes); }

void ReleaseMemory(void* address) {
  if (address != nullptr) VirtualFree(address, 0, MEM_RELEASE);
}

void* AllocateAligned(size_t alignment, size_t bytes) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  return _aligned_malloc(bytes, alignment);
}

void ReleaseAligned(void* address) { _aligned_free(address); }

}  // namespace platform
