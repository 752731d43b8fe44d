#include "platform/host_library.h"

#include <windows.h>

#include <tlhelp32.h>

#include "platform/windows/module.h"

namespace platform {
namespace {

// The system calls a dialog procedure with its own calling convention; this one hands each message
// to the procedure that ShowLibraryDialog was given, kept with the window.
INT_PTR CALLBACK ForwardDialogMessage(HWND window, UINT message, WPARAM first, LPARAM second) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(window, GWLP_USERDATA, second);
  auto procedure = reinterpret_cast<DialogProcedure>(GetWindowLongPtrA(window, GWLP_USERDATA));
  return procedure ? procedure(window, message, first, second) : FALSE;
}

}  // namespace

void* FindLoadedFunction(const char* name) {
  if (name == nullptr) return nullptr;
  // The program first, then every library the process has loaded.
  if (FARPROC found = GetProcAddress(GetModuleHandleA(nullptr), name)) return reinterpret_cast<void*>(found);
  HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
  if (modules == INVALID_HANDLE_VALUE) return nullptr;
  void* address = nullptr;
  MODULEENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32First(modules, &entry); more && !address; more = Module32Next(modules, &entry))
    address = reinterpret_cast<void*>(GetProcAddress(entry.hModule, name));
  CloseHandle(modules);
  return address;
}

void* ShowLibraryDialog(int id, DialogProcedure procedure) {
  HWND dialog = CreateDialogParamA(windows::OwnModule(), MAKEINTRESOURCEA(id), nullptr, ForwardDialogMessage,
                                   reinterpret_cast<LPARAM>(procedure));
  return dialog;
}

void CloseLibraryDialog(void* dialog) {
  if (dialog != nullptr) DestroyWindow(static_cast<HWND>(dialog));
}

void* LoadLibraryBitmap(int id) { return LoadBitmapA(windows::OwnModule(), MAKEINTRESOURCEA(id)); }

}  // namespace platform
