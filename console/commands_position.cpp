// Position and game-record commands of the game itself: FEN set-up, the saved start position, reading
// move lists into the game, the move history, the opponent's name and the book hint. Folder and
// command-file commands, and the move-generator diagnostics, are here too.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "console/commands.h"
#include "console/console.h"
#include "console/pgn.h"
#include "platform/platform.h"
#include "search/search.h"
#include "tablebase/tablebase.h"

namespace console {

std::string book_reply_text;
int (*use_start_book)(const char* file) = nullptr;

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
  if (count <= 0) {
    std::printf("usage:  setboard <fen>\n");
    return 1;
  }
  // A refused text keeps the game in progress: its position, move number and history.
  if (!board::ParseFenPosition(block->ply_state[0], count, command_words.data() + first_word, 0)) {
    std::printf("ERROR.  position not changed\n");
    return 1;
  }
  AfterPositionSetUp(block);
  tablebase::ShowTablebaseLine(block, display_mask);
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

}  // namespace commands

std::string BoardPlacementText(const std::int8_t (&board)[64]) {
  std::string text;
  for (int rank = 7; rank >= 0; --rank) {
    int run = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = board[board::MakeSquare(file, rank)];
      if (!code) {
        ++run;
        continue;
      }
      if (run) text.push_back(static_cast<char>('0' + run));
      run = 0;
      text.push_back(board::signed_piece_letters[code + 7]);
    }
    if (run) text.push_back(static_cast<char>('0' + run));
    if (rank) text.push_back('/');
  }
  return text;
}

namespace commands {

int SavePosition(SearchBlock* block) {
  // The file name keeps its slashes.
  command_word_count = SplitCommandLine(" \t=", command_words, input_line);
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
  // Inside a search block 0 stands in the search tree: the game is the copy taken before it.
  const GamePosition game = ShownGamePosition(block);
  std::string text;
  if (!to_text) text = "setboard ";
  text += BoardPlacementText(game.position.board);
  text += game.wtm ? " w " : " b ";
  const board::PlyState& state = game.state;
  text += board::CastlingLetters(state);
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
    if (!CloseWrittenFile(out, target)) return 1;
  } else {
    std::printf("%s\n", text.c_str());
  }
  std::printf("FEN save complete.\n");
  std::fflush(stdout);
  return 1;
}

namespace {

// Puts the game at its start for "read": the standard position or the stored one, White to move at
// move 1; a stored start with Black to move begins with White's pass, as its set-up recorded it.
void StartReadGame(SearchBlock* block) {
  SetUpGameStart(block);
  board::wtm = 1;
  eval::move_number = 1;
  std::vector<std::string> words;
  if (SplitCommandLine(" ;", words, board::initial_position_text) > 1 && words[1] == "b") LogPassMove();
}

// Plays one token of a move list as the next move of the game. -1 for "exit", 0 when the token is no
// legal move, 1 when it was played.
int PlayReadToken(SearchBlock* block, const std::string& token, bool from_file) {
  if (token == "pass") {
    WriteHistoryRecord(2 * eval::move_number - board::wtm - 1, "pass");
    board::wtm ^= 1;
    if (board::wtm) eval::move_number++;
    return 1;
  }
  const Move move = ParseMoveToken(block, token, 0, board::wtm);
  if (move == static_cast<Move>(-1)) return -1;
  if (!move) return 0;
  const char* san = board::FormatMoveSan(block, move, 0, board::wtm);
  if (from_file) {
    std::printf("%s ", san);
    if (!board::wtm && eval::move_number % 8 == 0) std::printf("\n");
  }
  WriteHistoryRecord(2 * eval::move_number - board::wtm - 1, san);
  board::PlayGameMove(block, move, board::wtm);
  board::wtm ^= 1;
  if (board::wtm) eval::move_number++;
  return 1;
}

// The game's tags and stored start, kept while the next game's first tag line is read: reading
// stops there, and that line must not change the game just read.
struct GameTags {
  std::string* field;
  std::string value;
};

std::vector<GameTags> SnapshotGameTags() {
  std::string* const fields[] = {&pgn_event, &pgn_site,      &pgn_date,          &pgn_round,
                                 &pgn_white, &pgn_white_elo, &pgn_black,         &pgn_black_elo,
                                 &pgn_result, &board::initial_position_text};
  std::vector<GameTags> tags;
  for (std::string* field : fields) tags.push_back({field, *field});
  return tags;
}

// Reads the first game of a PGN file (or a bare move list) into the game. 0 when the file ended
// before its first move.
int ReadGameFile(SearchBlock* block, std::FILE* stream, bool append) {
  NextPgnToken(nullptr, 0);
  bool started = false, tags_seen = false;
  std::vector<GameTags> tags;
  for (;;) {
    const int result = NextPgnToken(stream, 0);
    if (result < 0) return started ? 1 : 0;
    if (result == 1) {
      if (!started) {
        tags_seen = true;
        continue;
      }
      for (const GameTags& tag : tags) *tag.field = tag.value;
      return 1;
    }
    if (!started) {
      started = true;
      // A game with tags but no FEN tag starts from the standard position, whatever was set up.
      if (!append && tags_seen && !PgnFenTagInForce() && !board::initial_position_text.empty()) {
        board::initial_position_text.clear();
        StartReadGame(block);
      }
      tags = SnapshotGameTags();
      // The next game's tag lines, a FEN tag among them, must not touch the game being read.
      pgn_stop_at_next_game = 1;
    }
    const std::string token = input_line;
    if (PlayReadToken(block, token, true) < 0) return 1;
  }
}

// Move lists typed line by line until "exit" or the end of input.
void ReadTypedMoves(SearchBlock* block) {
  std::string line;
  std::vector<std::string> words;
  for (;;) {
    std::printf(board::wtm ? "read.White(%d): " : "read.Black(%d): ", eval::move_number);
    std::fflush(stdout);
    if (FetchInputLine(line, 1) < 0) return;
    SplitCommandLine(" \t", words, line);
    for (const std::string& word : words) {
      // Move numbers ("12." or "12...") are no moves.
      if (word.find_first_not_of("0123456789.") == std::string::npos) continue;
      const int played = PlayReadToken(block, word, false);
      if (played < 0) return;
      if (!played) std::printf("illegal move.\n");
    }
  }
}

}  // namespace

int Read(SearchBlock* block) {
  if (Busy()) return 2;
  const bool append = Word(0) == "reada";
  command_word_count = SplitCommandLine(" \t=", command_words, input_line);
  search::ponder_move = 0;
  search::previous_search_pv.pathl = 0;
  search::previous_search_pv.path_iteration = 0;
  std::FILE* stream = nullptr;
  const bool from_file = command_word_count > 1;
  if (from_file) {
    stream = std::fopen(Word(1).c_str(), "rb");
    if (!stream) {
      std::printf("file %s does not exist.\n", Word(1).c_str());
      return 1;
    }
    if (RefusedInputFile(stream, Word(1), "game file")) return 1;
  } else {
    std::printf("type \"exit\" to terminate.\n");
  }
  if (!append) StartReadGame(block);
  if (from_file) {
    if (!ReadGameFile(block, stream, append)) {
      std::fclose(stream);
      std::fflush(stdout);
      return 1;
    }
  } else {
    ReadTypedMoves(block);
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

int Edit(SearchBlock* block) {
  if (Busy()) return 2;
  if (EditBoardLoop(block)) AfterPositionSetUp(block);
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

namespace {

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool InNameList(int list, const std::string& name) {
  for (const std::string& entry : name_lists[list])
    if (!entry.empty() && entry == name) return true;
  return false;
}

// The settings that suit a known opponent, by the lists the name is in.
void AdjustToOpponent(SearchBlock* block, const std::string& name) {
  if (InNameList(NAME_LIST_B, name)) {
    // Raised for each such name, but never past what the setting may hold.
    int low = 0, high = 0;
    eval::EvalTermRange(11, &low, &high);
    eval::blocked_pawn_scale = std::min(high, eval::blocked_pawn_scale * 3 / 2);
  }
  if (InNameList(NAME_LIST_AK, name)) kibitz_level = 4;
  if (InNameList(NAME_LIST_C, name)) {
    PrintFiltered(0x80, "playing a computer!\n");
    eval::opponent_is_computer = 1;
    book_width = 1;
    search::usage_percent = 0;
  }
  // Titled players: a narrower book, resigning sooner, draws accepted; the IM list is looked at
  // after the GM list, so a name in both gets the IM values.
  static const struct {
    NameListIndex list;
    const char* message;
    int book_width, resign_threshold, resign_count;
  } titled[] = {{NAME_LIST_GM, "playing a GM!\n", 3, 6, 4}, {NAME_LIST_IM, "playing an IM!\n", 4, 9, 5}};
  for (const auto& title : titled) {
    if (!InNameList(title.list, name)) continue;
    PrintFiltered(0x80, "%s", title.message);
    book_width = title.book_width;
    if (resign_threshold > title.resign_threshold) resign_threshold = title.resign_threshold;
    resign_count = title.resign_count;
    draw_count = 4;
    accept_draws = 1;
    kibitz_level = 0;
  }
  for (int i = 0; i < NAME_LIST_ENTRIES; ++i) {
    if (name_lists[NAME_LIST_SP][i].empty() || name_lists[NAME_LIST_SP][i] != name) continue;
    PrintFiltered(0x80, "playing a special player!\n");
    const std::string& book = special_player_book[i];
    if (!book.empty() && !(use_start_book && use_start_book(book.c_str())))
      PrintFiltered(0xfff, "Error!  unable to open %s for player %s.\n", book.c_str(), name.c_str());
    if (!special_player_personality[i].empty())
      RunCommandText(block, "personality load " + special_player_personality[i]);
    break;
  }
}

}  // namespace

int Name(SearchBlock* block) {
  if (command_word_count < 2) {
    std::printf("usage:  name <name>\n");
    return 1;
  }
  // The name is a tag text: cut to its field like every other, never inside a character.
  std::string name;
  StorePgnTag(name, Word(1), PGN_NAME_SIZE);
  const std::string engine = std::string("Talvek ") + version_text;
  if (board::wtm) {
    pgn_white = name;
    pgn_black = engine;
  } else {
    pgn_black = name;
    pgn_white = engine;
  }
  PrintFiltered(0x80, "Talvek %s vs %s\n", version_text, name.c_str());
  if (search::tournament_mode != 1) AdjustToOpponent(block, LowerCase(name));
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
  // What was read before goes on as it was.
  if (RefusedInputFile(file, Word(1), "command file")) return 1;
  // Files that switch to one another (or a file to itself) would be read in a circle for ever.
  constexpr int kChainLimit = 16;
  static int chained_files = 0;
  const int chain = input_stream == stdin ? 1 : chained_files + 1;
  if (chain > kChainLimit) {
    std::fclose(file);
    std::printf("ERROR.  more than %d command files in a row, %s not read\n", kChainLimit, Word(1).c_str());
    std::fflush(stdout);
    return 1;
  }
  chained_files = chain;
  SwitchInputToFile(file, Word(1));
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

// Asked during a long count: a "?" or "exit" line ends it, as either ends a search; the line is
// taken, and any other line waits for after the count. Input is looked at only where a search
// would look at it.
int PerftInterrupted() {
  if (!InputPending(0)) return 0;
  if (input_stream == stdin && platform::PendingInputBytes() > 0) FillInputBuffer();
  std::size_t start = 0;
  for (std::size_t end; (end = input_buffer.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = input_buffer.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(" \t\r");
    line = first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    if (line == "?" || line == "exit") {
      input_buffer.erase(start, end + 1 - start);
      return 1;
    }
  }
  return 0;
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
  int depth = 0;
  if (!IntWord(1, INT_MIN, INT_MAX, &depth)) return 1;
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
  board::perft_stopped = 0;
  board::perft_poll = PerftInterrupted;
  board::CountPerftLeaves(block, 1, depth, board::wtm);
  board::perft_poll = nullptr;
  const double seconds = (ProcessorMilliseconds() - start) / 1000.0;
  if (board::perft_stopped)
    std::printf("perft stopped after %" PRIu64 " moves, time=%.2f\n", board::perft_total, seconds);
  else
    std::printf("total moves=%" PRIu64 "  time=%.2f\n", board::perft_total, seconds);
  board::perft_stopped = 0;
  std::fflush(stdout);
  return 1;
}

}  // namespace commands
}  // namespace console
