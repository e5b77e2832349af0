#pragma once
// A library entry whose structure is a ring of six bonds (single and double in turn) around a
// circle, with an "NH" label at its top corner: the structure the structure tests draw.
#include <cstring>

#include "spectra/LIBRARY.h"

namespace structure_testing {

inline LibEntryHeader benzeneEntry() {
    LibEntryHeader e;
    e.name = "Benzene";
    e.formula = "C6H6";
    e.casNumber = 71432;
    e.casText = "71-43-2";
    e.molWeight = 78;
    e.libraryName = "NIST";
    e.entryNumber = 1234;
    LibStructure& s = e.structure;
    const int xs[] = {0, 87, 87, 0, -87, -87}, ys[] = {-100, -50, 50, 100, 50, -50};
    for (int i = 0; i < 6; ++i) {
        s.pointX[2 * i] = xs[i];
        s.pointY[2 * i] = ys[i];
        s.pointX[2 * i + 1] = xs[(i + 1) % 6];
        s.pointY[2 * i + 1] = ys[(i + 1) % 6];
        s.bondTypes[i] = static_cast<std::uint8_t>(i % 2);
    }
    s.pointCount = 12;
    s.circleCount = 1;
    s.circleRadius = 50;
    s.labelCount = 1;
    s.labelX[0] = 0;
    s.labelY[0] = -100;
    std::memcpy(s.labelTexts[0], "NH", 2);
    return e;
}

}  // namespace structure_testing
