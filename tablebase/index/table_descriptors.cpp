// The table of material classes, indexed by row id, and the ranges of their index functions.
#include "tablebase/index/index.h"
#include "tablebase/index/index_layout.h"

namespace tablebase {

// Lays out the class descriptors as an array indexed by row and works out from a row's class name,
// side and symmetry how many index values it spans.
#define TALVEK_DESCRIPTOR_ROW(row, name, flags, positions_w, positions_b)                       \
  {row, flags, {&ComputeTableIndex_##name##_wtm, &ComputeTableIndex_##name##_btm}, #name, \
   {positions_w, positions_b}},

// The class list must supply its rows in row id order, because lookups use the id directly as the
// array position. Row 0 has null index functions and must not be probed.
TableDescriptor table_descriptors[TB_ROWS] = {
    {0, TB_SYMMETRIC, {nullptr, nullptr}, "kk", {0, 0}},
    TALVEK_TABLEBASE_CLASSES(TALVEK_DESCRIPTOR_ROW)};

#undef TALVEK_DESCRIPTOR_ROW

namespace {

// Row 0, rows past the end and sides other than 0 and 1 get range 0.
bool HasLayout(int row, int side) { return row >= 1 && row < TB_ROWS && (side == 0 || side == 1); }

detail::IndexLayout LayoutOfRow(int row, int side) {
  const TableDescriptor& d = table_descriptors[row];
  return detail::MakeLayout(d.class_name, side, (d.flags & TB_SYMMETRIC) != 0);
}

}  // namespace

std::uint64_t IndexRange(int row, int side) {
  if (!HasLayout(row, side)) return 0;
  return detail::LayoutRange(LayoutOfRow(row, side));
}

std::uint64_t NormalIndexRange(int row, int side) {
  if (!HasLayout(row, side)) return 0;
  return detail::LayoutNormalRange(LayoutOfRow(row, side));
}

}  // namespace tablebase
