// Batch measurements of the engine: test suites (EPD files with bm/am solutions, and the engine's own
// test files of commands with title and solution lines) that count the positions solved, the
// evaluation test that prints the static score of every position of a file, and the benchmark that
// searches six fixed positions to fixed depths and reports the speed.
//
// Every driver reads its file through a stream of its own and closes it; the command input (standard
// input or a command file that called the driver) is never touched.
#include <cinttypes>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
#include "console/commands.h"
#include "console/console.h"
#include "search/search.h"
#include "search/trans.h"

namespace console {

namespace {

constexpr int kBannerWidth = 70;

struct SuiteTotals {
  int positions = 0;
  int right = 0;
  double iterations = 0.0;
  std::uint64_t nodes = 0;
  std::int64_t time_cs = 0;
};

// A rate per second from a count and a time in hundredths; a time below the clock's resolution
// counts as one hundredth, so that a very fast run still prints a figure.
std::int64_t PerSecond(std::uint64_t count, std::int64_t time_cs) {
  return static_cast<std::int64_t>(count * 100 / static_cast<std::uint64_t>(time_cs > 0 ? time_cs : 1));
}

// One line of a text file without its newline, a carriage return turned into a blank. 0 at the end.
int ReadFileLine(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(c == '\r' ? ' ' : static_cast<char>(c));
  }
  return any ? 1 : 0;
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

void PrintBlanks(int count) {
  for (int i = 0; i < count; ++i) std::printf(" ");
}

void PrintBannerRule() {
  PrintFiltered(0xfff, "%s\n", std::string(kBannerWidth, '=').c_str());
}

// The name of an EPD position between "! " and "!", padded to the banner's width.
void PrintEpdBanner(const std::string& name) {
  PrintBannerRule();
  PrintFiltered(0xfff, "! ");
  PrintFiltered(0xfff, "%s ", name.c_str());
  PrintBlanks(66 - static_cast<int>(name.size()));
  PrintFiltered(0xfff, "!\n");
  PrintBannerRule();
}

// The title words of a test-file position, cut after the word that passes 65 columns.
void PrintTitleBanner(const std::vector<std::string>& words) {
  PrintBannerRule();
  PrintFiltered(0xfff, "! ");
  int width = 0;
  for (std::size_t i = 1; i < words.size(); ++i) {
    PrintFiltered(0xfff, "%s ", words[i].c_str());
    width += static_cast<int>(words[i].size()) + 1;
    if (width > 65) break;
  }
  PrintBlanks(67 - width);
  PrintFiltered(0xfff, "!\n");
  PrintBannerRule();
}

// The suites search without the opening books: a book move would answer a position without a
// search. The books stay closed afterwards.
void CloseBooksForSuites() {
  book::CloseBookStream(book::book_file);
  book::CloseBookStream(book::start_book_file);
  book::CloseBookStream(book::books_file);
}

void BeginSuite() {
  eval::test_suite_running = 1;
  search::test_suite_active = 1;
  CloseBooksForSuites();
}

void PrintSummary(const SuiteTotals& totals);

// The suite file is closed here; the summary follows when any position was searched.
void FinishSuite(std::FILE* file, const SuiteTotals& totals) {
  std::fclose(file);
  PrintSummary(totals);
  search::test_exit_count = 99;
  search::test_suite_active = 0;
  eval::test_suite_running = 0;
}

// One search of the game position as the suites and the benchmark run it: empty tables, no
// carried-over line, the evaluation margins at their floors, the clock settings of the game.
void SearchSuitePosition(SearchBlock* block) {
  search::WipeHashTables();
  search::previous_search_pv.pathl = 0;
  search::previous_search_pv.path_iteration = 0;
  eval::lazy_eval_margin = 200;
  eval::positional_swing_estimate = 300;
  search::is_thinking = 1;
  block->ply_state[1] = block->ply_state[0];
  RefreshDisplayPosition();
  search::DeepenSearch(board::wtm, 0, 0);
  search::is_thinking = 0;
}

// Reads the solution words (marks already removed by the caller's choice of avoid), searches and
// scores the answer.
void SolvePosition(SearchBlock* block, const std::vector<std::string>& solutions, int avoid, SuiteTotals& totals) {
  search::test_solution_count = 0;
  search::test_avoid_mode = avoid;
  PrintFiltered(0xfff, "solution ");
  for (const std::string& word : solutions) {
    std::string text = word;
    const Move move = board::ParseMoveText(block, text, 0, board::wtm, 0, 0);
    if (!move) {
      PrintBoardDiagram(stdout, block->position);
      continue;
    }
    const int number = search::test_solution_count + 1;
    if (search::test_solution_count < search::MAX_TEST_SOLUTIONS)
      search::test_solutions[search::test_solution_count++] = move;
    PrintFiltered(0xfff, "%d. %s", number, board::FormatMoveSan(block, move, 0, board::wtm));
    PrintFiltered(0xfff, avoid ? "? " : "  ");
  }
  PrintFiltered(0xfff, "\n");

  SearchSuitePosition(block);
  totals.iterations += search::current_iteration;
  totals.nodes += block->node_count;
  totals.time_cs += search::last_time_check_cs - search::search_start_cs;

  // The answer is the first move of the root's line; a position without a legal move has none.
  const search::PvLine& line = block->pv[0];
  const Move answer = line.pathl ? line.moves[1] : 0;
  bool listed = false;
  for (int i = 0; i < search::test_solution_count; ++i)
    if (search::test_solutions[i] == answer) listed = true;
  const bool right = avoid ? !listed : listed;
  totals.positions++;
  if (right) totals.right++;
  PrintFiltered(0xfff, right ? "----------------------> solution correct (%d/%d).\n"
                             : "----------------------> solution incorrect (%d/%d).\n",
                totals.right, totals.positions);
}

void PrintSummary(const SuiteTotals& totals) {
  if (totals.positions == 0) return;
  const int wrong = totals.positions - totals.right;
  PrintFiltered(0xfff, "\n\n\n");
  PrintFiltered(0xfff, "test results summary:\n\n");
  PrintFiltered(0xfff, "total positions searched..........%12d\n", totals.positions);
  PrintFiltered(0xfff, "number right......................%12d\n", totals.right);
  PrintFiltered(0xfff, "number wrong......................%12d\n", wrong);
  PrintFiltered(0xfff, "percentage right..................%12d\n", totals.right * 100 / totals.positions);
  PrintFiltered(0xfff, "percentage wrong..................%12d\n", wrong * 100 / totals.positions);
  PrintFiltered(0xfff, "total nodes searched..............%12" PRIu64 "\n", totals.nodes);
  PrintFiltered(0xfff, "average search depth..............%12.1f\n", totals.iterations / totals.positions);
  PrintFiltered(0xfff, "nodes per second..................%12" PRId64 "\n", PerSecond(totals.nodes, totals.time_cs));
}

// ---------------------------------------------------------------------------------------------
// EPD lines: four position fields (board, side, castling, en passant; the last ones may be
// missing, and a halfmove and fullmove count may follow), then operations "opcode operands;" in
// any order. Quoted operands may hold blanks and semicolons.

struct EpdLine {
  std::vector<std::string> position;
  int has_solution = 0;
  int avoid = 0;
  std::vector<std::string> solutions;
  std::string name;
};

bool AllOf(const std::string& word, const char* allowed) {
  return !word.empty() && word.find_first_not_of(allowed) == std::string::npos;
}

bool FitsField(int field, const std::string& word) {
  switch (field) {
    case 1: return word == "w" || word == "b";
    case 2: return word == "-" || AllOf(word, "KQkq");
    case 3: return word == "-" || (word.size() == 2 && word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' && word[1] <= '8');
    default: return false;
  }
}

// Cuts the operation part at the semicolons that are not inside double quotes.
std::vector<std::string> SplitOperations(const std::string& text) {
  std::vector<std::string> operations;
  std::string current;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      operations.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  operations.push_back(current);
  return operations;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

EpdLine ParseEpdLine(const std::string& line) {
  EpdLine epd;
  std::size_t at = 0;
  auto next_word = [&](std::size_t from, std::size_t* end) {
    const std::size_t start = line.find_first_not_of(" \t", from);
    if (start == std::string::npos) {
      *end = line.size();
      return std::string();
    }
    std::size_t stop = line.find_first_of(" \t;", start);
    if (stop == std::string::npos) stop = line.size();
    *end = stop;
    return line.substr(start, stop - start);
  };
  std::size_t end = 0;
  std::string word = next_word(at, &end);
  if (!word.empty()) {
    epd.position.push_back(word);
    at = end;
    for (int field = 1; field <= 3; ++field) {
      word = next_word(at, &end);
      if (!FitsField(field, word)) break;
      epd.position.push_back(word);
      at = end;
    }
    // Halfmove and fullmove counts after a complete position are not operations.
    for (int count = 0; count < 2 && epd.position.size() == 4; ++count) {
      word = next_word(at, &end);
      if (!AllOf(word, "0123456789")) break;
      at = end;
    }
  }
  bool avoid_seen = false;
  std::vector<std::string> avoid_moves;
  for (const std::string& operation : SplitOperations(line.substr(at))) {
    const std::string text = Trimmed(operation);
    const std::size_t blank = text.find_first_of(" \t");
    const std::string opcode = text.substr(0, blank);
    const std::string operands = blank == std::string::npos ? std::string() : Trimmed(text.substr(blank));
    if (opcode == "bm" || opcode == "am") {
      std::vector<std::string> moves;
      SplitCommandLine(" \t", moves, operands);
      if (opcode == "bm" && !epd.has_solution) {
        epd.has_solution = 1;
        epd.solutions = moves;
      } else if (opcode == "am" && !avoid_seen) {
        avoid_seen = true;
        avoid_moves = moves;
      }
    } else if (opcode == "id") {
      // The name stands between double quotes; an unquoted name is taken as it is.
      const std::size_t open = operands.find('"');
      const std::size_t close = open == std::string::npos ? open : operands.find('"', open + 1);
      epd.name = close != std::string::npos ? operands.substr(open + 1, close - open - 1) : operands;
    }
  }
  // A line with both lists is judged by its best moves.
  if (!epd.has_solution && avoid_seen) {
    epd.has_solution = 1;
    epd.avoid = 1;
    epd.solutions = avoid_moves;
  }
  return epd;
}

std::FILE* OpenSuiteFile(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (!file) {
    std::printf("file %s does not exist.\n", name);
    std::fflush(stdout);
    return nullptr;
  }
  return RefusedInputFile(file, name, "test file") ? nullptr : file;
}

}  // namespace

void RunEpdSuite(const char* name) {
  std::FILE* file = OpenSuiteFile(name);
  if (!file) return;
  SearchBlock* block = search::block_table[0];
  BeginSuite();
  SuiteTotals totals;
  std::string line;
  while (ReadFileLine(file, line)) {
    if (IsBlank(line)) continue;
    const EpdLine epd = ParseEpdLine(line);
    if (!epd.has_solution) {
      PrintFiltered(0xfff, "Error am/bm field missing, input string follows\n%s\n", line.c_str());
      continue;
    }
    PrintEpdBanner(epd.name);
    // The position is read as a position only: the line never reaches the command interpreter.
    if (!board::ParseFenPosition(block->ply_state[0], static_cast<int>(epd.position.size()), epd.position.data(), 0)) {
      PrintFiltered(0xfff, "ERROR.  position refused, input string follows\n%s\n", line.c_str());
      continue;
    }
    // The game position is then what a FEN command would have made of it.
    commands::AfterPositionSetUp(block);
    SolvePosition(block, epd.solutions, epd.avoid, totals);
  }
  FinishSuite(file, totals);
}

void RunTestFile(const char* name) {
  std::FILE* file = OpenSuiteFile(name);
  if (!file) return;
  PrintFiltered(0xfff, "\n");
  std::string line;
  ReadFileLine(file, line);
  if (line.find("title") == std::string::npos) {
    std::fclose(file);
    RunEpdSuite(name);
    return;
  }
  SearchBlock* block = search::block_table[0];
  BeginSuite();
  SuiteTotals totals;
  std::vector<std::string> words;
  while (ReadFileLine(file, line)) {
    if (SplitCommandLine(" ;", words, line) == 0) continue;
    if (words[0] == "end") break;
    if (words[0] == "title") {
      PrintTitleBanner(words);
    } else if (words[0] == "solution") {
      // A mark on any word decides for the whole list: "?" moves to avoid, "!" best moves.
      int avoid = 0;
      std::vector<std::string> solutions;
      for (std::size_t i = 1; i < words.size(); ++i) {
        std::string word = words[i];
        if (word.back() == '?') avoid = 1;
        if (word.back() == '!') avoid = 0;
        while (!word.empty() && (word.back() == '?' || word.back() == '!')) word.pop_back();
        solutions.push_back(word);
      }
      SolvePosition(block, solutions, avoid, totals);
    } else {
      RunCommandText(block, line);
    }
  }
  FinishSuite(file, totals);
}

void ScoreTestPositions(const char* name) {
  std::FILE* file = OpenSuiteFile(name);
  if (!file) return;
  SearchBlock* block = search::block_table[0];
  eval::test_suite_running = 1;
  std::string line;
  std::vector<std::string> words;
  while (ReadFileLine(file, line)) {
    const int count = SplitCommandLine(" ;", words, line);
    if (count == 0) continue;
    if (words[0] == "end") break;
    int position_words = count;
    std::string id;
    for (int i = 2; i < count; ++i) {
      if (words[i] != "id") continue;
      if (i + 1 < count) id = words[i + 1];
      position_words = i;
      break;
    }
    // Only the position words go to the FEN reader; a refused position has no score.
    if (!board::ParseFenPosition(block->ply_state[0], position_words, words.data(), 0)) continue;
    block->ply_state[0].castle_white = 0;
    block->ply_state[0].castle_black = 0;
    eval::wtm_at_root = board::wtm;
    eval::PrepareEvaluation(block, board::wtm);
    block->pawn_entry_cache.key = 0;
    const int score = eval::EvaluatePosition(block, 0, board::WHITE, -999999, 999999);
    if (!id.empty()) PrintFiltered(0xfff, "id=%s  ", id.c_str());
    PrintFiltered(0xfff, "score=%d\n", score);
  }
  std::fclose(file);
  search::test_exit_count = 99;
  eval::test_suite_running = 0;
}

namespace {

struct BenchPosition {
  const char* board;
  const char* side;
  const char* castling;  // null: no castling word
  int depth;
};

constexpr BenchPosition kBenchPositions[] = {
    {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5", "w", nullptr, 11},
    {"rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R", "w", "KQkq", 11},
    {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8", "w", nullptr, 14},
    {"r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1", "b", nullptr, 11},
    {"2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1", "b", nullptr, 12},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1", "b", "kq", 11},
};

}  // namespace

void RunBenchmark() {
  SearchBlock* block = search::block_table[0];
  const int saved_time = search::fixed_search_time_cs;
  const int saved_depth = search::depth_limit;
  const std::uint32_t saved_mask = display_mask;
  eval::test_suite_running = 1;
  display_mask = 1;
  search::fixed_search_time_cs = 90000;
  CloseBooksForSuites();
  search::test_solution_count = 0;
  search::test_avoid_mode = 0;

  PrintFiltered(0xfff, "Running benchmark. . .\n");
  std::printf(".");
  std::fflush(stdout);
  std::uint64_t nodes = 0;
  std::int64_t time_cs = 0;
  const int count = static_cast<int>(sizeof kBenchPositions / sizeof kBenchPositions[0]);
  for (int i = 0; i < count; ++i) {
    const BenchPosition& bench = kBenchPositions[i];
    std::string words[3] = {bench.board, bench.side, bench.castling ? bench.castling : ""};
    board::ParseFenPosition(block->ply_state[0], bench.castling ? 3 : 2, words, 0);
    search::depth_limit = bench.depth;
    SearchSuitePosition(block);
    nodes += block->node_count;
    time_cs += search::search_end_cs - search::time_used_start_cs;
    std::printf(i + 1 < count ? "." : "\n");
    std::fflush(stdout);
  }

  // Whole seconds, as the report has always given them; less than a second counts as one.
  const std::int64_t seconds = time_cs / 100;
  const std::int64_t divisor = seconds > 0 ? seconds : 1;
  PrintFiltered(0xfff, "Total nodes: %" PRIu64 "\n", nodes);
  PrintFiltered(0xfff, "Raw nodes per second: %" PRId64 "\n", static_cast<std::int64_t>(nodes / divisor));
  PrintFiltered(0xfff, "Total elapsed time: %" PRId64 "\n", seconds);
  PrintFiltered(0xfff, "SMP time-to-ply measurement: %f\n", 640.0 / static_cast<double>(divisor));

  search::test_exit_count = 99;
  eval::test_suite_running = 0;
  display_mask = saved_mask;
  search::fixed_search_time_cs = saved_time;
  search::depth_limit = saved_depth;
  BeginNextGame();
}

namespace commands {

namespace {

// The file word again with only blanks, tabs, ';' and '=' as separators, so that a path keeps its
// slashes.
std::vector<std::string> FileCommandWords() {
  std::vector<std::string> words;
  SplitCommandLine("\t ;=", words, input_line);
  return words;
}

// "test <file> [exitcnt]" and "evtest <file>": the file word, then the driver.
int RunFileDriver(const char* usage, void (*driver)(const char*), int takes_exit_count) {
  if (Busy()) return 2;
  const std::vector<std::string> words = FileCommandWords();
  if (words.size() < 2) {
    std::printf("%s", usage);
    return 1;
  }
  if (takes_exit_count && words.size() > 2) {
    long long count = 0;
    if (ParseWholeNumber(words[2], 0, INT_MAX, &count) != NUMBER_OK) {
      PrintFiltered(0xfff, "ERROR.  %s: exit count %s is not a number from 0 to %d; nothing run.\n",
                    words[0].c_str(), words[2].c_str(), INT_MAX);
      return 1;
    }
    search::test_exit_count = static_cast<int>(count);
  }
  driver(words[1].c_str());
  search::ponder_move = 0;
  search::previous_search_pv.pathl = 0;
  search::previous_search_pv.path_iteration = 0;
  return 1;
}

}  // namespace

int Test(SearchBlock*) { return RunFileDriver("usage:  test <filename> [exitcnt]\n", RunTestFile, 1); }

int EvTest(SearchBlock*) { return RunFileDriver("usage:  evtest <filename> [exitcnt]\n", ScoreTestPositions, 0); }

int Bench(SearchBlock*) {
  // The benchmark replaces the game position and runs searches of its own: never inside a search.
  if (Busy()) return 2;
  RunBenchmark();
  return 1;
}

}  // namespace commands

}  // namespace console
