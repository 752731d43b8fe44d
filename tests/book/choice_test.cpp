#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "book/book.h"
#include "book/book_support.h"
#include "console/console.h"
#include "console/pgn.h"
#include "search/search.h"
#include "support/console_support.h"

namespace {

using booktest::BookFolderTest;

std::string Game(const char* result, const char* moves) {
  return std::string("[Event \"e\"]\n[Site \"s\"]\n[Result \"") + result + "\"]\n\n" + moves + " " + result + "\n\n";
}

class BookChoice : public BookFolderTest {
 protected:
  void SetUp() override {
    BookFolderTest::SetUp();
    search::depth_limit = 2;
    search::fixed_search_time_cs = 0;
    search::root_move_count = 0;
  }
  void TearDown() override {
    search::depth_limit = 0;
    BookFolderTest::TearDown();
  }
  void BuildBook(const std::string& pgn, const char* name = "book") {
    book::BookBuildOptions options;
    options.output_name = name;
    options.max_ply = 60;
    ASSERT_EQ(Build(pgn, options), 1);
  }
  // Asks the book at the game position (White to move unless moves were played); the move chosen,
  // 0 when none. What it printed goes to *printed.
  board::Move Ask(std::string* printed = nullptr) {
    block_->ply_state[1] = block_->ply_state[0];
    eval::PrepareEvaluation(block_, board::wtm);
    ::testing::internal::CaptureStdout();
    const int found = book::ChooseBookMove(block_, board::wtm, 0);
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return found ? block_->pv[1].moves[1] : 0;
  }
  std::string San(board::Move move) { return board::FormatMoveSan(block_, move, 1, board::wtm); }
  // Gives White's first move san the learn value and analysis score, in the book file itself.
  void SetStartRecord(const char* san, float learn, int cap) {
    book::BookBucket bucket;
    ASSERT_EQ(book::ReadBookBucket(book::book_file, block_->position.hash_key, bucket), 1);
    block_->ply_state[1] = block_->ply_state[0];
    std::string text = san;
    const board::Move move = board::ParseMoveText(block_, text, 0, 1, 1, 0);
    book::BookRecord* record = bucket.Find(book::BookKeyOfMove(block_, move, 1, 1));
    ASSERT_NE(record, nullptr) << san;
    record->learn = learn;
    record->cap_score = cap;
    ASSERT_EQ(book::WriteBookBucket(book::book_file, bucket), 1);
  }
};

TEST_F(BookChoice, PlaysOnlyMovesOfTheBookAndLeavesItByItself) {
  BuildBook(Game("1-0", "1. e4 e5 2. Nf3 Nc6") + Game("1-0", "1. d4 d5 2. c4 e6") + Game("0-1", "1. e4 c5 2. Nf3 d6"));
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const board::Move move = Ask();
    ASSERT_NE(move, 0u);
    seen.insert(San(move));
  }
  for (const std::string& move : seen) EXPECT_TRUE(move == "e4" || move == "d4") << move;

  // Black plays only what won for Black (e5 did not), and proposes White's book reply.
  testsupport::PlayMoves("e4");
  std::string printed;
  const board::Move black = Ask(&printed);
  ASSERT_NE(black, 0u);
  EXPECT_EQ(San(black), "c5");
  EXPECT_NE(printed.find("book moves {"), std::string::npos);
  EXPECT_EQ(block_->pv[1].pathl, 2);  // with Nf3, the only White reply in the book
  EXPECT_EQ(board::FormatMoveSan(block_, block_->pv[1].moves[1], 1, board::wtm), San(black));

  // Out of the book: no move, the normal search follows.
  testsupport::PlayMoves(San(black) + " a3");
  EXPECT_EQ(Ask(), 0u);
  // And never more than four moves after the game last left it.
  console::SetUpGameStart(block_);
  board::wtm = 1;
  search::moves_since_book = 4;
  EXPECT_EQ(Ask(), 0u);
}

TEST_F(BookChoice, BrilliantMoveIsPlayedWithoutASearch) {
  std::string pgn;
  for (int i = 0; i < 5; ++i) pgn += Game("1-0", "1. e4 e5");
  pgn += Game("1-0", "1. d4!! d5");
  BuildBook(pgn);
  book::book_random = 0;
  std::string printed;
  const board::Move move = Ask(&printed);
  ASSERT_NE(move, 0u);
  EXPECT_EQ(San(move), "d4");
  EXPECT_EQ(block_->pv[1].pathl, 1);
  EXPECT_EQ(printed.find("depth"), std::string::npos) << printed;  // no search ran
  book::book_random = 1;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(San(Ask()), "d4");
}

TEST_F(BookChoice, BadLearnValueDropsAMoveUnlessProtected) {
  BuildBook(Game("1-0", "1. e4 e5") + Game("1-0", "1. d4 d5"));
  // Learn -0.80 from White's view on e4: for White to move that is bad enough.
  SetStartRecord("e4", -0.80f, book::NO_CAP_SCORE);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(San(Ask()), "d4");
}

TEST_F(BookChoice, StartBookAloneGivesNoMove) {
  BuildBook(Game("1-0", "1. e4 {play 60} e5"), "books");
  book::CloseBookFiles();
  book::books_file = book::start_book_file = std::fopen(Path("books.bin").c_str(), "rb");
  ASSERT_NE(book::start_book_file, nullptr);
  EXPECT_EQ(Ask(), 0u);
}

TEST_F(BookChoice, StatisticsTablesAndKibitzText) {
  BuildBook(Game("1-0", "1. e4 e5") + Game("1-0", "1. e4 c5") + Game("1-0", "1. d4 d5"));
  book::show_book_stats = 1;
  std::string printed;
  ASSERT_NE(Ask(&printed), 0u);
  EXPECT_NE(printed.find("  after screening, the following moves can be played\n"
                         "  move     played    %  score    learn     CAP     sortv   P%  P\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("    e4          2   66"), std::string::npos) << printed;
  EXPECT_NE(printed.find("               moves considered {"), std::string::npos);
  EXPECT_NE(printed.find("  move     played    %  score     sortv  P%  P\n"), std::string::npos);
  EXPECT_EQ(std::string(console::kibitz_body_text), "book moves (e4 66%, d4 33%)\n");
}

TEST_F(BookChoice, TableRowsCarryLearnCapAndSortValues) {
  BuildBook(Game("1-0", "1. e4 e5") + Game("1-0", "1. e4 c5") + Game("1-0", "1. d4 d5"));
  // e4 learned +0.50 for White and has an analysis score of 1.20; d4 has neither.
  SetStartRecord("e4", 0.5f, 120);
  // Without the evaluation's share the sort values are 1 + 1000 x 2/3 + 1000 x 50/50 for e4 (the
  // single analysis score adds nothing) and 1 + 1000 x 1/3 for d4.
  const float eval_weight = book::book_weight_eval;
  book::book_weight_eval = 0;
  book::show_book_stats = 1;
  std::string printed;
  ASSERT_NE(Ask(&printed), 0u);
  book::book_weight_eval = eval_weight;
  book::show_book_stats = 0;
  auto row_after_eval = [&](const char* head, int from) {
    const std::size_t at = printed.find(head, static_cast<std::size_t>(from));
    EXPECT_NE(at, std::string::npos) << head << "\n" << printed;
    if (at == std::string::npos) return std::string();
    const std::size_t end = printed.find('\n', at);
    // The eval column is the seven characters after the percentage.
    return printed.substr(at + std::strlen(head) + 7, end + 1 - (at + std::strlen(head) + 7));
  };
  const int second = static_cast<int>(printed.find("  move     played    %  score     sortv"));
  ASSERT_GT(second, 0) << printed;
  EXPECT_EQ(row_after_eval("    e4          2   66", 0), "     0.50     1.20    1667.7   0  Y\n");
  EXPECT_EQ(row_after_eval("    d4          1   33", 0), "     0.00  -655.36     334.3   0  Y\n");
  EXPECT_EQ(row_after_eval("    e4          2   66", second), "    1667.0   0  Y\n");
  EXPECT_EQ(row_after_eval("    d4          1   33", second), "     334.0   0  Y\n");
}

TEST_F(BookChoice, ReplyIsFoundAlsoWhenItsCountIsZero) {
  // A start book built here stays open as the book; without "play" comments its counts are all 0,
  // and its moves are still the book's moves: Black's e5 is the reply to e4.
  BuildBook(Game("1-0", "1. e4 e5"), "books");
  const board::Move move = Ask();
  ASSERT_NE(move, 0u);
  EXPECT_EQ(San(move), "e4");
  ASSERT_EQ(block_->pv[1].pathl, 2);
  board::ApplyMove(move, block_, 1, board::wtm);
  EXPECT_EQ(board::FormatMoveSan(block_, block_->pv[1].moves[2], 2, board::wtm ^ 1), std::string("e5"));
  board::RetractMove(move, block_, 1, board::wtm);
}

TEST_F(BookChoice, WidthZeroEndsWithoutAMove) {
  BuildBook(Game("1-0", "1. e4 e5") + Game("1-0", "1. d4 d5"));
  book::book_width = 0;
  EXPECT_EQ(Ask(), 0u);
}

class BookCommands : public BookFolderTest {};

TEST_F(BookCommands, OptionsAndUsage) {
  using testsupport::RunCaptured;
  EXPECT_EQ(RunCaptured("book width 3"), "choose from 3 best moves.\n");
  EXPECT_EQ(book::book_width, 3);
  EXPECT_EQ(RunCaptured("book width"), "usage:  book width <n>\n");
  EXPECT_EQ(RunCaptured("book random 0"), "play best book line after search.\n");
  EXPECT_EQ(RunCaptured("book random 7"), "valid options are 0-1.\n");
  EXPECT_EQ(book::book_random, 7);
  EXPECT_EQ(RunCaptured("book trigger 9"), "search book moves if the most popular was not played\nat least 9 times.\n");
  RunCaptured("book mask accept !?");
  EXPECT_EQ(book::book_accept_mask, 0x0A);
  EXPECT_EQ(book::book_reject_mask, 0x01);
  EXPECT_EQ(RunCaptured("book mask"), "usage:  book mask accept|reject value\n");
  EXPECT_EQ(RunCaptured("book nonsense"), "usage:  book [option] [filename] [maxply] [minplay]\n");
  EXPECT_EQ(RunCaptured("book create x.pgn"), "usage:  <binfile> create <pgn-filename> maxply [minplay] [win/lose %]\n");
  EXPECT_EQ(RunCaptured("books create nowhere.pgn 20"), "file nowhere.pgn does not exist.\n");
  EXPECT_EQ(RunCaptured("bookw"),
            "frequency (freq)..............1.00\nstatic evaluation (eval)......0.50\n"
            "learning (learn)..............1.00\nCAP (CAP score)...............0.70\n");
  RunCaptured("bookw eval 0.25");
  EXPECT_FLOAT_EQ(book::book_weight_eval, 0.25f);
  EXPECT_FLOAT_EQ(console::book_weight_eval, 0.25f);
  RunCaptured("bookw eval 0.5");
  // Another sub-word does nothing, with or without a value.
  EXPECT_EQ(RunCaptured("bookw depth"), "");
  EXPECT_EQ(RunCaptured("bookw depth 3"), "");
  EXPECT_EQ(RunCaptured("bookw freq"), "usage:  bookw freq|eval|learn|CAP <weight>\n");
}

TEST_F(BookCommands, CreateBuildsAndOffOnSwitch) {
  booktest::WriteFile(Path("games.pgn"), Game("1-0", "1. e4 e5"));
  testsupport::PlayMoves("d4");
  const std::string printed = testsupport::RunCaptured("book create games.pgn 10");
  EXPECT_NE(printed.find("parsed 2 moves (1 games)."), std::string::npos) << printed;
  ASSERT_NE(book::book_file, nullptr);
  EXPECT_EQ(board::wtm, 1);  // the game is at its start again
  EXPECT_EQ(testsupport::RunCaptured("book off"), "book file disabled.\n");
  EXPECT_EQ(book::book_file, nullptr);
  EXPECT_EQ(testsupport::RunCaptured("book on"), "book file enabled.\n");
  EXPECT_NE(book::book_file, nullptr);
  // Refused while a search runs: it would replace the position being searched.
  search::is_pondering = 1;
  int result = 0;
  testsupport::RunCaptured("book create games.pgn 10", &result);
  EXPECT_EQ(result, 2);
  search::is_pondering = 0;
}

}  // namespace
