/*
 * Runs the plug-in in a test process and logs what it reports. LoadPlugin copies the library to a
 * private folder, installs Record as the recorder, then loads the copy and fills the export table
 * that Engine hands out; Initialise and the other calls through that table need this done first.
 * Callbacks arrive in Record, which turns each into a Message in one shared log. Tests read that
 * log through Messages, MessageCount and WaitFor, all under the same mutex, since callbacks may
 * come from another thread.
 */
#include "test_host.h"

#include <cctype>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host_system.h"

extern "C" void PavexSetRecorder(int (*)(int, std::uint32_t, std::uint32_t, void*));

namespace testhost {

namespace {

// Guards log; log_changed is notified after each append so that WaitFor can look again.
std::mutex log_mutex;
std::condition_variable log_changed;
std::vector<Message> log;
void* library = nullptr;

// Each test process loads its own copy of the plug-in from a private folder; the copy is large
// (a sanitizer build is over 100 MB), so the folder goes when the process ends.
std::filesystem::path* plugin_folder = nullptr;

void RemovePluginFolder() {
  if (!plugin_folder) return;
  // The error_code overload reports failure without throwing; an exception leaving an exit handler
  // would terminate the process.
  std::error_code ec;
  std::filesystem::remove_all(*plugin_folder, ec);
}
Exports exports{};


int Record(int code, std::uint32_t word_10, std::uint32_t word_08, void* record) {
  // Values are copied out of the record here, so a logged message keeps them even if the record is
  // written again later.
  Message m{};
  m.code = code;
  m.word_10 = word_10;
  m.word_08 = word_08;
  m.thread = std::this_thread::get_id();
  switch (code) {
    case plugin::HOST_MSG_DEPTH:
      m.depth = static_cast<plugin::HostDepth*>(record)->depth;
      break;
    case plugin::HOST_MSG_STATISTICS: {
      auto* s = static_cast<plugin::HostStatistics*>(record);
      // The cast binds tighter than the shift, so the high word moves up in 64 bits: high 1 and
      // low 5 give 4294967301.
      m.nodes = s->nodes_low | static_cast<std::uint64_t>(s->nodes_high) << 32;
      break;
    }
    case plugin::HOST_MSG_CURRENT_MOVE: {
      auto* c = static_cast<plugin::HostCurrentMove*>(record);
      m.ordinal = c->ordinal;
      m.count = c->count;
      m.first_move = c->move;
      break;
    }
    case plugin::HOST_MSG_LINE: {
      auto* a = static_cast<plugin::HostAnalysis*>(record);
      m.value = a->value;
      m.kind = a->kind;
      m.move_count = a->move_count;
      m.first_move = a->moves[0];
      m.line_count = a->line_count;
      // At most 64 lines are copied, while line_count keeps the reported number, so loop over the
      // vectors by their own size.
      for (int i = 0; i < a->line_count && i < 64; i++) {
        m.line_first_moves.push_back(a->line_moves[i][0]);
        m.line_values.push_back(a->line_value[i]);
        m.line_kinds.push_back(a->line_kind[i]);
      }
      break;
    }
    default:
      break;
  }
  {
    std::lock_guard<std::mutex> lock(log_mutex);
    log.push_back(m);
  }
  log_changed.notify_all();
  return 1;
}

template <class F>
bool Resolve(F*& f, const char* name) {
  f = reinterpret_cast<F*>(system::FindExport(library, name));
  return f != nullptr;
}

}  // namespace

Records::Records() {
  // The host's own header words: the plug-in passes words 2 and 4 back untouched.
  for (plugin::HostHeader* h : {&analysis.header, &current.header, &depth.header, &statistics.header, &memory.header}) {
    // Three different values, so a test can tell which word came back in a callback.
    h->words[2] = 0x0808;
    h->words[3] = 0x0C0C;
    h->words[4] = 0x1010;
  }
}

Records& HostRecords() {
  // One static instance keeps the addresses given to Eng1 valid for later callbacks.
  static Records records;
  return records;
}

bool LoadPlugin(std::string* error) {
  if (library) return true;
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path top = fs::temp_directory_path() / ("talvek-host-" + std::to_string(system::ProcessId()));
  const fs::path folder = top / "engines";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!plugin_folder) {
    // Allocated and never deleted, so the path still exists when the exit handler runs, whatever
    // the order of static destruction.
    plugin_folder = new fs::path(top);
    std::atexit(RemovePluginFolder);
  }
  const fs::path target = folder / "talvek-plugin.eng";
  fs::copy_file(TALVEK_PLUGIN_PATH, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    *error = "cannot copy the plug-in: " + ec.message();
    return false;
  }
  // Installed before the library is opened, so no callback can reach the stub while it has no
  // recorder.
  PavexSetRecorder(Record);
  library = system::OpenLibrary(target.string(), error);
  if (!library) return false;
  bool ok = Resolve(exports.Eng1, "Eng1") && Resolve(exports.Eng2, "Eng2") && Resolve(exports.Eng3, "Eng3") &&
            Resolve(exports.Eng4, "Eng4") && Resolve(exports.Eng5, "Eng5") && Resolve(exports.Eng6, "Eng6") &&
            Resolve(exports.Eng7, "Eng7") && Resolve(exports.Eng8, "Eng8") && Resolve(exports.Eng9, "Eng9") &&
            Resolve(exports.Eng10, "Eng10") && Resolve(exports.Eng11, "Eng11") && Resolve(exports.Eng12, "Eng12") &&
            Resolve(exports.Eng13, "Eng13") && Resolve(exports.Eng14, "Eng14") && Resolve(exports.Eng15, "Eng15") &&
            Resolve(exports.Eng19, "Eng19");
  if (!ok) *error = "an export is missing";
  return ok;
}

Exports& Engine() { return exports; }

bool ExportExists(const char* name) { return system::FindExport(library, name) != nullptr; }

void* LoadedLibrary() { return library; }

std::string ProcessFolder() { return plugin_folder ? plugin_folder->string() : std::string(); }

int Initialise(std::uint32_t hash_kb, bool with_memory_report) {
  Records& r = HostRecords();
  return exports.Eng1(&r.analysis, &r.current, &r.depth, &r.statistics, with_memory_report ? &r.memory : nullptr,
                      hash_kb);
}

plugin::HostMove HostMoveFromText(const std::string& text) {
  plugin::HostMove m{};
  // Squares run up each file: a1 is 0, a2 is 1, b1 is 8, so "e2e4" gives 33 and 35.
  auto square = [](char f, char r) { return static_cast<std::uint8_t>((f - 'a') * 8 + (r - '1')); };
  m.from = square(text[0], text[1]);
  m.to = square(text[2], text[3]);
  if (text.size() > 4) {
    const char p = text[4];
    // The same piece codes as on the board in MakeRequest; 0 means no promotion.
    m.promote = p == 'q' ? 2 : p == 'n' ? 3 : p == 'b' ? 4 : p == 'r' ? 5 : 0;
  }
  return m;
}

plugin::HostSearchRequest MakeRequest(const std::string& fen, const std::vector<std::string>& moves) {
  plugin::HostSearchRequest r{};
  r.lines_wanted = 1;
  r.moves_to_go = 32767;
  r.seconds = 60;
  if (fen.empty()) {
    r.start_position = 1;
  } else {
    // Board, side, castling and en passant from the FEN fields.
    const char* c = fen.c_str();
    // FEN starts at the eighth rank, so rank counts down from 7 and each slash returns to file 0.
    int rank = 7, file = 0;
    for (; *c && *c != ' '; ++c) {
      if (*c == '/') {
        rank--;
        file = 0;
      } else if (*c >= '1' && *c <= '8') {
        // Empty squares are only skipped; the value-initialised board already holds 0 there.
        file += *c - '0';
      } else {
        static const char letters[] = "kqnbrp";
        const char lower = static_cast<char>(std::tolower(*c));
        const char* at = std::strchr(letters, lower);
        // The code is the letter's place in the string plus one, with 8 added for black: 'N' is 3
        // and 'n' is 11.
        int code = at ? static_cast<int>(at - letters) + 1 : 0;
        if (std::islower(static_cast<unsigned char>(*c))) code += 8;
        r.board[file * 8 + rank] = static_cast<std::uint8_t>(code);
        file++;
      }
    }
    // Steps over the space only if there is one, so a FEN that ends early leaves the remaining
    // fields at their defaults.
    if (*c) ++c;
    r.side = *c == 'b' ? 1 : 0;
    while (*c && *c != ' ') ++c;
    if (*c) ++c;
    for (; *c && *c != ' '; ++c) {
      // One bit per right: "KQkq" gives 15, "Kq" gives 6 and "-" gives 0.
      if (*c == 'Q') r.castling |= 1;
      if (*c == 'K') r.castling |= 2;
      if (*c == 'q') r.castling |= 4;
      if (*c == 'k') r.castling |= 8;
    }
    if (*c) ++c;
    // Files count from 1, so "e3" gives 5 and 0 is left for no en passant square.
    if (*c >= 'a' && *c <= 'h') r.ep_file = static_cast<std::uint8_t>(*c - 'a' + 1);
  }
  for (std::size_t i = 0; i < moves.size() && i < 512; i++) r.moves[i] = HostMoveFromText(moves[i]);
  r.move_count = static_cast<std::int16_t>(moves.size());
  return r;
}

void ClearMessages() {
  std::lock_guard<std::mutex> lock(log_mutex);
  log.clear();
}

std::vector<Message> Messages() {
  std::lock_guard<std::mutex> lock(log_mutex);
  // Returns a copy made under the lock, so the caller can walk it while callbacks go on.
  return log;
}

std::size_t MessageCount() {
  std::lock_guard<std::mutex> lock(log_mutex);
  return log.size();
}

// Messages already in the log count too, so call ClearMessages before starting the search whose
// messages matter. pred runs with log_mutex held and must not call the other log functions, which
// would lock it again.
bool WaitFor(bool (*pred)(const Message&)) {
  std::unique_lock<std::mutex> lock(log_mutex);
  std::size_t seen = 0;
  for (;;) {
    for (; seen < log.size(); seen++)
      if (pred(log[seen])) return true;
    // Nothing new for a whole minute: the search has gone quiet.
    if (!log_changed.wait_for(lock, std::chrono::seconds(60), [&] { return log.size() > seen; })) return false;
  }
}

}  // namespace testhost
