/*
 * Gives book-learning tests a private temporary folder, known learning settings and a small book
 * file whose records they choose. Setup saves the console and book globals before overwriting
 * them, and teardown closes the files, empties the folder and puts the saved values back.
 * WriteBook plays each entry's line on the shared game block to compute its key, then lays the
 * records out by bucket and opens the result as the global book file. ReadRecord goes the opposite
 * way, from line and move to keys, bucket and record, so it needs an open book file.
 */
#include "learning_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>

#include "board/board.h"
#include "console/console.h"
#include "platform/platform.h"
#include "search/search.h"

namespace learningtest {

namespace {

// Appends the low bytes of value, least significant first, whatever the host's byte order: 0x1234
// in four bytes becomes 34 12 00 00.
void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string Today() {
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y.%m.%d", std::localtime(&now));
  return date;
}

void LearningTest::SetUp() {
  ConsoleTest::SetUp();
  std::snprintf(folder_, sizeof folder_, "/tmp/talvek-learn-XXXXXX");
  // mkdtemp replaces the X's in place, so the book path can take its folder from folder_ only
  // after this call.
  ASSERT_NE(mkdtemp(folder_), nullptr);
  std::strcpy(saved_book_path_, console::book_path);
  console::SetFolder(console::book_path, folder_, "bookpath");
  saved_flags_ = book::learning_flags;
  saved_trigger_ = book::learning_trigger;
  saved_cutoff_ = book::learning_cutoff;
  saved_engine_rating_ = console::engine_rating;
  saved_opponent_rating_ = console::opponent_rating;
  book::learning_flags = 7;
  book::learning_trigger = -200;
  book::learning_cutoff = 33;
  console::engine_rating = console::opponent_rating = 2500;
  // Files left open by an earlier test would still belong to its folder, so they are closed once
  // the path has changed.
  book::CloseLearningFiles();
  book::CloseBookFiles();
  for (int i = 0; i < book::LEARN_RECORDS; ++i) book::book_learn_scores[i] = book::book_learn_depths[i] = 0;
}

void LearningTest::TearDown() {
  book::CloseLearningFiles();
  book::CloseBookFiles();
  // rmdir removes only an empty directory, so the files go first, after their handles are closed.
  for (const std::string& name : platform::ListDirectory(folder_)) std::remove(Path(name).c_str());
  rmdir(folder_);
  std::strcpy(console::book_path, saved_book_path_);
  book::learning_flags = saved_flags_;
  book::learning_trigger = saved_trigger_;
  book::learning_cutoff = saved_cutoff_;
  console::engine_rating = saved_engine_rating_;
  console::opponent_rating = saved_opponent_rating_;
  search::moves_since_book = 0;
  ConsoleTest::TearDown();
}

void LearningTest::PlayLine(const std::string& line) {
  console::SetUpGameStart(block_);
  board::wtm = 1;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const board::Move move = board::ParseMoveText(block_, word, 0, board::wtm, 1, 0);
    // A failed ASSERT leaves only this helper; the caller carries on with the position reached so
    // far.
    ASSERT_NE(move, 0u) << word << " in " << line;
    board::PlayGameMove(block_, move, board::wtm);
    board::wtm ^= 1;
  }
}

std::uint64_t LearningTest::MoveKey(const std::string& line, const std::string& move, std::uint64_t* position_key) {
  PlayLine(line);
  std::string text = move;
  const board::Move parsed = board::ParseMoveText(block_, text, 0, board::wtm, 1, 0);
  EXPECT_NE(parsed, 0u) << move << " after " << line;
  if (position_key) *position_key = block_->position.hash_key;
  // The key is computed at ply 1, so that ply needs the state the line left at ply 0.
  block_->ply_state[1] = block_->ply_state[0];
  const std::uint64_t key = book::BookKeyOfMove(block_, parsed, 1, board::wtm);
  console::SetUpGameStart(block_);
  board::wtm = 1;
  return key;
}

void LearningTest::WriteBook(const std::vector<BookEntry>& entries) {
  std::map<int, std::vector<book::BookRecord>> buckets;
  for (const BookEntry& entry : entries) {
    book::BookRecord record{};
    record.key = MoveKey(entry.line, entry.move);
    // The play count fills the low 24 bits and the result flag starts at bit 24, so a count must
    // stay below 2^24.
    record.status_play = static_cast<std::uint32_t>(entry.play_count) | (static_cast<std::uint32_t>(book::WHITE_WON) << 24);
    record.learn = entry.learn;
    record.cap_score = entry.cap;
    // Shifting by 49 keeps the top 15 bits, giving buckets 0 to 32767. ReadRecord picks the bucket
    // by position key, so both keys must agree in those bits.
    buckets[static_cast<int>(record.key >> 49)].push_back(record);
  }
  std::vector<std::int32_t> table(book::BUCKET_COUNT, -1);
  std::string body;
  for (auto& [number, records] : buckets) {
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    // Offsets count from the start of the file. A first bucket of two records takes 4 + 2 * 20 =
    // 44 bytes, so the next one starts 44 bytes later; unused buckets keep -1.
    table[number] = static_cast<std::int32_t>(book::BUCKET_TABLE_BYTES + body.size());
    PutLittle(body, records.size(), 4);
    for (const book::BookRecord& r : records) {
      PutLittle(body, r.key, 8);
      PutLittle(body, r.status_play, 4);
      std::uint32_t learn_bits;
      std::memcpy(&learn_bits, &r.learn, 4);
      PutLittle(body, learn_bits, 4);
      PutLittle(body, static_cast<std::uint32_t>(r.cap_score), 4);
    }
  }
  std::string file;
  for (std::int32_t offset : table) PutLittle(file, static_cast<std::uint32_t>(offset), 4);
  file += body;
  PutLittle(file, (19u << 16) | 19u, 4);
  booktest::WriteFile(Path("book.bin"), file);
  if (book::book_file) std::fclose(book::book_file);
  book::book_file = std::fopen(Path("book.bin").c_str(), "rb+");
  ASSERT_NE(book::book_file, nullptr);
}

bool LearningTest::ReadRecord(const std::string& line, const std::string& move, book::BookRecord& record) {
  std::uint64_t position_key = 0;
  const std::uint64_t key = MoveKey(line, move, &position_key);
  book::BookBucket bucket;
  if (!book::ReadBookBucket(book::book_file, position_key, bucket)) return false;
  const book::BookRecord* found = bucket.Find(key);
  if (!found) return false;
  record = *found;
  return true;
}

}  // namespace learningtest
