// What the test host needs from the system it runs on, on Linux and on Windows (one source file
// each, chosen by the build): loading the plug-in, the process's threads and their priority,
// the library's resources, and a look at what is written to standard output.
#pragma once

#include <cstdint>
#include <string>

namespace testhost::system {

// The loaded library, or null with the system's message.
void* OpenLibrary(const std::string& path, std::string* error);
void* FindExport(void* library, const char* name);
int ProcessId();

// Threads of this process, the host's own and the plug-in's.
int ThreadCount();
// The calling thread's priority in the system's own numbers (larger is more urgent), and the
// number a thread lowered one step below normal has.
int ThreadPriority();
int BelowNormalPriority();

// Width and height of a bitmap handle; false where the handle is no system bitmap (a system without
// windows has none). The handle has the screen's colour depth; the library's bitmap resource keeps
// its own, which BitmapResourceBits answers (0 when there is no such resource).
bool DescribeBitmap(void* bitmap, int* width, int* height);
int BitmapResourceBits(void* library, int id);
// The library's dialog resource: its size in dialog units and the texts it holds (caption, font,
// controls) joined by '|'; false where the system has no such resources.
bool DescribeDialog(void* library, int id, int* width, int* height, std::string* texts);

// Where the plug-in reads its settings file of that name (given without a folder): the Windows
// folder on Windows, the current folder elsewhere.
std::string SettingsFilePath(const char* name);

// The bytes this process may still take and fill: the least of the system's free memory, the limit
// of the process's control groups (a container's), if any, and what its address space has left.
std::uint64_t MemoryRoom();
// Holds the process's address space to what it uses now and the given bytes more, so that a larger
// allocation fails as on a machine with only that much memory; false where the system cannot.
// ReleaseAddressSpace lifts the hold again.
bool HoldAddressSpace(std::uint64_t more);
void ReleaseAddressSpace();

// Everything written to standard output (by this process, the plug-in included) between the two
// calls. Not nested.
void BeginOutputCapture();
std::string EndOutputCapture();

}  // namespace testhost::system
