// Learning from games: book learning (the learn values of book.bin and the text file book.lrn),
// position learning (the ring file position.bin, the text file position.lrn and the seeding of the
// transposition table from it), and the import of learning files and analysis (CAP) scores.
//
// The learning switches are book::learning_flags (book.h): LEARN_BOOK, LEARN_POSITION, LEARN_RESULT.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "book/book.h"

namespace book {

constexpr int LEARN_BOOK = 1, LEARN_POSITION = 2, LEARN_RESULT = 4;

// Open learning streams (null when closed), all in game::book_path.
extern std::FILE* book_learn_file;      // book.lrn, appended
extern std::FILE* position_bin_file;    // position.bin, read-write
extern std::FILE* position_learn_file;  // position.lrn, appended

// Position learning thresholds (centipawns): a position is learned when the previous score was at
// least learning_trigger and the score fell by at least learning_cutoff.
extern int learning_trigger;  // -200
extern int learning_cutoff;   // 33

// Search score (engine's view) and depth (iterations) of the first ten engine moves after the book,
// entry i for moves_since_book i + 1.
constexpr int LEARN_RECORDS = 10;
extern int book_learn_scores[LEARN_RECORDS];
extern int book_learn_depths[LEARN_RECORDS];

// Start-up: opens book.lrn and, with position learning on, position.bin and position.lrn, printing
// why a file could not be had and switching the learning it serves off. Installs the seeding of
// learned positions into the transposition table.
void OpenLearningFiles();
// book_path + "/" + name.
std::string BookFolderFile(const char* name);
void CloseLearningFiles();

// ---------------------------------------------------------------------------------------------
// Book learning.

// factor x clamp(depth, 0..19) x clamp(score, -600..600), truncated; the factor by the rating
// difference / 200 and by whether the score is negative.
int ComputeLearnValue(int score, int depth, int rating_difference, int score_is_negative);
// Blends value into the learn field of the move's record in the position of block 0 (ply 0):
// replaces a stored 0.0, otherwise averages. Nothing without book_file or a record.
void BlendBookLearnValue(SearchBlock* block, int mover, Move move, float value);
// kind 0: an engine move was played (records score and depth until 10 moves after the book); kind 1:
// the game ends or an imported line is applied; kind 2: result learning with a forced value.
void LearnBook(SearchBlock* block, int score, int depth, int forced, int kind);

// ---------------------------------------------------------------------------------------------
// Position learning.

constexpr int LEARNED_POSITION_SLOTS = 65536;
constexpr long LEARNED_HEADER_BYTES = 8;
constexpr long LEARNED_RECORD_BYTES = 16;

struct LearnedPosition {
  std::uint64_t data;  // a transposition data word: exact bound, age and threat 0
  std::uint64_t key;   // hash_key, complemented when Black is to move
};

// Creates an empty position.bin (no records, last slot -1) open for update; null when it cannot.
std::FILE* CreatePositionBin(const std::string& name);
// The three tag lines of a learning entry: White and Black names, today's date.
void WriteLearnTags(std::FILE* file);
// Count and last index of position.bin, clamped to the records the file really holds and to the
// ring (last index -1 when the file holds none). 0 when the header cannot be read.
int ReadLearnedHeader(std::FILE* file, int& count, int& last_index);
// Writes the record into the ring's next slot, then the header that counts it, and flushes.
int AppendLearnedPosition(std::FILE* file, const LearnedPosition& record);
// The data word of a learned position.
std::uint64_t LearnedPositionData(int score, Move move, int draft);
// The "setboard ..." text of the game position (block 0), as position.lrn stores it.
std::string LearnedSetboardText(SearchBlock* block, int wtm);
// Appends one position.lrn entry (tags, setboard line, score line) and flushes.
void WriteLearnedPositionEntry(std::FILE* file, SearchBlock* block, int wtm, int score, Move move, int draft);

// Learns the game position (block 0) when the score fell from previous_score by the cutoff shortly
// after the book. The "store" command calls it too.
void StoreLearnedPosition(int previous_score, SearchBlock* block, int score);
// Puts every learned position into the depth-preferred entry of its transposition bucket, before a
// search with at least one second to think shortly after the book.
void SeedHashFromLearnedPositions();

// ---------------------------------------------------------------------------------------------
// Import: words[0] the file name, words[1] optionally "clear".
void ImportLearningFile(SearchBlock* block, const std::vector<std::string>& words);

}  // namespace book
