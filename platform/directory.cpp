/*
 * Answers folder and file questions through the error-code forms of std::filesystem, so a failed
 * lookup gives an empty list or false instead of a filesystem exception.
 */
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace platform {

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entry(path, error);
  if (error) return names;
  // A read error midway ends the walk; names gathered so far are still sorted and returned.
  for (; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (error) break;
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace platform
