/*
 * Checks settings parsing on one sample text, first in memory and then through a real file.
 * ParseSettingsText fills a SettingsFile that FindSetting searches by section and key. ReadSetting
 * goes from file name to value in one call and takes a default, while LoadSettingsFile reports
 * whether the file could be read.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

// A settings file as hosts write them: sections, comments, uneven blanks, Windows line ends.
const char kHostFile[] =
    "\xEF\xBB\xBF; written by the host\r\n"
    "Orphan=before any section\r\n"
    "[Engines]\r\n"
    "Path=c:\\host\\engines\\\r\n"
    "\r\n"
    "  [ Tablebase ]  \r\n"
    "# another comment style\r\n"
    "Path = c:\\tb\\three;d:\\tb\\four , e:\\tb  \r\n"
    "CacheSizeKB=2048\r\n"
    "Empty=\r\n"
    "Quoted=\"  padded  \"\r\n"
    "NoEquals\r\n"
    "=no key\r\n"
    "cachesizekb=999\r\n"
    "[Broken\r\n"
    "Late=still in Tablebase\r\n"
    "[Other]\r\n"
    "Path=other";

TEST(SettingsFile, FindsValuesBySectionAndKey) {
  platform::SettingsFile settings;
  platform::ParseSettingsText(kHostFile, &settings);
  struct Case {
    const char* section;
    const char* key;
    bool found;
    const char* value;
  };
  // "[Broken" lacks its closing bracket, so it opens no section: Late is found under Tablebase and
  // not under Broken.
  const Case cases[] = {
      // ';' inside a value belongs to it: folder lists are separated by it.
      {"Tablebase", "Path", true, "c:\\tb\\three;d:\\tb\\four , e:\\tb"},
      {"tablebase", "PATH", true, "c:\\tb\\three;d:\\tb\\four , e:\\tb"},
      {"TABLEBASE", "CacheSizeKB", true, "2048"},  // the first of two spellings wins
      {"Tablebase", "Empty", true, ""},
      {"Tablebase", "Quoted", true, "  padded  "},
      {"Tablebase", "Late", true, "still in Tablebase"},
      {"Engines", "Path", true, "c:\\host\\engines\\"},
      {"Other", "Path", true, "other"},  // last line without a line end
      {"Tablebase", "NoEquals", false, ""},
      {"Tablebase", "", false, ""},
      {"Tablebase", "Missing", false, ""},
      {"Missing", "Path", false, ""},
      {"", "Orphan", false, ""},
      {"Broken", "Late", false, ""},
  };
  // The preset value shows whether a lookup wrote anything: a miss has to leave "untouched", while
  // Empty is found and overwrites it with an empty string.
  for (const Case& c : cases) {
    std::string value = "untouched";
    EXPECT_EQ(platform::FindSetting(settings, c.section, c.key, &value), c.found)
        << c.section << "/" << c.key;
    EXPECT_EQ(value, c.found ? c.value : "untouched") << c.section << "/" << c.key;
  }
}

TEST(SettingsFile, ReadSettingFallsBackWhenFileKeyOrValueIsMissing) {
  char name[] = "/tmp/talvek-settings-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // mkstemp has created and opened the file; the stream below opens it again by name, so this
  // descriptor is not needed.
  close(fd);
  std::ofstream(name, std::ios::binary) << kHostFile;
  EXPECT_EQ(platform::ReadSetting(name, "Tablebase", "CacheSizeKB", "1024"), "2048");
  // FindSetting reports this key as found, yet ReadSetting gives the default, so callers cannot
  // tell an empty value from a missing one.
  EXPECT_EQ(platform::ReadSetting(name, "Tablebase", "Empty", "fallback"), "fallback");
  EXPECT_EQ(platform::ReadSetting(name, "Tablebase", "Missing", "fallback"), "fallback");
  platform::SettingsFile settings;
  EXPECT_TRUE(platform::LoadSettingsFile(name, &settings));
  EXPECT_FALSE(settings.entries.empty());
  unlink(name);
  EXPECT_EQ(platform::ReadSetting(name, "Tablebase", "CacheSizeKB", "1024"), "1024");
  // The record still holds the entries of the successful load, so the next check shows that a
  // failed load clears it.
  EXPECT_FALSE(platform::LoadSettingsFile(name, &settings));
  EXPECT_TRUE(settings.entries.empty());
}

}  // namespace
