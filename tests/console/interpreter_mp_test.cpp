// The multi-threaded build's word list: the thread words are commands there.
#include <gtest/gtest.h>

#include "console/console.h"
#include "search/search.h"
#include "support/console_support.h"

namespace {

class InterpreterMp : public testsupport::ConsoleTest {};

TEST_F(InterpreterMp, ThreadWordsTakeTheirPlaceInTheOrder) {
  const struct {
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
  EXPECT_EQ(result, 3);
  search::is_thinking = 0;
}

}  // namespace
