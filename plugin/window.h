// The plug-in's two resources: the splash dialog shown while the tablebases are opened, and the
// engine's logo that the host asks for.
#pragma once

#include <cstdint>

namespace plugin {

constexpr int SPLASH_DIALOG = 101;
constexpr int LOGO_BITMAP = 102;

// The dialog procedure: TRUE (1) for the initialisation message, FALSE (0) for every other one.
std::intptr_t SplashDialogProc(void* dialog, unsigned message, std::uintptr_t first, std::intptr_t second);

// Null when the dialog cannot be created; the caller then goes on without it.
void* CreateSplashDialog();
void DestroySplashDialog(void* dialog);

// The logo, loaded at the first call and kept: every call answers the same handle.
void* LoadLogoBitmap();

}  // namespace plugin
