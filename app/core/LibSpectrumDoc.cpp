#include "app/core/LibSpectrumDoc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "app/core/SpecGlobalStructure.h"
#include "platform/FalseAlarm.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "spectra/All_Libraries.h"

int TheNextHit = 0;

namespace {

constexpr int kStructureTable = 254;

int totalHits() { return TheLibraries ? TheLibraries->totalHits : 0; }

int clampCount(int n, int room) { return std::clamp(n, 0, room); }

// The range a library-hit window published for want of a data spectrum's.
std::optional<SPECTRUM_MASS_RANGE> g_libraryRange;

bool sameRange(const SPECTRUM_MASS_RANGE& a, const SPECTRUM_MASS_RANGE& b) {
    return a.Upper == b.Upper && a.Lower == b.Lower;
}

std::vector<DataSpectrumShown::Watch*>& watches() {
    static std::vector<DataSpectrumShown::Watch*> all;
    return all;
}

}  // namespace

std::string fiveDigitText(double value) {
    std::string s = platform::cformat("%.5g", value);
    if (s.find_first_of(".eEni") == std::string::npos) s += '.';
    return s;
}

void copyStructureClamped(LibStructure& to, const LibStructure& from) {
    to = from;
    // A library may report more than its tables hold; the drawing walks only what is there.
    to.pointCount = clampCount(from.pointCount, kStructureTable);
    to.circleCount = clampCount(from.circleCount, kStructureTable);
    to.labelCount = clampCount(from.labelCount, kStructureTable);
}

LibSpectrumDoc::PeakAllocator& LibSpectrumDoc::peakAllocator() {
    static PeakAllocator allocate = [](std::size_t count) {
        return std::unique_ptr<MS_PEAK[]>(new (std::nothrow) MS_PEAK[count]);
    };
    return allocate;
}

LibSpectrumDoc::LibSpectrumDoc() {
    m_currentHit = static_cast<unsigned>(TheNextHit);
    if (TheNextHit < 0 || TheNextHit >= totalHits()) m_currentHit = 0;
    TheNextHit = static_cast<int>(m_currentHit) + 1;
    if (TheSpectrumMassRange.Upper == 0) {
        m_ownsMassRange = 1;
        m_upperMass = m_lowerMass = 0;
    } else {
        m_upperMass = TheSpectrumMassRange.Upper;
        m_lowerMass = TheSpectrumMassRange.Lower;
    }
    ShowHit(m_currentHit);
    ensureLoaded(LibSpecGlobals);
    if (m_ownsMassRange) {
        TheSpectrumMassRange = {m_upperMass, m_lowerMass};
        m_published = TheSpectrumMassRange;
        g_libraryRange = TheSpectrumMassRange;
    }
}

DataSpectrumShown::DataSpectrumShown() {
    ++s_open;
    tellWatches();
}

DataSpectrumShown::~DataSpectrumShown() {
    --s_open;
    tellWatches();
}

DataSpectrumShown::Watch::Watch(std::function<void()> changed) : m_changed(std::move(changed)) {
    watches().push_back(this);
}

DataSpectrumShown::Watch::~Watch() { std::erase(watches(), this); }

void DataSpectrumShown::tellWatches() {
    // A watch may go while the others are told (its window closes): tell only those still there.
    const std::vector<Watch*> told = watches();
    for (Watch* w : told)
        if (std::find(watches().begin(), watches().end(), w) != watches().end() && w->m_changed) w->m_changed();
}

bool LibSpectrumDoc::ShowsOwnRange() const {
    // With no window showing a data spectrum the program-wide range is none, the last scan read for
    // some other purpose (a peak list's search reads its apex scans), or the one a library window
    // published for the hit it showed then: it says nothing of this window's hit, whose peaks would
    // be drawn off the plot. Whether this document published it does not matter: a spectrum window
    // opened since gives every library window its range, to compare peak for peak.
    return !DataSpectrumShown::any() || TheSpectrumMassRange.Upper == 0 ||
           (g_libraryRange && sameRange(TheSpectrumMassRange, *g_libraryRange));
}

LibSpectrumDoc::~LibSpectrumDoc() {
    // The header dialog reads the last fetch's peaks through the header: never from a freed buffer.
    if (m_peaks && TheEntryHeader.peaks == m_peaks.get()) {
        TheEntryHeader.peaks = nullptr;
        TheEntryHeader.peakCount = 0;
    }
    // A spectrum read since we published our range owns the range now: leave it alone.
    if (m_ownsMassRange && m_published && TheSpectrumMassRange.Upper == m_published->Upper &&
        TheSpectrumMassRange.Lower == m_published->Lower)
        TheSpectrumMassRange = {0.0f, 0.0f};
    if (m_published && g_libraryRange && sameRange(*g_libraryRange, *m_published)) g_libraryRange.reset();
}

std::span<const MS_PEAK> LibSpectrumDoc::shownPeaks() const {
    if (!m_peaks) return {};
    return {m_peaks.get(), static_cast<std::size_t>(clampCount(m_peakCount, m_peakCapacity))};
}

void LibSpectrumDoc::loadEmptyEntry() {
    m_peakCount = 0;
    m_maxAbundance = 0;
    m_entry.clearForNoHits();
    m_entry.maxAbundance = 1;
    m_entry.companyId = " ";
    m_entry.name = "No Match Found";
    m_entry.peaks = nullptr;
    m_entry.structure.pointCount = m_entry.structure.circleCount = m_entry.structure.labelCount = 0;
}

void LibSpectrumDoc::copyFetchedEntry() {
    const LibEntryHeader& h = TheEntryHeader;
    m_peakCount = clampCount(h.peakCount, m_peakCapacity);
    m_maxAbundance = static_cast<unsigned>(h.maxAbundance);
    LibEntryHeader& e = m_entry;
    e.casNumber = h.casNumber;
    e.casText = h.casText;
    e.molWeight = h.molWeight;
    e.maxAbundance = h.maxAbundance;
    e.auxValue1 = h.auxValue1;
    e.auxValue2 = h.auxValue2;
    e.auxValue3 = h.auxValue3;
    e.peakCount = h.peakCount;
    e.companyId = h.companyId;
    e.formula = h.formula;
    e.name = h.name;
    e.info = h.info;
    e.libraryName = h.libraryName;
    e.entryNumber = h.entryNumber;
    e.score = h.score;
    copyStructureClamped(e.structure, h.structure);
    e.peaks = nullptr;  // the document's own buffer is m_peaks
}

void LibSpectrumDoc::ShowHit(unsigned n) {
    bool fetched = false;
    if (totalHits() > 0) {
        if (!m_peaks) {
            m_peaks = peakAllocator()(kPeakRoom);
            m_peakCapacity = m_peaks ? kPeakRoom : 0;
            if (!m_peaks)
                platform::ui().messageBox(" Low memory", "Mem error", platform::MsgIcon::Warning);
        }
        // A number no library holds fetches nothing; showing the header of the last fetch instead
        // would name a hit of some other search. Nor does a hit of a library changed since it was
        // searched, whose entry is gone.
        // A fetch that dropped the hits of a changed library numbers the rest anew: the number asked
        // for names another hit then, so the best that remains is shown as the first. Saying why may
        // run a box's event loop, where this window is stepped meanwhile; what is shown last stands.
        for (int tries = 0; m_peaks && tries <= All_Libraries::kSlots; ++tries) {
            const std::uint64_t hits = TheLibraries->HitsFingerprint();
            fetched = n <= static_cast<unsigned>(std::numeric_limits<int>::max()) &&
                      TheLibraries->FetchGlobalHit(static_cast<int>(n), {m_peaks.get(), static_cast<std::size_t>(kPeakRoom)});
            if (TheLibraries->HitsFingerprint() == hits) break;
            n = 0;
            TheNextHit = 1;
        }
        if (fetched) copyFetchedEntry();
    }
    m_currentHit = n;
    if (!fetched) loadEmptyEntry();
    // The title names the hit as soon as it is shown, drawn or not (a window behind a tab keeps
    // it), the entry numbered 0 too; a window without a hit says so rather than keep the title of
    // a hit that is gone.
    m_title = fetched ? hitTitle(n, m_entry) : kNoHitTitle;
    setMassRange();
}

std::string LibSpectrumDoc::hitTitle(unsigned n, const LibEntryHeader& e) {
    return platform::cformat("Match %u of %d   Library : %s   Entry No : %d", n + 1,
                             TheLibraries ? TheLibraries->totalHits : 0, e.libraryName.c_str(), e.entryNumber);
}

void LibSpectrumDoc::RetitleForDrawing() {
    if (m_entry.entryNumber != 0) m_title = hitTitle(m_currentHit, m_entry);
}

unsigned LibSpectrumDoc::ownUpperMass() const {
    // The weight bounds the peaks only when it is at least the largest mass: an entry without one
    // (a scan saved from its listing has an empty weight, read as 0) or a wrong one would leave
    // its peaks off the plot.
    double top = std::max(m_entry.molWeight, 0);
    for (const MS_PEAK& p : shownPeaks())
        if (std::isfinite(p.Mass)) top = std::max(top, std::ceil(static_cast<double>(p.Mass)));
    // A broken entry's mass stays within what the range and its text can hold.
    const unsigned w = static_cast<unsigned>(std::min(top, 1.0e8));
    return w + w / 10;
}

void LibSpectrumDoc::TakeShownRange() {
    SpectrumPropertiesData& p = m_properties;
    const bool own = ShowsOwnRange();
    if (!p.highMassEnabled) {
        if (own) {
            const unsigned m = ownUpperMass();
            m_upperMass = static_cast<float>(m);
            p.highMass = std::to_string(m);
            if (m_upperMass < 20) m_upperMass = 20;
        } else {
            m_upperMass = TheSpectrumMassRange.Upper;
            p.highMass = fiveDigitText(m_upperMass);
        }
    }
    if (!p.lowMassEnabled) {
        if (own) {
            m_lowerMass = 0;
            KESTRUM_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
            p.lowMass = "0";
            KESTRUM_GCC_FALSE_ALARM_END
        } else {
            m_lowerMass = TheSpectrumMassRange.Lower;
            p.lowMass = fiveDigitText(m_lowerMass);
        }
    }
}

void LibSpectrumDoc::setMassRange() {
    TakeShownRange();
    const SpectrumPropertiesData& p = m_properties;
    if (p.highMassEnabled) m_upperMass = static_cast<float>(platform::leadingInt(p.highMass));
    if (p.lowMassEnabled) m_lowerMass = static_cast<float>(platform::leadingInt(p.lowMass));
}

void LibSpectrumDoc::step(unsigned n) {
    m_currentHit = n;
    TheNextHit = static_cast<int>(n) + 1;
    ShowHit(m_currentHit);
}

void LibSpectrumDoc::OnFirstHit() { step(0); }

void LibSpectrumDoc::OnNextHit() {
    int n = TheNextHit;
    if (n >= totalHits() || n < 0) n = 0;
    step(static_cast<unsigned>(n));
}

void LibSpectrumDoc::OnPreviousHit() {
    int n = TheNextHit - 2;
    if (n < 0) n = totalHits() - 1;
    step(static_cast<unsigned>(n));
}

void LibSpectrumDoc::OnLastHit() { step(static_cast<unsigned>(totalHits() - 1)); }

void LibSpectrumDoc::OnSpectrumOptions(const SpectrumPropertiesData& chosen) {
    m_properties = chosen;
    if (m_properties.highMassEnabled) m_upperMass = static_cast<float>(platform::typedDouble(m_properties.highMass));
    if (m_properties.lowMassEnabled) m_lowerMass = static_cast<float>(platform::typedDouble(m_properties.lowMass));
}

void LibSpectrumDoc::ShowMassRange(const SpectrumPropertiesData& properties, float lower, float upper) {
    m_properties = properties;
    m_lowerMass = lower;
    m_upperMass = upper;
}

void LibSpectrumDoc::Unzoom() {
    m_properties.lowMassEnabled = m_properties.highMassEnabled = 0;
    m_properties.expansion1Enabled = m_properties.expansion2Enabled = 0;
    if (ShowsOwnRange()) {
        setMassRange();  // the hit's own range, not one published for another hit
        return;
    }
    m_lowerMass = TheSpectrumMassRange.Lower;
    m_upperMass = TheSpectrumMassRange.Upper;
}

void LibSpectrumDoc::OnCloseDocument() { TheNextHit = 0; }
