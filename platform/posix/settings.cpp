/*
 * Answers one setting by loading and searching the whole file on each call; an empty value counts
 * as missing.
 */
#include "platform/platform.h"

namespace platform {

std::string ReadSetting(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& fallback) {
  SettingsFile settings;
  std::string value;
  if (!LoadSettingsFile(path, &settings) || !FindSetting(settings, section, key, &value) || value.empty())
    return fallback;
  return value;
}

}  // namespace platform
