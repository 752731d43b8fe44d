/*
 * Asks isatty about standard output; an error counts as no.
 */
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace platform
