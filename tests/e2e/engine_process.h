// End-to-end helpers: a program started in a temporary folder of its own, spoken to through pipes or
// a pseudo-terminal, with every wait bounded so that a hung program fails the test instead of
// stopping the suite.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// The built console programs (set by the build).
const char* SingleProgram();
const char* MultiProgram();
// The full name of an outside program found in PATH or in /usr/games (where Debian puts the chess
// programs), or the empty text when it is not installed.
std::string FindProgram(const std::string& name);

// A fresh folder under /tmp, removed with its files when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;
  std::string Read(const std::string& name) const;  // empty when missing
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// The program's environment: the TALVEK_*_PATH folders all point at the test's folder.
std::map<std::string, std::string> FolderEnvironment(const TempFolder& folder);

// While it lives, the programs started from this thread are held to the first `count` processors
// this process may run on (a child keeps the mask it was started with). Races between the search
// threads show most often when they share fewer processors than there are threads.
class ProcessorLimit {
 public:
  explicit ProcessorLimit(int count);
  ~ProcessorLimit();
  ProcessorLimit(const ProcessorLimit&) = delete;
  ProcessorLimit& operator=(const ProcessorLimit&) = delete;

 private:
  std::vector<int> saved_;  // the processors allowed before
};

class Process {
 public:
  // Starts argv[0] with the arguments in folder (the working directory), with the extra environment
  // variables; standard error joins standard output. With terminal true the program gets a
  // pseudo-terminal instead of pipes.
  // With own_group the program and everything it starts form a process group of their own, which
  // the destructor ends as a whole.
  Process(const std::vector<std::string>& argv, const std::string& folder,
          const std::map<std::string, std::string>& environment, bool terminal = false, bool own_group = false);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running() const { return pid_ > 0; }
  void Send(const std::string& text);       // as is
  void SendLine(const std::string& line);   // with a newline
  void CloseInput();                        // end of input (on a terminal: the end-of-file character)

  // Reads until a complete line contains text (or, with a prefix test, starts with it); returns the
  // line, or fails the test and returns "<timeout>" after the safety time-out.
  std::string WaitFor(const std::string& text, int timeout_seconds = 60);
  std::string WaitForPrefix(const std::string& prefix, int timeout_seconds = 60);
  // Reads until a complete line satisfies the test.
  std::string WaitForMatch(const std::function<bool(const std::string&)>& test, const std::string& what,
                           int timeout_seconds = 60);
  // Reads until the output (lines and the unfinished tail) contains text anywhere.
  bool WaitForText(const std::string& text, int timeout_seconds = 60);
  // Everything read so far, and the lines read so far.
  const std::string& output() const { return output_; }
  std::vector<std::string> Lines() const;
  // Waits for the program to end; the exit code, or -1 (after killing it) on the time-out.
  int Wait(int timeout_seconds = 60);

 private:
  // Reads what is available within the time left; false on the end of output or the time-out.
  bool ReadSome(double deadline);
  bool NextLine(std::string* line, double deadline);

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  bool terminal_ = false;
  bool own_group_ = false;
  std::string output_;
  std::size_t line_start_ = 0;  // first byte of output_ not yet returned as a line
};

// Removes terminal highlighting sequences, bells and carriage returns.
std::string PlainText(const std::string& text);


}  // namespace e2e
