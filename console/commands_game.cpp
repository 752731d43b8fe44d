// Game-flow commands: thinking, switching sides, force mode, new games, taking moves back, the move
// number, pondering, draw offers, resignation, results and the end of the program.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book/learn.h"
#include "console/commands.h"
#include "console/console.h"
#include "search/search.h"
#include "search/trans.h"

namespace console {

namespace {

// Empties the line kept from the previous search. The handlers here call it when they alter the
// position, the turn or the ponder move, because that line would no longer fit.
void ClearReuseBytes() {
  search::previous_search_pv.pathl = 0;
  search::previous_search_pv.path_iteration = 0;
}

}  // namespace

namespace commands {

int Go(SearchBlock*) {
  if (Busy()) return 2;
  // The engine is about to play the side to move, so that side's name in the PGN header must begin
  // with "Talvek". If it does not, the two names are exchanged.
  std::string& engine_name = board::wtm ? pgn_white : pgn_black;
  if (engine_name.compare(0, 6, "Talvek") != 0) std::swap(pgn_white, pgn_black);
  search::force_mode = 0;
  return -1;
}

int Variant(SearchBlock*) {
  if (Busy()) return 2;
  std::printf("command=[%s]\n", input_line.c_str());
  // A variant announcement only names the game; thinking now would move out of turn.
  return 1;
}

// Under xboard this only enters force mode. At the console it replaces the last move played: it
// goes back one half-move with "reset", plays the new move, then restores the turn and the move
// number.
int Force(SearchBlock* block) {
  if (Busy()) return 3;
  if (xboard_mode) {
    search::force_mode = 1;
    return 3;
  }
  if (command_word_count < 2) {
    std::printf("usage:  force <move>\n");
    return 1;
  }
  // Nothing to replace at the very start of the game.
  if (eval::move_number == 1 && board::wtm) {
    std::printf("ERROR.  there is no move to replace\n");
    return 1;
  }
  std::string move_text = Word(1);
  search::ponder_move = 0;
  ClearReuseBytes();
  // With White to move at number 10 the last move is Black's ninth: back_to is 9, the turn flips
  // to Black and the record is 2 * 9 - 0 - 1 = 17. With Black to move it is White's tenth: back_to
  // is 10 and the record is 20 - 1 - 1 = 18.
  const int saved_number = eval::move_number;
  const int back_to = board::wtm ? saved_number - 1 : saved_number;
  char text[32];
  std::snprintf(text, sizeof text, "reset %d", back_to);
  // The flip must come before "reset" runs, because Reset works out from the side to move how many
  // half-moves to keep.
  board::wtm ^= 1;
  const int record = 2 * back_to - board::wtm - 1;
  const std::string replaced = ReadHistoryRecord(record);
  RunCommandText(block, text);
  Move move = board::ParseMoveText(block, move_text, 0, board::wtm, 0, 0);
  if (move) {
    const char* san = board::FormatMoveSan(block, move, 0, board::wtm);
    if (input_stream != stdin) std::printf("%s\n", san);
    WriteHistoryRecord(record, san);
  } else {
    if (input_stream == stdin) std::printf("illegal move.\n");
    // A refused replacement leaves the game as it was: the move taken back is played again.
    std::string old_text = replaced;
    move = board::ParseMoveText(block, old_text, 0, board::wtm, 1, 0);
  }
  if (move) {
    // PlayGameMove leaves the turn alone, so the flip after this block gives the move back to the
    // side that had it before the command.
    board::PlayGameMove(block, move, board::wtm);
    ClearReuseBytes();
  }
  board::wtm ^= 1;
  eval::move_number = saved_number;
  return 1;
}

// Gives White the move. A pass is logged only when it was Black's turn, so repeating the command
// does not add another one.
int White(SearchBlock*) {
  if (Busy()) return 2;
  search::ponder_move = 0;
  ClearReuseBytes();
  if (!board::wtm) LogPassMove();
  search::force_mode = 0;
  return 1;
}

int Black(SearchBlock*) {
  if (Busy()) return 2;
  search::ponder_move = 0;
  ClearReuseBytes();
  if (board::wtm) LogPassMove();
  search::force_mode = 0;
  return 1;
}

int PlayOther(SearchBlock*) {
  search::force_mode = 0;
  return 1;
}

int New(SearchBlock*) {
  // Set ahead of the Busy test, so that a running search can already see that a new game was asked
  // for.
  new_game_flag = 1;
  if (Busy()) return 3;
  // The worker threads end before the next game is set up; a build for one processor leaves this
  // block out.
  if constexpr (search::CPUS > 1) {
    if (search::max_threads) PrintFiltered(0x80, "parallel threads terminated.\n");
    search::TerminateWorkerThreads();
  }
  BeginNextGame();
  return 3;
}

int End(SearchBlock*) {
  search::stop_all_search = 1;
  if constexpr (search::CPUS > 1) {
    // Inside a search the workers cannot be joined: thread 0 may owe one of them its share of a
    // split. They are only let out of the tree before the files close and the process ends.
    if (line_runs_inside_search)
      search::SettleThreadsForExitInsideSearch();
    else
      search::EndAllThreads();
  }
  EndProgram(0);
}

// In analyze mode the 0 result tells the caller apart from the ordinary 1. Otherwise it leaves a
// command file and goes back to the keyboard, and does nothing when input already comes from
// there.
int Exit(SearchBlock*) {
  if (search::analyze_mode) return 0;
  if (input_stream != stdin) {
    ReturnToStandardInput(0);
    PrintFiltered(0x80, "\n");
  }
  return 1;
}

// Rebuilds the position by replaying the history records from the start of the game. Force, Undo
// and Remove rely on it, and they set the side to move or the number first to choose how many
// half-moves survive.
int Reset(SearchBlock* block) {
  if (Busy()) return 2;
  if (command_word_count < 2) {
    std::printf("usage:  reset <movenumber>\n");
    return 1;
  }
  int n = 0;
  if (!IntWord(1, 0, MAX_MOVE_NUMBER, &n)) return 1;
  search::ponder_move = 0;
  search::announced_mate_score = 0;
  ClearReuseBytes();
  search::game_over = 0;
  eval::move_number = n;
  if (n <= 0) {
    eval::move_number = 1;
    return 1;
  }
  // Half-moves to keep, counted with the side to move before the command; never more than the
  // history file can hold.
  int half_moves = 2 * n - board::wtm - 1;
  // The half-moves had to be counted before this, since the turn is now set back to White. "reset
  // 5" keeps 8 with White to move, leaving White's fifth move next, and 9 with Black to move,
  // leaving Black's fifth.
  SetUpGameStart(block);
  board::wtm = 1;
  eval::move_number = 1;
  // An empty record marks the end of the history. There, or at an illegal move, the replay stops
  // and the game stays at the point reached.
  for (int i = 0; i < half_moves; ++i) {
    std::string word = ReadHistoryRecord(i);
    if (word.empty()) break;
    // A pass takes up a record like a move does, which keeps the index in step with the turn.
    if (word == "pass") {
      board::wtm ^= 1;
    } else {
      std::string text = word;
      const Move move = board::ParseMoveText(block, text, 0, board::wtm, 1, 0);
      if (!move) {
        std::printf("ERROR!  move %s is illegal\n", word.c_str());
        break;
      }
      board::PlayGameMove(block, move, board::wtm);
      board::wtm ^= 1;
    }
    if (board::wtm) eval::move_number++;
  }
  search::moves_since_book = 0;
  // Counts the current move as still to be played. With 40 moves, then 20, move 45 gives 40 - 45 +
  // 1 = -4, and adding 20 leaves 16, for moves 45 to 60. The test of later_control_moves prevents
  // an endless loop when it is 0.
  search::moves_to_next_control = search::control_moves - eval::move_number + 1;
  while (search::moves_to_next_control <= 0 && search::later_control_moves)
    search::moves_to_next_control += search::later_control_moves;
  std::printf("NOTICE: %d moves to next time control\n", search::moves_to_next_control);
  return 1;
}

// Takes back one half-move. With White to move at number 10 it becomes Black's turn at 9, and
// "reset 9" keeps 17 of the 18 half-moves.
int Undo(SearchBlock* block) {
  if (Busy()) return 2;
  if (board::wtm && eval::move_number == 1) return 1;
  board::wtm ^= 1;
  if (!board::wtm) eval::move_number--;
  char text[32];
  std::snprintf(text, sizeof text, "reset %d", eval::move_number);
  return RunCommandText(block, text);
}

int Remove(SearchBlock* block) {
  if (Busy()) return 2;
  // Two half-moves back need two half-moves played.
  if (eval::move_number <= 1) return 1;
  // The turn stays the same, so a number lower by one drops two half-moves: with White to move,
  // from 18 to 16 when going from 10 to 9.
  eval::move_number--;
  char text[32];
  std::snprintf(text, sizeof text, "reset %d", eval::move_number);
  return RunCommandText(block, text);
}

// Changes only the number; the position, the turn and the moves left to the time control stay as
// they are.
int MoveNumber(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  mn <move_number>\n");
    return 1;
  }
  if (!IntWord(1, 1, MAX_MOVE_NUMBER, &eval::move_number)) return 1;
  PrintFiltered(0x80, "move number set to %d\n", eval::move_number);
  return 1;
}

namespace {

int SetPondering(SearchBlock* block, const std::string& word) {
  if (word == "on") {
    search::ponder_enabled = 1;
    PrintFiltered(0x80, "pondering enabled.\n");
  } else if (word == "off") {
    search::ponder_enabled = 0;
    PrintFiltered(0x80, "pondering disabled.\n");
  } else {
    std::string text = word;
    // Any other word is taken as the move to ponder. Text that gives no legal move stores 0, which
    // clears an earlier choice.
    search::ponder_move = board::ParseMoveText(block, text, 0, board::wtm, 1, 0);
    ClearReuseBytes();
  }
  return 1;
}

}  // namespace

int Ponder(SearchBlock* block) {
  if (Busy()) return 2;
  if (command_word_count < 2) {
    std::printf("usage:  ponder off|on|<move>\n");
    PrintFiltered(0x80, search::ponder_enabled ? "pondering is enabled.\n" : "pondering is disabled.\n");
    return 1;
  }
  return SetPondering(block, Word(1));
}

// Needs no Busy test, unlike Easy: "on" sets a flag and touches neither the position nor the
// ponder move.
int Hard(SearchBlock* block) { return SetPondering(block, "on"); }

int Easy(SearchBlock* block) {
  if (Busy()) return 2;
  return SetPondering(block, "off");
}

int Hint(SearchBlock* block) {
  // The text is left from the last pondering and the game may have changed since (take-backs, moves
  // in force mode, a new position): only a move legal for the opponent now is offered.
  if (search::hint_text[0] && std::strcmp(search::hint_text, "none") != 0) {
    std::string text = search::hint_text;
    // While pondering the text is checked for the side opposite the one at the root; when idle,
    // for the side to move. During a normal search neither branch runs, so the move stays 0 and
    // the hint becomes "none".
    Move move = 0;
    if (search::is_pondering)
      move = board::ParseMoveText(block, text, 0, eval::wtm_at_root ^ 1, 1, 1);
    else if (!search::is_thinking)
      move = board::ParseMoveText(block, text, 0, board::wtm, 1, 0);
    if (!move) std::snprintf(search::hint_text, sizeof search::hint_text, "none");
  }
  if (search::hint_text[0]) {
    std::printf("Hint: %s\n", search::hint_text);
    std::fflush(stdout);
  }
  return 1;
}

// The bare word is a draw offer from the opponent and is only noted as pending. With a word it
// sets how the engine accepts or makes offers.
int Draw(SearchBlock*) {
  if (command_word_count < 2) {
    draw_offer_pending = 1;
    return 1;
  }
  const std::string& word = Word(1);
  if (word == "accept") {
    accept_draws = 1;
    PrintFiltered(0x80, "accept draw offers\n");
  } else if (word == "decline") {
    accept_draws = 0;
    PrintFiltered(0x80, "decline draw offers\n");
  } else if (word == "offer") {
    offer_draws = 1;
    PrintFiltered(0x80, "offer draws\n");
  } else if (word == "nooffer") {
    offer_draws = 0;
    PrintFiltered(0x80, "do not offer draws\n");
  } else {
    PrintFiltered(0x80, "usage: draw accept|decline|offer|nooffer\n");
  }
  return 1;
}

// The bare word means the opponent resigns, so the engine's side gets the win. With numbers it
// sets when the engine itself resigns.
int Resign(SearchBlock*) {
  if (command_word_count < 2) {
    if (engine_is_white) {
      PrintFiltered(0xfff, "result 1-0\n");
      pgn_result = "1-0";
    } else {
      PrintFiltered(0xfff, "result 0-1\n");
      pgn_result = "0-1";
    }
    return 1;
  }
  // Both are kept in a signed byte.
  int threshold = 0, count = resign_count;
  // The count starts from its present value, so "resign 9" changes only the threshold. Both
  // numbers are checked before either is stored; a threshold of 0 turns resigning off.
  if (!IntWord(1, 0, 127, &threshold) || (command_word_count > 2 && !IntWord(2, 0, 127, &count))) return 1;
  resign_threshold = static_cast<signed char>(threshold);
  resign_count = static_cast<signed char>(count);
  if (resign_threshold)
    PrintFiltered(0x80, "resign after %d consecutive moves with score < %d.\n", resign_count, -resign_threshold);
  else
    PrintFiltered(0x80, "disabled resignations.\n");
  return 1;
}

int Result(SearchBlock* block) {
  // Learning replays the game on the game position, which a running search stands on: the search
  // ends first, and the line runs again once it has.
  if (Busy()) return 3;
  // "1/2-1/2" must stay one word.
  command_word_count = SplitCommandLine(" \t;=", command_words, input_line);
  const std::string& word = Word(1);
  if (word == "1-0" || word == "0-1" || word == "1/2-1/2") {
    pgn_result = word;
    // The score is from White's side: 300 for a White win, -300 for a Black win and 0 for a draw.
    book::LearnBook(block, word == "1-0" ? 300 : word == "0-1" ? -300 : 0, 0, 1, 2);
  }
  return 1;
}

int Flag(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  flag on|off\n");
    return 1;
  }
  // Any other word leaves the setting alone and just reports it. OpponentTime reads this flag
  // before it claims a win on time.
  if (Word(1) == "on")
    flag_forfeits = 1;
  else if (Word(1) == "off")
    flag_forfeits = 0;
  PrintFiltered(0x80, flag_forfeits ? "end game on time forfeits\n" : "ignore time forfeits\n");
  return 1;
}

int Computer(SearchBlock*) {
  PrintFiltered(0x80, "playing a computer!\n");
  eval::opponent_is_computer = 1;
  accept_draws = 1;
  book_width = 1;
  resign_threshold = 9;
  search::usage_percent = 0;
  // Without a separate book for computer opponents the regular book file is used.
  book::start_book_file = book::computer_book_file ? book::computer_book_file : book::books_file;
  return 1;
}

}  // namespace commands
}  // namespace console
