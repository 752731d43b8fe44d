// Analyze mode: the game position is searched without end while moves, take-backs and commands come
// in; every line that arrives changes the position (or a setting) and the search starts again on the
// result. The mode ends on "exit" or when the input ends.
#include <climits>
#include <cstdio>
#include <string>

#include "console/commands.h"
#include "console/console.h"
#include "platform/platform.h"
#include "search/search.h"

namespace console {

namespace {

void PrintAnalyzePrompt() {
  if (xboard_mode || ics_mode) return;
  ClearProgressLine();
  std::printf(board::wtm ? "analyze.White(%d): " : "analyze.Black(%d): ", eval::move_number);
  std::fflush(stdout);
}

// One search of the current position, as a pondering search: no time limit, ended by input.
void AnalyzePosition(SearchBlock* block) {
  search::previous_search_pv.pathl = 0;
  search::previous_search_pv.path_iteration = 0;
  search::ponder_result = 0;
  search::is_pondering = 1;
  block->ply_state[1] = block->ply_state[0];
  RefreshDisplayPosition();
  search::DeepenSearch(board::wtm, 0, 0);
  search::is_pondering = 0;
  if (search::move_from_book) search::moves_since_book = 0;
}

// The next line to act on: the one that ended the search, or a new one. 0 when the input has ended.
int TakeAnalyzeLine() {
  if (search::ponder_result) {
    // The input may have ended during the search: the input handler then leaves "end" behind,
    // which here means the end of input rather than the end of the program.
    return !(StandardInputEnded() && input_line == "end");
  }
  for (;;) {
    if (FetchInputLine(input_line, 1) < 0) return 0;
    // A terminal has shown the line as it was typed, after the prompt; elsewhere it is printed.
    if (input_stream == stdin && platform::StdinIsTerminal() && !xboard_mode && !ics_mode) {
      if (log_file) std::fprintf(log_file, "%s\n", input_line.c_str());
    } else {
      PrintFiltered(0x80, "%s\n", input_line.c_str());
    }
    std::vector<std::string> words;
    SplitCommandLine(" \t;", words, input_line);
    if (words.empty() || words[0].find("timeleft") == std::string::npos) return 1;
    PrintAnalyzePrompt();
  }
}

// "back [n]": n half-moves back (1 without a number, 0 with a number that is not positive), never
// before the first move.
void TakeMovesBack(SearchBlock* block) {
  int count = 1;
  if (command_word_count > 1) {
    if (!commands::IntWord(1, INT_MIN, INT_MAX, &count)) return;
    if (count < 0) count = 0;
  }
  for (int i = 0; i < count; ++i) {
    board::wtm ^= 1;
    if (!board::wtm) eval::move_number--;
    if (eval::move_number < 1) break;
  }
  if (eval::move_number < 1) {
    eval::move_number = 1;
    board::wtm = 1;
  }
  char text[32];
  std::snprintf(text, sizeof text, "reset %d", eval::move_number);
  RunCommandText(block, text);
}

// Plays a move of the side to move as the game loop records it.
void PlayAnalyzedMove(SearchBlock* block, Move move) {
  const std::string san = board::FormatMoveSan(block, move, 0, board::wtm);
  WriteHistoryRecord(2 * eval::move_number - board::wtm - 1, san.c_str());
  PrintFiltered(0x80, board::wtm ? "White(%d): " : "Black(%d): ", eval::move_number);
  PrintFiltered(0x80, "%s\n", san.c_str());
  Speak(san.c_str());
  board::PlayGameMove(block, move, board::wtm);
  RefreshDisplayPosition();
  search::announced_mate_score = 0;
  if (log_file) PrintBoardDiagram(log_file, block->position);
  board::wtm ^= 1;
  if (board::wtm) eval::move_number++;
}

}  // namespace

void RunAnalyzeMode() {
  SearchBlock* block = search::block_table[0];
  // The analysis looks for the truth of the position, not for chances against one opponent.
  const int saved_swindle = search::swindle_enabled;
  const int saved_asymmetry = eval::king_safety_asymmetry;
  search::swindle_enabled = 0;
  eval::king_safety_asymmetry = 0;
  eval::asymmetry_enabled = 0;
  search::ponder_move = 0;
  if (!xboard_mode && !ics_mode) display_mask |= 0x007;
  search::analyze_mode = 1;
  std::printf("Analyze Mode: type \"exit\" to terminate.\n");
  std::fflush(stdout);

  for (;;) {
    // A ping held by a command that searched for a move of its own (a test suite, an annotation).
    AnswerPendingPings();
    AnalyzePosition(block);
    // A line that ended the search has been shown with its prompt already.
    if (!search::ponder_result) PrintAnalyzePrompt();
    if (!TakeAnalyzeLine()) break;
    command_word_count = SplitCommandLine(" \t;", command_words, input_line);
    const std::string first = command_word_count ? command_words[0] : std::string();
    if (first == "exit") break;
    if (!first.empty() && CommandWordMatches("back", first.c_str())) {
      TakeMovesBack(block);
      RefreshDisplayPosition();
      continue;
    }
    if (ExecuteCommand(block)) {
      RefreshDisplayPosition();
      continue;
    }
    command_word_count = SplitCommandLine(" \t;", command_words, input_line);
    std::string text = command_word_count ? command_words[0] : std::string();
    const Move move = text.empty() ? 0 : board::ParseMoveText(block, text, 0, board::wtm, 1, 0);
    if (move) {
      PlayAnalyzedMove(block, move);
      continue;
    }
    std::printf("illegal move: %s\n", input_line.c_str());
    std::fflush(stdout);
  }

  search::analyze_mode = 0;
  std::printf("analyze complete.\n");
  std::fflush(stdout);
  search::swindle_enabled = saved_swindle;
  eval::king_safety_asymmetry = saved_asymmetry;
  search::is_pondering = 0;
}

namespace commands {

int Analyze(SearchBlock*) {
  if (Busy()) return 2;
  // A second "analyze" while analysing would nest the mode inside itself.
  if (search::analyze_mode) return 1;
  RunAnalyzeMode();
  return 1;
}

}  // namespace commands

}  // namespace console
