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

// printf-style diagnostics straight to standard output, neither filtered nor logged: what a console
// program says about its files and memory (the tablebase registration, for one). The plug-in has no
// console, and its host's standard output is not its own: in that build they go nowhere.
void PrintToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The progress line of the search ends in a carriage return: the cursor rests at its start, so the
// next text would be written over it. NoteProgressLine records its width once it is printed;
// ClearProgressLine blanks it on a terminal (PrintFiltered does so itself before it prints);
// EraseLineTypedOverProgress is for a line just read from the terminal: where the terminal showed it
// as typed, over the progress line, that row is removed (with highlighting on; the cursor is one row
// below it), else the progress line is blanked.
void NoteProgressLine(int width);
void ClearProgressLine();
void EraseLineTypedOverProgress();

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

// The one reader of numbers typed or read from files. A text that is not wholly a number of the
// kind asked for is NUMBER_NOT_A_NUMBER; one outside low..high is NUMBER_OUT_OF_RANGE; *value is
// written only for NUMBER_OK.
enum NumberStatus { NUMBER_OK, NUMBER_NOT_A_NUMBER, NUMBER_OUT_OF_RANGE };
// An optional sign and decimal digits, nothing else.
NumberStatus ParseWholeNumber(const std::string& text, long long low, long long high, long long* value);
// An optional sign, decimal digits and at most one point ("2.5", ".5", "-3").
NumberStatus ParseDecimalNumber(const std::string& text, double low, double high, double* value);
// A size: decimal digits followed by K or k (x 1024) and/or M or m (x 1048576); at most high.
NumberStatus ParseSizeNumber(const std::string& text, unsigned long long high, unsigned long long* value);
// A whole number a, or a:b read as a * 60 + b (minutes or hours with their next smaller unit).
NumberStatus ParseClockNumber(const std::string& text, long long low, long long high, long long* value);
// The refusal of a number one of the readers above did not take: "ERROR.  <command>: ..." naming the
// text and, when it is out of range, the range low to high, ending "nothing changed." true when
// status is not NUMBER_OK (the refusal has been printed); false, printing nothing, otherwise.
bool RefuseNumber(NumberStatus status, const std::string& command, const std::string& text, const char* low,
                  const char* high);
// ParseWholeNumber and ParseDecimalNumber with that refusal: true when text was read into *value;
// false when the refusal naming command and the range has been printed (*value untouched).
bool ReadWholeNumber(const std::string& command, const std::string& text, long long low, long long high,
                     long long* value);
bool ReadDecimalNumber(const std::string& command, const std::string& text, double low, double high, double* value);

// Files a command reads or writes at the user's word, checked so that no fault passes in silence
// (the messages are plain output, as PrintToConsole prints).
// A folder opens like a file but can't be read as one: when name is a folder, the stream is closed
// after "<name> is a folder, not a <kind>; it is ignored" and the result is true.
bool RefusedAsFolder(std::FILE* file, const std::string& name, const char* kind);
// The same, and likewise for an empty file ("<name> is empty; it is ignored"): nothing to read.
bool RefusedInputFile(std::FILE* file, const std::string& name, const char* kind);
// The message for a file that turns out to hold nothing to read.
void ReportEmptyFile(const std::string& name);
// Closes a file that a command wrote. False, after "Unable to write <name> completely", when a write
// or the close failed (a full disk, for one): the caller then prints no success text.
bool CloseWrittenFile(std::FILE* file, const std::string& name);

// Splits line into at most 256 words at any of the delimiter characters (runs count as one, leading
// separators are skipped); words is resized to the number of words, which is returned.
int SplitCommandLine(const char* delimiters, std::vector<std::string>& words, const std::string& line);

}  // namespace output
