/*
 * Starts a program as a child process, feeds it text and collects what it prints, so that a test
 * can wait for expected output. Process adds the raw bytes it reads to output_, and line_start_
 * marks how far the waits have consumed them; escape sequences are removed only when text is
 * handed out or compared. Each wait turns its time-out into one deadline on the clock of Now() and
 * passes it down to ReadSome, which does the actual reading. TempFolder and ProcessorLimit prepare
 * the surroundings of such a child and undo their work when destroyed.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

const char* SingleProgram() { return TALVEK_SINGLE_PROGRAM; }
const char* MultiProgram() { return TALVEK_MP_PROGRAM; }

std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Added last, so a program found through PATH wins over one of the same name here.
  path += ":/usr/games";
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH field traditionally means the current directory; it is not searched here.
    if (folder.empty()) continue;
    const std::string full = folder + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
  }
  return {};
}

namespace {

// The steady clock never jumps when the system time is set, so deadlines built on it hold.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp writes the chosen name over the X's, hence a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/talvek-e2e-XXXXXX";
  const char* made = mkdtemp(pattern);
  path_ = made ? made : "/tmp";
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // "/tmp" itself is the fallback when no folder could be made, and must not be deleted. The
  // error_code overload reports failure without throwing out of the destructor.
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ignored);
}

void TempFolder::Write(const std::string& name, const std::string& text) const {
  std::ofstream out(File(name), std::ios::binary);
  out << text;
}

std::string TempFolder::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempFolder::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

std::map<std::string, std::string> FolderEnvironment(const TempFolder& folder) {
  return {{"TALVEK_BOOK_PATH", folder.path()},
          {"TALVEK_LOG_PATH", folder.path()},
          {"TALVEK_TB_PATH", folder.path()},
          {"TALVEK_RC_PATH", folder.path()}};
}

// With processors 2, 3 and 5 allowed and count 2, saved_ becomes {2, 3, 5} and the new mask {2,
// 3}.
ProcessorLimit::ProcessorLimit(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t limited;
  CPU_ZERO(&limited);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    saved_.push_back(cpu);
    if (taken < count) {
      CPU_SET(cpu, &limited);
      ++taken;
    }
  }
  // An empty saved_ tells the destructor that there is no mask to restore.
  if (sched_setaffinity(0, sizeof limited, &limited) != 0) saved_.clear();
}

ProcessorLimit::~ProcessorLimit() {
  if (saved_.empty()) return;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  for (int cpu : saved_) CPU_SET(cpu, &allowed);
  sched_setaffinity(0, sizeof allowed, &allowed);
}

Process::Process(const std::vector<std::string>& argv, const std::string& folder,
                 const std::map<std::string, std::string>& environment, bool terminal, bool own_group)
    : terminal_(terminal), own_group_(own_group) {
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
  int master = -1;
  if (terminal) {
    struct winsize size = {};
    size.ws_row = 50;
    size.ws_col = 200;
    pid_ = forkpty(&master, nullptr, nullptr, &size);
  } else {
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return;
    pid_ = fork();
  }
  if (pid_ == 0) {
    if (!terminal) {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      dup2(out_pipe[1], 2);
      // The originals must go after dup2: a child holding the write end of its own input would
      // never see that input end.
      close(in_pipe[0]);
      close(in_pipe[1]);
      close(out_pipe[0]);
      close(out_pipe[1]);
    } else {
      struct termios settings;
      if (tcgetattr(0, &settings) == 0) {
        // With echo on, every line sent would return as output and could satisfy a wait meant for
        // the program's answer.
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(0, TCSANOW, &settings);
      }
    }
    if (own_group) setpgid(0, 0);
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Set after the fork, so the test process keeps its own environment.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  if (pid_ < 0) return;
  if (terminal) {
    to_child_ = from_child_ = master;
  } else {
    // While the parent held the output's write end, reading could never reach the end of output.
    close(in_pipe[0]);
    close(out_pipe[1]);
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
  }
  // Writing to a program that has ended now makes write fail, which ends Send, instead of killing
  // the test process.
  signal(SIGPIPE, SIG_IGN);
}

Process::~Process() {
  if (pid_ > 0) {
    // A negative number addresses the whole process group. Wait sets pid_ to -1 once the child is
    // reaped, so a reused number is not signalled here.
    kill(own_group_ ? -pid_ : pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0 && from_child_ != to_child_) close(from_child_);
}

void Process::Send(const std::string& text) {
  if (to_child_ < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(to_child_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Process::SendLine(const std::string& line) { Send(line + "\n"); }

void Process::CloseInput() {
  if (terminal_) {
    // The terminal takes this character as end of input only at the start of a line.
    Send("\x04");
    return;
  }
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
}

bool Process::ReadSome(double deadline) {
  const double left = deadline - Now();
  if (left <= 0 || from_child_ < 0) return false;
  struct pollfd p = {from_child_, POLLIN, 0};
  // The cast rounds down, so 0.4 ms left would become a poll of 0; adding 1 makes it wait 1 ms.
  const int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
  if (ready <= 0) return false;
  char chunk[4096];
  const ssize_t n = read(from_child_, chunk, sizeof chunk);
  if (n <= 0) return false;
  output_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

// Buffered lines are returned before the deadline is looked at. With "ab\ncd" unread it gives "ab"
// and moves line_start_ by 3; "cd" stays until its newline arrives.
bool Process::NextLine(std::string* line, double deadline) {
  for (;;) {
    const std::size_t end = output_.find('\n', line_start_);
    if (end != std::string::npos) {
      *line = PlainText(output_.substr(line_start_, end - line_start_));
      line_start_ = end + 1;
      return true;
    }
    if (!ReadSome(deadline)) return false;
  }
}

// Lines passed over on the way are consumed, so a later wait cannot find them: wait in the order
// of printing.
std::string Process::WaitFor(const std::string& text, int timeout_seconds) {
  const double deadline = Now() + timeout_seconds;
  std::string line;
  while (NextLine(&line, deadline))
    if (line.find(text) != std::string::npos) return line;
  ADD_FAILURE() << "no line with \"" << text << "\"; output so far:\n" << PlainText(output_);
  return "<timeout>";
}

std::string Process::WaitForMatch(const std::function<bool(const std::string&)>& test, const std::string& what,
                                  int timeout_seconds) {
  const double deadline = Now() + timeout_seconds;
  std::string line;
  while (NextLine(&line, deadline))
    if (test(line)) return line;
  ADD_FAILURE() << "no line " << what << "; output so far:\n" << PlainText(output_);
  return "<timeout>";
}

std::string Process::WaitForPrefix(const std::string& prefix, int timeout_seconds) {
  const double deadline = Now() + timeout_seconds;
  std::string line;
  while (NextLine(&line, deadline))
    if (line.rfind(prefix, 0) == 0) return line;
  ADD_FAILURE() << "no line starting \"" << prefix << "\"; output so far:\n" << PlainText(output_);
  return "<timeout>";
}

// Suited to prompts that end without a newline. The whole unread part is searched again after each
// read, so text split between two reads is still found.
bool Process::WaitForText(const std::string& text, int timeout_seconds) {
  const double deadline = Now() + timeout_seconds;
  while (PlainText(output_.substr(line_start_)).find(text) == std::string::npos)
    if (!ReadSome(deadline)) {
      ADD_FAILURE() << "no text \"" << text << "\"; output so far:\n" << PlainText(output_);
      return false;
    }
  // What was waited for counts as read.
  const std::size_t end = output_.find('\n', line_start_);
  (void)end;
  // Anything that arrived after the text is skipped as well.
  line_start_ = output_.size();
  return true;
}

// Starts from the first byte whatever the waits have consumed, and includes an unfinished last
// line.
std::vector<std::string> Process::Lines() const {
  std::vector<std::string> lines;
  std::stringstream in(PlainText(output_));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

int Process::Wait(int timeout_seconds) {
  if (pid_ <= 0) return -1;
  const double deadline = Now() + timeout_seconds;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // Output may still be buffered after the exit; it is collected until the end or 0.2 seconds
      // of silence.
      while (ReadSome(Now() + 0.2)) {
      }
      // Death by a signal follows the shell's convention: signal 9 gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      ADD_FAILURE() << "the program did not end; output:\n" << PlainText(output_);
      return -1;
    }
    // Keep the program's output flowing while it ends.
    if (!ReadSome(Now() + 0.05)) usleep(10000);
  }
}

std::string PlainText(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      // Leaves i on the sequence's final letter, which the loop's ++i then skips: in
      // "\x1b[1;31mHi" j stops at the m, index 6, and copying resumes at H.
      i = j;
      continue;
    }
    if (c == '\a' || c == '\r') continue;
    plain.push_back(c);
  }
  return plain;
}

}  // namespace e2e
