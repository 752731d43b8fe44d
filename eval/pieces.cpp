// Piece terms: king square tables in the ending, trapped rooks and bishops, per piece kind its square
// table, outposts, mobility, files, seventh rank and passed-pawn terms, closeness to the enemy king
// (tropism) weighted by that king's defects, and the opposite-coloured-bishop scaling.
#include "eval/detail.h"
#include "eval/eval.h"

namespace eval {

using namespace detail;
using board::MakeSquare;

namespace {

// Turns a square named from White's side into the matching square for side S, so the patterns
// below are written once with White's names. They also apply files unconverted, so the mapping has
// to keep the file.
template <int S>
constexpr int Rel(int square) {
  return Side<S>::Relative(square);
}

// Returns a positive penalty for the side that owns the bishop; ScoreTrappedBishops gives it its
// sign. A white bishop on a7 with a black pawn on b6 costs 175 by default. The first match
// returns, so a second trapped bishop adds nothing.
template <int S>
int TrappedBishop(const BoardState& p) {
  const Bitboard bishops = S ? p.w_bishop : p.b_bishop;
  const Bitboard enemy_pawns = S ? p.b_pawn : p.w_pawn;
  static constexpr int traps[4][2] = {{board::A7, board::B6}, {board::B8, board::C7}, {board::H7, board::G6}, {board::G8, board::F7}};
  for (const auto& trap : traps)
    if ((bishops & Bit(Rel<S>(trap[0]))) && (enemy_pawns & Bit(Rel<S>(trap[1])))) return bishop_trapped;
  return 0;
}

// Looks for a rook shut in the corner by its own king on the back rank. With the king on g1 the
// trap squares are h1 and h2; with it on c1 they are a1, b1 and a2. Kings on the d and e files
// leave the trap set empty. One penalty is returned however many rooks stand there.
template <int S>
int TrappedRook(const BoardState& p) {
  const int king = S ? p.white_king : p.black_king;
  if (Side<S>::RelativeRank(king) != 0) return 0;
  const Bitboard rooks = S ? p.w_rook : p.b_rook;
  Bitboard trap = 0;
  switch (FileOf(king)) {
    case 0: trap = Bit(Rel<S>(board::A2)); break;
    case 1: trap = Bit(Rel<S>(board::A1)) | Bit(Rel<S>(board::A2)); break;
    case 2: trap = Bit(Rel<S>(board::A1)) | Bit(Rel<S>(board::B1)) | Bit(Rel<S>(board::A2)); break;
    case 5: trap = Bit(Rel<S>(board::G1)) | Bit(Rel<S>(board::H1)) | Bit(Rel<S>(board::H2)); break;
    case 6: trap = Bit(Rel<S>(board::H1)) | Bit(Rel<S>(board::H2)); break;
    case 7: trap = Bit(Rel<S>(board::H2)); break;
    default: break;
  }
  return (rooks & trap) ? rook_trapped : 0;
}

// Running sums, one per attacking side: white_tropism is how close White's pieces are to the black
// king. The piece functions add to them while returning their ordinary score, and ScorePieceTerms
// turns the sums into a score at the end.
struct TropismState {
  int white_tropism = 0;
  int black_tropism = 0;
};

template <int S>
int& OwnTropism(TropismState& t) {
  return S ? t.white_tropism : t.black_tropism;
}

// The square tropism measures distances to: the enemy king's (possibly moved) square.
template <int S>
int EnemyTropismSquare(const SearchBlock* block) {
  return S ? block->black_tropism_square : block->white_tropism_square;
}

// True when the piece stands right in front of an enemy d or e pawn on its starting square, for
// example a white piece on d6 with a black pawn on d7. The rank test comes first, so sq + up is
// still on the board when Bit sees it.
template <int S>
bool BlocksCentrePawn(const BoardState& p, int sq) {
  const int rel = Rel<S>(sq);
  return (rel == board::D6 || rel == board::E6) && (Side<S>::EnemyPawns(p) & Bit(sq + Side<S>::up));
}

template <int S>
int Knights(const SearchBlock* block, TropismState& tropism) {
  const BoardState& p = block->position;
  const int* outpost = S ? outpost_white : outpost_black;
  const int* table = S ? knight_square_white : knight_square_black;
  const int target = EnemyTropismSquare<S>(block);
  int v = 0;
  for (Bitboard b = S ? p.w_knight : p.b_knight; b; b = WithoutFirst(b)) {
    const int sq = FirstSquare(b);
    // The outpost value counts only while no enemy pawn is in AdjacentAhead. By default a white
    // knight on d6 facing a pawn on d7 gets 30 here, 12 for the blocked pawn and 6 from its square
    // table, 48 in all.
    if (outpost[sq] && !(Side<S>::EnemyPawns(p) & Side<S>::AdjacentAhead(sq))) v += outpost[sq];
    if (BlocksCentrePawn<S>(p, sq)) v += development_blocked_center;
    v += table[sq];
    OwnTropism<S>(tropism) += knight_tropism[Distance(sq, target)];
  }
  return v;
}

template <int S>
int Bishops(const SearchBlock* block, TropismState& tropism) {
  const BoardState& p = block->position;
  const int* outpost = S ? outpost_white : outpost_black;
  const int* table = S ? bishop_square_white : bishop_square_black;
  const int target = EnemyTropismSquare<S>(block);
  int v = 0;
  for (Bitboard b = S ? p.w_bishop : p.b_bishop; b; b = WithoutFirst(b)) {
    const int sq = FirstSquare(b);
    // Each diagonal is looked up in its own rotated occupancy, and the two mobility figures are
    // added before the weight is applied.
    const int mobility =
        board::mobility_on_rl45[sq][board::LineStateShift(p.occupied_rot_l45, board::rl45_shift[sq])] +
        board::mobility_on_rr45[sq][board::LineStateShift(p.occupied_rot_r45, board::rr45_shift[sq])];
    v += bishop_mobility * mobility + table[sq];
    // For a bishop the outpost entry is only a condition; what is added is the blocked-pawn bonus,
    // not the outpost value as in Knights.
    if (outpost[sq] && !(Side<S>::EnemyPawns(p) & Side<S>::AdjacentAhead(sq)) && BlocksCentrePawn<S>(p, sq))
      v += development_blocked_center;
    OwnTropism<S>(tropism) += bishop_tropism[Distance(sq, target)];
  }
  return v;
}

// Terms that depend on the bishops as a group, so they are counted once per side and not once per
// bishop in the loop of Bishops.
template <int S>
int BishopSet(const SearchBlock* block) {
  const BoardState& p = block->position;
  const Bitboard bishops = S ? p.w_bishop : p.b_bishop;
  if (!bishops) return 0;
  const Bitboard own_pawns = Side<S>::Pawns(p);
  const int count = PopCount(bishops);
  int v = 0;
  if (count == 1) {
    const Bitboard colour = IsDark(FirstSquare(bishops)) ? kDarkSquares : kLightSquares;
    // A lone bishop is charged for each own pawn on its own square colour: five such pawns cost 5
    // * 4 = 20 by default.
    v -= PopCount(own_pawns & colour) * bishop_pawns_on_color;
    const int own_pieces = S ? p.white_pieces : p.black_pieces;
    const Bitboard enemy_bishops = S ? p.b_bishop : p.w_bishop;
    if (own_pieces < 7 && !enemy_bishops && (block->pawns_scratch & kFilesFtoH) && (block->pawns_scratch & kFilesAtoC))
      v += bishop_over_knight_endgame;
  } else {
    const int pawns = S ? p.white_pawns : p.black_pawns;
    // The list has nine entries, 0 to 8 pawns, hence the cap. By default the pair is worth 30 up
    // to six own pawns, 12 with seven and nothing with eight.
    v += bishop_pair_bonus[pawns > 8 ? 8 : pawns];
  }
  if (block->endgame_kings == 0) {
    // This is the side's own king square, possibly moved, the same one the opponent's tropism is
    // measured to.
    const int home = S ? block->white_tropism_square : block->black_tropism_square;
    const int file = FileOf(home);
    // The bonus needs the pawn on b3 and not b2, the king next to b2 but not on it, and a bishop
    // on a1, b2 or c1. The g-side test mirrors this, and the file limits exclude each other, so a
    // side gets it at most once.
    if (file < 3 && !(own_pawns & Bit(Rel<S>(board::B2))) && (own_pawns & Bit(Rel<S>(board::B3))) &&
        Distance(home, Rel<S>(board::B2)) == 1 &&
        (bishops & (Bit(Rel<S>(board::A1)) | Bit(Rel<S>(board::C1)) | Bit(Rel<S>(board::B2)))))
      v += fianchetto_bishop_bonus;
    if (file >= 5 && !(own_pawns & Bit(Rel<S>(board::G2))) && (own_pawns & Bit(Rel<S>(board::G3))) &&
        Distance(home, Rel<S>(board::G2)) == 1 &&
        (bishops & (Bit(Rel<S>(board::F1)) | Bit(Rel<S>(board::H1)) | Bit(Rel<S>(board::G2)))))
      v += fianchetto_bishop_bonus;
  }
  return v;
}

// Extracts the six inner squares of a file from the occupancy turned by 90 degrees, where a file
// fills one byte. The two end squares are dropped because a rook's reach ends there whether or not
// they are occupied. File 0 shifts by 57 and file 7 by 1.
inline int FileState(const BoardState& p, int file) {
  return static_cast<int>((p.occupied_rot_l90 >> (57 - 8 * file)) & 63);
}

template <int S>
int Rooks(const SearchBlock* block, TropismState& tropism) {
  using SD = Side<S>;
  const BoardState& p = block->position;
  const PawnEntry& e = block->pawn_entry_cache;
  const int* table = S ? rook_square_white : rook_square_black;
  const int target = EnemyTropismSquare<S>(block);
  const int target_file = FileOf(target);
  const Bitboard own_pawns = SD::Pawns(p), enemy_pawns = SD::EnemyPawns(p);
  const Bitboard enemy_pieces = S ? p.black_occupied : p.white_occupied;
  const Bitboard own_heavy = S ? (p.w_rook | p.w_queen) : (p.b_rook | p.b_queen);
  const unsigned own_passers = S ? e.white_passer_files : e.black_passer_files;
  const unsigned enemy_passers = S ? e.black_passer_files : e.white_passer_files;
  const int enemy_king = S ? p.black_king : p.white_king;
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  int v = 0;
  for (Bitboard b = S ? p.w_rook : p.b_rook; b; b = WithoutFirst(b)) {
    const int sq = FirstSquare(b);
    const int file = FileOf(sq);
    const Bitboard file_set = FileMask(file);
    v += table[sq];
    // Seven stands for no useful line towards the king; rook_file_tropism[7] is 0 by default. The
    // branches below replace it when the file is open, half open, or free of own pawns ahead.
    int file_distance = 7;
    const Bitboard rank_attacks = board::AttacksRank(p, sq);
    if (!(block->pawns_scratch & file_set)) {
      v += board::mobility_on_file[sq][FileState(p, file)] * rook_open_file[file];
      file_distance = std::abs(file - target_file);
    } else {
      // A rook on a file with pawns is charged when open files exist but its rank moves reach none
      // of them. The charge is half the d-file weight, 5 >> 1 = 2 by default, times the mobility a
      // rook would have on the d file from the same rank.
      if (e.open_files && !(rank_attacks & FileSetSquares(e.open_files)))
        v -= (rook_open_file[3] >> 1) * board::mobility_on_file[MakeSquare(3, RankOf(sq))][FileState(p, 3)];
      if (!(own_pawns & file_set)) {
        v += board::mobility_on_file[sq][FileState(p, file)] * rook_half_open_file[file];
        file_distance = std::abs(file - target_file);
      } else if (!(own_pawns & SD::Ahead(sq))) {
        file_distance = std::abs(file - target_file);
      }
    }
    // A side is free if the next square is empty or holds an enemy. The file limits stop sq + 1
    // and sq - 1 from wrapping to another rank, so a rook on a1 has one side only and pays as soon
    // as an own piece is on b1.
    int free_sides = 0;
    if (file < 7 && (!(occupied & Bit(sq + 1)) || (enemy_pieces & Bit(sq + 1)))) free_sides++;
    if (file > 0 && (!(occupied & Bit(sq - 1)) || (enemy_pieces & Bit(sq - 1)))) free_sides++;
    if (free_sides == 0) v -= rook_limited_mobility;
    // The pawn test besides the passer bit makes sure MostAdvanced never gets an empty set. A rook
    // behind its passer earns 30 by default, or 15 when an enemy stands directly in front of the
    // pawn.
    if ((own_passers & FileBit(file)) && (own_pawns & file_set)) {
      const int q = SD::MostAdvanced(own_pawns & file_set);
      if (SD::RelativeRank(sq) < SD::RelativeRank(q))
        v += (enemy_pieces & Bit(q + SD::up)) ? rook_behind_passer >> 1 : rook_behind_passer;
    }
    if ((enemy_passers & FileBit(file)) && (enemy_pawns & file_set)) {
      const int q = Side<1 - S>::MostAdvanced(enemy_pawns & file_set);
      // Behind an enemy passer means further up the board from this side's view: a white rook on
      // a8 is behind a black passer on a3.
      if (SD::RelativeRank(q) < SD::RelativeRank(sq)) v += rook_behind_passer;
    }
    // Relative ranks count from 0, so 6 is the seventh rank. It pays only with the enemy king on
    // its back rank or enemy pawns on this rank; the two further bonuses stack on it, up to 30 +
    // 20 + 16 = 66 per rook by default.
    if (SD::RelativeRank(sq) == 6) {
      const bool king_on_8th = SD::RelativeRank(enemy_king) == 7;
      if (king_on_8th || (enemy_pawns & RankMask(RankOf(sq)))) {
        v += rook_on_7th;
        const Bitboard b7_to_g7 = RankMask(RankOf(sq)) & ~FileMask(0) & ~FileMask(7);
        if (own_passers && king_on_8th && !(enemy_pieces & b7_to_g7)) v += rook_absolute_7th;
        if (rank_attacks & own_heavy) v += rook_connected_7th;
      }
    }
    const int by_file = rook_file_tropism[file_distance];
    const int by_distance = rook_tropism[Distance(sq, target)];
    // The larger of file closeness and plain distance counts, never both. A rook on g1 with the g
    // file open and the king on g8 adds 4 for the file, not the 0 for distance 7.
    OwnTropism<S>(tropism) += by_file > by_distance ? by_file : by_distance;
  }
  return v;
}

template <int S>
int Queens(const SearchBlock* block, TropismState& tropism) {
  using SD = Side<S>;
  const BoardState& p = block->position;
  const int* table = S ? queen_square_white : queen_square_black;
  const int target = EnemyTropismSquare<S>(block);
  const int target_file = FileOf(target);
  const Bitboard own_pawns = SD::Pawns(p), enemy_pawns = SD::EnemyPawns(p);
  const Bitboard own_rooks = S ? p.w_rook : p.b_rook;
  const int enemy_king = S ? p.black_king : p.white_king;
  const int own_defects = S ? block->white_king_defects : block->black_king_defects;
  const int enemy_defects = S ? block->black_king_defects : block->white_king_defects;
  const int own_pawn_count = S ? p.white_pawns : p.black_pawns;
  int& sum = OwnTropism<S>(tropism);
  int v = 0;
  for (Bitboard b = S ? p.w_queen : p.b_queen; b; b = WithoutFirst(b)) {
    const int sq = FirstSquare(b);
    const int file = FileOf(sq);
    v += table[sq];
    if (SD::RelativeRank(sq) == 6 && ((enemy_pawns & RankMask(RankOf(sq))) || SD::RelativeRank(enemy_king) == 7) &&
        (board::AttacksRank(p, sq) & own_rooks))
      v += queen_rook_on_7th;
    const int file_distance = (own_pawns & SD::Ahead(sq)) ? 7 : std::abs(file - target_file);
    const int by_file = queen_file_tropism[file_distance];
    const int by_distance = queen_tropism[Distance(sq, target)];
    sum += by_file > by_distance ? by_file : by_distance;
    // The enemy king must have at least five more defects than the own one: 2 against 7 qualifies,
    // 2 against 6 does not. Paid for each queen.
    if (own_defects + 4 < enemy_defects) v += queen_is_strong;
    if (own_pawn_count > 4 && ((file <= 1 && target_file >= 5) || (file >= 6 && target_file <= 2))) {
      // This lowers the side's whole running sum, not just the queen's share, so it relies on the
      // other pieces having been added first. The floor of -8 lines up with the + 8 in
      // ScorePieceTerms, which makes it index 0.
      sum -= queen_offside_tropism;
      if (sum < -7) sum = -8;
    }
  }
  return v;
}

}  // namespace

int ScoreTrappedBishops(SearchBlock* block) {
  return TrappedBishop<board::BLACK>(block->position) - TrappedBishop<board::WHITE>(block->position);
}

// Takes the score so far from White's view and returns it with the piece terms added. White's
// functions are added and Black's subtracted, while the trap penalties go the other way round. The
// scaling at the end works on the whole of s, so what the caller passed in is halved too.
int ScorePieceTerms(SearchBlock* block, int s) {
  const BoardState& p = block->position;
  TropismState tropism;

  // The king table depends on which wing still has pawns: both, only e to h, or only a to d.
  // Without pawns no king table is applied.
  if (block->endgame_kings) {
    const Bitboard pawns = block->pawns_scratch;
    const bool queen_side = (pawns & kFilesAtoD) != 0, king_side = (pawns & kFilesEtoH) != 0;
    if (queen_side && king_side) {
      s += king_square_normal_white[p.white_king] - king_square_normal_black[p.black_king];
    } else if (king_side) {
      s += king_square_kside_white[p.white_king] - king_square_kside_black[p.black_king];
    } else if (queen_side) {
      s += king_square_qside_white[p.white_king] - king_square_qside_black[p.black_king];
    }
  }
  s += TrappedRook<board::BLACK>(p) - TrappedRook<board::WHITE>(p);
  s += Knights<board::WHITE>(block, tropism);
  s -= Knights<board::BLACK>(block, tropism);
  s += Bishops<board::WHITE>(block, tropism);
  s -= Bishops<board::BLACK>(block, tropism);
  s += BishopSet<board::WHITE>(block);
  s -= BishopSet<board::BLACK>(block);
  s += Rooks<board::WHITE>(block, tropism);
  s -= Rooks<board::BLACK>(block, tropism);
  s += Queens<board::WHITE>(block, tropism);
  s -= Queens<board::BLACK>(block, tropism);

  // Uses the sums the eight piece calls above filled, so it must follow them. White's tropism is
  // weighted by Black's king defects, with 16 as factor one: 10 defects give temper 20 by default,
  // so a table entry of 40 becomes 40 * 20 >> 4 = 50. The clamps keep both lookups inside their
  // tables whatever the weights are.
  const int a = (king_safety_tropism_temper[Clamp(block->black_king_defects, 0, 63)] *
                 king_tropism_scaled[Clamp(tropism.white_tropism + 8, 0, 127)]) >>
                4;
  const int b = (king_safety_tropism_temper[Clamp(block->white_king_defects, 0, 63)] *
                 king_tropism_scaled[Clamp(tropism.black_tropism + 8, 0, 127)]) >>
                4;
  s += a - b;

  // Opposite-coloured bishops draw more easily, so the score shrinks. With both piece counts at 3,
  // the whole score is halved if both sides have under four pawns or the pawn counts differ by
  // less than two. Otherwise, with equal piece counts, only the part beyond material is halved:
  // material 100 and score 160 give 130.
  if (p.white_pieces < 12 && p.black_pieces < 12 && PopCount(p.w_bishop) == 1 && PopCount(p.b_bishop) == 1 &&
      IsDark(FirstSquare(p.w_bishop)) != IsDark(FirstSquare(p.b_bishop))) {
    const int pawn_difference = std::abs(p.white_pawns - p.black_pawns);
    if (p.white_pieces == 3 && p.black_pieces == 3 &&
        ((p.white_pawns < 4 && p.black_pawns < 4) || pawn_difference < 2))
      s >>= 1;
    else if (p.white_pieces == p.black_pieces)
      s = p.material_evaluation + ((s - p.material_evaluation) >> 1);
  }
  return s;
}

}  // namespace eval
