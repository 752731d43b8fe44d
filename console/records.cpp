// Game logs (log.NNN) and history files (game.NNN), the start of a new game and side switches without
// a move. The history file's records themselves are the game record's (game/game.h).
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

// Number shared by the current log and history file. BeginNextGame searches upward from the number
// after it.
int log_number = 1;
std::string log_file_name;
// Nonzero makes BeginNextGame change files; it is cleared there, so a second call before it is set
// again keeps the same files.
int game_started = 0;
int new_game_flag = 0;
// Filled by SaveNewGameSettings and copied back by BeginNextGame, so a setting carried this way
// needs a line in both functions.
NewGameSettings new_game_settings;

namespace {

constexpr int kLastLogNumber = 300;

std::string NumberedName(const char* kind, int number) {
  // The 16 extra bytes hold the slash, "game.", three digits and the terminator; number 7 gives
  // "log.007" in the folder.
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

// The pointers are nulled after closing, so a repeated call does nothing and a null log_file can
// serve as the test for logging being off.
void CloseLogFiles() {
  if (log_file) std::fclose(log_file);
  if (history_file) std::fclose(history_file);
  log_file = nullptr;
  history_file = nullptr;
  log_file_name.clear();
}

// Closes the old pair first, then takes the lowest number from first up to 300 for which neither
// file exists. Returns 0 with both files closed when none can be opened.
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
    // Either name being taken rules out the number, which keeps the pair matched: with log.001 and
    // game.002 present, the search settles on 3.
    if (platform::FileExists(log_name) || platform::FileExists(game_name)) continue;
    // Exclusive creation: a log that appeared meanwhile is not overwritten either.
    std::FILE* log = std::fopen(log_name.c_str(), "wx");
    if (!log) {
      // Only the first failure is kept; it also tells the final message apart from the case where
      // every number was in use.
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

void BeginNextGame() {
  new_game_flag = 0;
  // Learning must come before the resets below, which clear previous_value and moves_since_book,
  // and before learning_flags is restored. The score is negated when the engine had Black.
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
      // OpenFreshLogFiles closes the finished game's files itself before looking for a higher
      // number.
      OpenFreshLogFiles(log_number + 1);
    } else {
      if (history_file) std::fclose(history_file);
      // Without a log the number stays the same, and "w+" empties that history file for the new
      // game.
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
  // Records alternate White and Black from 0: move 12 gives 22 with White to move and 23 with
  // Black.
  const int index = 2 * eval::move_number - board::wtm - 1;
  if (index > 0) {
    const std::string previous = ReadHistoryRecord(index - 1);
    // A pass straight after a pass, or after an empty record, takes the turn back instead of being
    // recorded. With White to move at 12 and record 21 a pass, the game returns to Black's move
    // 11, whose next record reuses index 21.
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

}  // namespace console
