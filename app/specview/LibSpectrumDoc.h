#pragma once
// The library-hit document without the toolkit: one hit of the library set's answer (its peaks and
// a private copy of its entry header), the numbering of every hit of every library in one sequence,
// the stepping through it with the program-wide cursor TheNextHit, and the mass range the hit is
// drawn on. The window's document is a thin shell over this class.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/core/SpectrumPropertiesData.h"
#include "readers/MS_FILE.h"
#include "spectra/LIBRARY.h"

/// The 0-based global number of the hit the next new library-hit window, and the next Next, shows.
extern int TheNextHit;

namespace specview {

class LibSpectrumDoc {
public:
    /// The room of the peak buffer handed to FetchHit.
    static constexpr int kPeakRoom = 1050;

    /// Takes the next hit of the cursor, the program-wide mass range when one is known (else it
    /// derives and publishes its own), shows the hit and loads the library window's settings once.
    LibSpectrumDoc();
    /// Gives the published mass range back, unless a spectrum has been read since.
    ~LibSpectrumDoc();
    LibSpectrumDoc(const LibSpectrumDoc&) = delete;
    LibSpectrumDoc& operator=(const LibSpectrumDoc&) = delete;

    /// Makes global hit `n` the shown hit: fetched into the peak buffer, its header copied, the
    /// mass range set. Without hits (or without a buffer) the empty entry "No Match Found".
    void ShowHit(unsigned n);

    // Navigation: each shows its hit and leaves TheNextHit one past it.
    void OnFirstHit();
    /// From the program-wide cursor, not this window's hit; past the last it wraps to the first.
    void OnNextHit();
    /// From the program-wide cursor; before the first it wraps to the last.
    void OnPreviousHit();
    void OnLastHit();

    /// After the properties dialog, however it closed: the enabled mass limits read as decimals.
    void OnPropertiesClosed();
    /// The window closes: the cursor starts again at the first hit.
    void OnCloseDocument();

    /// The peaks of the shown hit.
    std::span<const MS_PEAK> shownPeaks() const;
    /// The title the window shows (set by each hit fetched and each drawing of a hit with an
    /// entry number).
    std::string title = "Library Spectrum";
    /// "Match 3 of 25   Library : mainlib   Entry No : 1234" for global hit `n` (0-based).
    static std::string hitTitle(unsigned n, const LibEntryHeader& e);

    /// Makes the peak buffer; tests replace it to see an allocation fail (null).
    using PeakAllocator = std::function<std::unique_ptr<MS_PEAK[]>(std::size_t count)>;
    static PeakAllocator& peakAllocator();

    std::unique_ptr<MS_PEAK[]> peaks;  // null before the first fetch
    int peakCount = 0;
    int peakCapacity = 0;              // kPeakRoom once the buffer exists, 0 when it could not be made
    unsigned maxAbundance = 0;
    int ownsMassRange = 0;             // 1: no range was known at creation; this document publishes its own
    unsigned currentHit = 0;
    float upperMass = 0;
    float lowerMass = 0;
    SpectrumPropertiesData properties;
    LibEntryHeader entry;

private:
    void loadEmptyEntry();
    void copyFetchedEntry();
    void setMassRange();

    std::optional<SPECTRUM_MASS_RANGE> m_published;  // what this document wrote into the program-wide range
};

/// `value` with 5 significant digits in the shorter of fixed and exponential notation; a whole
/// number keeps its decimal point ("350.").
std::string fiveDigitText(double value);

/// Copies a structure block keeping its counts inside the 254-entry tables.
void copyStructureClamped(LibStructure& to, const LibStructure& from);

}  // namespace specview
