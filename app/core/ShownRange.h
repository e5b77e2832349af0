#pragma once
// The scan and intensity range a chromatogram shows. The document keeps it; the views draw it and
// ask the document for another.
#include <cstdint>

struct ShownRange {
    int firstScan = 0;
    int lastScan = 0;
    double topIntensity = 0;
    std::uint32_t bottomIntensity = 0;
    bool operator==(const ShownRange&) const = default;
};
