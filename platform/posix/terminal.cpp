#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StdinEchoesTyping() {
  termios settings{};
  return isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

int PendingInputBytes() {
  pollfd request{};
  request.fd = STDIN_FILENO;
  request.events = POLLIN;
  int ready;
  do {
    ready = poll(&request, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return 1;  // let the next read report the failure
  if (ready == 0) return 0;
  int count = 0;
  if ((request.revents & POLLIN) != 0 && ioctl(STDIN_FILENO, FIONREAD, &count) == 0 && count > 0)
    return count;
  // Readable without bytes: end of input, a hang-up or an error, all of which the read must see.
  return 1;
}

}  // namespace platform
