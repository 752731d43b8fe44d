// The host's records and numbering: moves, squares, pieces and scores converted both ways, the game
// position set up from a search request (its board or the start position, then the moves played),
// and the time budget of the request.
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "plugin/plugin.h"
#include "search/search.h"

namespace plugin {

const int host_to_engine_piece[16] = {0, 3, 7, 2, 5, 6, 1, 0, 0, -3, -7, -2, -5, -6, -1, 0};
int game_move_count = 0;
int stopped_ponder_move_count = 0;

int EngineToHostPromotion(int engine_code) {
  switch (engine_code) {
    case board::QUEEN: return 2;
    case board::KNIGHT: return 3;
    case board::BISHOP: return 4;
    case board::ROOK: return 5;
    default: return 0;
  }
}

int HostToEnginePromotion(int host_code) {
  switch (host_code) {
    case 2: return board::QUEEN;
    case 3: return board::KNIGHT;
    case 4: return board::BISHOP;
    case 5: return board::ROOK;
    default: return 0;
  }
}

void ConvertMoveToHost(board::Move move, HostMove* out) {
  out->from = static_cast<std::uint8_t>(EngineToHostSquare(board::From(move)));
  out->to = static_cast<std::uint8_t>(EngineToHostSquare(board::To(move)));
  out->zero = 0;
  out->promote = static_cast<std::uint8_t>(EngineToHostPromotion(board::Promote(move)));
}

void ConvertScoreToHost(int score, int* value, int* kind) {
  const int magnitude = score < 0 ? -score : score;
  if (magnitude < 32000) {
    *kind = 1;
    *value = score == search::draw_score ? 0 : score;
    return;
  }
  *kind = 2;
  if (magnitude > 32768) *value = 0;
  else if (score > 0) *value = (32768 - score) >> 1;
  else *value = -((score + 32768) >> 1);
}

namespace {

search::SearchBlock* GameBlock() { return search::block_table[0]; }

// The side that has just moved is not in check.
int PositionIsPlayable(search::SearchBlock* block, int wtm) { return board::KingInCheck(block, wtm ^ 1) ? 0 : 1; }

void StartRepetitionList(search::SearchBlock* block) {
  block->repetition_count = 0;
  block->repetition_keys[0] = block->position.hash_key;
}

}  // namespace

int SetPositionFromHost(const std::uint8_t host_board[64], int side, int castling, int ep_file) {
  search::SearchBlock* block = GameBlock();
  board::BoardState& p = block->position;
  for (int sq = 0; sq < 64; sq++)
    p.board[sq] = static_cast<std::int8_t>(host_to_engine_piece[host_board[EngineToHostSquare(sq)] & 15]);
  board::wtm = side == 0 ? 1 : 0;
  board::PlyState& state = block->ply_state[0];
  state.castle_white = state.castle_black = 0;
  const std::int8_t* b = p.board;
  if (b[board::MakeSquare(4, 0)] == board::KING) {
    if ((castling & 1) && b[board::MakeSquare(0, 0)] == board::ROOK) state.castle_white |= 2;
    if ((castling & 2) && b[board::MakeSquare(7, 0)] == board::ROOK) state.castle_white |= 1;
  }
  if (b[board::MakeSquare(4, 7)] == -board::KING) {
    if ((castling & 4) && b[board::MakeSquare(0, 7)] == -board::ROOK) state.castle_black |= 2;
    if ((castling & 8) && b[board::MakeSquare(7, 7)] == -board::ROOK) state.castle_black |= 1;
  }
  state.ep_square = 0;
  if (ep_file >= 1 && ep_file <= 8) {
    const int f = ep_file - 1;
    if (board::wtm && b[board::MakeSquare(f, 4)] == -board::PAWN) state.ep_square = static_cast<std::uint8_t>(board::MakeSquare(f, 5));
    if (!board::wtm && b[board::MakeSquare(f, 3)] == board::PAWN) state.ep_square = static_cast<std::uint8_t>(board::MakeSquare(f, 2));
  }
  state.fifty_count = 0;
  // The same counts as the console's set-up: the derived sets need one king a side, and the move
  // lists, tables and evaluation are sized by what a game can hold (a board of 30 queens a side
  // would overrun them). Refused before anything is derived from the board.
  if (board::PlacementFaults(b) != 0) return 0;
  board::DeriveBitboardsFromBoard(state);
  game_move_count = 0;
  eval::move_number = 1;
  StartRepetitionList(block);
  return PositionIsPlayable(block, board::wtm);
}

void ResetGameToStartPosition() {
  search::SearchBlock* block = GameBlock();
  board::initial_position_text.clear();
  board::SetUpStartPosition(block->ply_state[0]);
  board::wtm = 1;
  eval::move_number = 1;
  game_move_count = 0;
  StartRepetitionList(block);
}

void ResetSearchState(int ponder) {
  if (ponder != 2) {
    search::previous_search_pv.pathl = 0;
    search::previous_search_pv.path_iteration = 0;
  }
  eval::lazy_eval_margin = 200;
  eval::positional_swing_estimate = 300;
  GameBlock()->node_count = 0;
  search::draw_score = 0;
}

namespace {

// The host's move as an engine move, checked against the legal moves of the game position.
board::Move LegalHostMove(search::SearchBlock* block, const HostMove& hm, int wtm) {
  if (hm.from > 63 || hm.to > 63) return 0;
  const int from = HostToEngineSquare(hm.from), to = HostToEngineSquare(hm.to);
  const board::BoardState& p = block->position;
  const int piece = p.board[from] < 0 ? -p.board[from] : p.board[from];
  int captured = p.board[to] < 0 ? -p.board[to] : p.board[to];
  if (piece == board::PAWN && board::FileOf(from) != board::FileOf(to) && p.board[to] == 0) captured = board::PAWN;
  const board::Move move = board::MakeMove(from, to, piece, captured, HostToEnginePromotion(hm.promote));
  board::Move list[256];
  block->move_list_end[1] = block->move_buffer;
  board::Move* end = board::GenerateCaptureMoves(block, 0, wtm, list);
  end = board::GenerateQuietMoves(end, block, 0, wtm);
  for (board::Move* m = list; m < end; m++) {
    if (*m != move) continue;
    board::ApplyMove(move, block, 0, wtm);
    const int legal = !board::KingInCheck(block, wtm);
    board::RetractMove(move, block, 0, wtm);
    return legal ? move : 0;
  }
  return 0;
}

}  // namespace

int SetSearchPosition(const HostSearchRequest* request) {
  search::SearchBlock* block = GameBlock();
  for (int ply = 0; ply < search::PLY_STATES; ply++) block->ply_state[ply].fifty_count = 255;
  int ok = 1;
  if (request->start_position) {
    ResetGameToStartPosition();
  } else if (!SetPositionFromHost(request->board, request->side, request->castling, request->ep_file)) {
    // A board the engine cannot play from: the start position stands in, and the moves are not played.
    ResetGameToStartPosition();
    ok = 0;
  }
  ResetSearchState(request->ponder);
  int count = request->move_count;
  if (count < 0 || count > 512) {
    count = 0;
    ok = 0;
  }
  for (int i = 0; ok && i < count; i++) {
    const board::Move move = LegalHostMove(block, request->moves[i], board::wtm);
    if (!move) {
      ok = 0;
      break;
    }
    board::PlayGameMove(block, move, board::wtm);
    search::opponent_latest_move = move;
    board::wtm ^= 1;
    if (board::wtm) eval::move_number++;
    game_move_count++;
  }
  block->ply_state[1] = block->ply_state[0];
  return ok;
}

void SetTimeControl(const HostSearchRequest* request) {
  std::int64_t T = static_cast<std::int64_t>(request->seconds) * 100 - 100;
  if (T < 50) T = 50;
  search::engine_clock_cs = T > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(T);
  const std::int64_t I = static_cast<std::int64_t>(request->increment) * 100;
  // A count below zero says nothing about the moves to go: the budget is the one without a count.
  const int m = request->moves_to_go < 0 ? 32767 : request->moves_to_go;
  std::int64_t target, limit;
  if (m == 32767) {
    if (I != 0) {
      target = T / 30 + I;
      if (T < 3000) target = I;
      if (T < 1500) target = I / 2;
      limit = T / 2;
    } else {
      target = T / 35;
      limit = target * 6 < T / 2 ? target * 6 : T / 2;
    }
  } else {
    target = m == 0 ? T : T / m;
    limit = target * 6 < T / 2 ? target * 6 : T / 2;
  }
  if (request->mode == 2 || request->mode == 3) {
    // A depth of 0 (or less) would mean no limit at all to the search: it is the smallest search.
    search::depth_limit = request->depth < 1 ? 1 : request->depth;
    target = limit = 1LL << 30;
  } else {
    search::depth_limit = 0;
    // An increment below zero can take the budget below nothing; the search still gets a moment.
    if (target < 1) target = 1;
    if (limit < 1) limit = 1;
  }
  auto clamp = [](std::int64_t v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<int>(v); };
  search::search_target_cs = clamp(target);
  search::search_hard_limit_cs = clamp(limit);
}

}  // namespace plugin
