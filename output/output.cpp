#include "output/output.h"

#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace output {

std::uint32_t display_mask = 0xcff;
std::FILE* log_file = nullptr;
int ansi_mode = 1;
bool (*log_everything)() = nullptr;

namespace {

// The log is plain text: highlighting sequences that went to the terminal are left out of it.
void WriteWithoutEscapes(std::FILE* stream, const char* text) {
  for (const char* c = text; *c; ++c) {
    if (*c == '\x1b' && c[1] == '[') {
      const char* end = c + 2;
      while (*end && ((*end >= '0' && *end <= '9') || *end == ';')) ++end;
      if (*end) {
        c = end;
        continue;
      }
    }
    std::fputc(*c, stream);
  }
}

// Columns of a progress line still under the cursor; 0 when none. Search threads print progress
// lines under the output lock while the main thread may print, so the word is an atomic.
std::atomic<int> progress_line_width{0};

}  // namespace

void NoteProgressLine(int width) { progress_line_width.store(width > 0 ? width : 0, std::memory_order_relaxed); }

void ClearProgressLine() {
  const int width = progress_line_width.exchange(0, std::memory_order_relaxed);
  if (width > 0 && platform::StdoutIsTerminal()) std::printf("\r%*s\r", width, "");
}

void EraseLineTypedOverProgress() {
  const int width = progress_line_width.exchange(0, std::memory_order_relaxed);
  if (width <= 0 || !platform::StdoutIsTerminal()) return;
  if (platform::StdinEchoesTyping()) {
    // The typed text went over the progress line and its newline took the cursor below it.
    if (ansi_mode) std::printf("\x1b[A\r\x1b[K");
  } else {
    std::printf("\r%*s\r", width, "");
  }
}

void PrintToConsole(const char* format, ...) {
#if defined(TALVEK_PLUGIN)
  (void)format;
#else
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
#endif
}

void PrintFiltered(std::uint32_t mask, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  if (mask & display_mask) {
    if (progress_line_width.load(std::memory_order_relaxed)) ClearProgressLine();
    std::va_list console_args;
    va_copy(console_args, args);
    std::vprintf(format, console_args);
    va_end(console_args);
  }
  std::fflush(stdout);
  // The log keeps what mattered in a real game even when the console hides it: anything said while
  // the engine has real time to spend, and every message that must always appear.
  if (log_file && ((log_everything && log_everything()) || mask == 0xfff)) {
    std::va_list size_args;
    va_copy(size_args, args);
    int length = std::vsnprintf(nullptr, 0, format, size_args);
    va_end(size_args);
    if (length >= 0) {
      std::string text(static_cast<std::size_t>(length) + 1, '\0');
      std::vsnprintf(text.data(), text.size(), format, args);
      WriteWithoutEscapes(log_file, text.c_str());
      std::fflush(log_file);
    }
  }
  va_end(args);
}

// Highlighting is a text to print around the highlighted output, so that it lands in the right place
// however the caller combines the two calls with its text; piped output (an interface, a log of a
// session) stays plain.
const char* SetConsoleHighlight() { return ansi_mode && platform::StdoutIsTerminal() ? "\x1b[7m" : ""; }

const char* SetConsoleNormal() { return ansi_mode && platform::StdoutIsTerminal() ? "\x1b[0m" : ""; }

const char* FormatTime(std::uint32_t cs) {
  static char text[32];
  if (cs <= 5999)
    std::snprintf(text, sizeof text, "%.2f", cs / 100.0);
  else
    std::snprintf(text, sizeof text, "%u:%02u", cs / 6000, cs / 100 % 60);
  return text;
}

const char* FormatTimeFixed(std::uint32_t cs) {
  static char text[32];
  if (cs <= 5999)
    std::snprintf(text, sizeof text, "%6.2f", cs / 100.0);
  else
    std::snprintf(text, sizeof text, "%3u:%02u", cs / 6000, cs / 100 % 60);
  return text;
}

const char* FormatHoursMinutes(std::uint32_t cs) {
  static char text[32];
  std::snprintf(text, sizeof text, "%3u:%02u", cs / 360000, cs / 6000 % 60);
  return text;
}

namespace {

enum class ScoreKind { kPawns, kInfinite, kMate, kMateIn };

// Negated in integers: a negated double zero would print as "-0.00".
double WhiteViewScore(int score, int white_view) {
  return static_cast<double>(white_view ? static_cast<long long>(score) : -static_cast<long long>(score));
}

// The shared decision of both score formatters: the kind of text, whether White is ahead (the sign
// of the White-view text) and, for a mate in n moves, n.
ScoreKind ClassifyScore(int score, int white_view, int* white_ahead, int* moves) {
  const long long magnitude = score < 0 ? -static_cast<long long>(score) : score;
  const double white_score = WhiteViewScore(score, white_view);
  *moves = 0;
  if (magnitude <= 32467) {
    *white_ahead = white_score >= 0;
    return ScoreKind::kPawns;
  }
  if (magnitude > 32768) {
    *white_ahead = white_score >= 0;
    return ScoreKind::kInfinite;
  }
  // The side to move wins with a positive score, so White is ahead when that sign agrees with the flag.
  *white_ahead = (score > 0) == (white_view != 0);
  if (score == 32766 || score == -32767) return ScoreKind::kMate;
  *moves = static_cast<int>((32768 - magnitude) / 2);
  return ScoreKind::kMateIn;
}

}  // namespace

namespace {

// The texts of one score layout: the variable-width one of thinking lines or the fixed-width one of
// tables.
struct ScoreTexts {
  const char *pawns, *plus_infinite, *minus_infinite, *mate, *minus_mate, *mate_in, *minus_mate_in;
};

const char* FormatScore(char (&text)[32], const ScoreTexts& texts, int score, int white_view) {
  int white_ahead, moves;
  switch (ClassifyScore(score, white_view, &white_ahead, &moves)) {
    case ScoreKind::kPawns:
      std::snprintf(text, sizeof text, texts.pawns, WhiteViewScore(score, white_view) / 100.0);
      break;
    case ScoreKind::kInfinite:
      std::snprintf(text, sizeof text, "%s", white_ahead ? texts.plus_infinite : texts.minus_infinite);
      break;
    case ScoreKind::kMate:
      std::snprintf(text, sizeof text, "%s", white_ahead ? texts.mate : texts.minus_mate);
      break;
    case ScoreKind::kMateIn:
      std::snprintf(text, sizeof text, white_ahead ? texts.mate_in : texts.minus_mate_in, moves);
      break;
  }
  return text;
}

}  // namespace

const char* FormatScoreText(int score, int white_view) {
  static char text[32];
  static const ScoreTexts texts = {"%+.2f", "+infnty", "-infnty", "Mate", "-Mate", "Mat%.2d", "-Mat%.2d"};
  return FormatScore(text, texts, score, white_view);
}

const char* FormatScoreFixed(int white_view, int score) {
  static char text[32];
  static const ScoreTexts texts = {"%7.2f", " +infnty", " -infnty", "   Mate", "  -Mate", "  Mat%.2d", " -Mat%.2d"};
  return FormatScore(text, texts, score, white_view);
}

const char* FormatByteCount(std::uint64_t count, int binary) {
  static char text[32];
  const std::uint64_t large = binary ? 1048576 : 1000000;
  const std::uint64_t small = binary ? 1024 : 1000;
  // 64-bit conversions: sizes of many gigabytes must not wrap in the quotient.
  if (count >= large && count % large == 0)
    std::snprintf(text, sizeof text, "%4" PRIu64 "M", count / large);
  else if (count >= small)
    std::snprintf(text, sizeof text, "%4" PRIu64 "K", count / small);
  else
    std::snprintf(text, sizeof text, "%5" PRIu64, count);
  return text;
}

void PrintBoardDiagram(std::FILE* stream, board::BoardState position) {
  static constexpr const char* cells[15] = {"<Q>", "<R>", "<B>", "   ", "<K>", "<N>", "<P>", "   ",
                                            "-P-", "-N-", "-K-", "   ", "-B-", "-R-", "-Q-"};
  static constexpr const char* border = "       +---+---+---+---+---+---+---+---+\n";
  std::fprintf(stream, "\n%s", border);
  for (int rank = 7; rank >= 0; rank--) {
    std::fprintf(stream, "   %2d  ", rank + 1);
    for (int file = 0; file < 8; file++) {
      const int code = position.board[board::MakeSquare(file, rank)];
      const char* cell;
      if (code == 0 && (rank + file) % 2 == 0)
        cell = " . ";
      else if (code >= -7 && code <= 7)
        cell = cells[code + 7];
      else
        cell = " ? ";  // a broken board is what this diagram is often asked to show
      std::fprintf(stream, "|%s", cell);
    }
    std::fprintf(stream, "|\n%s", border);
  }
  std::fprintf(stream, "         a   b   c   d   e   f   g   h\n\n");
}

void PrintMoveFields(board::Move move) {
  PrintFiltered(0xfff, "%s  piece=%d, from=%d, to=%d, captured=%d, promote=%d\n", "move=", board::Piece(move),
                board::From(move), board::To(move), board::Captured(move), board::Promote(move));
}

void PrintBitboardPair(board::Bitboard first, board::Bitboard second) {
  for (int label = 56; label >= 0; label -= 8) {
    std::printf("  %2d ", label);
    for (int square = label; square < label + 8; square++)
      std::printf("%s", (first >> (63 - square)) & 1 ? "X " : "- ");
    std::printf("     %2d ", label);
    for (int square = label; square < label + 8; square++)
      std::printf("%s", (second >> (63 - square)) & 1 ? "X " : "- ");
    std::printf("\n");
  }
}

int ParseClockText(const char* text) {
  // Kept in 64 bits and held at INT_MAX, so that a long run of digits cannot overflow.
  long long accumulated = 0, current = 0;
  for (const char* p = text ? text : ""; *p; p++) {
    if (*p >= '0' && *p <= '9') {
      current = current * 10 + (*p - '0');
      if (current > INT_MAX) current = INT_MAX;
    } else if (*p == ':') {
      accumulated = accumulated * 60 + current;
      if (accumulated > INT_MAX) accumulated = INT_MAX;
      current = 0;
    } else {
      PrintFiltered(0xfff, "illegal character in time, please re-enter\n");
    }
  }
  const long long result = accumulated * 60 + current;
  return result > INT_MAX ? INT_MAX : static_cast<int>(result);
}

}  // namespace output
