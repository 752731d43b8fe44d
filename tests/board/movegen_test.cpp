/*
 * Pins what the capture, quiet and evasion generators emit, and when a piece counts as pinned.
 * Captures, Quiets and Evasions each set up a FEN, run one generator into a local list and turn
 * the result into short texts, so a failure prints readable moves. The start position and
 * promotion tests compare exact order, while the evasion test sorts both lists first. The
 * generators take the side as an argument, which has to agree with the side in the FEN.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/board_support.h"

using namespace board;

namespace {

// Writes from square, to square, promotion letter in lower case, then x and the captured piece in
// upper case. For example b7a8qxR is a pawn going from b7 to a8, becoming a queen and taking a
// rook. The piece code indexes the letter string directly, so the blanks keep the letters at their
// codes.
std::string Coord(Move m) {
  std::string s;
  s += static_cast<char>('a' + FileOf(From(m)));
  s += static_cast<char>('1' + RankOf(From(m)));
  s += static_cast<char>('a' + FileOf(To(m)));
  s += static_cast<char>('1' + RankOf(To(m)));
  if (Promote(m)) s += " pnk brq"[Promote(m)];
  if (Captured(m)) {
    s += 'x';
    s += " PNK BRQ"[Captured(m)];
  }
  return s;
}

// The range is half open: end is the pointer the generator returns, one past the last move, so an
// empty result has end equal to begin.
std::vector<std::string> Texts(Move* begin, Move* end) {
  std::vector<std::string> out;
  for (Move* m = begin; m < end; ++m) out.push_back(Coord(*m));
  return out;
}

std::vector<std::string> Captures(const std::string& fen, int side) {
  search::SearchBlock* b = testsupport::SetFen(fen);
  Move list[256];
  return Texts(list, GenerateCaptureMoves(b, 0, side, list));
}
std::vector<std::string> Quiets(const std::string& fen, int side) {
  search::SearchBlock* b = testsupport::SetFen(fen);
  Move list[256];
  // This generator takes the list first, unlike the other two.
  return Texts(list, GenerateQuietMoves(list, b, 0, side));
}
std::vector<std::string> Evasions(const std::string& fen, int side) {
  search::SearchBlock* b = testsupport::SetFen(fen);
  Move list[256];
  return Texts(list, GenerateEvasionMoves(b, 0, side, list));
}

using V = std::vector<std::string>;

}  // namespace

TEST(MoveGeneration, StartPositionEmissionOrder) {
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
  EXPECT_TRUE(Captures(start + " w KQkq -", WHITE).empty());
  // Vector equality pins the order too: knights, then double steps, then single steps. White's
  // pawns run from the h-file to the a-file and Black's from a to h.
  EXPECT_EQ(Quiets(start + " w KQkq -", WHITE),
            (V{"g1h3", "g1f3", "b1c3", "b1a3", "h2h4", "g2g4", "f2f4", "e2e4", "d2d4", "c2c4", "b2b4", "a2a4",
               "h2h3", "g2g3", "f2f3", "e2e3", "d2d3", "c2c3", "b2b3", "a2a3"}));
  EXPECT_EQ(Quiets(start + " b KQkq -", BLACK),
            (V{"b8a6", "b8c6", "g8f6", "g8h6", "a7a5", "b7b5", "c7c5", "d7d5", "e7e5", "f7f5", "g7g5", "h7h5",
               "a7a6", "b7b6", "c7c6", "d7d6", "e7e6", "f7f6", "g7g6", "h7h6"}));
}

TEST(MoveGeneration, PromotionsAreSplitBetweenTheGenerators) {
  const std::string fen = "r3k3/1P6/8/8/8/8/8/4K3 w - -";
  // The capture generator also yields the quiet queen promotion b7b8q. The quiet generator yields
  // the rook, bishop and knight promotions, even those that capture, so a caller needs both lists
  // to see all eight moves.
  EXPECT_EQ(Captures(fen, WHITE), (V{"b7b8q", "b7a8qxR"}));
  V quiets = Quiets(fen, WHITE);
  V promotions;
  for (auto& q : quiets)
    if (q.rfind("b7", 0) == 0) promotions.push_back(q);
  EXPECT_EQ(promotions, (V{"b7b8r", "b7b8b", "b7b8n", "b7a8rxR", "b7a8bxR", "b7a8nxR"}));
}

TEST(MoveGeneration, CastlingNeedsEmptyAndUnattackedSquares) {
  struct Case { const char* fen; int side; V castles; };
  // Short castling is expected before long, as the lists are compared in order. In the fourth case
  // the knight on g1 blocks the short side and the one on b1 the long side, although the king
  // never crosses b1.
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", WHITE, {"e1g1", "e1c1"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", BLACK, {"e8g8", "e8c8"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", WHITE, {"e1g1"}},
      {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQ -", WHITE, {}},
      {"r3k2r/8/8/8/8/5r2/8/R3K2R w KQ -", WHITE, {"e1c1"}},   // f1 attacked
      {"r3k2r/8/8/8/8/3r4/8/R3K2R w KQ -", WHITE, {"e1g1"}},   // d1 attacked
      {"r3k2r/8/8/8/8/1r6/8/R3K2R w KQ -", WHITE, {"e1g1", "e1c1"}},  // b1 may be attacked
      {"r3k2r/8/8/8/8/4r3/8/R3K2R w KQ -", WHITE, {}},         // in check
  };
  for (const Case& c : cases) {
    V castles;
    for (auto& q : Quiets(c.fen, c.side))
      if (q == "e1g1" || q == "e1c1" || q == "e8g8" || q == "e8c8") castles.push_back(q);
    EXPECT_EQ(castles, c.castles) << c.fen;
  }
}

TEST(MoveGeneration, EvasionCases) {
  struct Case { const char* fen; int side; V expected; };
  const Case cases[] = {
      // Double check (rook e8, knight f3): only king moves.
      {"4r2k/8/8/8/8/5n2/8/R3K3 w - -", WHITE, {"e1f2", "e1f1", "e1d1"}},
      // Checked along the first rank: the king may not step to f1 behind itself.
      {"7k/8/8/8/8/8/5PP1/r3K3 w - -", WHITE, {"e1e2", "e1d2"}},
      // En passant removes the checking pawn.
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3", BLACK,
       {"c5b4", "c5c4", "c5d4xP", "c5b5", "c5d5", "c5b6", "c5c6", "c5d6", "e4d3xP"}},
  };
  for (const Case& c : cases) {
    V got = Evasions(c.fen, c.side);
    V want = c.expected;
    // Only the set of evasions matters here, so both sides are sorted before comparing.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.fen;
  }
}

// A piece is pinned only if it stands alone between its king and an enemy slider that moves along
// that line. Each negative case breaks one of these conditions.
TEST(MoveGeneration, PinnedPiecesAreDetected) {
  search::SearchBlock* b = testsupport::SetFen("4k3/4r3/8/b7/8/2N5/3B4/4K3 w - -");
  EXPECT_FALSE(IsPinnedToKing(C3, b, WHITE));  // the bishop on d2 stands between it and the king
  EXPECT_FALSE(IsPinnedToKing(D2, b, WHITE));  // the knight on c3 stands between it and the bishop
  b = testsupport::SetFen("4k3/4r3/8/b7/8/8/3B4/4K3 w - -");
  EXPECT_TRUE(IsPinnedToKing(D2, b, WHITE));
  b = testsupport::SetFen("4k3/4r3/8/8/8/8/4B3/4K3 w - -");
  EXPECT_TRUE(IsPinnedToKing(E2, b, WHITE));
  b = testsupport::SetFen("4k3/4b3/8/8/8/8/4B3/4K3 w - -");
  EXPECT_FALSE(IsPinnedToKing(E2, b, WHITE));  // a bishop does not pin along a file
  b = testsupport::SetFen("4k3/4r3/8/8/4N3/8/4B3/4K3 w - -");
  EXPECT_FALSE(IsPinnedToKing(E2, b, WHITE));  // two pieces in between
}
