// The evaluation driver: runs the term routines in their fixed order on a White-positive score, cuts
// off early far outside the search window, clamps drawn material to the draw score, scales toward
// the fifty-move draw, and keeps the two margins the search prunes with. PrepareEvaluation rebuilds
// the scaled tables once per search.
#include <cstdlib>

#include "output/output.h"
#include "eval/detail.h"
#include "eval/eval.h"
#include "search/trans.h"

namespace eval {

using namespace detail;

// Entry 1 is the draw score on the White-positive scale used throughout the driver. Only the
// return for a drawn position without pawns indexes by side to move, and so needs no sign change.
int draw_value[2] = {0, 0};
int wtm_at_root = board::WHITE;
int asymmetry_enabled = 1;
int opponent_is_computer = 0;
int test_suite_running = 0;
int move_number = 1;
void (*seed_learned_positions_hook)() = nullptr;

std::atomic<int> lazy_eval_margin{200};
std::atomic<int> positional_swing_estimate{300};

int king_safety_temper_white[64], king_safety_temper_black[64];
int king_tropism_scaled[128];
int pawn_ram_scaled[9];
int last_root_wtm = board::WHITE;
int last_trojan_flag = 0;
int last_clear_move = 0;

namespace {

bool initialized = false;

// The flag is ignored, so a partial reset restores the margins as well.
void ResetOnNewPosition(bool /*full_reset*/) { ResetEvaluationMargins(); }

inline void RaiseMargin(std::atomic<int>& margin, int value) {
  if (value > margin.load(std::memory_order_relaxed)) margin.store(value, std::memory_order_relaxed);
}

// The asymmetry goes to the side that is not to move in wtm, and the other side keeps the plain
// value. With base 33, asymmetry 10 and scale 50, the two entries become 36 * 50 / 100 = 18 and 33
// * 50 / 100 = 16, since each division truncates.
void BuildScaledTables(int wtm) {
  for (int i = 0; i < 64; i++) {
    const int base = king_safety_indirect_temper[i];
    const int with_asymmetry = base + base * king_safety_asymmetry / 100;
    king_safety_temper_white[i] = (wtm == board::BLACK ? with_asymmetry : base) * king_safety_scale / 100;
    king_safety_temper_black[i] = (wtm == board::WHITE ? with_asymmetry : base) * king_safety_scale / 100;
  }
  for (int i = 0; i < 128; i++) king_tropism_scaled[i] = king_tropism_by_defects[i] * king_tropism_scale / 100;
  for (int i = 0; i < 9; i++) pawn_ram_scaled[i] = pawn_ram_penalty[i] * blocked_pawn_scale / 100;
}

// A bare king on the edge, in opposition to the other king, not in check, with every square along
// the edge beside it attacked, has no move.
bool BareKingStalemated(SearchBlock* block, int wtm) {
  // Only the side to move is examined, because stalemate needs the player who must move to have no
  // move.
  const BoardState& p = block->position;
  const bool bare = wtm ? (p.white_pieces == 0 && p.white_pawns == 0) : (p.black_pieces == 0 && p.black_pawns == 0);
  if (!bare) return false;
  const int king = wtm ? p.white_king : p.black_king;
  const int other = wtm ? p.black_king : p.white_king;
  if (!(board::edge_opposition_squares[king] & Bit(other))) return false;
  const int attacker = wtm ? board::BLACK : board::WHITE;
  if (board::IsSquareAttacked(block, king, attacker)) return false;
  for (Bitboard b = board::edge_neighbours[king]; b; b = WithoutFirst(b))
    if (!board::IsSquareAttacked(block, FirstSquare(b), attacker)) return false;
  return true;
}

inline int Scaled(int value, int percent) { return value * percent / 100; }

}  // namespace

void ResetEvaluationMargins() {
  lazy_eval_margin.store(200, std::memory_order_relaxed);
  positional_swing_estimate.store(300, std::memory_order_relaxed);
}

// The term table comes first because the scaled tables are computed from its lists. The guard
// keeps a repeated call from registering the reset hook twice.
void InitializeEvaluation() {
  detail::InitializeTermTable();
  BuildPawnRaceMasks();
  BuildScaledTables(board::WHITE);
  if (!initialized) {
    initialized = true;
    board::AddGameResetHook(ResetOnNewPosition);
    if (!pawn_hash_table) AllocatePawnHashTable(15);
  }
}

int EvaluatePosition(SearchBlock* block, int ply, int wtm, int alpha, int beta) {
  const BoardState& p = block->position;
  // Every term routine reads the pawns from here, the winning-chances test included.
  block->pawns_scratch = p.w_pawn | p.b_pawn;
  const int draw = draw_value[1];

  // Bit 0 lets a score above the draw stand, bit 1 a score below it. 3 leaves both sides their
  // chances, 0 neither.
  int mask = 3;
  if (p.white_pieces < 13 && p.black_pieces < 13) {
    mask = AssessWinningChances(block, wtm);
    if (BareKingStalemated(block, wtm)) mask = 0;
    if (mask == 0 && !p.white_pawns && !p.black_pawns) return draw_value[wtm];
  }

  const int material = AdjustMaterialForTrades(p);

  if (!p.white_pawns && !p.black_pawns) {
    // Without pawns a side that cannot win keeps a quarter of its edge, so 340 becomes 85. This
    // path returns before the lazy cut-off, the fifty-move scaling and the margin updates.
    int s = ScoreMatingEndgame(block) + material;
    if (s > draw && !(mask & 1)) s >>= 2;
    if (s < draw && !(mask & 2)) s >>= 2;
    return wtm ? s : -s;
  }

  // This is a reference into the block. The passer files are read through it further down, so
  // after a key mismatch ScorePawnStructure must have left the current entry there.
  PawnEntry& pawns = block->pawn_entry_cache;
  int s = p.pawn_hash_key == pawns.key ? pawns.score : ScorePawnStructure(block);
  s += material;

  if (pawns.white_passer_files | pawns.black_passer_files) {
    int passed = ScorePassedPawns(block);
    // Races count only when the side facing the passer has no pieces left to stop it.
    if ((p.white_pieces == 0 && pawns.black_passer_files) || (p.black_pieces == 0 && pawns.white_passer_files))
      passed += ScorePawnRaces(block, wtm);
    s += Scaled(passed, passed_pawn_scale);
  }
  s += Scaled(ScoreOutsidePassers(block), passed_pawn_scale);
  if (p.white_pieces | p.black_pieces)
    s += Scaled(ScoreSplitPassers(block), passed_pawn_scale);
  else
    s += Scaled(ScoreWonKingPawnEnding(block, wtm), passed_pawn_scale);

  s += ScoreTrappedBishops(block);

  // The rights are read at ply 1, not at the evaluated ply, so castling deeper in the line does
  // not switch the term off.
  if (block->ply_state[1].castle_white) s += ScoreDevelopmentWhite(block, ply);
  if (block->ply_state[1].castle_black) s += ScoreDevelopmentBlack(block, ply);

  // These fields are set even when king safety is skipped, so the piece terms do not see values
  // from an earlier position.
  block->endgame_kings = (p.white_pieces < 15 || p.black_pieces < 15) ? 1 : 0;
  block->white_tropism_square = p.white_king;
  block->black_tropism_square = p.black_king;
  block->white_king_defects = block->black_king_defects = 0;
  if (!block->endgame_kings) s += ScoreKingSafety(block, ply);

  // With a restricted mask the score may still be pulled to the draw, so the margin would prove
  // nothing. With margin 200, beta 50 and t 260, 60 still reaches beta and beta is returned.
  if (mask == 3) {
    const int t = wtm ? s : -s;
    const int margin = lazy_eval_margin.load(std::memory_order_relaxed);
    if (t - margin >= beta) return beta;
    if (t + margin <= alpha) return alpha;
  }

  block->evaluations++;
  const int lazy_base = s;
  s = ScorePieceTerms(block, s);

  if (mask != 3) {
    if (s > draw && (mask & 1) == 0) s = draw;
    if (s < draw && (mask & 2) == 0) s = draw;
  }

  // Toward the fifty-move draw the score shrinks to the draw score, and stays there past the limit.
  const int fifty = block->ply_state[ply].fifty_count;
  // A count of 81 gives factor 20, the full score. At 91 the factor is 10, so 300 shrinks to 150
  // before the draw score is added, and from 101 on it is 0.
  if (fifty > 80) {
    const int factor = fifty < 101 ? 101 - fifty : 0;
    s = factor * s / 20 + draw;
  }

  // The difference includes the draw clamp and the fifty-move shrinking. A base of 100 that ends
  // at 350 raises a margin of 200 to 250.
  RaiseMargin(lazy_eval_margin, std::abs(s - lazy_base));
  RaiseMargin(positional_swing_estimate, std::abs(s - p.material_evaluation));
  return wtm ? s : -s;
}

void PrepareEvaluation(SearchBlock* block, int wtm) {
  BuildScaledTables(wtm);
  trojan_check_enabled = DetectTrojanPattern(block);

  // The side to move decides which king gets the asymmetry, so scores stored under the other
  // setting no longer fit the rebuilt tables.
  if ((wtm != last_root_wtm || trojan_check_enabled != last_trojan_flag) && !test_suite_running) {
    if (trojan_check_enabled) output::PrintFiltered(0x80, "              trojan check enabled\n");
    output::PrintFiltered(0x80, "              clearing hash tables\n");
    search::ClearHashBounds(1);
    if (seed_learned_positions_hook) seed_learned_positions_hook();
    last_clear_move = move_number;
  }
  const int fifty = block->ply_state[0].fifty_count;
  // Between 51 and 80 the tables are cleared only if the last recorded clearing is more than ten
  // moves old: one at move 40 allows it from move 51. Above 80, where the count changes the score
  // itself, every call clears.
  if (fifty > 50 && (last_clear_move < move_number - 10 || fifty > 80)) {
    search::ClearHashBounds(0);
    if (seed_learned_positions_hook) seed_learned_positions_hook();
    output::PrintFiltered(0x80, "              clearing hash tables (50 moves fix)\n");
  }
  // Saved last, since the comparison above needs the values of the previous search.
  last_root_wtm = wtm;
  last_trojan_flag = trojan_check_enabled;
}

}  // namespace eval
