// The endgame tablebase subsystem: the table of material classes and the index functions of every
// class (tablebase/index/), the table files and their block cache (tablebase/files.h), registration
// of the files found in the tablebase folders with the material trie, and the probe that the search
// calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/types.h"
#include "tablebase/files.h"
#include "tablebase/index/index.h"

namespace search {
struct SearchBlock;
}

namespace tablebase {

// ---------------------------------------------------------------------------------------------
// Registration.

// Compressed files registered since the program started (never reset).
extern int compressed_file_count;
// Drive letters a-z found not ready, and checked, in the current registration (folder lists that
// begin with a drive letter and a colon).
extern std::uint8_t drive_not_ready[26];
extern std::uint8_t drive_checked[26];

// A table file that is damaged or not a table of this format is refused with its "*** " message and
// "table file <name> not used" (on the console; the plug-in says nothing); registration goes on
// without it. An exhausted heap during
// registration prints its "*** " message and, when this is set, ends the process with code 1 (the
// console programs). Without it (the plug-in, which must never end its host's process) the
// registration is abandoned: nothing stays registered and OpenTablebases answers -1.
extern int registration_failure_exits;
// Set by a failure that did not end the process; cleared at the start of each registration.
extern int registration_failed;
// Compressed files registered by the last registration whose banner line is not ours (each was
// taken because its header, block offsets and checksums agree with its size).
extern int foreign_banner_files;

// (Re)registers every table found in the folder list (folders separated by ',' or ';'; an empty
// entry is the current folder) and answers the largest number of men registered: 6, 5, 4, 3 or 0
// (-1 after a failure that did not end the process; a null list registers nothing and answers 0).
// Registration empties the block cache and gives the new tables their buckets, so probing may
// follow at once.
int OpenTablebases(const char* list);
bool RegisterTableParts(int row, const char* directory, int side);
bool RegisterTableFile(const char* directory, int row, int side, int part);
// Checks a file's number of positions; false (after the message) on a mismatch.
bool VerifyTableSize(int row, int side, std::uint64_t found, const char* file_name);
// The plug-in's shut-down: frees registrations, decode buffers, the trie and the index tables. 1.
int ReleaseTablebases();

// The material trie: ten counts (pawns, knights, bishops, rooks, queens of White, then of Black)
// whose sum is at most 4 lead to a signed row id (+row: White is the class's first side; -row: the
// colours are reversed; 0: no class).
constexpr int SIGNATURE_COUNTS = 10;
void CreateMaterialTrie();
void FreeMaterialTrie();
// Counts n, b, r, q and (any other letter) p up to the next 'k' or the end; answers that position.
int CountClassPieces(const char* text, int counts[5]);
void ComputeClassSignature(const char* class_name, int signature[SIGNATURE_COUNTS]);
bool EnterMaterialClass(int row);
bool StoreInTrie(const int signature[SIGNATURE_COUNTS], int value);
int FindTableIdByMaterial(const int signature[SIGNATURE_COUNTS]);

// ---------------------------------------------------------------------------------------------
// Probe.

// Tablebases are used ("egtb" setting); the tablebase line shows nothing without them.
extern int egtb_enabled;
// Table lookups, counted for the plug-in's host as tablebase hits.
extern std::uint64_t table_lookup_count;

// The exact score of the position of the block at that ply (BoardState and the ply's PlyState),
// wtm 1 White to move: 1 found (score written, mate = 32768 - plies), 0 not found. The caller makes
// sure that no castling right is left.
int ProbeEndgameTable(search::SearchBlock* block, int ply, int wtm, int* score);

// The best line from the game position of block 0 (side to move board::wtm, move number
// eval::move_number) as far as the tables reach, printed on standard output; move numbers appear
// when the display mask has its bit 0x40. The block's position is unchanged afterwards.
void ShowTablebaseLine(search::SearchBlock* block, std::uint32_t display_mask);
// The same line as text, without the final wrapping (empty when the game position is not found);
// the moves of the line go to moves when given. The block's position is unchanged afterwards.
std::string TablebaseLineText(search::SearchBlock* block, int wtm, int move_number, bool move_numbers,
                              std::vector<board::Move>* moves);

}  // namespace tablebase
