// The search's console output as golden text: iteration lines, fail-high and fail-low marks, the
// statistics lines and the xboard thinking line of a fixed-depth search on a frozen clock; and the
// report texts by type and level.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "output/output.h"
#include "console/report.h"
#include "search/search.h"
#include "support/board_support.h"
#include "support/search_support.h"

namespace {

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    searchsupport::PrepareSearch("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
    search::search_host = &console::console_search_host;
    search::noise_level = 0;
    output::display_mask = 0xcff & ~0x20u;  // no progress lines
    eval::move_number = 4;
  }
  void TearDown() override {
    console::post_mode = 0;
    console::kibitz_level = 0;
    console::ics_mode = 0;
    console::xboard_mode = 0;
    search::analyze_mode = 0;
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
  output::display_mask = 0xcff & ~0x20u;  // no progress lines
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

// Under the noise level the lines are kept back, but not a mate found, and not in analysis.
TEST_F(Report, AMateAndEveryAnalysisLineAreShownUnderTheNoiseLevel) {
  const auto prepare = [](const char* fen) {
    searchsupport::PrepareSearch(fen);
    search::search_host = &console::console_search_host;
    output::display_mask = 0xcff & ~0x20u;
    search::noise_level = 1000000000;
  };
  // Lines such as "                3->   0.00   0.09   4. Nc3 ..." that end an iteration.
  const auto iteration_lines = [](const std::string& out) {
    int n = 0;
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(start, end - start);
      const std::size_t mark = line.find("-> ");
      if (mark != std::string::npos && mark > 0 && std::isdigit(static_cast<unsigned char>(line[mark - 1]))) n++;
      start = end + 1;
    }
    return n;
  };
  const char* const quiet = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
  prepare(quiet);
  EXPECT_EQ(iteration_lines(Capture(3)), 0);
  prepare(quiet);
  search::analyze_mode = 1;
  EXPECT_EQ(iteration_lines(Capture(3)), 3);
  search::analyze_mode = 0;

  // Only the lines with a mate score come out.
  prepare("k7/8/2K5/8/8/8/8/7R w - -");
  const std::string out = Capture(4);
  EXPECT_EQ(iteration_lines(out), 2) << out;
  EXPECT_NE(out.find("Mat02   1. Kb6 Kb8 2. Rh8#\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Rh7"), std::string::npos) << out;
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
  // Under the xboard protocol the score is the engine's own, from the side to move at the root.
  console::xboard_mode = 1;
  testing::internal::CaptureStdout();
  console::EmitSearchReport(5, board::BLACK, 7, 25, 9000, 0, 0, 10, "e4 e5");
  console::EmitSearchReport(6, board::WHITE, 7, -40, 9000, 0, 0, 10, "e4 e5");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\t 7     25      10   9000 e4 e5\n\t 7    -40      10   9000 e4 e5\n");
  console::xboard_mode = 0;
  // Nothing is said while puzzling over a move to ponder.
  search::is_puzzling = 1;
  testing::internal::CaptureStdout();
  console::EmitSearchReport(5, board::WHITE, 7, 25, 9000, 0, 0, 10, "e4 e5");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  search::is_puzzling = 0;
}

// Under the xboard protocol a mate goes on the thinking line as 100000 + N (mate in N moves) or
// -100000 - N (mated in N), which interfaces show as #N; the console keeps the plain numbers.
TEST_F(Report, MateScoresOnTheXboardThinkingLineTakeTheProtocolForm) {
  struct Case {
    int value, wtm, xboard;
    const char* expected;
  };
  const Case cases[] = {
      {32766, 1, 1, "\t 7  100001      10   9000 Rd8#\n"},   // mate in 1
      {32766, 0, 1, "\t 7  100001      10   9000 Rd8#\n"},   // the engine's side, whatever its colour
      {32764, 1, 1, "\t 7  100002      10   9000 Rd8#\n"},   // mate in 2
      {32469, 1, 1, "\t 7  100149      10   9000 Rd8#\n"},   // the longest mate the scores hold
      {-32765, 1, 1, "\t 7  -100001      10   9000 Rd8#\n"},  // mated in 1
      {-32763, 0, 1, "\t 7  -100002      10   9000 Rd8#\n"},  // mated in 2
      {32468, 1, 1, "\t 7  32468      10   9000 Rd8#\n"},   // the largest score that is no mate
      {-32468, 1, 1, "\t 7  -32468      10   9000 Rd8#\n"},
      {-40, 1, 1, "\t 7    -40      10   9000 Rd8#\n"},
      {32766, 1, 0, "\t 7  32766      10   9000 Rd8#\n"},   // the console: White's view, as it was
      {32766, 0, 0, "\t 7  -32766      10   9000 Rd8#\n"},
  };
  console::post_mode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    console::xboard_mode = c.xboard;
    testing::internal::CaptureStdout();
    console::EmitSearchReport(5, c.wtm, 7, c.value, 9000, 0, 0, 10, "Rd8#");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
  }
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
  output::display_mask &= ~0x40u;
  EXPECT_STREQ(console::FormatVariationText(block, board::WHITE, &line), " Nc3");
  EXPECT_EQ(std::memcmp(&before, &block->position, sizeof before), 0);
}

// The line of moves given by their SAN texts from the game position, as a variation.
search::PvLine LineOf(search::SearchBlock* block, int wtm, const std::vector<std::string>& moves) {
  search::PvLine line{};
  int side = wtm, ply = 1;
  block->ply_state[1] = block->ply_state[0];
  for (const std::string& text : moves) {
    board::Move list[search::MOVES_PER_PLY];
    const int n = testsupport::LegalMoves(block, ply, side, list);
    board::Move found = 0;
    for (int i = 0; i < n; i++)
      if (text == board::FormatMoveSan(block, list[i], ply, side)) found = list[i];
    EXPECT_NE(found, 0u) << text;
    if (!found) break;
    line.moves[ply] = found;
    line.pathl = static_cast<std::uint8_t>(ply);
    board::ApplyMove(found, block, ply, side);
    side ^= 1;
    ply++;
  }
  for (int p = line.pathl; p >= 1; p--) {
    side ^= 1;
    board::RetractMove(line.moves[p], block, p, side);
  }
  return line;
}

TEST_F(Report, ALongVariationWrapsAtTheFirstBlankFromItsThirtyFifthCharacter) {
  // Continuation lines start in the variation column (36 blanks). The second piece of the first
  // case is exactly 34 characters long: the blank at its 35th character is the cut.
  const std::string column(36, ' ');
  struct Case {
    const char* fen;
    int wtm, move_number, kind, end_kind;
    std::uint32_t mask;
    std::vector<std::string> moves;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", board::WHITE, 1, 5, 0, 0x40 | 0x04,
       {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7", "Re1", "b5", "Bb3", "d6", "c3", "O-O", "h3"},
       {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4", "Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6", "8. c3 O-O 9. h3"}},
      // Without move numbers; a line that ended at a table hit carries its mark, here in the last piece.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", board::WHITE, 1, 6, 1, 0x02,
       {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7", "Re1", "b5", "Bb3", "d6", "c3", "O-O", "h3"},
       {"e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7", "Re1 b5 Bb3 d6 c3 O-O h3 <HT>"}},
      // Black first at move 23: the cut falls right after a move number.
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -", board::BLACK, 23, 5, 0, 0x40 | 0x04,
       {"e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7"},
       {"23. ... e5 24. Nf3 Nc6 25. Bb5 a6 26.", "Ba4 Nf6 27. O-O Be7"}},
      // Longer than 34 characters but without a blank from the 35th on: printed whole.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", board::WHITE, 1, 5, 0, 0x04,
       {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7"},
       {"e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces[0]);
    search::SearchBlock* block = searchsupport::PrepareSearch(c.fen);
    search::search_host = &console::console_search_host;
    search::PvLine line = LineOf(block, c.wtm, c.moves);
    line.path_end_kind = static_cast<std::uint8_t>(c.end_kind);
    const board::BoardState before = block->position;
    // A search's lines are numbered from its root, whose number the search takes when it starts.
    search::root_move_number = c.move_number;
    output::display_mask = c.mask;
    search::current_iteration = 9;
    search::noise_level = 0;
    block->node_count = 1;
    std::string expected = std::string(15, ' ') + (c.kind == 5 ? " 9-> " : " 9   ") + "  0.00" +
                           output::FormatScoreFixed(c.wtm, 12) + "   ";
    for (std::size_t i = 0; i < c.pieces.size(); i++) expected += (i ? column : "") + c.pieces[i] + "\n";
    testing::internal::CaptureStdout();
    console::ShowPrincipalVariation(block, c.kind, 0, 12, &line, c.wtm);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_TRUE(testsupport::SamePosition(block->position, before));
  }
  // The score text of the White cases, as the iteration lines show it.
  EXPECT_STREQ(output::FormatScoreFixed(board::WHITE, 12), "   0.12");
}

}  // namespace
