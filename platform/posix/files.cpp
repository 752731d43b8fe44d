/*
 * Handles 64-bit file positions and finds the path of the module holding this code. The position
 * functions refuse a null file with false or -1. The module path comes from the loader's name when
 * absolute, else from the process's memory map, else from the loader's relative name made
 * absolute.
 */
#include <dlfcn.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/platform.h"

namespace platform {
namespace {

// Finds the file mapped at the address in the process's own map: the fallback when the loader
// gave only a relative or empty name.
std::string MappedFileAt(uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2) continue;
    // The end address of a mapping is exclusive.
    if (address < start || address >= end) continue;
    size_t slash = line.find('/');
    // A mapping without a file path gives an empty string, which sends the caller to its next
    // source.
    return slash == std::string::npos ? std::string() : line.substr(slash);
  }
  return std::string();
}

}  // namespace

bool SeekFile(std::FILE* file, int64_t offset) {
  static_assert(sizeof(off_t) == 8, "files need 64-bit offsets");
  if (file == nullptr || offset < 0) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t TellFile(std::FILE* file) {
  if (file == nullptr) return -1;
  return static_cast<int64_t>(ftello(file));
}

int64_t FileSize(std::FILE* file) {
  if (file == nullptr) return -1;
  off_t here = ftello(file);
  // The size is the position at the end, so the stream is moved there and back; failing to restore
  // it counts as failure.
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  off_t size = ftello(file);
  if (fseeko(file, here, SEEK_SET) != 0) return -1;
  return static_cast<int64_t>(size);
}

std::string ModulePath() {
  Dl_info info{};
  // The function's own address identifies the module, so inside a shared library the answer is the
  // library, not the program that loaded it.
  void* self = reinterpret_cast<void*>(&ModulePath);
  if (dladdr(self, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/')
    return info.dli_fname;
  std::string mapped = MappedFileAt(reinterpret_cast<uintptr_t>(self));
  if (!mapped.empty()) return mapped;
  if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
    std::error_code error;
    // Tried last because the result depends on the current folder at the time of the call.
    std::filesystem::path full = std::filesystem::absolute(info.dli_fname, error);
    if (!error) return full.string();
  }
  return std::string();
}

char PathSeparator() { return '/'; }

bool IsPathSeparator(char c) { return c == '/'; }

bool FileNamesIgnoreCase() { return false; }

}  // namespace platform
