/*
 * Gives the book tests a second opinion on what the builder writes, and a clean place to run it.
 * ReadBookIndependently decodes a book file from its raw bytes and checks its layout on the way,
 * while CountIndependently replays the PGN text and works out which moves should be in the book
 * and with what totals. Both key their results the same way, so the two maps can be compared. The
 * BookFolderTest fixture gives each test fresh folders and default settings, runs the builder with
 * its output captured, and puts the process state back afterwards.
 */
#include "book/book_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board/board.h"
#include "console/console.h"
#include "console/pgn.h"

namespace booktest {

namespace {

// Reads a little-endian number by starting at its last byte: 34 12 in hex becomes 0x12 and then
// 0x1234. The cast keeps bytes from 0x80 up from being sign-extended. Nothing here checks the
// range, so callers must.
std::uint64_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Marks of the text after a move, counted here: "??" 1, "?" 2, "=" 4, "!" 8, "!!" 16.
int MarksOf(const std::string& text) {
  int marks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool doubled = i + 1 < text.size() && text[i + 1] == c;
    if (c == '?') marks |= doubled ? 1 : 2;
    else if (c == '!') marks |= doubled ? 16 : 8;
    else if (c == '=') marks |= 4;
    if (doubled && (c == '?' || c == '!')) ++i;
  }
  return marks;
}

std::string MkdTemp() {
  // A writable array is needed, since mkdtemp replaces the X characters in place.
  char name[] = "/tmp/talvek-booktest-XXXXXX";
  const char* made = mkdtemp(name);
  EXPECT_NE(made, nullptr);
  return made ? made : "";
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The layout is a table of 32768 four-byte offsets, with -1 for an empty bucket, then the buckets,
// then a four-byte version word. A bucket is a four-byte count followed by records of 20 bytes.
// When the layout breaks, a test failure is recorded and the records read so far are returned.
std::map<std::uint64_t, FileRecord> ReadBookIndependently(const std::string& bytes, std::int32_t version) {
  std::map<std::uint64_t, FileRecord> records;
  const std::size_t table = 32768 * 4;
  if (bytes.size() < table + 4) {
    ADD_FAILURE() << "file of " << bytes.size() << " bytes is shorter than its table";
    return records;
  }
  EXPECT_EQ(static_cast<std::int32_t>(Little(bytes, bytes.size() - 4, 4)), version) << "version word";
  long long previous_end = static_cast<long long>(table);
  for (int bucket = 0; bucket < 32768; ++bucket) {
    const std::int32_t offset = static_cast<std::int32_t>(Little(bytes, 4 * bucket, 4));
    if (offset == -1) continue;
    // Buckets follow one another without gaps, in bucket order.
    EXPECT_EQ(offset, previous_end) << "bucket " << bucket;
    // EXPECT only records a failure, so the function has to stop by itself before it reads a count
    // from a bad place.
    if (offset != previous_end || offset + 4 > static_cast<long long>(bytes.size()) - 4) return records;
    const std::int32_t count = static_cast<std::int32_t>(Little(bytes, offset, 4));
    // A first bucket with three records starts at 131072 and ends at 131072 + 4 + 60 = 131136,
    // where the next one must begin.
    const long long end = offset + 4LL + 20LL * count;
    EXPECT_GE(count, 0);
    EXPECT_LE(end, static_cast<long long>(bytes.size()) - 4) << "bucket " << bucket << " runs past the file";
    if (count < 0 || end > static_cast<long long>(bytes.size()) - 4) return records;
    std::uint64_t last_key = 0;
    for (int i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(offset) + 4 + 20 * static_cast<std::size_t>(i);
      const std::uint64_t key = Little(bytes, at, 8);
      // Shifting by 49 leaves the top 15 bits of the key, which gives exactly the bucket numbers 0
      // to 32767.
      EXPECT_EQ(static_cast<int>(key >> 49), bucket) << "key in the wrong bucket";
      if (i) {
        EXPECT_GT(key, last_key) << "keys out of order in bucket " << bucket;
      }
      last_key = key;
      FileRecord record;
      // Status and count share one word: 0x80000005 is status 0x80 with a count of 5.
      const std::uint32_t word = static_cast<std::uint32_t>(Little(bytes, at + 8, 4));
      record.status = static_cast<int>(word >> 24);
      record.count = word & 0xFFFFFF;
      const std::uint32_t learn_bits = static_cast<std::uint32_t>(Little(bytes, at + 12, 4));
      // Copies the bit pattern as it is, where an assignment would convert the number.
      std::memcpy(&record.learn, &learn_bits, 4);
      record.cap = static_cast<std::int32_t>(Little(bytes, at + 16, 4));
      EXPECT_TRUE(records.emplace(key, record).second) << "key written twice";
    }
    previous_end = end;
  }
  EXPECT_EQ(previous_end + 4, static_cast<long long>(bytes.size())) << "bytes between the last bucket and the version";
  return records;
}

ExpectedBook CountIndependently(const std::string& pgn, int max_ply) {
  ExpectedBook book;
  search::SearchBlock* block = search::block_table[0];
  std::istringstream lines(pgn);
  std::string line;
  // Result codes: 2 is a win for White, 1 a win for Black, 0 a draw and 3 unknown.
  int result = 3;
  bool in_tags = false, in_game = false;
  int side = board::WHITE, plies = 0;
  // Marks and weight belong to the move just made; they are booked when the next move or the end of
  // the game comes, so that a comment after the move can still add its weight.
  struct Pending {
    bool present = false;
    std::uint64_t key = 0;
    int marks = 0, weight = 0, white = 0;
  } pending;
  // Calling this with nothing pending does no harm, so each place that may end a move can call it.
  auto book_pending = [&]() {
    if (!pending.present) return;
    Expected& e = book.moves[pending.key];
    ++e.count;
    const int result_bit = result == 2 ? 0x80 : result == 1 ? 0x20 : result == 0 ? 0x40 : 0;
    e.status |= pending.marks | result_bit;
    e.weights |= ((pending.white ? 128 : 0) + pending.weight) & 0x7F;
    // Wins and losses are seen from the side that made the move; draws and unknown results raise
    // neither.
    if (result_bit == (pending.white ? 0x80 : 0x20)) ++e.wins;
    if (result_bit == (pending.white ? 0x20 : 0x80)) ++e.losses;
    pending.present = false;
  };
  while (std::getline(lines, line)) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '[') {
      // The last move of the previous game must be booked before the tags below change the result
      // it is counted with.
      book_pending();
      // A Site tag clears the result, so a game without a Result tag does not inherit the one
      // before. Result must therefore follow Site.
      if (line.find("Site") != std::string::npos) result = 3;
      else if (line.find("Result") != std::string::npos) {
        if (line.find("\"1-0\"") != std::string::npos) result = 2;
        else if (line.find("\"0-1\"") != std::string::npos) result = 1;
        else if (line.find("\"1/2-1/2\"") != std::string::npos) result = 0;
      }
      in_tags = true;
      in_game = false;
      continue;
    }
    // Comments and variations on one line: a comment's "play N" weighs the move before it.
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '{') {
        const std::size_t close = line.find('}', i);
        const std::string comment = line.substr(i, close - i);
        const std::size_t play = comment.find("play");
        // Kept as a word of its own, so that it weighs the move in front of it.
        if (play != std::string::npos) text += " {play=" + std::to_string(std::atoi(comment.c_str() + play + 4)) + " ";
        i = close;
        text += ' ';
      } else if (line[i] == '(') {
        // Counting the brackets finds the end of the outermost variation, so nested ones are
        // dropped along with it.
        int depth = 0;
        for (; i < line.size(); ++i) {
          if (line[i] == '(') ++depth;
          if (line[i] == ')' && --depth == 0) break;
        }
        text += ' ';
      } else {
        text += line[i];
      }
    }
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
      // The marker was put in above: "play 5" arrives as "{play=5", and the number starts after
      // six characters.
      if (word.rfind("{play=", 0) == 0) {
        if (pending.present) pending.weight = std::atoi(word.c_str() + 6);
        continue;
      }
      // For "12.e4" the scan stops after three characters, and the dot inside them shows a move
      // number, leaving "e4". A result such as "1-0" has no dot and stays whole for the test
      // below.
      std::size_t digits = 0;
      while (digits < word.size() && (std::isdigit(static_cast<unsigned char>(word[digits])) || word[digits] == '.')) ++digits;
      // A move number in front ("12.", "12...") goes.
      if (word.find('.') != std::string::npos && word.find('.') < digits) word.erase(0, digits);
      if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*" || word.empty()) continue;
      // The first move word after the tags starts the game, so moves before any tag line are
      // ignored.
      if (in_tags) {
        in_tags = false;
        in_game = true;
        board::initial_position_text.clear();
        console::SetUpGameStart(block);
        side = board::WHITE;
        plies = 0;
      }
      if (!in_game || plies >= max_ply) continue;
      book_pending();
      const std::size_t mark = word.find_first_of("!?");
      const int marks = mark == std::string::npos ? 0 : MarksOf(word.substr(mark));
      std::string move_text = word.substr(0, mark);
      // Taken before the move is played, because PlayGameMove changes the position in the block.
      const std::uint64_t parent = block->position.hash_key;
      const board::Move move = board::ParseMoveText(block, move_text, 0, side, 1, 0);
      if (!move) {
        ADD_FAILURE() << "counter cannot read " << word;
        // The rest of this game is skipped until new tags arrive, as later moves would be read
        // from the wrong position.
        in_game = false;
        continue;
      }
      board::PlayGameMove(block, move, side);
      const std::uint64_t child = block->position.hash_key;
      const std::uint64_t top = 0xFFFF000000000000ull;
      pending.present = true;
      // The top 16 bits come from the position before the move and the low 48 from the one after
      // it, mixed with the mover's side key. All moves from one position thus share the 15 bits
      // that choose the bucket.
      pending.key = (parent & top) | ((child ^ board::book_side_keys[side]) & ~top);
      pending.marks = marks;
      pending.weight = 0;
      pending.white = side == board::WHITE;
      ++plies;
      ++book.parsed;
      side ^= 1;
    }
  }
  // No tag line follows the last game, so its final move is booked here.
  book_pending();
  return book;
}

void BookFolderTest::SetUp() {
  testsupport::ConsoleTest::SetUp();
  folder_ = MkdTemp();
  temporary_ = MkdTemp();
  char cwd[4096];
  previous_directory_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  if (const char* t = std::getenv("TMPDIR")) {
    had_tmpdir_ = true;
    previous_tmpdir_ = t;
  }
  // Sends temporary files of code that honours TMPDIR to a folder apart from the book's, so a test
  // can look at each separately.
  setenv("TMPDIR", temporary_.c_str(), 1);
  book::CloseBookFiles();
  book::book_folder = folder_;
  std::snprintf(console::book_path, sizeof console::book_path, "%s", folder_.c_str());
  book::program_version_text = console::version_text;
  // Every test starts from these settings, whatever the one before it changed.
  book::book_width = 5;
  book::book_random = 1;
  book::book_accept_mask = -4;
  book::book_reject_mask = 3;
  book::show_book_stats = 0;
  book::book_trigger_count = 20;
  search::tournament_mode = 0;
  search::moves_since_book = 0;
  search::is_puzzling = 0;
}

void BookFolderTest::TearDown() {
  // Files are closed and the folder is left before it is deleted. The error_code overloads of
  // remove_all report trouble without throwing, so the remaining steps still run.
  book::CloseBookFiles();
  if (chdir(previous_directory_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_directory_;
  if (had_tmpdir_) setenv("TMPDIR", previous_tmpdir_.c_str(), 1);
  else unsetenv("TMPDIR");
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
  std::filesystem::remove_all(temporary_, error);
  std::snprintf(console::book_path, sizeof console::book_path, ".");
  book::book_folder = std::string(".");  // (a moved-in temporary: GCC 12 misreads a literal here)
  testsupport::ConsoleTest::TearDown();
}

int BookFolderTest::Build(const std::string& pgn, book::BookBuildOptions options, book::BookBuildStats* stats,
                          std::string* output) {
  WriteFile(Path("games.pgn"), pgn);
  std::FILE* stream = std::fopen(Path("games.pgn").c_str(), "rb");
  EXPECT_NE(stream, nullptr);
  console::NextPgnToken(nullptr, 0);
  // The source is given the address of stream, so the variable has to stay alive, and the file
  // open, until BuildBook returns.
  book::PgnTokenSource source = console::MakePgnTokenSource(&stream);
  ::testing::internal::CaptureStdout();
  const int result = book::BuildBook(block_, source, options, stats);
  // Text still in the stdio buffer would miss the capture without this flush.
  std::fflush(stdout);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  if (output) *output = printed;
  std::fclose(stream);
  console::NextPgnToken(nullptr, 0);
  // Puts the block back to the start of a game, so a test does not go on from wherever the build
  // left it.
  board::initial_position_text.clear();
  console::SetUpGameStart(block_);
  return result;
}

// The names come in no particular order, and a folder that cannot be opened gives an empty list
// instead of an exception.
std::vector<std::string> BookFolderTest::Entries(const std::string& folder) const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace booktest
