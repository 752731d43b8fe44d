// The few window services the plug-in uses, in a headless form: this build has no window system, so
// the splash dialog is a record of what would be shown and the logo a bitmap held in memory.
#pragma once

#include <cstdint>

namespace plugin {

struct SplashDialog {
  int resource;        // 101
  const char* caption;  // "Talvek"
  const char* text;     // "Initializing Tablebases..."
  int width, height;    // dialog units
};
struct LogoBitmap {
  int resource;  // 102
  int width, height, bits_per_pixel;
  std::uint8_t pixels[100 * 45 * 3];
};

// The dialog procedure: TRUE (1) for the initialisation message, FALSE (0) for every other one.
constexpr unsigned WM_INITDIALOG = 0x0110;
int SplashDialogProc(void* dialog, unsigned message, std::uintptr_t w, std::intptr_t l);

// Null when the dialog cannot be created.
SplashDialog* CreateSplashDialog();
void DestroySplashDialog(SplashDialog* dialog);
// Dialogs shown so far (tests).
extern int splash_dialogs_shown;
extern int splash_dialogs_open;

LogoBitmap* LoadLogoBitmap();

}  // namespace plugin
