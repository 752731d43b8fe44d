// The evaluation-term commands, personality files and "score": term lists and changes with their
// messages, saving and loading every term and setting, files that load themselves or end early, and
// the refusals while a search runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"
#include "support/console_support.h"
#include "support/scratch_folder.h"

namespace {

using testsupport::CountOf;
using testsupport::RunCaptured;
using testsupport::RunLine;

// Every value of every slot in stored order, for comparing whole term tables.
std::vector<int> AllTermValues() {
  std::vector<int> values;
  for (int slot = 0; slot < eval::EVAL_TERM_SLOTS; ++slot)
    for (int i = 0; i < eval::EvalTermCount(slot); ++i) values.push_back(eval::eval_term_value[slot][i]);
  return values;
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

std::string CapturePrintTermTable(const int* values, int count) {
  ::testing::internal::CaptureStdout();
  console::PrintTermTable(values, count);
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// Each test runs in a folder of its own (the evaluation save file goes to the current folder) and
// leaves the terms and settings as it found them.
class Terms : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    scratch_ = std::make_unique<testsupport::ScratchFolder>();
    ASSERT_TRUE(scratch_->made());
    std::snprintf(saved_pers_path_, sizeof saved_pers_path_, "%s", console::pers_path);
    std::snprintf(console::pers_path, sizeof console::pers_path, "%s", scratch_->path().c_str());
    saved_extensions_ = {search::check_extension, search::onerep_extension, search::recapture_extension,
                         search::pushpp_extension, search::mate_extension, search::null_reduction_min,
                         search::null_reduction_max};
    saved_noise_ = search::noise_level;
    saved_draw_score_ = search::draw_score;
    console::quiet_loading = 0;
  }
  void TearDown() override {
    eval::RestoreDefaultEvalTerms();
    search::check_extension = saved_extensions_[0];
    search::onerep_extension = saved_extensions_[1];
    search::recapture_extension = saved_extensions_[2];
    search::pushpp_extension = saved_extensions_[3];
    search::mate_extension = saved_extensions_[4];
    search::null_reduction_min = saved_extensions_[5];
    search::null_reduction_max = saved_extensions_[6];
    search::noise_level = saved_noise_;
    search::draw_score = saved_draw_score_;
    std::snprintf(console::pers_path, sizeof console::pers_path, "%s", saved_pers_path_);
    if (console::input_stream != stdin) std::fclose(console::input_stream);
    console::input_stream = stdin;
    scratch_.reset();
    ConsoleTest::TearDown();
  }
  std::string File(const std::string& name) const { return scratch_->File(name); }

  std::unique_ptr<testsupport::ScratchFolder> scratch_;
  char saved_pers_path_[console::PATH_BUFFER_SIZE];
  std::vector<int> saved_extensions_;
  std::uint64_t saved_noise_ = 0;
  int saved_draw_score_ = 0;
};

TEST(TermTablePrint, LineWidthsFollowTheCount) {
  std::vector<int> values(128);
  for (int i = 0; i < 128; ++i) values[static_cast<std::size_t>(i)] = i;
  const struct {
    int count;
    int lines;
  } cases[] = {{9, 1}, {64, 4}, {20, 2}, {8, 1}, {4, 1}, {128, 8}, {0, 0}};
  for (const auto& c : cases) {
    const std::string out = CapturePrintTermTable(values.data(), c.count);
    EXPECT_EQ(CountOf(out, "\n"), c.lines) << c.count;
    // Every line is indented, and no value is lost or printed twice.
    std::istringstream lines(out);
    int values_seen = 0;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.rfind("    ", 0), 0u) << line;
      std::istringstream numbers(line);
      for (int v; numbers >> v; ++values_seen) EXPECT_EQ(v, values_seen);
    }
    EXPECT_EQ(values_seen, c.count);
  }
  EXPECT_EQ(CapturePrintTermTable(values.data(), 9), "      0   1   2   3   4   5   6   7   8 \n");
  EXPECT_EQ(CapturePrintTermTable(values.data(), 20).substr(0, 45), "      0   1   2   3   4   5   6   7   8   9 \n");
}

TEST(TermTablePrint, SquareTableShowsRankEightFirst) {
  std::vector<int> board(64);
  for (int sq = 0; sq < 64; ++sq) board[static_cast<std::size_t>(sq)] = sq;  // a1 = 0 ... h8 = 63
  const std::string out = CapturePrintTermTable(board.data(), eval::EVAL_TERM_BOARD);
  std::istringstream lines(out);
  std::string first, line;
  std::getline(lines, first);
  EXPECT_EQ(first, "     56  57  58  59  60  61  62  63  | 8");
  for (int i = 0; i < 7; ++i) std::getline(lines, line);
  EXPECT_EQ(line, "      0   1   2   3   4   5   6   7  | 1");
  std::getline(lines, line);
  EXPECT_EQ(line, "    ---------------------------------");
  std::getline(lines, line);
  EXPECT_EQ(line, "      a   b   c   d   e   f   g   h");
}

TEST_F(Terms, SingleTermChangeShowsOldAndNew) {
  const std::string out = RunCaptured("evaluation 1 120");
  EXPECT_EQ(out, std::string(eval::eval_term_name[1]) + " old:100  new:120\n");
  EXPECT_EQ(std::string(eval::eval_term_name[1]).size(), 32u);
  EXPECT_EQ(eval::pawn_value, 120);
  // The game position's material follows the new value (White is a pawn up after this set-up).
  RunCaptured("setboard 4k3/8/8/8/8/8/P7/4K3 w");
  EXPECT_EQ(block_->position.material_evaluation, 120);
}

TEST_F(Terms, WrongValueCountsAndUnknownSlotsChangeNothing) {
  const std::vector<int> before = AllTermValues();
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"evaluation 1 120 130", "this eval term requires exactly 1 value.\n"},
      // A slot without its value would otherwise be set to 0.
      {"evaluation 1", "this eval term requires exactly 1 value.\n"},
      {"evaluation 32 1 2 3", "this eval term (connected passed pawn [rank]     [32]) requires exactly 8 values.\n"},
      {"evaluation 31 1 2", "requires exactly 64 values.\n"},
      {"evaluation 0 5", "ERROR.  evaluation term 0 does not exist\n"},
      {"evaluation 300 5", "ERROR.  evaluation term 300 does not exist\n"},
      {"evaluation -1 5", "ERROR.  evaluation term -1 does not exist\n"},
      {"evaluation 200 5", "ERROR.  evaluation term 200 does not exist\n"},
      {"evaluation", "usage:  evaluation list|save <file>|<slot> <values...>\n"},
  };
  for (const auto& c : cases) {
    const std::string out = RunCaptured(c.line);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.line << ": " << out;
  }
  EXPECT_EQ(AllTermValues(), before);
}

TEST_F(Terms, TableEnteredFromRankEightAndMirroredForBlack) {
  std::string line = "evaluation 31";
  for (int i = 0; i < 64; ++i) {
    line += ' ';
    line += std::to_string(i + 1);
  }
  const std::string out = RunCaptured(line);
  EXPECT_NE(out.find("old:\n"), std::string::npos);
  EXPECT_NE(out.find("new:\n      1   2   3   4   5   6   7   8  | 8\n"), std::string::npos) << out;
  EXPECT_EQ(eval::pawn_square_white[56], 1);  // a8
  EXPECT_EQ(eval::pawn_square_white[7], 64);  // h1
  EXPECT_EQ(eval::pawn_square_black[0], 1);   // the Black copy is the White board with its ranks swapped
  const std::string list = RunCaptured("evaluation list");
  EXPECT_NE(list.find(" 31  " + std::string(eval::eval_term_name[31]) + "\n      1   2   3   4   5   6   7   8  | 8\n"),
            std::string::npos);
}

TEST_F(Terms, ListShowsHeadingsSinglesAndLists) {
  const std::string out = RunCaptured("evaluation list");
  EXPECT_EQ(out.rfind("------------piece values--------------------\n", 0), 0u) << out.substr(0, 80);
  // Names are 32 characters wide.
  EXPECT_NE(out.find("  1  pawn value" + std::string(22, ' ') + "     100\n"), std::string::npos);
  EXPECT_NE(out.find(" 34  passed pawn [rank]" + std::string(14, ' ') + "\n      0  12  20  32  48  96 128   0 \n"),
            std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
}

TEST_F(Terms, ChangesAndLoadingAreRefusedWhileSearching) {
  WriteFile(File("p.tpf"), "evaluation 1 150\n");
  search::is_thinking = 1;
  int result = 0;
  RunCaptured("evaluation 1 120", &result);
  EXPECT_EQ(result, 2);
  RunCaptured("personality load p.tpf", &result);
  EXPECT_EQ(result, 2);
  RunCaptured("score", &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(eval::pawn_value, 100);
  // Looking and saving change nothing: allowed.
  RunCaptured("evaluation list", &result);
  EXPECT_EQ(result, 1);
  RunCaptured("personality save q", &result);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(std::filesystem::exists(File("q.tpf")));
  search::is_thinking = 0;
  search::is_pondering = 1;
  RunCaptured("evaluation 1 120", &result);
  EXPECT_EQ(result, 2);
  search::is_pondering = 0;
}

TEST_F(Terms, PersonalityFileLayout) {
  search::onerep_extension = 30;
  search::null_reduction_min = 120;
  search::null_reduction_max = 180;
  const std::string out = RunCaptured("personality save layout");
  EXPECT_EQ(out, "saving personality to file \"" + File("layout.tpf") + "\"\n");
  const std::string text = ReadFile(File("layout.tpf"));
  EXPECT_EQ(text.rfind("# Talvek v19.19 QV personality file\n"
                       "extension/onerep      0.50\n"
                       "extension/check       1.00\n"
                       "extension/recapture   0.75\n"
                       "extension/pushpp      0.75\n"
                       "extension/mate        0.75\n"
                       "selective             1 2\n"
                       "evaluation   1     100\n",
                       0),
            0u)
      << text.substr(0, 300);
  EXPECT_NE(text.find("\nevaluation  34 0 12 20 32 48 96 128 0 \n"), std::string::npos);
  // A board from rank 8 down: the pawn table's a8..h8 are all 0, its rank 2 has the -4 on d2 and e2.
  EXPECT_NE(text.find("\nevaluation  31 0 0 0 0 0 0 0 0 10 10 10 12 12 10 10 10 "), std::string::npos);
  // The widest default line (128 values) fits the interpreter's line.
  std::istringstream lines(text);
  std::size_t widest = 0;
  for (std::string line; std::getline(lines, line);) widest = std::max(widest, line.size());
  EXPECT_LE(widest, static_cast<std::size_t>(console::INPUT_LINE_SIZE - 1));
  EXPECT_GE(widest, 500u);
  // ".tpf" is not added twice; a name with '/' is taken as it is.
  RunCaptured("personality save " + File("second.tpf"));
  EXPECT_TRUE(std::filesystem::exists(File("second.tpf")));
}

TEST_F(Terms, EveryTermSurvivesSaveAndLoad) {
  // Distinct values in every slot, several of them wide, so that some lines are longer than the
  // interpreter's own lines.
  int n = 0;
  for (int slot = 0; slot < eval::EVAL_TERM_SLOTS; ++slot) {
    const int count = eval::EvalTermCount(slot);
    if (count == 0) continue;
    std::vector<int> values(static_cast<std::size_t>(count));
    int low = 0, high = 0;
    eval::EvalTermRange(slot, &low, &high);
    for (int& v : values) v = low + (n++ * 7919) % (high - low + 1);
    ASSERT_EQ(eval::SetEvalTerm(slot, values.data(), count), 1);
  }
  search::check_extension = 37;
  search::mate_extension = 0;
  search::null_reduction_min = search::null_reduction_max = 0;
  search::noise_level = 4321;
  search::draw_score = -17;
  const std::vector<int> saved = AllTermValues();
  RunCaptured("personality save all");
  const std::string text = ReadFile(File("all.tpf"));
  std::istringstream lines(text);
  std::size_t widest = 0;
  for (std::string line; std::getline(lines, line);) widest = std::max(widest, line.size());
  EXPECT_GT(widest, static_cast<std::size_t>(console::INPUT_LINE_SIZE));

  eval::RestoreDefaultEvalTerms();
  search::check_extension = search::mate_extension = 45;
  search::null_reduction_min = 180;
  search::null_reduction_max = 240;
  search::noise_level = 100000;
  search::draw_score = 1;
  ASSERT_NE(AllTermValues(), saved);
  const std::string out = RunCaptured("personality load all.tpf");
  EXPECT_EQ(AllTermValues(), saved);
  EXPECT_EQ(search::check_extension, 37);
  EXPECT_EQ(search::mate_extension, 0);
  EXPECT_EQ(search::null_reduction_min, 0);
  EXPECT_EQ(search::null_reduction_max, 0);
  // Settings outside the personality keep the values they have when it is loaded.
  EXPECT_EQ(search::noise_level, 100000u);
  EXPECT_EQ(search::draw_score, 1);
  // The term and extension changes stay silent while the file loads; the flag is down afterwards.
  EXPECT_EQ(out.find(" old:"), std::string::npos) << out.substr(0, 400);
  EXPECT_EQ(out.find("refused"), std::string::npos);
  EXPECT_EQ(console::quiet_loading, 0);
  // Saved again, the file is the same.
  RunCaptured("personality save again");
  EXPECT_EQ(ReadFile(File("again.tpf")), text);
}

TEST_F(Terms, EvaluationSaveFileEndsWithExitThatEndsOnlyItself) {
  RunCaptured("evaluation 2 333");
  const std::string out = RunCaptured("evaluation save ev");
  EXPECT_EQ(out, "saving to file \"ev.tpf\"\n");
  const std::string text = ReadFile(File("ev.tpf"));
  EXPECT_EQ(text.rfind("evaluation   1     100\nevaluation   2     333\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 5), "\nexit");
  EXPECT_EQ(text.find("extension"), std::string::npos);

  // Loaded from a command file that goes on after it: the file's "exit" must not close the
  // command file, and lines after "exit" in the loaded file are not run.
  eval::RestoreDefaultEvalTerms();
  WriteFile(File("ev2.tpf"), text + "\nevaluation 3 777\n");
  WriteFile(File("commands"), "sd 4\n");
  std::FILE* command_file = std::fopen(File("commands").c_str(), "rb");
  ASSERT_NE(command_file, nullptr);
  console::input_stream = command_file;
  RunCaptured("personality load ev2.tpf");
  EXPECT_EQ(console::input_stream, command_file);
  EXPECT_EQ(eval::knight_value, 333);
  EXPECT_EQ(eval::bishop_value, 300);
}

TEST_F(Terms, FilesThatCannotBeOpened) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"personality save /nonexistent-folder/p", "ERROR.  Unable to open personality file /nonexistent-folder/p for writing\n"},
      {"evaluation save blocked", "ERROR.  Unable to open blocked for writing\n"},
  };
  std::filesystem::create_directory(File("blocked.tpf"));  // a folder where the file would go
  for (const auto& c : cases) EXPECT_EQ(RunCaptured(c.line), c.message) << c.line;
  // A personality file that is not there is passed over without a word beyond the loading line.
  EXPECT_EQ(RunCaptured("personality load missing"), "Loading personality file " + File("missing") + "\n");
  EXPECT_EQ(RunCaptured("personality"), "usage:  personality load|save <filename>\n");
  EXPECT_EQ(RunCaptured("personality other x"), "");
}

TEST_F(Terms, PersonalityFilesRunNoShellAndStopLoadingThemselves) {
  const std::string marker = File("shell-ran");
  WriteFile(File("shell.tpf"), "!touch " + marker + "\nnoise 1234\n");
  console::input_line_typed = 1;  // the "personality" line itself was typed at the console
  std::string out = RunCaptured("personality load shell.tpf");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_NE(out.find("shell commands are only run when typed at the console"), std::string::npos);
  EXPECT_EQ(search::noise_level, 1234u);

  // A file that loads itself stops at the nesting limit, and the lines after the nested load still
  // run once per level.
  WriteFile(File("self.tpf"), "personality load self.tpf\ndrawscore 7\n");
  search::draw_score = 0;
  out = RunCaptured("personality load self.tpf");
  EXPECT_EQ(CountOf(out, "Loading personality file"), 9);
  EXPECT_NE(out.find("ERROR.  personality files nested more than 8 deep"), std::string::npos);
  EXPECT_EQ(search::draw_score, 7);
  EXPECT_EQ(console::quiet_loading, 0);
  // An ordinary nested load keeps the outer file quiet after the inner one ends.
  WriteFile(File("inner.tpf"), "evaluation 2 301\n");
  WriteFile(File("outer.tpf"), "personality load inner.tpf\nevaluation 3 302\n");
  out = RunCaptured("personality load outer.tpf");
  EXPECT_EQ(out.find(" old:"), std::string::npos) << out;
  EXPECT_EQ(eval::knight_value, 301);
  EXPECT_EQ(eval::bishop_value, 302);
}

TEST_F(Terms, PersonalityFileIsAnOrdinaryCommandFile) {
  WriteFile(File("cr.tpf"), "# comment\r\nnoise 2468\r\n\r\nevaluation 5 950\r\nhashp 64K");
  RunCaptured("personality load cr.tpf");
  EXPECT_EQ(search::noise_level, 2468u);
  EXPECT_EQ(eval::queen_value, 950);
  EXPECT_EQ(eval::pawn_hash_entries, 2048u);  // the last line has no newline
  RunCaptured("hashp 768K");
}

TEST_F(Terms, ScoreShowsThePartsOfTheEvaluation) {
  RunCaptured("setboard r1bqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq");
  const std::string out = RunCaptured("score");
  std::istringstream lines(out);
  std::vector<std::string> got;
  // (Preparing the evaluation may first report that it clears the hash tables.)
  for (std::string line; std::getline(lines, line);)
    if (!got.empty() || line.rfind("note:", 0) == 0) got.push_back(line);
  ASSERT_EQ(got.size(), 9u) << out;
  EXPECT_EQ(got[0], "note: scores are for the white side");
  const char* labels[] = {"material evaluation.................", "development.........................",
                          "pawn evaluation.....................", "passed pawn evaluation..............",
                          "passed pawn race evaluation.........", "king safety evaluation..............",
                          "interactive piece evaluation........", "total evaluation...................."};
  double sum = 0;
  for (int i = 0; i < 8; ++i) {
    const std::string& line = got[static_cast<std::size_t>(i) + 1];
    ASSERT_EQ(line.rfind(labels[i], 0), 0u) << line;
    const double value = std::stod(line.substr(std::string(labels[i]).size()));
    if (i < 7) sum += value;
    // Black has no knight on b8: a knight and the bonus for the trade that left it.
    if (i == 0) {
      EXPECT_DOUBLE_EQ(value, eval::AdjustMaterialForTrades(block_->position) / 100.0);
      EXPECT_GT(value, 3.0);
    }
    if (i == 7) {
      EXPECT_NEAR(sum, value, 0.011);
    }
  }
  // Without pawns there is no king-safety part, whatever the evaluation of the last position left.
  RunCaptured("setboard 4k3/8/8/8/8/8/8/4KQ2 b");
  const std::string bare = RunCaptured("score");
  EXPECT_NE(bare.find("king safety evaluation..............   0.00\n"), std::string::npos) << bare;
  // From White's side whoever is to move.
  RunCaptured("setboard r1bqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
  EXPECT_NE(RunCaptured("score").find("material evaluation.................   4.20\n"), std::string::npos);
}

}  // namespace
