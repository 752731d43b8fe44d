// The book files: the record layout, the streams kept open for the run, their opening and checking at
// start-up, and reading or rewriting the bucket of one position. Every offset and count read from a
// file is checked against the file's size first, so a damaged or cut book can never make a reader
// seek outside it or allocate from a wild count.
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "output/output.h"

namespace book {

// Holds the open book streams and moves records between their bytes on disk and BookRecord. A book
// is a table of bucket offsets, then buckets made of a count word and records, then a version
// word. OpenBookFiles leaves null for each book it cannot use, and ReadBookBucket remembers the
// offset of a bucket so that WriteBookBucket can put its records back in place. Several pointers
// may share one stream, so CloseBookStream clears each pointer to the stream it closes.
std::FILE* book_file = nullptr;
std::FILE* books_file = nullptr;
// Shares the stream of books_file after start-up, until OpenStartBook puts another book in its
// place.
std::FILE* start_book_file = nullptr;
std::FILE* computer_book_file = nullptr;

// Each weight scales one term of the sort value in ChooseBookMove.
float book_weight_freq = 1.0f, book_weight_eval = 0.5f, book_weight_learn = 1.0f, book_weight_cap = 0.7f;
int book_width = 5;
int book_random = 1;
int book_trigger_count = 20;
// -4 has every bit set except the lowest two, and those are the bits of the default reject mask 3,
// so the two masks do not overlap.
int book_accept_mask = -4;
int book_reject_mask = 3;
int show_book_stats = 0;
int learning_flags = 7;
const char* program_version_text = nullptr;
std::string book_folder = ".";

namespace {

// Writes the lowest byte first whatever the byte order of the host: 0x1234 in two bytes becomes 34
// 12.
void PutLittle(unsigned char* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetLittle(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// Reads a signed little-endian 32-bit word at offset; false when it cannot be read.
bool ReadWordAt(std::FILE* file, long long offset, std::int32_t* word) {
  unsigned char bytes[4];
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  if (std::fread(bytes, 1, 4, file) != 4) return false;
  *word = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLittle(bytes, 4)));
  // Success leaves the stream just behind the word. ReadBookBucket relies on this to read the
  // records that follow a count.
  return true;
}

// Leaves the stream at its end, so a seek must come before the next read. The -1 of a failure is
// too small to pass the callers' size tests.
long long FileSize(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<long long>(ftello(file));
}

// The bucket region a table entry may point at: after the table, before the version word.
bool BucketFits(long long offset, long long count, long long size) {
  if (offset < BUCKET_TABLE_BYTES || count < 0) return false;
  // The first 4 is the count word and the last 4 the version word. The sum is done in 64 bits, so
  // a wild 32-bit count cannot wrap around and pass.
  return offset + 4 + count * BOOK_RECORD_BYTES <= size - 4;
}

std::FILE* OpenInBookFolder(const char* name, const char* mode) {
  std::string path = book_folder + "/" + name;
  return std::fopen(path.c_str(), mode);
}

// A book that does not pass the check is closed and reported; null is returned in its place.
std::FILE* RefuseDamaged(std::FILE* file, const char* name) {
  // Null in gives null out, so callers need no test of their own for a file that did not open.
  if (!file) return nullptr;
  std::string reason;
  if (VerifyBookFile(file, &reason)) return file;
  output::PrintFiltered(0xfff, "ERROR!  book file [%s/%s] is damaged (%s), not used.\n", book_folder.c_str(), name,
                         reason.c_str());
  std::fclose(file);
  return nullptr;
}

}  // namespace

// Lays out the key at byte 0, status and play count at 8, the learned value at 12 and the analysis
// score at 16, 20 bytes in all. DecodeBookRecord must mirror this layout.
void EncodeBookRecord(const BookRecord& record, unsigned char out[BOOK_RECORD_BYTES]) {
  PutLittle(out, record.key, 8);
  PutLittle(out + 8, record.status_play, 4);
  std::uint32_t learn_bits;
  // Copies the bit pattern of the float, so its value survives the trip through the file
  // unchanged.
  std::memcpy(&learn_bits, &record.learn, 4);
  PutLittle(out + 12, learn_bits, 4);
  PutLittle(out + 16, static_cast<std::uint32_t>(record.cap_score), 4);
}

BookRecord DecodeBookRecord(const unsigned char in[BOOK_RECORD_BYTES]) {
  BookRecord record;
  record.key = GetLittle(in, 8);
  record.status_play = static_cast<std::uint32_t>(GetLittle(in + 8, 4));
  const std::uint32_t learn_bits = static_cast<std::uint32_t>(GetLittle(in + 12, 4));
  std::memcpy(&record.learn, &learn_bits, 4);
  record.cap_score = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLittle(in + 16, 4)));
  return record;
}

// Puts the major number in the upper 16 bits and the minor below: "17.1" gives 17 * 65536 + 1 =
// 1114113. With no version text the word is 0.
std::int32_t BookVersionWord() {
  const char* text = program_version_text ? program_version_text : "0.0";
  const int major = std::atoi(text);
  const char* dot = std::strchr(text, '.');
  const int minor = dot ? std::atoi(dot + 1) : 0;
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(major) << 16) + static_cast<std::uint32_t>(minor));
}

// Makes the move only to learn the hash of the child position, then takes it back. wtm is the side
// making the move, and it selects the side key.
std::uint64_t BookKeyOfMove(SearchBlock* block, Move move, int ply, int wtm) {
  const std::uint64_t parent = block->position.hash_key;
  board::ApplyMove(move, block, ply, wtm);
  const std::uint64_t child = block->position.hash_key;
  board::RetractMove(move, block, ply, wtm);
  return BookKey(parent, child, board::book_side_keys[wtm ? 1 : 0]);
}

// The pointer leads into the records vector, so adding records may make it invalid.
BookRecord* BookBucket::Find(std::uint64_t key) {
  for (BookRecord& record : records)
    if (record.key == key) return &record;
  return nullptr;
}

const BookRecord* BookBucket::Find(std::uint64_t key) const {
  for (const BookRecord& record : records)
    if (record.key == key) return &record;
  return nullptr;
}

// Checks that the buckets lie inside the file, not what their records hold. reason may be null, as
// OpenStartBook passes it.
int VerifyBookFile(std::FILE* file, std::string* reason) {
  auto fail = [&](const char* why) {
    if (reason) *reason = why;
    return 0;
  };
  const long long size = FileSize(file);
  if (size < BUCKET_TABLE_BYTES + 4) return fail("shorter than its bucket table");
  std::vector<unsigned char> table(BUCKET_TABLE_BYTES);
  if (fseeko(file, 0, SEEK_SET) != 0 || std::fread(table.data(), 1, table.size(), file) != table.size())
    return fail("bucket table unreadable");
  for (int bucket = 0; bucket < BUCKET_COUNT; ++bucket) {
    const std::int32_t offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLittle(&table[4 * bucket], 4)));
    // An offset of 0 or less marks a bucket without records.
    if (offset <= 0) continue;
    std::int32_t count;
    // The offset is tested before the count word is read through it, and only then can the count
    // be tested.
    if (!BucketFits(offset, 0, size) || !ReadWordAt(file, offset, &count)) return fail("bucket offset outside the file");
    if (!BucketFits(offset, count, size)) return fail("bucket count beyond the end of the file");
  }
  return 1;
}

bool RefuseOldBook() {
  if (!book_file) return false;
  const long long size = FileSize(book_file);
  std::int32_t version = 0;
  // The upper half of the last word is the major version, so 1114112 (17.0) passes. A file too
  // short for the word gives false here and is left to the damage check.
  if (size < 4 || !ReadWordAt(book_file, size - 4, &version) || (version >> 16) >= 17) return false;
  output::PrintFiltered(0xfff, "\nERROR!  book.bin not made by version 17.0 or later\n");
  CloseBookStream(book_file);
  CloseBookStream(books_file);
  return true;
}

// Closes whatever is open first, so it can be called again for another folder. When book.bin opens
// only for reading, book moves still work but learned results cannot be written back.
void OpenBookFiles(const char* folder) {
  CloseBookFiles();
  book_folder = folder;
  book_file = OpenInBookFolder("book.bin", "rb+");
  if (!book_file) {
    book_file = OpenInBookFolder("book.bin", "rb");
    if (!book_file) {
      output::PrintFiltered(0x80, "unable to open book file [%s/book.bin].\n", book_folder.c_str());
      output::PrintFiltered(0x80, "book is disabled\n");
    } else {
      output::PrintFiltered(0x80, "unable to open book file [%s/book.bin] for \"write\".\n", book_folder.c_str());
      output::PrintFiltered(0x80, "learning is disabled\n");
    }
  }
  books_file = start_book_file = OpenInBookFolder("books.bin", "rb");
  if (!books_file) output::PrintFiltered(0x80, "unable to open book file [%s/books.bin].\n", book_folder.c_str());
  computer_book_file = OpenInBookFolder("bookc.bin", "rb");
  if (computer_book_file)
    output::PrintFiltered(0x80, "found computer opening book file [%s/bookc.bin].\n", book_folder.c_str());

  // An old book leaves its pointers null, and the damage checks that follow pass over them.
  RefuseOldBook();
  book_file = RefuseDamaged(book_file, "book.bin");
  if (books_file) {
    // Both names share one stream, so both must take the result, or one would be left pointing at
    // a closed file.
    books_file = start_book_file = RefuseDamaged(books_file, "books.bin");
  }
  computer_book_file = RefuseDamaged(computer_book_file, "bookc.bin");
}

// Closes a shared stream just once: every global naming it becomes null, so a later call through
// another of those names returns at once.
void CloseBookStream(std::FILE* stream) {
  if (!stream) return;
  std::fclose(stream);
  if (book_file == stream) book_file = nullptr;
  if (books_file == stream) books_file = nullptr;
  if (start_book_file == stream) start_book_file = nullptr;
  if (computer_book_file == stream) computer_book_file = nullptr;
}

// Takes the path as given, without book_folder. The new book is opened and checked first, so a
// failure returns 0 and keeps the current start book.
int OpenStartBook(const char* file) {
  std::FILE* opened = std::fopen(file, "rb");
  if (!opened) return 0;
  if (!VerifyBookFile(opened, nullptr)) {
    std::fclose(opened);
    return 0;
  }
  // books.bin and bookc.bin stay open for "computer" and "book on"; only a player's own book closes.
  if (start_book_file && start_book_file != books_file && start_book_file != computer_book_file &&
      start_book_file != book_file)
    std::fclose(start_book_file);
  start_book_file = opened;
  return 1;
}

void CloseBookFiles() {
  CloseBookStream(book_file);
  CloseBookStream(start_book_file);
  CloseBookStream(books_file);
  CloseBookStream(computer_book_file);
}

// Returns 1 for a bucket that could be read, even one with no records. Otherwise the records are
// empty and the offset is -1, which WriteBookBucket refuses.
int ReadBookBucket(std::FILE* file, std::uint64_t position_key, BookBucket& bucket) {
  bucket.records.clear();
  bucket.offset = -1;
  if (!file) return 0;
  const long long size = FileSize(file);
  if (size < BUCKET_TABLE_BYTES + 4) return 0;
  std::int32_t offset, count;
  if (!ReadWordAt(file, 4LL * BucketOfKey(position_key), &offset) || offset <= 0) return 0;
  if (!BucketFits(offset, 0, size) || !ReadWordAt(file, offset, &count) || !BucketFits(offset, count, size)) return 0;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * BOOK_RECORD_BYTES);
  // Continues from where reading the count left the stream, so nothing that seeks may come between
  // the two.
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return 0;
  bucket.records.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) bucket.records[i] = DecodeBookRecord(&bytes[static_cast<std::size_t>(i) * BOOK_RECORD_BYTES]);
  bucket.offset = offset;
  return 1;
}

// Rewrites the records in place and leaves the count word alone. The bucket must therefore hold as
// many records as when it was read.
int WriteBookBucket(std::FILE* file, const BookBucket& bucket) {
  if (!file || bucket.offset < 0) return 0;
  const long long size = FileSize(file);
  if (!BucketFits(bucket.offset, static_cast<long long>(bucket.records.size()), size)) return 0;
  std::vector<unsigned char> bytes(bucket.records.size() * BOOK_RECORD_BYTES);
  for (std::size_t i = 0; i < bucket.records.size(); ++i) EncodeBookRecord(bucket.records[i], &bytes[i * BOOK_RECORD_BYTES]);
  // Skips the count word. C also requires a repositioning like this when an update stream turns
  // from reading to writing.
  if (fseeko(file, static_cast<off_t>(bucket.offset) + 4, SEEK_SET) != 0) return 0;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fflush(file);
  return written ? 1 : 0;
}

}  // namespace book
