#include "app/core/CKestrum32Doc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "app/core/ChromGlobalStructure.h"
#include "app/core/INTEGRATION.h"
#include "app/core/ProgressBar.h"
#include "platform/FileReplace.h"
#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "readers/IdentifyMassSpecFile.h"

namespace {

// Whole numbers of masses and bins: truncation toward zero, held inside the target's range.
int truncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
unsigned truncBin(float v) { return v <= 0 || !(v == v) ? 0u : v >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<unsigned>(v); }

// The most grid points a profile average may ask for (16 bytes each); beyond it the grid is
// refused as if memory had run out.
constexpr double kMaxGridPoints = 16'000'000;

}  // namespace

CKestrum32Doc::CKestrum32Doc() : m_spectrum(std::make_unique<MassSpectrum>()) {}

CKestrum32Doc::~CKestrum32Doc() {
    // Readers go first, each as the current one while it is deleted.
    for (auto& r : m_readers) {
        m_reader = r.get();
        r.reset();
    }
    m_reader = nullptr;
}

namespace {
// Identifies the data set at `path`; false when no reader came of it, after one message.
bool identifyOrSayWhy(IdentifyMassSpecFile& identify, std::string_view path) {
    if (identify.Identify(resolveDataSet(path)) == 0 && identify.MassSpecFile) return true;
    // The factory refuses a missing or unreadable path, and a file whose first bytes only other
    // names make readable, without a word; the user asked for this open, so say why. A file that
    // can be read but not decoded was explained by its reader.
    if (const std::string why = identify.Unsaid(path); !why.empty())
        platform::ui().messageBox(why, "Open", platform::MsgIcon::Error);
    return false;
}
}  // namespace

bool CKestrum32Doc::OnOpenDocument(std::string_view path) {
    IdentifyMassSpecFile identify;
    if (!identifyOrSayWhy(identify, path)) return false;
    const int functions = identify.MassSpecFile->NumFunctions;
    // Every acquisition function gets a reader of its own, made by the same creator. One whose
    // chromatogram cannot be read (its reader said why) is left out: the first that reads is the
    // document's, and without any there is nothing to show.
    bool opened = OpenReader(std::move(identify.MassSpecFile));
    for (int f = 1; f < functions; ++f) {
        std::unique_ptr<MS_FILE> extra = identify.OpenAnother();
        if (!extra) continue;
        extra->CurrentFunction = f;
        if (!opened) {
            opened = OpenReader(std::move(extra));
            continue;
        }
        extra->FirstScan = m_shown.firstScan;
        // The run's damage was said by the readers before this one.
        for (const auto& r : m_readers) extra->KnowWhatWasSaid(*r);
        extra->ReadTic();
        extra->CurrentScan = 0;
        if (extra->HasTic() && extra->ChangedFile().empty()) AddReader(std::move(extra));
    }
    if (!opened) return false;
    m_reader = m_readers.front().get();
    return true;
}

bool CKestrum32Doc::OpenReader(std::unique_ptr<MS_FILE> reader) {
    if (!reader) return false;
    MS_FILE* r = reader.get();
    m_readers.push_back(std::move(reader));
    m_reader = r;
    m_shown.lastScan = r->ScanCount();
    m_shown.firstScan = 0;
    r->FirstScan = 0;
    r->LastScan = 0;
    ChromGlobals.LoadOnce();
    r->ReadTic();
    const std::string changed = r->ChangedFile();
    if (!r->HasTic() || !changed.empty()) {
        // Its reader said why; no window opens on a chromatogram that is not there, nor on one read
        // while the file changed under it (an instrument writing it).
        if (r->HasTic())
            platform::ui().messageBox(platform::displayName(changed) +
                                          " changed while it was being opened: open it again.",
                                      kFileChangedCaption, platform::MsgIcon::Warning);
        m_readers.pop_back();
        m_reader = m_readers.empty() ? nullptr : m_readers.back().get();
        return false;
    }
    follow(*r);
    m_fullBottomIntensity = m_shown.bottomIntensity =
        r->TicMin > 0 ? static_cast<unsigned>(std::min(r->TicMin, 4294967295.0)) : 0u;  // NaN and negatives: 0
    m_fullTopIntensity = m_shown.topIntensity = r->TicMax;
    m_shown.firstScan = r->FirstScan;
    m_shown.lastScan = r->ScanCount();
    r->CurrentScan = 0;
    if (m_shown.lastScan < 4) {
        // A spectrum file: its first scan is shown at once.
        ensureLoaded(SpecGlobals);
        showScan(1);
    }
    return true;
}

std::string CKestrum32Doc::Title() const { return m_reader ? m_reader->RunFileName.str() : std::string(); }

std::string CKestrum32Doc::MassListingTitle() {
    std::string title = Title();
    if (m_spectrum->IsAverage) {
        title += platform::cformat("    Averaged Scan : %u to %u", m_spectrum->FirstScan, m_spectrum->LastScan);
        if (const std::string leftOut = m_spectrum->LeftOutText(); !leftOut.empty()) title += "    " + leftOut;
    } else if (m_reader) {
        m_reader->LastScan = 0;
        if (const std::string missing = m_spectrum->PeaksStateText(); !missing.empty())
            title += platform::cformat("    Scan %d : ", m_spectrum->ScanNumber) + missing;
    }
    return title;
}

std::string CKestrum32Doc::SubtractedScanText() const {
    if (!m_background) return {};
    if (m_background->IsAverage) {
        std::string text = platform::cformat("Subtracted Scan : %u to %u", m_background->FirstScan, m_background->LastScan);
        // A background averaged over a range leaves out what an average of the spectrum would, and says so alike.
        if (const std::string leftOut = m_background->LeftOutText(); !leftOut.empty()) text += ", " + leftOut;
        return text;
    }
    // Not the background's own number: a background being picked is empty, and holds no scan yet.
    return platform::cformat("Subtracted Scan : %d", m_subtractedScan);
}

MS_FILE* CKestrum32Doc::AddReader(std::unique_ptr<MS_FILE> reader) {
    if (!reader) return nullptr;
    m_readers.push_back(std::move(reader));
    follow(*m_readers.back());
    return m_readers.back().get();
}

std::string CKestrum32Doc::FileChangedText(const std::string& changed, bool offerToOpen) {
    std::string text = platform::displayName(changed) +
                       " changed since it was opened (another program wrote it, cut it short or made it grow): "
                       "what was just read from it is not shown, and the window shows it as it was then.";
    if (offerToOpen) text += "\n\nOpen it again, to show it as it is now?";
    return text;
}

namespace {
void sayChangedAtOnce(const std::string& changed) {
    platform::ui().messageBox(CKestrum32Doc::FileChangedText(changed, false), CKestrum32Doc::kFileChangedCaption,
                              platform::MsgIcon::Warning);
}
}  // namespace

void DocumentHost::FileChanged(const std::string& changed, const std::string&, bool) { sayChangedAtOnce(changed); }

void CKestrum32Doc::follow(MS_FILE& reader) {
    reader.OnFileChanged([this, &reader](const std::string& changed) { fileChanged(reader, changed); });
}

void CKestrum32Doc::fileChanged(const MS_FILE& reader, const std::string& changed) {
    if (!m_saidChanged.insert(changed).second) return;
    const bool ownRun = !m_readers.empty() && reader.Path() == m_readers.front()->Path();
    if (m_host)
        m_host->FileChanged(changed, reader.Path(), ownRun);
    else
        sayChangedAtOnce(changed);
}

bool CKestrum32Doc::keptUnlessChanged(MassSpectrum& target) {
    if (!m_reader || m_reader->ReadsAsOpened()) {
        target.ChangedFile.clear();
        return true;
    }
    // Nothing of the read stays: neither its peaks nor the time and total its record gave.
    target.ChangedFile = platform::displayName(platform::lastComponent(m_reader->ChangedFile()));
    target.NumPeaks = 0;
    target.MaxAbundance = 0;
    target.BasePeakMass = 0;
    target.Minutes = target.Seconds = target.Hundredths = 0;
    target.PeaksState = ScanPeaks::Held;
    m_scanTotalIntensity = 0;
    return false;
}

MS_FILE* CKestrum32Doc::OpenFurtherFile(std::string_view path) {
    IdentifyMassSpecFile identify;
    if (!identifyOrSayWhy(identify, path)) return nullptr;
    std::unique_ptr<MS_FILE> r = std::move(identify.MassSpecFile);
    r->FirstScan = m_shown.firstScan;
    r->ReadTic();
    r->CurrentScan = 0;
    if (!r->HasTic()) return nullptr;   // its reader said why
    return AddReader(std::move(r));
}

namespace {
// A single-ion scan (one mass, or one mass repeated) spans nothing, and a single-ion function's
// range may not hold its mass: the display is widened around that mass unless the range already
// holds it with room on both sides.
void widenAroundOneMass(std::span<const MS_PEAK> peaks) {
    if (peaks.empty()) return;
    const auto [low, high] = std::minmax_element(peaks.begin(), peaks.end(),
                                                 [](const MS_PEAK& a, const MS_PEAK& b) { return a.Mass < b.Mass; });
    const float m = low->Mass;
    if (high->Mass != m || !std::isfinite(m)) return;
    if (TheSpectrumMassRange.Lower < m && m < TheSpectrumMassRange.Upper) return;
    TheSpectrumMassRange.Upper = m + 10.0f;
    TheSpectrumMassRange.Lower = m - 10.0f;
}
}  // namespace

int CKestrum32Doc::readScanInto(MassSpectrum& target, int scan, bool widen) {
    int peakCount = 0;
    int scanCount = 0;
    target.ScanNumber = scan;
    // A file changed since it was opened is not read at all: what it holds now may be another run.
    if (!keptUnlessChanged(target)) return 0;
    m_reader->ReadScanInfo(scan, target.Hundredths, target.Seconds, target.Minutes, peakCount, m_scanTotalIntensity,
                         scanCount);
    target.ScanCount = scanCount;
    target.ScanNumber = scan;
    target.PeaksState = m_reader->PeaksOf(scan);
    target.TimeMissing = !m_reader->HasTime(scan);
    // The announced count comes from the file: room for it plus 50, within what an int can count.
    peakCount = std::clamp(peakCount, 0, std::numeric_limits<int>::max() - 50);
    if (target.Capacity() < peakCount) {
        if (!target.ReplacePeaks(peakCount + 50)) return 1;
    }
    if (peakCount > 0) {
        int delivered = peakCount;
        m_reader->ReadSpectrum(std::span<MS_PEAK>(target.Peaks), target.MaxAbundance, delivered);
        target.NumPeaks = std::clamp(delivered, 0, target.Capacity());
    } else {
        target.NumPeaks = 0;
        target.MaxAbundance = 0;
    }
    // Changed under the read, it gave bytes of two versions, or zeros where it was cut short.
    if (!keptUnlessChanged(target)) return 0;
    if (widen) {
        TheSpectrumMassRange.Upper += 5.0f;
        TheSpectrumMassRange.Lower -= 5.0f;
        widenAroundOneMass(target.peaks());
    }
    target.UpperMass = TheSpectrumMassRange.Upper;
    target.LowerMass = TheSpectrumMassRange.Lower;
    if (widen) {
        target.UpperBin = truncBin(target.UpperMass);
        target.LowerBin = truncBin(target.LowerMass);
    }
    return 0;
}

int CKestrum32Doc::ReadCurrentScan() {
    if (!m_reader) return 0;
    if (readScanInto(*m_spectrum, m_currentScan, true) != 0) return 1;
    m_readMassRange = TheSpectrumMassRange;
    ApplyDisplayMasses();
    return 0;
}

int CKestrum32Doc::ReadScan(int scan) {
    m_currentScan = scan;
    return ReadCurrentScan();
}

int CKestrum32Doc::showScan(int scan) {
    m_currentScan = scan;
    if (m_reader) m_reader->CurrentScan = scan;
    m_spectrum->IsAverage = 0;
    const int read = ReadCurrentScan();
    if (read == 0 && m_background) SubtractBackground();
    return read;
}

int CKestrum32Doc::ShowScan(int scan) {
    const int read = showScan(scan);
    notify(DocumentChange::Spectrum);
    return read;
}

void CKestrum32Doc::PickScan(int scan) {
    ShowScan(scan);
    if (LibraryHitWindowOpen()) SearchLibraries();
}

void CKestrum32Doc::showScanAgain() {
    if (!SpectrumWindowOpen()) return;
    // An average shown stays the average of its range; a scan stays that scan.
    if (m_spectrum->IsAverage && m_spectrum->FirstScan != m_spectrum->LastScan)
        ShowAverage(static_cast<int>(m_spectrum->FirstScan), static_cast<int>(m_spectrum->LastScan));
    else
        ShowScan(m_currentScan);
}

bool CKestrum32Doc::ShowAverage(int first, int last) {
    MassSpectrum& s = *m_spectrum;
    if (first != last) {
        s.FirstScan = static_cast<unsigned>(std::max(first, 0));
        s.LastScan = static_cast<unsigned>(std::max(last, 0));
    }
    if (!s.ReplacePeaks(5050)) return false;
    m_currentScan = first;
    if (m_reader) m_reader->CurrentScan = first;
    ReadCurrentScan();
    averageScanRange();
    // Scans read before the file changed and after it make no average of one run.
    if (keptUnlessChanged(*m_spectrum) && m_background) SubtractBackground();
    m_spectrum->IsAverage = 1;
    notify(DocumentChange::Spectrum);
    return true;
}

void CKestrum32Doc::ApplyDisplayMasses() {
    if (m_properties.highMassEnabled) {
        m_spectrum->UpperMass = static_cast<float>(platform::typedDouble(m_properties.highMass));
        TheSpectrumMassRange.Upper = m_spectrum->UpperMass;
    }
    if (m_properties.lowMassEnabled) {
        m_spectrum->LowerMass = static_cast<float>(platform::typedDouble(m_properties.lowMass));
        TheSpectrumMassRange.Lower = m_spectrum->LowerMass;
    }
    m_massRange = TheSpectrumMassRange;
}

void CKestrum32Doc::OnSpectrumOptions(const SpectrumPropertiesData& chosen) {
    m_properties = chosen;
    ApplyDisplayMasses();
    notify(DocumentChange::SpectrumDisplay);
}

void CKestrum32Doc::ShowMassRange(const SpectrumPropertiesData& properties, float lower, float upper) {
    m_properties = properties;
    m_spectrum->LowerMass = lower;
    m_spectrum->UpperMass = upper;
    notify(DocumentChange::SpectrumDisplay);
}

void CKestrum32Doc::Show(const ShownRange& wanted) {
    m_shown = wanted;
    notify(DocumentChange::ShownRange);
}

ShownRange CKestrum32Doc::FullRange() const {
    return {m_reader ? m_reader->FirstScan : 0, m_reader ? m_reader->ScanCount() : 0, m_fullTopIntensity,
            m_fullBottomIntensity};
}

void CKestrum32Doc::SelectReader(MS_FILE& reader) {
    m_reader = &reader;
    // The reader's own run; the full intensities stay the opened file's.
    m_shown = {reader.FirstScan, reader.ScanCount(), reader.TicMax,
               reader.TicMin > 0 ? static_cast<unsigned>(std::min(reader.TicMin, 4294967295.0)) : 0u};
    m_spectrum->ScanCount = reader.ScanCount();
    StepSpectrum(1);
    StepSpectrum(2);
    notify(DocumentChange::Reader);
}

void CKestrum32Doc::StepSpectrum(int kind) {
    if (!SpectrumWindowOpen() || m_shown.lastScan <= 1) return;
    if (kind == 1 || kind == 2) {
        if (!m_reader) return;
        int scan = m_currentScan;
        if (kind == 1) {
            if (scan + 1 > m_spectrum->ScanCount + m_reader->FirstScan) scan = m_spectrum->ScanCount - 1;
            scan = std::max(scan, 0) + 1;  // no scan read yet: the next is scan 1
        } else {
            scan = std::max(scan, 2) - 1;
        }
        ShowScan(scan);
    } else if (kind == 3) {
        m_hitIndex = (TheLibraries ? TheLibraries->totalHits : 0) - 1;
        notify(DocumentChange::Spectrum);
    } else if (kind == 4) {
        m_hitIndex = 0;
        notify(DocumentChange::Spectrum);
    }
}

// ---- Background and averaging ----

int CKestrum32Doc::ReadBackgroundScan(int scan) {
    if (!m_background) m_background = std::make_unique<MassSpectrum>();
    if (!m_reader) return 0;
    return readScanInto(*m_background, scan, false);
}

MassSpectrum& CKestrum32Doc::NewBackground() {
    m_background = std::make_unique<MassSpectrum>();
    m_subtractedScan = 0;
    notify(DocumentChange::Background);
    return *m_background;
}

bool CKestrum32Doc::ChooseBackgroundScan(int scan) {
    ReadBackgroundScan(scan);
    // The background always exists after a read; what matters is whether it has peaks.
    if (!m_background || m_background->NumPeaks <= 0) {
        dropBackground();
        notify(DocumentChange::Background);
        return false;
    }
    m_subtractedScan = scan;
    showScanAgain();
    notify(DocumentChange::Background);
    return true;
}

bool CKestrum32Doc::ChooseBackgroundRange(int a, int b) {
    AverageBackground(a, b);
    if (!m_background || m_background->NumPeaks <= 0) {
        dropBackground();
        notify(DocumentChange::Background);
        return false;
    }
    // A range is marked at its middle scan.
    const int first = std::min(a, b), last = std::max(a, b);
    m_background->ScanNumber = first + (last - first) / 2;
    m_subtractedScan = m_background->ScanNumber;
    showScanAgain();
    notify(DocumentChange::Background);
    return true;
}

void CKestrum32Doc::MoveBackground(int scan) {
    ReadBackgroundScan(scan);
    if (m_background) {
        m_background->ScanNumber = scan;
        m_subtractedScan = scan;
    }
    showScanAgain();
    notify(DocumentChange::Background);
}

void CKestrum32Doc::MoveBackgroundRange(int first, int last, int scan) {
    AverageBackground(first, last);
    if (m_background) {
        m_background->ScanNumber = scan;
        m_subtractedScan = scan;
    }
    showScanAgain();
    notify(DocumentChange::Background);
}

void CKestrum32Doc::EndSubtraction() {
    dropBackground();
    showScanAgain();
    notify(DocumentChange::Background);
}

void CKestrum32Doc::AverageBackground(int a, int b) {
    // The background is averaged aside: the scan or average the user picked stays the working
    // spectrum (and the reader's current scan, which the chromatogram marks), to be shown again
    // less this background.
    std::unique_ptr<MassSpectrum> working = std::move(m_spectrum);
    const int savedScan = m_currentScan;
    const double savedTotal = m_scanTotalIntensity;
    const SPECTRUM_MASS_RANGE savedRange = TheSpectrumMassRange, savedReadRange = m_readMassRange;
    const int readerScan = m_reader ? m_reader->CurrentScan : 0;
    const int readerLast = m_reader ? m_reader->LastScan : 0;
    m_spectrum = std::make_unique<MassSpectrum>();
    // Equal ends keep the range the working spectrum had.
    m_spectrum->FirstScan = working->FirstScan;
    m_spectrum->LastScan = working->LastScan;
    if (a != b) {
        m_spectrum->FirstScan = static_cast<unsigned>(std::max(std::min(a, b), 0));
        m_spectrum->LastScan = static_cast<unsigned>(std::max(std::max(a, b), 0));
    }
    if (m_spectrum->ReplacePeaks(5050)) {
        m_currentScan = a;
        ReadCurrentScan();
        averageScanRange();
        keptUnlessChanged(*m_spectrum);
        // The document owns the background: the old one is freed here and nobody keeps a pointer to it.
        m_background = std::move(m_spectrum);
        // Marked as an average of its range, so that the spectrum header names the range subtracted.
        m_background->IsAverage = m_background->FirstScan != m_background->LastScan ? 1 : 0;
        BackgroundIsAverage = 1;
    }
    m_spectrum = std::move(working);
    m_currentScan = savedScan;
    m_scanTotalIntensity = savedTotal;
    TheSpectrumMassRange = savedRange;
    m_readMassRange = savedReadRange;
    if (m_reader) {
        m_reader->CurrentScan = readerScan;
        m_reader->LastScan = readerLast;
    }
}

void CKestrum32Doc::AverageScanRange(int first, int last) {
    m_spectrum->FirstScan = static_cast<unsigned>(std::max(first, 0));
    m_spectrum->LastScan = static_cast<unsigned>(std::max(last, 0));
    ReadScan(first);
    averageScanRange();
    keptUnlessChanged(*m_spectrum);
}

int CKestrum32Doc::firstScanWithPeaks(int first, int last) const {
    for (int scan = std::max(first, 1); m_reader && scan <= last; ++scan)
        if (m_reader->PeaksOf(scan) == ScanPeaks::Held) return scan;
    return first;
}

void CKestrum32Doc::averageScanRange() {
    // The kind of averaging is told from a scan that has its peaks: a lost or damaged first scan
    // has none, and a reader may find a scan damaged only as it reads it.
    const int first = static_cast<int>(std::min<unsigned>(m_spectrum->FirstScan, INT32_MAX));
    const int last = static_cast<int>(std::min<unsigned>(m_spectrum->LastScan, INT32_MAX));
    while (m_reader && m_spectrum->PeaksState != ScanPeaks::Held) {
        const int held = firstScanWithPeaks(first, last);
        if (held == m_currentScan || m_reader->PeaksOf(held) != ScanPeaks::Held) break;
        ReadScan(held);
    }
    if (m_spectrum->NumPeaks > static_cast<long long>(m_spectrum->UpperBin))
        AverageScans();
    else
        AverageScansUnitMass();
}

void CKestrum32Doc::SubtractBackground() {
    if (!m_background) return;
    auto work = m_spectrum->peaks();
    const auto bg = m_background->peaks();
    const bool ascending = m_spectrum->Ascending();
    const auto reduce = [&](MS_PEAK& w, const MS_PEAK& b) {
        if (w.Abundance < b.Abundance) {
            m_scanTotalIntensity -= w.Abundance;
            w.Abundance = 0;
        } else {
            m_scanTotalIntensity -= b.Abundance;
            w.Abundance -= b.Abundance;
        }
    };
    std::size_t i = 0;
    for (const MS_PEAK& b : bg) {
        // Masses are held as floats: read as 338.8 and 339.1 they lie 0.30002 apart, so the window
        // takes in a few units in the last place beyond 0.3.
        const float slack = 4.0f * (std::nextafter(b.Mass, std::numeric_limits<float>::infinity()) - b.Mass);
        const float low = b.Mass - 0.3f - slack;
        const float high = b.Mass + 0.3f + slack;
        if (ascending) {
            while (i < work.size() && work[i].Mass < low) ++i;
            while (i < work.size() && work[i].Mass <= high) reduce(work[i++], b);
        } else {
            while (i < work.size() && work[i].Mass > high) ++i;
            while (i < work.size() && work[i].Mass >= low) reduce(work[i++], b);
        }
    }
    m_spectrum->MaxAbundance = 1.0;
    for (std::size_t k = work.size(); k-- > 0;) {
        if (work[k].Mass >= m_spectrum->LowerMass - 0.5f && work[k].Abundance > m_spectrum->MaxAbundance) {
            m_spectrum->MaxAbundance = work[k].Abundance;
            m_spectrum->BasePeakMass = work[k].Mass;
        }
    }
}

void CKestrum32Doc::AverageScans() {
    MassSpectrum& s = *m_spectrum;
    const int first = static_cast<int>(std::min<unsigned>(s.FirstScan, std::numeric_limits<int>::max()));
    int end = static_cast<int>(std::min<unsigned>(s.LastScan, std::numeric_limits<int>::max() - 1));
    int n = end - first;
    if (!m_reader) return;
    m_reader->CurrentScan = first + n / 2;
    m_reader->LastScan = end;
    s.ScansLost = s.ScansDamaged = 0;
    if (n <= 0) return;

    auto progress = platform::ui().beginProgress("Averaging");
    ProgressBar bar;
    bar.SetBarRange(first, end);
    bar.SetBarStep(1);
    progress->setRange(first, end);
    progress->setStatus(platform::cformat("Averaging Scans %d to %d", first, end));
    const auto advance = [&] {
        bar.Advance();
        progress->setPos(bar.Position());
    };

    // The grid is laid out from the first scan that has its peaks.
    m_currentScan = firstScanWithPeaks(first, end);
    ReadCurrentScan();
    s.FirstMinutes = s.Minutes;
    s.FirstSeconds = s.Seconds;
    s.FirstHundredths = s.Hundredths;
    // The reader's own range, not the spectrum window's zoom: an average holds every mass of its scans.
    const SPECTRUM_MASS_RANGE read = m_readMassRange;
    const int top = read.Upper > 0 ? truncInt(read.Upper + 2.0) : 0;
    advance();

    // Grid spacing: from the base peak to its next neighbour (the last peak: to the one before).
    const auto list = s.peaks();
    double step = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k].Abundance != s.MaxAbundance) continue;
        s.BasePeakMass = list[k].Mass;
        if (k + 1 < list.size())
            step = static_cast<double>(list[k + 1].Mass) - list[k].Mass;
        else if (k > 0)
            step = static_cast<double>(list[k].Mass) - list[k - 1].Mass;
        break;
    }
    step = std::fabs(step);
    const double points = step > 0 ? std::floor((static_cast<double>(read.Upper) - read.Lower) / step) + 1 : 0;
    if (!(step > 0) || !std::isfinite(points)) {
        // A base peak without a distinct neighbour gives no spacing: these scans are averaged by whole mass.
        progress.reset();
        AverageScansUnitMass();
        return;
    }
    s.MassStep = static_cast<float>(step);
    const double wanted = std::max(points, 1.0);
    bool gridMade = true;
    if (wanted > kMaxGridPoints) {
        s.ReplaceGrid(0);
        platform::ui().messageBox(" Low memory", "Mem error", platform::MsgIcon::Warning);
        gridMade = false;
    } else if (wanted > s.GridCount()) {
        gridMade = s.ReplaceGrid(static_cast<unsigned>(wanted));
    }
    if (gridMade) s.BuildGrid();

    double totals = 0;
    for (int scan = first; scan <= end; ++scan) {
        m_currentScan = scan;
        ReadCurrentScan();
        if (!countWithoutPeaks(s)) {
            totals += m_scanTotalIntensity;
            s.AddToGrid();
        }
        advance();
        if (progress->checkCancel() &&
            platform::ui().messageBox("Are you sure you want to Cancel?", "Averaging", platform::MsgIcon::Question,
                                      platform::MsgButtons::YesNo) == platform::MsgAnswer::Yes) {
            // The scans read are exactly first..scan: that scan becomes the end the header names.
            s.LastScan = static_cast<unsigned>(scan);
            end = scan;
            break;
        }
    }

    // Only the scans whose peaks were read count: a lost scan is no empty one.
    n = end - first + 1 - s.ScansLost - s.ScansDamaged;
    m_scanTotalIntensity = n > 0 ? totals / n : 0.0;
    s.PeaksState = ScanPeaks::Held;
    {
        s.MaxAbundance = 0;
        for (auto& g : s.Grid) {
            if (g.Abundance == 0 || n <= 0) continue;
            g.Abundance /= n;
            if (g.Abundance > s.MaxAbundance) s.MaxAbundance = g.Abundance;
        }
        if (s.ReplacePeaks(static_cast<int>(std::min<unsigned>(s.GridCount(), std::numeric_limits<int>::max() - 50)) + 50)) {
            int count = 0;
            for (const auto& g : s.Grid)
                if (g.Abundance > 0) s.Peaks[static_cast<std::size_t>(count++)] = MS_PEAK{g.Mass, g.Abundance, 16};
            s.NumPeaks = count;
        }
    }
    finishAverage(top, m_readMassRange.Lower);
}

void CKestrum32Doc::AverageScansUnitMass() {
    MassSpectrum& s = *m_spectrum;
    const int first = static_cast<int>(std::min<unsigned>(s.FirstScan, std::numeric_limits<int>::max()));
    const int end = static_cast<int>(std::min<unsigned>(s.LastScan, std::numeric_limits<int>::max() - 1));
    const int n = end - first;
    if (!m_reader) return;
    m_reader->CurrentScan = first + n / 2;
    m_reader->LastScan = end;
    s.ScansLost = s.ScansDamaged = 0;
    if (n <= 0) return;

    s.ClearBins();
    int top = 0;
    bool anyPeaks = false;
    bool descending = false;  // the direction of the last scan that had peaks
    const double defect = platform::typedDouble(m_properties.massDefect);
    double totals = 0;
    // The last scan of the range is averaged too: the range averaged is the range the header names.
    for (int scan = first; scan <= end; ++scan) {
        m_currentScan = scan;
        ReadCurrentScan();
        if (scan == first) {
            s.FirstMinutes = s.Minutes;
            s.FirstSeconds = s.Seconds;
            s.FirstHundredths = s.Hundredths;
        }
        if (countWithoutPeaks(s)) continue;
        totals += m_scanTotalIntensity;
        // The reader's own range, not the spectrum window's zoom: every mass of the scans counts.
        if (m_readMassRange.Upper > static_cast<float>(top)) top = truncInt(m_readMassRange.Upper + 2.0);
        for (const MS_PEAK& p : s.peaks()) {
            if (!(p.Mass <= 5000.0f)) continue;
            // Bins hold whole masses 0 to 4999: a peak that would land outside them is left out.
            const int bin = truncInt(p.Mass + defect);
            if (bin < 0 || bin >= MassSpectrum::kBins) continue;
            s.BinSum[static_cast<std::size_t>(bin)] += p.Abundance;
            s.BinMass[static_cast<std::size_t>(bin)] = p.Mass;
        }
        if (s.NumPeaks > 0) {
            anyPeaks = true;
            descending = !s.Ascending();
        }
    }
    // Only the scans whose peaks were read count: a lost scan is no empty one.
    const int scans = n + 1 - s.ScansLost - s.ScansDamaged;
    m_scanTotalIntensity = scans > 0 ? totals / scans : 0.0;
    s.PeaksState = ScanPeaks::Held;
    const int lastBin = std::clamp(top, 0, MassSpectrum::kBins);
    s.MaxAbundance = 0;
    for (int bin = 0; bin < lastBin; ++bin) {
        double& sum = s.BinSum[static_cast<std::size_t>(bin)];
        if (sum == 0) continue;
        sum /= scans;
        if (sum > s.MaxAbundance) {
            s.MaxAbundance = sum;
            s.BasePeakMass = s.BinMass[static_cast<std::size_t>(bin)];
        }
    }
    // The average stands even when the last scan of the range had no peaks.
    float lower = m_readMassRange.Lower;
    if (anyPeaks) {
        s.UpperBin = static_cast<unsigned>(std::max(top, 0));
        if (s.Capacity() < lastBin && !s.ReplacePeaks(lastBin + 50)) return;
        s.NumPeaks = 0;
        const auto add = [&](int bin) {
            if (s.BinSum[static_cast<std::size_t>(bin)] == 0) return;
            s.Peaks[static_cast<std::size_t>(s.NumPeaks++)] =
                MS_PEAK{s.BinMass[static_cast<std::size_t>(bin)], s.BinSum[static_cast<std::size_t>(bin)], 16};
        };
        if (descending) {
            for (int bin = lastBin; bin-- > 0;) add(bin);
            if (s.NumPeaks > 0) lower = TheSpectrumMassRange.Lower = s.Peaks[static_cast<std::size_t>(s.NumPeaks - 1)].Mass;
        } else {
            for (int bin = 0; bin < lastBin; ++bin) add(bin);
            if (s.NumPeaks > 0) lower = TheSpectrumMassRange.Lower = s.Peaks[0].Mass;
        }
    }
    finishAverage(top, lower);
}

bool CKestrum32Doc::countWithoutPeaks(MassSpectrum& s) {
    if (s.PeaksState == ScanPeaks::Held) return false;
    ++(s.PeaksState == ScanPeaks::Lost ? s.ScansLost : s.ScansDamaged);
    return true;
}

void CKestrum32Doc::finishAverage(int top, float lower) {
    TheSpectrumMassRange.Upper = static_cast<float>(top) + 5;
    m_spectrum->UpperMass = static_cast<float>(top);
    // The average's own range is what the spectrum window unzooms to; the zoom the user set stays.
    m_readMassRange.Upper = TheSpectrumMassRange.Upper;
    m_readMassRange.Lower = lower;
    ApplyDisplayMasses();
}

std::unique_ptr<MassSpectrum> CKestrum32Doc::ReadPeakSpectrum(int scan, int backgroundScan) {
    auto result = std::make_unique<MassSpectrum>();
    if (!m_reader) return result;
    // The working spectrum and the background are borrowed and given back, so the user's choice stays.
    std::unique_ptr<MassSpectrum> working = std::move(m_spectrum);
    std::unique_ptr<MassSpectrum> background = std::move(m_background);
    const int savedScan = m_currentScan;
    const int savedAverage = BackgroundIsAverage;
    // The shown spectrum's total goes back with it: its header must not name another scan's total.
    const double savedTotal = m_scanTotalIntensity;
    // So does its mass range, which the spectrum window draws it on and a library-hit window its hit.
    const SPECTRUM_MASS_RANGE savedRange = TheSpectrumMassRange, savedReadRange = m_readMassRange,
                              savedShownRange = m_massRange;
    m_spectrum = std::make_unique<MassSpectrum>();
    if (background) {
        m_background = std::make_unique<MassSpectrum>();
        ReadBackgroundScan(backgroundScan);
    }
    m_currentScan = scan;
    if (ReadCurrentScan() == 0 && m_background) SubtractBackground();
    result = std::move(m_spectrum);
    m_spectrum = std::move(working);
    m_background = std::move(background);
    m_currentScan = savedScan;
    BackgroundIsAverage = savedAverage;
    m_scanTotalIntensity = savedTotal;
    TheSpectrumMassRange = savedRange;
    m_readMassRange = savedReadRange;
    m_massRange = savedShownRange;
    return result;
}

std::string CKestrum32Doc::SearchFileEntry(const MassSpectrum& spectrum, int apexScan, float areaPercent,
                                           int subtractedScan) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    const char* eol = "\r\n";
    out << (m_reader ? m_reader->FullPath.view() : std::string_view()) << eol;
    out << "COMMENT: " << (m_reader ? m_reader->RunTitle.view() : std::string_view()) << eol;
    out << "Scan_No. " << apexScan;
    // A scan whose run states no time for it is named by its number alone: no " RT " follows.
    const std::optional<std::uint32_t> ms = m_reader ? m_reader->TimeOf(apexScan) : std::nullopt;
    if (ms && !spectrum.TimeMissing) {
        out << " RT ";
        static const char* const kFormats[] = {"%3.0f", "%3.1f", "%3.2f", "%3.3f", "%3.4f"};
        if (!ChromGlobals.NoSecondsRT)
            out << spectrum.Minutes << ":" << spectrum.Seconds << "." << spectrum.Hundredths;
        else if (ChromGlobals.DecimalPlaces >= 0 && ChromGlobals.DecimalPlaces <= 4)
            out << platform::cformat(kFormats[ChromGlobals.DecimalPlaces], *ms / 60000.0);
    }
    out << " Area% " << areaPercent;
    if (subtractedScan >= 0) out << " Sub " << subtractedScan;
    out << eol;
    const auto peaks = spectrum.peaks();
    out << "NoPeaks: " << peaks.size() << eol;
    const auto line = [&](const MS_PEAK& p) { out << p.Mass << "   " << p.Abundance << ";" << eol; };
    if (spectrum.Ascending()) {
        for (const auto& p : peaks) line(p);
    } else {
        for (std::size_t i = peaks.size(); i-- > 0;) line(peaks[i]);
    }
    return out.str();
}

SearchFile CKestrum32Doc::WriteSearchFile(const INTEGRATION& integration, std::string_view folder) {
    SearchFile written;
    const auto write = [&](platform::FileReplacement& file) {
        written.spectra = 0;
        for (int row = 0; row < std::min(integration.TableCount, INTEGRATION::kTableRows); ++row) {
            const int apex = integration.TableScan[row];
            if (apex == 0) continue;
            // Each peak's spectrum less the background at the peak's start; the user's own stays. The
            // table keeps the start as a point index, one below its scan number (as the apex is).
            const int backgroundScan = m_background ? integration.TableStart[row] + 1 : -1;
            const auto spectrum = ReadPeakSpectrum(apex, backgroundScan);
            file.write(SearchFileEntry(*spectrum, apex, integration.TableAreaPercent[row], backgroundScan));
            ++written.spectra;
        }
        // Spectra of a file that changed meanwhile are of no one run: the old file stays.
        if (m_reader && !m_reader->ReadsAsOpened())
            throw std::runtime_error(platform::displayName(m_reader->ChangedFile()) + " changed since it was opened");
    };
    // Beside the run, else in the temporary folder; an older one is replaced only once whole.
    std::string path = platform::joinPath(folder, "Searchfile.txt");
    auto failure = platform::tryReplaceFile(path, write);
    if (failure && failure->notCreated) {
        const char* tmp = std::getenv("TMPDIR");
        path = platform::joinPath(tmp && *tmp ? tmp : "/tmp", "Searchfile.txt");
        failure = platform::tryReplaceFile(path, write);
    }
    if (failure) {
        platform::ui().messageBox("couldnt create Searchfile.txt\n" + failure->detail, "", platform::MsgIcon::Question);
        return {};
    }
    written.path = path;
    return written;
}

void CKestrum32Doc::SearchPeakList(const INTEGRATION& integration, std::string_view folder) {
    const SearchFile file = WriteSearchFile(integration, folder);
    if (file.path.empty() || !TheLibraries || !m_reader) return;
    // The batch reads as many spectra as were written, not the table's rows: peaks without an apex
    // have none.
    TheLibraries->BatchSearchReport(file.path, file.spectra, m_reader->RunHeader());
}

SpectrumSearch CKestrum32Doc::SearchLibraries() {
    if (!TheLibraries) return SpectrumSearch::NoSpectra;
    All_Libraries& libraries = *TheLibraries;
    // A library rebuilt or removed since it was opened is searched as it is now, or said gone.
    libraries.ReopenChanged();
    // A spectrum whose abundances are all 0 has no base peak to scale to: scaled anyway, each of its
    // peaks would be searched as the base peak.
    std::span<const MS_PEAK> peaks;
    if (m_spectrum) peaks = m_spectrum->peaks();
    if (std::none_of(peaks.begin(), peaks.end(), [](const MS_PEAK& p) { return p.Abundance > 0; })) {
        // The last search spectrum stays; only the hits go.
        libraries.ResetHits();
        notify(DocumentChange::HitsCleared);
        return SpectrumSearch::NoPeaks;
    }
    if (libraries.nistSlot > -1) m_spectrum->BuildSearchSpectrum999(0.25f);
    else m_spectrum->BuildSearchSpectrumTop40(0.25f);
    TheEntryHeader.name = m_reader ? m_reader->FullPath.view() : std::string_view();
    TheEntryHeader.info = m_reader ? m_reader->RunTitle.view() : std::string_view();
    TheEntryHeader.peakCount = m_reader ? m_reader->CurrentScan : 0;

    libraries.ResetHits();
    libraries.totalHits = 0;
    for (auto& library : libraries.slots) {
        if (!library || library->entryCounter == -1) continue;
        library->PreSearch();
        if (library->hitCount > 0) libraries.totalHits += static_cast<int>(library->hitCount);
        else library->entryCounter = -1;
    }
    libraries.SearchSpectrum();
    notify(DocumentChange::Searched);
    if (libraries.totalEntries <= 0) return SpectrumSearch::NoSpectra;
    return libraries.totalHits > 0 ? SpectrumSearch::Found : SpectrumSearch::NothingFound;
}

SpectrumSearch CKestrum32Doc::SearchLibrariesAsked() {
    const SpectrumSearch outcome = SearchLibraries();
    const auto say = [](const std::string& text, platform::MsgIcon icon) {
        platform::ui().messageBox(text, "Library Search", icon);
    };
    switch (outcome) {
        case SpectrumSearch::Found: break;
        case SpectrumSearch::NoPeaks: say("The spectrum has no peaks to search.", platform::MsgIcon::Information); break;
        case SpectrumSearch::NoSpectra:
            say(TheLibraries && TheLibraries->liveCount > 0
                    ? "The libraries open hold no spectra: the spectrum was not searched."
                    : "No library is open: the spectrum was not searched.\nChoose a library with Choose on the MS Library page.",
                platform::MsgIcon::Warning);
            break;
        case SpectrumSearch::NothingFound: {
            std::string names;
            for (int s = 0; s < All_Libraries::kSlots; ++s)
                if (TheLibraries->slots[s] && !TheLibraries->shortNames[s].empty())
                    names += (names.empty() ? "" : ", ") + TheLibraries->shortNames[s].str();
            say("No entry of " + (names.empty() ? std::string("the libraries open") : names) + " matches the spectrum.",
                platform::MsgIcon::Information);
            break;
        }
    }
    return outcome;
}
