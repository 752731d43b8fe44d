#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "book/learn.h"
#include "console/console.h"
#include "learning_fixture.h"
#include "search/search.h"
#include "support/search_support.h"

namespace {

using learningtest::BookEntry;
using learningtest::ReadFile;
using learningtest::Today;

// The book.lrn entry that the default names of a console test give.
std::string LearnEntry(const std::string& moves, const std::string& closing) {
  return "[White \"unknown\"]\n[Black \"Talvek 19.19 QV\"]\n[Date \"" + Today() + "\"]\n" + moves + " {" + closing + "}\n";
}

TEST(ComputeLearnValue, ScalesByDepthScoreAndRatingDifference) {
  const struct {
    int score, depth, rating, negative, value;
  } cases[] = {
      {-200, 12, 0, 1, -240},
      {100, 25, -1000, 0, 475},   // depth capped at 19, rating index at -5
      {700, 10, 1200, 0, 0},      // against a much weaker opponent a gain counts nothing
      {-700, 30, 1200, 1, -3990}, // 0.35 x 19 x -600
      {50, 10, -199, 0, 12},      // -199 / 200 is 0: 0.025 x 10 x 50 = 12.5, truncated
      {-50, 10, -201, 1, -37},    // index -1: -37.5 truncated toward zero
      {300, -4, 0, 0, 0},         // negative depth counts as 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(book::ComputeLearnValue(c.score, c.depth, c.rating, c.negative), c.value)
        << c.score << " " << c.depth << " " << c.rating;
}

class BookLearning : public learningtest::LearningTest {
 protected:
  void SetUp() override {
    LearningTest::SetUp();
    book::OpenLearningFiles();
  }
  float Learn(const std::string& line, const std::string& move) {
    book::BookRecord record{};
    EXPECT_TRUE(ReadRecord(line, move, record)) << move << " after " << line;
    return record.learn;
  }
  // Runs the ten recorded moves after the book and the eleventh, which learns.
  std::string LearnFromScores(const std::vector<int>& scores, const std::vector<int>& depths, int last_depth) {
    for (int m = 1; m <= 10; ++m) {
      search::moves_since_book = m;
      book::LearnBook(block_, scores[m - 1], depths[m - 1], 0, 0);
    }
    search::moves_since_book = 11;
    ::testing::internal::CaptureStdout();
    book::LearnBook(block_, 0, last_depth, 0, 0);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string BookLrn() {
    std::fflush(book::book_learn_file);
    return ReadFile(Path("book.lrn"));
  }
};

TEST_F(BookLearning, ALostGameChangesTheLearnValuesOfItsBookLineAndTheNextChoice) {
  WriteBook({{"", "e4"}, {"", "d4"}, {"e4", "e5", -0.5f}, {"e4", "c5"}, {"e4 e5", "Nf3"}, {"e4 e5 Nf3", "Nc6"}});
  // The next game's choice before learning: both first moves are playable.
  testsupport::PlayMoves("e4 e5 Nf3 Nc6 Bb5 a6 Ba4");
  console::engine_is_white = 1;
  search::moves_since_book = 5;
  const std::uint64_t game_key = block_->position.hash_key;

  // While a search stands on the game position the line ends it first and waits.
  search::is_pondering = 1;
  int result = 0;
  testsupport::RunCaptured("result 0-1", &result);
  search::is_pondering = 0;
  EXPECT_EQ(result, 3);
  EXPECT_FLOAT_EQ(Learn("", "e4"), 0.0f);
  EXPECT_EQ(console::pgn_result, "*");

  const std::string out = testsupport::RunCaptured("result 0-1");
  EXPECT_NE(out.find("LearnBook() executed"), std::string::npos);
  // Two branch points (the start and after 1.e4): -3.00 over them, a half, then all of it.
  EXPECT_FLOAT_EQ(Learn("", "e4"), -1.5f);
  EXPECT_FLOAT_EQ(Learn("e4", "e5"), (-0.5f + -3.0f) * 0.5f);
  EXPECT_FLOAT_EQ(Learn("e4 e5", "Nf3"), -3.0f);
  EXPECT_FLOAT_EQ(Learn("e4 e5 Nf3", "Nc6"), -3.0f);
  EXPECT_FLOAT_EQ(Learn("", "d4"), 0.0f);
  EXPECT_FLOAT_EQ(Learn("e4", "c5"), 0.0f);
  // The line up to the last position the book knew, with the forced value unscaled.
  EXPECT_EQ(BookLrn(), LearnEntry(" e4 e5 Nf3 Nc6", "-300 0 0"));
  // Result learning happens once a game.
  EXPECT_EQ(book::learning_flags & book::LEARN_RESULT, 0);
  EXPECT_EQ(testsupport::RunCaptured("result 0-1").find("LearnBook()"), std::string::npos);

  // The game position is back where the game stood.
  PlayLine("e4 e5 Nf3 Nc6 Bb5 a6 Ba4");
  EXPECT_EQ(game_key, block_->position.hash_key);

  // The next game no longer opens with 1.e4.
  for (int game = 0; game < 6; ++game) {
    console::SetUpGameStart(block_);
    board::wtm = 1;
    search::moves_since_book = 0;
    searchsupport::PrepareSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    ASSERT_EQ(book::ChooseBookMove(block_, 1, 0), 1);
    EXPECT_EQ(searchsupport::San(block_, block_->pv[1].moves[1], 1), "d4");
  }
  searchsupport::RestoreHost();
}

// The history file still holds the moves a take-back removed; learning replays the game and must
// leave it as it stands, not as it stood before the take-back.
TEST_F(BookLearning, LearningAfterATakeBackLeavesTheGameAsItStands) {
  WriteBook({{"", "e4"}, {"", "d4"}, {"e4", "e5"}, {"e4", "c5"}});
  testsupport::PlayMoves("e4 e5 Nf3 Nc6 Bb5 a6");
  testsupport::RunCaptured("remove");
  const std::uint64_t key = block_->position.hash_key;
  const int side = board::wtm, number = eval::move_number;
  console::engine_is_white = 1;
  search::moves_since_book = 3;
  EXPECT_NE(testsupport::RunCaptured("result 0-1").find("LearnBook() executed"), std::string::npos);
  EXPECT_EQ(block_->position.hash_key, key);
  EXPECT_EQ(board::wtm, side);
  EXPECT_EQ(eval::move_number, number);
}

TEST_F(BookLearning, ValueSpreadsOverTheBranchPointsUpToTheLast) {
  WriteBook({{"", "e4", 0.4f},
             {"e4", "e5"}, {"e4", "c5"},
             {"e4 e5", "Nf3"}, {"e4 e5", "Nc3"},
             {"e4 e5 Nf3", "Nc6"}, {"e4 e5 Nf3", "Nf6"}});
  testsupport::PlayMoves("e4 e5 Nf3 Nc6 Bc4");
  search::moves_since_book = 3;
  ::testing::internal::CaptureStdout();
  book::LearnBook(block_, 300, 0, 1, 2);
  ::testing::internal::GetCapturedStdout();
  // Three branch points: a third, two thirds, all of +3.00; the move before the first gets 0, which
  // still averages with what it held.
  EXPECT_FLOAT_EQ(Learn("", "e4"), 0.2f);
  EXPECT_FLOAT_EQ(Learn("e4", "e5"), 1.0f);
  EXPECT_FLOAT_EQ(Learn("e4 e5", "Nf3"), 2.0f);
  EXPECT_FLOAT_EQ(Learn("e4 e5 Nf3", "Nc6"), 3.0f);
  EXPECT_FLOAT_EQ(Learn("e4 e5 Nf3", "Nf6"), 0.0f);
}

TEST_F(BookLearning, ALineWithoutChoiceChangesNoValueButIsWrittenToBookLrn) {
  WriteBook({{"", "e4", 0.25f}, {"e4", "e5", -0.5f}});
  testsupport::PlayMoves("e4 e5 Nf3 Nc6");
  search::moves_since_book = 2;
  ::testing::internal::CaptureStdout();
  book::LearnBook(block_, -300, 0, 1, 2);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(Learn("", "e4"), 0.25f);
  EXPECT_FLOAT_EQ(Learn("e4", "e5"), -0.5f);
  EXPECT_EQ(BookLrn(), LearnEntry(" e4 e5", "-300 0 0"));
}

TEST_F(BookLearning, ChosenScoreIsTheHighWhenTheLineRecoveredAndTheLowWhenItFell) {
  const struct {
    std::vector<int> scores, depths;
    int last_depth, engine_is_white;
    const char* closing;
  } cases[] = {
      // The highest comes after the lowest: 0.025 x 12 x 60.
      {{10, 30, -50, 20, 40, 35, 25, 15, 45, 60}, {8, 8, 8, 8, 8, 8, 8, 8, 8, 12}, 5, 1, "18 12 0"},
      // Steadily falling: the lowest, 0.1 x 10 x -100; for Black from White's view.
      {{-10, -20, -30, -40, -50, -60, -70, -80, -90, -100}, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 3, 0, "100 10 0"},
      // The highest first, the lowest later: the lowest, with the larger depth of the call.
      {{100, 0, -40, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 6, 4, 4, 4, 4, 4, 4, 4}, 9, 1, "-36 9 0"},
  };
  WriteBook({{"", "e4"}});
  testsupport::PlayMoves("e4 e5");
  for (const auto& c : cases) {
    book::learning_flags = 7;
    console::engine_is_white = c.engine_is_white;
    book::CloseLearningFiles();
    std::remove(Path("book.lrn").c_str());
    book::OpenLearningFiles();
    const std::string out = LearnFromScores(c.scores, c.depths, c.last_depth);
    EXPECT_NE(out.find("LearnBook() executed"), std::string::npos);
    EXPECT_EQ(BookLrn(), LearnEntry(" e4", c.closing)) << c.closing;
    // Once a game: the twelfth move learns nothing more.
    search::moves_since_book = 11;
    ::testing::internal::CaptureStdout();
    book::LearnBook(block_, 0, 0, 0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
}

TEST_F(BookLearning, BlendReplacesZeroAndAveragesOtherwise) {
  WriteBook({{"", "e4", 0.0f}, {"", "d4", -0.5f}});
  console::SetUpGameStart(block_);
  book::BlendBookLearnValue(block_, 1, searchsupport::FindMove(block_, 1, "e4"), 0.7f);
  book::BlendBookLearnValue(block_, 1, searchsupport::FindMove(block_, 1, "d4"), 0.3f);
  book::BlendBookLearnValue(block_, 1, searchsupport::FindMove(block_, 1, "c4"), 0.3f);  // no record
  EXPECT_FLOAT_EQ(Learn("", "e4"), 0.7f);
  EXPECT_NEAR(Learn("", "d4"), -0.1f, 1e-6);

  // A book open only for reading keeps its values.
  std::fclose(book::book_file);
  book::book_file = std::fopen(Path("book.bin").c_str(), "rb");
  book::BlendBookLearnValue(block_, 1, searchsupport::FindMove(block_, 1, "e4"), -0.7f);
  EXPECT_FLOAT_EQ(Learn("", "e4"), 0.7f);
}

TEST_F(BookLearning, NothingHappensWithoutABookOrWithLearningOff) {
  testsupport::PlayMoves("e4 e5 Nf3");
  search::moves_since_book = 3;
  ::testing::internal::CaptureStdout();
  book::LearnBook(block_, 300, 0, 1, 2);  // no book.bin open
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(book::learning_flags, 7);

  WriteBook({{"", "e4"}, {"", "d4"}});
  book::learning_flags = book::LEARN_BOOK | book::LEARN_POSITION;
  ::testing::internal::CaptureStdout();
  book::LearnBook(block_, 300, 0, 1, 2);  // result learning off
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FLOAT_EQ(Learn("", "e4"), 0.0f);
  EXPECT_EQ(BookLrn(), "");
}

TEST_F(BookLearning, NewGameLearnsFromTheGameThatLeftTheBook) {
  WriteBook({{"", "e4"}, {"", "d4"}});
  testsupport::PlayMoves("e4 e5 Nf3 Nc6");
  console::engine_is_white = 1;
  for (int m = 1; m <= 2; ++m) {
    search::moves_since_book = m;
    book::LearnBook(block_, -200, 12, 0, 0);
  }
  console::previous_value = -200;
  console::new_game_settings.learning_flags = 7;
  ::testing::internal::CaptureStdout();
  console::BeginNextGame();
  ::testing::internal::GetCapturedStdout();
  // 0.1 x 12 x -200 = -240, on the one branch point: -2.40.
  EXPECT_FLOAT_EQ(Learn("", "e4"), -2.4f);
  EXPECT_EQ(BookLrn(), LearnEntry(" e4", "-240 12 0"));
}

}  // namespace
