#pragma once
// "Mass Intensity Listing": the peak table of a data spectrum or a library entry under the lines
// that say where it comes from, with a threshold that hides small peaks, Save As in four forms,
// "Gen Ions" (ion chromatograms of the selected masses) and a double click that hands a mass to
// the composition calculator. The dialog borrows the spectrum, the reader and the request slots.
#include <optional>
#include <span>
#include <string>

#include "app/lists/wx/MyGeneralListCtrl.h"
#include "app/specview/MassListing.h"

class wxListEvent;

namespace kestrum {

class Mass_Time : public MyGeneralListCtrl {
public:
    static constexpr int kGenIonsId = kButton2Id;  // 1031
    static constexpr int kThresholdLength = 28;
    /// The main frame's command that opens the composition calculator on "Comp"/"Mass".
    static constexpr int kCompositionCommand = 32808;

    /// A data spectrum read through `dataFile`. `ionDocument` (the document whose chromatogram draws
    /// ion plots; may be null) enables "Gen Ions": it fills the document's ion-plot slots.
    /// `subtracted` names the background the spectrum is less (empty: none). `totalIntensity`: the
    /// spectrum's total as its window shows it, which a JCAMP-DX export writes (none: the sum of the
    /// peaks).
    Mass_Time(wxWindow* parent, std::span<const MS_PEAK> peaks, double maxAbundance, std::string titleText,
              const MS_FILE* dataFile, CKestrum32Doc* ionDocument = nullptr, std::string subtracted = {},
              std::optional<double> totalIntensity = std::nullopt);
    /// A library entry's peaks, described by `entry` (lent: the window showing the entry keeps it
    /// while the dialog runs), which the lines, the exports and the proposed file name name.
    Mass_Time(wxWindow* parent, std::span<const MS_PEAK> peaks, double maxAbundance, const LibEntryHeader& entry);
    ~Mass_Time() override;

    /// Save As: the text listing, CSV, ".msp" or ".dx" by the extension chosen.
    void OnSaveListing() override;
    /// The threshold edit changed: the lines and rows follow at once.
    void OnThresholdChanged();
    /// Puts the selected masses into free ion-plot slots; closes as with OK once each has one.
    void OnGenIons();
    /// Writes the mass of the row with the selection mark to "Comp"/"Mass" and posts 32808 to the
    /// main window.
    void OnListDoubleClick();

    const std::string& thresholdText() const { return m_thresholdText; }
    const specview::ListedSpectrum& spectrum() const { return m_spectrum; }

private:
    void OnInitDialog() override;
    void FillInfoLines() override;
    void SetUpColumns() override;
    void FillRows() override;

    specview::ListedSpectrum m_spectrum;
    specview::MassListingRows m_rows;
    CKestrum32Doc* m_ionDocument;
    std::string m_thresholdText;
};

}  // namespace kestrum
