#include "app/specview/SpectrumWindowModel.h"

#include "app/core/CKestrum32Doc.h"
#include "platform/Profile.h"

namespace specview {

SpectrumWindowModel::SpectrumWindowModel(SpecGlobalStructure& settings) : m_settings(settings) {
    ensureLoaded(m_settings);
    plot.absoluteIntensities = platform::profile().getInt("Spectrum Globals", "CheckYAbsolute", 0) != 0;
}

void SpectrumWindowModel::Freeze(const CKestrum32Doc& doc) {
    frozenScan = doc.CurrentScan;
    m_frozen = sceneOf(doc);
}

SpectrumScene SpectrumWindowModel::scene(const CKestrum32Doc& doc) const {
    if (frozenScan != 0 && m_frozen) return *m_frozen;
    return sceneOf(doc);
}

void SpectrumWindowModel::Paint(platform::Canvas& dc, const CKestrum32Doc& doc) {
    const SpectrumScene s = scene(doc);
    plot.Draw(dc, s, properties, m_settings);
}

void SpectrumWindowModel::applyProperties(CKestrum32Doc& doc) const {
    auto& d = doc.SpectrumProperties;
    d.LowMass = properties.lowMass;
    d.HighMass = properties.highMass;
    d.LowMassEnabled = properties.lowMassEnabled;
    d.HighMassEnabled = properties.highMassEnabled;
    d.Expansion1 = properties.expansion1Mass;
    d.Expansion2 = properties.expansion2Mass;
    d.MassDefect = properties.massDefect;
    d.LabelPeaks = properties.labelPeaks;
}

void SpectrumWindowModel::takeDocumentProperties(const CKestrum32Doc& doc) {
    const auto& d = doc.SpectrumProperties;
    properties.lowMass = d.LowMass.str();
    properties.highMass = d.HighMass.str();
    properties.lowMassEnabled = d.LowMassEnabled;
    properties.highMassEnabled = d.HighMassEnabled;
    properties.massDefect = d.MassDefect.str();
    properties.labelPeaks = d.LabelPeaks;
}

}  // namespace specview
