#pragma once
// STAND-IN for the reader base's peak record and mass range until readers/MS_FILE.h is in the tree.
// Same names and layout as the reader base; removed once the core builds on the real header.
struct MS_PEAK {
    float Mass = 0;
    double Abundance = 0;
    int Flags = 0;
};
static_assert(sizeof(MS_PEAK) == 16);

struct SpectrumMassRange {
    float Upper = 0;
    float Lower = 0;
};
extern SpectrumMassRange TheSpectrumMassRange;
