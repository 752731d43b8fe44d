#include <windows.h>

#include <conio.h>
#include <io.h>

#include <cstdio>

#include "platform/platform.h"

namespace platform {

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

bool StdinEchoesTyping() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Only a console shows what is typed; a pipe or a file echoes nothing.
  return input != nullptr && input != INVALID_HANDLE_VALUE && GetFileType(input) == FILE_TYPE_CHAR &&
         GetConsoleMode(input, &mode) && (mode & ENABLE_ECHO_INPUT) != 0;
}

int PendingInputBytes() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return 1;  // let the next read report it
  switch (GetFileType(input)) {
    case FILE_TYPE_PIPE: {
      DWORD waiting = 0;
      // A pipe whose writer has gone cannot be peeked: the read then finds the end of input.
      if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) return 1;
      return waiting > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(waiting);
    }
    case FILE_TYPE_CHAR:
      return _kbhit() ? 1 : 0;
    default:
      // A file is always readable, at its end too.
      return 1;
  }
}

}  // namespace platform
