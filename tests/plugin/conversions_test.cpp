// The plug-in's conversions and sizing as tables of cases, and the game position taken from the
// host's board.
#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"
#include "plugin/plugin.h"
#include "search/search.h"
#include "support/search_support.h"

namespace {

TEST(PluginConversions, Moves) {
  struct Case {
    board::Move move;
    plugin::HostMove host;
  } cases[] = {
      {board::MakeMove(12, 28, board::PAWN), {33, 35, 0, 0}},                                  // e2e4
      {board::MakeMove(48, 56, board::PAWN, 0, board::KNIGHT), {6, 7, 0, 3}},                  // a7a8=N
      {board::MakeMove(55, 63, board::PAWN, 0, board::QUEEN), {62, 63, 0, 2}},                 // h7h8=Q
      {board::MakeMove(49, 56, board::PAWN, board::ROOK, board::ROOK), {14, 7, 0, 5}},         // bxa8=R
      {board::MakeMove(52, 60, board::PAWN, 0, board::BISHOP), {38, 39, 0, 4}},                // e8=B
      {board::WHITE_CASTLE_SHORT, {32, 48, 0, 0}},                                             // e1g1
  };
  for (const Case& c : cases) {
    plugin::HostMove out{9, 9, 9, 9};
    plugin::ConvertMoveToHost(c.move, &out);
    EXPECT_EQ(out.from, c.host.from);
    EXPECT_EQ(out.to, c.host.to);
    EXPECT_EQ(out.zero, 0);
    EXPECT_EQ(out.promote, c.host.promote);
  }
  for (int sq = 0; sq < 64; sq++) EXPECT_EQ(plugin::HostToEngineSquare(plugin::EngineToHostSquare(sq)), sq);
  EXPECT_EQ(plugin::HostToEngineSquare(1), 8);  // a2
  EXPECT_EQ(plugin::HostToEngineSquare(8), 1);  // b1
}

TEST(PluginConversions, Pieces) {
  const int expected[16] = {0, 3, 7, 2, 5, 6, 1, 0, 0, -3, -7, -2, -5, -6, -1, 0};
  for (int i = 0; i < 16; i++) EXPECT_EQ(plugin::host_to_engine_piece[i], expected[i]) << i;
}

TEST(PluginConversions, Scores) {
  struct Case {
    int score, draw_score, value, kind;
  } cases[] = {
      {25, 0, 25, 1},       {0, 0, 0, 1},        {10, 10, 0, 1},       {-10, 10, -10, 1},
      {32766, 0, 1, 2},     {32765, 0, 1, 2},    {32764, 0, 2, 2},     {32767, 0, 0, 2},
      {-32766, 0, -1, 2},   {32000, 0, 384, 2},  {31999, 0, 31999, 1}, {-31999, 0, -31999, 1},
      {32769, 0, 0, 2},     {-32769, 0, 0, 2},
  };
  const int saved = search::draw_score;
  for (const Case& c : cases) {
    search::draw_score = c.draw_score;
    int value = 99, kind = 99;
    plugin::ConvertScoreToHost(c.score, &value, &kind);
    EXPECT_EQ(value, c.value) << c.score;
    EXPECT_EQ(kind, c.kind) << c.score;
  }
  search::draw_score = saved;
}

TEST(PluginConversions, TimeControl) {
  struct Case {
    int seconds, increment, moves_to_go, mode, depth;
    int clock, target, limit, depth_limit;
  } cases[] = {
      {40, 0, 32767, 0, 0, 3900, 111, 666, 0},
      {40, 2, 32767, 0, 0, 3900, 330, 1950, 0},
      {5, 10, 32767, 0, 0, 400, 500, 200, 0},
      {100, 0, 20, 0, 0, 9900, 495, 2970, 0},
      {100, 0, 0, 0, 0, 9900, 9900, 4950, 0},  // no moves to go: the whole clock, held by the limit
      {0, 0, 32767, 0, 0, 50, 1, 6, 0},
      {25, 1, 32767, 0, 0, 2400, 100, 1200, 0},  // below 30 s: the increment alone
      {60, 0, 32767, 2, 9, 5900, 1 << 30, 1 << 30, 9},
      {60, 0, 32767, 3, 4, 5900, 1 << 30, 1 << 30, 4},
      {60, 0, 32767, 2, 0, 5900, 1 << 30, 1 << 30, 1},   // depth 0: the smallest search, not an endless one
      {60, 0, 32767, 3, -7, 5900, 1 << 30, 1 << 30, 1},
      {2000000000, 2000000000, 32767, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0},  // no wrap in 64 bits
      // A count of moves below zero says nothing: the budget without one. No budget is below 1.
      {10, 0, -3, 0, 0, 900, 25, 150, 0},
      {10, 0, -32768, 0, 0, 900, 25, 150, 0},
      {10, 2, -1, 0, 0, 900, 100, 450, 0},
      {10, -5, 32767, 0, 0, 900, 1, 450, 0},
      {0, -100, 40, 0, 0, 50, 1, 6, 0},
      {-2000000000, -2000000000, 32767, 0, 0, 50, 1, 25, 0},
  };
  for (const Case& c : cases) {
    plugin::HostSearchRequest r{};
    r.seconds = c.seconds;
    r.increment = c.increment;
    r.moves_to_go = static_cast<std::int16_t>(c.moves_to_go);
    r.mode = static_cast<std::int16_t>(c.mode);
    r.depth = static_cast<std::int16_t>(c.depth);
    plugin::SetTimeControl(&r);
    EXPECT_EQ(search::engine_clock_cs, c.clock) << c.seconds;
    EXPECT_EQ(search::search_target_cs, c.target) << c.seconds;
    EXPECT_EQ(search::search_hard_limit_cs, c.limit) << c.seconds;
    EXPECT_EQ(search::depth_limit, c.depth_limit) << c.seconds;
  }
  search::depth_limit = 0;
}

TEST(PluginSizing, TablesForSeveralGrants) {
  struct Case {
    std::uint32_t kb;
    std::uint64_t buckets;
    int trans_log2;
    std::uint64_t pawns;
    int pawn_log2, report_kb;
  } cases[] = {
      {65536, 786432, 19, 786432, 19, 55296},
      {100, 12288, 13, 12288, 13, 864},
      {1024, 12288, 13, 12288, 13, 864},      // 1048576 / 156 = 6721 -> 4096
      {4096, 49152, 15, 49152, 15, 3456},
      {8192, 98304, 16, 98304, 16, 6912},
      {1, 12288, 13, 12288, 13, 864},         // wraps, then lowered
  };
  for (const Case& c : cases) {
    const plugin::TableSizes s = plugin::ComputeTableSizes(c.kb);
    EXPECT_EQ(s.trans_buckets, c.buckets) << c.kb;
    EXPECT_EQ(s.trans_log2, c.trans_log2) << c.kb;
    EXPECT_EQ(s.pawn_entries, c.pawns) << c.kb;
    EXPECT_EQ(s.pawn_log2, c.pawn_log2) << c.kb;
    EXPECT_EQ(s.report_kb, c.report_kb) << c.kb;
  }
}

class PluginPosition : public ::testing::Test {
 protected:
  void SetUp() override { block_ = searchsupport::PrepareSearch("8/8/8/8/8/8/8/K6k w - - 0 1"); }
  void TearDown() override { searchsupport::RestoreHost(); }
  // Host board: kings on e1/e8 plus the given pieces (host square, host code).
  static void Board(std::uint8_t b[64], std::initializer_list<std::pair<int, int>> pieces) {
    for (int i = 0; i < 64; i++) b[i] = 0;
    b[4 * 8 + 0] = 1;  // white king e1
    b[4 * 8 + 7] = 9;  // black king e8
    for (auto [sq, code] : pieces) b[sq] = static_cast<std::uint8_t>(code);
  }
  search::SearchBlock* block_ = nullptr;
};

TEST_F(PluginPosition, CastlingNeedsKingAndRook) {
  std::uint8_t b[64];
  Board(b, {{7 * 8 + 0, 5}, {0 * 8 + 0, 5}, {0 * 8 + 7, 13}});  // rooks h1, a1, a8
  ASSERT_EQ(plugin::SetPositionFromHost(b, 0, 15, 0), 1);
  EXPECT_EQ(block_->ply_state[0].castle_white, 3);
  EXPECT_EQ(block_->ply_state[0].castle_black, 2) << "no rook on h8: no king-side right";
  Board(b, {{0 * 8 + 0, 5}});
  ASSERT_EQ(plugin::SetPositionFromHost(b, 0, 2, 0), 1);
  EXPECT_EQ(block_->ply_state[0].castle_white, 0) << "bit 2 without a rook on h1";
  EXPECT_EQ(board::wtm, 1);
  EXPECT_EQ(block_->repetition_count, 0);
  EXPECT_EQ(block_->repetition_keys[0], block_->position.hash_key);
}

TEST_F(PluginPosition, EnPassantOnlyBehindAPawn) {
  std::uint8_t b[64];
  Board(b, {{4 * 8 + 4, 14}, {3 * 8 + 4, 6}});  // black pawn e5, white pawn d5
  ASSERT_EQ(plugin::SetPositionFromHost(b, 0, 0, 5), 1);
  EXPECT_EQ(block_->ply_state[0].ep_square, board::MakeSquare(4, 5));  // e6
  Board(b, {{3 * 8 + 4, 6}});
  ASSERT_EQ(plugin::SetPositionFromHost(b, 0, 0, 5), 1);
  EXPECT_EQ(block_->ply_state[0].ep_square, 0);
  Board(b, {{4 * 8 + 3, 6}});  // white pawn e4, black to move
  ASSERT_EQ(plugin::SetPositionFromHost(b, 1, 0, 5), 1);
  EXPECT_EQ(board::wtm, 0);
  EXPECT_EQ(block_->ply_state[0].ep_square, board::MakeSquare(4, 2));  // e3
}

TEST_F(PluginPosition, UnplayableBoardsAreRefused) {
  std::uint8_t b[64];
  Board(b, {{4 * 8 + 6, 9}});  // a second black king
  EXPECT_EQ(plugin::SetPositionFromHost(b, 0, 0, 0), 0);
  Board(b, {{2 * 8 + 0, 6}});  // white pawn on c1
  EXPECT_EQ(plugin::SetPositionFromHost(b, 0, 0, 0), 0);
  Board(b, {{4 * 8 + 5, 5}});  // white rook e6 checks the black king, White to move
  EXPECT_EQ(plugin::SetPositionFromHost(b, 0, 0, 0), 0);
  // The counts the console's set-up refuses: no game reaches these boards, and the engine's move
  // lists and tables are not made for them.
  // Black is to move, so that the side that has just moved is never in check.
  std::vector<std::pair<int, int>> queens;  // 30 white queens
  for (int sq = 0; sq < 64 && queens.size() < 30; sq++)
    if (sq / 8 != 4) queens.push_back({sq, 2});
  std::vector<std::pair<int, int>> minors;  // 16 knights and 15 bishops for White
  for (int sq = 0; sq < 64 && minors.size() < 31; sq++)
    if (sq / 8 != 4) minors.push_back({sq, minors.size() < 16 ? 3 : 4});
  std::vector<std::pair<int, int>> pawns;  // nine white pawns
  for (int file = 0; file < 8; file++) pawns.push_back({file * 8 + 1, 6});
  pawns.push_back({0 * 8 + 2, 6});
  for (const auto* pieces : {&queens, &minors, &pawns}) {
    Board(b, {});
    for (auto [sq, code] : *pieces) b[sq] = static_cast<std::uint8_t>(code);
    EXPECT_EQ(plugin::SetPositionFromHost(b, 1, 0, 0), 0) << pieces->size() << " men";
  }
  // Eight pawns and sixteen men a side are a game's own.
  pawns.pop_back();
  Board(b, {});
  for (auto [sq, code] : pawns) b[sq] = static_cast<std::uint8_t>(code);
  EXPECT_EQ(plugin::SetPositionFromHost(b, 1, 0, 0), 1);
}

}  // namespace
