// Test helpers for table files: a scratch folder, files written from byte vectors, tables of
// pseudo-random table bytes, and a fixture that owns the cache memory and the decode buffers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tablebase/files.h"
#include "tests/tools/tb_compressor.h"

namespace tbfiles {

inline std::string ScratchDir(const std::string& name) {
  std::filesystem::path p = std::filesystem::temp_directory_path() /
                            ("talvek-tbfiles-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::vector<std::uint8_t> v;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return v;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  std::fclose(f);
  return v;
}

// Table bytes as the stored tables hold them: mostly a few small values in runs, some noise.
inline std::vector<std::uint8_t> TableLikeBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  std::uint8_t current = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t r = rng() % 100;
    if (r < 8) current = static_cast<std::uint8_t>(static_cast<std::int8_t>(rng() % 61) - 30);
    v[i] = r < 3 ? static_cast<std::uint8_t>(rng()) : current;
  }
  return v;
}

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// The value that a one-byte entry stands for.
inline int ByteValue(std::uint8_t raw) {
  int b = static_cast<std::int8_t>(raw);
  if (b == 127) return tablebase::TB_UNKNOWN;
  if (b == 0) return 0;
  if (b == -127) return -32640;
  if (b == -128) return 32640;
  return b > 0 ? 32640 + b : b - 32640;
}

// Owns the cache memory and the four decode buffers; every test starts with no registered parts.
class TableCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tablebase::ReleaseTableParts();
    for (auto& slot : tablebase::decode_pool) {
      ASSERT_EQ(tablebase::AllocateDecodeBuffer(&slot), 0);
    }
    dir_ = ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    tablebase::SetTablebaseCache(nullptr, 0);  // the memory may belong to the test body
    tablebase::ReleaseTableParts();
    for (auto& slot : tablebase::decode_pool) {
      tablebase::FreeDecodeBuffer(slot);
      slot = nullptr;
    }
    std::filesystem::remove_all(dir_);
  }

  // Gives the cache room for the given number of blocks.
  void UseCache(int nodes) {
    memory_.assign(std::size_t(nodes) * tablebase::CACHE_NODE_BYTES, 0);
    ASSERT_EQ(tablebase::SetTablebaseCache(memory_.data(), memory_.size()), 1);
    ASSERT_EQ(tablebase::cache_block_count, nodes);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void RegisterPlain(int row, int side, int part, const std::string& name,
                     const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(tbtool::WriteFile(Path(name), bytes));
    ASSERT_TRUE(tablebase::StoreTablePart(row, side, part, Path(name).c_str(), nullptr));
  }

  void RegisterCompressed(int row, int side, int part, const std::string& name,
                          const std::vector<std::uint8_t>& table,
                          const tbtool::CompressOptions& options = {}) {
    ASSERT_TRUE(tbtool::WriteFile(Path(name), tbtool::CompressTable(table, options)));
    std::FILE* f = std::fopen(Path(name).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    tablebase::BlockIndex* index = nullptr;
    ASSERT_EQ(tablebase::ReadCompressedHeader(f, &index), 0);
    std::fclose(f);
    ASSERT_TRUE(tablebase::StoreTablePart(row, side, part, Path(name).c_str(), index));
  }

  std::vector<std::uint8_t> memory_;
  std::string dir_;
};

}  // namespace tbfiles
