// Making and unmaking moves. Every redundant datum of the position is kept in step incrementally;
// only the two keys are saved per ply, everything else is reversed by the inverse operations.
#include "board/board.h"
#include "output/output.h"

namespace board {

namespace {

template <int side>
constexpr int Sign() {
  return side == WHITE ? 1 : -1;
}

// Flips both squares, which moves a piece when a is occupied and b is empty. On a capture the
// target bit is already set and gets cleared here, so the caller must follow with SetRotated on
// that square.
inline void ToggleRotated(BoardState& p, int a, int b) {
  p.occupied_rot_l90 ^= square_bit_rl90[a] | square_bit_rl90[b];
  p.occupied_rot_l45 ^= square_bit_rl45[a] | square_bit_rl45[b];
  p.occupied_rot_r45 ^= square_bit_rr45[a] | square_bit_rr45[b];
}
inline void SetRotated(BoardState& p, int sq) {
  p.occupied_rot_l90 |= square_bit_rl90[sq];
  p.occupied_rot_l45 |= square_bit_rl45[sq];
  p.occupied_rot_r45 |= square_bit_rr45[sq];
}
inline void ClearRotated(BoardState& p, int sq) {
  p.occupied_rot_l90 &= square_clear_rl90[sq];
  p.occupied_rot_l45 &= square_clear_rl45[sq];
  p.occupied_rot_r45 &= square_clear_rr45[sq];
}

// The castling byte has three readings. Above zero, bit 0 is the short right and bit 1 the long
// one; zero means no rights; below zero, the side castled at the ply of that size. Test for a
// positive value before testing bits, because -2 & 2 is nonzero in two's complement.
template <int side>
inline std::int8_t& CastleByte(PlyState& s) {
  if constexpr (side == WHITE) return s.castle_white;
  else return s.castle_black;
}
template <int side>
inline std::uint64_t* CastleKeys() {
  if constexpr (side == WHITE) return white_castle_keys;
  else return black_castle_keys;
}
// A weighted count: knight and bishop 3, rook 5, queen 9. Pawns have their own counter, and in the
// major count a rook adds 1 and a queen 2.
template <int side>
inline std::uint8_t& Pieces(BoardState& p) {
  if constexpr (side == WHITE) return p.white_pieces;
  else return p.black_pieces;
}
template <int side>
inline std::uint8_t& Minors(BoardState& p) {
  if constexpr (side == WHITE) return p.white_minors;
  else return p.black_minors;
}
template <int side>
inline std::uint8_t& Majors(BoardState& p) {
  if constexpr (side == WHITE) return p.white_majors;
  else return p.black_majors;
}
template <int side>
inline std::uint8_t& Pawns(BoardState& p) {
  if constexpr (side == WHITE) return p.white_pawns;
  else return p.black_pawns;
}

// A rook leaving (or captured on) its home corner takes its side's right with it.
template <int side>
inline void DropRookRight(BoardState& p, PlyState& next, int corner) {
  std::int8_t& castle = CastleByte<side>(next);
  if (castle <= 0) return;
  constexpr int long_corner = side == WHITE ? A1 : A8;
  constexpr int short_corner = side == WHITE ? H1 : H8;
  // A right toggles its key once, when it goes. A later rook move from the same corner finds the
  // bit clear and leaves the key alone.
  if (corner == long_corner && (castle & 2)) {
    castle = static_cast<std::int8_t>(castle & ~2);
    p.hash_key ^= CastleKeys<side>()[1];
  } else if (corner == short_corner && (castle & 1)) {
    castle = static_cast<std::int8_t>(castle & ~1);
    p.hash_key ^= CastleKeys<side>()[0];
  }
}

// Moves a rook of `side` between two squares (used for the rook's part of castling).
template <int side>
inline void ShiftRook(BoardState& p, int from, int to) {
  const Bitboard ft = square_bit[from] | square_bit[to];
  ToggleRotated(p, from, to);
  p.board[from] = 0;
  p.board[to] = static_cast<std::int8_t>(Sign<side>() * ROOK);
  PieceSet<side, ROOK>(p) ^= ft;
  Occupied<side>(p) ^= ft;
  p.rooks_queens = (p.rooks_queens & square_clear[from]) | square_bit[to];
  p.hash_key ^= piece_keys[side][ROOK][from] ^ piece_keys[side][ROOK][to];
}

// Adds (or removes) a promoted piece of `side` on sq: its set, slider masks, counts and material.
template <int side, bool add>
inline void PromotedPiece(BoardState& p, int kind, int sq) {
  // The keys, the board code, the side's occupancy and the total count are left to the caller. XOR
  // on the piece set serves both directions, but the slider masks are shared by both colours and
  // may already hold a captured slider's bit on sq, so they are set or cleared outright.
  const Bitboard bit = square_bit[sq];
  const int delta = add ? 1 : -1;
  switch (kind) {
    case QUEEN:
      PieceSet<side, QUEEN>(p) ^= bit;
      if (add) { p.bishops_queens |= bit; p.rooks_queens |= bit; }
      else { p.bishops_queens &= ~bit; p.rooks_queens &= ~bit; }
      Pieces<side>(p) += delta * 9;
      Majors<side>(p) += delta * 2;
      break;
    case ROOK:
      PieceSet<side, ROOK>(p) ^= bit;
      if (add) p.rooks_queens |= bit; else p.rooks_queens &= ~bit;
      Pieces<side>(p) += delta * 5;
      Majors<side>(p) += delta;
      break;
    case BISHOP:
      PieceSet<side, BISHOP>(p) ^= bit;
      if (add) p.bishops_queens |= bit; else p.bishops_queens &= ~bit;
      Pieces<side>(p) += delta * 3;
      Minors<side>(p) += delta;
      break;
    default:  // knight
      PieceSet<side, KNIGHT>(p) ^= bit;
      Pieces<side>(p) += delta * 3;
      Minors<side>(p) += delta;
      break;
  }
  p.material_evaluation += delta * Sign<side>() * material_value[kind];
}

// Reached from both directions when the captured code is KING, which the pseudo-legal generators
// can produce. It only reports; the position is not changed here.
void ReportKingCapture(SearchBlock* block, Move move, int ply) {
  output::PrintFiltered(0x80, "captured a king\n");
  output::PrintFiltered(0x80, "piece=%d,from=%d,to=%d,captured=%d\n", Piece(move), From(move), To(move),
                         Captured(move));
  output::PrintFiltered(0x80, "ply=%d\n", ply);
  if (output::log_file) output::PrintBoardDiagram(output::log_file, block->position);
}

// Plays the move on block->position and writes the new per-ply state to ply_state[ply + 1],
// leaving ply_state[ply] intact for Retract. The moving piece is placed first, as if onto an empty
// square, and the captured piece is taken off afterwards; en passant is completed inside the pawn
// case. Legality is not tested.
template <int side>
void Apply(Move move, SearchBlock* block, int ply) {
  constexpr int enemy = side ^ 1;
  constexpr int sign = Sign<side>();
  BoardState& p = block->position;
  PlyState& next = block->ply_state[ply + 1];
  next = block->ply_state[ply];
  // Saved before any toggle, so the stored key still contains the old en-passant key.
  block->saved_hash_key[ply] = p.hash_key;
  block->saved_pawn_hash_key[ply] = p.pawn_hash_key;
  if (next.ep_square) {
    p.hash_key ^= ep_keys[next.ep_square];
    next.ep_square = 0;
  }
  // Saturates at 255. Pawn moves and captures set it back to zero further down; castling does not.
  if (next.fifty_count < 255) ++next.fifty_count;

  const int from = From(move), to = To(move), piece = Piece(move), promote = Promote(move);
  int captured = Captured(move);
  const Bitboard ft = square_bit[from] | square_bit[to];
  ToggleRotated(p, from, to);
  // Only the from square is emptied: board[to] still holds the captured code, which the pawn case
  // reads to recognise en passant.
  p.board[from] = 0;

  switch (piece) {
    case KNIGHT:
      PieceSet<side, KNIGHT>(p) ^= ft;
      Occupied<side>(p) ^= ft;
      p.hash_key ^= piece_keys[side][KNIGHT][from] ^ piece_keys[side][KNIGHT][to];
      p.board[to] = sign * KNIGHT;
      break;
    case BISHOP:
      // Clear and set instead of XOR: when the captured piece slides the same way, the bit on to
      // is already set and XOR would lose it.
      p.bishops_queens = (p.bishops_queens & square_clear[from]) | square_bit[to];
      PieceSet<side, BISHOP>(p) ^= ft;
      Occupied<side>(p) ^= ft;
      p.hash_key ^= piece_keys[side][BISHOP][from] ^ piece_keys[side][BISHOP][to];
      p.board[to] = sign * BISHOP;
      break;
    case ROOK:
      p.rooks_queens = (p.rooks_queens & square_clear[from]) | square_bit[to];
      PieceSet<side, ROOK>(p) ^= ft;
      Occupied<side>(p) ^= ft;
      p.hash_key ^= piece_keys[side][ROOK][from] ^ piece_keys[side][ROOK][to];
      p.board[to] = sign * ROOK;
      DropRookRight<side>(p, next, from);
      break;
    case QUEEN:
      p.bishops_queens = (p.bishops_queens & square_clear[from]) | square_bit[to];
      p.rooks_queens = (p.rooks_queens & square_clear[from]) | square_bit[to];
      PieceSet<side, QUEEN>(p) ^= ft;
      Occupied<side>(p) ^= ft;
      p.hash_key ^= piece_keys[side][QUEEN][from] ^ piece_keys[side][QUEEN][to];
      p.board[to] = sign * QUEEN;
      break;
    case KING: {
      Occupied<side>(p) ^= ft;
      p.hash_key ^= piece_keys[side][KING][from] ^ piece_keys[side][KING][to];
      p.board[to] = sign * KING;
      if constexpr (side == WHITE) p.white_king = static_cast<std::int8_t>(to);
      else p.black_king = static_cast<std::int8_t>(to);
      std::int8_t& castle = CastleByte<side>(next);
      if (castle > 0) {
        if (castle & 2) p.hash_key ^= CastleKeys<side>()[1];
        if (castle & 1) p.hash_key ^= CastleKeys<side>()[0];
        // An ordinary king step changes the square number by 1, 7, 8 or 9, so a difference of 2
        // can only be castling.
        const bool castling = to - from == 2 || from - to == 2;
        // Castling at ply 5 stores -5. At ply 0 it stores 0, the same value as rights lost.
        castle = static_cast<std::int8_t>(castling ? -ply : 0);
        if (castling) {
          constexpr int base = side == WHITE ? 0 : 56;
          if (to == base + 6) ShiftRook<side>(p, base + 7, base + 5);
          else ShiftRook<side>(p, base, base + 3);
        }
      }
      break;
    }
    default: {  // pawn
      PieceSet<side, PAWN>(p) ^= ft;
      Occupied<side>(p) ^= ft;
      // The pawn key receives the pawn terms of the main key and nothing else.
      const std::uint64_t pawn_keys = piece_keys[side][PAWN][from] ^ piece_keys[side][PAWN][to];
      p.hash_key ^= pawn_keys;
      p.pawn_hash_key ^= pawn_keys;
      // A pawn capture onto an empty square is en passant. The copied ep_square has been cleared
      // by now, so the board entry is the test, and it has to be read before board[to] is written.
      if (captured == PAWN && p.board[to] == 0) {
        // White's e5xd6 lands on 43 and removes the pawn on 43 - 8 = 35, which is d5.
        const int victim = side == WHITE ? to - 8 : to + 8;
        ClearRotated(p, victim);
        PieceSet<enemy, PAWN>(p) &= square_clear[victim];
        Occupied<enemy>(p) &= square_clear[victim];
        p.hash_key ^= piece_keys[enemy][PAWN][victim];
        p.pawn_hash_key ^= piece_keys[enemy][PAWN][victim];
        p.board[victim] = 0;
        p.material_evaluation += sign * material_value[PAWN];
        --Pawns<enemy>(p);
        --p.TotalPieces;
        // Keeps the general capture block below from removing a second pawn.
        captured = 0;
      }
      p.board[to] = sign * PAWN;
      // The pawn was first moved to the last rank like any other; here it is lifted from its set
      // and both keys, and the new piece takes its place. For White making a queen, material
      // changes by material_value[QUEEN] - material_value[PAWN], while TotalPieces stays the same.
      if (promote) {
        p.material_evaluation -= sign * material_value[PAWN];
        PieceSet<side, PAWN>(p) &= square_clear[to];
        p.hash_key ^= piece_keys[side][PAWN][to];
        p.pawn_hash_key ^= piece_keys[side][PAWN][to];
        --Pawns<side>(p);
        PromotedPiece<side, true>(p, promote, to);
        p.hash_key ^= piece_keys[side][promote][to];
        p.board[to] = static_cast<std::int8_t>(sign * promote);
      } else if (to - from == 16 || from - to == 16) {
        // The passed square is recorded only if an enemy pawn stands next to the arrival square;
        // otherwise positions with no possible en-passant capture would get different keys. For
        // e2-e4, from 12 to 28, the passed square is 20, e3.
        if (ep_neighbours[to] & PieceSet<enemy, PAWN>(p)) {
          const int passed = (from + to) / 2;
          next.ep_square = static_cast<std::uint8_t>(passed);
          p.hash_key ^= ep_keys[passed];
        }
      }
      next.fifty_count = 0;
      break;
    }
  }

  if (captured) {
    next.fifty_count = 0;
    --p.TotalPieces;
    // ToggleRotated cleared this bit because the victim occupied the square; the moving piece
    // stands there now.
    SetRotated(p, to);
    // After a promotion the occupant of to is the new piece, not the pawn. The slider masks hold
    // both colours, so the victim's bit may go only if the new occupant does not slide the same
    // way: queen takes bishop keeps the bishops_queens bit, knight takes bishop clears it.
    const int now_on_to = promote ? promote : piece;
    const Bitboard clear = square_clear[to];
    switch (captured) {
      case PAWN:
        PieceSet<enemy, PAWN>(p) &= clear;
        Occupied<enemy>(p) &= clear;
        p.hash_key ^= piece_keys[enemy][PAWN][to];
        p.pawn_hash_key ^= piece_keys[enemy][PAWN][to];
        p.material_evaluation += sign * material_value[PAWN];
        --Pawns<enemy>(p);
        break;
      case KNIGHT:
        PieceSet<enemy, KNIGHT>(p) &= clear;
        Occupied<enemy>(p) &= clear;
        p.hash_key ^= piece_keys[enemy][KNIGHT][to];
        p.material_evaluation += sign * material_value[KNIGHT];
        Pieces<enemy>(p) -= 3;
        --Minors<enemy>(p);
        break;
      case BISHOP:
        PieceSet<enemy, BISHOP>(p) &= clear;
        Occupied<enemy>(p) &= clear;
        if (!SlidesDiagonally(now_on_to)) p.bishops_queens &= clear;
        p.hash_key ^= piece_keys[enemy][BISHOP][to];
        p.material_evaluation += sign * material_value[BISHOP];
        Pieces<enemy>(p) -= 3;
        --Minors<enemy>(p);
        break;
      case ROOK:
        PieceSet<enemy, ROOK>(p) &= clear;
        Occupied<enemy>(p) &= clear;
        if (!SlidesStraight(now_on_to)) p.rooks_queens &= clear;
        p.hash_key ^= piece_keys[enemy][ROOK][to];
        p.material_evaluation += sign * material_value[ROOK];
        Pieces<enemy>(p) -= 5;
        --Majors<enemy>(p);
        // A rook going h1xh8 can end a right on each side: White's through the moving rook,
        // Black's here.
        DropRookRight<enemy>(p, next, to);
        break;
      case QUEEN:
        PieceSet<enemy, QUEEN>(p) &= clear;
        Occupied<enemy>(p) &= clear;
        if (!SlidesDiagonally(now_on_to)) p.bishops_queens &= clear;
        if (!SlidesStraight(now_on_to)) p.rooks_queens &= clear;
        p.hash_key ^= piece_keys[enemy][QUEEN][to];
        p.material_evaluation += sign * material_value[QUEEN];
        Pieces<enemy>(p) -= 9;
        Majors<enemy>(p) -= 2;
        break;
      case KING:
        // The enemy king's occupancy, square, key and material stay untouched, so both sides
        // occupy to until the move is retracted.
        ReportKingCapture(block, move, ply);
        break;
      default:
        break;
    }
  }
}

// Needs the same move, ply and side as the matching Apply, in reverse order of play, with
// ply_state[ply] and the saved keys unchanged. Since the keys are reloaded, the steps below repair
// only the sets, counts, material, king square and board codes.
template <int side>
void Retract(Move move, SearchBlock* block, int ply) {
  constexpr int enemy = side ^ 1;
  constexpr int sign = Sign<side>();
  BoardState& p = block->position;
  p.hash_key = block->saved_hash_key[ply];
  p.pawn_hash_key = block->saved_pawn_hash_key[ply];

  const int from = From(move), to = To(move), piece = Piece(move), promote = Promote(move);
  int captured = Captured(move);
  const Bitboard ft = square_bit[from] | square_bit[to];
  ToggleRotated(p, from, to);
  p.board[to] = 0;
  p.board[from] = static_cast<std::int8_t>(sign * piece);

  switch (piece) {
    case KNIGHT:
      PieceSet<side, KNIGHT>(p) ^= ft;
      Occupied<side>(p) ^= ft;
      break;
    case BISHOP:
      // This clears to even if the captured piece slid the same way. The capture block at the end
      // sets the bit again, so it has to come later.
      p.bishops_queens = (p.bishops_queens & square_clear[to]) | square_bit[from];
      PieceSet<side, BISHOP>(p) ^= ft;
      Occupied<side>(p) ^= ft;
      break;
    case ROOK:
      p.rooks_queens = (p.rooks_queens & square_clear[to]) | square_bit[from];
      PieceSet<side, ROOK>(p) ^= ft;
      Occupied<side>(p) ^= ft;
      break;
    case QUEEN:
      p.bishops_queens = (p.bishops_queens & square_clear[to]) | square_bit[from];
      p.rooks_queens = (p.rooks_queens & square_clear[to]) | square_bit[from];
      PieceSet<side, QUEEN>(p) ^= ft;
      Occupied<side>(p) ^= ft;
      break;
    case KING:
      Occupied<side>(p) ^= ft;
      if constexpr (side == WHITE) p.white_king = static_cast<std::int8_t>(from);
      else p.black_king = static_cast<std::int8_t>(from);
      if (to - from == 2 || from - to == 2) {
        constexpr int base = side == WHITE ? 0 : 56;
        if (to == base + 6) ShiftRook<side>(p, base + 5, base + 7);
        else ShiftRook<side>(p, base + 3, base);
        p.hash_key = block->saved_hash_key[ply];  // the rook shift touched the key
      }
      break;
    default:  // pawn
      Occupied<side>(p) ^= ft;
      if (promote) {
        // The promoted piece must go before the captured one returns: taking off a queen clears
        // the slider bits that a captured rook on the same square needs.
        PromotedPiece<side, false>(p, promote, to);
        PieceSet<side, PAWN>(p) |= square_bit[from];
        ++Pawns<side>(p);
        p.material_evaluation += sign * material_value[PAWN];
      } else {
        PieceSet<side, PAWN>(p) ^= ft;
      }
      // board[to] is already zero, so the test used in Apply would not work here; the en-passant
      // square of the position before the move decides instead. An ordinary pawn capture cannot
      // match it, because that square was empty.
      if (captured == PAWN && to == block->ply_state[ply].ep_square) {
        const int victim = side == WHITE ? to - 8 : to + 8;
        SetRotated(p, victim);
        PieceSet<enemy, PAWN>(p) |= square_bit[victim];
        Occupied<enemy>(p) |= square_bit[victim];
        p.board[victim] = static_cast<std::int8_t>(-sign * PAWN);
        p.material_evaluation -= sign * material_value[PAWN];
        ++Pawns<enemy>(p);
        ++p.TotalPieces;
        captured = 0;
      }
      break;
  }

  if (captured) {
    const Bitboard bit = square_bit[to];
    // Moving the piece back emptied this square in the rotated sets, and the captured piece
    // occupies it again.
    SetRotated(p, to);
    ++p.TotalPieces;
    p.board[to] = static_cast<std::int8_t>(-sign * captured);
    switch (captured) {
      case PAWN:
        PieceSet<enemy, PAWN>(p) |= bit;
        Occupied<enemy>(p) |= bit;
        p.material_evaluation -= sign * material_value[PAWN];
        ++Pawns<enemy>(p);
        break;
      case KNIGHT:
        PieceSet<enemy, KNIGHT>(p) |= bit;
        Occupied<enemy>(p) |= bit;
        p.material_evaluation -= sign * material_value[KNIGHT];
        Pieces<enemy>(p) += 3;
        ++Minors<enemy>(p);
        break;
      case BISHOP:
        PieceSet<enemy, BISHOP>(p) |= bit;
        Occupied<enemy>(p) |= bit;
        p.bishops_queens |= bit;
        p.material_evaluation -= sign * material_value[BISHOP];
        Pieces<enemy>(p) += 3;
        ++Minors<enemy>(p);
        break;
      case ROOK:
        PieceSet<enemy, ROOK>(p) |= bit;
        Occupied<enemy>(p) |= bit;
        p.rooks_queens |= bit;
        p.material_evaluation -= sign * material_value[ROOK];
        Pieces<enemy>(p) += 5;
        ++Majors<enemy>(p);
        break;
      case QUEEN:
        PieceSet<enemy, QUEEN>(p) |= bit;
        Occupied<enemy>(p) |= bit;
        p.bishops_queens |= bit;
        p.rooks_queens |= bit;
        p.material_evaluation -= sign * material_value[QUEEN];
        Pieces<enemy>(p) += 9;
        Majors<enemy>(p) += 2;
        break;
      case KING:
        // A king is never removed by ApplyMove, only its square overwritten: put the code back.
        ReportKingCapture(block, move, ply);
        break;
      default:
        break;
    }
  }
}

}  // namespace

// The side must be 0 or 1, because the enemy is taken as side ^ 1, and ply_state needs an entry at
// ply + 1 even for the deepest move.
void ApplyMove(Move move, SearchBlock* block, int ply, int side) {
  if (side == WHITE) Apply<WHITE>(move, block, ply);
  else Apply<BLACK>(move, block, ply);
}

void RetractMove(Move move, SearchBlock* block, int ply, int side) {
  if (side == WHITE) Retract<WHITE>(move, block, ply);
  else Retract<BLACK>(move, block, ply);
}

// Plays a move of the game itself: the state after it becomes the new ply 0. RetractMove cannot
// take it back reliably, since its en-passant test needs the old ply_state[0].
void PlayGameMove(SearchBlock* block, Move move, int side) {
  ApplyMove(move, block, 0, side);
  PlyState& after = block->ply_state[1];
  // Positions before a pawn move or capture cannot recur, so the list restarts. With -1, the
  // increment below puts the new position at index 0.
  if (after.fifty_count == 0) block->repetition_count = -1;
  // Castling at ply 0 already stores 0; this removes a negative mark copied from ply_state[0].
  if (after.castle_white < 0) after.castle_white = 0;
  if (after.castle_black < 0) after.castle_black = 0;
  // The game part of the list is bounded: positions older than the last hundred or so reversible
  // plies can only matter to a game that the fifty-move rule has already ended, so the oldest key
  // makes room for the newest.
  if (block->repetition_count + 1 >= search::REPETITION_GAME_LIMIT) {
    // If the limit were 100 and the count 99, keys 1 to 99 would move to 0 to 98 and the new key
    // would go to index 99.
    for (int i = 1; i <= block->repetition_count; ++i) block->repetition_keys[i - 1] = block->repetition_keys[i];
    --block->repetition_count;
  }
  ++block->repetition_count;
  block->ply_state[0] = after;
  block->repetition_keys[block->repetition_count] = block->position.hash_key;
}

}  // namespace board
