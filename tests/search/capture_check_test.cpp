// The capture search's check through its host: asked only when the block's countdown runs out, and
// an answer of stop ends the capture search at once. Without the hook (the console) nothing changes.
#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"
#include "support/search_support.h"

namespace {

// A knight can take a queen that a pawn takes back: a real capture tree below the root.
constexpr const char* kPosition = "4k3/3pq3/8/3N4/8/8/8/4K3 w - -";

struct CheckLog {
  int calls = 0;
  int answer = 0;
  int reset_to = 0;
} check_log;

int RecordingCheck(search::SearchBlock* block) {
  check_log.calls++;
  block->time_check_countdown = check_log.reset_to;
  return check_log.answer;
}

class CaptureCheck : public ::testing::Test {
 protected:
  void TearDown() override { searchsupport::RestoreHost(); }
  search::SearchBlock* Start() {
    search::SearchBlock* block = searchsupport::PrepareSearch(kPosition);
    block->ply_state[3] = block->ply_state[0];
    block->move_list_end[3] = block->move_buffer;
    block->move_list_end[4] = block->move_buffer;
    search::current_iteration = 1;
    check_log = CheckLog{};
    return block;
  }
  search::SearchHost host_ = searchsupport::recording_host;
};

TEST_F(CaptureCheck, HookIsAskedOnlyWhenTheCountdownRunsOut) {
  search::SearchBlock* block = Start();
  block->time_check_countdown = 1 << 30;
  const std::uint64_t start_nodes = block->node_count;
  const int reference = search::SearchCapturesOnly(block, -32768, 32768, board::WHITE, 3);
  const std::uint64_t reference_nodes = block->node_count - start_nodes;
  ASSERT_GT(reference_nodes, 1u) << "the position must give a capture tree";

  struct Case {
    int countdown, answer, reset_to;
    bool hooked;
    int calls;
    bool stops_at_once;
  } cases[] = {
      {1 << 30, 1, 0, true, 0, false},     // countdown far from zero: never asked
      {1, 0, 1 << 30, true, 1, false},     // runs out at the first node, restarted by the hook
      {1, 1, 1 << 30, true, 1, true},      // runs out and the host wants to stop
      {1, 1, 1 << 30, false, 0, false},    // no hook: the countdown is left to the node search
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "countdown " << c.countdown << " answer " << c.answer << " hooked " << c.hooked);
    block = Start();
    host_.capture_stop_check = c.hooked ? RecordingCheck : nullptr;
    search::search_host = &host_;
    check_log.answer = c.answer;
    check_log.reset_to = c.reset_to;
    block->time_check_countdown = c.countdown;
    const std::uint64_t before = block->node_count;
    const int value = search::SearchCapturesOnly(block, -32768, 32768, board::WHITE, 3);
    EXPECT_EQ(check_log.calls, c.calls);
    if (c.stops_at_once) {
      EXPECT_EQ(value, 0);
      EXPECT_EQ(block->node_count - before, 1u) << "no capture is tried after a stop";
    } else {
      EXPECT_EQ(value, reference);
      EXPECT_EQ(block->node_count - before, reference_nodes);
    }
  }
}

TEST_F(CaptureCheck, AStopDeepInTheTreeEndsEveryCaptureAfterIt) {
  // A hook that keeps answering stop (the countdown stays run out) prunes the rest of the tree node
  // by node and leaves the board as it found it.
  search::SearchBlock* block = Start();
  const std::uint64_t key = block->position.hash_key;
  host_.capture_stop_check = RecordingCheck;
  search::search_host = &host_;
  check_log.answer = 1;
  check_log.reset_to = 0;
  block->time_check_countdown = 2;  // runs out at the second node, one capture deep
  const std::uint64_t before = block->node_count;
  search::SearchCapturesOnly(block, -32768, 32768, board::WHITE, 3);
  const std::uint64_t nodes = block->node_count - before;
  EXPECT_EQ(check_log.calls, static_cast<int>(nodes) - 1) << "every node after the stop asks and ends at once";
  EXPECT_GE(nodes, 2u);
  EXPECT_EQ(block->position.hash_key, key) << "the captures that led there are taken back";
}

}  // namespace
