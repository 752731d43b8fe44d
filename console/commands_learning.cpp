// The learning import command: hands the named file to the book's importer.
#include <cstdio>
#include <string>
#include <vector>

#include "book/learn.h"
#include "console/commands.h"
#include "console/console.h"

namespace console::commands {

int Import(SearchBlock* block) {
  if (Busy()) return 2;
  command_word_count = SplitCommandLine(" \t;=", command_words, input_line);
  if (command_word_count < 2) {
    std::printf("usage:  import <filename> [clear]\n");
    return 1;
  }
  const std::vector<std::string> words(command_words.begin() + 1, command_words.begin() + command_word_count);
  book::ImportLearningFile(block, words);
  return 1;
}

}  // namespace console::commands
