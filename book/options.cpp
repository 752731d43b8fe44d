// The "book" command: its "create" form builds a book, the other words switch the book files off and
// on and set the options of the book choice.
#include <cstdio>
#include <cstdlib>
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

// Text that is not a number also gives 0, so "abc" and a missing word look the same to the caller.
int NumberAt(const std::vector<std::string>& words, int count, int index) {
  return std::atoi(WordAt(words, count, index).c_str());
}

}  // namespace

int RunBookCommand(const std::vector<std::string>& words, int count, SearchBlock* block, PgnTokenSource* source) {
  const std::string& action = WordAt(words, count, 1);
  if (action == "create") {
    if (count < 4) {
      output::PrintFiltered(0xfff, "usage:  <binfile> create <pgn-filename> ");
      output::PrintFiltered(0xfff, "maxply [minplay] [win/lose %%]\n");
      return 1;
    }
    // The PGN file is opened by the caller; a null source is reported as a file that does not
    // exist.
    if (!source) {
      std::printf("file %s does not exist.\n", WordAt(words, count, 2).c_str());
      std::fflush(stdout);
      return 1;
    }
    BookBuildOptions options;
    // In this form the word before "create" names the book file to write.
    options.output_name = WordAt(words, count, 0);
    options.max_ply = NumberAt(words, count, 3);
    options.min_play = NumberAt(words, count, 4);
    // Typed in percent and kept as a fraction: 50 becomes 0.5, a missing word 0.
    options.win_lose = NumberAt(words, count, 5) / 100.0;
    BuildBook(block, *source, options, nullptr);
    return 1;
  }
  if (action == "off") {
    CloseBookFiles();
    output::PrintFiltered(0xfff, "book file disabled.\n");
  } else if (action == "on") {
    // With a book already open, "on" changes nothing and prints nothing.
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
        // Both names refer to one stream, so it may be closed only once.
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
      // Keeps a mark out of both masks at once, the latest command winning: if bits 6 were
      // rejected and 4 is now accepted, 2 stays rejected.
      book_reject_mask &= ~book_accept_mask;
    } else {
      book_reject_mask = ScanMoveMarks(WordAt(words, count, 3).c_str());
      book_accept_mask &= ~book_reject_mask;
    }
  } else if (action == "random") {
    // Without this test a missing number would be read as 0 and silently select the best-line
    // setting.
    if (count < 3) {
      output::PrintFiltered(0xfff, "usage:  book random <n>\n");
      return 1;
    }
    book_random = NumberAt(words, count, 2);
    if (book_random == 0) output::PrintFiltered(0xfff, "play best book line after search.\n");
    else if (book_random == 1) output::PrintFiltered(0xfff, "choose from book moves randomly (using weights.)\n");
    else output::PrintFiltered(0xfff, "valid options are 0-1.\n");
  } else if (action == "trigger") {
    if (count < 3) {
      output::PrintFiltered(0xfff, "usage:  book trigger <n>\n");
      return 1;
    }
    book_trigger_count = NumberAt(words, count, 2);
    output::PrintFiltered(0xfff, "search book moves if the most popular was not played\n");
    output::PrintFiltered(0xfff, "at least %d times.\n", book_trigger_count);
  } else if (action == "width") {
    // A missing number would otherwise set the width to 0.
    if (count < 3) {
      output::PrintFiltered(0xfff, "usage:  book width <n>\n");
      return 1;
    }
    book_width = NumberAt(words, count, 2);
    output::PrintFiltered(0xfff, "choose from %d best moves.\n", book_width);
  } else {
    output::PrintFiltered(0xfff, "usage:  book [option] [filename] [maxply] [minplay]\n");
  }
  return 1;
}

}  // namespace book
