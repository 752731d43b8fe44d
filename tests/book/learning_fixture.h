// A console test with its own book folder: the learning files are opened there, and a small book.bin
// can be written record by record from the file layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/learn.h"
#include "book_support.h"
#include "support/console_support.h"

namespace learningtest {

struct BookEntry {
  std::string line;  // moves from the start position, blank-separated
  std::string move;  // the book move played there
  float learn = 0.0f;
  std::int32_t cap = book::NO_CAP_SCORE;
  int play_count = 100;
};

class LearningTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return std::string(folder_) + "/" + name; }
  // Writes book.bin of the entries into the folder and opens it as book_file (read-write).
  void WriteBook(const std::vector<BookEntry>& entries);
  // The record of a book move after a line, read back from book_file; false when absent.
  bool ReadRecord(const std::string& line, const std::string& move, book::BookRecord& record);
  // Plays a line from the start position on the game block (without touching the history file).
  void PlayLine(const std::string& line);
  // The book key and the position key of a move after a line.
  std::uint64_t MoveKey(const std::string& line, const std::string& move, std::uint64_t* position_key = nullptr);

  char folder_[64] = {};

 private:
  char saved_book_path_[console::PATH_BUFFER_SIZE] = {};
  int saved_flags_ = 0;
  int saved_trigger_ = 0, saved_cutoff_ = 0;
  int saved_engine_rating_ = 0, saved_opponent_rating_ = 0;
};

// Today's local date as the learning files write it: YYYY.MM.DD.
std::string Today();
using booktest::ReadFile;
using booktest::WriteFile;

}  // namespace learningtest
