/*
 * Sets the console, search and evaluation globals to a known start before each test, then drives
 * the interpreter with command text and collects what it prints. Commands and played moves work on
 * block 0 of the search block table and on those globals, so the effects of one call carry into
 * the next. The help checks build on the captured runs: they copy the shipped help file into a
 * scratch folder, run the help command there and compare its text with the command words.
 */
#include "support/console_support.h"

#include <fstream>
#include <set>
#include <sstream>

#include "console/pgn.h"
#include "eval/eval.h"
#include "search/search.h"
#include "support/board_support.h"
#include "support/scratch_folder.h"

namespace testsupport {

void ConsoleTest::SetUp() {
  block_ = GameBlock();
  // The flag is static, so the evaluation is initialized once per process, by whichever test sets
  // up first.
  static bool evaluation_ready = false;
  if (!evaluation_ready) {
    eval::InitializeEvaluation();
    evaluation_ready = true;
  }
  console::CloseLogFiles();
  console::history_file = std::tmpfile();
  console::input_stream = stdin;
  console::ClearInputBuffer();
  console::xboard_mode = console::ics_mode = 0;
  // Pings an earlier test left held are answered here, where nothing shows them, so that no test
  // sees another's pong.
  output::display_mask = 0;
  console::AnswerPendingPings();
  output::display_mask = 0xcff;
  console::post_mode = 0;
  console::kibitz_level = 0;
  console::batch_mode = 0;
  console::alarm_char = 0;
  console::speech_enabled = 0;
  // The program's own draw score and no search limits: the search tests' preparation leaves a draw
  // score of 0, setting tests leave limits, and either changes what a search explores (the bench
  // node count, for one).
  search::draw_score = 1;
  search::depth_limit = 0;
  search::node_limit = 0;
  search::fixed_search_time_cs = 0;
  search::ponder_enabled = 1;
  console::new_game_flag = 0;
  console::game_started = 0;
  console::draw_offer_pending = 0;
  console::accept_draws = console::offer_draws = 1;
  console::flag_forfeits = 0;
  console::resign_threshold = 9;
  console::resign_count = console::draw_count = 5;
  console::resign_counter = console::draw_counter = 0;
  console::engine_is_white = 0;
  // (Moved-in temporaries: GCC 12 misreads assigning a literal to a global string as overlapping.)
  console::pgn_result = std::string("*");
  console::pgn_white = "unknown";
  console::pgn_black = "Talvek 19.19 QV";
  search::is_thinking = search::is_pondering = search::is_puzzling = 0;
  search::analyze_mode = 0;
  search::stop_all_search = 0;
  search::time_stop_count = 0;
  search::ponder_result = 0;
  search::ponder_move = 0;
  search::force_mode = 0;
  search::game_over = 0;
  search::depth_limit = 0;
  search::moves_since_book = 0;
  search::time_increment_cs = 0;
  search::opponent_clock_cs = 180000;
  search::control_moves = 60;
  search::later_control_moves = 30;
  board::initial_position_text.clear();
  eval::draw_value[0] = eval::draw_value[1] = 0;
  console::SetUpGameStart(block_);
  // PlayMoves starts from these two values: White to move at move 1 makes its first history record
  // number 0.
  board::wtm = 1;
  eval::move_number = 1;
}

void ConsoleTest::TearDown() {
  console::CloseLogFiles();
  search::is_thinking = search::is_pondering = 0;
  console::xboard_mode = console::ics_mode = 0;
}

int RunLine(const std::string& text) { return console::RunCommandText(search::block_table[0], text); }

std::string RunCaptured(const std::string& text, int* result) {
  ::testing::internal::CaptureStdout();
  const int r = RunLine(text);
  // Text still in the stdio buffer must reach the capture before it ends. GoogleTest allows one
  // stdout capture at a time, so a caller must not already be capturing.
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  if (result) *result = r;
  return out;
}

void PlayMoves(const std::string& moves) {
  std::istringstream words(moves);
  std::string word;
  search::SearchBlock* block = search::block_table[0];
  while (words >> word) {
    std::string text = word;
    const board::Move move = board::ParseMoveText(block, text, 0, board::wtm, 1, 0);
    // A failed assertion returns from this function only: the moves before the illegal one stay
    // played and the caller runs on.
    ASSERT_NE(move, 0u) << "illegal move " << word;
    // Records count half-moves from 0: White's move 1 gives 2*1-1-1 = 0, Black's reply 2*1-0-1 =
    // 1, White's move 2 gives 2. The SAN text is made before the move is played, while the board
    // still holds the position it starts from.
    console::WriteHistoryRecord(2 * eval::move_number - board::wtm - 1, board::FormatMoveSan(block, move, 0, board::wtm));
    board::PlayGameMove(block, move, board::wtm);
    board::wtm ^= 1;
    if (board::wtm) eval::move_number++;
  }
}

// Matches may overlap, since the search resumes one character on: "aa" occurs twice in "aaa". An
// empty text also matches at the end, so "ab" gives 3.
int CountOf(const std::string& haystack, const std::string& text) {
  int count = 0;
  for (std::size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1)) ++count;
  return count;
}

// SetUp does not call this. The player names and the result keep their values here.
void ResetPgnTagFields() {
  console::pgn_event = console::pgn_site = console::pgn_round = std::string("?");
  console::pgn_date = std::string("????.??.??");
  console::pgn_white_elo.clear();
  console::pgn_black_elo.clear();
}

std::string PgnFixturePath(const std::string& name) {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind("/support/")) + "/fixtures/pgn/" + name;
}

std::string ShippedHelpFile() {
  const std::string here = __FILE__;
  // A source path of /src/tests/support/console_support.cpp leads to /src/console/talvek.hlp. If
  // the file cannot be opened, the returned text is empty.
  std::ifstream shipped(here.substr(0, here.rfind("/tests/support/")) + "/console/talvek.hlp", std::ios::binary);
  std::stringstream text;
  text << shipped.rdbuf();
  return text.str();
}

std::vector<std::string> WordsWithoutHelpPage(const std::vector<std::string>& words) {
  const std::string text = ShippedHelpFile();
  ScratchFolder folder;
  folder.Write("talvek.hlp", text);
  std::vector<std::string> missing;
  // An empty help text gets an entry of its own, so the result is not empty even for an empty word
  // list.
  if (text.empty()) missing.push_back("(the help file itself)");
  for (const std::string& word : words) {
    // The page is the one of this word: its text names the word.
    const std::string page = RunCaptured("help " + word);
    if (page.empty() || page.rfind("Sorry", 0) == 0 || page.find(word) == std::string::npos) missing.push_back(word);
  }
  return missing;
}

std::vector<std::string> CommandWordsWithoutHelpPage() { return WordsWithoutHelpPage(console::CommandWords()); }

std::vector<std::string> HelpIndexNames() {
  ScratchFolder folder;
  folder.Write("talvek.hlp", ShippedHelpFile());
  std::istringstream index(RunCaptured("help"));
  std::vector<std::string> names;
  for (std::string line; std::getline(index, line);) {
    // The header sentences are not indented, and a heading of a list ends in a colon.
    if (line.rfind("  ", 0) != 0 || (!line.empty() && line.back() == ':')) continue;
    // A line such as "  go, move .... text" yields go and move; without dots, the whole line is
    // read as names.
    const std::size_t dots = line.find(" ..");
    std::istringstream words(dots == std::string::npos ? line : line.substr(0, dots));
    for (std::string name; words >> name;) {
      if (name.size() > 1 && name.back() == ',') name.pop_back();
      // Words that open with an angle bracket are skipped as names.
      if (name[0] != '<') names.push_back(name);
    }
  }
  return names;
}

std::vector<std::string> CommandWordsLeftOutOfHelpIndex() {
  const std::vector<std::string> names = HelpIndexNames();
  // The set serves only the lookup; the result keeps the order of the command words.
  const std::set<std::string> named(names.begin(), names.end());
  std::vector<std::string> missing;
  for (const std::string& word : console::CommandWords())
    if (!named.count(word)) missing.push_back(word);
  return missing;
}

}  // namespace testsupport
