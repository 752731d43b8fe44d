// The "import" command: learning gathered elsewhere. The file's first word tells its kind: a
// position.lrn-style file ("position"), a book.lrn-style file ("[White ..."), or analysis lines that
// carry a position, a score and a best move (CAP lines). "clear" first erases what that kind of
// learning had stored, but only once the file has been opened and recognised.
//
// Lines are read whole, whatever their length. An entry or line that does not parse is reported and
// skipped before any of it is applied.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/learn.h"
#include "game/game.h"
#include "output/output.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"

namespace book {

namespace {

// Reads one line without its end (a carriage return before the newline is dropped). False at the
// end of the file with nothing read.
bool ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return c != EOF || !line.empty();
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The next line that holds more than blanks.
bool ReadFilledLine(std::FILE* file, std::string& line) {
  while (ReadLine(file, line))
    if (!IsBlank(line)) return true;
  return false;
}

// Skips blanks and line ends; the next character is returned and left unread.
int PeekAfterSpace(std::FILE* file) {
  int c;
  while ((c = std::getc(file)) != EOF && std::isspace(c)) {
  }
  if (c != EOF) std::ungetc(c, file);
  return c;
}

bool IsTagLine(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == '[';
}

// The tag lines that open an entry. An entry cut short by a crash is followed by the tag lines of
// the next one; whoever finds those keeps the first in *pending, and reading starts from it.
// Lines before the first tag line are passed over. False at the end of the file.
bool ReadTagLines(std::FILE* file, std::string& pending, std::vector<std::string>& tags) {
  tags.clear();
  std::string line;
  if (!pending.empty()) {
    line.swap(pending);
  } else {
    do {
      if (!ReadFilledLine(file, line)) return false;
    } while (!IsTagLine(line));
  }
  tags.push_back(line);
  while (PeekAfterSpace(file) == '[') {
    ReadLine(file, line);
    tags.push_back(line);
  }
  return true;
}

// A tag line [Name "value"]: sets the White and Black names.
void TakeNameTag(const std::string& line) {
  const std::size_t open = line.find('[');
  const std::size_t first_quote = line.find('"');
  if (open == std::string::npos || first_quote == std::string::npos) return;
  const std::size_t last_quote = line.find('"', first_quote + 1);
  if (last_quote == std::string::npos) return;
  const std::size_t name_end = line.find_first_of(" \t\"", open + 1);
  const std::string name = line.substr(open + 1, name_end - open - 1);
  const std::string value = line.substr(first_quote + 1, last_quote - first_quote - 1);
  if (name == "White") game::pgn_white = value;
  else if (name == "Black") game::pgn_black = value;
}

// The next blank-separated word; empty at the end of the file.
std::string ReadWord(std::FILE* file) {
  int c;
  while ((c = std::getc(file)) != EOF && std::isspace(c)) {
  }
  std::string word;
  while (c != EOF && !std::isspace(c)) {
    word += static_cast<char>(c);
    c = std::getc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  return word;
}

// An integer that fills the whole text.
bool ParseInteger(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno || *end != '\0' || parsed < -2147483647L - 1 || parsed > 2147483647L) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Calls change(record) for every record of book.bin and writes each bucket back.
template <typename Change>
void ChangeEveryBookRecord(Change change) {
  if (!book_file) return;
  for (int bucket_number = 0; bucket_number < BUCKET_COUNT; ++bucket_number) {
    BookBucket bucket;
    if (!ReadBookBucket(book_file, static_cast<std::uint64_t>(bucket_number) << 49, bucket) || bucket.records.empty())
      continue;
    for (BookRecord& record : bucket.records) change(record);
    WriteBookBucket(book_file, bucket);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when the opened import file is one of the learning files this program writes: importing it
// would append to the file being read, and "clear" would erase it.
bool IsOwnLearningFile(std::FILE* file) {
  struct stat imported {};
  if (fstat(fileno(file), &imported) != 0) return false;
  for (std::FILE* own : {book_learn_file, position_learn_file}) {
    struct stat other {};
    if (own && fstat(fileno(own), &other) == 0 && SameFile(imported, other)) return true;
  }
  for (const char* name : {"book.lrn", "position.lrn"}) {
    struct stat other {};
    if (stat(BookFolderFile(name).c_str(), &other) == 0 && SameFile(imported, other)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// book.lrn lines

void ImportBookLearnLines(SearchBlock* block, std::FILE* file, bool clear) {
  if (clear) {
    if (book_learn_file) std::fclose(book_learn_file);
    book_learn_file = std::fopen(BookFolderFile("book.lrn").c_str(), "wb");
    if (!book_learn_file)
      output::PrintFiltered(0xfff, "unable to open book learning file [%s/book.lrn].\n", game::book_path);
    ChangeEveryBookRecord([](BookRecord& record) { record.learn = 0.0f; });
  }
  const int saved_flags = learning_flags;
  int entries = 0, added = 0, records_used = 100;
  std::vector<std::string> tags;
  std::string pending;
  while (ReadTagLines(file, pending, tags)) {
    ++entries;
    if (entries % 10 == 1) {
      std::printf(".");
      std::fflush(stdout);
    }
    if (entries % 600 == 0) std::printf(" (%d)\n", entries);

    game::SetUpGameStart(block);
    for (int i = 0; i < 100; ++i) game::WriteHistoryRecord(i, "");
    for (const std::string& tag : tags) TakeNameTag(tag);

    // The moves up to the '{' of the closing line. A bad move spoils the entry, but the rest of it
    // is still read so that the next entry starts in the right place.
    int side = 1, half_move = 0;
    std::string bad_word;
    bool at_end = false;
    for (;;) {
      const int next = PeekAfterSpace(file);
      if (next == EOF) {
        output::PrintFiltered(0xfff, "\nERROR  learned book line %d is cut short, skipped\n", entries);
        at_end = true;
        break;
      }
      if (next == '{') {
        std::getc(file);
        break;
      }
      const std::string word = ReadWord(file);
      if (word[0] == '[') {
        // The next entry's tags: this one was cut short.
        std::string rest;
        ReadLine(file, rest);
        pending = word + rest;
        break;
      }
      if (!bad_word.empty()) continue;
      if (word == "exit") {
        at_end = true;
        break;
      }
      if (word == "pass") {
        game::WriteHistoryRecord(half_move++, "pass");
        side ^= 1;
        continue;
      }
      const Move move = game::ParseMoveToken(block, word, 0, side);
      if (!move || half_move >= 500) {
        bad_word = word;
        continue;
      }
      game::WriteHistoryRecord(half_move++, board::FormatMoveSan(block, move, 0, side));
      search::moves_since_book = 0;
      board::PlayGameMove(block, move, side);
      side ^= 1;
    }
    if (at_end) break;
    // The replay of the learning stops where this line ends, whatever earlier entries left behind.
    game::WriteHistoryRecord(half_move, "");
    records_used = std::max(records_used, half_move + 1);

    if (!pending.empty()) {
      output::PrintFiltered(0xfff, "\nERROR  learned book line %d is cut short, skipped\n", entries);
      continue;
    }
    std::string closing;
    ReadLine(file, closing);
    int learn_value = 0, depth = 0, rating_difference = 0;
    char brace = 0;
    const bool closed = std::sscanf(closing.c_str(), "%d %d %d %c", &learn_value, &depth, &rating_difference, &brace) == 4 &&
                        brace == '}';
    if (!bad_word.empty() || !closed) {
      if (!bad_word.empty())
        output::PrintFiltered(0xfff, "\nERROR  learned book line %d has a bad move (%s), skipped\n", entries,
                               bad_word.c_str());
      else
        output::PrintFiltered(0xfff, "\nERROR  learned book line %d has no {value depth rating} end, skipped\n",
                               entries);
      continue;
    }
    learning_flags |= LEARN_BOOK;
    search::moves_since_book = 11;
    for (int& score : book_learn_scores) score = learn_value;
    game::engine_rating = rating_difference;
    game::opponent_rating = 0;
    LearnBook(block, learn_value, depth, 1, 1);
    ++added;
  }
  // The import is no game: nothing of it may be learned again when the next game starts, and the
  // history file it used for its replays holds no game either.
  for (int i = 0; i < records_used; ++i) game::WriteHistoryRecord(i, "");
  learning_flags = saved_flags;
  search::moves_since_book = 0;
  eval::move_number = 1;
  output::PrintFiltered(0xfff, "\nadded %d learned book lines to book.bin\n", added);
}

// ---------------------------------------------------------------------------------------------
// position.lrn entries

void ImportPositionLearnLines(SearchBlock* block, std::FILE* file, bool clear, std::uint32_t shown_mask) {
  std::string line;
  ReadFilledLine(file, line);  // "position"
  if (clear) {
    for (std::FILE** stream : {&position_bin_file, &position_learn_file}) {
      if (*stream) std::fclose(*stream);
      *stream = nullptr;
    }
    position_learn_file = std::fopen(BookFolderFile("position.lrn").c_str(), "wb");
    if (!position_learn_file) {
      std::printf("unable to open position learning file [%s/position.lrn].\n", game::book_path);
      return;
    }
    std::fputs("position\n", position_learn_file);
    std::fflush(position_learn_file);
    position_bin_file = CreatePositionBin(BookFolderFile("position.bin"));
    if (!position_bin_file) {
      std::printf("unable to open position learning file [%s/position.bin].\n", game::book_path);
      return;
    }
  }

  int entries = 0, added = 0;
  std::vector<std::string> tags;
  std::string pending, setboard, score_line;
  while (ReadTagLines(file, pending, tags)) {
    if (!ReadLine(file, setboard)) break;
    const bool have_score = ReadLine(file, score_line);
    ++entries;
    if (IsTagLine(score_line)) {
      pending = score_line;
      output::PrintFiltered(0xfff, "ERROR  learned position %d is cut short, skipped\n", entries);
      continue;
    }
    for (const std::string& tag : tags) TakeNameTag(tag);

    std::vector<std::string> words;
    const int count = output::SplitCommandLine(" \t;\n", words, setboard);
    if (count == 0 || words[0] != "setboard") output::PrintFiltered(0xfff, "ERROR.  missing setboard command in file.\n");
    std::vector<std::string> score_words;
    if (have_score && !score_line.empty()) output::SplitCommandLine(" \t,;{}\n", score_words, score_line.substr(1));
    int score = 0, move = 0, draft = 0;
    const bool numbers = score_words.size() >= 3 && ParseInteger(score_words[0], score) &&
                         ParseInteger(score_words[1], move) && ParseInteger(score_words[2], draft);
    // A position that does not set up, or a score line that does not read, would store the score
    // under the wrong position or a wrong score: the entry is skipped whole.
    if (!numbers || count < 2 || !board::ParseFenPosition(block->ply_state[0], count - 1, words.data() + 1, 0)) {
      output::PrintFiltered(0xfff, "ERROR  learned position %d cannot be read, skipped\n", entries);
      continue;
    }
    const int wtm = board::wtm;
    const LearnedPosition record{LearnedPositionData(score, static_cast<Move>(move), draft), search::TransKey(block, wtm)};
    if (!position_bin_file || !AppendLearnedPosition(position_bin_file, record)) continue;
    WriteLearnedPositionEntry(position_learn_file, block, wtm, score, static_cast<Move>(move), draft);
    ++added;
  }
  int total = 0, last = -1;
  ReadLearnedHeader(position_bin_file, total, last);
  output::display_mask = shown_mask;
  output::PrintFiltered(0x80, "added %d new positions to position.bin\n", added);
  output::PrintFiltered(0x80, "      %d total positions in position.bin\n", total);
  if (position_bin_file) std::fflush(position_bin_file);
  if (position_learn_file) std::fflush(position_learn_file);
}

// ---------------------------------------------------------------------------------------------
// CAP lines

// Where an operation word (name followed by a blank or tab) begins, at a word start at or after from;
// npos when absent.
std::size_t FindField(const std::string& line, const char* name, std::size_t from) {
  const std::size_t length = std::strlen(name);
  for (std::size_t at = line.find(name, from); at != std::string::npos; at = line.find(name, at + 1)) {
    const bool starts_word = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t' || line[at - 1] == ';';
    const bool ends_word = at + length < line.size() && (line[at + length] == ' ' || line[at + length] == '\t');
    if (starts_word && ends_word) return at;
  }
  return std::string::npos;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void ImportCapScores(SearchBlock* block, std::FILE* file, bool clear, std::uint32_t shown_mask) {
  if (clear) ChangeEveryBookRecord([](BookRecord& record) { record.cap_score = NO_CAP_SCORE; });
  int line_number = 0, updated = 0;
  std::string line;
  while (ReadLine(file, line)) {
    ++line_number;
    if (line_number % 1000 == 0) {
      std::printf(".");
      std::fflush(stdout);
    }
    if (line_number % 60000 == 0) std::printf(" (%d)\n", line_number);
    if (IsBlank(line)) continue;

    const auto reject = [&](const char* why) {
      output::PrintFiltered(0xfff, "\nERROR  CAP input line with %s\n", why);
      output::PrintFiltered(0xfff, "line number %d\n", line_number);
    };
    const std::size_t ce = FindField(line, "ce", 0);
    int score = 0;
    if (ce == std::string::npos ||
        !ParseInteger(Trimmed(line.substr(ce + 3, line.find(';', ce) == std::string::npos ? std::string::npos
                                                                                              : line.find(';', ce) - ce - 3)),
                      score)) {
      reject("no ce field");
      continue;
    }
    std::string move_text;
    const std::size_t pm = line.size() > 8 ? FindField(line, "pm", 8) : std::string::npos;
    const std::size_t pv = FindField(line, "pv", 0);
    if (pm != std::string::npos) {
      const std::size_t end = line.find(';', pm);
      if (end == std::string::npos) {
        reject("partial pm field");
        continue;
      }
      move_text = Trimmed(line.substr(pm + 2, end - pm - 2));
    } else if (pv != std::string::npos) {
      const std::size_t end = line.find(';', pv);
      if (end == std::string::npos) {
        reject("partial pv field");
        continue;
      }
      std::vector<std::string> moves;
      output::SplitCommandLine(" \t", moves, line.substr(pv + 2, end - pv - 2));
      if (!moves.empty()) move_text = moves[0];
    } else {
      reject("neither pm nor pv field");
      continue;
    }
    if (move_text.empty()) continue;
    const std::size_t acd = FindField(line, "acd", 0);
    if (acd == std::string::npos) {
      reject("no acd field");
      continue;
    }

    // The position: the words before the first operation, whatever order the operations come in.
    std::size_t position_end = acd;
    for (std::size_t at : {ce, pm, pv})
      if (at < position_end) position_end = at;
    std::vector<std::string> words;
    const int count = output::SplitCommandLine(" \t;", words, line.substr(0, position_end));
    if (count == 0 || !board::ParseFenPosition(block->ply_state[0], count, words.data(), 0)) {
      output::PrintFiltered(0xfff, "\nERROR  bad position in CAP input file\n");
      output::PrintFiltered(0xfff, "line number %d\n", line_number);
      continue;
    }
    const int wtm = board::wtm;
    std::string parsed_text = move_text;
    const Move move = board::ParseMoveText(block, parsed_text, 0, wtm, 1, 0);
    if (!move) {
      output::PrintFiltered(0xfff, "\nERROR  bad move in CAP input file\n");
      output::PrintFiltered(0xfff, "line number %d  pm=/%s/  wtm=%d\n", line_number, move_text.c_str(), wtm);
      output::PrintBoardDiagram(stdout, block->position);
      continue;
    }
    BookBucket bucket;
    if (!book_file || !ReadBookBucket(book_file, block->position.hash_key, bucket)) continue;
    block->ply_state[1] = block->ply_state[0];
    BookRecord* record = bucket.Find(BookKeyOfMove(block, move, 1, wtm));
    if (!record) continue;
    record->cap_score = score;
    if (WriteBookBucket(book_file, bucket)) ++updated;
  }
  output::display_mask = shown_mask;
  output::PrintFiltered(0x80, "updated   %d book CAP scores.\n", updated);
  output::PrintFiltered(0x80, "processed %d book CAP scores.\n", line_number);
}

}  // namespace

void ImportLearningFile(SearchBlock* block, const std::vector<std::string>& words) {
  if (words.empty()) return;
  // General messages of the replays and stores are kept quiet while importing; the summaries at the
  // end are shown again with the mask as it was.
  const std::uint32_t shown_mask = output::display_mask;
  output::display_mask &= ~0x80u;
  const bool clear = words.size() > 1 && words[1] == "clear";

  std::FILE* file = std::fopen(words[0].c_str(), "rb");
  if (!file) {
    output::PrintFiltered(0xfff, "unable to open %s for input\n", words[0].c_str());
    output::display_mask = shown_mask;
    return;
  }
  if (IsOwnLearningFile(file)) {
    output::PrintFiltered(0xfff, "ERROR  you must not import either book.lrn or position.lrn\n");
    output::PrintFiltered(0xfff, "       if you really want to do this, first rename them to\n");
    output::PrintFiltered(0xfff, "       another filename and import those files.\n");
    std::fclose(file);
    output::display_mask = shown_mask;
    return;
  }
  if (output::RefusedInputFile(file, words[0], "learning file")) {
    output::display_mask = shown_mask;
    return;
  }
  std::string first_line;
  if (!ReadFilledLine(file, first_line)) {
    // Blank lines only: nothing to import.
    output::ReportEmptyFile(words[0]);
    std::fclose(file);
    output::display_mask = shown_mask;
    return;
  }
  std::rewind(file);
  std::vector<std::string> first_words;
  output::SplitCommandLine(" \t", first_words, first_line);
  const std::string first = first_words.empty() ? std::string() : first_words[0];

  if (first == "position") {
    ImportPositionLearnLines(block, file, clear, shown_mask);
  } else if (first.find("[White") != std::string::npos) {
    ImportBookLearnLines(block, file, clear);
  } else {
    ImportCapScores(block, file, clear, shown_mask);
  }
  std::fclose(file);
  output::display_mask = shown_mask;
  game::SetUpGameStart(block);
}

}  // namespace book
