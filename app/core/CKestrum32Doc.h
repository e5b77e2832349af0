#pragma once
// The document of one opened data file, without windows: it owns the readers (one per acquisition
// function or ion-plot file), keeps the scan and intensity range the chromatogram shows, the
// current scan with its working spectrum, the background spectrum, and averages and subtracts.
// The window side's document is a thin shell over this class and tells it about its windows
// through DocumentHost.
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/IonPlotSettings.h"
#include "app/core/MassSpectrum.h"
#include "app/core/ShownRange.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/core/SpectrumPropertiesData.h"
#include "spectra/All_Libraries.h"
#include "readers/MS_FILE.h"

class INTEGRATION;

/// What changed in a document. Every view of the document hears each change once, whichever
/// window asked for it, and draws again what it shows of it.
enum class DocumentChange {
    ShownRange,       ///< the scan and intensity range the chromatogram shows
    Reader,           ///< the current reader, and with it the title and the shown range
    Spectrum,         ///< the working spectrum: another scan, an average, another library hit
    SpectrumDisplay,  ///< the working spectrum's display range or the spectrum properties
    Background,       ///< the background spectrum was chosen, moved or dropped
    Searched,         ///< the working spectrum was searched in the libraries (the hits are new)
    HitsCleared,      ///< the hits were dropped without a search (the working spectrum has no peaks)
    IonSlots,         ///< the ion-plot slots: the chromatogram makes the traces they now ask for
};

/// The window side of a document: it hears every change and knows which of the document's
/// windows are open. What to open, show or hide is its own decision.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    virtual void DocumentChanged(DocumentChange what) = 0;
    /// The document's own (following) spectrum window is open.
    virtual bool SpectrumWindowOpen() const = 0;
    /// A library-hit window of the document's searches is open (shown or hidden).
    virtual bool LibraryHitWindowOpen() const { return false; }
    /// `changed`, a file the document reads, changed since it was opened: what was read from it was
    /// dropped. The host says so (CKestrum32Doc::FileChangedText) once the event under way is over,
    /// and offers to open `run` again: in place of the document's windows when it is `ownRun`.
    /// Without a way to open it, it is said at once.
    virtual void FileChanged(const std::string& changed, const std::string& run, bool ownRun);
};

/// What a search of the working spectrum came to.
enum class SpectrumSearch {
    Found,         ///< the libraries hold hits for it
    NothingFound,  ///< searched, and no entry matched
    NoPeaks,       ///< the spectrum has no peaks (or none above 0): the hits were dropped, nothing searched
    NoSpectra,     ///< no library open holds a spectrum: nothing was searched in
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

    /// The window side that shows this document (not owned; null: no windows).
    void SetHost(DocumentHost* host) { m_host = host; }

    /// Opens a path once: resolves the data set, identifies it, makes a reader for every acquisition
    /// function and reads their TICs; a function whose TIC cannot be read is left out. False when no
    /// reader could be made or none has a TIC (the factory or the readers have said why).
    bool OnOpenDocument(std::string_view path);
    /// Opens an already created reader as the document's data file (what OnOpenDocument does after
    /// identification): scan range, settings once per run, TIC, and for a spectrum file its scan 1.
    /// False, and the reader let go, when its TIC cannot be read (the reader said why).
    bool OpenReader(std::unique_ptr<MS_FILE> reader);
    /// The window title: always the current reader's run file name.
    std::string Title() const;
    /// A further reader (another acquisition function or ion-plot file); the document owns it.
    MS_FILE* AddReader(std::unique_ptr<MS_FILE> reader);
    /// Opens another data file as a further reader (an ion plot of another run): identified once,
    /// its TIC read from the shown first scan on. Null, after one message saying why, when no
    /// reader could be made or its TIC cannot be read.
    MS_FILE* OpenFurtherFile(std::string_view path);

    /// What is said of a file the document reads that changed since it was opened, naming it; with
    /// `offerToOpen`, the question whether to open it again.
    static std::string FileChangedText(const std::string& changed, bool offerToOpen);
    static constexpr const char* kFileChangedCaption = "File changed";

    // ---- What the chromatogram shows ----
    /// Shows `wanted` (a zoom, a key, the wheel).
    void Show(const ShownRange& wanted);
    /// The whole run of the current reader: its first scan to its scan count, the full intensities.
    ShownRange FullRange() const;
    void ShowFullRange() { Show(FullRange()); }
    /// `reader` (one of Readers()) becomes the current reader: the title, the shown range (its whole
    /// run) and, with the spectrum window open, the current scan read again from it.
    void SelectReader(MS_FILE& reader);

    // ---- The working spectrum ----
    /// Reads CurrentScan into the working spectrum. 0, or 1 when memory ran out.
    int ReadCurrentScan();
    /// CurrentScan becomes `scan`, which is read into the working spectrum (the reader's current
    /// scan and the average flag stay). 0, or 1 when memory ran out.
    int ReadScan(int scan);
    /// Shows one scan: it becomes the current scan of the document and its reader, is read into the
    /// working spectrum (no longer an average) and the background is taken off. Every pick, step, key
    /// and hit that changes the shown scan comes here. 0, or 1 when memory ran out.
    int ShowScan(int scan);
    /// A scan picked in the chromatogram: shown, and searched in the libraries while a library-hit
    /// window is open.
    void PickScan(int scan);
    /// Shows the average of scans first..last (both ends included) less the background: the
    /// working spectrum starts at `first` and is marked as an average. False when memory ran out.
    bool ShowAverage(int first, int last);
    /// 1 next scan, 2 previous scan, 3 last library hit, 4 first library hit.
    void StepSpectrum(int kind);
    /// Applies the enabled display masses of SpectrumProperties to the working spectrum and the mass range.
    void ApplyDisplayMasses();
    /// After the "Spectrum Properties" dialog, whatever it returned: the document takes `chosen`,
    /// applies its display masses and every view draws again.
    void OnSpectrumOptions(const SpectrumPropertiesData& chosen);
    void OnSpectrumOptions() { OnSpectrumOptions(m_properties); }
    /// The spectrum window's zoom: the properties it fixed (or cleared) and the display range shown.
    void ShowMassRange(const SpectrumPropertiesData& properties, float lower, float upper);
    /// The title of the mass-intensity listing: the document title, and for an average its range.
    /// A single scan's listing clears the reader's last scan.
    std::string MassListingTitle();
    /// What is subtracted, as the spectrum header names it: "Subtracted Scan : " and the background
    /// scan (SubtractedScan: 0 while one is being picked), or its first and last scan joined by
    /// " to " and the scans that average left out (", 1 of 3 scans left out (peaks damaged)");
    /// empty without a background.
    std::string SubtractedScanText() const;
    /// The scan last used as background: chosen, or the marker dragged to it (a range's middle
    /// scan); 0 from the start of picking (and without a background) until one is chosen.
    int SubtractedScan() const { return m_subtractedScan; }
    /// The common-ions list is offered for centroid data only.
    bool CommonIonsEnabled() const { return m_reader && m_reader->SpectrumKind == 0; }

    // ---- Background and averaging ----
    /// Reads `scan` into the background spectrum (made on first use). 0, or 1 when memory ran out.
    int ReadBackgroundScan(int scan);
    /// Starts a new, empty background (choosing a background scan begins here).
    MassSpectrum& NewBackground();
    /// The background becomes scan `scan`. False, and no background, when that scan has no peaks.
    /// With the spectrum window open the current scan is read again less the new background.
    bool ChooseBackgroundScan(int scan);
    /// The background becomes the average of a..b (both ends included), marked at its middle
    /// scan; false, and no background, when it has no peaks. The current scan as above.
    bool ChooseBackgroundRange(int a, int b);
    /// The background marker was dragged to `scan`: a single scan is read there, a range
    /// first..last averaged; either way the background is marked at `scan`.
    void MoveBackground(int scan);
    void MoveBackgroundRange(int first, int last, int scan);
    /// Subtraction ends: no background, and the current scan read again without it.
    void EndSubtraction();
    /// Averages the scans between a and b (both ends included) into the background.
    void AverageBackground(int a, int b);
    /// Working spectrum minus the background, within ±0.3 mass units.
    void SubtractBackground();
    /// Averages the working spectrum's range FirstScan..LastScan on a profile grid (progress shown).
    void AverageScans();
    /// The same in whole-mass bins (centroid data).
    void AverageScansUnitMass();
    /// The working spectrum becomes the average of first..last (both ends included), as the
    /// averaging commands make it: the first scan is read, then profile data (more peaks than whole
    /// masses in the range) is averaged on the grid, else in whole-mass bins.
    void AverageScanRange(int first, int last);
    /// The spectrum of `scan` with the background re-read at `backgroundScan` subtracted (no background:
    /// 0), for the integrated peaks' spectra. The document's background stays the user's.
    std::unique_ptr<MassSpectrum> ReadPeakSpectrum(int scan, int backgroundScan);

    // ---- Library search ----
    /// Writes "Searchfile.txt" (in `folder`, else in the temporary folder) with the spectrum of every
    /// reported peak of `integration` that has an apex scan, less the background read at the peak's
    /// start scan; an older file is replaced only once the new one is whole. The path is "" after
    /// "couldnt create Searchfile.txt" with the file and the system's reason. The user's background
    /// and working scan stay as they were.
    SearchFile WriteSearchFile(const INTEGRATION& integration, std::string_view folder = ".");
    /// Writes the spectra file of `integration` and has the open libraries search it (a report, or
    /// the NIST library's own batch).
    void SearchPeakList(const INTEGRATION& integration, std::string_view folder = ".");
    /// Searches the working spectrum in every open library; the window side hears that it did.
    SpectrumSearch SearchLibraries();
    /// The search a user asks for (a double click in the spectrum): SearchLibraries, then a search
    /// that could not run or found nothing says so (a pick's search while the library-hit window is
    /// open says nothing: the window shows or hides).
    SpectrumSearch SearchLibrariesAsked();
    /// One entry of the search file (CR LF line ends); `subtractedScan` < 0: no background. A scan
    /// whose run states no time for it is named by its number alone, without " RT ".
    std::string SearchFileEntry(const MassSpectrum& spectrum, int apexScan, float areaPercent,
                                int subtractedScan) const;

    // ---- Ion-plot slots (each change is heard as DocumentChange::IonSlots) ----
    const IonPlotSettings& IonSlots() const { return m_ionSlots; }
    /// The set-up dialog's OK: the slots become `chosen`.
    void SetIonSlots(const IonPlotSettings& chosen);
    /// A data file into the first slot without a mass text, enabled and naming the file. The slot,
    /// or -1 (nothing changed) when all nine are in use.
    int PutIonFile(const std::string& path);
    /// The spectrum's right drag: the first free slot of 1 to 8 takes `mass`, and a `width` above 1
    /// becomes the window's upper width. The slot, or 0 (nothing changed) when all eight are in use.
    int RequestIonPlot(int mass, int width);
    /// The listing's "Gen Ions": each mass text, in order, into the first free slot of 1 to 8. How
    /// many got a slot; the masses after the first left without one get none.
    int RequestIonPlots(std::span<const std::string> masses);
    /// The slots the "Batch" section asks for.
    void LoadBatchIonSlots();
    /// Slot `slot` is no longer shown; its trace stays and is not drawn.
    void HideIonSlot(int slot);
    /// The trace of slot `slot`, at `position` among the traces, went and `remaining` are left: the
    /// slot is emptied and the later ones move up a place.
    void RemoveIonSlot(int slot, int position, int remaining);
    void SetIonBackToBack(bool on);
    /// The percent the stacked traces are set apart.
    void SetIonOffset(const std::string& text);
    /// Slots 1 on show the totals of the further acquisition functions' readers (the file's path,
    /// each reader's run name), where a slot is free.
    void ShowFunctionSlots();

    // ---- What the views read ----
    MS_FILE* Reader() const { return m_reader; }  ///< the current reader, one of Readers()
    /// Every reader opened, the data file's first.
    const std::vector<std::unique_ptr<MS_FILE>>& Readers() const { return m_readers; }
    const ShownRange& Shown() const { return m_shown; }
    int FirstScan() const { return m_shown.firstScan; }
    int LastScan() const { return m_shown.lastScan; }
    double TopIntensity() const { return m_shown.topIntensity; }
    unsigned BottomIntensity() const { return m_shown.bottomIntensity; }
    double FullTopIntensity() const { return m_fullTopIntensity; }
    unsigned FullBottomIntensity() const { return m_fullBottomIntensity; }
    double ScanTotalIntensity() const { return m_scanTotalIntensity; }
    int CurrentScan() const { return m_currentScan; }
    int HitIndex() const { return m_hitIndex; }
    /// The working spectrum's range as read and widened, before the display limits replace the
    /// program-wide range: what Unzoom in the spectrum window goes back to.
    const SPECTRUM_MASS_RANGE& ReadMassRange() const { return m_readMassRange; }
    /// The program-wide range as this document's last read (or display limits) left it: another
    /// run's read changes the program-wide one, not what this run's spectrum window labels.
    const SPECTRUM_MASS_RANGE& MassRange() const { return m_massRange; }
    const SpectrumPropertiesData& SpectrumProperties() const { return m_properties; }
    const MassSpectrum* Spectrum() const { return m_spectrum.get(); }      ///< the working spectrum
    const MassSpectrum* Background() const { return m_background.get(); }  ///< null until chosen
    bool SpectrumWindowOpen() const { return m_host && m_host->SpectrumWindowOpen(); }
    bool LibraryHitWindowOpen() const { return m_host && m_host->LibraryHitWindowOpen(); }

private:
    int readScanInto(MassSpectrum& target, int scan, bool widen);
    /// The document hears when a file `reader` reads changed since it was opened.
    void follow(MS_FILE& reader);
    void fileChanged(const MS_FILE& reader, const std::string& changed);
    /// Whether the current reader reads its files as it opened them; when not, `target` holds
    /// nothing of what was read (see MassSpectrum::ChangedFile).
    bool keptUnlessChanged(MassSpectrum& target);
    /// The average of the working spectrum's range, its first scan read.
    void averageScanRange();
    /// The first scan of first..last whose reader offers its peaks (`first` when none does).
    int firstScanWithPeaks(int first, int last) const;
    /// Whether the scan just read into `s` offers no peaks, counted then as left out of its average.
    static bool countWithoutPeaks(MassSpectrum& s);
    /// After an average up to whole mass `top - 1` and down to `lower`: the range the spectrum
    /// window unzooms to, with the display masses the user fixed applied again.
    void finishAverage(int top, float lower);
    int showScan(int scan);
    /// The current scan read again (the background may have changed) while the spectrum window shows it.
    void showScanAgain();
    void dropBackground() {
        m_background.reset();
        m_subtractedScan = 0;
    }
    /// The slots become `next`; the window widths are kept for the next document when they changed.
    void changeIonSlots(IonPlotSettings next);
    /// The one notification: every view of the document hears `what`.
    void notify(DocumentChange what) {
        if (m_host) m_host->DocumentChanged(what);
    }

    DocumentHost* m_host = nullptr;
    MS_FILE* m_reader = nullptr;
    std::vector<std::unique_ptr<MS_FILE>> m_readers;
    ShownRange m_shown;
    double m_fullTopIntensity = 0;
    unsigned m_fullBottomIntensity = 0;
    double m_scanTotalIntensity = 0;
    int m_currentScan = 1;
    int m_hitIndex = 0;
    SPECTRUM_MASS_RANGE m_readMassRange;
    SPECTRUM_MASS_RANGE m_massRange;
    SpectrumPropertiesData m_properties;
    std::unique_ptr<MassSpectrum> m_spectrum;
    std::unique_ptr<MassSpectrum> m_background;
    int m_subtractedScan = 0;
    IonPlotSettings m_ionSlots = IonPlotSettings::FromProfile();
    std::set<std::string> m_saidChanged;   // the changed files said (a run's functions share one)
};
