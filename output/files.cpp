// The checks of the files that commands read and write at the user's word.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "output/output.h"

namespace output {

bool RefusedAsFolder(std::FILE* file, const std::string& name, const char* kind) {
  std::error_code error;
  if (!std::filesystem::is_directory(name, error)) return false;
  std::fclose(file);
  PrintToConsole("ERROR.  %s is a folder, not a %s; it is ignored\n", name.c_str(), kind);
  return true;
}

void ReportEmptyFile(const std::string& name) { PrintToConsole("ERROR.  %s is empty; it is ignored\n", name.c_str()); }

bool RefusedInputFile(std::FILE* file, const std::string& name, const char* kind) {
  if (RefusedAsFolder(file, name, kind)) return true;
  // Only a plain file is known to be empty before it is read: a pipe or a device may still bring text.
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error) || std::filesystem::file_size(name, error) != 0)
    return false;
  std::fclose(file);
  ReportEmptyFile(name);
  return true;
}

bool CloseWrittenFile(std::FILE* file, const std::string& name) {
  // What is still buffered is written by the flush; a full disk shows there, or at the close.
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  if (std::fclose(file) == 0 && written) return true;
  PrintToConsole("ERROR.  Unable to write %s completely\n", name.c_str());
  return false;
}

}  // namespace output
