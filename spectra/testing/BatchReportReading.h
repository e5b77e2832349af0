#pragma once
// Reading back a batch search report in tests and benchmarks: the first hit of every spectrum.
#include <string>
#include <string_view>
#include <vector>

namespace spectra_testing {

struct ReportHit {
    std::string library;  // the short name the hit line begins with
    std::string name;     // "" for a spectrum without hits
    int score = 0;
};

/// One entry per spectrum heading ("Scan_No. ...") of `report`, in order: the hit line right after
/// the heading, or an empty entry when the spectrum had none.
std::vector<ReportHit> firstReportHits(std::string_view report);

}  // namespace spectra_testing
