#include "app/core/standin/SpectraStandIns.h"

SpecGlobalStructure SpecGlobals;
