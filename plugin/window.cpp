#include "plugin/window.h"

#include "platform/host_library.h"

namespace plugin {

std::intptr_t SplashDialogProc(void*, unsigned message, std::uintptr_t, std::intptr_t) {
  return message == platform::kDialogInitMessage ? 1 : 0;
}

void* CreateSplashDialog() { return platform::ShowLibraryDialog(SPLASH_DIALOG, SplashDialogProc); }

void DestroySplashDialog(void* dialog) { platform::CloseLibraryDialog(dialog); }

void* LoadLogoBitmap() {
  // The host may ask from any of its threads; the handle is loaded once.
  static void* const logo = platform::LoadLibraryBitmap(LOGO_BITMAP);
  return logo;
}

}  // namespace plugin
