// The book's command words: "book" with its options, "<name> create ..." that builds a book from a
// PGN file, and "bookw" for the weights of the book choice. The work is the book's; these handlers
// split the line, hand the console's PGN reader over as the builder's token source and put the game
// back to its start after a build.
#include <cstdio>
#include <string>
#include <vector>

#include "book/book.h"
#include "console/commands.h"
#include "console/console.h"
#include "console/pgn.h"

namespace console {

namespace {

int NextToken(void* context, int mode, std::string& text, int* play_count) {
  const int kind = NextPgnToken(*static_cast<std::FILE**>(context), mode);
  if (kind >= 0) text = input_line;
  *play_count = pgn_play_count;
  return kind;
}

int LineNumber(void*) { return pgn_line_number; }

Move ParseToken(void*, SearchBlock* block, const std::string& text, int ply, int side) {
  return ParseMoveToken(block, text, ply, side);
}

}  // namespace

book::PgnTokenSource MakePgnTokenSource(std::FILE** stream) {
  return book::PgnTokenSource{stream, &NextToken, &LineNumber, &ParseToken};
}

namespace commands {

int Book(SearchBlock* block) {
  std::vector<std::string> words;
  const int count = SplitCommandLine(" \t;", words, input_line);
  book::book_folder = book_path;
  if (count < 2 || words[1] != "create" || count < 4) return book::RunBookCommand(words, count, block, nullptr);

  // A build replaces the game position: never while a search uses it.
  if (Busy()) return 2;
  // A refused number or a folder leaves the book and the game as they are.
  book::BookBuildOptions options;
  if (!book::ReadBookBuildOptions(words, count, options)) return 1;
  std::FILE* stream = std::fopen(words[2].c_str(), "rb");
  if (!stream) return book::RunBookCommand(words, count, block, nullptr);
  if (RefusedAsFolder(stream, words[2], "PGN file")) return 1;
  NextPgnToken(nullptr, 0);
  // A game starts from the standard position or from its own FEN tag, never from a position set
  // up on the console (which the build replaces with the start position in any case).
  board::initial_position_text.clear();
  book::PgnTokenSource source = MakePgnTokenSource(&stream);
  book::BuildBook(block, source, options, nullptr);
  std::fclose(stream);
  NextPgnToken(nullptr, 0);
  board::initial_position_text.clear();
  SetUpGameStart(block);
  RefreshDisplayPosition();
  return 1;
}

int BookWeights(SearchBlock*) {
  book::RunBookWeightCommand(command_words, command_word_count);
  return 1;
}

}  // namespace commands
}  // namespace console
