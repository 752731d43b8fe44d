// Index functions of the classes in TALVEK_TABLEBASE_CLASSES_5.
#include "tablebase/index/index_functions.h"

namespace tablebase {

TALVEK_TABLEBASE_CLASSES_5(TALVEK_DEFINE_INDEX_FUNCTIONS)

}  // namespace tablebase
