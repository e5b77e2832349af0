#include "app/core/standin/SpectraStandIns.h"

std::array<SearchPeak, 1000> TheSearchSpectrum{};
LibEntryHeader TheEntryHeader;
All_Libraries* TheLibraries = nullptr;
SpecGlobalStructure SpecGlobals;
