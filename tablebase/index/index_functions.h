// Defines the two index functions of each class of a class list; included by the few source files
// that share the classes between them, so that they compile in parallel.
#pragma once

#include "tablebase/index/index.h"
#include "tablebase/index/index_layout.h"

#define TALVEK_DEFINE_INDEX_FUNCTIONS(row, name, flags, positions_w, positions_b)                     \
  std::uint64_t ComputeTableIndex_##name##_wtm(const int* first, const int* second, int ep_square,    \
                                               int mirror) {                                          \
    return detail::ComputeIndex<detail::MakeLayout(#name, 0, ((flags) & TB_SYMMETRIC) != 0)>(          \
        first, second, ep_square, mirror);                                                            \
  }                                                                                                   \
  std::uint64_t ComputeTableIndex_##name##_btm(const int* first, const int* second, int ep_square,    \
                                               int mirror) {                                          \
    return detail::ComputeIndex<detail::MakeLayout(#name, 1, ((flags) & TB_SYMMETRIC) != 0)>(          \
        first, second, ep_square, mirror);                                                            \
  }
