// The static evaluation: the table of named terms, the evaluation driver with its lazy cut-off, pawn
// structure with the shared pawn hash table, passed pawns and races, king safety, piece terms,
// material balance, winning chances, mating endings and development. Scores are centipawns; the
// term routines return White-positive values, EvaluatePosition the score from the side to move.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "search/records.h"

namespace eval {

using board::Bitboard;
using search::PawnEntry;
using search::SearchBlock;

// ---------------------------------------------------------------------------------------------
// Term table: 256 slots of (name, value pointer, size). Size 0 is one int, n > 0 a list of n ints,
// -64 a board indexed by square (entered and printed from rank 8 down). A heading has a name padded
// with '-' and no value; an empty slot has neither.
constexpr int EVAL_TERM_SLOTS = 256;
constexpr int EVAL_TERM_NAME_LENGTH = 32;
constexpr int EVAL_TERM_BOARD = -64;
extern const char* eval_term_name[EVAL_TERM_SLOTS];
extern int* eval_term_value[EVAL_TERM_SLOTS];
extern int eval_term_size[EVAL_TERM_SLOTS];

// Number of ints a slot holds (1 for a single term, 64 for a board, 0 for a heading or empty slot).
int EvalTermCount(int slot);
// Sets a slot from count values in entry order (a board from a8..h8 down to a1..h1). The count
// must equal the slot's; otherwise nothing changes and 0 is returned. Afterwards the Black boards
// are mirrored again, and a change of a piece value recomputes the game position's material.
// The values a slot may hold (each value of a list or board alike).
void EvalTermRange(int slot, int* low, int* high);
// Values outside the slot's range are refused too (0, nothing changed).
int SetEvalTerm(int slot, const int* values, int count);
// Puts every slot back to its built-in default (then mirrors and recomputes material as above).
void RestoreDefaultEvalTerms();
// Rebuilds the ten rank-mirrored Black boards from the White ones.
void MirrorTermTables();
// Recomputes material_evaluation of the game position (block 0) from its board with the current
// piece values, leaving everything else (keys, repetition list) alone.
void RecomputeGameMaterial();

// Piece values: these are the board's material values, so the incremental material of make/unmake
// and the evaluation always agree.
inline int& pawn_value = board::material_value[board::PAWN];
inline int& knight_value = board::material_value[board::KNIGHT];
inline int& bishop_value = board::material_value[board::BISHOP];
inline int& rook_value = board::material_value[board::ROOK];
inline int& queen_value = board::material_value[board::QUEEN];

// Scale factors (percent) and single terms.
extern int blocked_pawn_scale, king_safety_asymmetry, king_safety_scale, king_tropism_scale;
extern int passed_pawn_scale, pawn_scale, bad_trade_bonus;
extern int eight_pawns_penalty, center_pawn_blocked, center_pawn_unmoved, pawn_duo_bonus;
extern int protected_passer_wins, weak_pawn_one_blocker, weak_pawn_two_blockers;
extern int pawn_can_promote, won_kp_ending, split_passer_bonus;
extern int fianchetto_bishop_bonus, bishop_mobility, bishop_over_knight_endgame;
extern int bishop_pawns_on_color, bishop_trapped;
extern int rook_on_7th, rook_absolute_7th, rook_connected_7th, rook_trapped, rook_limited_mobility;
extern int rook_behind_passer;
extern int queen_rook_on_7th, queen_king_tropism, queen_vs_2_rooks, queen_is_strong;
extern int queen_offside_tropism;
extern int king_king_tropism_endgame, king_safety_mate_g2g7, trojan_horse_threat;
extern int king_safety_open_file, king_safety_castle_opposite;
extern int development_thematic, development_unmoved, development_blocked_center;
extern int development_losing_castle, development_not_castled, development_queen_early;
extern int development_castle_bonus;

// Lists.
extern int connected_passer_bonus[8], hidden_passer_bonus[8], passed_pawn_bonus[8];
extern int blockading_passer_bonus[8], supported_passer_bonus[8];
extern int isolated_pawn_penalty[9], isolated_open_file_penalty[9], doubled_pawn_penalty[9];
extern int pawn_ram_penalty[9];
extern int outside_passer_bonus[128], pawn_majority_bonus[128];
extern int knight_tropism[8], bishop_tropism[8], rook_tropism[8], rook_file_tropism[8];
extern int queen_tropism[8], queen_file_tropism[8];
extern int bishop_pair_bonus[9];
extern int rook_half_open_file[8], rook_open_file[8];
extern int king_tropism_by_defects[128];
extern int half_open_file_defects[4], open_file_defects[4];
extern int king_safety_indirect_temper[64], king_safety_tropism_temper[64];

// Boards (White) and their rank-mirrored Black copies.
extern int pawn_square_white[64], knight_square_white[64], outpost_white[64];
extern int bishop_square_white[64], rook_square_white[64], queen_square_white[64];
extern int king_defects_white[64], king_square_normal_white[64];
extern int king_square_kside_white[64], king_square_qside_white[64];
extern int pawn_square_black[64], knight_square_black[64], outpost_black[64];
extern int bishop_square_black[64], rook_square_black[64], queen_square_black[64];
extern int king_defects_black[64], king_square_normal_black[64];
extern int king_square_kside_black[64], king_square_qside_black[64];

// ---------------------------------------------------------------------------------------------
// What the evaluation reads from the game and the search. They live here because the evaluation
// sits below the search and the console; those set them.
extern int draw_value[2];            // draw score by side to move; [1] is the draw seen from White
extern int wtm_at_root;              // side to move at the root of the current search
extern int asymmetry_enabled;        // the "asymmetry" setting
extern int opponent_is_computer;     // the opponent is a program
extern int test_suite_running;       // a test suite, evaluation test or benchmark runs
extern int move_number;              // the game's move number
// Reloads the learned positions into the transposition table after a clearing (null: none).
extern void (*seed_learned_positions_hook)();

// Margins that the search uses for its own pruning; every search thread raises them.
extern std::atomic<int> lazy_eval_margin;           // initial 200
extern std::atomic<int> positional_swing_estimate;  // initial 300

// Working tables rebuilt by PrepareEvaluation before each search.
extern int king_safety_temper_white[64], king_safety_temper_black[64];
extern int king_tropism_scaled[128];
extern int pawn_ram_scaled[9];
extern int trojan_check_enabled;
extern int last_root_wtm, last_trojan_flag, last_clear_move;

// Rule-of-the-square tables (by the pawn's square; filled for squares 8..55).
extern Bitboard white_pawn_square_wtm[64], white_pawn_square_btm[64];
extern Bitboard black_pawn_square_wtm[64], black_pawn_square_btm[64];

// Mating-ending tables, a1 = 0.
extern const int kbnk_dark_table[64], kbnk_light_table[64], lone_king_edge_table[64];

// ---------------------------------------------------------------------------------------------
// The pawn hash table. Entries are shared by all threads without locks: each is three relaxed
// atomic words, a check word (the key folded with both data words) and the packed entry, so a
// torn entry never matches a key.
struct PawnHashSlot {
  std::atomic<std::uint64_t> check;
  std::atomic<std::uint64_t> data1;
  std::atomic<std::uint64_t> data2;
};
extern PawnHashSlot* pawn_hash_table;
extern std::uint64_t pawn_hash_entries;  // a power of two (default 32768)
extern int pawn_hash_log2;               // default 15
extern std::uint64_t pawn_hash_mask;

// (Re)allocates the pawn hash table with 2^log2 entries, zeroed; log2 < 0 releases it. Returns 1, or 0
// when the memory could not be had (the program then runs without a table). talvek-mp takes the table
// from the search's AllocateInterleaved, spread over `count` threads' nodes (1 at start-up, max_threads
// on a resize); talvek-single takes it from the ordinary heap and ignores count.
int AllocatePawnHashTable(int log2, int count = 1);
// Zeroes every pawn entry.
void ClearPawnHashTable();
void PackPawnEntry(const PawnEntry& entry, std::uint64_t& data1, std::uint64_t& data2);
void UnpackPawnEntry(std::uint64_t key, std::uint64_t data1, std::uint64_t data2, PawnEntry& entry);
// Probes for key; on a trusted match copies the entry into out and returns 1.
int ProbePawnHash(std::uint64_t key, PawnEntry& out);
// The slot a pawn key lives in (the table must exist).
inline PawnHashSlot& PawnHashSlotOf(std::uint64_t key) {
  return pawn_hash_table[static_cast<std::uint32_t>(key) & pawn_hash_mask];
}
// Asks the processor to start loading the slot the evaluation of the block's position will probe,
// when the block's cached pawn entry will not do. Changes nothing.
inline void PrefetchPawnHashSlot(const SearchBlock* block) {
  const std::uint64_t key = block->position.pawn_hash_key;
  if (pawn_hash_table && key != block->pawn_entry_cache.key) __builtin_prefetch(&PawnHashSlotOf(key));
}
void StorePawnHash(const PawnEntry& entry);

// ---------------------------------------------------------------------------------------------
// Start-up: term names, defaults and mirrored boards, the rule-of-the-square tables, the game-reset
// hook that resets the margins, and a default pawn hash table if none exists. Needs the board's
// tables. Safe to call more than once.
void InitializeEvaluation();
// Resets lazy_eval_margin to 200 and positional_swing_estimate to 300.
void ResetEvaluationMargins();

// The driver.
int EvaluatePosition(SearchBlock* block, int ply, int wtm, int alpha, int beta);
void PrepareEvaluation(SearchBlock* block, int wtm);
int DetectTrojanPattern(SearchBlock* block);

// Pawn structure, passed pawns and races.
int ScorePawnStructure(SearchBlock* block);
int ScorePassedPawns(SearchBlock* block);
int ScorePawnRaces(SearchBlock* block, int wtm);
int ScoreOutsidePassers(SearchBlock* block);
int ScoreSplitPassers(SearchBlock* block);
int ScoreWonKingPawnEnding(SearchBlock* block, int wtm);
int KingInPawnSquare(int pawn, int promotion, int king, int flag);
int KingsHaveOpposition(int a, int flag, int b);
void BuildPawnRaceMasks();

// King safety, piece terms.
int ScoreKingSafety(SearchBlock* block, int ply);
int ScoreTrappedBishops(SearchBlock* block);
// The piece terms that follow the lazy cut-off, applied to the White-positive score s.
int ScorePieceTerms(SearchBlock* block, int s);

// Material, winning chances, mating endings and development.
int AdjustMaterialForTrades(const board::BoardState& position);
// wtm: the side to move in the evaluated position.
int AssessWinningChances(SearchBlock* block, int wtm);
int ScoreMatingEndgame(SearchBlock* block);
int ScoreDevelopmentWhite(SearchBlock* block, int ply);
int ScoreDevelopmentBlack(SearchBlock* block, int ply);

}  // namespace eval
