// The console driver: program start-up, the game loop, the input line buffer and the polling done
// during a search, the command interpreter and its command groups, game logs and history files, and
// the draw, resignation and draw-offer decisions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "console/output.h"
#include "console/report.h"
#include "search/records.h"

namespace console {

using board::Move;
using search::SearchBlock;

// ---------------------------------------------------------------------------------------------
// Start-up, folders and files

extern const char* const version_text;  // "19.19 QV"

// Folders without a trailing slash. Values longer than the buffer are refused with a message and
// leave the folder unchanged, so that a file name is never built from a cut path.
constexpr int PATH_BUFFER_SIZE = 128;
extern char book_path[PATH_BUFFER_SIZE];
extern char log_path[PATH_BUFFER_SIZE];
extern char tb_path[PATH_BUFFER_SIZE];
extern char rc_path[PATH_BUFFER_SIZE];
extern char pers_path[PATH_BUFFER_SIZE];
// Copies value into one of the folder buffers; 0 (and a message) when it does not fit.
int SetFolder(char (&folder)[PATH_BUFFER_SIZE], const char* value, const char* what);

extern int log_number;         // NNN of log.NNN and game.NNN
extern std::FILE* history_file;  // game.NNN, or null
extern int game_started;       // a move of the current game has been played
extern int new_game_flag;      // "new" arrived while busy: the loop starts a new game

// The eight settings that every new game restores.
struct NewGameSettings {
  int book_width;
  int kibitz_level;
  int channel;
  int resign_threshold;
  int resign_count;
  int draw_count;
  int learning_flags;
  int accept_draws;
};
extern NewGameSettings new_game_settings;
void SaveNewGameSettings();

extern board::BoardState display_position;  // what "display" shows
void RefreshDisplayPosition();

// Everything from process start to the game loop; never returns.
[[noreturn]] void RunConsoleProgram(int argc, char** argv);
void PrepareEngineAtStartup(int continue_last_game);
// Ends the program after closing every file; the "end" and "quit" commands and the end of input.
[[noreturn]] void EndProgram(int code);

// ---------------------------------------------------------------------------------------------
// Input

extern std::FILE* input_stream;   // standard input, the start-up file or an "input" file
extern std::string input_buffer;  // text read and not yet taken as lines
extern std::string input_line;    // the current line
constexpr int INPUT_BUFFER_SIZE = 4096;
constexpr int INPUT_LINE_SIZE = 512;  // at most 511 characters
// Set by the game loop when the current line was typed at an interactive console; only such a line
// may run a shell command.
extern int input_line_typed;

int FillInputBuffer();
int FetchInputLine(std::string& destination, int wait);
int InputPending(int force);
void HandleInputWhileThinking(int ply);
// Drops everything buffered (used when switching streams).
void ClearInputBuffer();
// True once standard input has reached its end.
int StandardInputEnded();

// ---------------------------------------------------------------------------------------------
// Command interpreter

extern std::vector<std::string> command_words;
extern int command_word_count;

int ExecuteCommand(SearchBlock* block);
int CommandWordMatches(const char* command, const char* typed);
int CountSlashes(const std::string& text);
// The command word that a typed first word selects in this build, or null when it selects none
// (exact tests and the special cases included; the FEN and "create" forms are not looked at).
const char* SelectedCommandWord(const char* typed);
// Runs text as a command (it becomes input_line) and returns the interpreter's result.
int RunCommandText(SearchBlock* block, const std::string& text);

// ---------------------------------------------------------------------------------------------
// Protocol modes and display settings

// xboard_mode, ics_mode, post_mode, kibitz_level and channel live with the reports (report.h).
extern int protover_seen, pending_ping;
extern int engine_rating, opponent_rating;
extern int alarm_char, batch_mode, speech_enabled;
extern float book_weight_freq, book_weight_eval, book_weight_learn, book_weight_cap;

// Speaks a word or a move through the external speech program (only when speech is on). The
// program is started directly with the text as its one argument, never through a shell.
void Speak(const char* text);
// Prints the alarm character, except in xboard mode where it would corrupt the next protocol line.
void SoundAlarm();

// ---------------------------------------------------------------------------------------------
// Game records: logs, history file, new game

void BeginNextGame();
void LogPassMove();
void ReplayHistoryFile();
Move ParseMoveToken(SearchBlock* block, const std::string& text, int ply, int side);
Move ReadMoveTokenFromFile(SearchBlock* block, std::FILE* stream, int side);
// Writes the 10-byte record "%9s\n" of half-move index; reads the word of a record (empty when the
// record is missing or holds no word).
void WriteHistoryRecord(int index, const char* text);
std::string ReadHistoryRecord(int index);
// Opens log.NNN and game.NNN of the first number from `first` that has no log yet. An existing log
// is never overwritten; when no number up to 300 is free, logging stops with a message. 1 opened.
int OpenFreshLogFiles(int first);
void CloseLogFiles();
// Puts block 0 at the start of a game: the start position (or the stored one) with a repetition
// list that holds only it.
void SetUpGameStart(SearchBlock* block);

// ---------------------------------------------------------------------------------------------
// Draws, resignation and draw offers

extern int resign_threshold, resign_count, draw_count;
extern unsigned resign_counter, draw_counter;
extern int offer_draws, accept_draws, draw_offer_pending, flag_forfeits;
extern int engine_is_white;
extern std::string pgn_result;
extern std::string pgn_white, pgn_black;
extern int book_width, learning_flags;

int GameDrawByRule(SearchBlock* block, int ply);
int MaterialDrawStatus(const board::BoardState& position, int value);
// True when no sequence of legal moves can mate (bare kings, a lone minor piece, bishops all on one
// colour): the only material draw that a protocol peer accepts as a claim.
int IsDeadPosition(const board::BoardState& position);
void WeighResignationAndDrawOffer(SearchBlock* block, int value);

// ---------------------------------------------------------------------------------------------
// Game loop

extern int wait_start_cs, input_time_cs, opponent_move_time_cs, engine_move_time_cs;
extern int previous_value;
// The predicted move when it was played during pondering (0 otherwise).
extern Move ponder_hit_move;
extern std::string book_reply_text;
[[noreturn]] void RunGameLoop();

// ---------------------------------------------------------------------------------------------
// Analyze mode, test suites, evaluation test and benchmark

// Searches the game position without end while moves, "back [n]" and commands come in; returns on
// "exit" or at the end of input.
void RunAnalyzeMode();
// A test file (its first line holds "title") or else an EPD suite: searches every position and
// counts the solved ones.
void RunTestFile(const char* name);
void RunEpdSuite(const char* name);
// Prints the static evaluation of every position of a file.
void ScoreTestPositions(const char* name);
// Searches six fixed positions to fixed depths and reports nodes and speed; starts a new game.
void RunBenchmark();

}  // namespace console
