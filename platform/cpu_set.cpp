/*
 * Keeps a processor set as 64-bit words, processor n being bit n % 64 of word n / 64. Adding and
 * testing check the range first, so an outside number never reaches the array.
 */
#include "platform/platform.h"

namespace platform {

void CpuSetClear(CpuSet* set) {
  for (int i = 0; i < kCpuSetWords; i++) set->words[i] = 0;
}

void CpuSetAdd(CpuSet* set, int cpu) {
  if (cpu < 0 || cpu >= kMaxCpus) return;
  // Processor 70 becomes bit 6 of word 1.
  set->words[cpu / 64] |= uint64_t{1} << (cpu % 64);
}

bool CpuSetHas(const CpuSet& set, int cpu) {
  if (cpu < 0 || cpu >= kMaxCpus) return false;
  return (set.words[cpu / 64] >> (cpu % 64) & 1) != 0;
}

int CpuSetCount(const CpuSet& set) {
  int count = 0;
  for (int i = 0; i < kCpuSetWords; i++) count += __builtin_popcountll(set.words[i]);
  return count;
}

std::vector<int> CpuSetMembers(const CpuSet& set) {
  std::vector<int> members;
  for (int cpu = 0; cpu < kMaxCpus; cpu++)
    if (CpuSetHas(set, cpu)) members.push_back(cpu);
  return members;
}

}  // namespace platform
