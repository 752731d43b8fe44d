// A loaded library's dealings with the process that loaded it: functions the host exports by name
// (its callbacks), and the library's own resources (a dialog and a picture compiled into it).
#pragma once

#include <cstdint>

namespace platform {

// The address of the named function among the libraries already loaded into the process with
// global visibility, or null.
void* FindLoadedFunction(const char* name);

// The message a dialog's procedure receives once, before the dialog is shown.
constexpr unsigned kDialogInitMessage = 0x0110;
// A dialog procedure: nonzero when it handled the message.
using DialogProcedure = std::intptr_t (*)(void* dialog, unsigned message, std::uintptr_t first, std::intptr_t second);

// Shows the library's dialog resource `id` without a parent window and without waiting, run by the
// procedure; null when it cannot be created. A system without windows keeps a record in its place:
// the procedure still receives kDialogInitMessage and the result is not null.
void* ShowLibraryDialog(int id, DialogProcedure procedure);
void CloseLibraryDialog(void* dialog);  // null is ignored

// The library's bitmap resource `id` as a handle of the system's, loaded anew on every call; null
// when there is none. A system without windows answers a record of the id in its place, the same
// one for the same id.
void* LoadLibraryBitmap(int id);

}  // namespace platform
