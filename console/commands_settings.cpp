// The search, memory and learning settings: the sizes of the transposition and pawn hash tables
// (also sized from the time control by "level" once "adaptive" has been given), the search
// extensions, the null-move reductions, the king-safety asymmetry, swindle mode, the trace depth and
// the learning switches and thresholds. Each command given without its argument shows the setting.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <string>

#include "console/commands.h"
#include "console/console.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"

namespace console {

std::uint64_t adaptive_nps = 0;
std::uint64_t adaptive_hash_min = 0, adaptive_hash_max = 0;
std::uint64_t adaptive_hashp_min = 0, adaptive_hashp_max = 0;

namespace commands {

namespace {

constexpr std::uint64_t kTransBucketBytes = sizeof(search::TransBucket);  // 48
constexpr std::uint64_t kPawnEntryBytes = sizeof(eval::PawnHashSlot);     // 24
static_assert(kPawnEntryBytes == 24, "a pawn entry is three 8-byte words");

// The largest k in 0..31 with 2^k not above count (0 for a count below 2).
int FloorLog2(std::uint64_t count) {
  int k = 0;
  while (k < 31 && (std::uint64_t{2} << k) <= count) ++k;
  return k;
}

// Word index as a rate: a decimal number followed by K or k (x 1000) and/or M or m (x 1000000),
// truncated; false (refused with its message) when it is no such number or beyond 10^12.
bool RateWord(int index, std::uint64_t* rate) {
  std::string word = Word(index);
  double scale = 1;
  while (!word.empty() && std::strchr("KkMm", word.back()) != nullptr) {
    scale *= (word.back() == 'K' || word.back() == 'k') ? 1000.0 : 1000000.0;
    word.pop_back();
  }
  double value = 0;
  constexpr double kMaxRate = 1e12;
  const NumberStatus status = ParseDecimalNumber(word, 0, kMaxRate / scale, &value);
  if (output::RefuseNumber(status, Word(0), Word(index), "0", "1000000M")) return false;
  *rate = static_cast<std::uint64_t>(value * scale);
  return true;
}

// Word index in plies (or pawns) as decimal text within low..high, times the unit, to the nearest
// whole unit: the texts that a personality file writes with two decimals read back as the values
// they came from. false when refused.
bool ScaledWord(int index, double low, double high, int unit, int* value) {
  double number = 0;
  if (!DecimalWord(index, low, high, &number)) return false;
  // Held within +-10^9 units, so that a sum with a score stays within an int.
  const double scaled = number * unit;
  *value = static_cast<int>(std::lround(scaled > 1e9 ? 1e9 : scaled < -1e9 ? -1e9 : scaled));
  return true;
}

void ReportHashSize() {
  PrintFiltered(0x80, "hash table memory = %s bytes.\n",
                FormatByteCount(search::trans_table_buckets * kTransBucketBytes, 1));
}

void ReportPawnHashSize() {
  PrintFiltered(0x80, "pawn hash table memory = %s bytes.\n",
                FormatByteCount(eval::pawn_hash_entries * kPawnEntryBytes, 1));
}

void ReportAdaptive() {
  PrintFiltered(0x80, "adaptive estimated NPS =  %s\n", FormatByteCount(adaptive_nps, 0));
  PrintFiltered(0x80, "adaptive minimum hsize =  %s\n", FormatByteCount(adaptive_hash_min, 1));
  PrintFiltered(0x80, "adaptive maximum hsize =  %s\n", FormatByteCount(adaptive_hash_max, 1));
  PrintFiltered(0x80, "adaptive minimum psize =  %s\n", FormatByteCount(adaptive_hashp_min, 1));
  PrintFiltered(0x80, "adaptive maximum psize =  %s\n", FormatByteCount(adaptive_hashp_max, 1));
}

void ReportExtensions() {
  if (quiet_loading) return;
  PrintFiltered(0x1, "one-reply extension..................%4.2f\n", search::onerep_extension / 60.0);
  PrintFiltered(0x1, "in-check extension...................%4.2f\n", search::check_extension / 60.0);
  PrintFiltered(0x1, "recapture extension..................%4.2f\n", search::recapture_extension / 60.0);
  PrintFiltered(0x1, "pushpp extension.....................%4.2f\n", search::pushpp_extension / 60.0);
  PrintFiltered(0x1, "mate thrt extension..................%4.2f\n", search::mate_extension / 60.0);
}

void ReportNullMove() {
  if (quiet_loading) return;
  if (search::null_reduction_min == 0 && search::null_reduction_max == 0)
    PrintFiltered(0x80, "null move disabled.\n");
  else
    PrintFiltered(0x80, "null depth set to %d/%d (min/max)\n", search::null_reduction_min / 60 - 1,
                  search::null_reduction_max / 60 - 1);
}

void ReportLearningFlags() {
  PrintFiltered(0x80, (learning_flags & 1) ? "book learning enabled\n" : "book learning disabled\n");
  PrintFiltered(0x80, (learning_flags & 4) ? "result learning enabled\n" : "result learning disabled\n");
  PrintFiltered(0x80, (learning_flags & 2) ? "position learning enabled\n" : "position learning disabled\n");
}

void ReportLearningThresholds() {
  PrintFiltered(0x80, "learning trigger = %s\n", FormatScoreFixed(1, learning_trigger));
  PrintFiltered(0x80, "learning cutoff = %s\n", FormatScoreFixed(1, learning_cutoff));
}

}  // namespace

namespace {

// Gives one of the two hash tables the size of the argument word: the most entries, a power of two,
// that fit in it. 0 when the size is below the least (nothing changes), else 1. A failed allocation
// leaves no table; the engine goes on without it.
int ResizeTable(std::uint64_t least, const char* too_small, std::uint64_t entry_bytes,
                int (*allocate)(int log2, int count)) {
  std::uint64_t size = 0;
  if (!SizeWord(1, &size)) return 0;
  if (size < least) {
    std::printf("%s", too_small);
    std::fflush(stdout);
    return 0;
  }
  if (!allocate(FloorLog2(size / entry_bytes), search::max_threads)) {
    std::printf("malloc() failed, not enough memory.\n");
    std::fflush(stdout);
  }
  return 1;
}

}  // namespace

int Hash(SearchBlock*) {
  // The search probes the tables: they are never freed under it.
  if (Busy()) return 2;
  if (command_word_count >= 2) {
    if (!ResizeTable(49152, "ERROR.  Minimum hash table size is 48K bytes.\n", kTransBucketBytes,
                     search::AllocateTransTable))
      return 1;
    search::ClearHashBounds(1);
    if (eval::seed_learned_positions_hook) eval::seed_learned_positions_hook();
  }
  ReportHashSize();
  return 1;
}

int HashPawns(SearchBlock*) {
  if (Busy()) return 2;
  if (command_word_count >= 2 &&
      !ResizeTable(16384, "ERROR.  Minimum pawn hash table size is 16K bytes.\n", kPawnEntryBytes,
                   eval::AllocatePawnHashTable))
    return 1;
  ReportPawnHashSize();
  return 1;
}

int Adaptive(SearchBlock*) {
  if (command_word_count != 6) {
    std::printf("usage:  adaptive NPS min max\n");
    std::fflush(stdout);
    if (command_word_count == 1) ReportAdaptive();
    return 1;
  }
  std::uint64_t nps = 0, sizes[4] = {};
  if (!RateWord(1, &nps)) return 1;
  for (int i = 0; i < 4; ++i)
    if (!SizeWord(i + 2, &sizes[i])) return 1;
  adaptive_nps = nps;
  adaptive_hash_min = sizes[0];
  adaptive_hash_max = sizes[1];
  adaptive_hashp_min = sizes[2];
  adaptive_hashp_max = sizes[3];
  ReportAdaptive();
  return 1;
}

void ApplyAdaptiveHashSizes(SearchBlock* block) {
  if (!adaptive_nps) return;
  search::AllocateSearchTime(1);
  const std::uint64_t seconds = search::search_target_cs > 0 ? search::search_target_cs / 100 : 0;
  // Saturating, so that a huge rate or time gives the largest size rather than a wrapped one.
  std::uint64_t hash_bytes =
      seconds && adaptive_nps > UINT64_MAX / seconds ? UINT64_MAX : seconds * adaptive_nps / 16;
  hash_bytes = hash_bytes > UINT64_MAX / 32 ? UINT64_MAX : hash_bytes * 32;
  if (hash_bytes < adaptive_hash_min) hash_bytes = adaptive_hash_min;
  if (hash_bytes > adaptive_hash_max) hash_bytes = adaptive_hash_max;
  char line[64];
  std::snprintf(line, sizeof line, "hash=%llu", static_cast<unsigned long long>(hash_bytes));
  RunCommandText(block, line);

  // The pawn table grows in proportion to where the transposition table now stands between its
  // bounds; equal bounds leave no proportion, and the pawn table keeps its least size.
  const double have = static_cast<double>(search::trans_table_buckets * kTransBucketBytes);
  double pawn_bytes = static_cast<double>(adaptive_hashp_min);
  if (adaptive_hash_max > adaptive_hash_min)
    pawn_bytes += (static_cast<double>(adaptive_hashp_max) - static_cast<double>(adaptive_hashp_min)) *
                  (have - static_cast<double>(adaptive_hash_min)) /
                  (static_cast<double>(adaptive_hash_max) - static_cast<double>(adaptive_hash_min));
  std::uint64_t pawn_size = adaptive_hashp_min;
  if (pawn_bytes >= 1.8e19)
    pawn_size = UINT64_MAX;
  else if (pawn_bytes > static_cast<double>(adaptive_hashp_min))
    pawn_size = static_cast<std::uint64_t>(pawn_bytes);
  std::snprintf(line, sizeof line, "hashp=%llu", static_cast<unsigned long long>(pawn_size));
  RunCommandText(block, line);
}

int Extensions(SearchBlock*) {
  if (command_word_count < 3) {
    // Without a kind and a value nothing is set: the settings are shown.
    std::printf("usage:  extensions check|onerep|pushpp|recapture|mate <plies>\n");
    std::fflush(stdout);
    ReportExtensions();
    return 1;
  }
  const char* kind = Word(1).c_str();
  // Any number of plies is taken and held to 0..1, as the setting allows.
  int value = 0;
  if (!ScaledWord(2, -1e9, 1e9, 60, &value)) return 1;
  value = value < 0 ? 0 : value > 60 ? 60 : value;
  if (CommandWordMatches("check", kind)) search::check_extension = value;
  if (CommandWordMatches("onerep", kind)) search::onerep_extension = value;
  if (CommandWordMatches("pushpp", kind)) search::pushpp_extension = value;
  if (CommandWordMatches("recapture", kind)) search::recapture_extension = value;
  if (CommandWordMatches("mate", kind)) search::mate_extension = value;
  ReportExtensions();
  return 1;
}

int Selective(SearchBlock*) {
  if (command_word_count < 3) {
    PrintFiltered(0x80, "usage: selective min max\n");
    ReportNullMove();
    return 1;
  }
  // A negative reduction would search the null move deeper than the node itself, so below 0 counts
  // as 0; the top limit only keeps the depth units within range.
  auto plies = [](int value) { return value < 0 ? 0 : value > 100 ? 100 : value; };
  int low = 0, high = 0;
  if (!IntWord(1, INT_MIN, INT_MAX, &low) || !IntWord(2, INT_MIN, INT_MAX, &high)) return 1;
  search::null_reduction_min = (plies(low) + 1) * 60;
  search::null_reduction_max = (plies(high) + 1) * 60;
  if (search::null_reduction_min == 60) search::null_reduction_min = 0;
  if (search::null_reduction_max == 60) search::null_reduction_max = 0;
  ReportNullMove();
  return 1;
}

namespace {

// An on|off switch: the exact word "on" or "off" sets it (announcing "on" when on_text is given);
// any other word prints the usage, and no word prints the usage and the switch as it stands.
void SetSwitch(int* flag, const char* usage, const char* on_text, const char* shown_on, const char* shown_off) {
  const std::string& word = Word(1);
  if (word == "on") {
    *flag = 1;
    if (on_text) PrintFiltered(0xfff, "%s", on_text);
  } else if (word == "off") {
    *flag = 0;
  } else {
    std::printf("%s", usage);
    std::fflush(stdout);
    if (command_word_count < 2) PrintFiltered(0x80, "%s", *flag ? shown_on : shown_off);
  }
}

}  // namespace

int Asymmetry(SearchBlock*) {
  SetSwitch(&eval::asymmetry_enabled, "usage:  asymmetry on|off\n", "asymmetric evaluation enabled\n",
            "asymmetric evaluation enabled\n", "asymmetric evaluation disabled\n");
  return 1;
}

int Swindle(SearchBlock*) {
  SetSwitch(&search::swindle_enabled, "usage:  swindle on|off\n", nullptr, "swindle mode enabled\n",
            "swindle mode disabled\n");
  return 1;
}

int Trace(SearchBlock*) {
  std::printf("Sorry, but I can't display traces unless compiled with -DTRACE\n");
  if (command_word_count < 2)
    std::printf("usage:  trace <depth>\n");
  else
    IntWord(1, 0, search::MAXPLY, &search::trace_depth);
  std::printf("trace=%d\n", search::trace_depth);
  std::fflush(stdout);
  return 1;
}

int Learn(SearchBlock*) {
  if (command_word_count == 2) {
    if (!IntWord(1, 0, 7, &learning_flags)) return 1;
    ReportLearningFlags();
  } else if (command_word_count == 3) {
    // Scores of at most 100 pawns either way.
    int cutoff = 0, trigger = 0;
    if (!ScaledWord(1, -100, 100, 100, &cutoff) || !ScaledWord(2, -100, 100, 100, &trigger)) return 1;
    learning_cutoff = cutoff;
    learning_trigger = trigger;
    ReportLearningThresholds();
  } else if (command_word_count == 1) {
    ReportLearningFlags();
    ReportLearningThresholds();
  } else {
    std::printf("usage:  learn <n> | learn <cutoff> <trigger>\n");
    std::fflush(stdout);
  }
  return 1;
}

}  // namespace commands
}  // namespace console
