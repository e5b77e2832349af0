/*
 * Settles which spectrum a window draws and over which masses. Each paint takes a scene, from the
 * kept copy if the window is frozen and otherwise from the document, and hands it to the plot with
 * the window's own properties and the settings. The settings are held by reference, so they must
 * outlive the window. A range change goes to the kept copy, if there is one, and then to the
 * document.
 */
#include "app/specview/SpectrumWindowModel.h"

#include "app/core/CKestrum32Doc.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace specview {

SpectrumWindowModel::SpectrumWindowModel(SpecGlobalStructure& settings) : m_settings(settings) {
    ensureLoaded(m_settings);
    plot.absoluteIntensities = platform::profile().getInt("Spectrum Globals", "CheckYAbsolute", 0) != 0;
    // Taken after ensureLoaded, so a load does not make the first Paint replace the scale just
    // read.
    m_seenReloads = m_settings.reloads;
}

void SpectrumWindowModel::Freeze(const CKestrum32Doc& doc) {
    // A current scan of 0 leaves the window following the document: scene() uses the copy only
    // when this number is not 0.
    frozenScan = doc.CurrentScan();
    m_frozen = sceneOf(doc);
}

SpectrumScene SpectrumWindowModel::scene(const CKestrum32Doc& doc) const {
    if (frozenScan != 0 && m_frozen) return *m_frozen;
    return sceneOf(doc);
}

void SpectrumWindowModel::Paint(platform::Canvas& dc, const CKestrum32Doc& doc) {
    // Copying the setting on every pass would undo a scale chosen on this window's plot alone.
    if (m_seenReloads != m_settings.reloads) {
        m_seenReloads = m_settings.reloads;
        plot.absoluteIntensities = m_settings.absoluteIntensities;
    }
    const SpectrumScene s = scene(doc);
    plot.Draw(dc, s, properties, m_settings);
}

void SpectrumWindowModel::applyProperties(CKestrum32Doc& doc) {
    if (m_frozen) {
        // As the document reads a scan again: its own range, then the limits that are on.
        const SPECTRUM_MASS_RANGE own = m_frozen->readRange.Upper > m_frozen->readRange.Lower ? m_frozen->readRange
                                                                                           : m_frozen->massRange;
        m_frozen->lowerMass = properties.lowMassEnabled ? static_cast<float>(platform::typedDouble(properties.lowMass))
                                                        : own.Lower;
        m_frozen->upperMass = properties.highMassEnabled
                                  ? static_cast<float>(platform::typedDouble(properties.highMass))
                                  : own.Upper;
    }
    doc.OnSpectrumOptions(properties);
}

void SpectrumWindowModel::setDisplayRange(CKestrum32Doc& doc, const SpectrumPropertiesData& fixed, float lower,
                                          float upper) {
    // The frozen scan first: the document's notification repaints this window too.
    if (m_frozen) {
        m_frozen->lowerMass = lower;
        m_frozen->upperMass = upper;
    }
    doc.ShowMassRange(fixed, lower, upper);
}

void SpectrumWindowModel::takeDocumentProperties(const CKestrum32Doc& doc) { properties = doc.SpectrumProperties(); }

}  // namespace specview
