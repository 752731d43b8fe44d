// The multi-threaded build's word list: the thread words are commands there.
#include <gtest/gtest.h>

#include "console/console.h"
#include "search/search.h"
#include "support/console_support.h"

namespace {

// Checks the thread commands through the interpreter: how typed abbreviations pick a word, what
// the settings answer and which values they leave behind. The fixture adds nothing to the shared
// console setup, so the tests differ just in the lines they run.
class InterpreterMp : public testsupport::ConsoleTest {};

TEST_F(InterpreterMp, ThreadWordsTakeTheirPlaceInTheOrder) {
  const struct {
    // Shorter words win or lose by their place in the list: "s" picks smpgroup, so savegame needs
    // "sa", and "smpm" picks smpmin although smpmt begins the same way.
    const char* typed;
    const char* selected;
  } cases[] = {{"s", "smpgroup"}, {"smpm", "smpmin"}, {"smpmt", "smpmt"}, {"mt", "mt"},
               {"smpr", "smproot"}, {"m", "move"},     {"sa", "savegame"}};
  for (const auto& c : cases) EXPECT_STREQ(console::SelectedCommandWord(c.typed), c.selected) << c.typed;
}

TEST_F(InterpreterMp, AThreadChangeDuringASearchRestartsTheLoop) {
  search::is_thinking = 1;
  int result = 0;
  testsupport::RunCaptured("smpmt 2", &result);
  // The result 3 is what sets a restart apart from a command that was simply carried out.
  EXPECT_EQ(result, 3);
  search::is_thinking = 0;
}

TEST_F(InterpreterMp, ThreadSettingsAnswerAndTakeEffect) {
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"smpmt", "usage:  smpmt=<threads>\n"},
      {"smpmt=2", "max threads set to 2\n"},
      {"mt 8", "  mt can not exceed this value.\n"},
      {"mt 0", "parallel threads disabled.\n"},
      {"smpgroup 3", "maximum thread group size set to 3\n"},
      {"smpmin 4", "minimum thread depth set to 240\n"},
      {"smproot 0", "SMP search split at ply > 1\n"},
      {"smproot 1", "SMP search split at ply >= 1\n"},
      {"smpmin", "usage:  smpmin <plies>\n"},
  };
  for (const auto& c : cases) {
    const std::string out = testsupport::RunCaptured(c.line);
    EXPECT_NE(out.find(c.answer), std::string::npos) << c.line << " gave: " << out;
  }
  // The table's last thread count was 0, so the 4 below comes from this line: a request above the
  // maximum is lowered to it, not dropped.
  testsupport::RunCaptured("mt 8");
  EXPECT_EQ(search::max_threads, 4);
  testsupport::RunCaptured("smpmin 3");
  // Plies are stored times 60: 3 gives 180, as 4 gave 240 above.
  EXPECT_EQ(search::smp_min_split_depth, 180);
  testsupport::RunCaptured("mt 0");
  EXPECT_EQ(search::max_threads, 0);
}

// The thread words of this build have their help pages too.
TEST_F(InterpreterMp, EveryCommandWordHasItsHelpPage) {
  const std::vector<std::string> missing = testsupport::CommandWordsWithoutHelpPage();
  std::string list;
  for (const std::string& word : missing) list += " " + word;
  EXPECT_TRUE(missing.empty()) << "no help page for:" << list;
}

// ... and the help index names them.
TEST_F(InterpreterMp, TheHelpIndexNamesEveryCommandWord) {
  std::string list;
  for (const std::string& word : testsupport::CommandWordsLeftOutOfHelpIndex()) list += " " + word;
  EXPECT_TRUE(list.empty()) << "the help index leaves out:" << list;
}

}  // namespace
