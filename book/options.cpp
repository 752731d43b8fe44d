// The "book" command: its "create" form builds a book, the other words switch the book files off and
// on and set the options of the book choice.
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "book/book.h"
#include "output/output.h"

namespace book {

namespace {

// Acts on the word at index 1 and reports the outcome as text; RunBookCommand returns 1 on every
// path. Words are fetched through WordAt, which gives an empty string for a missing index, and
// NumberAt, which then gives 0, so optional words need no tests of their own. The "create" form
// hands a filled options record to BuildBook, while the other words change shared book streams,
// masks and numbers that outlast the command.
const std::string& WordAt(const std::vector<std::string>& words, int count, int index) {
  static const std::string none;
  return index < count && index < static_cast<int>(words.size()) ? words[index] : none;
}

// Word index as a whole number of low..high for the option named (after the command's own word);
// false when it is not one, with the refusal printed.
bool WholeAt(const std::vector<std::string>& words, int count, int index, const char* option, long long low,
             long long high, long long* value) {
  return output::ReadWholeNumber(WordAt(words, count, 0) + " " + option, WordAt(words, count, index), low, high, value);
}

bool IntAt(const std::vector<std::string>& words, int count, int index, const char* option, int low, int high,
           int* value) {
  long long number = 0;
  if (!WholeAt(words, count, index, option, low, high, &number)) return false;
  *value = static_cast<int>(number);
  return true;
}

// The widest ranges that mean something. No game is longer than 12000 plies (6000 moves under the
// fifty-move rule). A play count, and so minplay and the trigger, is at most what a record's 24-bit
// count holds. A win/lose percentage of 10000 already drops a move lost once unless it was won a
// hundred times. No position has more book moves than a root list holds.
constexpr int kMaxBookPly = 12000;
constexpr int kMaxPlayCount = static_cast<int>(PLAY_COUNT_MASK);
constexpr double kMaxWinLosePercent = 10000;

}  // namespace

int ReadBookBuildOptions(const std::vector<std::string>& words, int count, BookBuildOptions& options) {
  BookBuildOptions read = options;
  read.output_name = WordAt(words, count, 0);
  double percent = 0;
  if (!IntAt(words, count, 3, "create maxply", 1, kMaxBookPly, &read.max_ply)) return 0;
  read.min_play = 0;
  if (count > 4 && !IntAt(words, count, 4, "create minplay", 0, kMaxPlayCount, &read.min_play)) return 0;
  if (count > 5 &&
      !output::ReadDecimalNumber(WordAt(words, count, 0) + " create win/lose %", WordAt(words, count, 5), 0,
                                 kMaxWinLosePercent, &percent))
    return 0;
  read.win_lose = percent / 100.0;
  options = read;
  return 1;
}

int RunBookCommand(const std::vector<std::string>& words, int count, SearchBlock* block, PgnTokenSource* source) {
  const std::string& action = WordAt(words, count, 1);
  if (action == "create") {
    if (count < 4) {
      output::PrintFiltered(0xfff, "usage:  <binfile> create <pgn-filename> ");
      output::PrintFiltered(0xfff, "maxply [minplay] [win/lose %%]\n");
      return 1;
    }
    // A refused number builds nothing.
    BookBuildOptions options;
    if (!ReadBookBuildOptions(words, count, options)) return 1;
    if (!source) {
      std::printf("file %s does not exist.\n", WordAt(words, count, 2).c_str());
      std::fflush(stdout);
      return 1;
    }
    BuildBook(block, *source, options, nullptr);
    return 1;
  }
  if (action == "off") {
    CloseBookFiles();
    output::PrintFiltered(0xfff, "book file disabled.\n");
  } else if (action == "on") {
    if (!book_file) {
      book_file = std::fopen((book_folder + "/book.bin").c_str(), "rb+");
      std::string reason;
      if (book_file && !VerifyBookFile(book_file, &reason)) {
        output::PrintFiltered(0xfff, "ERROR!  book file [%s/book.bin] is damaged (%s), not used.\n", book_folder.c_str(),
                               reason.c_str());
        CloseBookStream(book_file);
      }
      // The start book is only ever read.
      if (!start_book_file) {
        start_book_file = books_file = std::fopen((book_folder + "/books.bin").c_str(), "rb");
      }
      // The same refusal as at start-up: an old book is neither played from nor written by learning.
      RefuseOldBook();
      output::PrintFiltered(0xfff, "book file enabled.\n");
    }
  } else if (action == "mask") {
    const std::string& kind = WordAt(words, count, 2);
    if (count < 4 || (kind != "accept" && kind != "reject")) {
      output::PrintFiltered(0xfff, "usage:  book mask accept|reject value\n");
    } else if (kind == "accept") {
      book_accept_mask = ScanMoveMarks(WordAt(words, count, 3).c_str());
      book_reject_mask &= ~book_accept_mask;
    } else {
      book_reject_mask = ScanMoveMarks(WordAt(words, count, 3).c_str());
      book_accept_mask &= ~book_reject_mask;
    }
  } else if (action == "random") {
    if (count < 3) {
      output::PrintFiltered(0xfff, "usage:  book random <n>\n");
      return 1;
    }
    // Any other value is kept (and acts as 1) with a warning.
    if (!IntAt(words, count, 2, "random", INT_MIN, INT_MAX, &book_random)) return 1;
    if (book_random == 0) output::PrintFiltered(0xfff, "play best book line after search.\n");
    else if (book_random == 1) output::PrintFiltered(0xfff, "choose from book moves randomly (using weights.)\n");
    else output::PrintFiltered(0xfff, "valid options are 0-1.\n");
  } else if (action == "trigger") {
    if (count < 3) {
      output::PrintFiltered(0xfff, "usage:  book trigger <n>\n");
      return 1;
    }
    if (!IntAt(words, count, 2, "trigger", 0, kMaxPlayCount, &book_trigger_count)) return 1;
    output::PrintFiltered(0xfff, "search book moves if the most popular was not played\n");
    output::PrintFiltered(0xfff, "at least %d times.\n", book_trigger_count);
  } else if (action == "width") {
    if (count < 3) {
      output::PrintFiltered(0xfff, "usage:  book width <n>\n");
      return 1;
    }
    if (!IntAt(words, count, 2, "width", 0, search::MAX_ROOT_MOVES, &book_width)) return 1;
    output::PrintFiltered(0xfff, "choose from %d best moves.\n", book_width);
  } else {
    output::PrintFiltered(0xfff, "usage:  book [option] [filename] [maxply] [minplay]\n");
  }
  return 1;
}

}  // namespace book
