/*
 * Answers the test host's questions about its own process and the plug-in's library through Win32
 * calls. Static initialisation installs the fault filter before any test runs. The resource
 * readers take a module handle such as OpenLibrary returns and read the resource's bytes in place.
 * An output capture swaps the descriptor under stdout, so its start and end must come in pairs and
 * share one saved descriptor and one path.
 */
#include <windows.h>

#include <io.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_system.h"

namespace testhost::system {
namespace {

int saved_output = -1;
std::string capture_path;

// A fault nothing handles ends the process with the fault's code. Left to the system, wine starts
// its debugger, which ends the process with code 0: a test host that crashed would count as passed.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
  // An access violation, for example, ends the process with 0xC0000005; 1 is used when no record
  // comes with the fault.
  const DWORD code = fault && fault->ExceptionRecord ? fault->ExceptionRecord->ExceptionCode : 1;
  std::fprintf(stderr, "unhandled exception 0x%08lx\n", static_cast<unsigned long>(code));
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}
[[maybe_unused]] const LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = SetUnhandledExceptionFilter(EndOnFault);

// A 16-bit word of a resource, little-endian.
unsigned WordAt(const unsigned char* data, std::size_t offset) { return data[offset] | data[offset + 1] << 8; }

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return library;
}

void* FindExport(void* library, const char* name) {
  return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

int ThreadCount() {
  // A thread snapshot covers the whole system whatever process id is given, so the loop has to
  // pick out this process's threads by owner.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int n = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) n++;
  CloseHandle(snapshot);
  return n;
}

int ThreadPriority() { return GetThreadPriority(GetCurrentThread()); }

int BelowNormalPriority() { return THREAD_PRIORITY_BELOW_NORMAL; }

bool DescribeBitmap(void* bitmap, int* width, int* height) {
  BITMAP info{};
  if (!bitmap || GetObjectA(static_cast<HBITMAP>(bitmap), sizeof info, &info) != sizeof info) return false;
  *width = info.bmWidth;
  *height = info.bmHeight;
  return true;
}

int BitmapResourceBits(void* library, int id) {
  HMODULE module = static_cast<HMODULE>(library);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // a bitmap
  // A bitmap resource starts at its info header, without a file header; the size check keeps the
  // read of biBitCount inside the resource.
  if (!found || SizeofResource(module, found) < sizeof(BITMAPINFOHEADER)) return 0;
  const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
  return header ? header->biBitCount : 0;
}

bool DescribeDialog(void* library, int id, int* width, int* height, std::string* texts) {
  HMODULE module = static_cast<HMODULE>(library);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // a dialog
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const unsigned char*>(LockResource(loaded));
  const std::size_t size = SizeofResource(module, found);
  // The head takes 4 + 4 + 2 + 4 * 2 = 18 bytes, which puts the width at 14 and the height at 16.
  if (!data || size < 18) return false;
  // The template's head: style, extended style, item count, x, y, width, height.
  *width = static_cast<short>(WordAt(data, 14));
  *height = static_cast<short>(WordAt(data, 16));
  // Its texts are runs of 16-bit characters: the plain ones are joined, each run ended by '|'.
  texts->clear();
  std::string run;
  // The scan steps over the item records without parsing them, so their binary fields pass through
  // the same test as the texts.
  for (std::size_t i = 18; i + 1 < size; i += 2) {
    const unsigned c = WordAt(data, i);
    if (c >= 0x20 && c < 0x7F) {
      run += static_cast<char>(c);
    } else if (!run.empty()) {
      // A lone printable word is often a number, as a coordinate of 65 reads as 'A', so runs of
      // one character are dropped.
      if (run.size() > 1) *texts += run + "|";
      run.clear();
    }
  }
  return true;
}

std::string SettingsFilePath(const char* name) {
  char folder[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
  // Zero means failure, and a length above MAX_PATH means the folder did not fit; either way the
  // bare name is returned.
  if (length == 0 || length > MAX_PATH) return name;
  return std::string(folder, length) + "\\" + name;
}

namespace {
MEMORYSTATUSEX MemoryStatus() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  // A failed query leaves all fields zero, so MemoryRoom then answers 0.
  if (!GlobalMemoryStatusEx(&status)) status = MEMORYSTATUSEX{};
  return status;
}
}  // namespace

std::uint64_t MemoryRoom() {
  const MEMORYSTATUSEX status = MemoryStatus();
  // With 8 GB free but 1.5 GB of address space left, as in a 32-bit process, the answer is 1.5 GB.
  return status.ullAvailPhys < status.ullAvailVirtual ? status.ullAvailPhys : status.ullAvailVirtual;
}

// Not held: Windows limits a process's memory only through a job, which the process could not leave
// again.
bool HoldAddressSpace(std::uint64_t) { return false; }
void ReleaseAddressSpace() {}

void BeginOutputCapture() {
  // Text still buffered belongs to the real output and would otherwise land in the capture.
  std::fflush(stdout);
  namespace fs = std::filesystem;
  capture_path = (fs::temp_directory_path() / ("talvek-host-output-" + std::to_string(ProcessId()))).string();
  std::FILE* file = std::fopen(capture_path.c_str(), "wb");
  saved_output = _dup(_fileno(stdout));
  _dup2(_fileno(file), _fileno(stdout));
  std::fclose(file);
}

std::string EndOutputCapture() {
  // Must come before the descriptor is switched back, or the last buffered text would miss the
  // file.
  std::fflush(stdout);
  _dup2(saved_output, _fileno(stdout));
  _close(saved_output);
  saved_output = -1;
  std::ifstream in(capture_path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Windows does not remove a file that this stream still holds open.
  in.close();
  std::remove(capture_path.c_str());
  return text.str();
}

}  // namespace testhost::system
