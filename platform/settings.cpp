/*
 * Turns INI-style text into a flat list of section, key and value entries and looks names up in
 * it. LoadSettingsFile reads a whole file and hands it to ParseSettingsText, which replaces the
 * earlier entries; FindSetting then walks them in file order. Names are stored as spelled and
 * compared without regard to case.
 */
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace platform {
namespace {

std::string Trim(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) first++;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) last--;
  return text.substr(first, last - first);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

void ParseSettingsText(const std::string& text, SettingsFile* settings) {
  settings->entries.clear();
  std::string section;
  bool in_section = false;  // lines before the first section header belong to no section
  size_t start = 0;
  // A byte-order mark from an editor is not part of the first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  // A last line without a newline puts end at text.size() and start one past it, which ends the
  // loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) continue;  // a broken header changes nothing
      section = Trim(line.substr(1, close - 1));
      in_section = true;
      continue;
    }
    // Only the first equals sign splits: a=b=c gives key a and value b=c.
    size_t equals = line.find('=');
    if (!in_section || equals == std::string::npos) continue;
    std::string key = Trim(line.substr(0, equals));
    if (key.empty()) continue;
    std::string value = Trim(line.substr(equals + 1));
    // Quotes come off after trimming, so blanks inside them survive; the size test keeps a lone
    // quote from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    settings->entries.push_back(SettingsEntry{section, key, value});
  }
}

bool LoadSettingsFile(const std::string& path, SettingsFile* settings) {
  settings->entries.clear();
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  // An empty file sets failbit on text, not badbit on file, so it loads with no entries.
  if (file.bad()) return false;
  ParseSettingsText(text.str(), settings);
  return true;
}

bool FindSetting(const SettingsFile& settings, const std::string& section, const std::string& key,
                 std::string* value) {
  // The first match wins over later duplicates; value is untouched when nothing matches.
  for (const SettingsEntry& entry : settings.entries) {
    if (SameName(entry.section, section) && SameName(entry.key, key)) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

}  // namespace platform
