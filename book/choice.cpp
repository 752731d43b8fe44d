// Book move choice at the root: gather the root moves the start book and the main book know, screen
// them by results, marks, learned values and analysis scores, weight the survivors, and pick one at
// random by weight, let a short search choose among them, or (in tournament mode while predicting
// the opponent) search only the moves that are not in the book.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "output/output.h"
#include "game/game.h"
#include "eval/eval.h"
#include "search/search.h"

namespace book {

namespace {

// This and FAVOURED are the screening verdicts. They share the status word with the record's own
// mark and win bits, so one mask test can combine both kinds.
constexpr int REJECTED = 0x02;
constexpr int FAVOURED = 0x08;

// One root move the book knows, with all the values the choice weighs. It lives only for one call
// of ChooseBookMove.
struct Candidate {
  Move move;
  int status;
  int played;
  // Hundredths, seen from the side to move: above zero is good for the mover, whatever the colour.
  int learn_score;
  // NO_CAP_SCORE means no analysis score is stored, so each use as a number has to rule that value
  // out where it could mislead.
  int cap;
  int eval;
  // Nonzero only for a start-book move. It is a play count when read, but step 18 uses it as a
  // percentage of the picks.
  int start_count;
  // The ranking value at first. From step 18 on it is also the basis of the random weight, and for
  // start-book moves it is replaced by a share.
  float sortv;
};

// Protected moves are exempt from the screening tests on learned value, results and play count,
// but not from the one on a bad analysis score.
bool Protected(const Candidate& c) { return c.start_count != 0 || (c.status & (FAVOURED | MARK_BRILLIANT)); }
bool Dropped(const Candidate& c) { return (c.status & (MARK_BLUNDER | REJECTED)) != 0; }
int WinBit(int wtm) { return wtm ? WHITE_WON : BLACK_WON; }

const char* MoveText(SearchBlock* block, Move move, int wtm) { return board::FormatMoveSan(block, move, 1, wtm); }

// The texts of the mark bits, the first that is set wins: in a table row (two characters wide) and
// after a played book move.
struct MarkText {
  int bit;
  const char* row;
  const char* played;
};
constexpr MarkText kMarkTexts[] = {{MARK_BLUNDER, "??", "??"}, {MARK_BAD, "? ", "?"}, {MARK_EVEN, "= ", "="},
                                   {MARK_GOOD, "! ", "!"},     {MARK_BRILLIANT, "!!", "!!"}};

const char* RowMarkText(int status) {
  for (const MarkText& m : kMarkTexts)
    if (status & m.bit) return m.row;
  return "  ";
}

const char* PlayedMarkText(int marks) {
  for (const MarkText& m : kMarkTexts)
    if (marks & m.bit) return m.played;
  return "";
}

// The divisor is at least 1, so a total of 0 does not divide by zero. The result is cut down, not
// rounded: 3 of 8 gives 37.
int Percent(int played, int total_count) { return played * 100 / (total_count > 1 ? total_count : 1); }

// The user's masks come before the results: a reject bit gives N even when an accept bit is set
// too. Only when neither mask matches do favour (with full_rules) and then a win for the side to
// move decide.
const char* PlayColumn(const Candidate& c, int wtm, bool full_rules) {
  if ((c.status & book_accept_mask) && !(c.status & book_reject_mask)) return "  Y";
  if (c.status & book_reject_mask) return "  N";
  if (full_rules && (c.start_count || (c.status & (FAVOURED | MARK_BRILLIANT)))) return "  Y";
  return (c.status & WinBit(wtm)) ? "  Y" : "  N";
}

void PrintMoveList(SearchBlock* block, int wtm, const char* head, const std::vector<Candidate>& list, std::size_t n) {
  std::string text = head;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) text += ", ";
    text += MoveText(block, list[i].move, wtm);
  }
  text += "}\n";
  output::PrintFiltered(0x80, "%s", text.c_str());
}

// Leaves the chosen move in pv[1], where a caller of ChooseBookMove finds it after a return of 1.
// A reply of 0 makes the line one move long.
void SetBookLine(SearchBlock* block, Move move, Move reply) {
  search::PvLine& line = block->pv[1];
  line.moves[1] = move;
  line.moves[2] = reply;
  line.pathl = reply ? 2 : 1;
  line.path_iteration = 0;
  line.path_end_kind = 0;
}

// Makes the root move at ply 1: the book is off for this move when it repeats or reaches fifty moves.
bool MakeRootMove(SearchBlock* block, Move move, int wtm) {
  board::ApplyMove(move, block, 1, wtm);
  if (search::IsRepetitionOrFiftyMoveDraw(block)) {
    board::RetractMove(move, block, 1, wtm);
    return false;
  }
  return true;
}

}  // namespace

// Expects the root move to be made at ply 1 already, with wtm naming the side that replies.
// Returns the most played book reply, or 0 when the book has none for this position.
Move ChooseBookReplyMove(SearchBlock* block, int wtm) {
  BookBucket bucket;
  if (!book_file || !ReadBookBucket(book_file, block->position.hash_key, bucket) || bucket.records.empty()) return 0;
  Move moves[search::MOVES_PER_PLY + 100];
  Move* end = board::GenerateCaptureMoves(block, 2, wtm, moves);
  end = board::GenerateQuietMoves(end, block, 2, wtm);
  // A found record of count 0 is still a book reply (a start book built here has such counts).
  Move best = 0;
  int best_count = -1;
  for (Move* m = moves; m < end; ++m) {
    const BookRecord* record = bucket.Find(BookKeyOfMove(block, *m, 2, wtm));
    // The strict comparison keeps the first move on equal counts, and since captures are generated
    // ahead of quiet moves, a capture wins such a tie.
    if (record && RecordPlayCount(*record) > best_count) {
      best_count = RecordPlayCount(*record);
      best = *m;
    }
  }
  return best;
}

// Returns 1 with the move in pv[1], or 0 when no book move is to be played. It runs in numbered
// steps: collect candidates, screen them, give them sort values, narrow the list, then decide by a
// search or by a random pick. The order matters, because the later steps rely on the list being
// sorted and stripped of dropped moves.
int ChooseBookMove(SearchBlock* block, int wtm, int keep_root_list) {
  // 1-2.
  if (search::moves_since_book > 3) return 0;
  if (!keep_root_list) search::PrepareRootMoves(wtm);

  // 3. Start-book hits.
  std::vector<BookRecord> start_hits;
  BookBucket start_bucket;
  if (start_book_file && ReadBookBucket(start_book_file, block->position.hash_key, start_bucket) &&
      !start_bucket.records.empty() && search::root_move_count > 0) {
    for (int i = 0; i < search::root_move_count; ++i) {
      const Move move = search::root_move_list[i].move;
      // The key is built from the hashes before and after the move, so the first has to be saved
      // before the move is made.
      const std::uint64_t parent = block->position.hash_key;
      if (!MakeRootMove(block, move, wtm)) return 0;
      const std::uint64_t key = BookKey(parent, block->position.hash_key, board::book_side_keys[wtm ? 1 : 0]);
      board::RetractMove(move, block, 1, wtm);
      if (const BookRecord* hit = start_bucket.Find(key)) start_hits.push_back(*hit);
    }
  }

  // 4. The main book's bucket, with the start hits it lacks.
  if (!book_file) return 0;
  BookBucket bucket;
  // The result is not tested here, because an empty bucket may still be filled from the start hits
  // below.
  ReadBookBucket(book_file, block->position.hash_key, bucket);
  if (bucket.records.empty() && start_hits.empty()) return 0;
  for (const BookRecord& hit : start_hits) {
    if (bucket.Find(hit.key)) continue;
    BookRecord copy = hit;
    // The start book's count must not enter the play statistics of the main book. The copy only
    // lets step 5 find the move, and the real start count is fetched from start_hits there.
    SetRecordPlayCount(copy, 0);
    bucket.records.push_back(copy);
  }

  // 5. Candidates.
  if (search::root_move_count == 0) return 0;
  std::vector<Candidate> list;
  int total_count = 0;
  for (int i = 0; i < search::root_move_count; ++i) {
    const Move move = search::root_move_list[i].move;
    const std::uint64_t parent = block->position.hash_key;
    if (!MakeRootMove(block, move, wtm)) return 0;
    const std::uint64_t key = BookKey(parent, block->position.hash_key, board::book_side_keys[wtm ? 1 : 0]);
    if (const BookRecord* record = bucket.Find(key)) {
      Candidate c{};
      c.move = move;
      c.status = RecordStatus(*record);
      c.played = RecordPlayCount(*record) + (search::is_puzzling ? 1 : 0);
      // The stored value is from White's side, hence the sign change for Black. A stored 1.5
      // becomes 150 for White, enough to be favoured below, and -150 for Black, enough to be
      // rejected unless protected.
      const int learn = static_cast<int>(record->learn * 100);
      c.learn_score = wtm ? learn : -learn;
      c.cap = record->cap_score;
      const int material = wtm ? block->position.material_evaluation : -block->position.material_evaluation;
      // Evaluated while the move is still on the board. Taking the material off leaves the
      // positional part, so that a capture does not rank higher merely for the material it wins.
      c.eval = eval::EvaluatePosition(block, 2, wtm, -999999, 999999) - material;
      for (const BookRecord& hit : start_hits) {
        if (hit.key != key) continue;
        c.start_count = RecordPlayCount(hit);
        c.status |= RecordStatus(hit);
        break;
      }
      total_count += c.played;
      list.push_back(c);
    }
    board::RetractMove(move, block, 1, wtm);
  }
  if (list.empty()) return 0;

  // 6-7. Screening.
  int max_played = 0;
  for (const Candidate& c : list)
    if (!(c.status & REJECTED)) max_played = std::max(max_played, c.played);
  for (Candidate& c : list) {
    // Taken before any bit changes, so a FAVOURED set further down for this move cannot excuse it
    // from the tests above that point.
    const bool keep = Protected(c);
    if (c.learn_score <= -80 && !keep) c.status |= REJECTED;
    if (!keep && !(c.status & WinBit(wtm))) c.status |= REJECTED;
    // Rarely played moves go only when picking at random and without an analysis score to judge
    // them by. The tenth is a whole number: with a maximum of 95 the limit is 9, so 8 plays are
    // rejected and 9 are kept. A maximum below 10 rejects nothing.
    if (c.played < max_played / 10 && !keep && book_random && c.cap == NO_CAP_SCORE) c.status |= REJECTED;
    if (c.learn_score >= 100 && !Dropped(c)) c.status |= FAVOURED;
    if (c.cap >= 150 && !Dropped(c)) c.status |= FAVOURED;
    if (c.cap != NO_CAP_SCORE && c.cap <= -100 && !Dropped(c)) c.status |= REJECTED;
    // Set even on a rejected move: being in the start book outweighs the screening, and step 13
    // keeps such moves too.
    if (c.start_count) c.status |= FAVOURED;
  }

  // 8. Ranges over the survivors.
  int min_learn = 999999, max_learn = -999999, min_eval = 999999, max_eval = -999999;
  int min_cap = 999999, max_cap = -999999;
  for (const Candidate& c : list) {
    if (c.status & REJECTED) continue;
    min_learn = std::min(min_learn, c.learn_score);
    max_learn = std::max(max_learn, c.learn_score);
    min_eval = std::min(min_eval, c.eval);
    max_eval = std::max(max_eval, c.eval);
    if (c.cap != NO_CAP_SCORE) {
      min_cap = std::min(min_cap, c.cap);
      max_cap = std::max(max_cap, c.cap);
    }
    max_played = std::max(max_played, c.played);
  }
  // Without any analysis score the maximum would still be -999999. With only negative scores, the
  // range now reaches up to 0.
  if (max_cap < 0) max_cap = 0;

  // 9-10. Sort values.
  bool any_good = false;
  for (const Candidate& c : list)
    if (c.status & (FAVOURED | MARK_BRILLIANT)) any_good = true;
  for (Candidate& c : list) {
    // The 1.0 in front keeps a move that scores lowest on every term above zero, and the one in
    // the divisor covers a maximum of 0. With weight 1 and a maximum of 9 plays, a move played 9
    // times gets 1 + 900.
    double v = 1.0 + 1000.0 * book_weight_freq * c.played / (max_played + 1.0);
    // Any difference in learning is stretched to the full range: scores of 3 and 5 give 0 and 1000
    // at weight 1. Equal scores add nothing, which also avoids a division by zero.
    if (min_learn < max_learn)
      v += 1000.0 * book_weight_learn * (c.learn_score - min_learn) / static_cast<double>(max_learn - min_learn);
    if (c.cap != NO_CAP_SCORE)
      v += 1000.0 * book_weight_cap * (static_cast<double>(c.cap) - min_cap) / std::max(max_cap - min_cap, 50);
    // The spread counts as at least 50, so small differences stay small: 10 points between best
    // and worst earn 200 at weight 1, not 1000.
    if (min_eval < max_eval)
      v += 1000.0 * book_weight_eval * (static_cast<double>(c.eval) - min_eval) / std::max(max_eval - min_eval, 50);
    // The bonuses add up: a favoured move that is not dropped gets 12000, an ordinary survivor
    // 4000. If no move stands out they are left off.
    if (any_good) {
      if (c.status & (FAVOURED | MARK_BRILLIANT)) v += 8000;
      if (!Dropped(c)) v += 4000;
    }
    c.sortv = static_cast<float>(v);
  }

  // 11. Start-book moves first, then by sort value (stable).
  std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
    // Later steps lean on this order: the width cut keeps the front of the list, and the first
    // entry alone tells whether any start-book move is present.
    if (a.start_count != b.start_count) return a.start_count > b.start_count;
    return a.sortv > b.sortv;
  });

  // 12. Table 1.
  if (show_book_stats) {
    output::PrintFiltered(0x80, "  after screening, the following moves can be played\n");
    output::PrintFiltered(0x80, "  move     played    %%  score    learn     CAP     sortv   P%%  P\n");
    for (const Candidate& c : list)
      output::PrintFiltered(0x80, "%6s%s   %6d  %3d%s%9.2f%9.2f %9.1f %3d%s\n", MoveText(block, c.move, wtm), RowMarkText(c.status),
                             c.played, Percent(c.played, total_count), output::FormatScoreFixed(1, c.eval),
                             c.learn_score / 100.0, c.cap / 100.0, c.sortv, c.start_count, PlayColumn(c, wtm, true));
  }

  // 13. Drop the rejected; kept sort values become whole numbers.
  std::vector<Candidate> kept;
  for (Candidate c : list) {
    // A start-book move stays even when marked as a blunder or rejected.
    if (Dropped(c) && !c.start_count) continue;
    c.sortv = static_cast<float>(static_cast<long long>(c.sortv));
    kept.push_back(c);
  }
  list.swap(kept);

  // 14. The kibitz text.
  if (!search::is_puzzling) {
    std::string text;
    if (!list.empty()) {
      text = "book moves (";
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) text += ", ";
        char part[64];
        // The percentages are of all book moves found, dropped ones included, so those listed may
        // add up to less than 100.
        std::snprintf(part, sizeof part, "%s %d%%", MoveText(block, list[i].move, wtm), Percent(list[i].played, total_count));
        text += part;
      }
      text += ")\n";
    }
    // Also runs with an empty text, so that an earlier position's moves do not linger in the
    // buffer.
    std::snprintf(game::kibitz_body_text, sizeof game::kibitz_body_text, "%s", text.c_str());
  }

  // 15. The accept filter.
  bool marked_preferred = false;
  if (!search::is_puzzling) {
    const int accept = book_accept_mask;
    // Narrows the list to the moves with one of the bits, but leaves it untouched and returns
    // false when none has them. The filter can therefore never empty the list.
    auto keep_only = [&](int bits) {
      std::vector<Candidate> only;
      for (const Candidate& c : list)
        if (c.status & bits) only.push_back(c);
      if (only.empty()) return false;
      list.swap(only);
      return true;
    };
    // The best accepted mark that occurs wins. Only the top two marks set marked_preferred, which
    // lets step 21 play the first move without a search.
    if ((accept & MARK_BRILLIANT) && keep_only(MARK_BRILLIANT)) marked_preferred = true;
    else if ((accept & MARK_GOOD) && keep_only(MARK_GOOD)) marked_preferred = true;
    else if ((accept & MARK_EVEN) && keep_only(MARK_EVEN)) {
    } else {
      keep_only(accept);
    }
  }

  // 16.
  if (list.empty()) return 0;
  PrintMoveList(block, wtm, "               book moves {", list, list.size());

  // 17. Width.
  int favoured = 0;
  for (const Candidate& c : list)
    if (c.status & FAVOURED) ++favoured;
  // Favoured moves may widen the choice beyond book_width: 6 moves, a width of 3 and 4 favoured
  // give 4. The result cannot exceed the list, since favoured moves are counted from it.
  int n = std::max(std::min(static_cast<int>(list.size()), book_width), favoured);
  // A width of 0 with nothing favoured leaves no move to choose from: no book move then.
  if (n <= 0) return 0;
  if (show_book_stats) PrintMoveList(block, wtm, "               moves considered {", list, static_cast<std::size_t>(n));

  // 18. Start-book shares.
  double others = 0;
  int shares = 0;
  for (int i = 0; i < n; ++i) {
    if (list[i].start_count == 0) others += list[i].sortv;
    else shares += list[i].start_count;
  }
  // With start-book moves alone any base will do, since only the ratios count.
  if (others == 0) others = 1000;
  // The limit keeps the divisor below above zero. Counts of 60 and 40 are limited to 99 and give
  // about 60000 and 40000, still 60 to 40.
  shares = std::min(shares, 99);
  for (int i = 0; i < n; ++i)
    if (list[i].start_count > 0)
      list[i].sortv = static_cast<float>(others * (list[i].start_count / 100.0) / (1.0 - shares / 100.0));
  if (show_book_stats) {
    output::PrintFiltered(0x80, "  move     played    %%  score     sortv  P%%  P\n");
    for (int i = 0; i < n; ++i) {
      const Candidate& c = list[i];
      output::PrintFiltered(0x80, "%6s%s   %6d  %3d%s %9.1f %3d%s\n", MoveText(block, c.move, wtm), RowMarkText(c.status), c.played,
                             Percent(c.played, total_count), output::FormatScoreFixed(1, c.eval), c.sortv, c.start_count,
                             PlayColumn(c, wtm, false));
    }
  }

  // 19. Decide.
  enum { kRandom, kBookSearch, kNonBookSearch } decision = kRandom;
  // Puzzling comes first: in tournament mode it takes the non-book search, otherwise the random
  // pick, whatever book_random says. Outside puzzling, a tournament game also searches when the
  // last move considered has too few plays to be relied on.
  if (search::is_puzzling) decision = search::tournament_mode ? kNonBookSearch : kRandom;
  else if (book_random == 0) decision = kBookSearch;
  else if (search::tournament_mode && list[n - 1].played < book_trigger_count) decision = kBookSearch;

  if (decision == kBookSearch) {
    // 21.
    if (marked_preferred) {
      SetBookLine(block, list[0].move, 0);
      return 1;
    }
    // The search sees just the moves considered, because the root list is replaced by them.
    search::root_move_count = n;
    for (int i = 0; i < n; ++i) search::root_move_list[i] = search::RootListEntry{0, list[i].move, 0};
    search::previous_search_pv.path_iteration = 0;
    search::book_search_active = 1;
    const int value = search::DeepenSearch(wtm, 1, 1);
    search::book_search_active = 0;
    // A stop raised during the short search must not carry over to the search that follows a
    // refused book move.
    search::stop_all_search = 0;
    // A score below -50 refuses the book altogether, and the return of 0 leaves the move to the
    // caller.
    if (value >= -50) {
      block->pv[1] = block->pv[0];
      return 1;
    }
    search::previous_search_pv.path_iteration = 0;
    return 0;
  }

  if (decision == kNonBookSearch) {
    // 22.
    search::PrepareRootMoves(wtm);
    int remaining = 0;
    for (int i = 0; i < search::root_move_count; ++i) {
      bool in_book = false;
      // Only the n moves considered count as book moves here. One that was screened out or cut by
      // the width stays in the list and is searched.
      for (int j = 0; j < n; ++j)
        if (list[j].move == search::root_move_list[i].move) in_book = true;
      // Compacting in place is sound because remaining never runs ahead of i.
      if (!in_book) search::root_move_list[remaining++] = search::root_move_list[i];
    }
    search::root_move_count = remaining;
    output::PrintFiltered(0x80, "               moves considered {only non-book moves}\n");
    // With one move left or none there is nothing to compare, so the top book move is played
    // instead.
    if (remaining > 1) {
      search::previous_search_pv.path_iteration = 0;
      search::book_search_active = 1;
      search::DeepenSearch(wtm, 1, 1);
      search::book_search_active = 0;
      block->pv[1] = block->pv[0];
      return 1;
    }
    SetBookLine(block, list[0].move, 0);
    return 1;
  }

  // 20. The random pick.
  const std::int64_t wall = search::ReadCentisecondClock(1);
  // The clock varies how many numbers are drawn, from 1 to 13: a reading of 12345 gives 123,
  // remainder 6, so 7 draws.
  const int draws = 1 + static_cast<int>((wall / 100) % 13);
  std::uint32_t r = 0;
  for (int i = 0; i < draws; ++i) r = board::Draw32BitRandom();
  // The size of r as a signed 32-bit number; the most negative one has no positive twin in 32 bits,
  // so the size is kept unsigned.
  const std::int32_t signed_r = static_cast<std::int32_t>(r);
  const std::uint32_t magnitude = signed_r < 0 ? 0u - r : r;
  const bool start_weights = list[0].start_count != 0;
  std::vector<double> weights(static_cast<std::size_t>(n));
  std::int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    // Squaring favours the better moves: values of 4000 and 8000 are picked 1 to 4. Start-book
    // values are already exact shares, and squaring would distort them.
    weights[i] = start_weights ? list[i].sortv : static_cast<double>(list[i].sortv) * list[i].sortv;
    total = static_cast<std::int64_t>(static_cast<double>(total) + weights[i]);
  }
  // Keeps the modulo below from dividing by zero.
  if (total <= 1) total = 1;
  std::int64_t x = static_cast<std::int64_t>(magnitude % static_cast<std::uint64_t>(total));
  // Sums and remainders are cut to whole numbers, so the walk might end without going below zero.
  // The last move is taken then.
  int chosen = n - 1;
  for (int i = 0; i < n; ++i) {
    // Each move owns a stretch as long as its weight. With weights 1, 4 and 4 and x = 3, x goes to
    // 2 and then to -2, so the second move is chosen.
    x = static_cast<std::int64_t>(static_cast<double>(x) - weights[i]);
    if (x < 0) {
      chosen = i;
      break;
    }
  }
  const Candidate& pick = list[chosen];
  Move reply = 0;
  if (!search::tournament_mode) {
    board::ApplyMove(pick.move, block, 1, wtm);
    reply = ChooseBookReplyMove(block, wtm ^ 1);
    // Must be formatted before the root move is retracted, since the reply belongs to the position
    // after it.
    std::string reply_text = reply ? board::FormatMoveSan(block, reply, 2, wtm ^ 1) : "";
    board::RetractMove(pick.move, block, 1, wtm);
    SetBookLine(block, pick.move, reply);
    output::PrintFiltered(0x80, "               book   0.0s    %3d%%   ", Percent(pick.played, total_count));
    output::PrintFiltered(0x80, " %s%s", MoveText(block, pick.move, wtm), PlayedMarkText(pick.status & book_accept_mask & 0x1F));
    if (reply) output::PrintFiltered(0x80, " %s", reply_text.c_str());
    output::PrintFiltered(0x80, "\n");
    return 1;
  }
  SetBookLine(block, pick.move, 0);
  output::PrintFiltered(0x80, "               book   0.0s    %3d%%   ", Percent(pick.played, total_count));
  output::PrintFiltered(0x80, " %s%s\n", MoveText(block, pick.move, wtm), PlayedMarkText(pick.status & book_accept_mask & 0x1F));
  return 1;
}

void ToggleShowBookStats() {
  show_book_stats = !show_book_stats;
  output::PrintFiltered(0x80, show_book_stats ? "show book statistics\n" : "don't show book statistics\n");
}

void PrintBookWeights() {
  output::PrintFiltered(0x80, "frequency (freq)..............%4.2f\n", book_weight_freq);
  output::PrintFiltered(0x80, "static evaluation (eval)......%4.2f\n", book_weight_eval);
  output::PrintFiltered(0x80, "learning (learn)..............%4.2f\n", book_weight_learn);
  output::PrintFiltered(0x80, "CAP (CAP score)...............%4.2f\n", book_weight_cap);
}

// The command word itself is words[0] and is included in count. Without a name the weights are
// printed, an unknown name is ignored silently, and a weight that cannot be read leaves the old
// value in place.
void RunBookWeightCommand(const std::vector<std::string>& words, int count) {
  if (count < 2) {
    PrintBookWeights();
    return;
  }
  if (words[1] != "freq" && words[1] != "eval" && words[1] != "learn" && words[1] != "CAP") return;
  if (count < 3) {
    std::printf("usage:  bookw freq|eval|learn|CAP <weight>\n");
    return;
  }
  // A weight only scales its term against the others; up to 1000 the sort values stay far inside
  // the integer sums of the choice.
  double weight = 0;
  if (!output::ReadDecimalNumber("bookw " + words[1], words[2], 0, 1000, &weight)) return;
  const float value = static_cast<float>(weight);
  if (words[1] == "freq") book_weight_freq = value;
  else if (words[1] == "eval") book_weight_eval = value;
  else if (words[1] == "learn") book_weight_learn = value;
  else if (words[1] == "CAP") book_weight_cap = value;
}

}  // namespace book
