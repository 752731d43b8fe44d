#include "plugin/window.h"

#include <new>

namespace plugin {

int splash_dialogs_shown = 0;
int splash_dialogs_open = 0;

int SplashDialogProc(void*, unsigned message, std::uintptr_t, std::intptr_t) { return message == WM_INITDIALOG ? 1 : 0; }

SplashDialog* CreateSplashDialog() {
  static SplashDialog dialog = {101, "Talvek", "Initializing Tablebases...", 115, 25};
  if (splash_dialogs_open) return nullptr;
  SplashDialogProc(&dialog, WM_INITDIALOG, 0, 0);
  splash_dialogs_shown++;
  splash_dialogs_open = 1;
  return &dialog;
}

void DestroySplashDialog(SplashDialog* dialog) {
  if (dialog) splash_dialogs_open = 0;
}

LogoBitmap* LoadLogoBitmap() {
  static LogoBitmap logo;
  static bool drawn = false;
  if (!drawn) {
    drawn = true;
    logo.resource = 102;
    logo.width = 100;
    logo.height = 45;
    logo.bits_per_pixel = 24;
    // A plain picture: a dark board pattern of 5-pixel squares.
    for (int y = 0; y < 45; y++)
      for (int x = 0; x < 100; x++) {
        const std::uint8_t shade = ((x / 5 + y / 5) & 1) ? 200 : 60;
        std::uint8_t* p = &logo.pixels[(y * 100 + x) * 3];
        p[0] = p[1] = p[2] = shade;
      }
  }
  return &logo;
}

}  // namespace plugin
