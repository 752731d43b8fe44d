// The PGN reader: one token at a time from a PGN file, for the "read" commands, annotation and book
// building. It keeps its line between calls, fills the game-tag fields, sets up a FEN start
// position, skips move numbers, comments and variations, and can hand out the first move an
// annotator suggested inside a comment or variation.
#pragma once

#include <cstdio>
#include <string>

#include "book/book.h"

namespace console {

// Sizes of the tag fields as the game records know them (terminator included): a value is cut to
// one byte less, at a character boundary, never stored longer.
constexpr int PGN_TAG_SIZE = 32;
constexpr int PGN_NAME_SIZE = 64;

// Game tags not kept by the game loop itself (pgn_white, pgn_black and pgn_result are in
// console.h). Initial values are those of a fresh game record.
extern std::string pgn_event;      // "?"
extern std::string pgn_site;       // "?"
extern std::string pgn_date;       // "????.??.??"
extern std::string pgn_round;      // "?"
extern std::string pgn_white_elo;  // empty
extern std::string pgn_black_elo;  // empty

// Reader state, kept between calls.
extern int pgn_line_number;  // lines read since the last reset
extern int pgn_play_count;   // N of a "play N" comment after the last returned move, else 0
// Set by a caller that reads one game only: a tag line that follows movetext belongs to the next
// game and is returned (1) as it is, with nothing stored and no FEN set up. Cleared by the reset.
extern int pgn_stop_at_next_game;

// stream null: reset the reader, 0.
// mode -2: the line counter, nothing read.
// mode -1: drop the rest of the current line, then as mode 0.
// mode 0: -1 at end of file; 1 after a tag line (the whole line in input_line); 0 with the next
//         main-line token in input_line.
// mode 1: as mode 0, and also 2 with the first move suggested in a comment or variation.
// A FEN tag sets up the game position through "setboard" and returns nothing; the next game's tags
// put the standard start back, so the position never carries over to a game without one.
int NextPgnToken(std::FILE* stream, int mode);
// 1 while the game being read was set up by its own FEN tag.
int PgnFenTagInForce();
// The reader on *stream as the book builder's token source (reset the reader first; *stream must
// stay open while the source is used).
book::PgnTokenSource MakePgnTokenSource(std::FILE** stream);

// Stores value into a tag field of `size` bytes (cut to size - 1 bytes, never inside a UTF-8
// character).
void StorePgnTag(std::string& field, const std::string& value, int size);
// A tag value as PGN writes it between its quotes: '\' and '"' escaped with a backslash.
std::string EscapePgnTagValue(const std::string& value);

}  // namespace console
