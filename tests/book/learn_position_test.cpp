#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "book/learn.h"
#include "console/console.h"
#include "learning_fixture.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/board_support.h"
#include "support/search_support.h"

namespace {

using learningtest::ReadFile;
using learningtest::WriteFile;

std::string Le32(std::uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}
std::uint32_t Le32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
std::uint64_t Le64At(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint64_t>(Le32At(bytes, at + 4)) << 32 | Le32At(bytes, at);
}

class PositionLearning : public learningtest::LearningTest {
 protected:
  // The game position with a searched line: the first move and its iteration.
  void SetSearchedLine(board::Move move, int iteration) {
    block_->pv[0].moves[1] = move;
    block_->pv[0].pathl = 1;
    block_->pv[0].path_iteration = static_cast<std::uint8_t>(iteration);
  }
  int StoredCount() { return static_cast<int>(Le32At(ReadFile(Path("position.bin")), 0)); }
};

TEST_F(PositionLearning, StartUpCreatesBothFilesAndDisablesLearningWhenTheyCannotBeMade) {
  book::OpenLearningFiles();
  ASSERT_NE(book::position_bin_file, nullptr);
  EXPECT_EQ(ReadFile(Path("position.bin")), Le32(0) + Le32(0xFFFFFFFFu));
  EXPECT_EQ(ReadFile(Path("position.lrn")), "position\n");
  EXPECT_NE(book::book_learn_file, nullptr);
  book::CloseLearningFiles();

  // An existing position.lrn is appended to, not started again.
  book::OpenLearningFiles();
  book::CloseLearningFiles();
  EXPECT_EQ(ReadFile(Path("position.lrn")), "position\n");

  // A folder that does not exist: every learning kind whose file is missing is switched off.
  console::SetFolder(console::book_path, "/nonexistent-talvek-folder", "bookpath");
  ::testing::internal::CaptureStdout();
  book::OpenLearningFiles();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("unable to open book learning file [/nonexistent-talvek-folder/book.lrn].\n"), std::string::npos);
  EXPECT_NE(out.find("unable to open position learning file [/nonexistent-talvek-folder/position.bin].\n"),
            std::string::npos);
  EXPECT_EQ(testsupport::CountOf(out, "learning disabled.\n"), 2);
  EXPECT_EQ(book::learning_flags, 0);
  console::SetFolder(console::book_path, folder_, "bookpath");
}

TEST_F(PositionLearning, StoresOnlyASuddenFallShortlyAfterTheBook) {
  const struct {
    int previous, score, moves_since_book;
    bool stored;
  } cases[] = {
      {20, -20, 5, true},     // a drop of 40
      {20, -13, 5, true},     // exactly the cutoff
      {20, -10, 5, false},    // a drop of 30
      {-250, -400, 5, false},  // below the trigger
      {-200, -300, 5, true},  // at the trigger
      {20, -20, 10, true},
      {20, -20, 11, false},   // too long after the book
  };
  book::OpenLearningFiles();
  int expected = 0;
  for (const auto& c : cases) {
    search::moves_since_book = c.moves_since_book;
    ::testing::internal::CaptureStdout();
    book::StoreLearnedPosition(c.previous, block_, c.score);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (c.stored) ++expected;
    EXPECT_EQ(StoredCount(), expected) << c.previous << " -> " << c.score << " after " << c.moves_since_book;
    EXPECT_EQ(out.find("learning position, wtm=1  value=") != std::string::npos, c.stored);
  }
  // Switched off, nothing is stored.
  book::learning_flags = book::LEARN_BOOK;
  search::moves_since_book = 1;
  book::StoreLearnedPosition(100, block_, -100);
  EXPECT_EQ(StoredCount(), expected);
}

TEST_F(PositionLearning, RecordHoldsTheTranspositionWordAndTheComplementedKeyForBlack) {
  book::OpenLearningFiles();
  PlayLine("e4");  // Black to move
  const board::Move reply = searchsupport::FindMove(block_, 0, "c5");
  SetSearchedLine(reply, 9);
  search::moves_since_book = 2;
  book::StoreLearnedPosition(30, block_, -45);
  const std::string bytes = ReadFile(Path("position.bin"));
  ASSERT_EQ(bytes.size(), 8u + 16u);
  EXPECT_EQ(Le32At(bytes, 0), 1u);
  EXPECT_EQ(Le32At(bytes, 4), 0u);
  const std::uint64_t data = Le64At(bytes, 8);
  EXPECT_EQ(search::TransValue(data), -45);
  EXPECT_EQ(search::TransDepth(data), 540);
  EXPECT_EQ(search::TransMove(data), reply);
  EXPECT_EQ(search::TransBound(data), search::BOUND_EXACT);
  EXPECT_EQ(search::TransAge(data), 0);
  EXPECT_EQ(search::TransThreat(data), 0);
  EXPECT_EQ(Le64At(bytes, 16), ~block_->position.hash_key);
}

TEST_F(PositionLearning, TextEntryHasTagsSetboardAndScoreLine) {
  book::OpenLearningFiles();
  console::pgn_white = "Alice";
  console::pgn_black = "Bob";
  testsupport::SetFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3");
  SetSearchedLine(0, 0);
  search::moves_since_book = 0;
  book::StoreLearnedPosition(0, block_, -50);
  const std::string text = ReadFile(Path("position.lrn"));
  EXPECT_EQ(text, "position\n[White \"Alice\"]\n[Black \"Bob\"]\n[Date \"" + learningtest::Today() +
                      "\"]\nsetboard 4k////3pP///4K/ b - e3\n{-50 0 0}\n");

  const struct {
    const char* fen;
    int wtm;
    const char* text;
  } boards[] = {
      // Empty squares after the last piece of a rank, a whole empty rank included, print nothing.
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", 0, "setboard 4k////3pP///4K/ b - e3"},
      {"r3k3/8/8/8/8/8/8/R3K2R w KQ -", 1, "setboard r3k///////R3K2R/ w KQ"},
      {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/4K3 w kq -", 1, "setboard r3k2r/pppppppp/////PPPPPPPP/4K/ w kq"},
      {"8/8/8/8/8/2k5/8/K7 w - -", 1, "setboard /////2k//K/ w -"},
  };
  for (const auto& b : boards) {
    testsupport::SetFen(b.fen);
    EXPECT_EQ(book::LearnedSetboardText(block_, b.wtm), b.text) << b.fen;
  }
}

TEST_F(PositionLearning, RingWrapsAfterTheLastSlotAndTheCountStaysFull) {
  // A full ring: every slot used, the newest in the last one.
  std::string bytes = Le32(65536) + Le32(65535);
  bytes.resize(8 + 16 * 65536, '\0');
  WriteFile(Path("position.bin"), bytes);
  book::OpenLearningFiles();
  ASSERT_EQ(book::AppendLearnedPosition(book::position_bin_file, {0x1111, 0x2222}), 1);
  book::CloseLearningFiles();
  bytes = ReadFile(Path("position.bin"));
  ASSERT_EQ(bytes.size(), 8u + 16u * 65536u);
  EXPECT_EQ(Le32At(bytes, 0), 65536u);
  EXPECT_EQ(Le32At(bytes, 4), 0u);
  EXPECT_EQ(Le64At(bytes, 8), 0x1111u);
  EXPECT_EQ(Le64At(bytes, 16), 0x2222u);
}

TEST_F(PositionLearning, HeaderIsClampedToTheRecordsTheFileHolds) {
  const struct {
    std::int32_t count, last;
    std::size_t records;   // whole records present
    std::size_t tail;      // bytes of a cut record after them
    int want_count, want_last;
  } cases[] = {
      {2, 1, 2, 0, 2, 1},              // sound
      {1000, 999, 3, 0, 3, 2},         // claims more than the file holds
      {3, 70000, 3, 0, 3, 2},          // index outside the ring
      {-5, -9, 2, 0, 0, -1},           // negative values
      {5, 4, 2, 7, 2, 1},              // a record cut by a crash
      {0, -1, 0, 0, 0, -1},            // new file
      {3, 1, 3, 0, 3, 1},              // the newest need not be the last slot
  };
  for (const auto& c : cases) {
    std::string bytes = Le32(static_cast<std::uint32_t>(c.count)) + Le32(static_cast<std::uint32_t>(c.last));
    bytes.resize(8 + 16 * c.records + c.tail, '\x5a');
    WriteFile(Path("position.bin"), bytes);
    std::FILE* file = std::fopen(Path("position.bin").c_str(), "rb+");
    int count = -7, last = -7;
    ASSERT_EQ(book::ReadLearnedHeader(file, count, last), 1);
    EXPECT_EQ(count, c.want_count) << c.count << "/" << c.last;
    EXPECT_EQ(last, c.want_last) << c.count << "/" << c.last;
    // The next record goes right after the newest real one, never far past the end of the file.
    ASSERT_EQ(book::AppendLearnedPosition(file, {1, 2}), 1);
    std::fclose(file);
    const std::string after = ReadFile(Path("position.bin"));
    EXPECT_LE(after.size(), std::max<std::size_t>(bytes.size(), 8 + 16 * (c.want_last + 2)));
    EXPECT_EQ(Le32At(after, 4), static_cast<std::uint32_t>(c.want_last + 1));
    EXPECT_EQ(Le64At(after, 8 + 16 * (c.want_last + 1)), 1u);
  }
}

// An in-memory stream that logs where each write lands, to see the order in which a store reaches
// the file.
struct LoggedFile {
  std::string bytes;
  long position = 0;
  std::vector<std::pair<long, std::size_t>> writes;
};
ssize_t LoggedRead(void* cookie, char* buffer, size_t size) {
  auto* f = static_cast<LoggedFile*>(cookie);
  const std::size_t available = f->position < static_cast<long>(f->bytes.size()) ? f->bytes.size() - f->position : 0;
  const std::size_t n = std::min(size, available);
  std::memcpy(buffer, f->bytes.data() + f->position, n);
  f->position += static_cast<long>(n);
  return static_cast<ssize_t>(n);
}
ssize_t LoggedWrite(void* cookie, const char* buffer, size_t size) {
  auto* f = static_cast<LoggedFile*>(cookie);
  f->writes.emplace_back(f->position, size);
  if (f->bytes.size() < f->position + size) f->bytes.resize(f->position + size);
  std::memcpy(f->bytes.data() + f->position, buffer, size);
  f->position += static_cast<long>(size);
  return static_cast<ssize_t>(size);
}
int LoggedSeek(void* cookie, off64_t* offset, int whence) {
  auto* f = static_cast<LoggedFile*>(cookie);
  const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : static_cast<long>(f->bytes.size());
  f->position = base + static_cast<long>(*offset);
  *offset = f->position;
  return 0;
}

TEST_F(PositionLearning, RecordReachesTheFileBeforeTheHeaderThatCountsIt) {
  LoggedFile logged;
  logged.bytes = Le32(2) + Le32(1) + std::string(32, '\0');
  std::FILE* file = fopencookie(&logged, "r+", {LoggedRead, LoggedWrite, LoggedSeek, nullptr});
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(book::AppendLearnedPosition(file, {7, 8}), 1);
  std::fclose(file);
  ASSERT_EQ(logged.writes.size(), 2u);
  EXPECT_EQ(logged.writes[0].first, 8 + 16 * 2);
  EXPECT_EQ(logged.writes[1].first, 0);
  // Cut off after the record alone (a crash before the header): the old header still describes
  // the file, and the next store takes the same slot again.
  std::string crashed = logged.bytes;
  crashed.replace(0, 8, Le32(2) + Le32(1));
  WriteFile(Path("position.bin"), crashed);
  std::FILE* reopened = std::fopen(Path("position.bin").c_str(), "rb+");
  int count = 0, last = 0;
  ASSERT_EQ(book::ReadLearnedHeader(reopened, count, last), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(last, 1);
  std::fclose(reopened);
}

class LearnedPositionSeeding : public PositionLearning {
 protected:
  void SetUp() override {
    PositionLearning::SetUp();
    if (!search::trans_table) search::AllocateTransTable(16);
    search::WipeHashTables();
  }
  void TearDown() override {
    search::WipeHashTables();
    searchsupport::RestoreHost();
    PositionLearning::TearDown();
  }
  int Probe(int wtm, int& value) {
    int alpha = -32000, threat = 0;
    value = 0;
    const int result = search::ProbeTransTable(wtm, block_, 2, 60, alpha, 32000, threat);
    value = alpha;
    return result;
  }
};

TEST_F(LearnedPositionSeeding, AfterARestartTheTableKnowsTheLearnedPositionForItsSideOnly) {
  book::OpenLearningFiles();
  PlayLine("e4");
  SetSearchedLine(searchsupport::FindMove(block_, 0, "e5"), 12);
  search::moves_since_book = 1;
  ::testing::internal::CaptureStdout();
  book::StoreLearnedPosition(40, block_, -60);
  ::testing::internal::GetCapturedStdout();
  const std::uint64_t learned_key = block_->position.hash_key;
  book::CloseLearningFiles();
  search::WipeHashTables();

  book::OpenLearningFiles();  // as at the next start
  ASSERT_EQ(block_->position.hash_key, learned_key);
  search::moves_since_book = 0;
  search::search_target_cs = 99;
  book::SeedHashFromLearnedPositions();
  int value = 0;
  EXPECT_EQ(Probe(0, value), search::HASH_MISS);

  search::search_target_cs = 100;
  book::SeedHashFromLearnedPositions();
  ASSERT_EQ(Probe(0, value), search::HASH_EXACT);
  EXPECT_EQ(value, -60);
  EXPECT_EQ(block_->table_move[2], searchsupport::FindMove(block_, 0, "e5"));
  // The same board with White to move is another position.
  EXPECT_EQ(Probe(1, value), search::HASH_MISS);

  // Ten moves after the book the file is no longer loaded.
  search::WipeHashTables();
  search::moves_since_book = 10;
  book::SeedHashFromLearnedPositions();
  EXPECT_EQ(Probe(0, value), search::HASH_MISS);
}

TEST_F(LearnedPositionSeeding, TheSearchPlaysIntoALearnedWin) {
  // Learned: after 1.a3 Black stands lost. The search of the start position must see it through
  // the table, although nothing on the board says so.
  book::OpenLearningFiles();
  PlayLine("a3");
  SetSearchedLine(0, 55);
  search::moves_since_book = 0;
  ::testing::internal::CaptureStdout();
  book::StoreLearnedPosition(0, block_, -2000);
  ::testing::internal::GetCapturedStdout();
  book::CloseLearningFiles();
  book::OpenLearningFiles();

  searchsupport::PrepareSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  search::search_target_cs = 100;
  search::moves_since_book = 0;
  book::SeedHashFromLearnedPositions();
  const int value = searchsupport::SearchToDepth(1, 4);
  EXPECT_EQ(searchsupport::San(block_, block_->pv[0].moves[1], 1), "a3");
  EXPECT_GT(value, 1500);
}

}  // namespace
