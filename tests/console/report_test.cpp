// The search's console output as golden text: iteration lines, fail-high and fail-low marks, the
// statistics lines and the xboard thinking line of a fixed-depth search on a frozen clock; and the
// report texts by type and level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "console/output.h"
#include "console/report.h"
#include "search/search.h"
#include "support/search_support.h"

namespace {

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    searchsupport::PrepareSearch("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
    search::search_host = &console::console_search_host;
    search::noise_level = 0;
    console::display_mask = 0xcff & ~0x20u;  // no progress lines
    eval::move_number = 4;
  }
  void TearDown() override {
    console::post_mode = 0;
    console::kibitz_level = 0;
    console::ics_mode = 0;
    searchsupport::RestoreHost();
  }
  std::string Capture(int depth) {
    testing::internal::CaptureStdout();
    searchsupport::SearchToDepth(board::WHITE, depth);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(Report, FixedDepthSearchPrintsItsLinesAndStatistics) {
  console::post_mode = 1;
  EXPECT_EQ(Capture(3), R"(              time surplus   0.00  time limit 30.00 (3:30)
              depth   time  score   variation (1)
                1     0.00   0.12   4. Nc3
	 1     12       0    103  4. Nc3
                1->   0.00   0.12   4. Nc3
	 1     12       0    138  4. Nc3
                2     0.00  -0.14   4. Nc3 Bc5
	 2    -14       0    191  4. Nc3 Bc5
                2->   0.00  -0.14   4. Nc3 Bc5
	 2    -14       0    383  4. Nc3 Bc5
                3     0.00   0.09   4. Nc3 Bb4 5. O-O Bxc3 6. dxc3 Nxe4
	 3      9       0    566  4. Nc3 Bb4 5. O-O Bxc3 6. dxc3 Nxe4
                3->   0.00   0.09   4. Nc3 Bb4 5. O-O Bxc3 6. dxc3 Nxe4
	 3      9       0   1167  4. Nc3 Bb4 5. O-O Bxc3 6. dxc3 Nxe4
              time=0.00  cpu=100%  mat=0  n=1167  fh=76%  nps=10K
              ext-> chk=16 cap=2 pp=0 1rep=0 mate=0
              predicted=0  nodes=1167  evals=602  50move=0
              endgame tablebase-> probes=0  hits=0
)");
  EXPECT_TRUE(searchsupport::LineIsLegal(search::block_table[0], board::WHITE));
}

TEST_F(Report, FailHighAndFailLowMarks) {
  // A carried-over window far below the real score fails high; far above, it fails low.
  search::previous_search_pv.path_iteration = 2;
  search::last_search_value = -400;
  EXPECT_EQ(Capture(3), R"(              time surplus   0.00  time limit 30.00 (3:30)
              depth   time  score   variation (3)
                3     0.00     +1   4. Nc3!!
                3     0.00     +3   4. Nc3!!
                3     0.00     +M   4. Nc3!!
                3     0.00   0.09   4. Nc3 Bb4 5. O-O Bxc3 6. dxc3 Nxe4
                3->   0.00   0.09   4. Nc3 Bb4 5. O-O Bxc3 6. dxc3 Nxe4
              time=0.00  cpu=100%  mat=0  n=1557  fh=84%  nps=10K
              ext-> chk=20 cap=2 pp=0 1rep=0 mate=0
              predicted=0  nodes=1557  evals=769  50move=0
              endgame tablebase-> probes=0  hits=0
)");
  searchsupport::PrepareSearch("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  search::search_host = &console::console_search_host;
  search::noise_level = 0;
  console::display_mask = 0xcff & ~0x20u;  // no progress lines
  eval::move_number = 4;
  search::previous_search_pv.path_iteration = 2;
  search::last_search_value = 400;
  EXPECT_EQ(Capture(3), R"(              time surplus   0.00  time limit 30.00 (3:30)
              depth   time  score   variation (3)
                3     0.00     -1   4. Nc3
                3     0.00   0.09   4. Nc3 Bb4 5. O-O Bxc3 6. dxc3 Nxe4
                3->   0.00   0.09   4. Nc3 Bb4 5. O-O Bxc3 6. dxc3 Nxe4
              time=0.00  cpu=100%  mat=0  n=1322  fh=82%  nps=10K
              ext-> chk=20 cap=2 pp=0 1rep=0 mate=0
              predicted=0  nodes=1322  evals=707  50move=0
              endgame tablebase-> probes=0  hits=0
)");
}

TEST_F(Report, ReportTypesByLevelAndPrefix) {
  struct Case {
    int level, channel, ics, type, flag, wtm;
    std::uint64_t nodes;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, 0, 5, 0, 1, 9000, ""},
      {5, 0, 0, 5, 0, 1, 9000, "kibitz d7-> 90K/s 0.10 +0.25 e4 e5 \n"},
      {5, 0, 0, 5, 0, 1, 4000, ""},
      {6, 0, 0, 6, -1, 0, 9000, "kibitz d7+ 90K/s 0.10 <(-0.25) e4 e5 <re-searching>\n"},
      {6 + 16, 0, 0, 6, 0, 1, 9000, "whisper d7+ 90K/s 0.10 +0.25 e4 e5\n"},
      {4, 0, 1, 4, 0, 1, 0, "*kibitz e4 e5\n"},
      {3, 12, 0, 3, 0, 1, 9000, "tell 12 e4 e5\n"},
      {2, 0, 0, 1, 0, 1, 0, "kibitz mate in 25 moves.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    console::kibitz_level = c.level;
    console::channel = c.channel;
    console::ics_mode = c.ics;
    testing::internal::CaptureStdout();
    console::EmitSearchReport(c.type, c.wtm, 7, c.type == 1 ? 25 : 25, c.nodes, c.flag, 0, 10, "e4 e5");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
  }
  console::channel = 0;
  // The thinking line follows every report from type 2 on, White's view, without "book" text.
  console::kibitz_level = 0;
  console::post_mode = 1;
  testing::internal::CaptureStdout();
  console::EmitSearchReport(5, board::BLACK, 7, 25, 9000, 0, 0, 10, "e4 e5");
  console::EmitSearchReport(4, board::WHITE, 0, 0, 0, 0, 0, 0, "book move e4");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\t 7    -25      10   9000 e4 e5\n\t 0      0       0      0 e4\n");
  // Nothing is said while puzzling over a move to ponder.
  search::is_puzzling = 1;
  testing::internal::CaptureStdout();
  console::EmitSearchReport(5, board::WHITE, 7, 25, 9000, 0, 0, 10, "e4 e5");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  search::is_puzzling = 0;
}

TEST_F(Report, VariationTextNumbersMovesAndLeavesTheBlockUnchanged) {
  search::SearchBlock* block = search::block_table[0];
  const board::BoardState before = block->position;
  search::PvLine line{};
  line.moves[1] = searchsupport::FindMove(block, board::WHITE, "Nc3");
  board::ApplyMove(line.moves[1], block, 1, board::WHITE);
  board::Move reply[search::MOVES_PER_PLY];
  (void)reply;
  board::RetractMove(line.moves[1], block, 1, board::WHITE);
  line.pathl = 1;
  eval::move_number = 23;
  EXPECT_STREQ(console::FormatVariationText(block, board::WHITE, &line), " 23. Nc3");
  console::display_mask &= ~0x40u;
  EXPECT_STREQ(console::FormatVariationText(block, board::WHITE, &line), " Nc3");
  EXPECT_EQ(std::memcmp(&before, &block->position, sizeof before), 0);
}

}  // namespace
