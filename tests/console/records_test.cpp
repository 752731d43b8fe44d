/*
 * Checks the console's game record file and its numbered log files against real files on disk. The
 * history tests play moves through the console, then read the raw bytes of the shared stream or
 * replay the records and compare hash key, side to move and move number. The log tests point the
 * global log path at a temporary folder, fill it with chosen names and look at which number is
 * taken or which message is printed. Board, move number and log handles are globals, so the
 * fixtures set them up before each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "platform/platform.h"
#include "search/search.h"
#include "support/board_support.h"
#include "support/console_support.h"

namespace {

using testsupport::PlayMoves;

// Flushes first so that buffered records are in the file, then rewinds to read from the first
// byte. The stream is left at its end.
std::string FileText(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char chunk[256];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, count);
  return text;
}

class HistoryFile : public testsupport::ConsoleTest {};

TEST_F(HistoryFile, RecordsAreTenBytesAtTheirHalfMoveIndex) {
  PlayMoves("e4 e5 Nf3");
  // A record is nine right-aligned characters and a newline, so half-move n starts at byte 10 * n:
  // "Nf3", index 2, starts at byte 20.
  EXPECT_EQ(FileText(console::history_file), "       e4\n       e5\n      Nf3\n");
  // An undone and replaced move overwrites its record; the file is never cut.
  console::WriteHistoryRecord(1, "c5");
  EXPECT_EQ(FileText(console::history_file), "       e4\n       c5\n      Nf3\n");
  EXPECT_EQ(console::ReadHistoryRecord(2), "Nf3");
  // Three records fill indexes 0 to 2, so index 3 lies past the end of the file.
  EXPECT_EQ(console::ReadHistoryRecord(3), "");
  // A text too long for a record keeps the layout.
  console::WriteHistoryRecord(3, "abcdefghijkl");
  // Four records of ten bytes: the twelve-character text did not push its record past its slot.
  EXPECT_EQ(FileText(console::history_file).size(), 40u);
}

TEST_F(HistoryFile, PassIsWrittenAndTakenBack) {
  PlayMoves("e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O");
  ASSERT_EQ(board::wtm, 0);
  ASSERT_EQ(eval::move_number, 5);
  console::LogPassMove();
  EXPECT_EQ(console::ReadHistoryRecord(9), "pass");
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(eval::move_number, 6);
  // A second pass straight after the first undoes it: the move number falls from 6 back to 5,
  // where another half-move would have left it at 6.
  console::LogPassMove();
  EXPECT_EQ(board::wtm, 0);
  EXPECT_EQ(eval::move_number, 5);
}

TEST_F(HistoryFile, ReplayRebuildsThePositionAndStopsAtABadRecord) {
  PlayMoves("d4 d5 c4");
  const std::uint64_t key = block_->position.hash_key;
  // Black has no such move here, so a replay of four half-moves must stop after three, leaving
  // Black to move.
  console::WriteHistoryRecord(3, "Qxh7");
  // Clears the three moves from the board, so the matching key below has to come from the replay.
  console::SetUpGameStart(block_);
  console::ReplayHistoryFile(4);
  EXPECT_EQ(block_->position.hash_key, key);
  EXPECT_EQ(board::wtm, 0);
}

// The file is never cut, so after a take-back it holds the moves taken back too: the replay (after
// book learning, for one) rebuilds the game as it stands, from a set-up position as well.
TEST_F(HistoryFile, ReplayRebuildsTheGameAsItStandsAfterATakeBack) {
  const struct {
    const char* set_up;
    const char* moves;
  } games[] = {{"", "e4 e5 Nf3 Nc6 Bc4 Nf6"},
               {"setboard r3k1n1/pppn1pQ1/3b4/1P2p3/5p2/2pP3B/P1P1PP2/R2K4 w q - 0 1", "Kc1 Kd8 Kb1 Ke8 Kc1"},
               {"setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "Kd7 Kd1 Ke8 Kc1 Kd7"}};
  for (const auto& game : games) {
    SCOPED_TRACE(game.set_up);
    SetUp();
    if (*game.set_up) testsupport::RunCaptured(game.set_up);
    PlayMoves(game.moves);
    testsupport::RunCaptured("remove");
    const std::uint64_t key = block_->position.hash_key;
    const int side = board::wtm, number = eval::move_number;
    // Half-moves before the current one, counted from White's move 1: at move 3 this gives 4 with
    // White to move and 5 with Black.
    console::ReplayHistoryFile(2 * number - side - 1);
    EXPECT_EQ(block_->position.hash_key, key);
    EXPECT_EQ(board::wtm, side);
    EXPECT_EQ(eval::move_number, number);
  }
}

TEST_F(HistoryFile, MoveTokensSkipMoveNumbers) {
  const struct {
    const char* token;
    bool move;
  } cases[] = {{"12.Nf3", true}, {"12...Nf3", true}, {"Nf3", true}, {"1-0", false}, {"12.", false}, {"*", false}};
  for (const auto& c : cases)
    EXPECT_EQ(console::ParseMoveToken(block_, c.token, 0, board::WHITE) != 0, c.move) << c.token;
  // Leaving is reported as all bits set, which is also nonzero, so callers must tell it apart from
  // a move.
  EXPECT_EQ(console::ParseMoveToken(block_, "exit", 0, board::WHITE), static_cast<board::Move>(-1));
  // Both White castlings are legal here, so spellings with letters and with zeros can be compared.
  testsupport::SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  EXPECT_EQ(console::ParseMoveToken(block_, "O-O", 0, board::WHITE), board::WHITE_CASTLE_SHORT);
  EXPECT_EQ(console::ParseMoveToken(block_, "0-0", 0, board::WHITE), board::WHITE_CASTLE_SHORT);
  EXPECT_EQ(console::ParseMoveToken(block_, "0-0-0", 0, board::WHITE), board::WHITE_CASTLE_LONG);

  std::FILE* file = std::tmpfile();
  std::fputs("1-0 exit", file);
  std::rewind(file);
  console::SetUpGameStart(block_);
  EXPECT_EQ(console::ReadMoveTokenFromFile(block_, file, board::WHITE), 0u);  // a result is no move
  EXPECT_EQ(console::ReadMoveTokenFromFile(block_, file, board::WHITE), static_cast<board::Move>(-1));
  // Nothing is left to read, and the end of the file gives the same value as "exit".
  EXPECT_EQ(console::ReadMoveTokenFromFile(block_, file, board::WHITE), static_cast<board::Move>(-1));
  std::fclose(file);
}

// Log numbering in a folder of its own.
class LogFiles : public testsupport::ConsoleTest {
 protected:
  // The old log path is saved before SetFolder replaces it, and mkdtemp fills in the template
  // inside folder_ itself.
  void SetUp() override {
    ConsoleTest::SetUp();
    std::snprintf(folder_, sizeof folder_, "/tmp/talvek-logs-XXXXXX");
    ASSERT_NE(mkdtemp(folder_), nullptr);
    std::strcpy(saved_, console::log_path);
    console::SetFolder(console::log_path, folder_, "logpath");
  }
  // Undoes SetUp in reverse: the logs are closed, then the files deleted, because rmdir removes
  // only an empty folder.
  void TearDown() override {
    console::CloseLogFiles();
    for (const std::string& name : platform::ListDirectory(folder_)) std::remove((std::string(folder_) + "/" + name).c_str());
    rmdir(folder_);
    std::strcpy(console::log_path, saved_);
    ConsoleTest::TearDown();
  }
  // Pads the number to three digits, so log 1 is "log.001" in the test folder.
  std::string Name(const char* kind, int number) {
    char name[256];
    std::snprintf(name, sizeof name, "%s/%s.%03d", folder_, kind, number);
    return name;
  }
  void Touch(const std::string& name, const char* text = "old\n") {
    std::FILE* f = std::fopen(name.c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
  }
  char folder_[64];
  char saved_[console::PATH_BUFFER_SIZE];
};

TEST_F(LogFiles, AnExistingLogIsNeverOverwritten) {
  Touch(Name("log", 1));
  Touch(Name("log", 2));
  Touch(Name("game", 3));
  // Logs 1 and 2 are taken and so is game 3. A number must be free for both kinds, which makes 4
  // the first usable one.
  ASSERT_EQ(console::OpenFreshLogFiles(1), 1);
  EXPECT_EQ(console::log_number, 4);
  ASSERT_NE(output::log_file, nullptr);
  ASSERT_NE(console::history_file, nullptr);
  console::CloseLogFiles();
  std::FILE* f = std::fopen(Name("log", 1).c_str(), "r");
  char text[16] = {};
  ASSERT_TRUE(std::fgets(text, sizeof text, f));
  std::fclose(f);
  EXPECT_STREQ(text, "old\n");
}

TEST_F(LogFiles, LoggingStopsWithAMessageWhenTheNumbersRunOut) {
  for (int number = 1; number <= 300; ++number) Touch(Name("log", number), "");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(console::OpenFreshLogFiles(1), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("all exist"), std::string::npos);
  EXPECT_EQ(output::log_file, nullptr);
  EXPECT_EQ(console::history_file, nullptr);
}

// Each reason the logs are off is named as it is: a missing folder, one that cannot be written to,
// or all numbers taken.
TEST_F(LogFiles, AFolderThatIsMissingOrCannotBeWrittenIsNamed) {
  const std::string missing = std::string(folder_) + "/nonexist";
  console::SetFolder(console::log_path, missing.c_str(), "logpath");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(console::OpenFreshLogFiles(1), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "ERROR.  log folder " + missing + " does not exist; logs and game records are off.\n");
  EXPECT_EQ(output::log_file, nullptr);
  // A plain file where the folder should be.
  Touch(missing);
  ::testing::internal::CaptureStdout();
  // The path now exists but is no folder, and it is reported just like a missing one.
  EXPECT_EQ(console::OpenFreshLogFiles(1), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("does not exist"), std::string::npos);
  std::remove(missing.c_str());
  // Root ignores the permission bits, so the file would be created and no error printed.
  if (geteuid() != 0) {
    chmod(folder_, 0500);
    console::SetFolder(console::log_path, folder_, "logpath");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(console::OpenFreshLogFiles(1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ERROR.  unable to create " + Name("log", 1) + "; logs and game records are off.\n");
    // Deleting files in the folder needs write permission, so it is given back before TearDown.
    chmod(folder_, 0700);
  }
}

TEST_F(LogFiles, ANewGameTakesTheNextNumberOnlyAfterAMoveWasPlayed) {
  ASSERT_EQ(console::OpenFreshLogFiles(1), 1);
  ASSERT_EQ(console::log_number, 1);
  ::testing::internal::CaptureStdout();
  console::BeginNextGame();  // nothing played: the same files go on
  EXPECT_EQ(console::log_number, 1);
  // Set by hand in place of playing a move; the next call then moves on to number 2, clears the
  // flag and returns the board to move 1.
  console::game_started = 1;
  console::BeginNextGame();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console::log_number, 2);
  EXPECT_TRUE(platform::FileExists(Name("log", 2)));
  EXPECT_TRUE(platform::FileExists(Name("game", 2)));
  EXPECT_EQ(console::game_started, 0);
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(eval::move_number, 1);
}

}  // namespace
