// Where the plug-in finds itself and its settings: the engines folder taken from the library's own
// path, and the tablebase folder list and cache size read from the host's settings file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin/plugin.h"

namespace {

struct PathCase {
  const char* path;
  const char* directory;
  const char* file;
};

TEST(PluginPlace, EnginesFolderIsTakenFromTheLibraryPath) {
  // Where file names ignore case the path is lower-cased; elsewhere it is kept and the folder name
  // alone is matched without case.
  const std::vector<PathCase> windows = {
      {"C:\\Host\\Engines\\Talvek-Plugin.eng", "c:\\host\\engines\\", "talvek-plugin.eng"},
      {"c:\\a\\engines\\b\\ENGINES\\x.eng", "c:\\a\\engines\\b\\engines\\", "x.eng"},
      {"c:\\host/engines/x.eng", "c:\\host/engines/", "x.eng"},
      {"D:\\Programs\\MyEngines\\talvek-plugin.eng", "d:\\programs\\myengines\\", "talvek-plugin.eng"},
  };
  const std::vector<PathCase> posix = {
      {"/opt/Host/Engines/talvek-plugin.eng", "/opt/Host/Engines/", "talvek-plugin.eng"},
      {"/a/engines/b/ENGINES/x.eng", "/a/engines/b/ENGINES/", "x.eng"},
      {"/opt/host\\engines\\x.eng", "/opt/", "host\\engines\\x.eng"},
      {"/opt/MyEngines/talvek-plugin.eng", "/opt/MyEngines/", "talvek-plugin.eng"},
  };
  for (const PathCase& c : platform::FileNamesIgnoreCase() ? windows : posix) {
    plugin::SplitModulePath(c.path);
    EXPECT_STREQ(plugin::plugin_directory, c.directory) << c.path;
    EXPECT_STREQ(plugin::plugin_file_name, c.file) << c.path;
  }
  // A path the buffers cannot hold is not taken at all.
  const std::string sep(1, platform::PathSeparator());
  plugin::SplitModulePath((sep + "engines" + sep + std::string(600, 'x')).c_str());
  EXPECT_STREQ(plugin::plugin_directory, "");
  EXPECT_STREQ(plugin::plugin_file_name, "");
}

class PluginSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path_ = (std::filesystem::temp_directory_path() / ("talvek-settings-" + name + ".ini")).string();
    saved_name_ = plugin::settings_file_name;
    plugin::settings_file_name = path_.c_str();
  }
  void TearDown() override {
    plugin::settings_file_name = saved_name_;
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string path_;
  const char* saved_name_ = nullptr;
};

TEST_F(PluginSettings, TablebaseFoldersAndCacheSize) {
  const std::string sep(1, platform::PathSeparator());
  const std::string library = sep + "host" + sep + "engines" + sep + "talvek-plugin.eng";
  plugin::SplitModulePath(library.c_str());
  const std::string fallback = sep + "host" + sep + "engines" + sep + "Tablebase" + sep;
  struct Case {
    const char* text;
    std::string list;
    std::size_t cache;
  };
  const std::vector<Case> cases = {
      {"[Tablebase]\r\nPath=c:\\tb\\three;d:\\tb\\four\r\nCacheSizeKB=2048\r\n", "c:\\tb\\three;d:\\tb\\four", 2097152},
      {"[Tablebase]\r\nCacheSizeKB=512\r\n", fallback, 1048576},  // never below 1 MB
      {"[Tablebase]\r\nPath=\r\nCacheSizeKB=\r\n", fallback, 1048576},
      {"[Other]\r\nPath=elsewhere\r\nCacheSizeKB=4096\r\n", fallback, 1048576},
  };
  for (const Case& c : cases) {
    Write(c.text);
    char list[plugin::PATH_BUFFER + 1];
    std::size_t cache = 0;
    plugin::ReadTablebaseSettings(list, sizeof list, &cache);
    EXPECT_EQ(list, c.list) << c.text;
    EXPECT_EQ(cache, c.cache) << c.text;
  }
  // No settings file at all: the defaults.
  std::filesystem::remove(path_);
  char list[plugin::PATH_BUFFER + 1];
  std::size_t cache = 0;
  plugin::ReadTablebaseSettings(list, sizeof list, &cache);
  EXPECT_EQ(list, fallback);
  EXPECT_EQ(cache, 1048576u);
}

// The cache size is a whole number of KB: below the smallest cache (a sign, a word, nothing) it is
// 1 MB; beyond what this process can address it is 0, no cache.
TEST_F(PluginSettings, CacheSizeIsANumberThatFitsTheAddressSpace) {
  constexpr bool wide = sizeof(std::size_t) == 8;
  struct Case {
    const char* kb;
    std::uint64_t bytes;
  } cases[] = {
      {"-5", 1048576},
      {"-4194304", 1048576},
      {"-99999999999999999999999", 1048576},
      {"0", 1048576},
      {"1", 1048576},
      {"1024", 1048576},
      {"+2048", 2097152},
      {"12 KB", 1048576},
      {"0x800", 1048576},
      {"4194303", 4294966272u},  // the largest a 32-bit process can name
      {"4194304", wide ? 4294967296u : 0},
      {"4294967295", wide ? 4398046510080u : 0},
      {"999999999999", wide ? 1023999999998976u : 0},
      {"99999999999999999999999", 0},
  };
  for (const Case& c : cases) {
    Write(std::string("[Tablebase]\r\nCacheSizeKB=") + c.kb + "\r\n");
    char list[plugin::PATH_BUFFER + 1];
    std::size_t cache = 7;
    plugin::ReadTablebaseSettings(list, sizeof list, &cache);
    EXPECT_EQ(cache, c.bytes) << c.kb;
  }
}

}  // namespace
