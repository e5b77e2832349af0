// The repository's calibrated data file seen through the loading seam.
#include "calvault/CalDataFile.h"
#include "quanbel/CalibratedFile.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"

namespace {
using FileView = CalibratedFileOf<CALVAULT::CalDataFile>;
}

// The temporary view lives until the delegated constructor returns, long enough for the load that
// reads through it.
Spectrum::Spectrum(const CALVAULT::CalDataFile& file, const CALVAULT::RawSpectrumInfo& info)
    : Spectrum(FileView(file), info) {}

bool Spectrum::QSpectrum(const CALVAULT::CalDataFile& file, const CALVAULT::RawSpectrumInfo& info) {
    // Wrapping the file selects the CalibratedFile overload; passing it on bare would call this
    // same function again without end.
    return QSpectrum(FileView(file), info);
}

bool Spectrum::QSpectrumFast(const CALVAULT::CalDataFile* file, const CALVAULT::RawSpectrumInfo* info) {
    // The callee takes a pointer, so the view needs a name and must outlive the call. The file is
    // dereferenced here first, so it must not be null.
    const FileView view(*file);
    return QSpectrumFast(&view, info);
}

bool Spectrum::QPartialSpectrum(double lowMZ, double highMZ, const CALVAULT::CalDataFile& file,
                                const CALVAULT::RawSpectrumInfo& info) {
    return QPartialSpectrum(lowMZ, highMZ, FileView(file), info);
}

bool ZovCmds::GetCalibratedTune(const CALVAULT::CalDataFile& file, int tuneNumber, CALVAULT::Tune& tune,
                                std::wstring& error) {
    return GetCalibratedTune(FileView(file), tuneNumber, tune, error);
}
