#pragma once
// The state of one data-spectrum window apart from the toolkit: its plot, whether it follows the
// document or is frozen on one scan, its absolute/relative intensity choice and its display
// properties. Painting reads the document and never changes it.
#include <optional>

#include "app/specview/SpectrumPlot.h"

class CKestrum32Doc;

namespace specview {

class SpectrumWindowModel {
public:
    /// Reads "Spectrum Globals" "CheckYAbsolute" and loads `settings` on first use.
    explicit SpectrumWindowModel(SpecGlobalStructure& settings = SpecGlobals);

    /// A second window on a document keeps the scan that is current now, as it is now.
    void Freeze(const CKestrum32Doc& doc);
    bool frozen() const { return frozenScan != 0; }

    /// One drawing pass over `dc`. Preferences confirmed since the last pass (from this window,
    /// another or the main frame) bring their intensity scale with them.
    void Paint(platform::Canvas& dc, const CKestrum32Doc& doc);
    /// What the window draws now: its frozen scan, or the document's working spectrum.
    SpectrumScene scene(const CKestrum32Doc& doc) const;

    /// The display range and labelling go to the document (which applies them to its spectrum and
    /// tells every view); the expansions stay with the window. A frozen window's scan takes the
    /// range too: the limits that are on, the scan's own range where they are off.
    void applyProperties(CKestrum32Doc& doc);
    /// The document's display range and labelling taken into this window's properties.
    void takeDocumentProperties(const CKestrum32Doc& doc);
    /// A new display range, with the properties that fix it, for the document's working spectrum
    /// and for the scan a frozen window keeps.
    void setDisplayRange(CKestrum32Doc& doc, const SpectrumPropertiesData& fixed, float lower, float upper);
    SpecGlobalStructure& settings() const { return m_settings; }

    SpectrumPlot plot;
    SpectrumPropertiesData properties;
    int frozenScan = 0;                // 0: follows the document's current scan

private:
    SpecGlobalStructure& m_settings;
    unsigned m_seenReloads = 0;  // the settings' reload count when the scale was last taken
    std::optional<SpectrumScene> m_frozen;
};

}  // namespace specview
