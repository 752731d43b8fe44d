#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// Leaves the real clock in place for whatever test runs next.
class FakeClock : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::UseFakeClock(false);
    platform::SetFakeClock(0);
  }
};

TEST_F(FakeClock, AllReadingsFollowTheFakeTimeOnly) {
  platform::UseFakeClock(true);
  platform::SetFakeClock(123456789012ULL);  // beyond 32 bits: no reading may be cut to a word
  EXPECT_EQ(platform::ElapsedCentiseconds(), 123456789012ULL);
  EXPECT_EQ(platform::ThreadCpuCentiseconds(), 123456789012ULL);
  EXPECT_EQ(platform::ProcessCpuCentiseconds(), 123456789012ULL);
  platform::AdvanceFakeClock(1500);
  platform::AdvanceFakeClock(1);
  EXPECT_EQ(platform::ElapsedCentiseconds(), 123456790513ULL);
  EXPECT_EQ(platform::ThreadCpuCentiseconds(), 123456790513ULL);
}

TEST_F(FakeClock, SwitchingBackGivesTheRealClock) {
  platform::UseFakeClock(true);
  platform::SetFakeClock(7);
  platform::UseFakeClock(false);
  uint64_t first = platform::ElapsedCentiseconds();
  uint64_t second = platform::ElapsedCentiseconds();
  EXPECT_GE(second, first);
  // The real monotonic clock counts from boot; the thread's time is part of the process's time.
  EXPECT_NE(first, 7u);
  EXPECT_LE(platform::ThreadCpuCentiseconds(), platform::ProcessCpuCentiseconds() + 1);
}

}  // namespace
