/*
 * Builds the NUMA layout from a folder tree: entries named as nodes are picked from the listing,
 * and the first line of each one's cpulist is parsed into that node's processor set. The topology
 * is cleared first, so an unreadable root leaves no nodes. A node folder without a readable list
 * still counts as present, with an empty set.
 */
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// Parses a processor list such as "0-3,8,10-11" into the set. Malformed pieces are skipped.
void ParseCpuList(const std::string& text, CpuSet* set) {
  size_t i = 0;
  auto read_number = [&](long* number) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Growth stops past the limit while the digits are still consumed, so a long number cannot
      // overflow: 99999 is held at 9999, still beyond kMaxCpus.
      if (value < kMaxCpus) value = value * 10 + (text[i] - '0');
      i++;
    }
    *number = value;
    return true;
  };
  // One piece per round: "0-3,8" adds 0 to 3, then 8.
  while (i < text.size()) {
    long first = 0;
    long last = 0;
    if (read_number(&first)) {
      last = first;
      if (i < text.size() && text[i] == '-') {
        i++;
        if (!read_number(&last)) last = first - 1;  // a dangling range adds nothing
      }
      for (long cpu = first; cpu <= last && cpu < kMaxCpus; cpu++) CpuSetAdd(set, static_cast<int>(cpu));
    }
    // Skip to the next piece.
    while (i < text.size() && text[i] != ',') i++;
    if (i < text.size()) i++;
  }
}

// The node number of a folder entry named "node<digits>", or -1.
int NodeNumberOf(const std::string& name) {
  if (name.size() < 5 || name.compare(0, 4, "node") != 0) return -1;
  long number = 0;
  for (size_t i = 4; i < name.size(); i++) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
    number = number * 10 + (name[i] - '0');
    // Tested after every digit, which also keeps a long name from overflowing.
    if (number >= kMaxNumaNodes) return -1;
  }
  return static_cast<int>(number);
}

}  // namespace

void ReadNumaTopology(const std::string& root, NumaTopology* topology) {
  topology->node_count = 0;
  topology->highest_node = -1;
  for (int node = 0; node < kMaxNumaNodes; node++) {
    topology->present[node] = false;
    CpuSetClear(&topology->cpus[node]);
  }
  for (const std::string& name : ListDirectory(root)) {
    int node = NodeNumberOf(name);
    if (node < 0 || !IsDirectory(root + "/" + name)) continue;
    topology->present[node] = true;
    topology->node_count++;
    if (node > topology->highest_node) topology->highest_node = node;
    std::ifstream list(root + "/" + name + "/cpulist");
    std::string text;
    if (list && std::getline(list, text)) ParseCpuList(text, &topology->cpus[node]);
  }
}

}  // namespace platform
