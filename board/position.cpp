// Building a whole game position from its 64-square array.
#include <vector>

#include "board/board.h"

namespace board {

// Recomputes what follows from the signed piece codes in the first search block's board array:
// piece sets, hash keys, occupancy in four bit orders, material and piece counts. It starts from
// zero, with no incremental updates. Castling rights and the en passant square come from the
// caller's ply state, because the squares alone cannot show them. material_value is indexed by
// unsigned piece code, with zero for the king. Separately, a list of hooks without duplicates is
// run in order of registration on a game reset.
int material_value[8] = {0, 100, 300, 0, 0, 300, 500, 900};

namespace {
// The local static is built on first use, so a hook can be registered from another file's static
// initializer whatever the initialization order.
std::vector<GameResetHook>& ResetHooks() {
  static std::vector<GameResetHook> hooks;
  return hooks;
}
}  // namespace

void AddGameResetHook(GameResetHook hook) {
  for (GameResetHook h : ResetHooks())
    if (h == hook) return;
  ResetHooks().push_back(hook);
}

// A hook must not register a new hook while this runs: push_back may move the vector's storage
// under the loop.
void RunGameResetHooks(bool full_reset) {
  for (GameResetHook h : ResetHooks()) h(full_reset);
}

// The board array, castling bits and en passant square must be set beforehand, and both kings must
// be present. A king square is written only when its king is found, yet the occupancy sets below
// use it regardless.
void DeriveBitboardsFromBoard(PlyState& state) {
  SearchBlock* block = search::block_table[0];
  BoardState& p = block->position;
  p.hash_key = 0;
  p.pawn_hash_key = 0;

  struct KindSets {
    int code;
    Bitboard* white_set;
    Bitboard* black_set;
  };
  const KindSets kinds[5] = {{PAWN, &p.w_pawn, &p.b_pawn},
                             {KNIGHT, &p.w_knight, &p.b_knight},
                             {BISHOP, &p.w_bishop, &p.b_bishop},
                             {ROOK, &p.w_rook, &p.b_rook},
                             {QUEEN, &p.w_queen, &p.b_queen}};
  for (const KindSets& kind : kinds) {
    *kind.white_set = *kind.black_set = 0;
    for (int sq = 0; sq < 64; ++sq) {
      if (p.board[sq] == kind.code) {
        *kind.white_set |= square_bit[sq];
        p.hash_key ^= piece_keys[WHITE][kind.code][sq];
        // Pawns enter both keys and nothing else enters the pawn key, so it changes only with the
        // pawn structure.
        if (kind.code == PAWN) p.pawn_hash_key ^= piece_keys[WHITE][PAWN][sq];
      } else if (p.board[sq] == -kind.code) {
        *kind.black_set |= square_bit[sq];
        p.hash_key ^= piece_keys[BLACK][kind.code][sq];
        if (kind.code == PAWN) p.pawn_hash_key ^= piece_keys[BLACK][PAWN][sq];
      }
    }
  }
  for (int sq = 0; sq < 64; ++sq) {
    if (p.board[sq] == KING) {
      p.white_king = static_cast<std::int8_t>(sq);
      p.hash_key ^= white_king_keys[sq];
    } else if (p.board[sq] == -KING) {
      p.black_king = static_cast<std::int8_t>(sq);
      p.hash_key ^= black_king_keys[sq];
    }
  }
  // Square 0 doubles as "no en passant square", since a1 can never be one.
  if (state.ep_square) p.hash_key ^= ep_keys[state.ep_square];
  // A castling key goes in when the right is missing, so full rights add nothing. With
  // castle_white equal to 1, only white_castle_keys[1] is XORed in.
  if (!(state.castle_white & 1)) p.hash_key ^= white_castle_keys[0];
  if (!(state.castle_white & 2)) p.hash_key ^= white_castle_keys[1];
  if (!(state.castle_black & 1)) p.hash_key ^= black_castle_keys[0];
  if (!(state.castle_black & 2)) p.hash_key ^= black_castle_keys[1];

  p.bishops_queens = p.w_bishop | p.w_queen | p.b_bishop | p.b_queen;
  p.rooks_queens = p.w_rook | p.w_queen | p.b_rook | p.b_queen;
  p.white_occupied = p.w_pawn | p.w_knight | p.w_bishop | p.w_rook | p.w_queen | square_bit[p.white_king];
  p.black_occupied = p.b_pawn | p.b_knight | p.b_bishop | p.b_rook | p.b_queen | square_bit[p.black_king];

  p.occupied_rot_l90 = p.occupied_rot_l45 = p.occupied_rot_r45 = 0;
  for (int sq = 0; sq < 64; ++sq)
    if (p.board[sq]) {
      p.occupied_rot_l90 |= square_bit_rl90[sq];
      p.occupied_rot_l45 |= square_bit_rl45[sq];
      p.occupied_rot_r45 |= square_bit_rr45[sq];
    }

  p.material_evaluation = 0;
  p.white_pieces = p.white_minors = p.white_majors = p.white_pawns = 0;
  p.black_pieces = p.black_minors = p.black_majors = p.black_pawns = 0;
  for (int sq = 0; sq < 64; ++sq) {
    int code = p.board[sq];
    int kind = code < 0 ? -code : code;
    int sign = code < 0 ? -1 : 1;
    std::uint8_t& pieces = code < 0 ? p.black_pieces : p.white_pieces;
    std::uint8_t& minors = code < 0 ? p.black_minors : p.white_minors;
    std::uint8_t& majors = code < 0 ? p.black_majors : p.white_majors;
    switch (kind) {
      case PAWN:
        p.material_evaluation += sign * material_value[PAWN];
        ++(code < 0 ? p.black_pawns : p.white_pawns);
        break;
      case KNIGHT:
      case BISHOP:
        p.material_evaluation += sign * material_value[kind];
        // The piece count is weighted 3, 5 and 9, and a queen counts as two majors. A full
        // starting side gets 4*3 + 2*5 + 9 = 31 pieces, 4 minors and 4 majors.
        pieces += 3;
        minors += 1;
        break;
      case ROOK:
        p.material_evaluation += sign * material_value[ROOK];
        pieces += 5;
        majors += 1;
        break;
      case QUEEN:
        p.material_evaluation += sign * material_value[QUEEN];
        pieces += 9;
        majors += 2;
        break;
      default:
        break;
    }
  }
  p.TotalPieces = static_cast<std::uint8_t>(PopCount(p.white_occupied | p.black_occupied));
  // Only a rebuild for ply 0 restarts the repetition count; deriving for another ply leaves it
  // alone.
  if (&state == &block->ply_state[0]) block->repetition_count = -1;
}

}  // namespace board
