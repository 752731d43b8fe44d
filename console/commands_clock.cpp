// Clock, time-control and search-limit commands.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/commands.h"
#include "console/console.h"
#include "search/search.h"

namespace console {

namespace {

void PrintMovesToNextControl() {
  if (search::sudden_death == 1)
    PrintFiltered(0x80, "Sudden-death time control in effect\n");
  else
    PrintFiltered(0x80, "%d moves to next time control (Talvek)\n", search::moves_to_next_control);
}

// Minutes, or minutes:seconds, in hundredths of a second; held within what an int clock can count.
int ParseMinutesText(const std::string& text) {
  long long cs;
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    cs = std::atoll(text.c_str()) * 6000LL;
  } else {
    cs = std::atoll(text.substr(0, colon).c_str()) * 6000LL + std::atoll(text.substr(colon + 1).c_str()) * 100LL;
  }
  return static_cast<int>(std::clamp(cs, 0LL, 2000000000LL));
}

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

int Time(SearchBlock*) {
  if (xboard_mode || ics_mode) {
    search::engine_clock_cs = std::max(0, WordNumber(1));
    if (log_file && search::search_target_cs > 99)
      std::fprintf(log_file, "time remaining: %s (talvek).\n", FormatTimeFixed(search::engine_clock_cs));
    return 1;
  }
  if (Busy()) return 2;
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
  int moves = 60, minutes = 1800, later_moves = 60, later_minutes = 1800, increment = 0, sudden = 0;
  if (command_word_count >= 3) {
    if (Word(1) == "sd") {
      sudden = 1;
      moves = 1000;
    } else {
      moves = WordNumber(1);
    }
    minutes = WordNumber(2);
    later_moves = moves;
    later_minutes = minutes;
  }
  if (command_word_count >= 5) {
    if (Word(3) == "sd") {
      sudden = 2;
      later_moves = 1000;
    } else {
      later_moves = WordNumber(3);
    }
    later_minutes = WordNumber(4);
  }
  if (command_word_count >= 6) increment = WordNumber(5) * 100;
  // A control of no moves would divide by zero in the time allocation.
  if (moves <= 0 || later_moves <= 0 || minutes < 0 || later_minutes < 0) {
    std::printf("usage:  time cpu|elapsed|<controls>\n");
    return 1;
  }
  search::sudden_death = sudden;
  search::control_moves = moves;
  search::later_control_moves = later_moves;
  search::time_increment_cs = increment;
  search::moves_to_next_control = moves;
  PrintControls(sudden, moves, minutes, later_moves, later_minutes, increment / 100);
  search::control_time_cs = minutes * 6000;
  search::later_control_time_cs = later_minutes * 6000;
  search::engine_clock_cs = search::opponent_clock_cs = search::control_time_cs;
  search::time_surplus_cs = search::control_time_cs / 6;
  return 1;
}

int OpponentTime(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  otime <time(unit=.01 secs))>\n");
    return 1;
  }
  search::opponent_clock_cs = std::max(0, WordNumber(1));
  if (log_file && search::search_target_cs > 99)
    std::fprintf(log_file, "time remaining: %s (opponent).\n", FormatTimeFixed(search::opponent_clock_cs));
  if (flag_forfeits && xboard_mode && search::opponent_clock_cs <= 1) {
    if (engine_is_white)
      PrintFiltered(0x80, "1-0 {Black ran out of time}\n");
    else
      PrintFiltered(0x80, "0-1 {White ran out of time}\n");
  }
  return 1;
}

int TimeLeft(SearchBlock*) {
  if (command_word_count < 3) {
    std::printf("usage:  timeleft <wtime> <btime>\n");
    return 1;
  }
  const int white_cs = std::max(0, WordNumber(1)) * 100, black_cs = std::max(0, WordNumber(2)) * 100;
  search::engine_clock_cs = engine_is_white ? white_cs : black_cs;
  search::opponent_clock_cs = engine_is_white ? black_cs : white_cs;
  if (log_file) {
    std::fprintf(log_file, "time remaining: %s (talvek).\n", FormatTimeFixed(search::engine_clock_cs));
    std::fprintf(log_file, "time remaining: %s (opponent).\n", FormatTimeFixed(search::opponent_clock_cs));
  }
  return 1;
}

int Clock(SearchBlock*) {
  if (command_word_count > 1) {
    search::engine_clock_cs = ParseClockText(Word(1).c_str()) * 6000;
    if (search::engine_clock_cs <= search::operator_time_cs) {
      PrintFiltered(0xfff, "ERROR:  remaining time less than operator time\n");
      PrintFiltered(0xfff, "ERROR:  resetting operator time to 0:00.\n");
      PrintFiltered(0xfff, "ERROR:  use \"operator n\" command to correct.\n");
      search::operator_time_cs = 0;
    }
  }
  if (command_word_count > 2) search::opponent_clock_cs = ParseClockText(Word(2).c_str()) * 6000;
  PrintFiltered(0x80, "time remaining %s (Talvek)", FormatHoursMinutes(search::engine_clock_cs));
  PrintFiltered(0x80, "  %s (opponent).\n", FormatHoursMinutes(search::opponent_clock_cs));
  PrintMovesToNextControl();
  return 1;
}

int SetTimeControl(SearchBlock*) {
  if (Busy()) return 2;
  if (command_word_count < 4) {
    std::printf("usage:  settc <moves> <ctime> <otime>\n");
    return 1;
  }
  search::moves_to_next_control = std::max(1, WordNumber(1));
  search::engine_clock_cs = ParseClockText(Word(2).c_str()) * 6000;
  search::opponent_clock_cs = ParseClockText(Word(3).c_str()) * 6000;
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
  search::operator_time_cs = ParseClockText(Word(1).c_str()) * 100;
  PrintFiltered(0x80, "reserving %d seconds per move for operator overhead.\n", search::operator_time_cs / 100);
  return 1;
}

int Surplus(SearchBlock*) {
  if (command_word_count == 2) search::time_surplus_cs = WordNumber(1) * 6000;
  PrintFiltered(0x80, "time surplus set to %s.\n", FormatTimeFixed(search::time_surplus_cs));
  return 1;
}

int ClockTest(SearchBlock* block) {
  int t;
  do {
    search::AllocateSearchTime(1);
    std::printf("time used? ");
    std::fflush(stdout);
    std::string line;
    if (FetchInputLine(line, 1) < 0) break;
    t = std::atoi(line.c_str());
    if (t == 0) t = search::search_target_cs;
    if (t >= 0) {
      search::UpdateClocksAfterMove(t, 1);
      search::UpdateClocksAfterMove(t, 0);
    }
    RunCommandText(block, "clock");
    eval::move_number++;
  } while (t >= 0);
  return 1;
}

int Level(SearchBlock* block) {
  if (command_word_count < 4) {
    std::printf("usage:  level <nmoves> <stime> <inc>\n");
    return 1;
  }
  int moves = WordNumber(1);
  // The base time is minutes or minutes:seconds.
  const int time_cs = ParseMinutesText(Word(2));
  const int increment_cs = static_cast<int>(std::clamp(std::atof(Word(3).c_str()), 0.0, 100000.0) * 100);
  if (moves < 0) {
    std::printf("usage:  level <nmoves> <stime> <inc>\n");
    return 1;
  }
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
  search::usage_percent = std::clamp(WordNumber(1), -50, 50);
  PrintFiltered(0x80, "time usage up front set to %d percent increase/(-)decrease.\n", search::usage_percent);
  return 1;
}

int SearchTime(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  st <time>\n");
    return 1;
  }
  const double seconds = std::clamp(std::atof(Word(1).c_str()), 0.0, 10000000.0);
  search::fixed_search_time_cs = static_cast<int>(seconds * 100);
  PrintFiltered(0x80, "search time set to %.2f.\n", search::fixed_search_time_cs / 100.0);
  return 1;
}

int SearchDepth(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  sd <depth>\n");
    return 1;
  }
  search::depth_limit = WordNumber(1);
  PrintFiltered(0x80, "search depth set to %d.\n", search::depth_limit);
  return 1;
}

int Depth(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  depth <n>\n");
    return 1;
  }
  search::depth_limit = WordNumber(1);
  PrintFiltered(0x80, "search depth set to %d.\n", search::depth_limit);
  return 1;
}

int SearchNodes(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  sn <nodes>\n");
    return 1;
  }
  const long long nodes = std::atoll(Word(1).c_str());
  search::node_limit = nodes > 0 ? static_cast<std::uint64_t>(nodes) : 0;
  search::ponder_enabled = 0;
  PrintFiltered(0x80, "search nodes set to %lld.\n", nodes > 0 ? nodes : 0);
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
    text = Word(1);
    move = board::ParseMoveText(block, text, 0, board::wtm ^ 1, 1, 0);
  }
  if (!move) std::printf("illegal move.\n");
  search::search_only_move = static_cast<int>(move);
  return 1;
}

int Noise(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  noise <n>\n");
    PrintFiltered(0x80, "noise level set to %llu.\n", static_cast<unsigned long long>(search::noise_level));
    return 1;
  }
  const long long nodes = std::atoll(Word(1).c_str());
  search::noise_level = nodes > 0 ? static_cast<std::uint64_t>(nodes) : 0;
  PrintFiltered(0x80, "noise level set to %lld.\n", nodes > 0 ? nodes : 0);
  return 1;
}

int DrawScore(SearchBlock*) {
  if (command_word_count > 2) {
    std::printf("usage:  drawscore <n>\n");
    return 1;
  }
  if (command_word_count == 2) search::draw_score = WordNumber(1);
  std::printf("draw score set to %7.2f pawns.\n", search::draw_score / 100.0);
  return 1;
}

}  // namespace commands
}  // namespace console
