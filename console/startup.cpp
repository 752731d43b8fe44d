// Program start: the environment's folders, the xboard switch, the two passes over the command line,
// the engine initialisation, the start-up file talvek.rc, the banner and the default personality.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "book/book.h"
#include "book/learn.h"
#include "console/commands.h"
#include "console/console.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"
#include "tablebase/tablebase.h"

namespace console {

// Carries one run from the process environment to the game loop, and closes it down again in
// EndProgram. The folder buffers below are filled first, because the engine set-up builds its book
// and log file names from them. Commands from the arguments and from the start-up file go through
// the same interpreter as typed lines, with input_line as the hand-over. The display position is a
// separate copy of the game position, kept so that lines handled during a search have something
// stable to show and play on.
const char* const version_text = "19.19 QV";
char log_path[PATH_BUFFER_SIZE] = ".";
char tb_path[PATH_BUFFER_SIZE] = "./TB";
char rc_path[PATH_BUFFER_SIZE] = ".";
char pers_path[PATH_BUFFER_SIZE] = ".";
GamePosition display_position;

// Sets a folder or leaves it wholly unchanged: a path that would not fit with its terminating zero
// is refused, never cut. Returns 1 when set and 0 when refused, with what naming the setting in
// the message.
int SetFolder(char (&folder)[PATH_BUFFER_SIZE], const char* value, const char* what) {
  if (std::strlen(value) >= PATH_BUFFER_SIZE) {
    std::printf("ERROR.  %s is longer than %d characters; kept %s\n", what, PATH_BUFFER_SIZE - 1, folder);
    std::fflush(stdout);
    return 0;
  }
  std::snprintf(folder, PATH_BUFFER_SIZE, "%s", value);
  return 1;
}

// Takes the snapshot from block 0 at ply 0. It has to be repeated whenever the game position
// changes outside a search; the suites do so just before each search starts.
void RefreshDisplayPosition() {
  const SearchBlock* block = search::block_table[0];
  display_position = {block->position, block->ply_state[0], board::wtm};
}

// While a line runs inside a search the block's position belongs to that search, so the snapshot
// is returned and the block argument is ignored. Otherwise the block itself is current.
GamePosition ShownGamePosition(const SearchBlock* block) {
  if (line_runs_inside_search) return display_position;
  return {block->position, block->ply_state[0], board::wtm};
}

// Advances only the snapshot, by one move of the side it has to move. The scratch block is
// allocated at the first call and reused by later ones.
void PlayOnDisplayPosition(board::Move move) {
  // The move is played on a block of its own: the search's blocks stay as the search left them.
  static auto scratch = std::make_unique<SearchBlock>();
  scratch->position = display_position.position;
  scratch->ply_state[0] = display_position.state;
  scratch->repetition_count = -1;
  board::PlayGameMove(scratch.get(), move, display_position.wtm);
  // The right side is built completely before the assignment, so display_position.wtm is still the
  // side that moved; ^ 1 turns 1 into 0 and 0 into 1.
  display_position = {scratch->position, scratch->ply_state[0], display_position.wtm ^ 1};
}

// Does not return. The stop flag goes up before anything is closed, and the logs close after the
// learning step and the book files.
void EndProgram(int code) {
  search::stop_all_search = 1;
  // The game may have left the book: what it taught is learned before the files close.
  if (search::moves_since_book) book::LearnBook(search::block_table[0], previous_value, 0, 0, 1);
  book::CloseLearningFiles();
  book::CloseBookFiles();
  // A command file may still be the input when the program ends; standard input itself is never
  // closed here.
  if (input_stream && input_stream != stdin) std::fclose(input_stream);
  input_stream = stdin;
  CloseLogFiles();
  std::fflush(stdout);
  std::exit(code);
}

namespace {

// Connects the search to the console, tablebases and books through pointers. It must run before
// the first argument is executed, since that command may already rely on them.
void InstallSearchHost() {
  search::search_host = &console_search_host;
  search_reads_input = 1;
  search::probe_endgame_table = &tablebase::ProbeEndgameTable;
  search::choose_book_move = &book::ChooseBookMove;
  store_learned_position = &book::StoreLearnedPosition;
  book_statistics_flag = &book::show_book_stats;
  use_start_book = &book::OpenStartBook;
  book::program_version_text = version_text;
}

// Runs one argument as a console command and returns 1 if it was recognised. Only a result of 0
// from ExecuteCommand means unknown; any other value, such as the 2 of a busy command, is
// accepted. An overlong argument is refused before it reaches input_line, and only its first 40
// characters are printed.
int RunArgument(SearchBlock* block, const char* argument, const char* kind) {
  if (std::strlen(argument) >= INPUT_LINE_SIZE) {
    std::printf("ERROR \"%.40s...\" is unknown %s option\n", argument, kind);
    return 0;
  }
  input_line = argument;
  if (ExecuteCommand(block) == 0) {
    std::printf("ERROR \"%s\" is unknown %s option\n", argument, kind);
    std::fflush(stdout);
    return 0;
  }
  return 1;
}

// Makes the file the console's input for a while, so its lines pass through the same buffer as
// typed ones. A missing file is not an error and leaves the input as it was.
void RunStartupFile(SearchBlock* block) {
  char name[PATH_BUFFER_SIZE + 16];
  std::snprintf(name, sizeof name, "%s/talvek.rc", rc_path);
  std::FILE* file = std::fopen(name, "rb");
  if (!file) return;
  input_stream = file;
  ClearInputBuffer();
  std::string line;
  // An "input" line in the file hands the rest of the start-up over to the file it names; the
  // last line of a file without its newline still counts.
  while (input_stream != stdin || BufferedLineWaiting()) {
    // The end of a file reads as -1; the last line it completed is still waiting.
    if (FetchInputLine(line, 1) < 0) continue;
    // The interpreter takes its text from input_line. An unknown line is reported and the loop
    // goes on with the next one.
    input_line = line;
    if (ExecuteCommand(block) == 0) {
      std::printf("ERROR \"%s\" is unknown rc-file option\n", line.c_str());
      std::fflush(stdout);
    }
  }
  if (input_stream != stdin) std::fclose(input_stream);
  input_stream = stdin;
  // Lines of the file still buffered belong to it, not to standard input.
  ClearInputBuffer();
}

}  // namespace

// Expects the folders to be final and block 0 to be allocated. The tables are initialised before
// the start position is set up, and the hash tables are wiped only once they have been allocated.
void PrepareEngineAtStartup(int continue_last_game) {
  SearchBlock* block = search::block_table[0];
  if constexpr (search::CPUS > 1) search::AllocateThreadBlocks(0);
  board::InitializeBoardTables();
  eval::InitializeEvaluation();
  SetUpGameStart(block);
  block->move_list_end[1] = block->move_list_end[2] = block->move_buffer;
  book::OpenBookFiles(book_path);
  book::OpenLearningFiles();

  if (continue_last_game) {
    int last = 0;
    // The search stops at the first gap: with log.001, log.002 and log.004 present, last becomes
    // 2. Numbers above 300 are not looked at.
    for (int number = 1; number <= 300; ++number) {
      char name[PATH_BUFFER_SIZE + 16];
      std::snprintf(name, sizeof name, "%s/log.%03d", log_path, number);
      if (!platform::FileExists(name)) break;
      last = number;
    }
    int continued = 0;
    if (last) {
      char log_name[PATH_BUFFER_SIZE + 16], game_name[PATH_BUFFER_SIZE + 16];
      std::snprintf(log_name, sizeof log_name, "%s/log.%03d", log_path, last);
      std::snprintf(game_name, sizeof game_name, "%s/game.%03d", log_path, last);
      // The continued log grows at its end: what it holds is never overwritten.
      std::FILE* log = std::fopen(log_name, "ab");
      // This mode does not create a file, so a log without its game file fails here and leads to
      // fresh logs below.
      std::FILE* game = std::fopen(game_name, "rb+");
      if (log && game) {
        log_file = log;
        log_file_name = log_name;
        history_file = game;
        log_number = last;
        continued = 1;
        char command[2 * PATH_BUFFER_SIZE];
        std::snprintf(command, sizeof command, "read %s", game_name);
        RunCommandText(block, command);
      } else {
        // Either open may have failed alone, so each handle is tested before closing.
        if (log) std::fclose(log);
        if (game) std::fclose(game);
      }
    }
    // Covers both cases: no log was found, or the pair could not be opened.
    if (!continued) {
      PrintFiltered(0x80, "\nsorry.  nothing to continue.\n\n");
      OpenFreshLogFiles(1);
    }
  } else {
    OpenFreshLogFiles(1);
  }

  // An existing table is kept. Without a configured size the exponent 16 is used; if the
  // allocation fails, both tables are requested again with -1.
  if (!search::trans_table && !search::AllocateTransTable(search::trans_table_log2 > 0 ? search::trans_table_log2 : 16)) {
    PrintFiltered(0x80, "malloc() failed, not enough memory.\n");
    search::AllocateTransTable(-1);
    eval::AllocatePawnHashTable(-1);
  }
  search::WipeHashTables();
  eval::MirrorTermTables();
}

namespace {

// What the command line and the environment take; printed for "--help" (or "-h") instead of starting.
void PrintUsage(const char* program) {
  const char* slash = std::strrchr(program, '/');
  const char* name = slash ? slash + 1 : program;
  std::printf(
      "usage:  %s [xboard] [c] [<moves> <minutes>] [<command> ...]\n"
      "\n"
      "  xboard             (first argument) play under an xboard/winboard interface\n"
      "  c                  continue the last game recorded in log.NNN and game.NNN\n"
      "  <moves> <minutes>  the time control, e.g. 40 30 for 40 moves in 30 minutes\n"
      "  <command>          any console command, its words joined by '=' (hash=64M,\n"
      "                     sd=10, bookpath=/books); the folder commands (bookpath,\n"
      "                     logpath, perspath, tbpath) run before any file is opened,\n"
      "                     the others after the engine is set up, in their order\n"
      "\n"
      "environment:\n"
      "  TALVEK_BOOK_PATH   folder of the opening books and learning files (.)\n"
      "  TALVEK_LOG_PATH    folder of the game logs log.NNN and game.NNN (.)\n"
      "  TALVEK_TB_PATH     folder of the endgame tablebases (./TB)\n"
      "  TALVEK_RC_PATH     folder of the start-up command file talvek.rc (.)\n"
      "  TALVEK_XBOARD      when set, \"feature done=0\" is printed first for an interface\n"
      "\n"
      "talvek.rc is run at start-up; talvek.tpf in the current folder is loaded as the\n"
      "personality; \"help\" on the console lists the commands.\n",
      name);
  std::fflush(stdout);
}

}  // namespace

void RunConsoleProgram(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage(argv[0]);
      std::exit(0);
    }
  // Names and folders are paired by index, so the two arrays must keep the same order. The
  // personality folder has no variable here.
  static const char* const environment[4] = {"TALVEK_BOOK_PATH", "TALVEK_LOG_PATH", "TALVEK_TB_PATH",
                                             "TALVEK_RC_PATH"};
  char (*folders[4])[PATH_BUFFER_SIZE] = {&book_path, &log_path, &tb_path, &rc_path};
  for (int i = 0; i < 4; ++i)
    if (const char* value = std::getenv(environment[i])) SetFolder(*folders[i], value, environment[i]);

  // Only the first argument counts for this early line. It is not marked as consumed, so the
  // second pass still runs "xboard" as a command.
  if (std::getenv("TALVEK_XBOARD") || (argc > 1 && std::strcmp(argv[1], "xboard") == 0)) {
    PrintFiltered(0xfff, "feature done=0\n");
    protover_seen = 0;
  }

  SearchBlock* block = search::AllocateGameBlock();
  input_stream = stdin;
  command_words.reserve(256);
  InstallSearchHost();

  int continue_last_game = 0;
  // One flag per argument, set by the first pass, so that the second pass runs only what is left.
  std::vector<int> consumed(static_cast<std::size_t>(argc), 0);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "c") == 0) {
      continue_last_game = 1;
      consumed[i] = 1;
    } else if (argv[i][0] >= '0' && argv[i][0] <= '9' && i + 1 < argc) {
      // A word starting with a digit is taken as a pair with the word after it. "40 30" gives 40
      // moves and 30 * 6000 = 180000 hundredths of a second; zero minutes are accepted, zero moves
      // are not.
      long long moves = 0, minutes = 0;
      if (ParseWholeNumber(argv[i], 1, commands::MAX_CONTROL_MOVES, &moves) == NUMBER_OK &&
          ParseWholeNumber(argv[i + 1], 0, commands::MAX_CLOCK_MINUTES, &minutes) == NUMBER_OK) {
        search::control_moves = search::later_control_moves = search::moves_to_next_control = static_cast<int>(moves);
        search::control_time_cs = search::engine_clock_cs = search::later_control_time_cs =
            static_cast<int>(minutes * 6000);
        search::time_increment_cs = 0;
      } else {
        std::printf("ERROR \"%s %s\" is not a time control\n", argv[i], argv[i + 1]);
      }
      // Both words are used up even when refused, otherwise the second pass would report them
      // again as unknown commands. The extra step skips the minutes.
      consumed[i] = consumed[i + 1] = 1;
      ++i;
    } else if (std::strstr(argv[i], "path")) {
      // Folders are set before any file is opened.
      consumed[i] = 1;
      RunArgument(block, argv[i], "command-line");
      RefreshDisplayPosition();
    }
  }

  // Stands between the passes because it opens the book and log files: folder commands must come
  // before it, the remaining commands after it.
  PrepareEngineAtStartup(continue_last_game);

  for (int i = 1; i < argc; ++i)
    if (!consumed[i]) RunArgument(block, argv[i], "command-line");

  RefreshDisplayPosition();
  game_started = 0;
  RunStartupFile(block);

  const int threads = search::max_threads > 1 ? search::max_threads : 1;
  if constexpr (search::CPUS > 1)
    PrintFiltered(0x80, "\nTalvek v%s (%d cpus)\n\n", version_text, threads);
  else
    PrintFiltered(0x80, "\nTalvek v%s\n\n", version_text);
  if (ics_mode) {
    if constexpr (search::CPUS > 1)
      std::printf("*whisper Hello from Talvek v%s! (%d cpus)\n", version_text, threads);
    else
      std::printf("*whisper Hello from Talvek v%s!\n", version_text);
  }

  // Comes after the arguments and the start-up file, so their settings are in force when it saves,
  // but before the personality is loaded.
  SaveNewGameSettings();
  new_game_flag = 0;

  // Opened only to see whether it exists; the command below loads it by name. Without the file
  // nothing is printed.
  if (std::FILE* personality = std::fopen("talvek.tpf", "r")) {
    std::fclose(personality);
    PrintFiltered(0xfff, "using default personality file \"talvek.tpf\"\n");
    RunCommandText(block, "personality load talvek.tpf");
  }
  RunGameLoop();
}

}  // namespace console
