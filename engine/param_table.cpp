// The parameter table is header-only constant data; this file gives the engine library a home.
#include "engine/param_table.h"

static_assert(vey::tv::ParamTable.size() == 99);
