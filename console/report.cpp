// The principal variation display and the search reports. Texts are built in fixed buffers: nothing
// here takes heap memory while a search runs.
#include "console/report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "console/console.h"
#include "output/output.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/trans.h"

namespace console {

int kibitz_level = 0;
int channel = 0;
char channel_title[32] = "";
int post_mode = 0;
int xboard_mode = 0;
int ics_mode = 0;
int search_reads_input = 0;

namespace {

using search::PvLine;
using search::SearchBlock;

constexpr int kTextSize = 4096;

// A score of the side to move as an interface reads it on the thinking line: the engine's own view,
// and a mate in the protocol's form, 100000 + N for a mate in N moves and -100000 - N for mated in
// N, which interfaces show as #N.
int ProtocolScore(int value) {
  if (value > search::MATE_BOUND && value <= 32768) return 100000 + (32768 - value) / 2;
  if (value < -search::MATE_BOUND && value >= -32768) return -100000 - (32768 + value) / 2;
  return value;
}

// A bounded appender over a fixed buffer.
struct Text {
  char* buffer;
  int size;
  int length;
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

void Text::Add(const char* format, ...) {
  if (length >= size - 1) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer + length, static_cast<std::size_t>(size - length), format, args);
  va_end(args);
  if (n > 0) length = length + n < size - 1 ? length + n : size - 1;
}

// Move-number state of the text while the moves are made one by one.
struct Numbering {
  int number;
  int side;
};

void BeginText(Text& text, Numbering& numbering, int wtm, int move_number) {
  numbering.number = move_number;
  numbering.side = wtm;
  if (display_mask & 0x40) {
    text.Add(" %d.", numbering.number);
    if (!wtm) text.Add(" ...");
  }
}

// Adds the move's text and makes it at ply; the caller takes it back.
void AddMove(Text& text, Numbering& numbering, SearchBlock* block, board::Move move, int ply, bool first) {
  if (!first && numbering.side && (display_mask & 0x40)) text.Add(" %d.", numbering.number);
  text.Add(" %s", board::FormatMoveSan(block, move, ply, numbering.side));
  board::ApplyMove(move, block, ply, numbering.side);
  if (!numbering.side) numbering.number++;
  numbering.side ^= 1;
}

// Writes the moves of the line into the text, making each one; returns how many were made (the
// caller takes them back).
int AddLine(Text& text, Numbering& numbering, SearchBlock* block, const PvLine& pv, int wtm, int move_number) {
  BeginText(text, numbering, wtm, move_number);
  int made = 0;
  const int last = pv.pathl < search::MAXPLY ? pv.pathl : search::MAXPLY - 1;
  for (int ply = 1; ply <= last; ply++) {
    AddMove(text, numbering, block, pv.moves[ply], ply, ply == 1);
    made++;
  }
  return made;
}


void TakeBack(SearchBlock* block, const PvLine& line, int made, int wtm) {
  int side = (made & 1) ? wtm ^ 1 : wtm;
  for (int ply = made; ply >= 1; ply--) {
    side ^= 1;
    board::RetractMove(line.moves[ply], block, ply, side);
  }
}

void PrintStarInIcsMode() {
  if (ics_mode) std::printf("*");
}

// The poll looks at the line buffer as well as at standard input: an earlier read may already have
// brought in a whole line after the one being run. Once the search is stopping, nothing more is
// read: the line that stopped it waits in input_line for the loop that started the search, and the
// lines after it must run after that one, not inside a search tree that is being left (thread 0
// still polls while it waits for the helpers at its split points to finish).
void ConsolePollInput(SearchBlock*, int ply) {
  if (search::stop_all_search.load(std::memory_order_relaxed)) return;
  if (search_reads_input && InputPending(0)) HandleInputWhileThinking(ply);
}

// Pondering must not start when a line is already waiting, nor when no line could end it: console
// input from a file or a pipe, an "input" file and batch runs are never polled, so a pondering search
// would run on (to its last iteration) while the next command waits behind it.
int ConsoleInputPending() {
  if (!search_reads_input) return 0;
  if (input_buffer.find('\n') != std::string::npos) return 1;
  const bool polled = (xboard_mode || ics_mode || platform::StdinIsTerminal()) && !batch_mode &&
                      input_stream == stdin;
  if (!polled) return 1;
  return InputPending(0) ? 1 : 0;
}

// Called on the main thread before the guessed reply is made: the game is still block 0's.
void ConsolePonderStarted(const char* hint) {
  RefreshDisplayPosition();
  if (post_mode) std::printf("Hint: %s\n", hint);
  if (kibitz_level) std::snprintf(kibitz_body_text, sizeof kibitz_body_text, "n/a");
}

}  // namespace

void ShowPrincipalVariation(SearchBlock* block, int kind, int time_cs, int value, PvLine* pv, int wtm) {
  // 1. The line is shown only once the search has passed the noise level.
  if (!search::noise_exceeded) search::noise_exceeded = block->node_count > search::noise_level ? 1 : 0;
  // 2. Large root subtrees still waiting.
  int waiting = 0;
  for (int i = 0; i < search::root_move_count; i++)
    if (!(search::root_move_list[i].status & 0x80) && (search::root_move_list[i].status & 0x40)) waiting++;

  // Any search thread that finds a new root result shows it: the shared text buffers and the lines
  // printed belong to one thread at a time.
  search::OutputLockHolder output_held;
  // 3. The move text, extended through the table when the line ended at a table hit.
  static char buffer[kTextSize];
  Text text{buffer, kTextSize, 0};
  buffer[0] = 0;
  Numbering numbering;
  // Numbered from the search's root: the game's number may be changed meanwhile by a command that
  // thread 0 runs during the search.
  int made = AddLine(text, numbering, block, *pv, wtm, search::root_move_number);
  if (pv->path_end_kind == 1) {
    // The table move array ends at the last searchable ply.
    for (int ply = made + 1; ply < search::MAXPLY; ply++) {
      int alpha = -32769, threat = 0;
      search::ProbeTransTable(numbering.side, block, ply, 0, alpha, 32769, threat);
      const board::Move move = block->table_move[ply];
      if (!move || !board::IsMoveLegal(block, ply, numbering.side, move)) break;
      bool repeated = false;
      for (int i = 1; i <= made; i++)
        if (pv->moves[i] == move) repeated = true;
      if (repeated) break;
      pv->moves[ply] = move;
      pv->pathl = static_cast<std::uint8_t>(ply);
      AddMove(text, numbering, block, move, ply, ply == 1);
      made++;
    }
    text.Add(" <HT>");
  } else if (pv->path_end_kind == 2) {
    text.Add(" <EGTB>");
  }

  // 4. The report text, and the printed text with the parallel mark.
  std::snprintf(kibitz_body_text, sizeof kibitz_body_text, "%s", buffer);
  if constexpr (search::CPUS > 1) {
    if (waiting > 1 && search::max_threads > 1) text.Add(" (s=%d)", waiting);
  }

  // 5. Print, wrapped to the variation column. A mate found is worth showing however small the
  // search, and analysis shows every line it finds.
  const bool mate = value > 32468 || value < -32468;
  if (search::noise_exceeded || mate || search::analyze_mode) {
    const std::uint32_t mask = kind == 5 ? 0x004 : 0x002;
    PrintFiltered(mask, "               ");
    PrintFiltered(mask, kind == 5 ? "%2i-> %s%s   " : "%2i   %s%s   ", search::current_iteration,
                  FormatTimeFixed(static_cast<std::uint32_t>(time_cs < 0 ? 0 : time_cs)), FormatScoreFixed(wtm, value));
    const char* rest = buffer[0] == ' ' ? buffer + 1 : buffer;
    char piece[kTextSize];
    while (std::strlen(rest) > 34) {
      const char* blank = std::strchr(rest + 34, ' ');
      if (!blank) break;
      const int n = static_cast<int>(blank - rest);
      std::memcpy(piece, rest, static_cast<std::size_t>(n));
      piece[n] = 0;
      PrintFiltered(mask, "%s\n", piece);
      PrintFiltered(mask, "                                    ");
      rest = blank + 1;
    }
    PrintFiltered(mask, "%s\n", rest);
    EmitSearchReport(kind, wtm, search::current_iteration, value, block->node_count, 0,
                     static_cast<int>(block->tb_hits),
                     static_cast<int>(search::last_time_check_cs - search::search_start_cs), kibitz_body_text);
  }
  // 6.
  TakeBack(block, *pv, made, wtm);
}

void EmitSearchReport(int type, int wtm, int depth, int value, std::uint64_t nodes, int flag, int egtb_hits,
                      int time_cs, const char* text) {
  // 1. Node rate.
  const std::uint64_t rate = time_cs > 0 ? nodes * 100 / static_cast<std::uint64_t>(time_cs) : nodes;
  char rate_text[32];
  if (rate >= 1000000)
    std::snprintf(rate_text, sizeof rate_text, "%.2fM", static_cast<double>(rate) / 1000000.0);
  else
    std::snprintf(rate_text, sizeof rate_text, "%dK", static_cast<int>(rate / 1000));
  // 2.
  if (search::is_puzzling) return;
  // 3. Where the lines go.
  char prefix[64];
  if (channel && channel_title[0])
    std::snprintf(prefix, sizeof prefix, "tell %d (%s) ", channel, channel_title);
  else if (channel)
    std::snprintf(prefix, sizeof prefix, "tell %d", channel);
  else
    std::snprintf(prefix, sizeof prefix, "%s", (kibitz_level & 0x10) ? "whisper" : "kibitz");
  const int level = kibitz_level & 0xF;
  const std::uint32_t time_text = static_cast<std::uint32_t>(time_cs < 0 ? 0 : time_cs);

  // 4. By type.
  switch (type) {
    case 1:
      if (level >= 2) {
        PrintStarInIcsMode();
        if (value > 0)
          std::printf("%s mate in %d moves.\n\n", prefix, value);
        else
          std::printf("%s mated in %d moves.\n\n", prefix, -value);
      }
      break;
    case 2:
      if (level >= 2) {
        PrintStarInIcsMode();
        std::printf("%s ply=%d; eval=%s; nps=%s; ", prefix, depth, FormatScoreText(value, wtm), rate_text);
        std::printf("time=%s; cpu=%d%%; egtb=%d\n", FormatTime(time_text), flag, egtb_hits);
      }
      [[fallthrough]];
    case 3:
      if (level >= 3 && (nodes > 5000 || type == 2)) {
        PrintStarInIcsMode();
        std::printf("%s %s\n", prefix, text);
      }
      break;
    case 4:
      if (level >= 4) {
        PrintStarInIcsMode();
        std::printf("%s %s\n", prefix, text);
      }
      break;
    case 5:
      if (level >= 5 && nodes > 5000) {
        PrintStarInIcsMode();
        std::printf("%s d%d-> %s/s %s ", prefix, depth, rate_text, FormatTime(time_text));
        std::printf("%s %s ", FormatScoreText(value, wtm), text);
        if (egtb_hits) std::printf("egtb=%d", egtb_hits);
        std::printf("\n");
      }
      break;
    case 6:
      if (level >= 6 && nodes > 5000) {
        PrintStarInIcsMode();
        std::printf("%s d%d+ %s/s %s ", prefix, depth, rate_text, FormatTime(time_text));
        if (flag == 0)
          std::printf("%s %s\n", FormatScoreText(value, wtm), text);
        else
          std::printf(wtm ? ">(%s) %s <re-searching>\n" : "<(%s) %s <re-searching>\n", FormatScoreText(value, wtm),
                      text);
      }
      break;
    default:
      break;
  }
  // 5. The xboard thinking line.
  if (post_mode && type > 1) {
    const char* shown = text;
    if (std::strstr(text, "book")) shown = std::strlen(text) > 10 ? text + 10 : text + std::strlen(text);
    // An interface reads the score from the engine's side, the side to move at the root (its score
    // display, game comments and adjudication rely on that); the console shows White's view.
    const int shown_value = xboard_mode ? ProtocolScore(value) : wtm ? value : -value;
    std::printf("\t%2d  %5d %7d %6" PRIu64 " %s\n", depth, shown_value, time_cs, nodes, shown);
  }
  std::fflush(stdout);
}

const char* FormatVariationText(SearchBlock* block, int wtm, PvLine* pv) {
  static char buffer[kTextSize];
  Text text{buffer, kTextSize, 0};
  buffer[0] = 0;
  Numbering numbering;
  int made = AddLine(text, numbering, block, *pv, wtm, eval::move_number);
  TakeBack(block, *pv, made, wtm);
  return buffer;
}

const search::SearchHost console_search_host = {
    ConsolePollInput,       ConsoleInputPending,           ShowPrincipalVariation, EmitSearchReport,
    search::WriteRootMoveProgress, search::WriteProgressLine, ConsolePonderStarted,  1,
    1,
};

}  // namespace console
