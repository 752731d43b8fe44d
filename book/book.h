// The opening book: the book files (main book, start book, start book against computers), reading and
// updating a position's bucket, choosing a book move at the root, building a book from a PGN
// collection through sorted chunk files, and the "book" command's options. Learning lives beside it
// (book/learn*.cpp) and uses the same file access.
//
// Only the console programs have a book; the plug-in build compiles none of this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/types.h"
#include "search/records.h"

namespace book {

using board::Move;
using search::SearchBlock;

// ---------------------------------------------------------------------------------------------
// File layout: a table of 32768 int32 bucket offsets (-1 empty), the buckets (an int32 count, then
// that many 20-byte records sorted by unsigned key), and a closing int32 version word. Little-endian.
constexpr int BUCKET_COUNT = 32768;
constexpr long BUCKET_TABLE_BYTES = 4L * BUCKET_COUNT;  // 131072
constexpr int BOOK_RECORD_BYTES = 20;
constexpr std::uint64_t book_cluster_mask = 0xFFFF000000000000ull;
constexpr std::int32_t NO_CAP_SCORE = -65536;
constexpr std::uint32_t PLAY_COUNT_MASK = 0x00FFFFFF;  // play_count is 24 bits wide

// Result and mark bits of a record's status byte.
constexpr int WHITE_WON = 0x80, DRAWN = 0x40, BLACK_WON = 0x20;
constexpr int MARK_BRILLIANT = 0x10, MARK_GOOD = 0x08, MARK_EVEN = 0x04, MARK_BAD = 0x02, MARK_BLUNDER = 0x01;

struct BookRecord {
  std::uint64_t key;
  std::uint32_t status_play;  // status in bits 24-31, play_count in bits 0-23
  float learn;                // from White's view
  std::int32_t cap_score;     // from the mover's view; NO_CAP_SCORE when none
};
inline int RecordStatus(const BookRecord& r) { return static_cast<int>(r.status_play >> 24); }
inline int RecordPlayCount(const BookRecord& r) { return static_cast<int>(r.status_play & PLAY_COUNT_MASK); }
inline void SetRecordStatus(BookRecord& r, int status) {
  r.status_play = (r.status_play & PLAY_COUNT_MASK) | (static_cast<std::uint32_t>(status & 0xFF) << 24);
}
// Counts beyond the field's 24 bits stay at its largest value.
inline void SetRecordPlayCount(BookRecord& r, std::uint64_t count) {
  r.status_play = (r.status_play & ~PLAY_COUNT_MASK) |
                  static_cast<std::uint32_t>(count > PLAY_COUNT_MASK ? PLAY_COUNT_MASK : count);
}
void EncodeBookRecord(const BookRecord& record, unsigned char out[BOOK_RECORD_BYTES]);
BookRecord DecodeBookRecord(const unsigned char in[BOOK_RECORD_BYTES]);

// The version word of a book written by this program (major << 16 | minor of version_text).
std::int32_t BookVersionWord();

// ---------------------------------------------------------------------------------------------
// Keys. The book key of a move: the parent's top 16 bits, the rest from the child's key XOR the
// mover's side key.
inline std::uint64_t BookKey(std::uint64_t parent_key, std::uint64_t child_key, std::uint64_t side_key) {
  return (parent_key & book_cluster_mask) | ((child_key ^ side_key) & ~book_cluster_mask);
}
// Makes move at ply for side wtm, forms its key, unmakes it. The block is left as it was.
std::uint64_t BookKeyOfMove(SearchBlock* block, Move move, int ply, int wtm);
inline int BucketOfKey(std::uint64_t key) { return static_cast<int>(key >> 49); }

// ---------------------------------------------------------------------------------------------
// Open book streams (null when closed) and the book folder's files.
extern std::FILE* book_file;           // book.bin, "rb+" (else "rb")
extern std::FILE* books_file;          // books.bin
extern std::FILE* start_book_file;     // the start book consulted first: books_file or computer_book_file
extern std::FILE* computer_book_file;  // bookc.bin

// The folder of the book and learning files (the console's book_path, handed over at start-up and
// before every "book" command).
extern std::string book_folder;
// The program's version text ("19.19 QV"), handed over at start-up; books carry its version word.
extern const char* program_version_text;

// Opens book.bin, books.bin and bookc.bin of folder (which becomes book_folder) with their start-up
// messages, checks book.bin's version and every table and refuses a damaged book. The learning files
// are not touched.
void OpenBookFiles(const char* folder);
// A book_file made before version 17.0 is refused with its message and closed, and the start book
// books.bin with it; true when that happened.
bool RefuseOldBook();
// Closes every book stream and clears all four.
void CloseBookFiles();
// Opens file for reading as the start book when it is a sound book: 1; else 0 and the previous
// start book stays.
int OpenStartBook(const char* file);
// Closes one stream and clears every book stream variable that refers to it.
void CloseBookStream(std::FILE* stream);
// 1 when the file's table and buckets all lie inside it and the version word is there; else 0 and
// why in *reason (when given).
int VerifyBookFile(std::FILE* file, std::string* reason);

// ---------------------------------------------------------------------------------------------
// A position's bucket: every record whose key has the position's top 15 bits.
struct BookBucket {
  std::vector<BookRecord> records;
  long offset = -1;  // file offset of the bucket's count word; -1 when the bucket is empty
  // The record with this key, or null.
  BookRecord* Find(std::uint64_t key);
  const BookRecord* Find(std::uint64_t key) const;
};
// Reads the bucket of position_key (a position's hash_key) from file. 1 when the bucket exists and
// was read (records may still be empty), 0 when the file is closed, the bucket is empty, or a count
// or offset does not fit the file (then the bucket is left empty).
int ReadBookBucket(std::FILE* file, std::uint64_t position_key, BookBucket& bucket);
// Writes the bucket's records back in place (same count as read) and flushes. 1 written.
int WriteBookBucket(std::FILE* file, const BookBucket& bucket);

// ---------------------------------------------------------------------------------------------
// Settings of book move choice.
extern float book_weight_freq;   // 1.0
extern float book_weight_eval;   // 0.5
extern float book_weight_learn;  // 1.0
extern float book_weight_cap;    // 0.7
extern int book_width;           // 5
extern int book_random;          // 1
extern int book_trigger_count;   // 20
extern int book_accept_mask;     // -4
extern int book_reject_mask;     // 3
extern int show_book_stats;      // 0
// Learning switches: 1 book, 2 position, 4 result learning (7). Learning owns their use.
extern int learning_flags;

// Root book choice; 1 when a move stands in pv[1] of block 0.
int ChooseBookMove(SearchBlock* block, int wtm, int keep_root_list);
// The opponent's most played book reply at ply 2 (block with the book move made at ply 1), or 0.
Move ChooseBookReplyMove(SearchBlock* block, int wtm);

// "show book": toggles the statistics tables of the book choice and prints the new state.
void ToggleShowBookStats();
// "bookw" with the words after it (none: print the four weights).
void RunBookWeightCommand(const std::vector<std::string>& words, int count);
// The four weight lines that "bookw" and "info" print.
void PrintBookWeights();

// ---------------------------------------------------------------------------------------------
// Book building.

// Marks of a text: "??" 0x01, "?" 0x02, "=" 0x04, "!" 0x08, "!!" 0x10, ORed.
int ScanMoveMarks(const char* text);

// One 10-byte record of the chunk files: key, status (marks | result bit), weight (128 when White
// moved, plus the "play" weight of the move).
struct SortRecord {
  std::uint64_t key;
  std::uint8_t status;
  std::uint8_t weight;
};
constexpr int SORT_RECORD_BYTES = 10;
constexpr int SORT_BUFFER_RECORDS = 4000000;
constexpr int MERGE_BUFFER_RECORDS = 1000;

// Where the builder gets its PGN: the console hands its PGN reader over, so the book does not
// depend on the console. next() returns -1 at end of input, 1 after a tag line (its text in text),
// 0 with the next main-line token in text and its "play" weight in *play_count. mode -1 drops the
// rest of the current line first. line_number() is the reader's line counter.
struct PgnTokenSource {
  void* context;
  int (*next)(void* context, int mode, std::string& text, int* play_count);
  int (*line_number)(void* context);
  // Parses a move token for side at ply (move numbers in front allowed); 0 when it is no legal move.
  Move (*parse_move)(void* context, SearchBlock* block, const std::string& text, int ply, int side);
};

struct BookBuildOptions {
  std::string output_name;  // as given; ".bin" is appended when it does not contain ".bin"
  int max_ply = 0;
  int min_play = 0;
  double win_lose = 0.0;    // fraction: 0.5 for 50 %
  // Records per chunk file (the sort buffer's size); tests make it small to force many chunks.
  int chunk_records = SORT_BUFFER_RECORDS;
  // Folder of the output; empty: the current directory.
  std::string output_folder;
  // Print the progress dots and the statistics (tests and the benchmark may turn them off).
  int verbose = 1;
};

struct BookBuildStats {
  long long parsed_moves = 0;
  int games = 0;
  int errors = 0;
  int chunks = 0;
  long long discarded_min_play = 0;
  long long discarded_win_lose = 0;
  long long records_written = 0;
  int deepest_line = 0;
  int longest_cluster = 0;
};

// Builds the book. 1 built (the new file renamed over the old one and open read-write as book_file),
// 0 failed (an error printed; the old file is untouched, the temporary and chunk files removed).
int BuildBook(SearchBlock* block, PgnTokenSource& source, const BookBuildOptions& options, BookBuildStats* stats);

// The numbers of "<name> create <pgn> maxply [minplay] [win/lose %]" (words as split by the
// interpreter) into options, with the output name. 1 read; 0 when one is no number or out of its range:
// the refusal has been printed and options are untouched.
int ReadBookBuildOptions(const std::vector<std::string>& words, int count, BookBuildOptions& options);

// The "book" command and "<name> create ..."; words as split by the interpreter. source is the
// console's PGN reader opened on the named file (null when words[2] could not be opened).
int RunBookCommand(const std::vector<std::string>& words, int count, SearchBlock* block, PgnTokenSource* source);

}  // namespace book
