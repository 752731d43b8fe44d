#include "platform/host_library.h"

#include <dlfcn.h>

namespace platform {

void* FindLoadedFunction(const char* name) { return name ? dlsym(RTLD_DEFAULT, name) : nullptr; }

}  // namespace platform
