#include <windows.h>

#include "platform/platform.h"

namespace platform {

// The system's private-profile service reads the file: it looks a name without a folder up in the
// Windows folder, as the host's own settings are found. Values are at most 510 characters.
std::string ReadSetting(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& fallback) {
  char value[511];
  const DWORD length =
      GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value, path.c_str());
  if (length == 0) return fallback;
  return std::string(value, length);
}

}  // namespace platform
