#include <algorithm>
#include <cstring>

#include "output/output.h"

namespace output {

int SplitCommandLine(const char* delimiters, std::vector<std::string>& words, const std::string& line) {
  constexpr std::size_t kMaxWords = 256;
  words.clear();
  // The line is read as the text it holds: an embedded NUL ends it, as it would end a C string.
  const std::size_t end = std::min(line.size(), std::strlen(line.c_str()));
  std::size_t position = 0;
  while (words.size() < kMaxWords) {
    while (position < end && std::strchr(delimiters, line[position]) != nullptr) position++;
    if (position >= end) break;
    std::size_t word_end = position;
    while (word_end < end && std::strchr(delimiters, line[word_end]) == nullptr) word_end++;
    words.emplace_back(line, position, word_end - position);
    position = word_end;
  }
  return static_cast<int>(words.size());
}

}  // namespace output
