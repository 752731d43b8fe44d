// The game record that the console and book learning share: the players' names and ratings, the
// engine's colour, the history file (game.NNN) with its read and write side, the text reported with
// the last move, and the book folder. The console plays and records the game; learning reads it back
// after the game. Both sit above this module, so neither needs the other for it.
#pragma once

#include <cstdio>
#include <string>

#include "board/board.h"
#include "search/records.h"

namespace game {

// Folders are kept in buffers of this size, without a trailing slash.
constexpr int PATH_BUFFER_SIZE = 128;
// Where book.bin, books.bin, bookc.bin and the learning files live ("." at start).
extern char book_path[PATH_BUFFER_SIZE];

extern int engine_rating, opponent_rating;  // 2500 each at start
extern int engine_is_white;                 // the engine plays White in the current game
extern std::string pgn_white, pgn_black;    // the players' names for the game record

// The text of the last variation (without the parallel-search mark), or "n/a" or a book text: what
// the reports give with the move just made.
extern char kibitz_body_text[4096];

// The game's history file, game.NNN, or null. A row of 10-byte records, "%9s\n" of the move's text,
// record i being half-move i of the game; other parts of the program read the records back by
// position.
extern std::FILE* history_file;
// Writes the record of half-move index; reads the word of a record (empty when the record is missing
// or holds no word).
void WriteHistoryRecord(int index, const char* text);
std::string ReadHistoryRecord(int index);

// Puts block 0 at the start of a game: the start position (or the stored one) with a repetition
// list that holds only it.
void SetUpGameStart(search::SearchBlock* block);
// Plays the history file over from the start of the game into block 0, setting the side to move.
// The file is never cut: after a take-back it still holds the moves taken back, so the caller says
// how many half-moves the game has (2 x move number - side to move - 1, taken before anything set
// the position up again).
void ReplayHistoryFile(int half_moves);

// A move token as typed or read from a file: a move number in front of it ("12.", "3...") is skipped,
// castling written with zeros is kept; "exit" gives -1, anything else not a move 0.
board::Move ParseMoveToken(search::SearchBlock* block, const std::string& text, int ply, int side);
// The next word of stream as a move token; -1 at the end of the stream.
board::Move ReadMoveTokenFromFile(search::SearchBlock* block, std::FILE* stream, int side);

}  // namespace game
