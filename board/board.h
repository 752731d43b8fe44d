// The board subsystem: start-up tables, hash keys, move generation, making and unmaking moves,
// attack tests, static exchange, legality, FEN set-up, move text and the consistency check.
#pragma once

#include <cstdint>
#include <string>

#include "board/types.h"
#include "search/records.h"

namespace board {

using search::SearchBlock;

// ---------------------------------------------------------------------------------------------
// Bit scans. Square s is bit 63 - s, so the most significant set bit is the lowest square.
inline int FirstSquare(Bitboard b) { return __builtin_clzll(b); }       // lowest square; b != 0
inline int LastSquare(Bitboard b) { return 63 - __builtin_ctzll(b); }   // highest square; b != 0
inline int PopCount(Bitboard b) { return __builtin_popcountll(b); }

// ---------------------------------------------------------------------------------------------
// Start-up tables (filled once, read only afterwards).
extern Bitboard square_bit[65], square_clear[65];
extern Bitboard square_bit_rl90[65], square_bit_rl45[65], square_bit_rr45[65];
extern Bitboard square_clear_rl90[65], square_clear_rl45[65], square_clear_rr45[65];
extern int rl45_shift[64], rr45_shift[64];
extern int rot_l90_index[64], rot_l45_index[64], rot_r45_index[64];        // square -> index
extern int rot_l90_square[64], rot_l45_square[64], rot_r45_square[64];     // index -> square
extern int diagonal_length[64];                                            // by rotated index

extern Bitboard attacks_on_rank[64][64], attacks_on_file[64][64];
extern Bitboard attacks_on_rl45[64][64], attacks_on_rr45[64][64];
extern std::int32_t mobility_on_file[64][64], mobility_on_rl45[64][64], mobility_on_rr45[64][64];

extern Bitboard white_pawn_attack_mask[64], black_pawn_attack_mask[64];
extern Bitboard knight_attack_mask[64], king_attack_mask[64];
extern Bitboard ray_plus1[65], ray_plus7[65], ray_plus8[65], ray_plus9[65];
extern Bitboard ray_minus1[65], ray_minus7[65], ray_minus8[65], ray_minus9[65];
extern Bitboard squares_between[64][64];
extern std::int8_t direction_between[64][64];

extern Bitboard rank_squares[8], file_squares[8];
extern Bitboard rank1_mask, rank8_mask, rank3_mask, rank6_mask, not_file_a, not_file_h;
extern Bitboard mask_f1_g1, mask_b1_c1_d1, mask_f8_g8, mask_b8_c8_d8;
extern Bitboard ep_neighbours[64], pawn_duo_mask[64];
extern Bitboard white_pawn_support_mask[64], black_pawn_support_mask[64];
extern Bitboard adjacent_files[64], adjacent_files_north[64], adjacent_files_south[64];
extern Bitboard white_passer_zone[64], black_passer_zone[64];
extern Bitboard edge_opposition_squares[64], edge_neighbours[64];
extern Bitboard light_squares, dark_squares, inner_squares_mask, files_b_to_g;
extern Bitboard files_a_to_c, files_a_to_d, files_e_to_h, files_f_to_h;
extern Bitboard mask_a1_c1_b2, mask_f1_h1_g2, mask_a8_c8_b7, mask_f8_h8_g7;
extern Bitboard mask_a7_b8_g8_h7, mask_b1_a2_g1_h2, mask_a2, mask_a7, mask_b2_to_g2, mask_b7_to_g7;
extern Bitboard mask_a3_b3, mask_b3_c3, mask_f3_g3, mask_g3_h3, mask_a6_b6, mask_b6_c6, mask_f6_g6, mask_g6_h6;
constexpr Bitboard top2_bits = 0xC000000000000000ULL;
constexpr Bitboard book_cluster_mask = 0xFFFF000000000000ULL;
constexpr Bitboard trans_bound_clear_mask = 0xE7FFFFFFFFFE0000ULL;

extern std::uint8_t msb_index8[256], lsb_index8[256], bit_count8[256];
extern std::uint8_t adjacent_pair_file8[256], largest_file_gap8[256];
extern std::uint8_t passer_two_files_outside[256][256], passer_not_inside[256][256];

// Letter tables: by unsigned code, and by signed code + 7 for FEN-like text.
extern const char piece_letters[9];          // " PNK BRQ"
extern const char signed_piece_letters[16];  // "qrb knp PNK BRQ" by code + 7
extern const char empty_run_digits[10];      // "012345678"

void BuildBitScanTables();
void BuildSquareMasks();
void BuildAttackTables();
void BuildBitboardMasks();
Bitboard ComputeLineAttacks(int position, unsigned occupancy, int length);

// Builds every table of this subsystem in the documented order (scan tables, square masks, keys,
// attack tables, masks). Safe to call more than once: the keys are drawn only the first time.
void InitializeBoardTables();

// ---------------------------------------------------------------------------------------------
// Sliding attacks through the rotated occupancies.
inline int LineStateShift(Bitboard occupancy, int shift) {
  // Shifts run from 1 to 64; a shift of 64 (one-square diagonals) must give state 0.
  return static_cast<int>(((occupancy >> 1) >> (shift - 1)) & 63);
}
inline Bitboard AttacksRank(const BoardState& p, int sq) {
  return attacks_on_rank[sq][((p.white_occupied | p.black_occupied) >> (57 - 8 * RankOf(sq))) & 63];
}
inline Bitboard AttacksFile(const BoardState& p, int sq) {
  return attacks_on_file[sq][(p.occupied_rot_l90 >> (57 - 8 * FileOf(sq))) & 63];
}
inline Bitboard AttacksRl45(const BoardState& p, int sq) {
  return attacks_on_rl45[sq][LineStateShift(p.occupied_rot_l45, rl45_shift[sq])];
}
inline Bitboard AttacksRr45(const BoardState& p, int sq) {
  return attacks_on_rr45[sq][LineStateShift(p.occupied_rot_r45, rr45_shift[sq])];
}
inline Bitboard AttacksBishop(const BoardState& p, int sq) { return AttacksRl45(p, sq) | AttacksRr45(p, sq); }
inline Bitboard AttacksRook(const BoardState& p, int sq) { return AttacksRank(p, sq) | AttacksFile(p, sq); }
inline Bitboard AttacksQueen(const BoardState& p, int sq) { return AttacksBishop(p, sq) | AttacksRook(p, sq); }

// ---------------------------------------------------------------------------------------------
// Hash keys and the random generator (a file format: books and learning files store these keys).
extern std::uint64_t piece_keys[2][8][64];  // [side][unsigned code][square]
inline std::uint64_t (&white_pawn_keys)[64] = piece_keys[WHITE][PAWN];
inline std::uint64_t (&black_pawn_keys)[64] = piece_keys[BLACK][PAWN];
inline std::uint64_t (&white_knight_keys)[64] = piece_keys[WHITE][KNIGHT];
inline std::uint64_t (&black_knight_keys)[64] = piece_keys[BLACK][KNIGHT];
inline std::uint64_t (&white_bishop_keys)[64] = piece_keys[WHITE][BISHOP];
inline std::uint64_t (&black_bishop_keys)[64] = piece_keys[BLACK][BISHOP];
inline std::uint64_t (&white_rook_keys)[64] = piece_keys[WHITE][ROOK];
inline std::uint64_t (&black_rook_keys)[64] = piece_keys[BLACK][ROOK];
inline std::uint64_t (&white_queen_keys)[64] = piece_keys[WHITE][QUEEN];
inline std::uint64_t (&black_queen_keys)[64] = piece_keys[BLACK][QUEEN];
inline std::uint64_t (&white_king_keys)[64] = piece_keys[WHITE][KING];
inline std::uint64_t (&black_king_keys)[64] = piece_keys[BLACK][KING];
extern std::uint64_t white_castle_keys[2], black_castle_keys[2];  // [0] short right missing, [1] long
extern std::uint64_t ep_keys[65];
extern std::uint64_t book_side_keys[2];

std::uint32_t Draw32BitRandom();
std::uint64_t Draw64BitRandom();
void GenerateHashKeys();

// ---------------------------------------------------------------------------------------------
// The game position and its set-up.

// Side to move in the game position: 1 White, 0 Black.
extern int wtm;
// A stored set-up text that replaces the standard start position (empty: the standard array).
extern std::string initial_position_text;

// Current values of the five material kinds, by unsigned code; the evaluation's term table owns
// them as pawn_value .. queen_value and changes them there.
extern int material_value[8];

// Higher subsystems keep state that must be forgotten when the game position is replaced. The start
// position set-up calls each hook with full_reset false (only the evaluation's margins reset); a FEN
// set-up that is not the stored initial position calls it with true.
using GameResetHook = void (*)(bool full_reset);
void AddGameResetHook(GameResetHook hook);
void RunGameResetHooks(bool full_reset);

void DeriveBitboardsFromBoard(PlyState& state);
void SetUpStartPosition(PlyState& state);
// Sets the game position (block 0) from the four FEN fields in words[0..word_count-1]. Returns 1 when
// the text was taken (possibly with a reported fallback), 0 when it was refused and the previous
// position is unchanged.
int ParseFenPosition(PlyState& state, int word_count, const std::string words[], int keep_state);
// What keeps a placement from occurring in a game, as bits (0: it can occur). Later subsystems size
// their tables by what a game can hold: one king a side, at most 8 pawns and 16 men a side, and no
// pawn on the first or last rank. The set-up of every position from outside goes through it.
constexpr int PLACEMENT_KINGS = 1, PLACEMENT_PAWNS = 2, PLACEMENT_MEN = 4, PLACEMENT_PAWN_ON_EDGE = 8;
int PlacementFaults(const std::int8_t board[64]);
// The castling field's letters (some of "KQkq") for the rights still held; empty when none is.
std::string CastlingLetters(const PlyState& state);

// ---------------------------------------------------------------------------------------------
// Move generation: each appends to list and returns the end of the list.
Move* GenerateCaptureMoves(SearchBlock* block, int ply, int side, Move* list);
Move* GenerateQuietMoves(Move* list, SearchBlock* block, int ply, int side);
Move* GenerateEvasionMoves(SearchBlock* block, int ply, int side, Move* list);
int IsPinnedToKing(int square, SearchBlock* block, int side);

// Making and unmaking moves.
void ApplyMove(Move move, SearchBlock* block, int ply, int side);
void RetractMove(Move move, SearchBlock* block, int ply, int side);
void PlayGameMove(SearchBlock* block, Move move, int side);

// Attack tests, static exchange and legality.
extern const int piece_value_by_code[15];  // by signed code + 7
int IsSquareAttacked(SearchBlock* block, int square, int side);
int StaticExchangeScore(int side, SearchBlock* block, int from, int to);
int IsMovePlausible(Move move, SearchBlock* block, int side, int ply);
int IsMoveLegal(SearchBlock* block, int ply, int side, Move move);

// True when the king of `side` is attacked by the other side.
inline int KingInCheck(SearchBlock* block, int side);

// ---------------------------------------------------------------------------------------------
// Move text. The parsed text is changed in place (cut at the first '!' and '?').
extern int long_notation;
Move ParseMoveText(SearchBlock* block, std::string& text, int ply, int side, int silent, int use_ponder_list);
// True when the text has the form of a move in any notation the parser reads, legal or not: a word
// that is no command and not of this form is no move either.
bool LooksLikeMoveText(const std::string& text);
Move ParseSquareMove(SearchBlock* block, std::string& text, int ply, int side, int silent, int use_ponder_list);
int ParsedMovePiece(SearchBlock* block, const std::string& text, int ply, int side);
const char* FormatMoveSan(SearchBlock* block, Move move, int ply, int side);
// The legal replies of the opponent kept while pondering, used in place of generated moves.
extern Move ponder_legal_moves[220];
extern int ponder_legal_count;

// ---------------------------------------------------------------------------------------------
// Consistency check of the game position; prints a diagnosis and exits with code 1 on any error.
void CheckPositionConsistency(SearchBlock* block, Move move, const char* caller);
// The same checks without the diagnosis and the exit: the number of failed checks (0 = consistent).
int CountPositionInconsistencies(SearchBlock* block, int report);

// ---------------------------------------------------------------------------------------------
// Perft: adds the leaves of the pseudo-legal tree to perft_total.
extern std::uint64_t perft_total;
// When set, asked now and then during a count; a non-zero answer stops it (perft_stopped = 1, the
// position unmade back to where the count began). Cleared by the caller before a count.
extern int (*perft_poll)();
extern int perft_stopped;
void CountPerftLeaves(SearchBlock* block, int ply, int depth, int side);

inline int KingInCheck(SearchBlock* block, int side) {
  const BoardState& p = block->position;
  return IsSquareAttacked(block, side == WHITE ? p.white_king : p.black_king, side ^ 1);
}

}  // namespace board
