// The PGN reader. Lines are read whole into a std::string, however long, so a token is never split
// by a line buffer; tokens are taken from a read position instead of being erased from the line's
// front, which keeps very long movetext lines linear to read.
#include "console/pgn.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "board/board.h"
#include "console/console.h"
#include "search/records.h"

namespace console {

std::string pgn_event = "?";
std::string pgn_site = "?";
std::string pgn_date = "????.??.??";
std::string pgn_round = "?";
std::string pgn_white_elo;
std::string pgn_black_elo;

int pgn_line_number = 0;
int pgn_play_count = 0;
int pgn_stop_at_next_game = 0;

namespace {

std::string pgn_line;             // the current input line
std::size_t pgn_line_offset = 0;  // the words before this offset have been taken
int pgn_line_pending = 0;         // pgn_line still holds unread text

// Set when a FEN tag of the file being read put its position into the game; the next game's tags
// take it back out so that the following game starts from the standard position.
int fen_in_force = 0;
// Movetext has been read since the last tag line: the next tag line starts a new game.
int movetext_seen = 1;

constexpr int kMaxSuggestionLength = 64;
constexpr int kMaxCommentLines = 100;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one line without its newline, carriage returns turned into blanks. False at end of file.
bool ReadPgnLine(std::FILE* stream) {
  pgn_line.clear();
  pgn_line_offset = 0;
  int c = std::getc(stream);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    pgn_line.push_back(c == '\r' ? ' ' : static_cast<char>(c));
    c = std::getc(stream);
  }
  ++pgn_line_number;
  return true;
}

// The next blank-separated word of the current line; false when the line is used up.
bool TakeWord(std::string& word) {
  const std::size_t n = pgn_line.size();
  std::size_t start = pgn_line_offset;
  while (start < n && IsBlank(pgn_line[start])) ++start;
  if (start >= n) {
    pgn_line_offset = n;
    return false;
  }
  std::size_t end = start;
  while (end < n && !IsBlank(pgn_line[end])) ++end;
  word.assign(pgn_line, start, end - start);
  pgn_line_offset = end;
  return true;
}

// Length of the move number in front of a word ("12." or "12..."): the leading run of digits and
// dots up to its last dot. Digits not followed by a dot belong to the word, so castling written
// with zeros ("0-0") and results ("1-0", "1/2-1/2") stay whole.
std::size_t MoveNumberLength(const std::string& word) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '.') length = i + 1;
    else if (!std::isdigit(static_cast<unsigned char>(c))) break;
  }
  return length;
}

// A word that reads as a move: it begins with a letter, or it is castling written with zeros.
bool LooksLikeMove(const std::string& text) {
  if (text.empty()) return false;
  return std::isalpha(static_cast<unsigned char>(text[0])) || text.compare(0, 3, "0-0") == 0;
}

// The play weight of a comment that directly follows the token just taken: "play" and a number
// inside that comment. 0 when there is none.
int PlayCountAfterToken() {
  std::size_t at = pgn_line_offset;
  while (at < pgn_line.size() && IsBlank(pgn_line[at])) ++at;
  if (at >= pgn_line.size() || pgn_line[at] != '{') return 0;
  const std::size_t close = pgn_line.find('}', at);
  if (close == std::string::npos) return 0;
  const std::size_t play = pgn_line.find("play", at);
  if (play == std::string::npos || play > close) return 0;
  std::size_t p = play + 4;
  while (p < close && IsBlank(pgn_line[p])) ++p;
  int sign = 1;
  if (p < close && (pgn_line[p] == '-' || pgn_line[p] == '+')) {
    if (pgn_line[p] == '-') sign = -1;
    ++p;
  }
  int value = 0;
  while (p < close && std::isdigit(static_cast<unsigned char>(pgn_line[p]))) {
    if (value < 100000000) value = value * 10 + (pgn_line[p] - '0');
    ++p;
  }
  return sign * value;
}

// The text between the first pair of unescaped double quotes of a tag line, with the backslash
// escapes of PGN undone. False when the line has no such pair.
bool TagValue(const std::string& line, std::size_t first_quote, std::string& value) {
  value.clear();
  for (std::size_t i = first_quote + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') return true;
    if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
      value.push_back(line[++i]);
      continue;
    }
    value.push_back(c);
  }
  return false;
}

struct TagField {
  const char* name;
  std::string* field;
  int size;
};

// Tag line (its first word begins with '['). 1 when it is to be returned, 0 when reading goes on.
int HandleTagLine(std::size_t bracket) {
  if (movetext_seen && pgn_stop_at_next_game) {
    input_line = pgn_line;
    pgn_line_pending = 0;
    return 1;
  }
  if (movetext_seen) {
    movetext_seen = 0;
    // A game without some of these tags must not show the previous game's values.
    // (Moved-in temporaries: GCC 12 misreads assigning a literal to a global string as overlapping.)
    pgn_event = std::string("?");
    pgn_site = std::string("?");
    pgn_date = std::string("????.??.??");
    pgn_round = std::string("?");
    pgn_white_elo.clear();
    pgn_black_elo.clear();
    if (fen_in_force) {
      board::initial_position_text.clear();
      fen_in_force = 0;
    }
  }
  input_line = pgn_line;
  pgn_line_pending = 0;
  const std::size_t first_quote = pgn_line.find('"');
  if (first_quote == std::string::npos) return 1;
  std::string value;
  if (!TagValue(pgn_line, first_quote, value)) return 1;

  // The tag name is the word after '[', compared whole: WhiteElo is not White, UTCDate is not Date.
  std::size_t start = bracket + 1;
  while (start < first_quote && IsBlank(pgn_line[start])) ++start;
  std::size_t end = start;
  while (end < first_quote && !IsBlank(pgn_line[end])) ++end;
  const std::string name = pgn_line.substr(start, end - start);

  static const TagField fields[] = {
      {"Event", &pgn_event, PGN_TAG_SIZE},       {"Site", &pgn_site, PGN_TAG_SIZE},
      {"Round", &pgn_round, PGN_TAG_SIZE},       {"Date", &pgn_date, PGN_TAG_SIZE},
      {"WhiteElo", &pgn_white_elo, PGN_TAG_SIZE}, {"White", &pgn_white, PGN_NAME_SIZE},
      {"BlackElo", &pgn_black_elo, PGN_TAG_SIZE}, {"Black", &pgn_black, PGN_NAME_SIZE},
      {"Result", &pgn_result, PGN_TAG_SIZE},
  };
  for (const TagField& tag : fields) {
    if (name == tag.name) {
      StorePgnTag(*tag.field, value, tag.size);
      return 1;
    }
  }
  if (name == "FEN") {
    // The rest of the line is the tag's own text: nothing of it is a token.
    const std::string saved_line = input_line;
    if (RunCommandText(search::block_table[0], "setboard " + value) == 1) fen_in_force = 1;
    input_line = saved_line;
    return 0;
  }
  return 1;
}

// A comment or variation beginning with word. 2 with a suggested move (mode 1), -1 at end of file,
// 0 when reading goes on.
int ReadCommentOrVariation(std::FILE* stream, std::string word, int mode) {
  int braces = 0, parentheses = 0, brackets = 0;
  std::string suggestion;
  const int start_line = pgn_line_number;
  for (;;) {
    // Closers without an opener are ignored, so that a stray one cannot hold the construct open.
    for (char& c : word) {
      switch (c) {
        case '{': ++braces; break;
        case '}': if (braces > 0) --braces; break;
        case '(': if (!braces) ++parentheses; break;
        case ')': if (!braces && parentheses > 0) --parentheses; break;
        case '[': if (!braces) ++brackets; break;
        case ']': if (!braces && brackets > 0) --brackets; break;
        default: continue;
      }
      c = ' ';
    }
    if (suggestion.empty()) {
      std::size_t start = 0;
      while (start < word.size() && IsBlank(word[start])) ++start;
      if (start < word.size()) {
        std::size_t end = start;
        while (end < word.size() && !IsBlank(word[end])) ++end;
        std::string first = word.substr(start, std::min<std::size_t>(end - start, kMaxSuggestionLength));
        first.erase(0, MoveNumberLength(first));
        if (LooksLikeMove(first)) suggestion = first;
      }
    }
    if (!braces && !parentheses && !brackets) break;
    bool abandoned = false;
    while (!TakeWord(word)) {
      if (!ReadPgnLine(stream)) {
        pgn_line_pending = 0;
        return -1;
      }
      if (pgn_line_number - start_line >= kMaxCommentLines) {
        PrintFiltered(0xfff, "ERROR.  comment spans over 100 lines, starting at line %d\n", start_line);
        abandoned = true;
        break;
      }
    }
    if (abandoned) break;
  }
  if (mode == 1 && !suggestion.empty()) {
    input_line = suggestion;
    return 2;
  }
  return 0;
}

}  // namespace

void StorePgnTag(std::string& field, const std::string& value, int size) {
  std::size_t length = value.size();
  const std::size_t limit = size > 0 ? static_cast<std::size_t>(size - 1) : 0;
  if (length > limit) {
    length = limit;
    // Step back over continuation bytes so that a multi-byte character is dropped whole.
    while (length > 0 && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80) --length;
  }
  field.assign(value, 0, length);
}

std::string EscapePgnTagValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

int PgnFenTagInForce() { return fen_in_force; }

int NextPgnToken(std::FILE* stream, int mode) {
  if (!stream) {
    pgn_line.clear();
    pgn_line_offset = 0;
    pgn_line_pending = 0;
    pgn_line_number = 0;
    pgn_play_count = 0;
    pgn_stop_at_next_game = 0;
    fen_in_force = 0;
    movetext_seen = 1;
    return 0;
  }
  if (mode == -2) return pgn_line_number;
  pgn_play_count = 0;
  if (mode == -1) {
    pgn_line_pending = 0;
    mode = 0;
  }
  std::string word;
  for (;;) {
    if (!pgn_line_pending) {
      if (!ReadPgnLine(stream)) return -1;
      std::size_t first = 0;
      while (first < pgn_line.size() && IsBlank(pgn_line[first])) ++first;
      if (first < pgn_line.size() && pgn_line[first] == '[') {
        if (HandleTagLine(first)) return 1;
        continue;
      }
      pgn_line_pending = 1;
    }
    if (!TakeWord(word)) {
      pgn_line_pending = 0;
      continue;
    }
    movetext_seen = 1;
    if (word.find_first_of("{(") != std::string::npos) {
      const int result = ReadCommentOrVariation(stream, word, mode);
      if (result) return result;
      continue;
    }
    // Move numbers ("12.", "12...") go; lone numbers, "*", "$n" glyphs and "1/2" are skipped.
    const std::size_t number = MoveNumberLength(word);
    if (number < word.size()) {
      const char c = word[number];
      if (std::isalpha(static_cast<unsigned char>(c)) || word.find('-', number) != std::string::npos) {
        input_line.assign(word, number, std::string::npos);
        pgn_play_count = PlayCountAfterToken();
        return 0;
      }
    }
  }
}

}  // namespace console
