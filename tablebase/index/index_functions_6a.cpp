// Index functions of the classes in TALVEK_TABLEBASE_CLASSES_6A.
#include "tablebase/index/index_functions.h"

namespace tablebase {

TALVEK_TABLEBASE_CLASSES_6A(TALVEK_DEFINE_INDEX_FUNCTIONS)

}  // namespace tablebase
