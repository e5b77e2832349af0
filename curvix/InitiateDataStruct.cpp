// Initial values of the curve, chromatogram and peak-table records.
#include "Curvix.h"
#include "CurveSupport.h"

#include <cstdio>
#include <cstring>

InitiateDataStruct::InitiateDataStruct() = default;
InitiateDataStruct::InitiateDataStruct(const InitiateDataStruct&) = default;
InitiateDataStruct& InitiateDataStruct::operator=(const InitiateDataStruct&) = default;
InitiateDataStruct::~InitiateDataStruct() = default;

std::uint16_t InitiateDataStruct::InitiateCurve(_CURVEDATA* curve, _CHROMDATA* owner, std::int16_t index) {
    if (!curve) return kCurveInvalidInput;
    // Clears the record without freeing anything, so arrays or lists it still holds must be
    // released beforehand.
    std::memset(curve, 0, sizeof *curve);
    // The smoothers accept only status 0, so they refuse a freshly initiated curve.
    curve->status = 1;
    // "00: " with the two digits replaced by the curve's number.
    const int number = ((index + 1) % 100 + 100) % 100;
    // Index 0 gives "01: ", 46 gives "47: " and 99 wraps to "00: ". The added 100 keeps negative
    // indexes in range: -5 gives 96.
    std::snprintf(curve->name, sizeof curve->name, "%02d: ", number);
    curve->owner = owner;
    std::strcpy(curve->xUnit, "min");
    std::strcpy(curve->yUnit, "ml");
    curve->sentinel1 = kCurveSentinel;
    curve->sentinel2 = kCurveSentinel;
    curve->rangeHigh = 1;
    curve->rangeLow = 0;
    curve->sourceIndex = -1;
    return kCurveOk;
}

std::uint16_t InitiateDataStruct::InitiatePeakTable(_PEAKDATA* table, _CHROMDATA* owner, std::int16_t index) {
    if (!table) return kCurveInvalidInput;
    std::memset(table, 0, sizeof *table);
    table->status = 1;
    table->owner = owner;
    // Wraps both ways: index 26 is 'A' again and -1 gives 'Z'.
    const char letter = static_cast<char>('A' + ((index % 26) + 26) % 26);
    std::snprintf(table->name, sizeof table->name, "Peaktable-%c: ", letter);
    table->first = -1;
    table->last = -1;
    return kCurveOk;
}

std::uint16_t InitiateDataStruct::InitiateChromData(_CHROMDATA* chrom) {
    if (!chrom) return kCurveInvalidInput;
    // Must come before the loops, as it would wipe the names and owner pointers they set.
    std::memset(chrom, 0, sizeof *chrom);
    chrom->status = 1;
    std::strcpy(chrom->xUnit, "min");
    std::strcpy(chrom->yUnit, "ml");
    for (int i = 0; i < kCurvesPerChrom; ++i) InitiateCurve(&chrom->curves[i], chrom, static_cast<std::int16_t>(i));
    for (int i = 0; i < kPeakTablesPerChrom; ++i)
        InitiatePeakTable(&chrom->peakTables[i], chrom, static_cast<std::int16_t>(i));
    return kCurveOk;
}

// Returns uninitialised memory that the caller releases with std::free. A request for 0 values
// still allocates one, so null means out of memory; a terminating sentinel must be counted in n.
std::int32_t* InitiateDataStruct::AllocateCurve(std::uint32_t n) {
    return static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * (n ? std::size_t(n) : 1)));
}
