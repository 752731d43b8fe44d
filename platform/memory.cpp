/*
 * Reserves and commits a region in one step, releasing it again when the commit fails.
 */
#include "platform/platform.h"

namespace platform {

void* AllocateMemory(size_t bytes) {
  void* region = ReserveMemory(bytes);
  if (region == nullptr) return nullptr;
  if (!CommitMemory(region, bytes)) {
    ReleaseMemory(region);
    return nullptr;
  }
  return region;
}

}  // namespace platform
