/*
 * Gives 64-bit positions and sizes for C streams, the path of the module holding this code, and
 * the path rules of Windows. Failures come back as false, -1, an empty string or a null module.
 */
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/windows/module.h"

namespace platform {

namespace windows {

HMODULE OwnModule() {
  HMODULE module = nullptr;
  // The function's own address finds the module, be it a library or the program; with the count
  // unchanged, the handle must not be freed.
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&OwnModule), &module)) return nullptr;
  return module;
}

}  // namespace windows

bool SeekFile(std::FILE* file, int64_t offset) {
  if (file == nullptr || offset < 0) return false;
  return _fseeki64(file, offset, SEEK_SET) == 0;
}

int64_t TellFile(std::FILE* file) {
  if (file == nullptr) return -1;
  return _ftelli64(file);
}

// Measures by seeking to the end, then restores the caller's position; failing to restore it also
// gives -1.
int64_t FileSize(std::FILE* file) {
  if (file == nullptr) return -1;
  const int64_t here = _ftelli64(file);
  if (here < 0 || _fseeki64(file, 0, SEEK_END) != 0) return -1;
  const int64_t size = _ftelli64(file);
  if (_fseeki64(file, here, SEEK_SET) != 0) return -1;
  return size;
}

std::string ModulePath() {
  HMODULE module = windows::OwnModule();
  if (module == nullptr) return std::string();
  char path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  // A path cut short to fit the buffer names no file.
  if (length == 0 || length >= sizeof path) return std::string();
  return std::string(path, length);
}

char PathSeparator() { return '\\'; }

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool FileNamesIgnoreCase() { return true; }

}  // namespace platform
