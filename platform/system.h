// What each system's side of the platform layer gives the shared part (not for use above the layer).
#pragma once

#include <cstdint>

namespace platform::system {

// The real clock readings, in hundredths of a second, behind the fake clock of clock.cpp.
std::uint64_t ElapsedCentiseconds();
std::uint64_t ThreadCpuCentiseconds();
std::uint64_t ProcessCpuCentiseconds();

}  // namespace platform::system
