// King safety: a defect count for each king (its square, the shield and open files of its wing and
// a few mating patterns), turned into a score through the tables PrepareEvaluation scales, and the
// trojan-horse pattern detected once per search.
#include "eval/detail.h"
#include "eval/eval.h"

namespace eval {

using namespace detail;

// While this is 0, the term t in ScoreKingSafety stays 0 and the pattern has no effect on the
// score.
int trojan_check_enabled = 0;

// Returns 1 for any of four mirrored set-ups: a king in its corner, an enemy minor on the knight
// or b-file square in front, the king's rook pawn one step up attacking it, and an enemy rook pawn
// guarding it. Taking the minor lets that pawn recapture and opens the rook file, which is why the
// attacker must own both a queen and a rook.
int DetectTrojanPattern(SearchBlock* block) {
  const BoardState& p = block->position;
  const Bitboard white_minors = p.w_knight | p.w_bishop, black_minors = p.b_knight | p.b_bishop;
  const bool black_heavy = p.b_queen && p.b_rook, white_heavy = p.w_queen && p.w_rook;
  if ((p.white_king == board::G1 || p.white_king == board::H1) && black_heavy && (black_minors & Bit(board::G4)) &&
      (p.w_pawn & Bit(board::H3)) && (p.b_pawn & Bit(board::H5)))
    return 1;
  if ((p.white_king == board::A1 || p.white_king == board::B1) && black_heavy && (black_minors & Bit(board::B4)) &&
      (p.w_pawn & Bit(board::A3)) && (p.b_pawn & Bit(board::A5)))
    return 1;
  if ((p.black_king == board::G8 || p.black_king == board::H8) && white_heavy && (white_minors & Bit(board::G5)) &&
      (p.b_pawn & Bit(board::H6)) && (p.w_pawn & Bit(board::H4)))
    return 1;
  if ((p.black_king == board::A8 || p.black_king == board::B8) && white_heavy && (white_minors & Bit(board::B5)) &&
      (p.b_pawn & Bit(board::A6)) && (p.w_pawn & Bit(board::A4)))
    return 1;
  return 0;
}

namespace {

// Half, full and half the open-file weight for pawnless files around a centre king.
int OpenCentreFiles(Bitboard pawns, int first_file) {
  // The shift rounds down, so a weight of 5 with three empty files gives 2 + 5 + 2 = 9.
  int d = 0;
  if (!(pawns & FileMask(first_file))) d += king_safety_open_file >> 1;
  if (!(pawns & FileMask(first_file + 1))) d += king_safety_open_file;
  if (!(pawns & FileMask(first_file + 2))) d += king_safety_open_file >> 1;
  return d;
}

// Reads the wing defects from pawn_entry_cache, so ScorePawnStructure must have filled it for this
// position first.
template <int S>
int KingDefects(SearchBlock* block, int ply) {
  using SD = Side<S>;
  const BoardState& p = block->position;
  const PawnEntry& e = block->pawn_entry_cache;
  const Bitboard pawns = block->pawns_scratch;
  const int king = S ? p.white_king : p.black_king;
  const int enemy_king = S ? p.black_king : p.white_king;
  const Bitboard own_pawns = SD::Pawns(p);
  const Bitboard enemy_bishops_pawns = S ? (p.b_bishop | p.b_pawn) : (p.w_bishop | p.w_pawn);
  const bool enemy_queen = (S ? p.b_queen : p.w_queen) != 0;
  const int kside = S ? e.white_kside_defects : e.black_kside_defects;
  const int qside = S ? e.white_qside_defects : e.black_qside_defects;
  int& tropism_square = S ? block->white_tropism_square : block->black_tropism_square;
  const int c = S ? block->ply_state[ply].castle_white : block->ply_state[ply].castle_black;
  int d = (S ? king_defects_white : king_defects_black)[king];
  // Zero or less means castling is over, so the wing where the king stands counts in full.
  if (c <= 0) {
    const int file = FileOf(king);
    const bool opposite_watch = wtm_at_root == S && asymmetry_enabled;
    if (file < 4) {
      // Setting bit 0 turns an a-file square into its b-file neighbour; the mask 0x3e below turns
      // h into g, as in 63 & 62 = 62.
      if (file == 0) tropism_square |= 1;
      d += qside;
      if (opposite_watch && FileOf(enemy_king) >= 4) d += king_safety_castle_opposite;
      if (!(own_pawns & Bit(SD::Relative(board::B2))) && (enemy_bishops_pawns & Bit(SD::Relative(board::C3))) &&
          enemy_queen)
        d += king_safety_mate_g2g7;
      if (file == 3) d += OpenCentreFiles(pawns, 2);
    } else {
      if (file == 7) tropism_square &= 0x3e;
      d += kside;
      if (opposite_watch && FileOf(enemy_king) < 4) d += king_safety_castle_opposite;
      if (!(own_pawns & Bit(SD::Relative(board::G2))) && (enemy_bishops_pawns & Bit(SD::Relative(board::F3))) &&
          enemy_queen)
        d += king_safety_mate_g2g7;
      if (file == 4) d += OpenCentreFiles(pawns, 3);
    }
  } else {
    // With one castling right left, half of that wing's defects count; with both (3), neither wing
    // is charged yet.
    if (c == 1) d += kside >> 1;
    if (c == 2) d += qside >> 1;
    d += OpenCentreFiles(pawns, 3);
  }
  return d;
}

}  // namespace

int ScoreKingSafety(SearchBlock* block, int ply) {
  const BoardState& p = block->position;
  const Bitboard h_file_pawns = block->pawns_scratch & FileMask(7);
  int t = 0;
  if (trojan_check_enabled) {
    // The two tests exclude each other, because wtm_at_root names one side.
    if (wtm_at_root == board::WHITE && FileOf(p.white_king) >= 4 && !h_file_pawns && p.b_rook && p.b_queen)
      t = -trojan_horse_threat;
    if (wtm_at_root == board::BLACK && FileOf(p.black_king) >= 4 && !h_file_pawns && p.w_rook && p.w_queen)
      t += trojan_horse_threat;
  }
  int dw = KingDefects<board::WHITE>(block, ply);
  int db = KingDefects<board::BLACK>(block, ply);
  // Without White's queen the attack on Black's king is halved, and the reverse below: 9 becomes
  // 4.
  if (!p.w_queen) db >>= 1;
  if (!p.b_queen) dw >>= 1;
  block->white_king_defects = dw;
  block->black_king_defects = db;
  // Black's defects raise the score and White's lower it. The clamp keeps the index inside 0 to
  // 63.
  return king_safety_temper_black[Clamp(db, 0, 63)] - king_safety_temper_white[Clamp(dw, 0, 63)] + t;
}

}  // namespace eval
