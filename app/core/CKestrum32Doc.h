#pragma once
// The document of one opened data file, without windows: it owns the readers (one per acquisition
// function or ion-plot file), keeps the scan and intensity range the chromatogram shows, the
// current scan with its working spectrum, the background spectrum, and averages and subtracts.
// The window side's document is a thin shell over this class and tells it about its windows
// through DocumentHost.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/MassSpectrum.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/core/SpectrumPropertiesData.h"
#include "spectra/All_Libraries.h"
#include "readers/MS_FILE.h"

class INTEGRATION;

/// What the document needs to know of its windows.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    virtual bool SpectrumWindowOpen() const = 0;
    virtual void UpdateAllViews() = 0;
    /// The library-hit window of the document: whether one is open, showing or hiding it, stepping
    /// every library-hit window to its first hit (the main window's First Match), and opening a new
    /// one beside the others. A shell without such windows keeps the defaults.
    virtual bool LibraryHitWindowOpen() const { return false; }
    virtual void ShowLibraryHitWindow(bool show) {}
    virtual void FirstMatch() {}
    virtual void OpenLibraryHitWindow() {}
};

/// The spectra file of a batch search as written: where, and how many spectra it holds.
struct SearchFile {
    std::string path;   // "" when it could not be created
    int spectra = 0;
};

class CKestrum32Doc {
public:
    CKestrum32Doc();
    virtual ~CKestrum32Doc();
    CKestrum32Doc(const CKestrum32Doc&) = delete;
    CKestrum32Doc& operator=(const CKestrum32Doc&) = delete;

    /// The window shell that shows this document (not owned; null: no windows).
    void SetHost(DocumentHost* host) { m_host = host; }

    /// Opens a path once: resolves the data set, identifies it, makes a reader for every acquisition
    /// function and reads their TICs. False when no reader could be made (the factory has said why).
    bool OnOpenDocument(std::string_view path);
    /// Opens an already created reader as the document's data file (what OnOpenDocument does after
    /// identification): scan range, settings once per run, TIC, and for a spectrum file its scan 1.
    bool OpenReader(std::unique_ptr<MS_FILE> reader);
    /// The window title: always the current reader's run file name.
    std::string Title() const;
    /// A further reader (another acquisition function or ion-plot file); the document owns it.
    MS_FILE* AddReader(std::unique_ptr<MS_FILE> reader);
    /// Opens another data file as a further reader (an ion plot of another run): identified once,
    /// its TIC read from the shown first scan on. Null, after one message saying why, when no
    /// reader could be made.
    MS_FILE* OpenFurtherFile(std::string_view path);

    /// Reads CurrentScan into the working spectrum. 0, or 1 when memory ran out.
    int ReadCurrentScan();
    /// Shows one scan: it becomes the current scan of the document and its reader, is read into the
    /// working spectrum (no longer an average) and the background is taken off. Every pick, step, key
    /// and hit that changes the shown scan comes here. 0, or 1 when memory ran out.
    int ShowScan(int scan);
    /// Shows the average of scans first..last (the end scan excluded) less the background: the
    /// working spectrum starts at `first` and is marked as an average. False when memory ran out.
    bool ShowAverage(int first, int last);
    /// 1 next scan, 2 previous scan, 3 last library hit, 4 first library hit.
    void StepSpectrum(int kind);
    /// Applies the enabled display masses of SpectrumProperties to the working spectrum and the mass range.
    void ApplyDisplayMasses();
    /// After the "Spectrum Properties" dialog, whatever it returned.
    void OnSpectrumOptions();
    /// The title of the mass-intensity listing: the document title, and for an average its range.
    /// A single scan's listing clears the reader's last scan.
    std::string MassListingTitle();
    /// The common-ions list is offered for centroid data only.
    bool CommonIonsEnabled() const { return Reader && Reader->SpectrumKind == 0; }

    // Background and averaging.
    /// Reads `scan` into the background spectrum (made on first use). 0, or 1 when memory ran out.
    int ReadBackgroundScan(int scan);
    /// Starts a new, empty background (choosing a background scan begins here).
    MassSpectrum& NewBackground();
    /// Averages the scans between a and b (the end scan excluded) into the background.
    void AverageBackground(int a, int b);
    /// Working spectrum minus the background, within ±0.3 mass units.
    void SubtractBackground();
    /// Averages the working spectrum's range FirstScan..LastScan-1 on a profile grid (progress shown).
    void AverageScans();
    /// The same in whole-mass bins (centroid data).
    void AverageScansUnitMass();
    /// The callers' choice after reading the first scan of the range: profile data (more peaks than
    /// whole masses in the range) on the grid, else in whole-mass bins.
    void AverageScanRange();
    /// The spectrum of `scan` with the background re-read at `backgroundScan` subtracted (no background:
    /// 0), for the integrated peaks' spectra. The document's background stays the user's.
    std::unique_ptr<MassSpectrum> ReadPeakSpectrum(int scan, int backgroundScan);

    /// Writes "Searchfile.txt" (in `folder`, else in the temporary folder) with the spectrum of every
    /// reported peak of `integration` that has an apex scan, less the background read at the peak's
    /// start scan. The path is "" after "couldnt create Searchfile.txt". The user's background and
    /// working scan stay as they were.
    SearchFile WriteSearchFile(const INTEGRATION& integration, std::string_view folder = ".");
    /// Writes the spectra file of `integration` and has the open libraries search it (a report, or
    /// the NIST library's own batch).
    void SearchPeakList(const INTEGRATION& integration, std::string_view folder = ".");
    /// Searches the working spectrum in every open library and shows, hides or opens the
    /// library-hit window through the host.
    void SearchLibraries();
    /// One entry of the search file (CR LF line ends); `subtractedScan` < 0: no background.
    std::string SearchFileEntry(const MassSpectrum& spectrum, int apexScan, float areaPercent,
                                int subtractedScan) const;

    // Members the views read.
    MS_FILE* Reader = nullptr;                     // current reader, one of Readers
    std::vector<std::unique_ptr<MS_FILE>> Readers; // every reader opened, the data file's first
    int LastScan = 0;
    int FirstScan = 0;
    double TopIntensity = 0;
    double FullTopIntensity = 0;
    unsigned FullBottomIntensity = 0;
    unsigned BottomIntensity = 0;
    double ScanTotalIntensity = 0;
    int CurrentScan = 1;
    int HitIndex = 0;
    /// The working spectrum's range as read and widened, before the display limits replace the
    /// program-wide range: what Unzoom in the spectrum window goes back to.
    SPECTRUM_MASS_RANGE ReadMassRange;
    SpectrumPropertiesData SpectrumProperties;
    std::unique_ptr<MassSpectrum> Spectrum;        // the working spectrum
    std::unique_ptr<MassSpectrum> Background;      // null until a background is chosen

private:
    int readScanInto(MassSpectrum& target, int scan, bool widen);
    bool spectrumWindowOpen() const { return m_host && m_host->SpectrumWindowOpen(); }
    void updateAllViews() {
        if (m_host) m_host->UpdateAllViews();
    }

    DocumentHost* m_host = nullptr;
};
