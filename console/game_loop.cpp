// The main game loop: one pass plays one move of each side. It ponders while the opponent thinks,
// reads lines until one is a move or asks the engine to think, records and plays the opponent's move,
// lets the engine search, answers draw offers, announces mates, claims draws, weighs resignation,
// prints the engine's move in the form of the current mode and picks the move to ponder on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book/learn.h"
#include "console/console.h"
#include "platform/platform.h"
#include "search/search.h"

namespace console {

int wait_start_cs = 0, input_time_cs = 0, opponent_move_time_cs = 0, engine_move_time_cs = 0;
int previous_value = 0;
Move ponder_hit_move = 0;
int thread_change_deferred = 0;

namespace {

int ElapsedClock() { return static_cast<int>(search::ReadCentisecondClock(1)); }

const char* SideName(int white) { return white ? "White" : "Black"; }

enum ClaimKind { kNoClaim, kRepetition, kFiftyMoves, kMaterial };

// The draw that the rules give in the game position at ply (after the caller's move). A material
// claim to a protocol peer needs a position in which no mate is possible at all.
ClaimKind FindDrawClaim(SearchBlock* block, int ply, int value) {
  const int rule = GameDrawByRule(block, ply);
  if (rule == 1) return kRepetition;
  if (rule == 2) return kFiftyMoves;
  if (xboard_mode || ics_mode) {
    // A peer judges the claim by the rules: only a position in which no mate is possible is drawn.
    if (IsDeadPosition(block->position)) return kMaterial;
  } else if (MaterialDrawStatus(block->position, value) == 2) {
    return kMaterial;
  }
  return kNoClaim;
}

void PrintDrawClaim(ClaimKind claim, const char* suffix) {
  switch (claim) {
    case kRepetition:
      PrintFiltered(0x80, "%sI claim a draw by 3-fold repetition%s.%s\n", SetConsoleHighlight(), suffix,
                    SetConsoleNormal());
      if (xboard_mode) PrintFiltered(0xfff, "1/2-1/2 {Drawn by 3-fold repetition}\n");
      break;
    case kFiftyMoves:
      PrintFiltered(0x80, "%sI claim a draw by the 50 move rule%s.%s\n", SetConsoleHighlight(), suffix,
                    SetConsoleNormal());
      if (xboard_mode) PrintFiltered(0xfff, "1/2-1/2 {Drawn by 50-move rule}\n");
      break;
    case kMaterial:
      PrintFiltered(0x80, "%sI claim a draw due to insufficient material%s.%s\n", SetConsoleHighlight(), suffix,
                    SetConsoleNormal());
      if (xboard_mode) PrintFiltered(0xfff, "1/2-1/2 {Insufficient material}\n");
      break;
    case kNoClaim:
      break;
  }
}

void LogInputLine(const std::string& line) {
  if (!log_file) return;
  std::fprintf(log_file, "%s(%d): %s\n", SideName(board::wtm), eval::move_number, line.c_str());
  std::fflush(log_file);
}

// Records and plays the opponent's move, with the draw claims it allows and the clock bookkeeping.
int PlayOpponentMove(SearchBlock* block, Move move, int value) {
  WriteHistoryRecord(2 * eval::move_number - board::wtm - 1, board::FormatMoveSan(block, move, 0, board::wtm));
  board::PlayGameMove(block, move, board::wtm);
  game_started = 1;
  search::opponent_latest_move = move;
  const ClaimKind claim = FindDrawClaim(block, 0, previous_value);
  PrintDrawClaim(claim, "");
  if (claim == kRepetition || claim == kFiftyMoves) value = eval::draw_value[board::wtm];
  board::wtm ^= 1;
  if (board::wtm) eval::move_number++;
  opponent_move_time_cs = input_time_cs - wait_start_cs;
  if (!search::force_mode) {
    PrintFiltered(1, "              time used: %s\n", FormatTimeFixed(static_cast<std::uint32_t>(opponent_move_time_cs)));
    search::UpdateClocksAfterMove(opponent_move_time_cs, 1);
  }
  return value;
}

void AnswerDrawOffer(int value) {
  draw_offer_pending = 0;
  const int limit = eval::move_number >= 40 && accept_draws ? search::draw_score : -300;
  const bool decline = value > limit || (search::time_increment_cs == 0 && search::opponent_clock_cs < 1000);
  if (!decline) {
    if (xboard_mode) {
      PrintFiltered(0xfff, "tellics draw\n");
    } else {
      PrintFiltered(0x80, "Draw accepted.\n");
      SoundAlarm();
      Speak(" Drawaccept");
    }
    PrintFiltered(0xfff, "1/2-1/2 {Draw agreed}\n");
    pgn_result = "1/2-1/2";
  } else if (xboard_mode) {
    PrintFiltered(0xfff, "tellics decline\n");
    PrintFiltered(0x80, "Decline\n");
  } else {
    PrintFiltered(0xfff, "Draw declined.\n");
  }
}

void Report(int type, int wtm, int depth, int value, std::uint64_t nodes, int flag, int egtb_hits, int time_cs,
            const char* text) {
  if (search::search_host && search::search_host->search_report)
    search::search_host->search_report(type, wtm, depth, value, nodes, flag, egtb_hits, time_cs, text);
}

}  // namespace

void RunGameLoop() {
  SearchBlock* block = search::block_table[0];
  // A line that ended the engine's own search, to be run before anything is read.
  bool line_waiting = false;
  // A thread change that cut the engine's own search short, to be run once its move has been played.
  std::string line_after_move;
  for (;;) {
    if (!line_after_move.empty()) {
      input_line = line_after_move;
      line_after_move.clear();
      line_waiting = true;
    }
    // A "new" that ended the engine's own search is the line waiting: it starts the game itself.
    if (new_game_flag && !line_waiting) BeginNextGame();
    wait_start_cs = ElapsedClock();
    search::ponder_result = 0;
    RefreshDisplayPosition();
    Move move = 0;
    int status = 0;
    int value = 0;
    if (xboard_mode && !protover_seen) {
      protover_seen = 1;
      PrintFiltered(0x80, "feature done=1\n");
    }

    // Read lines until a move is played or thinking is asked for.
    bool think_now = false;
    // A pondering search that ended by itself leaves its result for the predicted move: the position
    // it was made for and its line, which later commands (a take-back, a set-up, a test search) must
    // neither be mistaken for nor overwrite.
    std::uint64_t ponder_root_key = 0;
    int ponder_root_side = -1;
    search::PvLine ponder_line{};
    for (;;) {
      if (status != 2) status = 0;
      AnswerPendingPings();
      RefreshDisplayPosition();
      if (line_waiting) {
        line_waiting = false;
        status = 3;
      } else if (status != 2 && !(eval::move_number == 1 && board::wtm)) {
        ponder_hit_move = 0;
        thread_change_deferred = 0;
        status = search::ThinkOnOpponentTime();
        if (status == 3 && ponder_hit_move && thread_change_deferred) {
          // The predicted move came, and the search that went on as the engine's own was then cut
          // short by a thread change: the opponent's move and the engine's answer are played as
          // after any ponder hit, and the line runs after them.
          line_after_move = input_line;
          ponder_hit_move = 0;
          status = 1;
        }
        if (status == 2) {
          ponder_root_key = block->position.hash_key;
          ponder_root_side = board::wtm;
          ponder_line = block->pv[0];
        }
        if (status == 3 && ponder_hit_move) {
          // The predicted move came and then a line ended the search: the move is still the
          // opponent's move of the game, recorded before the line runs.
          move = ponder_hit_move;
          ponder_hit_move = 0;
          value = PlayOpponentMove(block, move, value);
          board::CheckPositionConsistency(block, move, "Main(1)");
        }
      }
      if (status == 1) {
        value = search::last_iteration_value;
        move = search::ponder_move;
        break;
      }
      if (status == 2) value = search::ponder_value;
      if (status == 0 || status == 2) {
        if (!ics_mode && !xboard_mode) {
          ClearProgressLine();
          std::printf("%s(%d): ", SideName(board::wtm), eval::move_number);
          std::fflush(stdout);
        }
        // The reading switches back to standard input by itself at the end of a command file.
        std::FILE* const reading = input_stream;
        const int got = FetchInputLine(input_line, 1);
        if (got < 0) {
          // End of standard input ends the program; the end of a command file only switches back.
          if (reading == stdin) EndProgram(0);
          input_line.clear();
        } else {
          LogInputLine(input_line);
          input_line_typed = input_stream == stdin && platform::StdinIsTerminal();
        }
      }
      input_time_cs = ElapsedClock();
      const int result = ExecuteCommand(block);
      if (status == 2 && (block->position.hash_key != ponder_root_key || board::wtm != ponder_root_side)) status = 0;
      if (result == 0) {
        command_word_count = SplitCommandLine(" \t;", command_words, input_line);
        if (command_word_count == 0) continue;
        std::string text = command_words[0];
        if (!board::LooksLikeMoveText(text)) {
          PrintFiltered(0xfff, "Error (neither a command nor a move): %s\n", text.c_str());
          continue;
        }
        move = board::ParseMoveText(block, text, 0, board::wtm, 0, 0);
        if (!move) continue;
        break;
      }
      search::ponder_result = 0;
      if (result == 3) {
        status = 0;
        continue;
      }
      if (result == -1) {
        block->ply_state[1] = block->ply_state[0];
        think_now = true;
        break;
      }
    }

    if (!think_now) value = PlayOpponentMove(block, move, value);

    // Thinking.
    board::CheckPositionConsistency(block, move, "Main(1)");
    if (search::force_mode) continue;
    engine_is_white = board::wtm;
    if (status == 2) {
      // Only the predicted move itself, played in the position pondered on, finds its answer ready;
      // "go" asks for a search of the position as it is.
      if (!think_now && move && move == search::ponder_move) {
        status = 1;
        block->pv[0] = ponder_line;
        if (!search::move_from_book) search::predicted_count++;
      } else {
        status = 0;
      }
    }
    search::ponder_move = 0;
    search::is_thinking = 1;
    if (status != 1) {
      std::snprintf(kibitz_body_text, sizeof kibitz_body_text, "n/a");
      search::previous_search_pv.pathl = 0;
      search::previous_search_pv.path_iteration = 0;
      RefreshDisplayPosition();
      search::ponder_result = 0;
      // The table is cleared (and reseeded) only when the side at the root changes: an engine that
      // keeps one side all game would otherwise never see what it learned.
      book::SeedHashFromLearnedPositions();
      thread_change_deferred = 0;
      value = search::DeepenSearch(board::wtm, 0, 0);
      if (search::ponder_result == 2 && thread_change_deferred) {
        // Only the thread count waits: the best move found so far is played, then the line runs.
        line_after_move = input_line;
      } else if (search::ponder_result == 2) {
        // A line that ended the search ("new", "force", a result) waits in input_line: the move
        // found is stale, and the line runs first.
        search::is_thinking = 0;
        line_waiting = true;
        continue;
      }
    }

    if (draw_offer_pending) AnswerDrawOffer(value);

    search::previous_search_pv = block->pv[0];
    search::last_search_value = value;
    if (value > 32468 || value < -32468) search::announced_mate_score = value;
    search::is_thinking = 0;

    const search::PvLine& line = block->pv[0];
    if (line.pathl == 0) {
      search::game_over = 1;
      if (value == -32767) {
        if (board::wtm) {
          PrintFiltered(0xfff, "0-1 {Black mates}\n");
          pgn_result = "0-1";
        } else {
          PrintFiltered(0xfff, "1-0 {White mates}\n");
          pgn_result = "1-0";
        }
        Speak(" Checkmate");
      } else if (xboard_mode) {
        PrintFiltered(0xfff, "1/2-1/2 {stalemate}\n");
      } else {
        PrintFiltered(0x80, "%sstalemate\n", SetConsoleHighlight());
        Speak(" Stalemate");
        PrintFiltered(0x80, "%s", SetConsoleNormal());
      }
      // No move was made: the side to move stays, so the position and the side agree.
      board::CheckPositionConsistency(block, 0, "Main(2)");
      continue;
    }

    if (value > 32468 && value < 32766) {
      const int moves = (32768 - value) / 2;
      PrintFiltered(0x80, "\nmate in %d moves.\n\n", moves);
      Report(1, board::wtm, 0, moves, 0, 0, 0, 0, kibitz_body_text);
    } else if (value > -32767 && value < -32468) {
      const int moves = (value + 32768) / 2;
      PrintFiltered(0x80, "\nmated in %d moves.\n\n", moves);
      Report(1, board::wtm, 0, -moves, 0, 0, 0, 0, kibitz_body_text);
    }

    // Claims after the engine's move are decided before it is played and printed after it.
    const Move engine_move = line.moves[1];
    block->ply_state[65] = block->ply_state[0];
    board::ApplyMove(engine_move, block, 65, board::wtm);
    const int saved_repetition = block->repetition_count;
    ClaimKind claim = kNoClaim;
    if (block->repetition_count + 1 < search::REPETITION_SLOTS) {
      block->repetition_keys[++block->repetition_count] = block->position.hash_key;
      claim = FindDrawClaim(block, 66, previous_value);
    }
    block->repetition_count = saved_repetition;
    board::RetractMove(engine_move, block, 65, board::wtm);
    if (claim == kRepetition || claim == kFiftyMoves) value = eval::draw_value[board::wtm];

    WeighResignationAndDrawOffer(block, value);

    const std::string san = board::FormatMoveSan(block, engine_move, 0, board::wtm);
    if (xboard_mode) {
      if (log_file) {
        std::fprintf(log_file, "%s(%d): %s\n", SideName(board::wtm), eval::move_number, san.c_str());
        std::fflush(log_file);
      }
      std::printf("move %s\n", san.c_str());
      std::fflush(stdout);
    } else if (ics_mode) {
      PrintFiltered(0x80, "*%s\n", san.c_str());
    } else {
      PrintFiltered(0x80, "\n%s", SetConsoleHighlight());
      SoundAlarm();
      Speak(san.c_str());
      PrintFiltered(0x80, "%s(%d): %s ", SideName(board::wtm), eval::move_number, san.c_str());
      PrintFiltered(0x80, "%s\n", SetConsoleNormal());
    }
    PrintDrawClaim(claim, " after my move");

    if (value == 32766) {
      // The opponent has no move left: nothing to ponder on.
      search::game_over = 1;
      if (board::wtm) {
        PrintFiltered(0xfff, "1-0 {White mates}\n");
        pgn_result = "1-0";
      } else {
        PrintFiltered(0xfff, "0-1 {Black mates}\n");
        pgn_result = "0-1";
      }
    }
    engine_move_time_cs = static_cast<int>(search::search_end_cs - search::time_used_start_cs);
    PrintFiltered(1, "              time used: %s\n", FormatTimeFixed(static_cast<std::uint32_t>(engine_move_time_cs)));
    search::UpdateClocksAfterMove(engine_move_time_cs, 0);
    WriteHistoryRecord(2 * eval::move_number - board::wtm - 1, san.c_str());
    book::StoreLearnedPosition(previous_value, block, value);
    previous_value = value;
    board::PlayGameMove(block, engine_move, board::wtm);
    game_started = 1;
    if (log_file && search::search_target_cs > 300) PrintBoardDiagram(log_file, block->position);

    search::PvLine& next = search::previous_search_pv;
    if (next.pathl > 1 && board::IsMoveLegal(block, 0, board::wtm ^ 1, next.moves[2])) {
      search::ponder_move = next.moves[2];
      for (int i = 1; i + 2 <= next.pathl && i + 2 < 65; ++i) next.moves[i] = next.moves[i + 2];
      next.pathl = next.pathl > 2 ? static_cast<std::uint8_t>(next.pathl - 2) : 0;
      int iteration = next.path_iteration > 2 ? next.path_iteration - 2 : 0;
      if (iteration > next.pathl) iteration = next.pathl;
      next.path_iteration = static_cast<std::uint8_t>(iteration);
    } else {
      next.pathl = 0;
      next.path_iteration = 0;
      search::ponder_move = 0;
    }

    board::wtm ^= 1;
    if (search::move_from_book) {
      search::predicted_count++;
      search::moves_since_book = 0;
      if (search::ponder_move) book_reply_text = board::FormatMoveSan(block, search::ponder_move, 0, board::wtm);
    } else {
      search::moves_since_book++;
    }
    if (board::wtm) eval::move_number++;
    board::CheckPositionConsistency(block, engine_move, "Main(2)");

    if (kibitz_level) {
      const int time_cs = static_cast<int>(search::last_time_check_cs - search::search_start_cs);
      if (search::best_move_depth)
        Report(2, board::wtm ^ 1, search::best_move_depth, value, block->node_count, search::cpu_percent, block->tb_hits,
               time_cs, kibitz_body_text);
      else
        Report(4, board::wtm ^ 1, 0, 0, 0, 0, 0, 0, kibitz_body_text);
    }
    if (search::moves_since_book)
      book::LearnBook(block, search::last_search_value, search::previous_search_pv.path_iteration + 2, 0, 0);
    if (value > 32568 || value < -32568) {
      const int result = engine_is_white ? 300 : -300;
      book::LearnBook(block, value < 0 ? -result : result, 0, 1, 2);
    }
    for (auto& table : block->history_counters)
      for (auto& counter : table) counter >>= 8;
    if (search::tournament_mode == 1) {
      RunCommandText(block, "clock");
      PrintFiltered(0x80, "if clocks are wrong, use 'clock' command to adjust them\n");
    }
  }
}

}  // namespace console
