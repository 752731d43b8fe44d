// The endgame tablebase subsystem: the table of material classes and the index functions of every
// class (tablebase/index/).
#pragma once

#include "tablebase/index/index.h"
