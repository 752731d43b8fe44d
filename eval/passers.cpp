// Passed pawns beyond their per-pawn bonus: king support, blockades, connected passers, the rook
// ending with one pawn, unstoppable passers and pawn races when a side has no pieces, the rule of
// the square, and the outside, split and king-and-pawn terms the driver applies from the pawn facts.
#include "eval/detail.h"
#include "eval/eval.h"

namespace eval {

using namespace detail;

// Indexed by pawn square, each entry holds the squares from which the enemy king catches that
// pawn. The suffix tells which side is to move.
Bitboard white_pawn_square_wtm[64], white_pawn_square_btm[64];
Bitboard black_pawn_square_wtm[64], black_pawn_square_btm[64];

// Nonzero flag means the pawn moves first; zero gives the king the first move and so one extra
// step. A pawn on e5 has 3 ranks to go, so the king must be within 3 of e8, or within 4 if it
// moves first.
int KingInPawnSquare(int pawn, int promotion, int king, int flag) {
  int reach = std::abs(RankOf(pawn) - RankOf(promotion));
  if (flag == 0) reach++;
  return Distance(king, promotion) <= reach ? 1 : 0;
}

// Must run before ScorePawnRaces, since until then the masks are zero and no king would seem to
// catch a pawn.
void BuildPawnRaceMasks() {
  for (int sq = 0; sq < 64; sq++)
    white_pawn_square_wtm[sq] = white_pawn_square_btm[sq] = black_pawn_square_wtm[sq] = black_pawn_square_btm[sq] = 0;
  // Pawns stand on ranks 2 to 7 only, so the entries for the first and last rank stay empty.
  for (int sq = 8; sq < 56; sq++) {
    const int file = FileOf(sq);
    // A pawn on its home rank is treated as one step further on, because it covers two ranks in
    // its first move.
    const int white_from = RankOf(sq) == 1 ? sq + 8 : sq;  // the double step
    const int black_from = RankOf(sq) == 6 ? sq - 8 : sq;
    const int white_promotion = 56 + file, black_promotion = file;
    for (int king = 0; king < 64; king++) {
      if (KingInPawnSquare(white_from, white_promotion, king, 1)) white_pawn_square_wtm[sq] |= Bit(king);
      if (KingInPawnSquare(white_from, white_promotion, king, 0)) white_pawn_square_btm[sq] |= Bit(king);
      if (KingInPawnSquare(black_from, black_promotion, king, 0)) black_pawn_square_wtm[sq] |= Bit(king);
      if (KingInPawnSquare(black_from, black_promotion, king, 1)) black_pawn_square_btm[sq] |= Bit(king);
    }
  }
}

// Past the early exits, both distances must be even: kings on e4 and e6 are 0 files and 2 ranks
// apart and qualify, while e4 and d6 do not.
int KingsHaveOpposition(int a, int flag, int b) {
  const int rank_distance = std::abs(RankOf(a) - RankOf(b));
  if (rank_distance < 2) return 1;
  if (flag) return 1;
  const int file_distance = std::abs(FileOf(a) - FileOf(b));
  return (file_distance % 2 == 0 && rank_distance % 2 == 0) ? 1 : 0;
}

namespace {

// Support, blockade and connected passers of side S, as a score good for S.
template <int S>
int ScoreSidePassers(const BoardState& p, unsigned passer_files) {
  using SD = Side<S>;
  const Bitboard own = SD::Pawns(p);
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  const int king = S ? p.white_king : p.black_king;
  int v = 0;
  for (int file = 0; file < 8; file++) {
    if (!(passer_files & FileBit(file))) continue;
    const Bitboard on_file = own & FileMask(file);
    if (!on_file) continue;
    // On doubled files the front pawn alone counts here.
    const int q = SD::MostAdvanced(on_file);
    const int r = SD::RelativeRank(q);
    // The king supports from a neighbouring file when it is level with the pawn or ahead of it.
    if (std::abs(FileOf(king) - file) == 1 && SD::RelativeRank(king) >= r) v += supported_passer_bonus[r];
    // A piece of either colour blocks. A pawn never stands on its last rank, so the square ahead
    // is on the board.
    if (occupied & Bit(q + SD::up)) v -= blockading_passer_bonus[r];
  }
  unsigned files = passer_files;
  // A nonzero g names the right-hand file of a neighbouring pair, and 0 ends the loop. Clearing
  // that file below is what makes the loop finish.
  for (int g = board::adjacent_pair_file8[files]; g != 0; g = board::adjacent_pair_file8[files]) {
    const Bitboard left = own & FileMask(g - 1), right = own & FileMask(g);
    if (left && right) {
      const int r1 = SD::RelativeRank(SD::MostAdvanced(left));
      const int r2 = SD::RelativeRank(SD::MostAdvanced(right));
      // The pawn lagging behind sets the value: ranks 5 and 3 read entry 3.
      v += connected_passer_bonus[r1 < r2 ? r1 : r2];
    }
    files &= ~FileBit(g);
  }
  return v;
}

// One side's best runner: the fewest moves to promote among pawns the enemy king cannot catch.
struct Runner {
  // Eight stands for no runner, since a real count is smaller.
  int count = 8;
  int pawn = 0;
  int promotion = 0;
  // Set for a pawn that outruns the king by the rule of the square, but not for one found through
  // the split pair.
  bool marked = false;
};

template <int S>
Runner FindRunners(const BoardState& p, unsigned passer_files, int wtm) {
  using SD = Side<S>;
  const Bitboard own = SD::Pawns(p);
  const int own_king = S ? p.white_king : p.black_king;
  const int enemy_king = S ? p.black_king : p.white_king;
  // The enemy king catches the pawn from inside its square; which table depends on who moves.
  const Bitboard* square_table = S ? (wtm ? white_pawn_square_wtm : white_pawn_square_btm)
                                   : (wtm ? black_pawn_square_wtm : black_pawn_square_btm);
  // The split test uses the tables where the pawn moves first, whoever is actually to move.
  const Bitboard* split_table = S ? white_pawn_square_wtm : black_pawn_square_btm;
  Runner best;
  int a_file = -1, h_file = -1;
  for (int file = 0; file < 8; file++) {
    if (!(passer_files & FileBit(file))) continue;
    const Bitboard on_file = own & FileMask(file);
    if (!on_file) continue;
    if (a_file < 0) a_file = file;
    h_file = file;
    const int q = SD::MostAdvanced(on_file);
    // The enemy king is inside the square and catches this pawn.
    if (square_table[q] & Bit(enemy_king)) continue;
    const int r = SD::RelativeRank(q);
    int count = 7 - r;
    // An own king in front must step aside, which costs one move. In front of a rook pawn it may
    // be shut in, and 100 rules the pawn out.
    if (SD::Ahead(q) & Bit(own_king)) count = (file == 0 || file == 7) ? 100 : 8 - r;
    // The double step saves a move: from the home rank 7 - 1 - 1 = 5.
    if (r == 1) count--;
    if (count < 8) best.marked = true;
    if (count < best.count) {
      best.count = count;
      best.pawn = q;
      best.promotion = S ? 56 + file : file;
    }
  }
  // Two passers with a file between them: a king that goes after one may be too far from the
  // other.
  if (a_file >= 0 && h_file - a_file > 1) {
    const int a = SD::MostAdvanced(own & FileMask(a_file));
    const int h = SD::MostAdvanced(own & FileMask(h_file));
    const int pawns[2] = {a, h}, others[2] = {h, a};
    for (int i = 0; i < 2; i++) {
      // The partner standing outside this pawn's square means a king capturing there can no longer
      // catch this pawn.
      if (split_table[pawns[i]] & Bit(others[i])) continue;
      const int r = SD::RelativeRank(pawns[i]);
      const int count = r == 1 ? 5 : 7 - r;
      if (count < best.count) {
        best.count = count;
        best.pawn = pawns[i];
        best.promotion = S ? 56 + FileOf(pawns[i]) : FileOf(pawns[i]);
      }
    }
  }
  return best;
}

// King and pawns against a bare king: side S wins when its king leads the way.
template <int S>
bool KingLeadsPawnHome(const BoardState& p, int wtm) {
  using SD = Side<S>;
  // The side must own a pawn, which ScorePawnRaces checks before calling.
  const int pawn = SD::MostAdvanced(SD::Pawns(p));
  const int own_king = S ? p.white_king : p.black_king;
  const int enemy_king = S ? p.black_king : p.white_king;
  const int pawn_rank = SD::RelativeRank(pawn), king_rank = SD::RelativeRank(own_king);
  // A king level with its pawn or behind it does not lead the way.
  if (king_rank <= pawn_rank) return false;
  const int file = FileOf(pawn);
  if (file == 0 || file == 7) {
    const int corner_file = file;
    const int corner = S ? 56 + corner_file : corner_file;
    const int king_file = file == 0 ? 1 : 6;
    // For a rook pawn the king must hold the b or g file and be nearer the corner than the
    // defender, or the defender settles in front.
    return FileOf(own_king) == king_file && Distance(own_king, corner) < Distance(enemy_king, corner);
  }
  const int own_distance = Distance(own_king, pawn), enemy_distance = Distance(enemy_king, pawn);
  // Two ranks ahead, or on the sixth rank, the king clears the path provided it is nearer the pawn
  // than the defender.
  if (own_distance < enemy_distance && (king_rank >= pawn_rank + 2 || king_rank == 5)) return true;
  const int flag = S ? wtm : 1 - wtm;
  return king_rank == pawn_rank + 1 && KingsHaveOpposition(enemy_king, flag, own_king);
}

}  // namespace

// White's terms minus Black's. The 0 returned in the rook endings drops only these terms, not the
// passer bonus inside the pawn score.
int ScorePassedPawns(SearchBlock* block) {
  const BoardState& p = block->position;
  const PawnEntry& e = block->pawn_entry_cache;
  int v = ScoreSidePassers<board::WHITE>(p, e.white_passer_files) -
          ScoreSidePassers<board::BLACK>(p, e.black_passer_files);

  // Rook and pawn against rook: the defending king in front of the pawn holds the draw.
  if (p.black_pawns == 1 && p.white_pawns == 0 && p.white_pieces == 5 && p.black_pieces == 5) {
    const int q = FirstSquare(p.b_pawn);
    const bool black_king_supports =
        std::abs(FileOf(p.black_king) - FileOf(q)) <= 1 && RankOf(p.black_king) <= RankOf(q);
    // Black's pawn moves down the board, so being in front of it means a lower rank.
    const bool white_king_in_front =
        std::abs(FileOf(p.white_king) - FileOf(q)) <= 1 && RankOf(p.white_king) < RankOf(q);
    if (!black_king_supports || white_king_in_front) return 0;
  }
  if (p.white_pawns == 1 && p.black_pawns == 0 && p.white_pieces == 5 && p.black_pieces == 5) {
    const int q = FirstSquare(p.w_pawn);
    const bool black_king_in_front =
        std::abs(FileOf(p.black_king) - FileOf(q)) <= 1 && RankOf(p.black_king) > RankOf(q);
    const bool white_king_supports =
        std::abs(FileOf(p.white_king) - FileOf(q)) <= 1 && RankOf(p.white_king) >= RankOf(q);
    if (black_king_in_front || !white_king_supports) return 0;
  }
  return v;
}

// Returns a score positive for White, or 0 when no race is decided. It relies on the passer files
// in pawn_entry_cache.
int ScorePawnRaces(SearchBlock* block, int wtm) {
  const BoardState& p = block->position;
  const PawnEntry& e = block->pawn_entry_cache;
  const bool no_pieces = p.white_pieces == 0 && p.black_pieces == 0;
  if (no_pieces && p.white_pawns && !p.black_pawns && KingLeadsPawnHome<board::WHITE>(p, wtm))
    return pawn_can_promote;
  if (no_pieces && p.black_pawns && !p.white_pawns && KingLeadsPawnHome<board::BLACK>(p, wtm))
    return -pawn_can_promote;

  Runner black, white;
  // A side's runners count only when the opponent has no pieces, since the square rule considers
  // the enemy king alone.
  if (p.white_pieces == 0 && e.black_passer_files) black = FindRunners<board::BLACK>(p, e.black_passer_files, wtm);
  if (p.black_pieces == 0 && e.white_passer_files) white = FindRunners<board::WHITE>(p, e.white_passer_files, wtm);
  // A runner proven by the square rule cancels an enemy count that came from a split pair, even a
  // lower one.
  if (white.marked && !black.marked) black.count = 8;
  if (black.marked && !white.marked) white.count = 8;
  int w = white.count, b = black.count;
  if (w == 8 && b == 8) return 0;
  // Quicker promotion scores higher: with w = 3 and a pawn worth 100 the addition is 20. The
  // counts are captured by reference, so black_wins sees b after the decrement.
  const auto white_wins = [&] { return (5 - w) * pawn_value / 10 + pawn_can_promote; };
  const auto black_wins = [&] { return -((5 - b) * pawn_value / 10) - pawn_can_promote; };
  if (b == 8) return white_wins();
  if (w == 8) return black_wins();
  // Puts both counts on the same footing as White moving first. With White to move, 3 against 4
  // wins outright, while 3 against 3 means both sides queen.
  if (!wtm) b--;
  if (w < b) return white_wins();
  if (b < w - 1) return black_wins();

  // Both queen: look at the position with both pawns on their promotion squares.
  const Bitboard occupied =
      ((p.white_occupied | p.black_occupied) & ~Bit(white.pawn) & ~Bit(black.pawn)) | Bit(white.promotion) |
      Bit(black.promotion);
  const auto clear = [&](int from, int to) { return (board::squares_between[from][to] & occupied) == 0; };
  // Black queens last here, so White has the next move. White wins if the squares to Black's king
  // are empty, or those to the new queen are empty and Black's king is not beside it to recapture.
  if (w == b) {
    if (clear(white.promotion, p.black_king)) return white_wins();
    if (clear(white.promotion, black.promotion) && !(board::king_attack_mask[black.promotion] & Bit(p.black_king)))
      return white_wins();
    return 0;
  }
  // b == w - 1
  if (!clear(black.promotion, p.white_king) &&
      (!clear(white.promotion, black.promotion) || (board::king_attack_mask[white.promotion] & Bit(p.white_king))))
    return 0;
  return black_wins();
}

// Bits 1 and 2 of outside_passers belong to White, 4 and 8 to Black. The bonus is looked up by the
// opponent's piece count, capped at 127.
int ScoreOutsidePassers(SearchBlock* block) {
  const BoardState& p = block->position;
  const PawnEntry& e = block->pawn_entry_cache;
  const int against_black = outside_passer_bonus[p.black_pieces > 127 ? 127 : p.black_pieces];
  const int against_white = outside_passer_bonus[p.white_pieces > 127 ? 127 : p.white_pieces];
  int o = 0;
  // The stronger bit pays double without conditions. The weaker one pays nothing when the enemy
  // has a protected passer and the side itself has no pieces left.
  if (e.outside_passers & 2)
    o = 2 * against_black;
  else if ((e.outside_passers & 1) && (!(e.protected_passers & 2) || p.white_pieces))
    o = against_black;
  if (e.outside_passers & 8)
    o -= 2 * against_white;
  else if ((e.outside_passers & 4) && (!(e.protected_passers & 1) || p.black_pieces))
    o -= against_white;
  return o;
}

int ScoreSplitPassers(SearchBlock* block) {
  const BoardState& p = block->position;
  const PawnEntry& e = block->pawn_entry_cache;
  int v = 0;
  // Widely spread passers and candidates pay only against a lone king with its pawns. A gap value
  // of 3 gives twice the bonus.
  if (p.black_pieces == 0) {
    const int g = board::largest_file_gap8[e.white_passer_files | e.white_candidate_files];
    if (g > 1) v = (g - 1) * split_passer_bonus;
  }
  if (p.white_pieces == 0) {
    const int g = board::largest_file_gap8[e.black_passer_files | e.black_candidate_files];
    if (g > 1) v -= (g - 1) * split_passer_bonus;
  }
  return v;
}

// A king earns the bonus when it has outflanked the other and enemy pawns lie further along that
// way. If both sides qualify, the terms cancel.
int ScoreWonKingPawnEnding(SearchBlock* block, int wtm) {
  const BoardState& p = block->position;
  const PawnEntry& e = block->pawn_entry_cache;
  const int wf = FileOf(p.white_king), bf = FileOf(p.black_king);
  int v = 0;
  if (!(e.protected_passers & 2)) {
    // The mover needs to be one file past the other king and the waiting side two. With kings on
    // files 4 and 3 and White to move, 1 + 4 > 3 + 1 holds; with Black to move, 4 > 4 fails.
    if ((wtm + wf > bf + 1 && wf < board::msb_index8[e.black_pawn_files]) ||
        (wf - wtm < bf - 1 && wf > board::lsb_index8[e.black_pawn_files]))
      v = won_kp_ending;
  }
  if (!(e.protected_passers & 1)) {
    if ((bf > wf + wtm && bf < board::msb_index8[e.white_pawn_files]) ||
        (bf < wf - wtm && bf > board::lsb_index8[e.white_pawn_files]))
      v -= won_kp_ending;
  }
  return v;
}

}  // namespace eval
