// Input lines: one buffer fed from standard input, the start-up file or an "input" file, the poll
// that the search makes at its periodic checks, and what a line does when it arrives mid-search.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "console/commands.h"
#include "console/console.h"
#include "platform/platform.h"
#include "search/search.h"

namespace console {

std::FILE* input_stream = stdin;
std::string input_buffer;
std::string input_line;
int input_line_typed = 0;
int line_runs_inside_search = 0;

namespace {

// While a line longer than the interpreter can hold is arriving, its text is dropped until its
// newline comes; the line is then refused whole.
int discarding_long_line = 0;
// Standard input has ended; a search that polls is told so, since no further line can come.
int standard_input_ended = 0;
// While an "input" file runs, the text already read from standard input waits here: those lines
// come after the file's, in the order they were typed.
std::string held_standard_input;
int held_discarding_long_line = 0;
// The command file being read, for its messages.
std::string input_file_name;

void RefuseLongLine() {
  PrintFiltered(0xfff, "ERROR.  input line longer than %d characters refused\n", INPUT_LINE_SIZE - 1);
}

// Appends read bytes, keeping the buffer bounded: text of an over-long line is dropped as it comes.
void AppendInput(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    char c = bytes[i];
    if (c == '\0') c = ' ';  // a NUL would cut the line short when it is read as a text
    if (discarding_long_line) {
      if (c == '\n') {
        discarding_long_line = 0;
        RefuseLongLine();
      }
      continue;
    }
    input_buffer.push_back(c);
    if (c != '\n') {
      // The unfinished last line may not grow past what one line may hold.
      std::size_t start = input_buffer.rfind('\n', input_buffer.size() - 1);
      start = start == std::string::npos ? 0 : start + 1;
      if (input_buffer.size() - start >= static_cast<std::size_t>(INPUT_LINE_SIZE)) {
        input_buffer.resize(start);
        discarding_long_line = 1;
      }
    }
  }
}

}  // namespace

int StandardInputEnded() { return standard_input_ended; }

void ClearInputBuffer() {
  input_buffer.clear();
  discarding_long_line = 0;
  held_standard_input.clear();
  held_discarding_long_line = 0;
  standard_input_ended = 0;
}

void SwitchInputToFile(std::FILE* file, const std::string& name) {
  if (input_stream == stdin) {
    held_standard_input = input_buffer;
    held_discarding_long_line = discarding_long_line;
  } else {
    // One command file handing over to another: the rest of the first is not read.
    std::fclose(input_stream);
  }
  input_stream = file;
  input_file_name = name;
  input_buffer.clear();
  discarding_long_line = 0;
}

void ReturnToStandardInput(int keep_file_text) {
  if (input_stream == stdin) return;
  std::fclose(input_stream);
  input_stream = stdin;
  if (!keep_file_text) input_buffer.clear();
  // The file's last line may lack its newline (an evaluation save file ends so): it stays a line
  // of its own instead of running into the first line of standard input.
  if (!input_buffer.empty() && input_buffer.back() != '\n') input_buffer.push_back('\n');
  if (discarding_long_line && keep_file_text) RefuseLongLine();
  input_buffer += held_standard_input;
  discarding_long_line = held_discarding_long_line;
  held_standard_input.clear();
  held_discarding_long_line = 0;
}

int BufferedLineWaiting() { return input_buffer.find('\n') != std::string::npos; }

int FillInputBuffer() {
  char bytes[512];
  const int descriptor = fileno(input_stream);
  ssize_t count;
  do {
    count = read(descriptor, bytes, sizeof bytes);
  } while (count < 0 && errno == EINTR);
  if (count > 0) {
    AppendInput(bytes, static_cast<std::size_t>(count));
    return 1;
  }
  if (count == 0) {
    if (input_stream != stdin) {
      ReturnToStandardInput(1);
      return 0;
    }
    standard_input_ended = 1;
    // The last line typed counts even without its newline.
    if (!input_buffer.empty() && input_buffer.back() != '\n') AppendInput("\n", 1);
    return 0;
  }
  if (input_stream != stdin) {
    // A command file that can't be read is given up; input goes on where it was before the file.
    PrintFiltered(0xfff, "ERROR.  unable to read command file %s, it is ignored\n", input_file_name.c_str());
    ReturnToStandardInput(0);
    return 0;
  }
  PrintFiltered(0xfff, "ERROR!  input I/O stream is unreadable, exiting.\n");
  std::exit(1);
}

int FetchInputLine(std::string& destination, int wait) {
  destination.clear();
  for (;;) {
    std::size_t newline = input_buffer.find('\n');
    if (newline == std::string::npos) {
      if (wait) {
        // The end of a stream can still complete a line: the last one without its newline, or the
        // lines of standard input that waited behind a command file.
        while ((newline = input_buffer.find('\n')) == std::string::npos)
          if (FillInputBuffer() == 0 && (newline = input_buffer.find('\n')) == std::string::npos) return -1;
      } else {
        if (!InputPending(0)) return 0;
        if (FillInputBuffer() == 0 && input_buffer.find('\n') == std::string::npos) return 0;
        newline = input_buffer.find('\n');
        if (newline == std::string::npos) return 0;
      }
    }
    destination.assign(input_buffer, 0, newline);
    input_buffer.erase(0, newline + 1);
    const std::size_t carriage_return = destination.find('\r');
    if (carriage_return != std::string::npos) destination[carriage_return] = ' ';
    return 1;
  }
}

int InputPending(int force) {
  if (!force && !xboard_mode && !ics_mode && !platform::StdinIsTerminal()) return 0;
  if (batch_mode) return 0;
  if (input_buffer.find('\n') != std::string::npos) return 1;
  // Only standard input is polled: a command file is read when the loop asks for it.
  if (input_stream != stdin) return 0;
  return platform::PendingInputBytes();
}

namespace {

// The console's answer to "." during a search: time, nodes and how far each ply's move list (and, in
// talvek-mp, each split point's threads) has come. The split points stay as they are while it is
// printed, and no search thread prints in between.
void ShowSearchStatus(SearchBlock* block, std::uint32_t elapsed, int ply) {
  // The root list is reordered by the worker that finds a new best root move, under the root
  // block's lock.
  if constexpr (search::CPUS > 1) {
    search::AcquireSpinLock(&search::smp_lock);
    search::AcquireSpinLock(&block->block_lock);
  }
  {
    search::OutputLockHolder output_held;
    if (input_stream == stdin) EraseLineTypedOverProgress();
    std::printf("time:%s ", FormatTimeFixed(elapsed));
    std::printf("nodes:%" PRIu64 "\n", block->node_count);
    search::PrintSplitTree(block, 1, 0, ply);
    std::fflush(stdout);
  }
  if constexpr (search::CPUS > 1) {
    search::ReleaseSpinLock(&block->block_lock);
    search::ReleaseSpinLock(&search::smp_lock);
  }
}

// The xboard answer to "." during a search. The root list is read under the root block's lock,
// which the worker that finds a new best root move holds while it reorders the list.
void ShowSearchStatusLine(SearchBlock* block, std::uint32_t elapsed) {
  if constexpr (search::CPUS > 1) search::AcquireSpinLock(&block->block_lock);
  int unsearched = 0;
  for (int i = 0; i < search::root_move_count; ++i)
    if (!(search::root_move_list[i].status & 0x80)) ++unsearched;
  const int root_moves = search::root_move_count;
  if constexpr (search::CPUS > 1) search::ReleaseSpinLock(&block->block_lock);
  std::printf("stat01: %d ", static_cast<int>(elapsed));
  std::printf("%" PRIu64 " ", search::ReadRunningNodeCount(block));
  std::printf("%d ", search::current_iteration);
  std::printf("%d %d\n", unsearched, root_moves);
  std::fflush(stdout);
}

// The number of the game's move to be played now, as the prompt shows it: a ponder search runs with
// the guessed move on the board and, when that was Black's, the number already raised.
int GameMoveNumber() { return eval::move_number - search::move_number_ahead; }

// Whether word is a move of the side to move at the root of the running search. The board is in the
// middle of the search tree, so the word is matched against the root's move list (through the list
// the move parser takes while pondering, which is kept as it was).
bool IsRootMoveText(SearchBlock* block, const std::string& word) {
  constexpr int kRoom = static_cast<int>(sizeof board::ponder_legal_moves / sizeof board::ponder_legal_moves[0]);
  Move saved[kRoom];
  const int saved_count = board::ponder_legal_count;
  std::memcpy(saved, board::ponder_legal_moves, sizeof saved);
  const int count = search::root_move_count < kRoom ? search::root_move_count : kRoom;
  for (int i = 0; i < count; ++i) board::ponder_legal_moves[i] = search::root_move_list[i].move;
  board::ponder_legal_count = count;
  std::string text = word;
  const Move move = board::ParseMoveText(block, text, 0, eval::wtm_at_root, 1, 1);
  std::memcpy(board::ponder_legal_moves, saved, sizeof saved);
  board::ponder_legal_count = saved_count;
  return move != 0;
}

// The line as the prompt would have shown it. On a terminal the person typed it over the progress
// line, which goes first.
void EchoLine(const std::string& line) {
  if (input_stream == stdin) EraseLineTypedOverProgress();
  PrintFiltered(0x80, board::wtm ? "White(%d): %s\n" : "Black(%d): %s\n", GameMoveNumber(), line.c_str());
}

}  // namespace

void HandleInputWhileThinking(int ply) {
  if (search::is_puzzling) {
    search::stop_all_search = 1;
    return;
  }
  SearchBlock* block = search::block_table[0];
  // A line is taken into input_line only once it has come: an empty poll must not wipe out a line
  // kept there for the loop that runs it after the search.
  std::string line;
  // No further line is taken once one has stopped the search: the rest run after it, in order.
  while (!search::stop_all_search.load(std::memory_order_relaxed) && FetchInputLine(line, 0) > 0) {
    input_line = line;
    command_word_count = SplitCommandLine(" \t;", command_words, input_line);
    if (command_word_count == 0) {
      PrintFiltered(0x80, "ok.\n");
      break;
    }
    const std::string first = command_words[0];
    if (first != ".") EchoLine(input_line);
    if (first == ".") {
      search::last_time_check_cs = search::ReadCentisecondClock(search::clock_kind);
      const auto elapsed = static_cast<std::uint32_t>(search::last_time_check_cs - search::search_start_cs);
      if (!xboard_mode) {
        ShowSearchStatus(block, elapsed, ply);
        continue;
      }
      ShowSearchStatusLine(block, elapsed);
      break;
    }
    if (first == "mn") {
      if (command_word_count == 2) commands::MoveNumber(block);
      continue;
    }
    if (first == "?") {
      if (search::is_thinking) {
        search::time_stop_count = 1;
        search::stop_all_search = 1;
      }
      continue;
    }

    // A command sees the number of the game's move, not the one a ponder search runs ahead with.
    const int saved_move_number = eval::move_number;
    eval::move_number = GameMoveNumber();
    input_line_typed = input_stream == stdin && !xboard_mode && !ics_mode && platform::StdinIsTerminal();
    line_runs_inside_search = 1;
    const int result = ExecuteCommand(block);
    line_runs_inside_search = 0;
    eval::move_number = saved_move_number;

    if (result == 2 || result == 3) {
      if (search::is_thinking && result == 2) {
        PrintFiltered(0x80, "command not legal now.\n");
        continue;
      }
      search::stop_all_search = 1;
      search::ponder_result = 2;
      break;
    }
    if (result == 1) continue;
    if (search::analyze_mode) {
      search::stop_all_search = 1;
      search::ponder_result = 2;
      break;
    }
    if (result == -1) continue;
    // Result 0: no command.
    if (!search::is_pondering) {
      // A move of the side to move while Talvek thinks about that side's move: it is Talvek's turn.
      if (IsRootMoveText(block, first))
        PrintFiltered(0xfff,
                      "Talvek is thinking about its own move: \"?\" makes it move now, and \"force %s\" then "
                      "plays %s in its place\n",
                      first.c_str(), first.c_str());
      else
        PrintFiltered(0xfff, "unrecognized/illegal command: %s\n", first.c_str());
      continue;
    }
    command_word_count = SplitCommandLine(" \t;", command_words, input_line);
    std::string text = command_words[0];
    const Move move = board::ParseMoveText(block, text, 0, eval::wtm_at_root ^ 1, 1, 1);
    if (move) {
      if (move == search::ponder_move) {
        search::predicted_count++;
        search::ponder_result = 1;
        ponder_hit_move = move;
        PlayOnDisplayPosition(move);
        search::is_pondering = 0;
        search::is_thinking = 1;
        input_time_cs = static_cast<int>(search::ReadCentisecondClock(1));
        search::time_used_start_cs = search::ReadCentisecondClock(search::clock_kind);
        PrintFiltered(0x80, "predicted move made.\n");
        continue;
      }
      search::ponder_result = 2;
      search::stop_all_search = 1;
      break;
    }
    if (first == "go" || first == "move" || first == "SP") {
      search::stop_all_search = 1;
      break;
    }
    if (board::LooksLikeMoveText(first))
      PrintFiltered(0xfff, "Illegal move: %s\n", first.c_str());
    else
      PrintFiltered(0xfff, "Error (neither a command nor a move): %s\n", first.c_str());
  }
  if (standard_input_ended && input_stream == stdin && input_buffer.find('\n') == std::string::npos &&
      !search::stop_all_search) {
    // The interface has gone: the search ends and the game loop runs "end".
    input_line = "end";
    search::stop_all_search = 1;
    search::ponder_result = 2;
  }
  if (log_file) std::fflush(log_file);
}

}  // namespace console
