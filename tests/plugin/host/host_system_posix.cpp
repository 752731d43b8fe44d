#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_system.h"

namespace testhost::system {
namespace {

// The nice value the process started with, read before any test runs.
const int start_nice = [] {
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  return value == -1 && errno != 0 ? 0 : value;
}();

int saved_output = -1;
std::string capture_path;

}  // namespace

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
