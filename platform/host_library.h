// Functions that the process which loaded us exports by name (a host application's callbacks).
#pragma once

namespace platform {

// The address of the named function among the libraries already loaded into the process with
// global visibility, or null.
void* FindLoadedFunction(const char* name);

}  // namespace platform
