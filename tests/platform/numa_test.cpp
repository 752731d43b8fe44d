/*
 * Builds small node trees on disk and checks what platform::ReadNumaTopology makes of them. The
 * fixture writes node folders and their cpulist files under a temporary root, the reader fills the
 * fixture's NumaTopology from that root, and the tests compare its counts, flags and processor
 * sets. Files have to be in place before the read. The last test reads the machine's real tree
 * instead and compares it with the thread's own binding.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// A fake copy of the system's node folder in a temporary folder of its own.
class FakeNodeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/talvek-numa-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    topology_ = new platform::NumaTopology;
  }
  void TearDown() override {
    delete topology_;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // Missing parent folders are made first, so "node0/cpulist" creates node0 while "online" lands
  // directly in the root. The unnamed stream closes at the end of its statement, so the text is in
  // the file before the reader runs.
  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::path path = std::filesystem::path(root_) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void Node(int number, const std::string& cpulist) {
    Write("node" + std::to_string(number) + "/cpulist", cpulist);
  }
  std::vector<int> Cpus(int node) const { return platform::CpuSetMembers(topology_->cpus[node]); }

  std::string root_;
  platform::NumaTopology* topology_ = nullptr;  // large: kept off the stack
};

TEST_F(FakeNodeTree, TwoNodesWithTheirProcessors) {
  Node(0, "0-3,8-11\n");
  Node(1, "4-7,12-15\n");
  // What sits beside the node folders on a real machine must not count as nodes.
  Write("online", "0-1\n");
  Write("possible", "0-1\n");
  Write("has_cpu", "0-1\n");
  Write("power/autosuspend", "0\n");
  Write("nodeX/cpulist", "0\n");
  // A reader content with the leading digits would take this for node 1, whose list is 4-7,12-15
  // and not 0.
  Write("node1a/cpulist", "0\n");
  Write("node7", "0\n");  // a file, not a folder
  platform::ReadNumaTopology(root_, topology_);
  EXPECT_EQ(topology_->node_count, 2);
  EXPECT_EQ(topology_->highest_node, 1);
  EXPECT_TRUE(topology_->present[0]);
  EXPECT_TRUE(topology_->present[1]);
  EXPECT_FALSE(topology_->present[7]);
  EXPECT_EQ(Cpus(0), (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 11}));
  EXPECT_EQ(Cpus(1), (std::vector<int>{4, 5, 6, 7, 12, 13, 14, 15}));
}

TEST_F(FakeNodeTree, EmptyOrMissingTreeIsPlainSmp) {
  platform::ReadNumaTopology(root_, topology_);
  EXPECT_EQ(topology_->node_count, 0);
  EXPECT_EQ(topology_->highest_node, -1);
  EXPECT_FALSE(topology_->present[0]);
  // A second reading into the same record forgets the first.
  Node(0, "0-1\n");
  Node(1, "2-3\n");
  platform::ReadNumaTopology(root_, topology_);
  ASSERT_EQ(topology_->node_count, 2);
  // The record holds two nodes at this point, so the empty results expected below need a reset
  // even when the folder is missing.
  platform::ReadNumaTopology(root_ + "/absent", topology_);
  EXPECT_EQ(topology_->node_count, 0);
  EXPECT_EQ(topology_->highest_node, -1);
  EXPECT_FALSE(topology_->present[1]);
  EXPECT_TRUE(Cpus(0).empty());
  EXPECT_TRUE(Cpus(1).empty());
}

TEST_F(FakeNodeTree, GapsNodesWithoutProcessorsAndHighNumbers) {
  Node(0, "0-1\n");
  Node(2, "\n");                        // memory-only node
  Write("node3/meminfo", "nothing\n");  // no processor list at all
  Node(255, "2\n");
  Node(256, "3\n");  // beyond the node table: ignored
  platform::ReadNumaTopology(root_, topology_);
  // Nodes 0, 2, 3 and 255 make 4. With gaps, highest_node is not node_count - 1, so a loop over
  // nodes has to run up to highest_node.
  EXPECT_EQ(topology_->node_count, 4);
  EXPECT_EQ(topology_->highest_node, 255);
  EXPECT_FALSE(topology_->present[1]);
  EXPECT_TRUE(topology_->present[2]);
  EXPECT_TRUE(topology_->present[3]);
  EXPECT_TRUE(Cpus(2).empty());
  EXPECT_TRUE(Cpus(3).empty());
  EXPECT_EQ(Cpus(255), std::vector<int>{2});
}

TEST_F(FakeNodeTree, ProcessorListForms) {
  struct Case {
    const char* list;
    std::vector<int> cpus;
  };
  const Case cases[] = {
      {"5", {5}},
      {"1,3,5", {1, 3, 5}},
      {"62-66", {62, 63, 64, 65, 66}},  // across the first 64-bit word
      {"0,127-128,1023", {0, 127, 128, 1023}},
      {"1022-5000", {1022, 1023}},  // numbers the set cannot hold are dropped
      {"3-1", {}},
      {"4-", {}},
      {"x,2,,7", {2, 7}},
      {"", {}},
  };
  // The cases share one file and one record, so leftovers would show: "3-1" expects an empty set
  // right after 1022 and 1023 were stored.
  for (const Case& c : cases) {
    Node(0, std::string(c.list) + "\n");
    platform::ReadNumaTopology(root_, topology_);
    EXPECT_EQ(Cpus(0), c.cpus) << '"' << c.list << '"';
  }
}

TEST(NumaTopology, TheMachinesOwnTreeNamesOnlyItsProcessors) {
  platform::NumaTopology* topology = new platform::NumaTopology;
  platform::ReadNumaTopology(platform::kNumaSysfsRoot, topology);
  if (topology->node_count > 0) {
    platform::CpuSet allowed{};
    ASSERT_TRUE(platform::GetCurrentThreadCpus(&allowed));
    bool any_allowed = false;
    for (int node = 0; node <= topology->highest_node; node++)
      for (int cpu : platform::CpuSetMembers(topology->cpus[node]))
        any_allowed |= platform::CpuSetHas(allowed, cpu);
    // One common processor is enough, because the process may be confined to part of the machine.
    EXPECT_TRUE(any_allowed);
  }
  delete topology;
}

}  // namespace
