// The small layer between the engine and the operating system. Nothing above it calls the system
// directly for these services, so a port touches only this folder.
#pragma once

namespace platform {

// True when standard output is an interactive terminal (not a pipe or a file).
bool StdoutIsTerminal();

}  // namespace platform
