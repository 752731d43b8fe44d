// The game record shared by the console and book learning.
#include "game/game.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "search/search.h"

namespace game {

using board::Move;
using search::SearchBlock;

// Keeps the state of the current game and turns move text into moves. Half-moves go out as
// fixed-width records, so any one can be rewritten or read by its index alone. Replay reads them
// in order, parses each against the position reached so far and plays it, so one unreadable record
// ends the replay. Typed and file tokens share one parser that strips move numbers first.
char book_path[PATH_BUFFER_SIZE] = ".";
int engine_rating = 2500, opponent_rating = 2500;
int engine_is_white = 0;
std::string pgn_white = "unknown";
std::string pgn_black = "Talvek 19.19 QV";
char kibitz_body_text[4096] = "";
std::FILE* history_file = nullptr;

namespace {

constexpr int kRecordSize = 10;

}  // namespace

// Nine padded characters and a newline make ten bytes, so half-move 3 starts at byte 30 and
// rewriting it leaves its neighbours alone.
void WriteHistoryRecord(int index, const char* text) {
  if (!history_file || index < 0) return;
  char word[16];
  // A record is nine characters wide; a longer text would shift every later record.
  std::snprintf(word, sizeof word, "%.9s", text);
  if (!platform::SeekFile(history_file, static_cast<std::int64_t>(index) * kRecordSize)) return;
  std::fprintf(history_file, "%9s\n", word);
  std::fflush(history_file);
}

std::string ReadHistoryRecord(int index) {
  if (!history_file || index < 0) return {};
  // Pushes out buffered writes before the stream turns from writing to reading.
  std::fflush(history_file);
  if (!platform::SeekFile(history_file, static_cast<std::int64_t>(index) * kRecordSize)) return {};
  char record[kRecordSize + 1] = {};
  const std::size_t count = std::fread(record, 1, kRecordSize, history_file);
  record[count] = '\0';
  char word[16] = {};
  // The scan skips the left padding; a blank or missing record has no word and gives an empty
  // string.
  if (std::sscanf(record, "%15s", word) != 1) return {};
  return word;
}

void SetUpGameStart(SearchBlock* block) {
  board::SetUpStartPosition(block->ply_state[0]);
  block->repetition_count = 0;
  block->repetition_keys[0] = block->position.hash_key;
}

void ReplayHistoryFile(int half_moves) {
  SearchBlock* block = search::block_table[0];
  board::wtm = 1;
  SetUpGameStart(block);
  for (int index = 0; index < half_moves && index < 500; ++index) {
    std::string word = ReadHistoryRecord(index);
    if (word.empty()) break;
    // A pass uses up a record and changes the side to move, but plays nothing on the board.
    if (word == "pass") {
      board::wtm ^= 1;
      continue;
    }
    const Move move = board::ParseMoveText(block, word, 0, board::wtm, 1, 0);
    if (!move) break;
    board::PlayGameMove(block, move, board::wtm);
    board::wtm ^= 1;
  }
}

namespace {

// Castling written with zeros begins with the characters that a move number is made of: a move
// number in front of it ("12.0-0") goes, and the zeros and marks ("0-0-0+", "0-0#") stay.
bool IsZeroCastling(const std::string& text, std::size_t& start) {
  // For "12.0-0" number ends at 3, just past the dot; for plain "0-0" it stays 0.
  std::size_t number = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.') number = i + 1;
    else if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
  }
  if (text.compare(number, 3, "0-0") != 0) return false;
  start = number;
  return true;
}

Move ParseTokenAfterNumbers(SearchBlock* block, const std::string& text, int ply, int side, const char* skipped) {
  std::string rest = text;
  std::size_t start = 0;
  if (IsZeroCastling(text, start)) {
    rest.erase(0, start);
  } else {
    while (start < rest.size() && std::strchr(skipped, rest[start])) ++start;
    rest.erase(0, start);
    // A lone "12." is empty by now and gives 0, not the -1 that ends reading.
    if (rest.empty() || !std::isalpha(static_cast<unsigned char>(rest[0]))) return 0;
  }
  if (rest == "exit") return static_cast<Move>(-1);
  return board::ParseMoveText(block, rest, ply, side, 1, 0);
}

}  // namespace

board::Move ParseMoveToken(SearchBlock* block, const std::string& text, int ply, int side) {
  // Unlike file tokens, typed ones also lose leading slashes and dashes, so "-e4" is read as "e4".
  return ParseTokenAfterNumbers(block, text, ply, side, "0123456789./-");
}

board::Move ReadMoveTokenFromFile(SearchBlock* block, std::FILE* stream, int side) {
  static char word[128];
  if (std::fscanf(stream, "%127s", word) != 1) return static_cast<Move>(-1);
  return ParseTokenAfterNumbers(block, word, 0, side, "0123456789.");
}

}  // namespace game
