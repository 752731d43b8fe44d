#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "host_system.h"

namespace testhost::system {
namespace {

// The nice value the process started with, read before any test runs.
const int start_nice = [] {
  // A nice value of -1 is a valid answer, so only errno, cleared first, tells it from a failure.
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  return value == -1 && errno != 0 ? 0 : value;
}();

int saved_output = -1;
std::string capture_path;

rlimit held_from{};
bool holding = false;

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The value in kB of a "Key:   value kB" line of a /proc file; kNoLimit when there is none.
std::uint64_t ProcKilobytes(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
  return kNoLimit;
}

// A control group file that holds one number ("max" or none at all: no limit).
std::uint64_t GroupNumber(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word == "max") return kNoLimit;
  return std::strtoull(word.c_str(), nullptr, 10);
}

// What the process's control groups may still take: for the group named in /proc/self/cgroup and
// each group above it, its limit less its usage (memory.max and memory.current in version 2,
// memory.limit_in_bytes and memory.usage_in_bytes of the memory controller in version 1).
std::uint64_t GroupRoom() {
  std::uint64_t room = kNoLimit;
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const bool unified = controllers.empty();
    if (!unified && ("," + controllers + ",").find(",memory,") == std::string::npos) continue;
    const std::filesystem::path top = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    for (std::filesystem::path group = line.substr(second + 1);; group = group.parent_path()) {
      const std::filesystem::path folder = top / group.relative_path();
      const std::uint64_t limit = GroupNumber(folder / (unified ? "memory.max" : "memory.limit_in_bytes"));
      const std::uint64_t used = GroupNumber(folder / (unified ? "memory.current" : "memory.usage_in_bytes"));
      if (limit != kNoLimit && used != kNoLimit) room = std::min(room, used < limit ? limit - used : 0);
      if (!group.has_relative_path()) break;
    }
  }
  return room;
}

// The bytes of address space the process uses now.
std::uint64_t AddressSpaceInUse() {
  const std::uint64_t kb = ProcKilobytes("/proc/self/status", "VmSize");
  return kb == kNoLimit ? 0 : kb * 1024;
}

}  // namespace

std::uint64_t MemoryRoom() {
  std::uint64_t room = GroupRoom();
  const std::uint64_t available = ProcKilobytes("/proc/meminfo", "MemAvailable");
  if (available != kNoLimit) room = std::min(room, available * 1024);
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t used = AddressSpaceInUse();
    room = std::min<std::uint64_t>(room, space.rlim_cur > used ? space.rlim_cur - used : 0);
  }
  return room;
}

bool HoldAddressSpace(std::uint64_t more) {
  rlimit space{};
  if (holding || getrlimit(RLIMIT_AS, &space) != 0) return false;
  rlimit held = space;
  held.rlim_cur = static_cast<rlim_t>(AddressSpaceInUse() + more);
  if (space.rlim_max != RLIM_INFINITY && held.rlim_cur > space.rlim_max) held.rlim_cur = space.rlim_max;
  if (setrlimit(RLIMIT_AS, &held) != 0) return false;
  held_from = space;
  holding = true;
  return true;
}

void ReleaseAddressSpace() {
  if (holding) setrlimit(RLIMIT_AS, &held_from);
  holding = false;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) *error = dlerror();
  return library;
}

void* FindExport(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

int ProcessId() { return static_cast<int>(getpid()); }

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') n++;
    closedir(d);
  }
  return n;
}

// A larger nice value is a lower priority.
int ThreadPriority() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return -nice;
}

// Started at nice 0, this gives -1, what ThreadPriority answers at nice 1.
int BelowNormalPriority() { return -(start_nice + 1); }

bool DescribeBitmap(void*, int*, int*) { return false; }

int BitmapResourceBits(void*, int) { return 0; }

bool DescribeDialog(void*, int, int*, int*, std::string*) { return false; }

std::string SettingsFilePath(const char* name) { return (std::filesystem::current_path() / name).string(); }

void BeginOutputCapture() {
  std::fflush(stdout);
  char name[] = "/tmp/talvek-host-output-XXXXXX";
  const int file = mkstemp(name);
  capture_path = name;
  saved_output = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  close(file);
}

std::string EndOutputCapture() {
  // Text still buffered must reach the file before the descriptor is switched back.
  std::fflush(stdout);
  dup2(saved_output, STDOUT_FILENO);
  close(saved_output);
  saved_output = -1;
  std::ifstream in(capture_path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  unlink(capture_path.c_str());
  return text.str();
}

}  // namespace testhost::system
