// What the four-thread build prints while it searches: the "." status with the split points and
// their threads, and the lines that several search threads print (the progress line, a variation)
// written only while output_lock is held, so that they cannot run into each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/report.h"
#include "search/search.h"
#include "support/console_support.h"

namespace {

// Standard output replaced by an unbuffered stream that notes, for every piece written, whether
// output_lock was held at that moment.
class LockWatchingOutput {
 public:
  LockWatchingOutput() {
    std::fflush(stdout);
    saved_ = stdout;
    cookie_io_functions_t functions{};
    functions.write = &LockWatchingOutput::Write;
    stdout = fopencookie(this, "w", functions);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  }
  ~LockWatchingOutput() {
    std::fclose(stdout);
    stdout = saved_;
  }
  LockWatchingOutput(const LockWatchingOutput&) = delete;
  LockWatchingOutput& operator=(const LockWatchingOutput&) = delete;

  const std::string& text() const { return text_; }
  int writes() const { return writes_; }
  int unlocked_writes() const { return unlocked_writes_; }

 private:
  static ssize_t Write(void* cookie, const char* data, size_t size) {
    auto* self = static_cast<LockWatchingOutput*>(cookie);
    self->writes_++;
    if (std::atomic_ref<int>(search::output_lock).load() == 0) self->unlocked_writes_++;
    self->text_.append(data, size);
    return static_cast<ssize_t>(size);
  }

  std::FILE* saved_ = nullptr;
  std::string text_;
  int writes_ = 0;
  int unlocked_writes_ = 0;
};

class SearchOutputMp : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    search::output_lock = 0;
    search::smp_lock = 0;
  }
  void TearDown() override {
    search::is_thinking = 0;
    search::noise_exceeded = 0;
    search::root_move_count = 0;
    for (auto*& worker : block_->worker_blocks) worker = nullptr;
    console::ClearInputBuffer();
    ConsoleTest::TearDown();
  }
};

TEST_F(SearchOutputMp, StatusRequestShowsTheRootTheListsAndTheThreadsOfTheSplit) {
  // A root split two plies deep: one of three root moves taken, two of four moves left at ply 2,
  // threads 1 and 2 at work beside thread 0.
  search::root_move_count = 3;
  for (int i = 0; i < 3; i++) search::root_move_list[i].status = i == 0 ? 0x80 : 0;
  board::Move* list = block_->move_buffer;
  list[0] = 0;
  list[1] = 0;
  list[2] = 0x1234;
  list[3] = 0x2345;
  block_->move_list_end[2] = list;
  block_->move_list_end[3] = list + 4;
  block_->split_ply = 1;
  auto worker_one = std::make_unique<search::SearchBlock>();
  auto worker_two = std::make_unique<search::SearchBlock>();
  search::SearchBlock* one = worker_one.get();
  search::SearchBlock* two = worker_two.get();
  one->owner_thread = 1;
  two->owner_thread = 2;
  block_->worker_blocks[1] = one;
  block_->worker_blocks[2] = two;
  search::is_thinking = 1;
  console::input_buffer = ".\n";
  std::string text;
  int writes = 0, unlocked = 0;
  {
    // (No test assertion in here: its message would go to the replaced output.)
    LockWatchingOutput output;
    console::HandleInputWhileThinking(2);
    text = output.text();
    writes = output.writes();
    unlocked = output.unlocked_writes();
  }
  EXPECT_GT(writes, 0);
  EXPECT_EQ(unlocked, 0) << text;
  EXPECT_EQ(text.rfind("time:", 0), 0u) << text;
  EXPECT_NE(text.find(" nodes:"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1:2/3  2:2/4  \n"), std::string::npos) << text;
  EXPECT_NE(text.find("[p 1] 2:"), std::string::npos) << text;
  EXPECT_NE(text.find("[p 2] 2:"), std::string::npos) << text;
  EXPECT_EQ(search::output_lock, 0);
  EXPECT_EQ(search::smp_lock, 0);
}

TEST_F(SearchOutputMp, ProgressLineAndVariationAreWrittenUnderTheOutputLock) {
  std::snprintf(block_->root_move_ordinal, sizeof block_->root_move_ordinal, "2/20");
  std::snprintf(block_->root_move_text, sizeof block_->root_move_text, "Nf3");
  std::string progress, variation;
  int progress_unlocked = 0, variation_unlocked = 0;
  {
    LockWatchingOutput output;
    search::WriteProgressLine(block_, 1234);
    progress = output.text();
    progress_unlocked = output.unlocked_writes();
  }
  search::noise_exceeded = 1;
  search::PvLine line{};
  {
    LockWatchingOutput output;
    console::ShowPrincipalVariation(block_, 6, 250, 31, &line, 1);
    variation = output.text();
    variation_unlocked = output.unlocked_writes();
  }
  EXPECT_NE(progress.find("Nf3"), std::string::npos) << progress;
  EXPECT_EQ(progress_unlocked, 0) << progress;
  EXPECT_NE(variation.find("0.31"), std::string::npos) << variation;
  EXPECT_EQ(variation_unlocked, 0) << variation;
  EXPECT_EQ(search::output_lock, 0);
}

}  // namespace
