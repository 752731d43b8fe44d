// The module (library or program) that holds the platform layer's code, for its path and resources.
#pragma once

#include <windows.h>

namespace platform::windows {

HMODULE OwnModule();

}  // namespace platform::windows
