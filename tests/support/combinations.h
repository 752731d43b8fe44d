// Well-known combinations and mating patterns, each with its one solving first move, for the search
// tests and the search benchmark. Every mate was confirmed (distance and the uniqueness of the first
// move) by the exhaustive prover of tests/support/mate_prover; every material win by a search four or
// more plies deeper than the table's depth with the solution excluded, which left the side to move at
// least two pawns worse. Several patterns appear a second time with the colours exchanged (the board
// mirrored top to bottom), so that both sides are tested.
#pragma once

namespace combinations {

struct Combination {
  const char* motif;
  const char* fen;
  const char* best;  // SAN of the only solving first move
  int depth;         // iterations that solve it
  int mate;          // mate in this many moves; 0 for a material win
};

inline constexpr Combination kTable[] = {
    // Mates.
    {"smothered mate: queen sacrifice on g8, knight mates on f7", "5r1k/6pp/7N/3Q4/8/8/6PP/6K1 w - -", "Qg8+", 3, 2},
    {"smothered mate after the knight's checks (Philidor's legacy)", "4r2k/6pp/8/6N1/8/1Q6/6PP/6K1 w - -", "Nf7+", 5, 4},
    {"Philidor's legacy, Black", "6k1/6pp/1q6/8/6n1/8/6PP/4R2K b - -", "Nf2+", 5, 4},
    {"opera game finish: Qb8+ Nxb8 Rd8#", "4kb1r/p2n1ppp/4q3/4p1B1/4P3/1Q6/PPP2PPP/2KR4 w k -", "Qb8+", 3, 2},
    {"Legal's mate", "rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq -", "Bxf7+", 3, 2},
    {"Legal's mate, Black", "r1bBk2r/pppp1ppp/2n5/2b1p3/4n3/3P2P1/PPP2P1P/RN1QKBNR b KQkq -", "Bxf2+", 3, 2},
    {"Boden's mate", "2kr4/pp1n4/2n5/8/4QB2/8/5PPP/5BK1 w - -", "Qxc6+", 3, 2},
    {"Boden's mate, Black: Qxc3+ bxc3 Ba3#", "5bk1/5ppp/8/4qb2/8/2N5/PP1N4/2KR4 b - -", "Qxc3+", 3, 2},
    {"Anastasia's mate", "5r1k/4Nppp/8/7Q/8/3R4/6PP/6K1 w - -", "Qxh7+", 3, 2},
    {"Anastasia's mate, Black", "6k1/6pp/3r4/8/7q/8/4nPPP/5R1K b - -", "Qxh2+", 3, 2},
    {"Arabian mate", "7k/1R6/5N2/8/8/8/8/6K1 w - -", "Rh7#", 1, 1},
    {"epaulette mate", "3rkr2/8/8/8/8/1Q6/8/4K3 w - -", "Qe6#", 1, 1},
    {"Damiano's mate", "5rk1/8/6P1/7Q/8/8/8/6K1 w - -", "Qh7#", 1, 1},
    {"Morphy's mate", "7k/7p/8/8/8/8/3B4/6RK w - -", "Bc3#", 1, 1},
    {"back rank: the defending rook is deflected", "2r1r1k1/5ppp/8/8/8/8/4QPPP/4R1K1 w - -", "Qxe8+", 3, 2},
    {"queen sacrifice and the bishops' double check (a short game of 1910)",
     "rnb1kb1r/pp3ppp/2p5/4q3/4n3/3Q4/PPPB1PPP/2KR1BNR w kq -", "Qd8+", 5, 3},
    // Material.
    {"knight fork of king and queen", "3q3k/6pp/8/4N3/8/8/6PP/6K1 w - -", "Nf7+", 5, 0},
    {"knight fork, Black", "6k1/6pp/8/8/4n3/8/6PP/3Q3K b - -", "Nf2+", 5, 0},
    {"skewer of king and queen", "R7/8/8/4k3/8/K7/8/4q3 w - -", "Re8+", 5, 0},
    {"skewer, Black", "4Q3/8/k7/8/4K3/8/8/r7 b - -", "Re1+", 5, 0},
    {"queen fork of king and loose bishop", "4k3/8/6p1/8/7b/8/8/2KQ4 w - -", "Qa4+", 5, 0},
    {"queen fork, Black", "2kq4/8/8/7B/8/6P1/8/4K3 b - -", "Qa5+", 5, 0},
    {"discovered check wins the queen", "4k3/8/3q4/8/4N3/8/8/4R1K1 w - -", "Nxd6+", 5, 0},
    {"discovered check, Black", "4r1k1/8/8/4n3/8/3Q4/8/4K3 b - -", "Nxd3+", 5, 0},
    {"capture with check, then the rook behind", "r3k3/8/2n5/1B6/3P4/8/8/4K3 w - -", "Bxc6+", 5, 0},
    {"underpromotion to a knight with a fork", "8/2q1P2p/5k2/8/8/8/7P/K7 w - -", "e8=N+", 4, 0},
    {"Saavedra's study: the pawn runs", "8/8/1KP5/3r4/8/8/8/k7 w - -", "c7", 5, 0},
    {"Saavedra's study, Black", "K7/8/8/8/3R4/1kp5/8/8 b - -", "c2", 5, 0},
    {"pawn breakthrough of three against three", "7k/ppp5/8/PPP5/8/8/8/7K w - -", "b6", 7, 0},
    {"pawn breakthrough, Black", "7k/8/8/8/ppp5/8/PPP5/7K b - -", "b3", 7, 0},
};

}  // namespace combinations
