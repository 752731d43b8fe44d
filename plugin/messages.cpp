// The messages to the host: each fills one of the host's records and calls its callback with the
// message code. The multi-line search keeps its best lines in a list, best first, and shows the
// first lines wanted of it.
#include <cstring>

#include "platform/platform.h"
#include "plugin/plugin.h"
#include "search/search.h"
#include "tablebase/tablebase.h"

namespace plugin {

// Reports search progress through records whose pointers EngineInitialize stores and
// EngineShutdown sets back to null, which silences the matching messages. Each sender first asks
// StopRequested, so after a stop it leaves its record as it was. The depth stored by
// SendIterationDepth also decides whether current-move and statistics messages go out.
// SendMainLine and SendLineList fill the same analysis record, one with a single line, the other
// from the ranked list. ClearLineList has to run before each search, as EngineSearch does, or
// lines of the last position would be ranked among the new ones.
HostCallback host_callback = nullptr;
HostAnalysis* host_analysis = nullptr;
HostCurrentMove* host_current_move = nullptr;
HostDepth* host_depth = nullptr;
HostStatistics* host_statistics = nullptr;
HostMemoryReport* host_memory_report = nullptr;

LineListEntry line_list[MAX_LINES + 1];
int line_list_count = 0;
int lines_wanted = 1;
// Both start just outside the 16-bit range, so any 16-bit score lies between them until
// SendLineList stores real bounds.
int lowest_shown_score = -32769, highest_shown_score = 32769;
std::int64_t search_start_ms = 0;

namespace {

// The record must begin with a HostHeader, because two of its words are handed back to the
// callback. With no callback or no record the result is 0.
int Send(int code, void* record) {
  if (!host_callback || !record) return 0;
  const HostHeader* header = static_cast<const HostHeader*>(record);
  return host_callback(code, header->words[4], header->words[2], record);
}

std::int64_t NowMs() { return static_cast<std::int64_t>(platform::ElapsedCentiseconds()) * 10; }

std::uint32_t SecondsSinceStart() {
  // Adding 500 rounds to the nearest second: 1490 ms gives 1, 1500 ms gives 2. A negative sum
  // becomes 0 before the unsigned cast could turn it into a huge number.
  const std::int64_t elapsed = NowMs() - search_start_ms + 500;
  return elapsed < 0 ? 0 : static_cast<std::uint32_t>(elapsed / 1000);
}

int ConvertMoves(const board::Move* moves, int count, HostMove out[32]) {
  if (!moves || count < 0) return 0;
  if (count > 32) count = 32;
  for (int i = 0; i < count; i++) ConvertMoveToHost(moves[i], &out[i]);
  return count;
}

// Moves are compared in host form, promotion included. An empty line matches only another empty
// line.
bool SameFirstMove(const LineListEntry& entry, const HostMove* first, int count) {
  if (entry.move_count < 1 || count < 1) return entry.move_count == 0 && count == 0;
  const HostMove& a = entry.moves[0];
  return a.from == first->from && a.to == first->to && a.promote == first->promote;
}

}  // namespace

bool StopRequested() {
  return stop_requested.load(std::memory_order_relaxed) || search::stop_all_search.load(std::memory_order_relaxed);
}

void ClearLineList() { line_list_count = 0; }

int SendSearchStart() {
  if (StopRequested()) return 0;
  return Send(HOST_MSG_SEARCH_START, host_analysis);
}

void SendIterationDepth(int depth) {
  if (StopRequested() || !host_depth) return;
  host_depth->depth = static_cast<std::int16_t>(depth);
  int deepest = 0;
  search::SearchBlock* block = search::block_table[0];
  // The first state from index 1 whose fifty_count is 255 ends the scan: found at index 12, it
  // gives 11. Without a block or such a state the result stays 0.
  for (int i = 1; block && i < search::PLY_STATES; i++) {
    if (block->ply_state[i].fifty_count == 255) {
      deepest = i - 1;
      break;
    }
  }
  host_depth->deepest_ply = static_cast<std::int16_t>(deepest);
  Send(HOST_MSG_DEPTH, host_depth);
}

void SendCurrentMove(board::Move move, int ordinal, int count) {
  if (StopRequested() || !host_current_move) return;
  ConvertMoveToHost(move, &host_current_move->move);
  host_current_move->ordinal = static_cast<std::int16_t>(ordinal);
  host_current_move->count = static_cast<std::int16_t>(count);
  // The record is filled at every depth but sent only from depth 6.
  if (host_depth && host_depth->depth > 5) Send(HOST_MSG_CURRENT_MOVE, host_current_move);
}

void SendNodeStatistics(std::uint64_t nodes) {
  if (StopRequested() || !host_statistics) return;
  host_statistics->nodes_low = static_cast<std::uint32_t>(nodes);
  host_statistics->nodes_high = static_cast<std::uint32_t>(nodes >> 32);
  host_statistics->tb_lookups = static_cast<std::int32_t>(tablebase::table_lookup_count);
  if (host_depth && host_depth->depth > 5) Send(HOST_MSG_STATISTICS, host_statistics);
}

int SendMainLine(const board::Move* moves, int count, int score) {
  if (StopRequested() || !host_analysis) return 0;
  HostAnalysis* a = host_analysis;
  a->flags = 0;
  // With no lines counted as shown, the next SendLineList won't take a removed entry for a visible
  // one.
  a->line_count = 0;
  a->word_2366 = 0;
  a->move_count = 0;
  a->word_58 = 0;
  a->flags |= 0x1;
  a->move_count = static_cast<std::int16_t>(ConvertMoves(moves, count, a->moves));
  a->flags |= 0x10;
  int value, kind;
  ConvertScoreToHost(score, &value, &kind);
  a->value = static_cast<std::int16_t>(value);
  a->kind = static_cast<std::int16_t>(kind);
  a->flags |= 0x10000;
  a->seconds = SecondsSinceStart();
  return Send(HOST_MSG_LINE, a);
}

int SendLineList(const board::Move* moves, int count, int score, int depth) {
  if (StopRequested() || !host_analysis) return 0;
  HostAnalysis* a = host_analysis;
  LineListEntry fresh{};
  fresh.move_count = ConvertMoves(moves, count, fresh.moves);
  int value, kind;
  ConvertScoreToHost(score, &value, &kind);
  fresh.host_value = static_cast<std::int16_t>(value);
  fresh.host_kind = static_cast<std::int16_t>(kind);
  fresh.depth = depth;
  fresh.score = score;
  fresh.seconds = static_cast<std::int32_t>(SecondsSinceStart());

  bool changed = false;
  for (int i = 0; i < line_list_count; i++) {
    if (SameFirstMove(line_list[i], fresh.moves, fresh.move_count)) {
      // The older line with this first move goes, so a root move is listed once.
      std::memmove(&line_list[i], &line_list[i + 1], sizeof(LineListEntry) * (line_list_count - i - 1));
      line_list_count--;
      if (i < a->line_count) changed = true;
      break;
    }
  }
  // The list keeps at most 64 lines: the worst one makes room.
  if (line_list_count >= MAX_LINES) line_list_count = MAX_LINES - 1;
  if (line_list_count < 0) line_list_count = 0;
  int j = 0;
  while (j < line_list_count && line_list[j].depth >= depth && line_list[j].score >= score) j++;
  if (j != line_list_count) changed = true;

  const int wanted = lines_wanted < 1 ? 1 : lines_wanted > MAX_LINES ? MAX_LINES : lines_wanted;
  // A line ranked beyond the wanted ones is not stored.
  if (j < wanted) {
    std::memmove(&line_list[j + 1], &line_list[j], sizeof(LineListEntry) * (line_list_count - j));
    line_list[j] = fresh;
    line_list_count++;
    int shown = line_list_count < wanted ? line_list_count : wanted;
    int filled = 0;
    int lowest = 32769, highest = -32769;
    // Lines at least as deep as the new one fill the slots first, then shallower ones take what is
    // left. The new line passes the first test, so slot 0 is filled.
    for (int pass = 0; pass < 2 && filled < shown; pass++) {
      for (int i = 0; i < line_list_count && filled < shown; i++) {
        const LineListEntry& e = line_list[i];
        if ((e.depth >= depth) != (pass == 0)) continue;
        a->line_move_count[filled] = static_cast<std::int16_t>(e.move_count);
        std::memcpy(a->line_moves[filled], e.moves, sizeof e.moves);
        a->line_value[filled] = e.host_value;
        a->line_kind[filled] = e.host_kind;
        a->line_seconds[filled] = static_cast<std::uint32_t>(e.seconds);
        if (e.score < lowest) lowest = e.score;
        if (e.score > highest) highest = e.score;
        filled++;
      }
    }
    a->line_count = static_cast<std::int16_t>(filled);
    lowest_shown_score = lowest;
    highest_shown_score = highest;
  } else if (!changed) {
    return 0;
  }
  // These are the 0x10011 of SendMainLine plus 0x2 and 0x20000. The single-line fields below
  // repeat slot 0.
  a->flags = 0x30013;
  a->word_58 = 0;
  a->move_count = a->line_move_count[0];
  std::memcpy(a->moves, a->line_moves[0], sizeof a->moves);
  a->value = a->line_value[0];
  a->kind = a->line_kind[0];
  a->seconds = a->line_seconds[0];
  return Send(HOST_MSG_LINE, a);
}

}  // namespace plugin
