// The small layer between the engine and the operating system. Nothing above it calls the system
// directly for these services, so a port touches only this folder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Terminal and standard input

// True when standard output is an interactive terminal (not a pipe or a file).
bool StdoutIsTerminal();
// True when standard input is an interactive terminal.
bool StdinIsTerminal();
// True when standard input is a terminal that shows what is typed (its echo is on).
bool StdinEchoesTyping();

// Never blocks. 0 when nothing can be read from standard input right now; otherwise the number of
// bytes waiting, or 1 when the descriptor is readable without data (end of input or an error), so
// that the next read finds out what happened.
int PendingInputBytes();

// ---------------------------------------------------------------------------------------------
// Clocks, in hundredths of a second

// Monotonic time since an arbitrary start, never going backwards.
uint64_t ElapsedCentiseconds();
// User-mode processor time of the calling thread.
uint64_t ThreadCpuCentiseconds();
// User-mode processor time of the whole process.
uint64_t ProcessCpuCentiseconds();

// With the fake clock on, all three readings above return the fake time, which only moves when a
// test sets or advances it. Off by default.
void UseFakeClock(bool on);
void SetFakeClock(uint64_t centiseconds);
void AdvanceFakeClock(uint64_t centiseconds);

void SleepMilliseconds(int milliseconds);
// Gives the rest of the time slice to another thread.
void YieldThread();

// ---------------------------------------------------------------------------------------------
// Processor sets and threads

constexpr int kMaxCpus = 1024;
constexpr int kCpuSetWords = kMaxCpus / 64;

// A set of processor numbers 0 .. kMaxCpus - 1. Zero-initialised means empty.
struct CpuSet {
  uint64_t words[kCpuSetWords];
};

void CpuSetClear(CpuSet* set);
void CpuSetAdd(CpuSet* set, int cpu);  // numbers outside 0 .. kMaxCpus - 1 are ignored
bool CpuSetHas(const CpuSet& set, int cpu);
int CpuSetCount(const CpuSet& set);
// Processor numbers of the set, lowest first.
std::vector<int> CpuSetMembers(const CpuSet& set);

// Number of processors the process may run on (at least 1).
int ProcessorCount();
// The processor the calling thread runs on now, or -1 when the system cannot tell.
int CurrentCpu();
// The calling thread's processor binding; false (set left empty) when it cannot be read.
bool GetCurrentThreadCpus(CpuSet* set);
// Binds the calling thread to the processors of the set; false when refused (empty set, no such
// processors, or not permitted), in which case the binding is unchanged.
bool PinCurrentThread(const CpuSet& set);
// Puts the calling thread one step below the priority it started with, once: a second call leaves it
// there rather than lowering it further. False when refused.
bool LowerCurrentThreadPriority();

using ThreadEntry = void (*)(void* argument);

struct ThreadHandle {
  uint64_t id;   // the system's thread identity
  bool running;  // started and not yet joined
};

// Starts entry(argument) on a new thread. With a processor set the thread is bound to it before it
// runs its first instruction. False when no thread could be created (or the set was refused);
// the handle is then not running.
bool StartThread(ThreadHandle* handle, ThreadEntry entry, void* argument, const CpuSet* cpus);
// Waits for a started thread to end; false when the handle is not running.
bool JoinThread(ThreadHandle* handle);

// One pause of a spin-wait loop: tells the processor that the thread is spinning.
inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield" ::: "memory");
#endif
}

// A spin lock is one int: 0 free, 1 taken. It is a plain aggregate so that it can sit inside records
// that are zeroed or copied as a whole; all access goes through the functions below.
struct SpinLock {
  int word;
};

inline bool TryAcquireLock(SpinLock* lock) {
  return std::atomic_ref<int>(lock->word).exchange(1, std::memory_order_acquire) == 0;
}

inline void AcquireLock(SpinLock* lock) {
  std::atomic_ref<int> word(lock->word);
  while (word.exchange(1, std::memory_order_acquire) != 0) {
    // Wait with plain loads so that the cache line is not fought over while the holder works.
    while (word.load(std::memory_order_relaxed) != 0) CpuPause();
  }
}

inline void ReleaseLock(SpinLock* lock) {
  std::atomic_ref<int>(lock->word).store(0, std::memory_order_release);
}

// Sets the lock free without waiting; only for start-up, before other threads can see it.
inline void ResetLock(SpinLock* lock) {
  std::atomic_ref<int>(lock->word).store(0, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Large memory regions

size_t PageSize();

// Reserves address space of the given size with no access; every byte must be committed before use.
// The result is page-aligned; null on failure. The size is remembered for ReleaseMemory.
void* ReserveMemory(size_t bytes);
// Makes the pages covering [address, address + bytes) of a reserved region readable and writable.
// Fresh pages read as zero. False on failure.
bool CommitMemory(void* address, size_t bytes);
// As CommitMemory, and asks the system to place the pages on the given NUMA node when they are
// first touched. Where the system has no such placement the pages are committed plainly.
bool CommitMemoryOnNode(void* address, size_t bytes, int node);
// Reserves and commits a zeroed region in one step; null on failure.
void* AllocateMemory(size_t bytes);
// Gives a region from ReserveMemory or AllocateMemory back to the system. Null is ignored.
void ReleaseMemory(void* address);

// Heap memory whose address is a multiple of alignment (a power of two); null on failure. Only
// ReleaseAligned may free it (some systems keep such blocks apart from the ordinary heap).
void* AllocateAligned(size_t alignment, size_t bytes);
void ReleaseAligned(void* address);  // null is ignored

// ---------------------------------------------------------------------------------------------
// NUMA layout

constexpr int kMaxNumaNodes = 256;
inline constexpr const char* kNumaSysfsRoot = "/sys/devices/system/node";

struct NumaTopology {
  int node_count;    // nodes found
  int highest_node;  // highest node number found, -1 when none
  bool present[kMaxNumaNodes];
  CpuSet cpus[kMaxNumaNodes];  // processors of each node; empty for a node without any
};

// Reads the nodes under root ("node<N>/cpulist" of each). No nodes found means a plain SMP machine
// (node_count 0). Node numbers beyond kMaxNumaNodes - 1 are ignored.
void ReadNumaTopology(const std::string& root, NumaTopology* topology);

// ---------------------------------------------------------------------------------------------
// Processes

// Runs the text through the command shell and waits for it. Standard output is flushed first so
// that the command's output follows ours. The command's exit status, 128 + the signal when it was
// killed, or -1 when no shell could be started.
int RunShellCommand(const std::string& command);
// Runs a program directly (no shell; a name without '/' is searched in PATH) and waits for it.
// Same results as RunShellCommand.
int SpawnProgram(const std::vector<std::string>& argv);
// The calling process's number, and whether a process of the given number still runs.
long CurrentProcessId();
bool ProcessIsRunning(long pid);

// ---------------------------------------------------------------------------------------------
// Files

// Names of the entries of a folder (without "." and ".."), sorted; empty when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& path);
bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);

// Positions and sizes of open files in 64-bit offsets. Failures give false or -1.
bool SeekFile(std::FILE* file, int64_t offset);
int64_t TellFile(std::FILE* file);
int64_t FileSize(std::FILE* file);

// Full path of the loaded module (shared library or program) that holds this code; empty when the
// system cannot tell.
std::string ModulePath();

// The system's folder separator, whether c is one (some systems accept two), and whether file
// names are matched without regard to case (then a path may be lower-cased and still name the file).
char PathSeparator();
bool IsPathSeparator(char c);
bool FileNamesIgnoreCase();

// ---------------------------------------------------------------------------------------------
// Settings files: "[section]" lines and "key=value" lines. Sections and keys are matched without
// regard to case; blanks around names and values are dropped; lines that begin with ';' or '#' are
// comments (a ';' later in a line belongs to the value, since values hold folder lists). A value in
// matching double quotes loses the quotes. When a key appears twice in a section the first wins.

struct SettingsEntry {
  std::string section;
  std::string key;
  std::string value;
};

struct SettingsFile {
  std::vector<SettingsEntry> entries;
};

void ParseSettingsText(const std::string& text, SettingsFile* settings);
// False when the file cannot be read (settings left empty).
bool LoadSettingsFile(const std::string& path, SettingsFile* settings);
// False when the section has no such key; an empty value is found and is empty.
bool FindSetting(const SettingsFile& settings, const std::string& section, const std::string& key,
                 std::string* value);
// The value of section/key in the file, or fallback when the file, section or key is missing or the
// value is empty. Where the system has its own service for such files it reads them (a name without
// a folder is then looked up where that service looks, the system's own folder); elsewhere the
// file is read as above, a name without a folder from the current folder.
std::string ReadSetting(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& fallback);

}  // namespace platform
