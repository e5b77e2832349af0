#pragma once
// "Common Mass Spectral ions": the common-ions table in a list dialog, whole (the main frame's
// Tools page) or only the rows matching a spectrum's prominent peaks (the spectrum window). A
// double click hands the row's formula to the molecular-weight calculator.
#include <functional>
#include <optional>
#include <span>

#include "app/lists/wx/MyGeneralListCtrl.h"
#include "readers/MS_FILE.h"

namespace kestrum {

/// The spectrum a list is matched against; the dialog borrows its peaks.
struct CommonIonSpectrum {
    std::span<const MS_PEAK> peaks;
    double largestAbundance = 0;  ///< the scan's largest abundance as the reader reports it
    double massDefect = 0;        ///< added before truncating an m/z, as the spectrum labels do
};

class CommonIons : public MyGeneralListCtrl {
public:
    /// The main frame's command that opens the molecular-weight calculator on "ISO"/"Formula".
    static constexpr int kMolecularWeightCommand = 32809;

    /// Without a spectrum the list holds the whole table.
    explicit CommonIons(wxWindow* parent, std::optional<CommonIonSpectrum> spectrum = std::nullopt);

    /// Writes the formula of the row with the selection mark (empty when there is none) to
    /// "ISO"/"Formula" and posts 32809 to the program's main window.
    void OnListDoubleClick();

    /// Runs a dialog for its openers: modal, unless a window test shows it its own way.
    static std::function<void(CommonIons&)> runner;
    static void run(CommonIons& dialog);

private:
    void OnInitDialog() override;
    void FillInfoLines() override;
    void SetUpColumns() override;
    void FillRows() override;

    std::optional<CommonIonSpectrum> m_spectrum;
};

/// The whole common-ions table (Tools, Common Ions), without a parent.
void showCommonIonTable();

}  // namespace kestrum
