#pragma once
// The chromatogram view's library searches of its current trace's integrated peaks, without the
// window: Search Peak list (a report of every peak's best hits) and Auto Search Integration List
// (each peak keeps its apex spectrum and best hit, and gets a structure note at its apex).
#include <memory>
#include <string_view>
#include <vector>

#include "app/viewparts/TextObject.h"

class INTEGRATION;

namespace chromview {

class ChromViewCore;

/// Search Peak list: "Searchfile.txt" in `folder` (else the temporary folder) gets the spectra of
/// the current trace's reported peaks, which the open libraries then search into a report (or a
/// NIST library into its own batch). Without an integration: "No Integration", false.
bool SearchPeakList(ChromViewCore& view, std::string_view folder = ".");

/// Auto Search Integration List: every reported peak of the current trace with an apex scan keeps
/// that scan's spectrum, less the background read at the peak's start scan (a peak without an apex
/// keeps none and is not searched); a NIST library searches them for their best hits; then one
/// structure note per reported peak replaces the old ones. The working spectrum and the background
/// stay the user's. Without an integration: "No Integration", false.
bool SearchIntegrationList(ChromViewCore& view);

/// One note per reported peak of `integration`, anchored at its apex and named after its best hit.
std::vector<std::unique_ptr<TextObject>> PeakStructures(const INTEGRATION& integration);

}  // namespace chromview
