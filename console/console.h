// The console driver: program start-up, the game loop, the input line buffer and the polling done
// during a search, the command interpreter and its command groups, game logs and history files, and
// the draw, resignation and draw-offer decisions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "book/learn.h"
#include "game/game.h"
#include "output/output.h"
#include "console/report.h"
#include "search/records.h"

namespace console {

// The print service lives below every subsystem; the console uses its names as its own.
using namespace output;
using board::Move;
using search::SearchBlock;

// ---------------------------------------------------------------------------------------------
// Start-up, folders and files

extern const char* const version_text;  // "19.19 QV"

// Folders without a trailing slash. Values longer than the buffer are refused with a message and
// leave the folder unchanged, so that a file name is never built from a cut path.
using game::PATH_BUFFER_SIZE;
using game::book_path;
extern char log_path[PATH_BUFFER_SIZE];
extern char tb_path[PATH_BUFFER_SIZE];
extern char rc_path[PATH_BUFFER_SIZE];
extern char pers_path[PATH_BUFFER_SIZE];
// Copies value into one of the folder buffers; 0 (and a message) when it does not fit.
int SetFolder(char (&folder)[PATH_BUFFER_SIZE], const char* value, const char* what);

extern int log_number;         // NNN of log.NNN and game.NNN
extern std::string log_file_name;  // the name log_file was opened under (empty: none)
using game::history_file;  // game.NNN, or null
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

// The game position as the commands show it. Between searches it is block 0's own; a search moves
// block 0 through its tree, so the main thread copies the game here before each search starts (before
// a pondering search makes its guessed reply), and a line run inside the search reads the copy. The
// workers never touch it.
struct GamePosition {
  board::BoardState position;
  board::PlyState state;  // ply 0's: castling rights, en-passant square, fifty-move count
  int wtm;                // the side to move
};
extern GamePosition display_position;
void RefreshDisplayPosition();
// The game position for a command run on block: the block's own, or the copy inside a search.
GamePosition ShownGamePosition(const search::SearchBlock* block);
// The predicted reply has been played and the pondering search goes on as the engine's own: the
// copy takes the reply, so that it shows the position the engine now thinks about.
void PlayOnDisplayPosition(board::Move move);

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
// Set while a line that arrived during a search runs: the command runs inside the search tree.
extern int line_runs_inside_search;

int FillInputBuffer();
int FetchInputLine(std::string& destination, int wait);
int InputPending(int force);
void HandleInputWhileThinking(int ply);
// Drops everything buffered, also the standard-input text held behind a command file, and forgets
// that standard input had ended (a fresh start).
void ClearInputBuffer();
// Makes an open command file the input stream. Coming from standard input, the text already read
// from it is held and runs after the file; coming from another command file, that file is closed.
void SwitchInputToFile(std::FILE* file, const std::string& name);
// Closes the command file being read and goes back to standard input, whose held text follows the
// file's remaining buffered text (dropped when keep_file_text is 0, as after "exit").
void ReturnToStandardInput(int keep_file_text);
// The piece-placement field of a FEN text for a board (rank 8 first).
std::string BoardPlacementText(const std::int8_t (&board)[64]);
// 1 when a whole line is buffered (it belongs to the stream that was read last).
int BufferedLineWaiting();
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
// Every command word of this build's interpreter, in its order ("create" included).
std::vector<std::string> CommandWords();
// Runs text as a command (it becomes input_line) and returns the interpreter's result.
int RunCommandText(SearchBlock* block, const std::string& text);

// Hash sizing from the time control ("adaptive", used by "level"): the estimated nodes per second,
// 0 when off, and the bounds in bytes of the two tables.
extern std::uint64_t adaptive_nps;
extern std::uint64_t adaptive_hash_min, adaptive_hash_max;
extern std::uint64_t adaptive_hashp_min, adaptive_hashp_max;

// ---------------------------------------------------------------------------------------------
// Evaluation terms, personality files, opponent-name lists

// 1 while a personality file is being loaded: term, extension and null-move changes stay silent.
extern int quiet_loading;
// Prints the values of one term: count n > 0 a list, -64 a board from rank 8 down, 0 nothing.
void PrintTermTable(const int* values, int count);

// The opponent-name lists of the "list" command, looked up by "name" with the lower-cased name.
enum NameListIndex { NAME_LIST_AK, NAME_LIST_B, NAME_LIST_C, NAME_LIST_GM, NAME_LIST_IM, NAME_LIST_SP };
constexpr int NAME_LIST_COUNT = 6;
constexpr int NAME_LIST_ENTRIES = 128;
extern const char* const name_list_names[NAME_LIST_COUNT];  // "AK", "B", "C", "GM", "IM", "SP"
// An empty text is a free entry. The SP list keeps a book and a personality file (full names, or
// empty) per entry.
extern std::string name_lists[NAME_LIST_COUNT][NAME_LIST_ENTRIES];
extern std::string special_player_book[NAME_LIST_ENTRIES];
extern std::string special_player_personality[NAME_LIST_ENTRIES];

// ---------------------------------------------------------------------------------------------
// Protocol modes and display settings

// xboard_mode, ics_mode, post_mode, kibitz_level and channel live with the reports (report.h).
extern int protover_seen;
// Answers, in order, the pings held while the engine searched for its own move.
void AnswerPendingPings();
using game::engine_rating;
using game::opponent_rating;
extern int alarm_char, batch_mode, speech_enabled;
// The book owns its weights (book/book.h).
using book::book_weight_freq;
using book::book_weight_eval;
using book::book_weight_learn;
using book::book_weight_cap;

// Speaks a word or a move through the external speech program (only when speech is on). The
// program is started directly with the text as its one argument, never through a shell.
void Speak(const char* text);
// Prints the alarm character, except in xboard mode where it would corrupt the next protocol line.
void SoundAlarm();

// ---------------------------------------------------------------------------------------------
// Game records: logs, history file, new game

void BeginNextGame();
void LogPassMove();
// The history file's records, the game's start and its replay, and move tokens are the game
// record's.
using game::ReplayHistoryFile;
using game::ParseMoveToken;
using game::ReadMoveTokenFromFile;
using game::WriteHistoryRecord;
using game::ReadHistoryRecord;
// Opens log.NNN and game.NNN of the first number from `first` that has no log yet. An existing log
// is never overwritten; when no number up to 300 is free, logging stops with a message. 1 opened.
int OpenFreshLogFiles(int first);
void CloseLogFiles();
using game::SetUpGameStart;
// Edit mode: reads placement lines until "end" or "." and sets the game position from them (the side
// to move unchanged). 1 when the position was set; 0 when the board was refused or the input ended,
// and then the previous position stands.
int EditBoardLoop(SearchBlock* block);

// Seams to the book and learning subsystem, null while it is not built.
// StoreLearnedPosition(previous score, block 0, score): the "store" command's call.
extern void (*store_learned_position)(int previous_score, SearchBlock* block, int score);
// The book's setting that prints its candidate statistics; "show book" toggles it.
extern int* book_statistics_flag;
// Opens a book file for reading as the start book: 1 done, 0 failed (the previous one stays).
extern int (*use_start_book)(const char* file);


// ---------------------------------------------------------------------------------------------
// Draws, resignation and draw offers

extern int resign_threshold, resign_count, draw_count;
extern unsigned resign_counter, draw_counter;
extern int offer_draws, accept_draws, draw_offer_pending, flag_forfeits;
using game::engine_is_white;
extern std::string pgn_result;
using game::pgn_white;
using game::pgn_black;
using book::book_width;
using book::learning_flags;
using book::learning_trigger;
using book::learning_cutoff;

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
// A thread count arrived while a search ran and waits for it to end. It changes nothing the search
// stands on: when the search was the engine's own, its move is still played, and the line runs after.
extern int thread_change_deferred;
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
