/*
 * Steps through the hits of a library search and turns the chosen one into what a window draws:
 * peaks, entry header, title and mass limits. The constructor and the four navigation handlers
 * settle `currentHit` and the cursor first, then call `ShowHit`, which fetches or falls back to
 * the empty entry and finishes with `setMassRange`. Documents share `TheNextHit`, `TheEntryHeader`
 * and `TheSpectrumMassRange`, so one window's steps affect the others; each document therefore
 * keeps its own copy of the header and its own peak buffer.
 */
#include "app/specview/LibSpectrumDoc.h"

#include <algorithm>
#include <limits>
#include <new>

#include "app/core/SpecGlobalStructure.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "spectra/All_Libraries.h"

int TheNextHit = 0;

namespace specview {

namespace {

constexpr int kStructureTable = 254;

// A null library set counts as no hits, so a positive result also means `TheLibraries` may be
// dereferenced.
int totalHits() { return TheLibraries ? TheLibraries->totalHits : 0; }

// A negative count becomes 0. `room` must not be negative, since std::clamp needs ordered bounds.
int clampCount(int n, int room) { return std::clamp(n, 0, room); }

}  // namespace

// The search also looks for letters so that exponents, "inf" and "nan" get no point: 350 gives
// "350.", 100000 stays "1e+05".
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

// Returns a reference to the one static function object, so assigning through it changes later
// allocations in every document. The default uses nothrow `new`: failure arrives as null, which
// `ShowHit` tests, not as an exception.
LibSpectrumDoc::PeakAllocator& LibSpectrumDoc::peakAllocator() {
    static PeakAllocator allocate = [](std::size_t count) {
        return std::unique_ptr<MS_PEAK[]>(new (std::nothrow) MS_PEAK[count]);
    };
    return allocate;
}

LibSpectrumDoc::LibSpectrumDoc() {
    // A cursor outside the hits restarts at 0: with 25 hits, cursor 25 shows hit 0 and leaves the
    // cursor at 1.
    currentHit = static_cast<unsigned>(TheNextHit);
    if (TheNextHit < 0 || TheNextHit >= totalHits()) currentHit = 0;
    TheNextHit = static_cast<int>(currentHit) + 1;
    // An upper limit of 0 means no range is known. This must be decided before `ShowHit`, because
    // `setMassRange` branches on `ownsMassRange`.
    if (TheSpectrumMassRange.Upper == 0) {
        ownsMassRange = 1;
        upperMass = lowerMass = 0;
    } else {
        upperMass = TheSpectrumMassRange.Upper;
        lowerMass = TheSpectrumMassRange.Lower;
    }
    ShowHit(currentHit);
    ensureLoaded(LibSpecGlobals);
    if (ownsMassRange) {
        // Published only after `ShowHit` has worked out the limits. The copy in `m_published` lets
        // the destructor recognise its own range.
        TheSpectrumMassRange = {upperMass, lowerMass};
        m_published = TheSpectrumMassRange;
    }
}

LibSpectrumDoc::~LibSpectrumDoc() {
    // The header dialog reads the last fetch's peaks through the header: never from a freed buffer.
    if (peaks && TheEntryHeader.peaks == peaks.get()) {
        TheEntryHeader.peaks = nullptr;
        TheEntryHeader.peakCount = 0;
    }
    // A spectrum read since we published our range owns the range now: leave it alone.
    if (ownsMassRange && m_published && TheSpectrumMassRange.Upper == m_published->Upper &&
        TheSpectrumMassRange.Lower == m_published->Lower)
        TheSpectrumMassRange = {0.0f, 0.0f};
}

// The span points into the document's buffer, so the next fetch overwrites what it shows and it
// must not outlive the document.
std::span<const MS_PEAK> LibSpectrumDoc::shownPeaks() const {
    if (!peaks) return {};
    return {peaks.get(), static_cast<std::size_t>(clampCount(peakCount, peakCapacity))};
}

void LibSpectrumDoc::loadEmptyEntry() {
    peakCount = 0;
    maxAbundance = 0;
    entry.clearForNoHits();
    entry.maxAbundance = 1;
    entry.companyId = " ";
    entry.name = "No Match Found";
    entry.peaks = nullptr;
    entry.structure.pointCount = entry.structure.circleCount = entry.structure.labelCount = 0;
}

void LibSpectrumDoc::copyFetchedEntry() {
    const LibEntryHeader& h = TheEntryHeader;
    // Limited to the buffer, while `entry.peakCount` keeps the reported number: 1200 reported
    // gives 1050 here and 1200 there.
    peakCount = clampCount(h.peakCount, peakCapacity);
    maxAbundance = static_cast<unsigned>(h.maxAbundance);
    entry.casNumber = h.casNumber;
    entry.casText = h.casText;
    entry.molWeight = h.molWeight;
    entry.maxAbundance = h.maxAbundance;
    entry.auxValue1 = h.auxValue1;
    entry.auxValue2 = h.auxValue2;
    entry.auxValue3 = h.auxValue3;
    entry.peakCount = h.peakCount;
    entry.companyId = h.companyId;
    entry.formula = h.formula;
    entry.name = h.name;
    entry.info = h.info;
    entry.libraryName = h.libraryName;
    entry.entryNumber = h.entryNumber;
    entry.score = h.score;
    copyStructureClamped(entry.structure, h.structure);
    entry.peaks = nullptr;  // the document's own buffer is `peaks`
}

void LibSpectrumDoc::ShowHit(unsigned n) {
    bool fetched = false;
    if (totalHits() > 0) {
        // Allocated on first need and reused for later hits. After a failure the pointer stays
        // null, so the next call tries again.
        if (!peaks) {
            peaks = peakAllocator()(kPeakRoom);
            peakCapacity = peaks ? kPeakRoom : 0;
            if (!peaks)
                platform::ui().messageBox(" Low memory", "Mem error", platform::MsgIcon::Warning);
        }
        if (peaks) {
            int slot = 0, index = 0;
            // The limit test comes first so that a number too large for int is never cast and
            // looked up.
            if (n <= static_cast<unsigned>(std::numeric_limits<int>::max()) &&
                TheLibraries->LocateHit(static_cast<int>(n), slot, index))
                TheLibraries->slots[slot]->FetchHit(index, {peaks.get(), static_cast<std::size_t>(kPeakRoom)});
            // A number past the last hit fetches nothing: the header stays the last one fetched.
            copyFetchedEntry();
            fetched = true;
        }
    }
    // Without a buffer nothing may be fetched: the hit shows as the empty entry.
    if (!fetched) loadEmptyEntry();
    // The title names the hit as soon as it is shown, drawn or not (a window behind a tab keeps
    // it), and for every fetched hit, the entry numbered 0 too.
    if (fetched) title = hitTitle(n, entry);
    // Needs the entry already filled in, as the upper limit may come from its molecular weight.
    setMassRange();
}

std::string LibSpectrumDoc::hitTitle(unsigned n, const LibEntryHeader& e) {
    return platform::cformat("Match %u of %d   Library : %s   Entry No : %d", n + 1,
                             TheLibraries ? TheLibraries->totalHits : 0, e.libraryName.c_str(), e.entryNumber);
}

// A limit that is not enabled is derived here and written back as text; an enabled one goes the
// other way, from text to number, and so survives stepping to another hit.
void LibSpectrumDoc::setMassRange() {
    SpectrumPropertiesData& p = properties;
    if (!p.highMassEnabled) {
        if (ownsMassRange) {
            const unsigned w = static_cast<unsigned>(entry.molWeight);
            // Integer arithmetic adds a tenth, rounded down: weight 278 gives 278 + 27 = 305.
            const unsigned m = w + w / 10;
            upperMass = static_cast<float>(m);
            p.highMass = std::to_string(m);
            // Keeps a usable width for light or zero weights: 10 gives 11, raised to 20.
            if (upperMass < 20) upperMass = 20;
        } else {
            upperMass = TheSpectrumMassRange.Upper;
            p.highMass = fiveDigitText(upperMass);
        }
    }
    if (!p.lowMassEnabled) {
        if (ownsMassRange) {
            lowerMass = 0;
            p.lowMass = "0";
        } else {
            lowerMass = TheSpectrumMassRange.Lower;
            p.lowMass = fiveDigitText(lowerMass);
        }
    }
    if (p.highMassEnabled) upperMass = static_cast<float>(platform::leadingInt(p.highMass));
    if (p.lowMassEnabled) lowerMass = static_cast<float>(platform::leadingInt(p.lowMass));
}

void LibSpectrumDoc::OnFirstHit() {
    currentHit = 0;
    TheNextHit = 1;
    ShowHit(currentHit);
}

void LibSpectrumDoc::OnNextHit() {
    int n = TheNextHit;
    if (n >= totalHits() || n < 0) n = 0;
    currentHit = static_cast<unsigned>(n);
    TheNextHit = n + 1;
    ShowHit(currentHit);
}

void LibSpectrumDoc::OnPreviousHit() {
    // The cursor stands one past the shown hit, hence minus 2: cursor 3 goes to hit 1, and cursor
    // 1 gives -1, which wraps to 24 of 25.
    int n = TheNextHit - 2;
    if (n < 0) n = totalHits() - 1;
    currentHit = static_cast<unsigned>(n);
    TheNextHit = n + 1;
    ShowHit(currentHit);
}

void LibSpectrumDoc::OnLastHit() {
    // Without hits this is -1, and `currentHit` becomes the largest unsigned value; `ShowHit` then
    // takes the empty entry without using the number.
    const int n = totalHits() - 1;
    currentHit = static_cast<unsigned>(n);
    TheNextHit = n + 1;
    ShowHit(currentHit);
}

// Changes the limits without fetching again. One that is not enabled keeps its present value until
// the next hit is shown.
void LibSpectrumDoc::OnPropertiesClosed() {
    if (properties.highMassEnabled) upperMass = static_cast<float>(platform::leadingDouble(properties.highMass));
    if (properties.lowMassEnabled) lowerMass = static_cast<float>(platform::leadingDouble(properties.lowMass));
}

void LibSpectrumDoc::OnCloseDocument() { TheNextHit = 0; }

}  // namespace specview
