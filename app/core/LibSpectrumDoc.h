#pragma once
// The library-hit document without the toolkit: one hit of the library set's answer (its peaks and
// a private copy of its entry header), the numbering of every hit of every library in one sequence,
// the stepping through it with the program-wide cursor, the mass range the hit is drawn on and the
// window's title. It keeps its state to itself: the views ask it (a zoom, the wheel, the properties
// dialog's answer, a step) and read what it shows. The window side's document holds one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/core/SpectrumPropertiesData.h"
#include "readers/MS_FILE.h"
#include "spectra/LIBRARY.h"

/// The 0-based global number of the hit the next new library-hit window, and the next Next, shows.
/// Read it anywhere; it changes through LibSpectrumDoc.
extern int TheNextHit;

/// Held by every window that shows a data spectrum, while it is open. The program-wide mass range
/// is the last spectrum read, shown or not (a peak list's search reads its apex scans): without
/// such a window it is no data spectrum to compare a hit with.
class DataSpectrumShown {
public:
    DataSpectrumShown();
    ~DataSpectrumShown();
    DataSpectrumShown(const DataSpectrumShown&) = delete;
    DataSpectrumShown& operator=(const DataSpectrumShown&) = delete;
    /// A window shows a data spectrum.
    static bool any() { return s_open > 0; }

    /// While it lives, `changed` runs each time such a window opens or closes (after the count
    /// changed): a library-hit window then takes its range and draws itself whole.
    class Watch {
    public:
        explicit Watch(std::function<void()> changed);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        friend class DataSpectrumShown;
        std::function<void()> m_changed;
    };

private:
    static void tellWatches();
    static inline int s_open = 0;
};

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

    // ---- The program-wide cursor ----
    /// The next new window, and the next Next, shows global hit `n` (the search listing's row).
    static void SetNextHit(int n) { TheNextHit = n; }

    // ---- Which hit ----
    /// Makes global hit `n` the shown hit: fetched into the peak buffer, its header copied, the
    /// mass range set and the title naming it. Without that hit (no hits, a number past the hits
    /// the libraries hold, no buffer) the empty entry "No Match Found", titled so. When the fetch
    /// drops the hits of a library changed since the search, the rest are numbered anew and the
    /// first of them, the best that remains, is shown instead, the cursor one past it.
    void ShowHit(unsigned n);
    // Navigation: each shows its hit and leaves the cursor one past it.
    void OnFirstHit();
    /// From the program-wide cursor, not this window's hit; past the last it wraps to the first.
    void OnNextHit();
    /// From the program-wide cursor; before the first it wraps to the last.
    void OnPreviousHit();
    void OnLastHit();
    /// The window closes: the cursor starts again at the first hit.
    void OnCloseDocument();

    // ---- The mass range and display options ----
    /// The properties dialog's answer, however it closed: the options taken, the enabled mass
    /// limits read as decimals.
    void OnSpectrumOptions(const SpectrumPropertiesData& chosen);
    /// A zoom or the wheel: the options it fixed and the range shown.
    void ShowMassRange(const SpectrumPropertiesData& properties, float lower, float upper);
    /// Un Zoom: both limits and both expansions off, the program-wide range again (the hit's own
    /// when it shows its own).
    void Unzoom();

    // ---- The title ----
    /// A drawing of a hit with an entry number names it with the current count of hits; the
    /// empty entry keeps its title.
    void RetitleForDrawing();
    /// "Match 3 of 25   Library : mainlib   Entry No : 1234" for global hit `n` (0-based).
    static std::string hitTitle(unsigned n, const LibEntryHeader& e);
    /// The title of a window without a hit to show.
    static constexpr const char* kNoHitTitle = "No Match Found";

    // ---- What the views read ----
    /// The peaks of the shown hit.
    std::span<const MS_PEAK> shownPeaks() const;
    const std::string& Title() const { return m_title; }
    const LibEntryHeader& Entry() const { return m_entry; }
    unsigned CurrentHit() const { return m_currentHit; }
    float UpperMass() const { return m_upperMass; }
    float LowerMass() const { return m_lowerMass; }
    const SpectrumPropertiesData& Properties() const { return m_properties; }
    int PeakCount() const { return m_peakCount; }
    int PeakCapacity() const { return m_peakCapacity; }
    unsigned MaxAbundance() const { return m_maxAbundance; }
    /// 1: no range was known at creation; this document publishes its own as the program-wide
    /// range. It says nothing of the range the hit is drawn on.
    int OwnsMassRange() const { return m_ownsMassRange; }
    /// The hit is shown on its own range (0 to its weight, or its largest mass when that is more,
    /// and a tenth): no window shows a data spectrum, or none has given a range since a library
    /// window published one. Decided anew at every show.
    bool ShowsOwnRange() const;
    /// A show or a paint: the limits the user has not fixed follow the spectrum windows open now,
    /// the data spectrum's range while one is, the hit's own otherwise.
    void TakeShownRange();

    /// Makes the peak buffer; tests replace it to see an allocation fail (null).
    using PeakAllocator = std::function<std::unique_ptr<MS_PEAK[]>(std::size_t count)>;
    static PeakAllocator& peakAllocator();

private:
    void loadEmptyEntry();
    void copyFetchedEntry();
    void setMassRange();
    /// The upper end of the hit's own range, before the floor of 20.
    unsigned ownUpperMass() const;
    /// Shows `n` and moves the cursor one past it.
    void step(unsigned n);

    std::unique_ptr<MS_PEAK[]> m_peaks;  // null before the first fetch
    int m_peakCount = 0;
    int m_peakCapacity = 0;              // kPeakRoom once the buffer exists, 0 when it could not be made
    unsigned m_maxAbundance = 0;
    int m_ownsMassRange = 0;
    unsigned m_currentHit = 0;
    float m_upperMass = 0;
    float m_lowerMass = 0;
    SpectrumPropertiesData m_properties;
    LibEntryHeader m_entry;
    std::string m_title = "Library Spectrum";
    std::optional<SPECTRUM_MASS_RANGE> m_published;  // what this document wrote into the program-wide range
};

/// `value` with 5 significant digits in the shorter of fixed and exponential notation; a whole
/// number keeps its decimal point ("350.").
std::string fiveDigitText(double value);

/// Copies a structure block keeping its counts inside the 254-entry tables.
void copyStructureClamped(LibStructure& to, const LibStructure& from);
