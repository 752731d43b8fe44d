// Worked index values: positions whose entry numbers are known, one case per line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tablebase/index/index.h"
#include "tests/tablebase/tb_test_support.h"

namespace {

using namespace tablebase;
using tbtest::Sq;

// "Kg6 Qe3" -> a piece list; like men take consecutive slots.
void FillList(const std::string& men, int* list) {
  for (int i = 0; i < 16; ++i) list[i] = 0;
  int used[16] = {};
  std::istringstream in(men);
  std::string word;
  while (in >> word) {
    int base = tbtest::SlotBase(static_cast<char>(word[0] - 'A' + 'a'));
    list[base + used[base]++] = Sq(word.c_str() + 1);
  }
}

struct Example {
  const char* name;
  int side;  // 0 first side to move, 1 second
  const char* first;
  const char* second;
  const char* ep;  // "" for none
  int mirror;
  std::uint64_t index;
};

const Example kExamples[] = {
    {"kqk", 0, "Kg6 Qe3", "Kb3", "", 0, 15581},
    {"kqk", 1, "Kg6 Qe3", "Kb3", "", 0, 17455},
    {"kpkp", 0, "Ka1 Pe5", "Kh8 Pd5", "d6", 0, 3839037},
    {"kpkp", 0, "Ka1 Pe5", "Kh8 Pd5", "", 0, 128384},
    {"kpk", 0, "Ke8 Pe7", "Ke1", "", 1, 10487},
    {"kpk", 0, "Ke1 Pe2", "Ke8", "", 0, 10487},
    {"kqrkr", 0, "Kc1 Qe4 Ra2", "Kh8 Rb8", "", 0, 28840254},
    {"kqqrk", 1, "Ke5 Qc3 Qh6 Rd1", "Kb1", "", 0, 7207626},
    {"kbnnk", 0, "Kb1 Bc4 Ng2 Ng7", "Ke5", "", 0, 5869547},
    {"kqkp", 0, "Ka1 Qh1", "Kh8 Pc7", "", 0, 156906},
    {"kqkp", 1, "Ka1 Qh1", "Kh8 Pc7", "", 0, 165188},
    {"kpk", 1, "Ke1 Pe2", "Ke8", "", 0, 10854},
    {"kbpknp", 0, "Ka1 Bc1 Pe5", "Kh8 Na8 Pd5", "", 0, 441407785},
    {"kbpknp", 0, "Ka1 Bc1 Pe5", "Kh8 Na8 Pd5", "d6", 0, 13360668101ULL},
};

TEST(TablebaseIndexExamples, WorkedIndices) {
  tbtest::EnsureTables();
  for (const Example& ex : kExamples) {
    int row = tbtest::RowOf(ex.name);
    ASSERT_NE(row, 0) << ex.name;
    int first[16], second[16];
    FillList(ex.first, first);
    FillList(ex.second, second);
    int ep = ex.ep[0] ? Sq(ex.ep) : NO_EN_PASSANT;
    EXPECT_EQ(table_descriptors[row].index_fn[ex.side](first, second, ep, ex.mirror), ex.index)
        << ex.name << (ex.side ? " btm " : " wtm ") << ex.first << " / " << ex.second << " ep '" << ex.ep
        << "' mirror " << ex.mirror;
  }
}

// The named functions are the ones in the rows.
TEST(TablebaseIndexExamples, NamedFunctions) {
  tbtest::EnsureTables();
  int first[16], second[16];
  FillList("Kc1 Qe4 Ra2", first);
  FillList("Kh8 Rb8", second);
  EXPECT_EQ(ComputeTableIndex_kqrkr_wtm(first, second, NO_EN_PASSANT, 0), 28840254u);
  EXPECT_EQ(table_descriptors[tbtest::RowOf("kqrkr")].index_fn[0], &ComputeTableIndex_kqrkr_wtm);
  EXPECT_EQ(table_descriptors[tbtest::RowOf("kqrkr")].index_fn[1], &ComputeTableIndex_kqrkr_btm);
}

// Two capturing pawns beside the pawn that has just advanced: the lower-numbered one captures and
// the other one is a remaining pawn of the side to move.
TEST(TablebaseIndexExamples, LowestCapturingPawn) {
  tbtest::EnsureTables();
  int first[16], second[16];
  FillList("Ka1 Pc5 Pe5", first);
  FillList("Kh8 Pd5", second);
  std::uint64_t index = ComputeTableIndex_kppkp_wtm(first, second, Sq("d6"), 0);
  std::uint64_t normal = NormalIndexRange(tbtest::RowOf("kppkp"), 0);
  ASSERT_EQ(normal, 83106866u);
  ASSERT_GE(index, normal);
  EXPECT_EQ((index - normal) % 14, 9u);  // c5 takes toward d6: file(c5) + 7
  // E' is the pair number 59; the e5 pawn is numbered among the pawn squares without c5, d5, d6, d7.
  EXPECT_EQ((index - normal) / 14, 59u * 44 + (Sq("e5") - 8 - 2));
  // The slot order of the two pawns does not matter.
  FillList("Ka1 Pe5 Pc5", first);
  EXPECT_EQ(ComputeTableIndex_kppkp_wtm(first, second, Sq("d6"), 0), index);
}

}  // namespace
