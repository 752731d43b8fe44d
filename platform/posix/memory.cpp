#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

// Placement policy of the kernel's memory-binding call: prefer the node, fall back to others
// rather than fail when it is full.
constexpr int kPreferNode = 1;

// Every region starts with one committed page that records the size of the whole mapping, so that
// the region can be given back from its address alone.
struct RegionHeader {
  size_t mapped_bytes;
};

uintptr_t PageFloor(uintptr_t address) { return address & ~(static_cast<uintptr_t>(PageSize()) - 1); }

uintptr_t PageCeiling(uintptr_t address) {
  uintptr_t page = PageSize();
  return (address + page - 1) & ~(page - 1);
}

}  // namespace

size_t PageSize() {
  static const size_t page = [] {
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : size_t{4096};
  }();
  return page;
}

void* ReserveMemory(size_t bytes) {
  size_t page = PageSize();
  if (bytes == 0 || bytes > SIZE_MAX - 2 * page) return nullptr;
  // A reserved region is not charged against the system's memory until it is touched, so a request
  // larger than the machine could ever hold would be granted here and fail later as a killed process.
  // Such a request is refused now, where the caller can still go on without it.
  const long physical_pages = sysconf(_SC_PHYS_PAGES);
  if (physical_pages > 0 && bytes / page >= static_cast<size_t>(physical_pages)) return nullptr;
  size_t mapped = page + PageCeiling(bytes);
  void* base = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  if (mprotect(base, page, PROT_READ | PROT_WRITE) != 0) {
    munmap(base, mapped);
    return nullptr;
  }
  static_cast<RegionHeader*>(base)->mapped_bytes = mapped;
  return static_cast<char*>(base) + page;
}

bool CommitMemory(void* address, size_t bytes) {
  if (address == nullptr) return false;
  if (bytes == 0) return true;
  uintptr_t start = PageFloor(reinterpret_cast<uintptr_t>(address));
  uintptr_t end = reinterpret_cast<uintptr_t>(address) + bytes;
  if (end < start) return false;
  end = PageCeiling(end);
  return mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ | PROT_WRITE) == 0;
}

bool CommitMemoryOnNode(void* address, size_t bytes, int node) {
  if (!CommitMemory(address, bytes)) return false;
#ifdef SYS_mbind
  if (bytes > 0 && node >= 0 && node < kMaxNumaNodes) {
    unsigned long mask[kMaxNumaNodes / (8 * sizeof(unsigned long))] = {};
    mask[node / (8 * sizeof(unsigned long))] |= 1UL << (node % (8 * sizeof(unsigned long)));
    uintptr_t start = PageFloor(reinterpret_cast<uintptr_t>(address));
    uintptr_t end = PageCeiling(reinterpret_cast<uintptr_t>(address) + bytes);
    // The kernel counts one bit fewer than it is told. A refusal (no NUMA support, a node that does
    // not exist, or a sandbox) leaves the pages committed without placement, which still works.
    (void)syscall(SYS_mbind, start, end - start, kPreferNode, mask, kMaxNumaNodes + 1, 0);
  }
#else
  (void)node;
#endif
  return true;
}

void ReleaseMemory(void* address) {
  if (address == nullptr) return;
  void* base = static_cast<char*>(address) - PageSize();
  munmap(base, static_cast<RegionHeader*>(base)->mapped_bytes);
}

void* AllocateAligned(size_t alignment, size_t bytes) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || bytes > SIZE_MAX - alignment) return nullptr;
  // The size must be a multiple of the alignment here.
  return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

void ReleaseAligned(void* address) { std::free(address); }

}  // namespace platform
