// Book learning: the scores of the first engine moves after the book (or a forced result) become
// one learn value, which is spread over the positions of the game's book line where the book offered
// a real choice and blended into the learn fields of book.bin; the line and its value are appended
// to book.lrn, from which an import can rebuild the values.
#include <algorithm>
#include <string>

#include "board/board.h"
#include "book/learn.h"
#include "game/game.h"
#include "output/output.h"
#include "search/search.h"

namespace book {

int book_learn_scores[LEARN_RECORDS];
int book_learn_depths[LEARN_RECORDS];

namespace {

// Half-moves of the history file that a replay looks at.
constexpr int kMaxReplayHalfMoves = 512;

// Factors by clamp(rating difference / 200, -5..5): a loss of score counts most against a weaker
// opponent, a gain most against a stronger one.
constexpr float kLossFactor[11] = {0.00625f, 0.0125f, 0.025f, 0.05f, 0.075f, 0.1f,
                                   0.15f,    0.2f,    0.25f,  0.3f,  0.35f};
constexpr float kGainFactor[11] = {0.25f, 0.2f, 0.15f, 0.1f, 0.05f, 0.025f, 0.012f, 0.006f, 0.003f, 0.001f, 0.0f};

// Replays the game's history file from the start position on block 0; for every played half-move
// calls visit(index, side, move) before the move is made. A "pass" record only switches the side;
// a record that is no move ends the replay. The game position is left at the end of the replay.
template <typename Visit>
void ReplayHistory(SearchBlock* block, Visit visit) {
  game::SetUpGameStart(block);
  int side = 1;
  for (int index = 0; index < kMaxReplayHalfMoves; ++index) {
    std::string word = game::ReadHistoryRecord(index);
    if (word.empty()) break;
    if (word == "pass") {
      side ^= 1;
      continue;
    }
    const Move move = board::ParseMoveText(block, word, 0, side, 1, 0);
    if (!move) break;
    visit(index, side, move);
    board::PlayGameMove(block, move, side);
    side ^= 1;
  }
}

// The number of moves of the game position that the book holds with a learn value above -0.8.
int PlayableBookMoves(SearchBlock* block, int side) {
  BookBucket bucket;
  if (!ReadBookBucket(book_file, block->position.hash_key, bucket)) return 0;
  Move moves[search::MOVES_PER_PLY + 100];
  block->ply_state[1] = block->ply_state[0];
  Move* end = board::GenerateCaptureMoves(block, 1, side, moves);
  end = board::GenerateQuietMoves(end, block, 1, side);
  int count = 0;
  for (Move* move = moves; move < end; ++move) {
    const BookRecord* record = bucket.Find(BookKeyOfMove(block, *move, 1, side));
    if (record && record->learn > -0.8f) ++count;
  }
  return count;
}

void WriteBookLearnEntry(int last_book_half_move, int learn_value, int depth) {
  if (!book_learn_file) return;
  WriteLearnTags(book_learn_file);
  std::string text;
  for (int index = 0; index <= last_book_half_move; ++index) {
    text += ' ';
    text += game::ReadHistoryRecord(index);
    if (text.size() > 60) {
      std::fprintf(book_learn_file, "%s\n", text.c_str());
      text.clear();
    }
  }
  std::fprintf(book_learn_file, "%s {%d %d %d}\n", text.c_str(), learn_value, depth,
               game::engine_rating - game::opponent_rating);
  std::fflush(book_learn_file);
}

}  // namespace

int ComputeLearnValue(int score, int depth, int rating_difference, int score_is_negative) {
  const int index = std::clamp(rating_difference / 200, -5, 5) + 5;
  const float factor = score_is_negative ? kLossFactor[index] : kGainFactor[index];
  const float value = factor * static_cast<float>(std::clamp(depth, 0, 19)) * static_cast<float>(std::clamp(score, -600, 600));
  return static_cast<int>(value);
}

void BlendBookLearnValue(SearchBlock* block, int mover, Move move, float value) {
  if (!book_file) return;
  BookBucket bucket;
  if (!ReadBookBucket(book_file, block->position.hash_key, bucket)) return;
  block->ply_state[1] = block->ply_state[0];
  BookRecord* record = bucket.Find(BookKeyOfMove(block, move, 1, mover));
  if (!record) return;
  record->learn = record->learn == 0.0f ? value : (record->learn + value) * 0.5f;
  WriteBookBucket(book_file, bucket);
}

void LearnBook(SearchBlock* block, int score, int depth, int forced, int kind) {
  if (!book_file) return;
  const int bit = kind == 2 ? LEARN_RESULT : LEARN_BOOK;
  if (!(learning_flags & bit)) return;
  const int m = search::moves_since_book;
  if (kind == 0 && m <= 10) {
    if (m > 0) {
      book_learn_scores[m - 1] = score;
      book_learn_depths[m - 1] = depth;
    }
    return;
  }
  if (kind == 0 ? m != 11 : m < 1) return;

  output::PrintFiltered(0x80, "LearnBook() executed\n");
  learning_flags &= ~bit;

  const int n = std::min(m, LEARN_RECORDS);
  if (n < 2) return;
  int best = 0, worst = 0;
  for (int i = 1; i < n; ++i) {
    if (book_learn_scores[i] > book_learn_scores[best]) best = i;
    if (book_learn_scores[i] < book_learn_scores[worst]) worst = i;
  }
  // A line that recovered from its low point is judged by its high point, one that fell by its low.
  const int chosen = best >= worst ? book_learn_scores[best] : book_learn_scores[worst];
  for (int i = 0; i < n; ++i)
    if (book_learn_scores[i] == chosen) depth = std::max(depth, book_learn_depths[i]);

  int learn_value = score;
  if (!forced) {
    learn_value = ComputeLearnValue(chosen, depth, game::engine_rating - game::opponent_rating, chosen < 0);
    if (!game::engine_is_white) learn_value = -learn_value;
  }

  // The game as it stands, to be rebuilt once the replays below have used the position.
  const int played = 2 * eval::move_number - board::wtm - 1;
  // Branch points: positions of the line where the book had at least two playable moves.
  int branch_at_or_before[kMaxReplayHalfMoves] = {};
  int branches = 0, last_book_half_move = -1;
  ReplayHistory(block, [&](int index, int side, Move) {
    const int playable = PlayableBookMoves(block, side);
    if (playable >= 1) last_book_half_move = index;
    if (playable >= 2) ++branches;
    branch_at_or_before[index] = branches;
  });
  if (branches > 0) {
    ReplayHistory(block, [&](int index, int side, Move move) {
      const float value = static_cast<float>(learn_value) / 100.0f * static_cast<float>(branch_at_or_before[index]) /
                          static_cast<float>(branches);
      BlendBookLearnValue(block, side, move, value);
    });
  }

  WriteBookLearnEntry(last_book_half_move, learn_value, depth);
  game::ReplayHistoryFile(played);
}

}  // namespace book
