// Clock, time-control and search-limit commands.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/commands.h"
#include "console/console.h"
#include "search/search.h"

namespace console {

namespace {

using namespace commands;

// Only a value of 1 hides the count. With 2 the sudden-death control comes second, so the first
// control still has moves to count down and takes the other branch.
void PrintMovesToNextControl() {
  if (search::sudden_death == 1)
    PrintFiltered(0x80, "Sudden-death time control in effect\n");
  else
    PrintFiltered(0x80, "%d moves to next time control (Talvek)\n", search::moves_to_next_control);
}

// Word index as minutes, or minutes:seconds, in hundredths of a second; false (refused) when it is
// no such time or longer than any clock.
bool MinutesWord(int index, int* cs) {
  // The colon decides the unit of both the limit and the value: minutes without it, seconds with
  // it. "5" gives 5 * 6000 = 30000 hundredths; "1:30" is read as 90 and gives 90 * 100 = 9000.
  const bool seconds = Word(index).find(':') != std::string::npos;
  long long value = 0;
  if (!ClockWord(index, 0, seconds ? MAX_CLOCK_MINUTES * 60 : MAX_CLOCK_MINUTES, &value)) return false;
  *cs = static_cast<int>(seconds ? value * 100 : value * 6000);
  return true;
}

// Word index as a clock in hundredths as a protocol sends it; a negative time (a flag already
// fallen) counts as 0.
bool ProtocolClockWord(int index, long long scale, int* cs) {
  // The bounds are divided by the scale so that the product below stays within MAX_CLOCK_CS and
  // fits an int. A refused word leaves *cs as it was, which lets callers pass a live clock
  // directly.
  long long value = 0;
  if (!WholeWord(index, -MAX_CLOCK_CS / scale, MAX_CLOCK_CS / scale, &value)) return false;
  *cs = static_cast<int>(std::max(0LL, value) * scale);
  return true;
}

// Takes minutes and whole seconds, not the hundredths the search keeps. A sudden value of 1 has a
// single control; 2 means a move-count control followed by the rest of the game; otherwise both
// controls count moves.
void PrintControls(int sudden, int moves, int minutes, int later_moves, int later_minutes, int increment_s) {
  if (sudden == 1) {
    PrintFiltered(0x80, " game/%d minutes primary time control\n", minutes);
  } else {
    PrintFiltered(0x80, "%d moves/%d minutes primary time control\n", moves, minutes);
    if (sudden == 2)
      PrintFiltered(0x80, "game/%d minutes secondary time control\n", later_minutes);
    else
      PrintFiltered(0x80, "%d moves/%d minutes secondary time control\n", later_moves, later_minutes);
  }
  if (increment_s) PrintFiltered(0x80, "increment %d seconds.\n", increment_s);
}

}  // namespace

namespace commands {

// Two commands share this word. In xboard or ICS mode it is a clock report in hundredths, handled
// ahead of the Busy test so that it is accepted during a search. Otherwise it picks the clock kind
// or sets a whole new time control, which has to wait until no search runs.
int Time(SearchBlock*) {
  if (xboard_mode || ics_mode) {
    if (!ProtocolClockWord(1, 1, &search::engine_clock_cs)) return 1;
    if (log_file && search::search_target_cs > 99)
      std::fprintf(log_file, "time remaining: %s (talvek).\n", FormatTimeFixed(search::engine_clock_cs));
    return 1;
  }
  if (Busy()) return 2;
  // Exactly one word after the command selects the clock kind, so "time 40" ends in the usage line
  // and not in a control of 40 moves.
  if (command_word_count == 2) {
    if (Word(1) == "cpu") {
      search::clock_kind = 0;
      PrintFiltered(0x80, "using cpu time\n");
    } else if (Word(1) == "elapsed") {
      search::clock_kind = 1;
      PrintFiltered(0x80, "using elapsed time\n");
    } else {
      std::printf("usage:  time cpu|elapsed|<controls>\n");
    }
    return 1;
  }
  // These values stand when no control is given: a bare "time" sets 60 moves in 1800 minutes for
  // both controls. The words are read in pairs of moves and minutes, and an increment in seconds
  // may follow the second pair.
  int moves = 60, minutes = 1800, later_moves = 60, later_minutes = 1800, increment = 0, sudden = 0;
  const auto minutes_word = [](int index, int* minutes) { return IntWord(index, 0, MAX_CLOCK_MINUTES, minutes); };
  if (command_word_count >= 3) {
    if (Word(1) == "sd") {
      sudden = 1;
      // Sudden death has no move count of its own; 1000 moves stand for the rest of the game,
      // which also keeps the count above zero for the test further down.
      moves = 1000;
    } else if (!IntWord(1, 0, MAX_CONTROL_MOVES, &moves)) {
      return 1;
    }
    if (!minutes_word(2, &minutes)) return 1;
    // The second control repeats the first unless the next pair replaces it. "time 40 90" gives 40
    // moves in 90 minutes twice; "time 40 90 sd 30" keeps that first control, then sets sudden to
    // 2 with 30 minutes for the rest.
    later_moves = moves;
    later_minutes = minutes;
  }
  if (command_word_count >= 5) {
    if (Word(3) == "sd") {
      sudden = 2;
      later_moves = 1000;
    } else if (!IntWord(3, 0, MAX_CONTROL_MOVES, &later_moves)) {
      return 1;
    }
    if (!minutes_word(4, &later_minutes)) return 1;
  }
  if (command_word_count >= 6) {
    // Read in seconds and kept in hundredths: 5 becomes 500. PrintControls gets it divided by 100
    // again.
    if (!IntWord(5, 0, MAX_CLOCK_MINUTES * 60, &increment)) return 1;
    increment *= 100;
  }
  // A control of no moves would divide by zero in the time allocation.
  if (moves <= 0 || later_moves <= 0 || minutes < 0 || later_minutes < 0) {
    std::printf("usage:  time cpu|elapsed|<controls>\n");
    return 1;
  }
  // The search settings change only from here on, after each word has been accepted, so a refused
  // line leaves the previous time control whole.
  search::sudden_death = sudden;
  search::control_moves = moves;
  search::later_control_moves = later_moves;
  search::time_increment_cs = increment;
  search::moves_to_next_control = moves;
  PrintControls(sudden, moves, minutes, later_moves, later_minutes, increment / 100);
  search::control_time_cs = minutes * 6000;
  search::later_control_time_cs = later_minutes * 6000;
  // Both sides start with the full time of the first control. For 90 minutes that is 540000
  // hundredths, and the surplus below becomes a sixth of it, 90000 or 15 minutes.
  search::engine_clock_cs = search::opponent_clock_cs = search::control_time_cs;
  search::time_surplus_cs = search::control_time_cs / 6;
  return 1;
}

// The counterpart of the protocol form of Time, for the other side's clock. It has no Busy test,
// so a report arriving during a search is taken at once.
int OpponentTime(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  otime <time(unit=.01 secs))>\n");
    return 1;
  }
  if (!ProtocolClockWord(1, 1, &search::opponent_clock_cs)) return 1;
  if (log_file && search::search_target_cs > 99)
    std::fprintf(log_file, "time remaining: %s (opponent).\n", FormatTimeFixed(search::opponent_clock_cs));
  // ProtocolClockWord has turned a negative time into 0, so one test covers a fallen flag and a
  // clock at its last hundredth. The opponent is the side that lost, hence 1-0 when the engine is
  // White.
  if (flag_forfeits && xboard_mode && search::opponent_clock_cs <= 1) {
    if (engine_is_white)
      PrintFiltered(0x80, "1-0 {Black ran out of time}\n");
    else
      PrintFiltered(0x80, "0-1 {White ran out of time}\n");
  }
  return 1;
}

// The words come in the order White, Black and in seconds, and are mapped to engine and opponent
// by colour. With the engine Black, "timeleft 300 280" gives it 28000 hundredths and the opponent
// 30000.
int TimeLeft(SearchBlock*) {
  if (command_word_count < 3) {
    std::printf("usage:  timeleft <wtime> <btime>\n");
    return 1;
  }
  // Both words are parsed into locals first, so an error in the second does not leave one clock
  // changed and the other old.
  int white_cs = 0, black_cs = 0;
  if (!ProtocolClockWord(1, 100, &white_cs) || !ProtocolClockWord(2, 100, &black_cs)) return 1;
  search::engine_clock_cs = engine_is_white ? white_cs : black_cs;
  search::opponent_clock_cs = engine_is_white ? black_cs : white_cs;
  if (log_file) {
    std::fprintf(log_file, "time remaining: %s (talvek).\n", FormatTimeFixed(search::engine_clock_cs));
    std::fprintf(log_file, "time remaining: %s (opponent).\n", FormatTimeFixed(search::opponent_clock_cs));
  }
  return 1;
}

// Without words this only shows the clocks, which is how ClockTest uses it. One word sets the
// engine's clock, a second the opponent's, both in minutes: 30 becomes 180000 hundredths.
int Clock(SearchBlock*) {
  int engine_cs = search::engine_clock_cs, opponent_cs = search::opponent_clock_cs;
  long long minutes = 0;
  if (command_word_count > 1) {
    if (!ClockWord(1, 0, MAX_CLOCK_MINUTES, &minutes)) return 1;
    engine_cs = static_cast<int>(minutes * 6000);
  }
  if (command_word_count > 2) {
    if (!ClockWord(2, 0, MAX_CLOCK_MINUTES, &minutes)) return 1;
    opponent_cs = static_cast<int>(minutes * 6000);
  }
  if (command_word_count > 1) {
    search::engine_clock_cs = engine_cs;
    // The time reserved for the operator must be less than what is left on the clock. Equality
    // counts as too little as well, and the reserve is then dropped to 0 while the new clock
    // stays.
    if (search::engine_clock_cs <= search::operator_time_cs) {
      PrintFiltered(0xfff, "ERROR:  remaining time less than operator time\n");
      PrintFiltered(0xfff, "ERROR:  resetting operator time to 0:00.\n");
      PrintFiltered(0xfff, "ERROR:  use \"operator n\" command to correct.\n");
      search::operator_time_cs = 0;
    }
  }
  search::opponent_clock_cs = opponent_cs;
  PrintFiltered(0x80, "time remaining %s (Talvek)", FormatHoursMinutes(search::engine_clock_cs));
  PrintFiltered(0x80, "  %s (opponent).\n", FormatHoursMinutes(search::opponent_clock_cs));
  PrintMovesToNextControl();
  return 1;
}

// Adjusts the point reached within the running control: the moves left and both clocks. The
// control lengths and the increment set by Time or Level are kept for the controls that follow.
int SetTimeControl(SearchBlock*) {
  if (Busy()) return 2;
  if (command_word_count < 4) {
    std::printf("usage:  settc <moves> <ctime> <otime>\n");
    return 1;
  }
  int moves = 0;
  long long engine_minutes = 0, opponent_minutes = 0;
  if (!IntWord(1, 0, MAX_CONTROL_MOVES, &moves) || !ClockWord(2, 0, MAX_CLOCK_MINUTES, &engine_minutes) ||
      !ClockWord(3, 0, MAX_CLOCK_MINUTES, &opponent_minutes))
    return 1;
  // At least one move must remain, so 0 is stored as 1; a count of zero would be a zero divisor in
  // the time allocation.
  search::moves_to_next_control = std::max(1, moves);
  search::engine_clock_cs = static_cast<int>(engine_minutes * 6000);
  search::opponent_clock_cs = static_cast<int>(opponent_minutes * 6000);
  PrintFiltered(0x80, "time remaining: %s (talvek).\n", FormatTimeFixed(search::engine_clock_cs));
  PrintFiltered(0x80, "time remaining: %s (opponent).\n", FormatTimeFixed(search::opponent_clock_cs));
  PrintMovesToNextControl();
  return 1;
}

int Operator(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  operator <seconds>\n");
    return 1;
  }
  long long seconds = 0;
  // The limit is in seconds so that the multiplication by 100 cannot pass MAX_CLOCK_CS.
  if (!ClockWord(1, 0, MAX_CLOCK_CS / 100, &seconds)) return 1;
  search::operator_time_cs = static_cast<int>(seconds * 100);
  PrintFiltered(0x80, "reserving %d seconds per move for operator overhead.\n", search::operator_time_cs / 100);
  return 1;
}

int Surplus(SearchBlock*) {
  int minutes = 0;
  if (command_word_count == 2) {
    if (!IntWord(1, 0, MAX_CLOCK_MINUTES, &minutes)) return 1;
    search::time_surplus_cs = minutes * 6000;
  }
  PrintFiltered(0x80, "time surplus set to %s.\n", FormatTimeFixed(search::time_surplus_cs));
  return 1;
}

// Plays through a time control without a game. Each round allocates time for a move, asks how much
// was used, charges it to both sides and prints the clocks through the "clock" command. A negative
// number or the end of input stops it.
int ClockTest(SearchBlock* block) {
  int t;
  do {
    search::AllocateSearchTime(1);
    std::printf("time used? ");
    std::fflush(stdout);
    std::string line;
    if (FetchInputLine(line, 1) < 0) break;
    long long used = 0;
    // An empty line is accepted with used left at 0, which further down means that the move took
    // exactly its allotted time.
    const NumberStatus status = line.empty() ? NUMBER_OK : ParseWholeNumber(line, -MAX_CLOCK_CS, MAX_CLOCK_CS, &used);
    if (status != NUMBER_OK) {
      std::printf("ERROR.  time used must be a number of hundredths (%lld to %lld)\n", -MAX_CLOCK_CS, MAX_CLOCK_CS);
      // In a do-while loop, continue goes to the condition, which tests t. It needs a value that
      // is not negative here, or a typing error could end the test.
      t = 0;
      continue;
    }
    t = static_cast<int>(used);
    if (t == 0) t = search::search_target_cs;
    // A negative time is the signal to stop and is charged to neither side; the clocks are still
    // printed once more before the loop condition ends the loop.
    if (t >= 0) {
      search::UpdateClocksAfterMove(t, 1);
      search::UpdateClocksAfterMove(t, 0);
    }
    RunCommandText(block, "clock");
    eval::move_number++;
  } while (t >= 0);
  return 1;
}

// Sets a single control that repeats, in the form "level 40 5:00 0.5": 40 moves, 30000 hundredths
// and an increment of 50. All three words are checked before a setting changes.
int Level(SearchBlock* block) {
  if (command_word_count < 4) {
    std::printf("usage:  level <nmoves> <stime> <inc>\n");
    return 1;
  }
  int moves = 0, time_cs = 0;
  double increment = 0;
  // The base time is minutes or minutes:seconds; the increment seconds may have a fraction.
  if (!IntWord(1, 0, MAX_CONTROL_MOVES, &moves) || !MinutesWord(2, &time_cs) ||
      !DecimalWord(3, 0, static_cast<double>(MAX_CLOCK_MINUTES * 60), &increment))
    return 1;
  // The cast drops what is below a hundredth of a second. The message further down shows whole
  // seconds only, so an increment of 1.5 is kept as 150 but printed as 1.
  const int increment_cs = static_cast<int>(increment * 100);
  // Zero moves means the base time covers the entire game. As in Time, 1000 moves take the place
  // of the count so that it is never zero.
  if (moves == 0) {
    moves = 1000;
    search::sudden_death = 1;
  } else {
    search::sudden_death = 0;
  }
  search::control_moves = moves;
  search::time_increment_cs = increment_cs;
  search::later_control_moves = moves;
  search::moves_to_next_control = moves;
  if (search::sudden_death)
    PrintFiltered(0x80, " game/%d minutes primary time control\n", time_cs / 6000);
  else {
    PrintFiltered(0x80, "%d moves/%d minutes primary time control\n", moves, time_cs / 6000);
    PrintFiltered(0x80, "%d moves/%d minutes secondary time control\n", moves, time_cs / 6000);
  }
  if (increment_cs) PrintFiltered(0x80, "increment %d seconds.\n", increment_cs / 100);
  search::control_time_cs = search::later_control_time_cs = time_cs;
  search::engine_clock_cs = search::opponent_clock_cs = time_cs;
  ApplyAdaptiveHashSizes(block);
  return 1;
}

int Usage(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  usage <percentage>\n");
    return 1;
  }
  int percent = 0;
  if (!IntWord(1, INT_MIN, INT_MAX, &percent)) return 1;
  // Any integer is accepted and then limited, so 80 is stored as 50 and -75 as -50; the message
  // shows the limited value.
  search::usage_percent = std::clamp(percent, -50, 50);
  PrintFiltered(0x80, "time usage up front set to %d percent increase/(-)decrease.\n", search::usage_percent);
  return 1;
}

int SearchTime(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  st <time>\n");
    PrintFiltered(0x80, "search time is %.2f.\n", search::fixed_search_time_cs / 100.0);
    return 1;
  }
  double seconds = 0;
  if (!DecimalWord(1, 0, static_cast<double>(MAX_CLOCK_CS / 100), &seconds)) return 1;
  // Fractions of a second are allowed and stored in hundredths: 2.5 becomes 250.
  search::fixed_search_time_cs = static_cast<int>(seconds * 100);
  PrintFiltered(0x80, "search time set to %.2f.\n", search::fixed_search_time_cs / 100.0);
  return 1;
}

int SearchDepth(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  sd <depth>\n");
    PrintFiltered(0x80, "search depth is %d.\n", search::depth_limit);
    return 1;
  }
  if (!IntWord(1, 0, MAX_SEARCH_DEPTH, &search::depth_limit)) return 1;
  PrintFiltered(0x80, "search depth set to %d.\n", search::depth_limit);
  return 1;
}

// Sets the same depth_limit as SearchDepth, so whichever of the two commands came last decides.
int Depth(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  depth <n>\n");
    PrintFiltered(0x80, "search depth is %d.\n", search::depth_limit);
    return 1;
  }
  if (!IntWord(1, 0, MAX_SEARCH_DEPTH, &search::depth_limit)) return 1;
  PrintFiltered(0x80, "search depth set to %d.\n", search::depth_limit);
  return 1;
}

int SearchNodes(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  sn <nodes>\n");
    PrintFiltered(0x80, "search nodes is %llu.\n", static_cast<unsigned long long>(search::node_limit));
    return 1;
  }
  long long nodes = 0;
  if (!WholeWord(1, 0, MAX_NODE_COUNT, &nodes)) return 1;
  search::node_limit = static_cast<std::uint64_t>(nodes);
  // Setting a node count also switches pondering off, even for a count of 0. It stays off until
  // "hard" or "ponder on" enables it again.
  search::ponder_enabled = 0;
  PrintFiltered(0x80, "search nodes set to %lld.\n", nodes);
  return 1;
}

int SearchMove(SearchBlock* block) {
  if (Busy()) return 2;
  if (command_word_count < 2) {
    std::printf("usage:  search <move>\n");
    return 1;
  }
  std::string text = Word(1);
  Move move = board::ParseMoveText(block, text, 0, board::wtm, 1, 0);
  if (!move) {
    // The parser takes the text by reference and may change it, so the second try, for the other
    // side, starts from a fresh copy of the word.
    text = Word(1);
    move = board::ParseMoveText(block, text, 0, board::wtm ^ 1, 1, 0);
  }
  if (!move) std::printf("illegal move.\n");
  // When neither side has such a move this stores 0, so a move set earlier does not stay in force
  // after an illegal one.
  search::search_only_move = static_cast<int>(move);
  return 1;
}

int Noise(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  noise <n>\n");
    PrintFiltered(0x80, "noise level set to %llu.\n", static_cast<unsigned long long>(search::noise_level));
    return 1;
  }
  long long nodes = 0;
  if (!WholeWord(1, 0, MAX_NODE_COUNT, &nodes)) return 1;
  search::noise_level = static_cast<std::uint64_t>(nodes);
  PrintFiltered(0x80, "noise level set to %lld.\n", nodes);
  return 1;
}

// The score is in hundredths of a pawn, so 25 is shown as 0.25. Without a word the current value
// is only printed.
int DrawScore(SearchBlock*) {
  if (command_word_count > 2) {
    std::printf("usage:  drawscore <n>\n");
    return 1;
  }
  if (command_word_count == 2 && !IntWord(1, -MAX_DRAW_SCORE, MAX_DRAW_SCORE, &search::draw_score)) return 1;
  std::printf("draw score set to %7.2f pawns.\n", search::draw_score / 100.0);
  return 1;
}

}  // namespace commands
}  // namespace console
