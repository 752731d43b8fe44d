// A test host for the plug-in: loads talvek-plugin.eng from a folder named "engines", resolves its
// exports, owns the records it hands over, builds search requests from FEN positions and clocks, and
// records every callback with what the record held and the thread that sent it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin/plugin.h"

namespace testhost {

struct Message {
  int code;
  std::uint32_t word_10, word_08;
  std::thread::id thread;
  int depth = 0;              // 344
  std::uint64_t nodes = 0;    // 343
  int ordinal = 0, count = 0; // 342
  int value = 0, kind = 0, move_count = 0, line_count = 0;  // 340
  plugin::HostMove first_move{};
  std::vector<plugin::HostMove> line_first_moves;
  std::vector<int> line_values, line_kinds;
};

struct Exports {
  int (*Eng1)(plugin::HostAnalysis*, plugin::HostCurrentMove*, plugin::HostDepth*, plugin::HostStatistics*,
              plugin::HostMemoryReport*, std::uint32_t);
  int (*Eng2)();
  void (*Eng3)();
  int (*Eng4)();
  int (*Eng5)();
  const char* (*Eng6)();
  const char* (*Eng7)();
  int (*Eng8)();
  int (*Eng9)(const plugin::HostSearchRequest*);
  int (*Eng10)();
  void (*Eng11)();
  int (*Eng12)();
  plugin::HostOptionBlock* (*Eng13)();
  int (*Eng14)(const plugin::HostOptionBlock*);
  int (*Eng15)();
  void* (*Eng19)(int);
};

// Loads the library once per process (copied into <temp>/engines/); false with a message on failure.
bool LoadPlugin(std::string* error);
Exports& Engine();
// Names that the library must not export.
bool ExportExists(const char* name);
// The library as the system loaded it (for its resources).
void* LoadedLibrary();
// The process's own folder (the one that holds engines/), removed when the process ends; for the
// files a test lays out. Valid after LoadPlugin.
std::string ProcessFolder();

struct Records {
  plugin::HostAnalysis analysis{};
  plugin::HostCurrentMove current{};
  plugin::HostDepth depth{};
  plugin::HostStatistics statistics{};
  plugin::HostMemoryReport memory{};
  Records();
};
Records& HostRecords();

// Eng1 with the host's records.
int Initialise(std::uint32_t hash_kb, bool with_memory_report = true);

// A request from a FEN (or the start position when fen is empty) and moves in coordinate text.
plugin::HostSearchRequest MakeRequest(const std::string& fen, const std::vector<std::string>& moves = {});
plugin::HostMove HostMoveFromText(const std::string& text);  // "e2e4", "a7a8q"

// The recorded messages.
void ClearMessages();
std::vector<Message> Messages();
std::size_t MessageCount();
// Waits until pred holds for some message (true) or the message count stops growing for a long time.
bool WaitFor(bool (*pred)(const Message&));

}  // namespace testhost
