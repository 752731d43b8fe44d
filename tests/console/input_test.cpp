#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "search/search.h"
#include "support/board_support.h"
#include "support/console_support.h"

namespace {

// Each test reads from a pipe that stands in for the input stream.
class InputLines : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ASSERT_EQ(pipe(fds_), 0);
    stream_ = fdopen(fds_[0], "rb");
    ASSERT_NE(stream_, nullptr);
    console::input_stream = stream_;
    // Polling looks at the buffer and the stream only for a protocol peer or a terminal.
    console::xboard_mode = 1;
  }
  void TearDown() override {
    if (write_fd_open_) close(fds_[1]);
    if (console::input_stream == stream_) {
      std::fclose(stream_);
      console::input_stream = stdin;
    }
    console::ClearInputBuffer();
    ConsoleTest::TearDown();
  }
  void Send(const std::string& text) { ASSERT_EQ(write(fds_[1], text.data(), text.size()), (ssize_t)text.size()); }
  void CloseWriter() {
    close(fds_[1]);
    write_fd_open_ = false;
  }

  int fds_[2] = {-1, -1};
  bool write_fd_open_ = true;
  std::FILE* stream_ = nullptr;
};

TEST_F(InputLines, ALineIsTakenOnlyWhenItsNewlineArrives) {
  std::string line;
  Send("sd 1");
  // Not waiting: the stream is read (nothing is pending in the buffer), but the line is not whole.
  console::FillInputBuffer();
  EXPECT_EQ(console::FetchInputLine(line, 0), 0);
  Send("2\r\nnext");
  EXPECT_EQ(console::FetchInputLine(line, 1), 1);
  EXPECT_EQ(line, "sd 12 ");  // the carriage return became a blank
  CloseWriter();
  // The text after the last newline is a line once the stream ends; input then switches back.
  EXPECT_EQ(console::FetchInputLine(line, 1), 1);
  EXPECT_EQ(line, "next");
  EXPECT_EQ(console::input_stream, stdin);
  stream_ = nullptr;
}

TEST_F(InputLines, OverLongLinesAreRefusedWholeAndNulBytesCannotCutALine) {
  std::string line;
  Send(std::string(5000, 'x') + "\nsd 3\n" + std::string("ab\0cd\n", 6));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(console::FetchInputLine(line, 1), 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("refused"), std::string::npos);
  EXPECT_EQ(line, "sd 3");
  EXPECT_EQ(console::FetchInputLine(line, 1), 1);
  EXPECT_EQ(line, "ab cd");
  EXPECT_LT(console::input_buffer.size(), static_cast<std::size_t>(console::INPUT_BUFFER_SIZE));
}

// Standard input itself (descriptor 0) is the pipe here: its last line counts without a newline.
TEST_F(InputLines, TheLastLineOfStandardInputCountsWithoutItsNewline) {
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fds_[0], 0), 0);
  console::input_stream = stdin;
  Send("sd 6\nsd 7");
  CloseWriter();
  std::string line;
  EXPECT_EQ(console::FetchInputLine(line, 1), 1);
  EXPECT_EQ(line, "sd 6");
  EXPECT_EQ(console::FetchInputLine(line, 1), 1);
  EXPECT_EQ(line, "sd 7");
  EXPECT_EQ(console::FetchInputLine(line, 1), -1);
  EXPECT_NE(console::StandardInputEnded(), 0);
  dup2(saved, 0);
  close(saved);
  clearerr(stdin);
  console::input_stream = stream_;
}

TEST_F(InputLines, ConsoleInputFromAFileIsNeverPolled) {
  console::xboard_mode = 0;
  Send("?\n");
  console::FillInputBuffer();
  // Standard input here is no terminal, so a console-mode search is never interrupted...
  console::input_stream = stdin;
  EXPECT_EQ(console::InputPending(0), 0);
  // ...but a protocol peer's lines are, and a forced poll sees the buffered line.
  EXPECT_NE(console::InputPending(1), 0);
  console::xboard_mode = 1;
  EXPECT_NE(console::InputPending(0), 0);
  console::batch_mode = 1;
  EXPECT_EQ(console::InputPending(0), 0);
  console::input_stream = stream_;
}

class InputDuringSearch : public InputLines {
 protected:
  std::string Handle(const std::string& lines) {
    Send(lines);
    console::FillInputBuffer();
    ::testing::internal::CaptureStdout();
    console::HandleInputWhileThinking(1);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(InputDuringSearch, EmptyLineSaysOkAndMoveNowStopsOnlyTheEnginesOwnSearch) {
  console::xboard_mode = 0;
  output::display_mask = 0xcff;
  search::is_thinking = 1;
  EXPECT_NE(Handle("\n").find("ok."), std::string::npos);
  EXPECT_EQ(search::stop_all_search.load(), 0);
  Handle("?\n");
  EXPECT_EQ(search::stop_all_search.load(), 1);
  EXPECT_EQ(search::time_stop_count, 1);
  search::stop_all_search = 0;
  search::time_stop_count = 0;
  search::is_thinking = 0;
  search::is_pondering = 1;
  Handle("?\n");
  EXPECT_EQ(search::stop_all_search.load(), 0);
}

TEST_F(InputDuringSearch, StatusRequestInXboardModeIsOneStatLine) {
  search::is_thinking = 1;
  const std::string out = Handle(".\n.\n");
  EXPECT_EQ(testsupport::CountOf(out, "stat01: "), 1);
  // The second request waits for the next check.
  EXPECT_NE(console::input_buffer.find(".\n"), std::string::npos);
}

TEST_F(InputDuringSearch, CommandsRefusedWhileThinkingAreReportedAndRestartingOnesEndTheSearch) {
  console::xboard_mode = 0;
  search::is_thinking = 1;
  std::string out = Handle("undo\n");
  EXPECT_NE(out.find("command not legal now."), std::string::npos);
  EXPECT_EQ(search::stop_all_search.load(), 0);
  out = Handle("new\n");
  EXPECT_EQ(search::stop_all_search.load(), 1);
  EXPECT_EQ(search::ponder_result, 2);
  EXPECT_EQ(console::input_line, "new");  // kept for the game loop
  search::stop_all_search = 0;
  search::ponder_result = 0;
  out = Handle("sd 4\nfoo\n");
  EXPECT_EQ(search::depth_limit, 4);
  EXPECT_NE(out.find("unrecognized/illegal command: foo"), std::string::npos);
  EXPECT_EQ(search::stop_all_search.load(), 0);
}

TEST_F(InputDuringSearch, PonderHitContinuesTheSearchAndAnotherMoveEndsIt) {
  // The engine played 1.e4 and ponders on 1...e5; the parser takes the opponent's replies from the
  // list kept for pondering.
  testsupport::PlayMoves("e4");
  board::ponder_legal_count = testsupport::LegalMoves(block_, 0, board::BLACK, board::ponder_legal_moves);
  std::string e5 = "e5", d5 = "d5";
  const board::Move predicted = board::ParseMoveText(block_, e5, 0, board::BLACK, 1, 0);
  ASSERT_NE(predicted, 0u);
  eval::wtm_at_root = board::WHITE;
  search::ponder_move = predicted;
  search::is_pondering = 1;
  std::string out = Handle("e5\n");
  EXPECT_NE(out.find("predicted move made."), std::string::npos);
  EXPECT_EQ(search::ponder_result, 1);
  EXPECT_EQ(search::is_thinking, 1);
  EXPECT_EQ(search::is_pondering, 0);
  EXPECT_EQ(console::ponder_hit_move, predicted);
  EXPECT_EQ(search::stop_all_search.load(), 0);

  search::is_thinking = 0;
  search::is_pondering = 1;
  search::ponder_result = 0;
  out = Handle("d5\n");
  EXPECT_EQ(search::ponder_result, 2);
  EXPECT_EQ(search::stop_all_search.load(), 1);
  EXPECT_EQ(console::input_line, "d5");

  search::stop_all_search = 0;
  search::ponder_result = 0;
  out = Handle("Qxh7\n");
  EXPECT_NE(out.find("Illegal move: Qxh7"), std::string::npos);
  EXPECT_EQ(search::stop_all_search.load(), 0);
  // A word that is no command and has no move's form is said to be neither.
  out = Handle("foo\n");
  EXPECT_NE(out.find("Error (neither a command nor a move): foo"), std::string::npos) << out;
  EXPECT_EQ(search::stop_all_search.load(), 0);
}

// A line typed during a search is shown with the prompt of the game's move: the engine's own search,
// a ponder search (which runs with the guessed move on the board, one number ahead after a guess of
// Black's) and an analysis all show the number the prompt had. Commands see that number too.
TEST_F(InputDuringSearch, TypedLinesShowTheGamesMoveNumberAndAMoveOfTheSideToMoveIsNamedAsSuch) {
  console::xboard_mode = 0;
  testsupport::PlayMoves("d4");  // Black to move, move 1
  eval::wtm_at_root = board::BLACK;
  search::PrepareRootMoves(board::BLACK);
  const struct {
    int thinking, pondering, analyzing, ahead, number;
    const char* echo;
  } cases[] = {
      {1, 0, 0, 0, 1, "Black(1): history\n"},  // Talvek thinks about Black's first move
      {0, 1, 0, 1, 2, "Black(1): history\n"},  // it ponders, the guessed move of Black's on the board
      {0, 1, 1, 0, 1, "Black(1): history\n"},  // it analyses
  };
  for (const auto& c : cases) {
    search::is_thinking = c.thinking;
    search::is_pondering = c.pondering;
    search::analyze_mode = c.analyzing;
    search::move_number_ahead = c.ahead;
    eval::move_number = c.number;
    const std::string out = Handle("history\n");
    EXPECT_EQ(out.rfind(c.echo, 0), 0u) << out;
    // The history lists the move played, at the game's move number.
    EXPECT_NE(out.find("  1  d4"), std::string::npos) << out;
    EXPECT_EQ(eval::move_number, c.number);
    search::stop_all_search = 0;
    search::ponder_result = 0;
  }
  search::is_pondering = search::analyze_mode = search::move_number_ahead = 0;
  eval::move_number = 1;
  search::is_thinking = 1;
  // A move of the side to move while Talvek thinks about its move is not its opponent's to make.
  std::string out = Handle("d5\n");
  EXPECT_NE(out.find("Talvek is thinking about its own move: \"?\" makes it move now, and \"force d5\" then plays d5"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("unrecognized"), std::string::npos) << out;
  EXPECT_EQ(search::stop_all_search.load(), 0);
  // The list the parser takes while pondering is left as it was.
  board::ponder_legal_count = 0;
  out = Handle("e4\n");
  EXPECT_NE(out.find("unrecognized/illegal command: e4"), std::string::npos) << out;
  EXPECT_EQ(board::ponder_legal_count, 0);
  search::is_thinking = 0;
  search::root_move_count = 0;
}

}  // namespace
