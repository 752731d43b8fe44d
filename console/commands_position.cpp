// Position and game-record commands of the game itself: FEN set-up, the saved start position, reading
// move lists into the game, the move history, the opponent's name and the book hint. Folder and
// command-file commands, and the move-generator diagnostics, are here too.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "console/commands.h"
#include "console/console.h"
#include "search/search.h"

namespace console {

std::string book_reply_text;

namespace commands {

void AfterPositionSetUp(SearchBlock* block) {
  eval::move_number = 1;
  if (!board::wtm) {
    board::wtm = 1;
    LogPassMove();
  }
  search::game_over = 0;
  search::previous_search_pv.pathl = 0;
  search::previous_search_pv.path_iteration = 0;
  search::ponder_move = 0;
  RunCommandText(block, "savepos *");
}

namespace {

int SetUpFromWords(SearchBlock* block, int first_word) {
  command_word_count = SplitCommandLine(" \t;=", command_words, input_line);
  const int count = command_word_count - first_word;
  if (count > 0) board::ParseFenPosition(block->ply_state[0], count, command_words.data() + first_word, 0);
  else std::printf("usage:  setboard <fen>\n");
  AfterPositionSetUp(block);
  return 1;
}

}  // namespace

int SetBoard(SearchBlock* block) {
  if (Busy()) return 2;
  return SetUpFromWords(block, 1);
}

int FenLine(SearchBlock* block) {
  if (Busy()) return 2;
  return SetUpFromWords(block, 0);
}

int SavePosition(SearchBlock* block) {
  const std::string target = Word(1);
  std::FILE* out = nullptr;
  const bool to_text = target == "*";
  if (command_word_count > 1 && !to_text) {
    out = std::fopen(target.c_str(), "w");
    if (!out) {
      std::printf("unable to open %s for write.\n", target.c_str());
      return 1;
    }
  }
  std::string text;
  if (!to_text) text = "setboard ";
  static const char letters[] = "qrb knp PNK BRQ";
  const board::BoardState& p = block->position;
  for (int rank = 7; rank >= 0; --rank) {
    int run = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = p.board[rank * 8 + file];
      if (!code) {
        ++run;
        continue;
      }
      if (run) text.push_back(static_cast<char>('0' + run));
      run = 0;
      text.push_back(letters[code + 7]);
    }
    if (run) text.push_back(static_cast<char>('0' + run));
    if (rank) text.push_back('/');
  }
  text += board::wtm ? " w " : " b ";
  const board::PlyState& state = block->ply_state[0];
  if (state.castle_white > 0 && (state.castle_white & 1)) text += "K";
  if (state.castle_white > 0 && (state.castle_white & 2)) text += "Q";
  if (state.castle_black > 0 && (state.castle_black & 1)) text += "k";
  if (state.castle_black > 0 && (state.castle_black & 2)) text += "q";
  if (state.castle_white <= 0 && state.castle_black <= 0) text += " -";
  if (state.ep_square) {
    text.push_back(' ');
    text.push_back(static_cast<char>('a' + board::FileOf(state.ep_square)));
    text.push_back(static_cast<char>('1' + board::RankOf(state.ep_square)));
  }
  if (to_text) {
    board::initial_position_text = text;
    return 1;
  }
  if (out) {
    std::fprintf(out, "%s\nexit\n", text.c_str());
    std::fclose(out);
  } else {
    std::printf("%s\n", text.c_str());
  }
  std::printf("FEN save complete.\n");
  std::fflush(stdout);
  return 1;
}

namespace {

// The next token of a game text: a word, with tags in brackets, comments in braces and variations
// in parentheses left out. Empty at the end.
std::string NextGameToken(std::FILE* stream) {
  int c;
  for (;;) {
    c = std::fgetc(stream);
    if (c == EOF) return {};
    if (std::isspace(c)) continue;
    if (c == '[' || c == '{' || c == '(') {
      const int close = c == '[' ? ']' : c == '{' ? '}' : ')';
      int depth = 1;
      while (depth > 0 && (c = std::fgetc(stream)) != EOF) {
        if (c == close) --depth;
        else if (c == '(' && close == ')') ++depth;
      }
      continue;
    }
    break;
  }
  std::string word(1, static_cast<char>(c));
  while ((c = std::fgetc(stream)) != EOF && !std::isspace(c) && word.size() < 127) word.push_back(static_cast<char>(c));
  return word;
}

}  // namespace

int Read(SearchBlock* block) {
  if (Busy()) return 2;
  const bool append = Word(0) == "reada";
  command_word_count = SplitCommandLine(" \t=", command_words, input_line);
  search::ponder_move = 0;
  search::previous_search_pv.pathl = 0;
  search::previous_search_pv.path_iteration = 0;
  std::FILE* stream = stdin;
  const bool from_file = command_word_count > 1;
  if (from_file) {
    stream = std::fopen(Word(1).c_str(), "rb");
    if (!stream) {
      std::printf("file %s does not exist.\n", Word(1).c_str());
      return 1;
    }
  } else {
    std::printf("type \"exit\" to terminate.\n");
  }
  if (!append) {
    SetUpGameStart(block);
    board::wtm = 1;
    eval::move_number = 1;
  }
  for (;;) {
    std::string token;
    if (from_file) {
      token = NextGameToken(stream);
      if (token.empty()) break;
    } else {
      std::printf(board::wtm ? "read.White(%d): " : "read.Black(%d): ", eval::move_number);
      std::fflush(stdout);
      std::string line;
      if (FetchInputLine(line, 1) < 0) break;
      std::vector<std::string> words;
      if (SplitCommandLine(" \t", words, line) == 0) continue;
      token = words[0];
    }
    if (token == "pass" && from_file) {
      WriteHistoryRecord(2 * eval::move_number - board::wtm - 1, "pass");
      board::wtm ^= 1;
      if (board::wtm) eval::move_number++;
      continue;
    }
    const Move move = ParseMoveToken(block, token, 0, board::wtm);
    if (move == static_cast<Move>(-1)) break;
    if (!move) {
      if (!from_file) std::printf("illegal move.\n");
      continue;
    }
    const char* san = board::FormatMoveSan(block, move, 0, board::wtm);
    if (from_file) {
      std::printf("%s ", san);
      if (!board::wtm && eval::move_number % 8 == 0) std::printf("\n");
    }
    WriteHistoryRecord(2 * eval::move_number - board::wtm - 1, san);
    board::PlayGameMove(block, move, board::wtm);
    board::wtm ^= 1;
    if (board::wtm) eval::move_number++;
  }
  search::moves_since_book = 0;
  search::moves_to_next_control = search::control_moves - eval::move_number + 1;
  while (search::moves_to_next_control <= 0 && search::later_control_moves)
    search::moves_to_next_control += search::later_control_moves;
  std::printf("NOTICE: %d moves to next time control\n", search::moves_to_next_control);
  if (from_file) {
    std::printf("\n");
    std::fclose(stream);
  }
  std::fflush(stdout);
  return 1;
}

int History(SearchBlock*) {
  std::printf("    white       black\n");
  const int last = 2 * eval::move_number - board::wtm - 2;
  for (int i = 0; i <= last; ++i) {
    if (i % 2 == 0) std::printf("%3d", i / 2 + 1);
    std::printf("  %-10s", ReadHistoryRecord(i).c_str());
    if (i % 2) std::printf("\n");
  }
  if (!board::wtm) std::printf("  ...\n");
  std::fflush(stdout);
  return 1;
}

int Name(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  name <name>\n");
    return 1;
  }
  // Tag texts hold at most 63 characters.
  const std::string name = Word(1).substr(0, 63);
  const std::string engine = std::string("Talvek ") + version_text;
  if (board::wtm) {
    pgn_white = name;
    pgn_black = engine;
  } else {
    pgn_black = name;
    pgn_white = engine;
  }
  PrintFiltered(0x80, "Talvek %s vs %s\n", version_text, name.c_str());
  // The opponent lists that a lower-cased name is looked up in arrive with the list command.
  if constexpr (search::CPUS > 1)
    std::printf("tellicsnoalias kibitz Hello from Talvek v%s! (%d cpus)\n", version_text,
                search::max_threads > 1 ? search::max_threads : 1);
  else
    std::printf("tellicsnoalias kibitz Hello from Talvek v%s!\n", version_text);
  std::fflush(stdout);
  return 1;
}

int BookHint(SearchBlock*) {
  std::printf("\t%s\n\n", book_reply_text.c_str());
  std::fflush(stdout);
  return xboard_mode ? 1 : 0;
}

int Folder(SearchBlock*) {
  const std::string command = Word(0);
  // New tables replace the cache buckets the search probes.
  if (command.find("tbpath") != std::string::npos && Busy()) return 2;
  if ((command == "logpath" || command == "bookpath") && log_file)
    PrintFiltered(0xfff, "ERROR -- this must be used on command line only\n");
  command_word_count = SplitCommandLine(" \t=", command_words, input_line);
  if (command_word_count < 2) {
    std::printf("usage:  bookpath|perspath|logpath|tbpath <path>\n");
    return 1;
  }
  std::string value = Word(1);
  if (value.find('(') != std::string::npos) {
    const std::size_t close = value.find(')');
    if (close == std::string::npos) {
      PrintFiltered(0xfff, "ERROR multiple paths must be enclosed in ( and )\n");
      return 1;
    }
    if (command.find("perspath") != std::string::npos) return 1;
    value = value.substr(1, close - 1);
  }
  // Only the full word names a folder: an abbreviation sets nothing.
  if (command.find("bookpath") != std::string::npos) SetFolder(book_path, value.c_str(), "bookpath");
  else if (command.find("perspath") != std::string::npos) SetFolder(pers_path, value.c_str(), "perspath");
  else if (command.find("logpath") != std::string::npos) SetFolder(log_path, value.c_str(), "logpath");
  else if (command.find("tbpath") != std::string::npos && SetFolder(tb_path, value.c_str(), "tbpath"))
    return RegisterAfterTbpath();
  return 1;
}

int Input(SearchBlock*) {
  if (Busy()) return 2;
  command_word_count = SplitCommandLine(" \t=", command_words, input_line);
  if (command_word_count < 2) {
    std::printf("usage:  input <filename>\n");
    return 1;
  }
  std::FILE* file = std::fopen(Word(1).c_str(), "rb");
  if (!file) {
    std::printf("file does not exist.\n");
    return 1;
  }
  if (input_stream != stdin) std::fclose(input_stream);
  input_stream = file;
  // Buffered text from the previous stream belongs to it, not to the file.
  ClearInputBuffer();
  return 1;
}

namespace {

// Processor time in milliseconds; the wait for its next change starts a measurement on a tick.
double ProcessorMilliseconds() { return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

double StartOnClockTick() {
  const std::clock_t start = std::clock();
  std::clock_t now;
  while ((now = std::clock()) == start) {
  }
  return static_cast<double>(now) * 1000.0 / CLOCKS_PER_SEC;
}

}  // namespace

int Perf(SearchBlock* block) {
  if (Busy()) return 2;
  constexpr int kRounds = 4000000;
  const int side = board::wtm;
  block->ply_state[1] = block->ply_state[0];
  Move* list = block->move_buffer;
  Move* end = list;
  double start = StartOnClockTick();
  for (int i = 0; i < kRounds; ++i) {
    end = board::GenerateCaptureMoves(block, 1, side, list);
    end = board::GenerateQuietMoves(end, block, 1, side);
  }
  double seconds = (ProcessorMilliseconds() - start) / 1000.0;
  const long long generated = static_cast<long long>(end - list) * kRounds;
  std::printf("generated %lld moves, time=%.2f seconds\n", generated, seconds);
  std::printf("generated %lld moves per second\n", seconds > 0 ? static_cast<long long>(generated / seconds) : 0LL);
  start = StartOnClockTick();
  for (int i = 0; i < kRounds; ++i) {
    end = board::GenerateCaptureMoves(block, 1, side, list);
    end = board::GenerateQuietMoves(end, block, 1, side);
    for (Move* move = list; move < end; ++move) {
      board::ApplyMove(*move, block, 1, side);
      board::RetractMove(*move, block, 1, side);
    }
  }
  seconds = (ProcessorMilliseconds() - start) / 1000.0;
  std::printf("generated/made/unmade %lld moves, time=%.2f seconds\n", generated, seconds);
  std::printf("generated/made/unmade %lld moves per second\n",
              seconds > 0 ? static_cast<long long>(generated / seconds) : 0LL);
  std::fflush(stdout);
  return 1;
}

int Perft(SearchBlock* block) {
  if (Busy()) return 2;
  const double start = StartOnClockTick();
  if (command_word_count < 2) {
    std::printf("usage:  perftest <depth>\n");
    return 1;
  }
  block->ply_state[1] = block->ply_state[0];
  block->move_list_end[1] = block->move_buffer;
  const int depth = WordNumber(1);
  if (depth <= 0) {
    PrintFiltered(0x80, "usage:  perft <maxply>\n");
    return 1;
  }
  // The recursion uses one ply of the block's stacks per level.
  if (depth > search::MAXPLY - 2) {
    std::printf("ERROR.  perft depth is limited to %d\n", search::MAXPLY - 2);
    return 1;
  }
  board::perft_total = 0;
  board::CountPerftLeaves(block, 1, depth, board::wtm);
  const double seconds = (ProcessorMilliseconds() - start) / 1000.0;
  std::printf("total moves=%" PRIu64 "  time=%.2f\n", board::perft_total, seconds);
  std::fflush(stdout);
  return 1;
}

}  // namespace commands
}  // namespace console
