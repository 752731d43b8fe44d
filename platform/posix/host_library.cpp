#include "platform/host_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace platform {
namespace {

// What stands in for a resource on a system without windows: which resource it is.
struct StandIn {
  int id;
};

std::mutex stand_in_lock;

}  // namespace

void* FindLoadedFunction(const char* name) { return name ? dlsym(RTLD_DEFAULT, name) : nullptr; }

void* ShowLibraryDialog(int id, DialogProcedure procedure) {
  StandIn* dialog = new StandIn{id};
  if (procedure) procedure(dialog, kDialogInitMessage, 0, 0);
  return dialog;
}

void CloseLibraryDialog(void* dialog) { delete static_cast<StandIn*>(dialog); }

void* LoadLibraryBitmap(int id) {
  static std::map<int, StandIn> bitmaps;
  std::lock_guard<std::mutex> hold(stand_in_lock);
  StandIn& bitmap = bitmaps[id];
  bitmap.id = id;
  return &bitmap;
}

}  // namespace platform
