// The block cache shared by four threads: a cache of a few nodes over several tables, every answer
// compared with the table bytes themselves. Meant to run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "tablebase/files.h"
#include "tests/tablebase/tb_files_test_support.h"

namespace {

using namespace tablebase;
using tbfiles::ByteValue;
using tbfiles::TableCacheTest;

constexpr int KQK = 5, KNKN = 8, KRNKNN = 151;

TEST_F(TableCacheTest, FourThreadsAgreeWithTheTables) {
  static_assert(TABLE_LOCKS, "built against the four-thread engine");
  auto kqk_w = tbfiles::TableLikeBytes(table_descriptors[KQK].positions[0], 21);
  auto kqk_b = tbfiles::TableLikeBytes(table_descriptors[KQK].positions[1], 22);
  auto knkn = tbfiles::TableLikeBytes(40 * 8192, 23);  // the first 40 blocks of the table
  auto krnknn = tbfiles::RandomBytes(6 * 8192, 24);    // entries 0 .. 3 * 4096 - 1
  tbtool::CompressOptions mixed;
  mixed.force_raw = [](std::uint32_t b) { return b % 3 == 0; };
  RegisterCompressed(KQK, 0, 0, "kqk.nbw.emd", kqk_w);
  RegisterPlain(KQK, 1, 0, "kqk.nbb", kqk_b);
  RegisterCompressed(KNKN, 0, 0, "knkn.nbw.emd", knkn, mixed);
  RegisterPlain(KRNKNN, 0, 0, "krnknn.nbw", krnknn);
  // Four threads each fill at most one node at a time, so six nodes never run out and every answer
  // must be exact.
  UseCache(6);

  std::atomic<int> mismatches{0};
  std::atomic<long> fetched{0};
  auto worker = [&](std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (int n = 0; n < 20000; ++n) {
      int kind = static_cast<int>(rng() % 4);
      int got, want;
      if (kind == 0) {
        std::uint64_t i = rng() % kqk_w.size();
        got = FetchTableValue(KQK, 0, i);
        want = ByteValue(kqk_w[i]);
      } else if (kind == 1) {
        std::uint64_t i = rng() % kqk_b.size();
        got = FetchTableValue(KQK, 1, i);
        want = ByteValue(kqk_b[i]);
      } else if (kind == 2) {
        std::uint64_t i = rng() % knkn.size();
        got = FetchTableValue(KNKN, static_cast<int>(rng() & 1), i);
        want = ByteValue(knkn[i]);
      } else {
        std::uint64_t i = rng() % (krnknn.size() / 2);
        got = FetchTableValue(KRNKNN, 0, i);
        want = static_cast<std::int8_t>(krnknn[2 * i + 1]) * 256 + krnknn[2 * i];
      }
      if (got != want) mismatches.fetch_add(1);
      fetched.fetch_add(1, std::memory_order_relaxed);
    }
  };
  std::thread threads[4];
  for (int t = 0; t < 4; ++t) threads[t] = std::thread(worker, 100 + t);
  for (auto& t : threads) t.join();
  EXPECT_EQ(fetched.load(), 80000);
  EXPECT_EQ(mismatches.load(), 0);
  // Every part is still registered and every decode buffer is back in the pool.
  EXPECT_NE(table_files[KQK].file_path[0][0], nullptr);
  EXPECT_NE(table_files[KNKN].file_path[0][0], nullptr);
  for (auto* slot : decode_pool) EXPECT_NE(slot, nullptr);
}

}  // namespace
