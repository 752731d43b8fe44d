// The print service: the filtered print that all search, game and protocol output goes through, the
// text formatters for times, scores and sizes, the board diagram and two diagnostic prints. Every
// subsystem prints through these, so this header depends only on the board's types.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/types.h"

namespace output {

// Verbosity bits shown on the console; initial 0xcff.
extern std::uint32_t display_mask;
// The open game log (log.NNN), or null.
extern std::FILE* log_file;
// Console highlighting on (initial 1).
extern int ansi_mode;

// Set by the search: true while the engine has real time to spend (a real game rather than a quick
// test), when everything printed is worth keeping in the log. Null: never.
extern bool (*log_everything)();

// printf-style output filtered by mask; always flushes standard output; copies to the log when
// log_everything says so or the mask is exactly 0xfff.
void PrintFiltered(std::uint32_t mask, const char* format, ...) __attribute__((format(printf, 2, 3)));

const char* SetConsoleHighlight();
const char* SetConsoleNormal();

// Each formatter returns its own static buffer, overwritten by its next call.
const char* FormatTime(std::uint32_t cs);
const char* FormatTimeFixed(std::uint32_t cs);
const char* FormatHoursMinutes(std::uint32_t cs);
const char* FormatScoreText(int score, int white_view);
const char* FormatScoreFixed(int white_view, int score);
const char* FormatByteCount(std::uint64_t count, int binary);

void PrintBoardDiagram(std::FILE* stream, board::BoardState position);
void PrintMoveFields(board::Move move);
void PrintBitboardPair(board::Bitboard first, board::Bitboard second);
int ParseClockText(const char* text);

// Splits line into at most 256 words at any of the delimiter characters (runs count as one, leading
// separators are skipped); words is resized to the number of words, which is returned.
int SplitCommandLine(const char* delimiters, std::vector<std::string>& words, const std::string& line);

}  // namespace output
