// Thread memory and NUMA placement: the one-time discovery of the machine's nodes, each thread's pool
// of 32 search blocks allocated by the thread itself while it is bound to its node, and large tables
// whose pages are spread over the nodes. Every allocation that fails returns to its caller, which
// goes on without the memory.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/output.h"
#include "platform/platform.h"
#include "search/search.h"

namespace search {

int numa_initialised = 0;
int numa_enabled = 0;
int numa_highest_node = 0;
int numa_next_node = 0;
platform::CpuSet node_cpu_masks[platform::kMaxNumaNodes];
const char* numa_sysfs_root = platform::kNumaSysfsRoot;
int (*numa_current_cpu)() = platform::CurrentCpu;

namespace {

int numa_init_lock = 0;
int startup_lock = 0;
std::atomic<int> numa_discovered{0};

// Each block is used from a 128-byte boundary so that no two threads' hot fields share a line.
constexpr std::size_t kBlockBytes = (sizeof(SearchBlock) + 127) / 128 * 128;

// Runs work with the calling thread bound to a node's processors, then restores the old binding.
// Where the binding is refused the work runs where the thread is.
template <typename Work>
void OnNode(int node, Work work) {
  platform::CpuSet previous{};
  const bool saved = platform::GetCurrentThreadCpus(&previous);
  const bool bound = platform::PinCurrentThread(node_cpu_masks[node]);
  work();
  if (bound && saved) platform::PinCurrentThread(previous);
}

}  // namespace

void DetectNumaTopology() {
  if (numa_discovered.load(std::memory_order_acquire)) return;
  AcquireSpinLock(&numa_init_lock);
  if (numa_discovered.load(std::memory_order_relaxed)) {
    ReleaseSpinLock(&numa_init_lock);
    return;
  }
  std::printf("\nInitializing multiple threads.\n");
  numa_initialised = 1;
  static platform::NumaTopology topology;
  platform::ReadNumaTopology(numa_sysfs_root ? numa_sysfs_root : platform::kNumaSysfsRoot, &topology);
  numa_enabled = 0;
  numa_highest_node = 0;
  for (int node = 0; node < platform::kMaxNumaNodes; node++) platform::CpuSetClear(&node_cpu_masks[node]);
  if (topology.highest_node > 0) {
    numa_enabled = 1;
    numa_highest_node = topology.highest_node;
    std::printf("System is NUMA. %d nodes reported by Windows\n", numa_highest_node + 1);
    for (int node = 0; node <= numa_highest_node; node++) {
      node_cpu_masks[node] = topology.cpus[node];
      std::printf("Node %d CPUs: ", node);
      for (int cpu : platform::CpuSetMembers(node_cpu_masks[node])) std::printf("%d ", cpu);
      std::printf("\n");
      if (platform::CpuSetCount(node_cpu_masks[node]) == 0) numa_enabled = 0;
    }
    const int cpu = numa_current_cpu ? numa_current_cpu() : -1;
    std::printf("Current ideal CPU is %u\n", static_cast<unsigned>(cpu));
    // Node 0 is the main thread's node.
    if (cpu >= 0 && !platform::CpuSetHas(node_cpu_masks[0], cpu)) {
      for (int j = 1; j <= numa_highest_node; j++) {
        if (!platform::CpuSetHas(node_cpu_masks[j], cpu)) continue;
        std::printf("Exchanging nodes 0 and %d\n", j);
        const platform::CpuSet swap = node_cpu_masks[0];
        node_cpu_masks[0] = node_cpu_masks[j];
        node_cpu_masks[j] = swap;
        break;
      }
    }
  } else {
    std::printf("System is SMP, not NUMA.\n");
  }
  std::fflush(stdout);
  numa_discovered.store(1, std::memory_order_release);
  ReleaseSpinLock(&numa_init_lock);
}

void UseNoNumaPlacement() {
  AcquireSpinLock(&numa_init_lock);
  numa_initialised = 1;
  numa_enabled = numa_highest_node = numa_next_node = 0;
  for (int node = 0; node < platform::kMaxNumaNodes; node++) platform::CpuSetClear(&node_cpu_masks[node]);
  numa_discovered.store(1, std::memory_order_release);
  ReleaseSpinLock(&numa_init_lock);
}

void ResetNumaTopology() {
  AcquireSpinLock(&numa_init_lock);
  numa_discovered.store(0, std::memory_order_release);
  numa_initialised = numa_enabled = numa_highest_node = numa_next_node = 0;
  ReleaseSpinLock(&numa_init_lock);
}

int NodeOfThread(int t) { return t % (numa_highest_node + 1); }

void* AllocateNodeLocalBlock(int t) {
  DetectNumaTopology();
  void* memory = nullptr;
  if (numa_enabled) {
    const int node = NodeOfThread(t);
    OnNode(node, [&] {
      memory = platform::ReserveMemory(kBlockBytes);
      if (memory && !platform::CommitMemoryOnNode(memory, kBlockBytes, node)) {
        platform::ReleaseMemory(memory);
        memory = nullptr;
      }
      // Fresh pages read as zero; touching them here places them on this node.
      if (memory) std::memset(memory, 0, kBlockBytes);
    });
  } else {
    memory = platform::AllocateAligned(128, kBlockBytes);
    if (memory) std::memset(memory, 0, kBlockBytes);
  }
  return memory;
}

void AllocateThreadBlocks(int t) {
  if constexpr (CPUS > 1) {
    if (t < 0 || t >= CPUS) return;
    if (t == 0) ReleaseSpinLock(&startup_lock);
    // A pool outlives its thread: a thread started again for the slot finds it and keeps it.
    bool fresh = false;
    bool failed = false;
    for (int i = 0; i < BLOCKS_PER_THREAD; i++) {
      SearchBlock*& entry = block_table[1 + BLOCKS_PER_THREAD * t + i];
      if (entry) continue;
      void* memory = AllocateNodeLocalBlock(t);
      if (!memory) {
        failed = true;
        continue;
      }
      SearchBlock* block = static_cast<SearchBlock*>(memory);
      block->in_use = 0;
      block->parent_block = reinterpret_cast<SearchBlock*>(~std::uintptr_t{0});
      block->block_lock = 0;
      block->owner_thread = t;
      entry = block;
      fresh = true;
    }
    // Without its blocks the thread still helps with blocks borrowed from the other pools.
    if (failed) output::PrintFiltered(0x80, "ERROR.  no SMP block can be allocated\n");
    if (fresh) {
      AcquireSpinLock(&startup_lock);
      threads_ready.fetch_add(1, std::memory_order_relaxed);
      ReleaseSpinLock(&startup_lock);
    }
  }
}

void* AllocateInterleaved(std::size_t size, int count) {
  DetectNumaTopology();
  if (size == 0) return nullptr;
  if (!numa_enabled || count <= 1) return platform::AllocateMemory(size);
  void* region = platform::ReserveMemory(size);
  if (!region) return nullptr;
  if (!platform::CommitMemory(region, size)) {
    platform::ReleaseMemory(region);
    return nullptr;
  }
  // First touch places a page: page i goes to the node of thread i mod count.
  const std::size_t page = platform::PageSize();
  const std::size_t pages = (size + page - 1) / page;
  char* base = static_cast<char*>(region);
  for (int i = 0; i < count; i++) {
    OnNode(NodeOfThread(i), [&] {
      for (std::size_t k = static_cast<std::size_t>(i); k < pages; k += static_cast<std::size_t>(count)) {
        const std::size_t length = k + 1 < pages ? page : size - k * page;
        std::memset(base + k * page, 0, length);
      }
    });
  }
  return region;
}

void ReleaseLargeBlock(void* address) { platform::ReleaseMemory(address); }

}  // namespace search
