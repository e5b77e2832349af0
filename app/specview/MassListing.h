#pragma once
// The mass-intensity listing without the window: the rows of a spectrum at or above a relative
// intensity threshold, the information lines that say where the spectrum comes from, and the
// ion-plot requests of "Gen Ions". A listing borrows its spectrum, reader and entry header; the
// caller keeps them alive while it is open.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/lists/ListModel.h"
#include "readers/MS_FILE.h"
#include "spectra/LIBRARY.h"

class CKestrum32Doc;

namespace specview {

/// The spectrum a listing shows: a data spectrum read through `dataFile`, or (without one) the
/// library entry described by `entry`.
struct ListedSpectrum {
    std::span<const MS_PEAK> peaks;
    double maxAbundance = 0;             ///< the base peak's abundance; relative intensities are to it
    std::string titleText;               ///< the caller's title (a data spectrum's document title)
    const MS_FILE* dataFile = nullptr;   ///< the reader of a data spectrum; null for a library entry
    const LibEntryHeader* entry = &TheEntryHeader;
    /// The spectrum's total ion current as its window's header shows it; none: the peaks' sum.
    std::optional<double> totalIntensity{};
    /// The background a data spectrum is less, as the spectrum header names it ("Subtracted Scan :
    /// 741 to 750"); empty when nothing is subtracted.
    std::string subtracted{};

    bool isDataSpectrum() const { return dataFile != nullptr; }
};

/// The data file's full path, whole even where the run header's field cuts it.
std::string dataFilePath(const MS_FILE& reader);

/// Percent of the base peak as the listing shows it (single precision); 0 for every peak when the
/// base peak's abundance is 0.
float relativeIntensity(double abundance, double maxAbundance);
/// The threshold as typed: a decimal number (a decimal comma is the point), 0 when empty or not a number.
float thresholdValue(std::string_view text);

struct MassListingColumn {
    const char* title;
    const char* widthSample;  ///< the column is 1.5 times this text's width in the list's font
    kestrum::SortKind sort;
};
/// "Peak#", "Mass", "Abs intensities", "Relative Intensities", all right-aligned.
extern const std::array<MassListingColumn, 4> kMassListingColumns;

/// The rows of a spectrum's listing: each peak's cells (peak number in the whole spectrum, m/z with
/// five decimals for a data spectrum and none for a library entry, absolute and relative intensity)
/// are formatted when first read, a block of neighbours at a time, and kept, and the list's rows read them from here, so that opening
/// the listing formats only what is looked at and a new threshold only chooses rows. It borrows the
/// spectrum's peaks.
class MassListingRows : public kestrum::CellSource {
public:
    explicit MassListingRows(const ListedSpectrum& spectrum);

    /// Replaces the model's rows by the peaks whose relative intensity reaches `thresholdText`, in
    /// stored order; each row's item data is its peak's index and its cells are read from here, so
    /// these rows must outlive the model's rows.
    void fill(kestrum::ListModel& list, std::string_view thresholdText) const;
    std::size_t size() const { return m_relative.size(); }
    /// Throws std::out_of_range for a peak the spectrum does not hold.
    const std::array<std::string, 4>& cells(std::size_t peak) const;
    const std::string& cell(std::intptr_t peak, int column) const override;

private:
    using Cells = std::array<std::string, 4>;
    static constexpr std::size_t kBlock = 64;  ///< peaks formatted together: a screenful or two

    std::span<const MS_PEAK> m_peaks;
    bool m_dataSpectrum;
    std::vector<float> m_relative;
    mutable std::vector<std::unique_ptr<Cells[]>> m_blocks;  // kBlock peaks' cells each; null until read
};

/// The lines above the list (UTF-8): the data file's run header and the scan (with the background
/// subtracted from it), or the library
/// entry's header; then "Peak Threshold: " and the text when a threshold is typed.
std::vector<std::string> massListingInfoLines(const ListedSpectrum& spectrum, std::string_view thresholdText);

enum class IonRequestOutcome {
    NothingSelected,  ///< "No items were selected!"
    SlotsFull,        ///< a selected mass was left without a slot: "Cannot do more than 9 ion plots"
    AllRequested,     ///< every selected mass has its slot: the listing closes
};

/// Puts each selected mass, in list order, into the document's first free ion-plot slot of 1 to 8.
/// `requested` counts the masses that got a slot.
IonRequestOutcome requestIonPlots(CKestrum32Doc& doc, std::span<const std::string> selectedMasses,
                                  int* requested = nullptr);

}  // namespace specview
