// Helpers of the book tests: a private working folder, building a book from PGN text through the
// console's PGN reader, and an independent reader of the book format and counter of a PGN text,
// written here from the file layout rather than with the engine's own book code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "book/book.h"
#include "support/console_support.h"

namespace booktest {

// One record as the independent reader sees it.
struct FileRecord {
  int status = 0;
  std::uint32_t count = 0;
  float learn = 0;
  std::int32_t cap = 0;
};

// Reads a book file's bytes with its own code. Fails the current test (and returns what it could
// read) when the layout is broken: offsets must rise, each bucket hold its keys in ascending order
// under its own bucket number, every count fit in the file and the version word close it.
std::map<std::uint64_t, FileRecord> ReadBookIndependently(const std::string& bytes, std::int32_t version);

// What a book built from pgn must hold, counted without the engine's PGN reader: tags, comments,
// variations, move numbers, results and marks are taken apart here; the moves are replayed on the
// board only to learn the positions' keys.
struct Expected {
  std::uint32_t count = 0;
  int status = 0;
  int weights = 0;
  std::uint64_t wins = 0, losses = 0;
};
struct ExpectedBook {
  std::map<std::uint64_t, Expected> moves;
  long long parsed = 0;
};
ExpectedBook CountIndependently(const std::string& pgn, int max_ply);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// A console test in a private folder that is the current directory and TMPDIR for the test.
class BookFolderTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // Builds name from pgn (written to games.pgn in the folder) with the options; the build's output
  // goes to *output when given. The result of BuildBook.
  int Build(const std::string& pgn, book::BookBuildOptions options, book::BookBuildStats* stats = nullptr,
            std::string* output = nullptr);
  // Entries of a folder other than the names given.
  std::vector<std::string> Entries(const std::string& folder) const;

  std::string folder_;
  std::string temporary_;
  std::string previous_directory_;
  std::string previous_tmpdir_;
  bool had_tmpdir_ = false;
};

}  // namespace booktest
