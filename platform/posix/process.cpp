#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace platform {
namespace {

// Starts the program with the given argument vector (null-terminated) and waits for it.
int SpawnAndWait(const char* program, char* const* arguments, bool search_path) {
  std::fflush(stdout);
  pid_t child = 0;
  int failed = search_path ? posix_spawnp(&child, program, nullptr, nullptr, arguments, environ)
                           : posix_spawn(&child, program, nullptr, nullptr, arguments, environ);
  if (failed != 0) return -1;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int RunShellCommand(const std::string& command) {
  // The escape hands the user's text to the shell on purpose: it is a shell command line.
  char shell[] = "/bin/sh";
  char option[] = "-c";
  std::string text = command;
  char* arguments[] = {shell, option, text.data(), nullptr};
  return SpawnAndWait(shell, arguments, false);
}

int SpawnProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<std::string> copies = argv;
  std::vector<char*> arguments;
  arguments.reserve(copies.size() + 1);
  for (std::string& word : copies) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  bool search_path = argv[0].find('/') == std::string::npos;
  return SpawnAndWait(arguments[0], arguments.data(), search_path);
}

long CurrentProcessId() { return static_cast<long>(getpid()); }

bool ProcessIsRunning(long pid) {
  if (pid <= 0) return false;
  // A process of another user answers "not permitted": it runs.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace platform
