// Three small decisions of the game loop: a draw by the fifty-move rule or threefold repetition, a
// draw by material, and, after each of the engine's searches, resignation or a draw offer.
#include <cstdlib>
#include <string>

#include "book/learn.h"
#include "console/console.h"
#include "search/search.h"

namespace console {

// The threshold is in hundreds of evaluation points (9 means worse than -900) and 0 switches
// resignation off; the two counts are how many searches in a row must qualify.
int resign_threshold = 9, resign_count = 5, draw_count = 5;
unsigned resign_counter = 0, draw_counter = 0;
int offer_draws = 1, accept_draws = 1, draw_offer_pending = 0, flag_forfeits = 0;
std::string pgn_result = "*";

// Returns 2 for the fifty-move rule, which is tested first, 1 for repetition and 0 for neither.
int GameDrawByRule(SearchBlock* block, int ply) {
  if (block->ply_state[ply].fifty_count > 99) return 2;
  const int n = block->repetition_count;
  if (n < 0) return 0;
  const std::uint64_t key = block->position.hash_key;
  int count = 0;
  // Entry n is itself compared, so the count includes it. Steps of two keep to positions with the
  // same side to move: n = 8 reads 8, 6, 4, 2 and 0.
  for (int i = n; i >= 0; i -= 2)
    if (block->repetition_keys[i] == key) ++count;
  return count == 3 ? 1 : 0;
}

// Returns 0 unless value equals the draw score exactly. WeighResignationAndDrawOffer acts on 1
// alone, so a 2 leads to no offer by itself.
int MaterialDrawStatus(const board::BoardState& position, int value) {
  if (position.white_pawns || position.black_pawns) return 0;
  if (value != eval::draw_value[board::wtm]) return 0;
  const int white = position.white_pieces, black = position.black_pieces;
  if (white < 5 && black < 5) return 2;
  if (white == 5 || white > 6) return 0;
  if (black == 5 || black > 6) return 0;
  if (white == 6 && !position.w_bishop && position.material_evaluation > 0) return 2;
  if (black == 6 && !position.b_bishop && position.material_evaluation < 0) return 2;
  // Totals both below 5 have already returned 2, and 5 or above 6 returned 0, so equality here
  // means 6 against 6.
  return white == black ? 1 : 0;
}

int IsDeadPosition(const board::BoardState& position) {
  if (position.white_pawns || position.black_pawns) return 0;
  if (position.w_rook | position.b_rook | position.w_queen | position.b_queen) return 0;
  const int white_knights = board::PopCount(position.w_knight), black_knights = board::PopCount(position.b_knight);
  const board::Bitboard bishops = position.w_bishop | position.b_bishop;
  const int minors = white_knights + black_knights + board::PopCount(bishops);
  if (minors <= 1) return 1;  // bare kings, or one minor piece
  // Only bishops, all on squares of one colour: no mate can ever be set up.
  if (white_knights || black_knights) return 0;
  // At least two bishops remain here; on c1 and f8, both dark, the first test holds.
  return (bishops & board::light_squares) == 0 || (bishops & board::dark_squares) == 0;
}

void WeighResignationAndDrawOffer(SearchBlock* block, int value) {
  enum { kNone, kOfferDraw, kResign } decision = kNone;
  if (MaterialDrawStatus(block->position, value) == 1) decision = kOfferDraw;

  const int increment = search::time_increment_cs, opponent_clock = search::opponent_clock_cs;
  // When this gate is closed the counter is neither advanced nor cleared, so a run of bad scores
  // resumes later.
  if ((increment > 200 || opponent_clock >= 3000) && resign_threshold != 0) {
    // With threshold 9, -901 counts and -900 does not. Values from -32753 to -32468 also clear the
    // counter.
    if (value < -32753 || (value < -100 * resign_threshold && value > -32468)) {
      if (++resign_counter >= static_cast<unsigned>(resign_count)) decision = kResign;
    } else {
      resign_counter = 0;
    }
  }
  if (opponent_clock >= 3000 || increment > 200) {
    const int draw_magnitude = std::abs(eval::draw_value[board::wtm]);
    // Signs are ignored: a draw score of -20 accepts 19 to 21 and -21 to -19.
    if (std::abs(std::abs(value) - draw_magnitude) < 2 && search::moves_since_book > 3) {
      if (++draw_counter >= static_cast<unsigned>(draw_count)) {
        // Starting over spaces out repeated offers, even when offer_draws is 0 and nothing is
        // sent.
        draw_counter = 0;
        // Being the last assignment, this also replaces a resignation chosen above.
        decision = kOfferDraw;
      }
    } else {
      draw_counter = 0;
    }
  }

  if (decision == kResign) {
    // The score passed is negative when White is the one resigning.
    book::LearnBook(block, engine_is_white ? -300 : 300, 0, 1, 2);
    if (xboard_mode) PrintFiltered(0xfff, "tellics resign\n");
    SoundAlarm();
    Speak("Resign");
    if (engine_is_white) {
      PrintFiltered(0xfff, "0-1 {White resigns}\n");
      pgn_result = "0-1";
    } else {
      PrintFiltered(0xfff, "1-0 {Black resigns}\n");
      pgn_result = "1-0";
    }
  } else if (decision == kOfferDraw && offer_draws) {
    // xboard mode takes precedence when both modes are on.
    if (ics_mode && !xboard_mode) {
      PrintFiltered(0xfff, "\n*draw\n");
    } else if (xboard_mode) {
      PrintFiltered(0xfff, "offer draw\n");
    } else {
      PrintFiltered(0x80, "\nI offer a draw.\n\n");
      SoundAlarm();
      Speak("Drawoffer");
    }
  }
}

}  // namespace console
