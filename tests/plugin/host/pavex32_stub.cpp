// Stands in for the host application's library: it exports the callback the plug-in reports
// through and hands every call to the recorder the test host installs.
#include <cstdint>

#if defined(_WIN32)
#define PAVEX_EXPORT extern "C" __declspec(dllexport)
#else
#define PAVEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using Recorder = int (*)(int code, std::uint32_t word_10, std::uint32_t word_08, void* record);
static Recorder recorder = nullptr;

PAVEX_EXPORT void PavexSetRecorder(Recorder r) { recorder = r; }

PAVEX_EXPORT int Func3(int code, std::uint32_t word_10, std::uint32_t word_08, void* record) {
  return recorder ? recorder(code, word_10, word_08, record) : 0;
}
