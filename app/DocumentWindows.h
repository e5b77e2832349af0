#pragma once
// Opening data files into windows: the chromatogram window ("Kestru") and the spectrum window
// ("Spectrum"). Each resolves and identifies the data set itself.
#include <string>

namespace kestrum {

class DocumentWindow;
class Workspace;

/// A chromatogram window for `path`, added to `workspace`; null when the file cannot be opened.
DocumentWindow* openChromatogramWindow(Workspace& workspace, const std::string& path);
/// A spectrum window for `path` (runs of 3 scans or fewer); null when the file cannot be opened.
DocumentWindow* openSpectrumWindow(Workspace& workspace, const std::string& path);

}  // namespace kestrum
