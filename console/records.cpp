// Game logs (log.NNN) and history files (game.NNN), the start of a new game, side switches without a
// move, the replay of a history file and the reading of move tokens.
//
// A history file is a row of 10-byte records, "%9s\n" of the move's text, record i being half-move
// i of the game; other parts of the program read the records back by position.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "book/learn.h"
#include "console/console.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"

namespace console {

int log_number = 1;
std::string log_file_name;
std::FILE* history_file = nullptr;
int game_started = 0;
int new_game_flag = 0;
NewGameSettings new_game_settings;

namespace {

constexpr int kLastLogNumber = 300;
constexpr int kRecordSize = 10;

std::string NumberedName(const char* kind, int number) {
  char name[PATH_BUFFER_SIZE + 16];
  std::snprintf(name, sizeof name, "%s/%s.%03d", log_path, kind, number);
  return name;
}

}  // namespace

void SaveNewGameSettings() {
  new_game_settings.book_width = book_width;
  new_game_settings.kibitz_level = kibitz_level;
  new_game_settings.channel = channel;
  new_game_settings.resign_threshold = resign_threshold;
  new_game_settings.resign_count = resign_count;
  new_game_settings.draw_count = draw_count;
  new_game_settings.learning_flags = learning_flags;
  new_game_settings.accept_draws = accept_draws;
}

void CloseLogFiles() {
  if (log_file) std::fclose(log_file);
  if (history_file) std::fclose(history_file);
  log_file = nullptr;
  history_file = nullptr;
  log_file_name.clear();
}

int OpenFreshLogFiles(int first) {
  CloseLogFiles();
  if (!platform::IsDirectory(log_path)) {
    std::printf("ERROR.  log folder %s does not exist; logs and game records are off.\n", log_path);
    std::fflush(stdout);
    log_number = kLastLogNumber;
    return 0;
  }
  std::string failed_name;
  for (int number = first < 1 ? 1 : first; number <= kLastLogNumber; ++number) {
    const std::string log_name = NumberedName("log", number);
    const std::string game_name = NumberedName("game", number);
    if (platform::FileExists(log_name) || platform::FileExists(game_name)) continue;
    // Exclusive creation: a log that appeared meanwhile is not overwritten either.
    std::FILE* log = std::fopen(log_name.c_str(), "wx");
    if (!log) {
      if (failed_name.empty()) failed_name = log_name;
      continue;
    }
    log_number = number;
    log_file = log;
    log_file_name = log_name;
    history_file = std::fopen(game_name.c_str(), "w+x");
    return 1;
  }
  log_number = kLastLogNumber;
  if (!failed_name.empty())
    std::printf("ERROR.  unable to create %s; logs and game records are off.\n", failed_name.c_str());
  else
    std::printf("ERROR.  %s/log.001 to log.%03d all exist; logs and game records are off.\n", log_path,
                kLastLogNumber);
  std::fflush(stdout);
  return 0;
}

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
  std::fflush(history_file);
  if (!platform::SeekFile(history_file, static_cast<std::int64_t>(index) * kRecordSize)) return {};
  char record[kRecordSize + 1] = {};
  const std::size_t count = std::fread(record, 1, kRecordSize, history_file);
  record[count] = '\0';
  char word[16] = {};
  if (std::sscanf(record, "%15s", word) != 1) return {};
  return word;
}

void SetUpGameStart(SearchBlock* block) {
  board::SetUpStartPosition(block->ply_state[0]);
  block->repetition_count = 0;
  block->repetition_keys[0] = block->position.hash_key;
}

void BeginNextGame() {
  new_game_flag = 0;
  if ((learning_flags & book::LEARN_BOOK) && search::moves_since_book)
    book::LearnBook(search::block_table[0], engine_is_white ? previous_value : -previous_value, 0, 0, 1);
  if (ics_mode) std::printf("*whisper Hello from Talvek v%s !\n", version_text);
  if (xboard_mode) {
    if constexpr (search::CPUS > 1)
      std::printf("tellicsnoalias set 1 Talvek v%s (%d cpus)\n", version_text,
                  search::max_threads > 1 ? search::max_threads : 1);
    else
      std::printf("tellicsnoalias set 1 Talvek v%s (%d cpus)\n", version_text, 1);
  }
  std::fflush(stdout);

  SearchBlock* block = search::block_table[0];
  search::game_over = 0;
  search::moves_since_book = 0;
  search::announced_mate_score = 0;
  search::ponder_move = 0;
  previous_value = 0;
  search::previous_search_pv.pathl = 0;
  search::previous_search_pv.path_iteration = 0;
  board::initial_position_text.clear();
  SetUpGameStart(block);
  search::WipeHashTables();

  search::engine_clock_cs = search::opponent_clock_cs = search::control_time_cs;
  search::moves_to_next_control = search::control_moves;
  search::force_mode = 0;
  eval::trojan_check_enabled = 0;
  eval::opponent_is_computer = 0;
  eval::draw_value[0] = eval::draw_value[1] = 0;
  board::wtm = 1;
  eval::move_number = 1;

  if (game_started) {
    const int had_log = log_file != nullptr;
    if (had_log) {
      OpenFreshLogFiles(log_number + 1);
    } else {
      if (history_file) std::fclose(history_file);
      history_file = std::fopen(NumberedName("game", log_number).c_str(), "w+");
    }
  }

  kibitz_level = new_game_settings.kibitz_level;
  book_width = new_game_settings.book_width;
  resign_count = new_game_settings.resign_count;
  learning_flags = new_game_settings.learning_flags;
  channel = new_game_settings.channel;
  resign_threshold = new_game_settings.resign_threshold;
  draw_count = new_game_settings.draw_count;
  accept_draws = new_game_settings.accept_draws;

  block->node_count = 0;
  block->fail_highs = 0;
  block->first_move_fail_highs = 0;
  game_started = 0;
  resign_counter = 0;
  draw_counter = 0;
  search::usage_percent = 0;
  search::predicted_count = 0;
  search::best_move_depth = 0;
  search::cpu_percent = 0;
  kibitz_body_text[0] = '\0';
  eval::lazy_eval_margin = 200;
  eval::positional_swing_estimate = 300;
}

void LogPassMove() {
  const int index = 2 * eval::move_number - board::wtm - 1;
  if (index > 0) {
    const std::string previous = ReadHistoryRecord(index - 1);
    if (previous == "pass" || previous.empty()) {
      if (board::wtm) eval::move_number--;
      board::wtm ^= 1;
      return;
    }
  }
  WriteHistoryRecord(index, "pass");
  if (!board::wtm) eval::move_number++;
  board::wtm ^= 1;
}

void ReplayHistoryFile(int half_moves) {
  SearchBlock* block = search::block_table[0];
  board::wtm = 1;
  SetUpGameStart(block);
  for (int index = 0; index < half_moves && index < 500; ++index) {
    std::string word = ReadHistoryRecord(index);
    if (word.empty()) break;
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
    if (rest.empty() || !std::isalpha(static_cast<unsigned char>(rest[0]))) return 0;
  }
  if (rest == "exit") return static_cast<Move>(-1);
  return board::ParseMoveText(block, rest, ply, side, 1, 0);
}

}  // namespace

Move ParseMoveToken(SearchBlock* block, const std::string& text, int ply, int side) {
  return ParseTokenAfterNumbers(block, text, ply, side, "0123456789./-");
}

Move ReadMoveTokenFromFile(SearchBlock* block, std::FILE* stream, int side) {
  static char word[128];
  if (std::fscanf(stream, "%127s", word) != 1) return static_cast<Move>(-1);
  return ParseTokenAfterNumbers(block, word, 0, side, "0123456789.");
}

}  // namespace console
