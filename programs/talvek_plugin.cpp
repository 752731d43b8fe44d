// The plug-in library: the host's exports, with the C calling convention, and the library's attach.
#include <cstdint>
#include <string>

#include "platform/host_library.h"
#include "platform/platform.h"
#include "plugin/plugin.h"

// The host finds each entry point by its plain name, with the C calling convention.
#if defined(_WIN32)
#define TALVEK_EXPORT extern "C" __declspec(dllexport)
#else
#define TALVEK_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

void FindHostCallback() {
  if (!plugin::host_callback)
    plugin::host_callback = reinterpret_cast<plugin::HostCallback>(platform::FindLoadedFunction("Func3"));
}

// Runs while the system loads the library. Only what needs no other library happens here: the
// host's callback is looked up at Eng1, since walking the process's libraries while the loader
// works on this one may wait for the loader itself.
__attribute__((constructor)) void AttachLibrary() {
  const std::string path = platform::ModulePath();
  plugin::SplitModulePath(path.c_str());
  plugin::InitializeOptionBlock();
}

// No C++ exception may leave an entry point: the host is C and cannot catch one, and its process
// would end. An export whose work throws undoes what it had begun and answers its failure value.
template <typename Result, typename Work, typename Undo>
Result Guarded(Result failed, Work work, Undo undo) noexcept {
  try {
    return work();
  } catch (...) {
    try {
      undo();
    } catch (...) {
    }
    return failed;
  }
}

template <typename Result, typename Work>
Result Guarded(Result failed, Work work) noexcept {
  return Guarded(failed, work, [] {});
}

}  // namespace

TALVEK_EXPORT int Eng1(plugin::HostAnalysis* analysis, plugin::HostCurrentMove* current, plugin::HostDepth* depth,
                       plugin::HostStatistics* statistics, plugin::HostMemoryReport* memory, std::uint32_t hash_kb) {
  // An exception from EngineInitialize comes after it took the engine for this call (a refusal
  // throws nothing): what it set up is taken down, so that a later Eng1 starts afresh. An engine
  // that an earlier Eng1 set up is left as it is.
  bool initialising = false;
  return Guarded(
      2,
      [&] {
        FindHostCallback();
        initialising = true;
        return plugin::EngineInitialize(analysis, current, depth, statistics, memory, hash_kb);
      },
      [&] {
        if (initialising) plugin::EngineShutdown();
      });
}
TALVEK_EXPORT int Eng2() { return Guarded(0, [] { return plugin::EngineShutdown(); }); }
TALVEK_EXPORT void Eng3() { plugin::EngineStop(); }
TALVEK_EXPORT int Eng4() { return plugin::plugin_searching.load(); }
TALVEK_EXPORT int Eng5() { return plugin::plugin_initialised.load(); }
TALVEK_EXPORT const char* Eng6() { return "The Talvek developers"; }
TALVEK_EXPORT const char* Eng7() { return "Talvek 19.19"; }
TALVEK_EXPORT int Eng8() { return 2400; }
TALVEK_EXPORT int Eng9(const plugin::HostSearchRequest* request) {
  return Guarded(
      0,
      [&] {
        plugin::EngineSearch(request);
        return 0;
      },
      plugin::AbandonSearch);
}
TALVEK_EXPORT int Eng10() { return plugin::EnginePonderHit(); }
TALVEK_EXPORT void Eng11() {}
TALVEK_EXPORT int Eng12() { return 41040; }
TALVEK_EXPORT plugin::HostOptionBlock* Eng13() {
  return Guarded<plugin::HostOptionBlock*>(nullptr, [] { return plugin::GetOptionBlock(); });
}
TALVEK_EXPORT int Eng14(const plugin::HostOptionBlock* block) {
  return Guarded(0, [&] { return plugin::TakeHostOptions(block); });
}
TALVEK_EXPORT int Eng15() {
  return Guarded(0, [] {
    plugin::EngineAfterSearch();
    return 0;
  });
}
TALVEK_EXPORT void* Eng19(int kind) {
  return Guarded<void*>(nullptr, [&] { return plugin::EngineBitmap(kind); });
}
