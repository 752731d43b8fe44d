// Index functions of the classes in TALVEK_TABLEBASE_CLASSES_3_4.
#include "tablebase/index/index_functions.h"

namespace tablebase {

TALVEK_TABLEBASE_CLASSES_3_4(TALVEK_DEFINE_INDEX_FUNCTIONS)

}  // namespace tablebase
