// Handlers of the interpreter's command words, by group. Internal to the console driver: the
// dispatcher in interpreter.cpp is their only caller.
#pragma once

#include "console/console.h"

namespace console::commands {

using Handler = int (*)(SearchBlock* block);

// True while a search runs: the handlers of commands that change the position, the tables or the
// input refuse (result 2) before changing anything.
int Busy();
// The words of the current line: command_words[i], or the empty text past the last one.
const std::string& Word(int index);
// Word index read as a number within low..high (ParseWholeNumber, ParseDecimalNumber,
// ParseClockNumber). false when it is not one or out of range: the refusal has been printed with
// the command word and the range, and the caller changes nothing.
bool WholeWord(int index, long long low, long long high, long long* value);
bool IntWord(int index, int low, int high, int* value);
bool DecimalWord(int index, double low, double high, double* value);
bool ClockWord(int index, long long low, long long high, long long* value);
// Word index as a size argument (ParseSizeNumber) of at most MAX_SIZE_BYTES; refused as above.
bool SizeWord(int index, std::uint64_t* size);
constexpr unsigned long long MAX_SIZE_BYTES = 1ULL << 48;

// The largest clock, time control or reserve any of the clock commands accepts: 100000 minutes
// (about 69 days) in hundredths of a second, well inside an int clock and the time arithmetic.
constexpr long long MAX_CLOCK_MINUTES = 100000;
constexpr long long MAX_CLOCK_CS = MAX_CLOCK_MINUTES * 6000;
// The highest move number: under the fifty-move rule no game lasts 6000 moves.
constexpr int MAX_MOVE_NUMBER = 6000;
// Moves of one time control.
constexpr int MAX_CONTROL_MOVES = 10000;
// Iterations of a search: no line goes deeper than the search's ply stacks.
constexpr int MAX_SEARCH_DEPTH = search::MAXPLY - 1;
// Node counts of the node limit and the noise level (far beyond any search).
constexpr long long MAX_NODE_COUNT = 1000000000000000000LL;
// Centipawns of the draw score: ten pawns either way.
constexpr int MAX_DRAW_SCORE = 1000;

// Game flow.
int Go(SearchBlock*);
int Variant(SearchBlock*);
int Force(SearchBlock*);
int White(SearchBlock*);
int Black(SearchBlock*);
int PlayOther(SearchBlock*);
int New(SearchBlock*);
int End(SearchBlock*);
int Exit(SearchBlock*);
int Reset(SearchBlock*);
int Undo(SearchBlock*);
int Remove(SearchBlock*);
int MoveNumber(SearchBlock*);
int Ponder(SearchBlock*);
int Hard(SearchBlock*);
int Easy(SearchBlock*);
int Hint(SearchBlock*);
int Draw(SearchBlock*);
int Resign(SearchBlock*);
int Result(SearchBlock*);
int Flag(SearchBlock*);
int Computer(SearchBlock*);

// Clocks, controls and limits.
int Time(SearchBlock*);
int OpponentTime(SearchBlock*);
int TimeLeft(SearchBlock*);
int Clock(SearchBlock*);
int SetTimeControl(SearchBlock*);
int Operator(SearchBlock*);
int Surplus(SearchBlock*);
int ClockTest(SearchBlock*);
int Level(SearchBlock*);
int Usage(SearchBlock*);
int SearchTime(SearchBlock*);
int SearchDepth(SearchBlock*);
int Depth(SearchBlock*);
int SearchNodes(SearchBlock*);
int SearchMove(SearchBlock*);

// Protocol, chess server, display.
int Xboard(SearchBlock*);
int Protover(SearchBlock*);
int Accepted(SearchBlock*);
int Rejected(SearchBlock*);
int Ping(SearchBlock*);
int Post(SearchBlock*);
int NoPost(SearchBlock*);
int StatusRequest(SearchBlock*);
int MoveNow(SearchBlock*);
int ProtocolNoOp(SearchBlock*);
int Nothing(SearchBlock*);
int Ics(SearchBlock*);
int Kibitz(SearchBlock*);
int Whisper(SearchBlock*);
int Channel(SearchBlock*);
int Rating(SearchBlock*);
int Alarm(SearchBlock*);
int Ansi(SearchBlock*);
// The thread settings of the multi-threaded build.
int SmpThreads(SearchBlock*);
int SmpGroup(SearchBlock*);
int SmpMin(SearchBlock*);
int SmpRoot(SearchBlock*);
int Batch(SearchBlock*);
int Speech(SearchBlock*);
int Mode(SearchBlock*);
int Output(SearchBlock*);
int Log(SearchBlock*);
int Display(SearchBlock*);

// Position and game records.
// What a FEN set-up of the game position leaves behind: move 1 (a pass recorded for White when
// Black is to move), no carried-over line, the position kept as the game's start.
void AfterPositionSetUp(SearchBlock* block);
int SetBoard(SearchBlock*);
int FenLine(SearchBlock*);
int SavePosition(SearchBlock*);
int Read(SearchBlock*);
int History(SearchBlock*);
int Name(SearchBlock*);
int BookHint(SearchBlock*);
int SaveGame(SearchBlock*);
int Tags(SearchBlock*);
int Pgn(SearchBlock*);
int Wild(SearchBlock*);
int Flip(SearchBlock*);
int Flop(SearchBlock*);
int Show(SearchBlock*);
int Store(SearchBlock*);
int Edit(SearchBlock*);

// The book: "book", "<name> create ..." and "bookw".
int Book(SearchBlock*);
int BookWeights(SearchBlock*);

// Search settings.
int Noise(SearchBlock*);
int DrawScore(SearchBlock*);

// Hash tables, extensions, null move, asymmetry, swindle, trace and learning.
int Hash(SearchBlock*);
int HashPawns(SearchBlock*);
int Adaptive(SearchBlock*);
int Extensions(SearchBlock*);
int Selective(SearchBlock*);
int Asymmetry(SearchBlock*);
int Swindle(SearchBlock*);
int Trace(SearchBlock*);
int Learn(SearchBlock*);
// Sizes both hash tables for the next search of the current time control when adaptive sizing is
// on (adaptive_nps not 0), through the "hash" and "hashp" commands.
void ApplyAdaptiveHashSizes(SearchBlock* block);

// Folders and command files.
int Folder(SearchBlock*);
int Input(SearchBlock*);
int Load(SearchBlock*);

// Evaluation terms and personality files.
int Evaluation(SearchBlock*);
int Personality(SearchBlock*);
int Score(SearchBlock*);

// Name lists, information, help.
int List(SearchBlock*);
int Info(SearchBlock*);
int Help(SearchBlock*);

// Tablebases. RegisterTablebases registers the tables of tb_path and keeps the men they cover in
// egtb_max_pieces; RegisterAfterTbpath adds the report and enables the tables when any were found.
int Egtb(SearchBlock*);
int Cache(SearchBlock*);
void RegisterTablebases();
int RegisterAfterTbpath();

// Learning: imports learning files and analysis scores.
int Import(SearchBlock*);
// Annotation of the games of a PGN file (all three command words).
int WriteAnnotatedGames(SearchBlock*);

// Move-generator diagnostics.
int Perf(SearchBlock*);
int Perft(SearchBlock*);

// Analysis, test suites and benchmark.
int Analyze(SearchBlock*);
int Test(SearchBlock*);
int EvTest(SearchBlock*);
int Bench(SearchBlock*);

}  // namespace console::commands
