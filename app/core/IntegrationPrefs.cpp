#include "app/core/IntegrationPrefs.h"

#include "platform/Profile.h"

namespace {
constexpr const char* kGlobals = "Chromat Globals";

std::string limited(std::string_view text) { return std::string(text.substr(0, IntegrationPrefs::kMaxText)); }
}  // namespace

IntegrationPrefs::IntegrationPrefs() {
    const auto& p = platform::profile();
    ThresholdText = p.getString(kGlobals, "Integration Threshold", "0.5");
    OnTimeText = p.getString(kGlobals, "Integration On Time", "2");
    DrawBaseline = p.getInt(kGlobals, "Integration BaseLine", 0);
    OffTimeText = p.getString(kGlobals, "Integration Off Time", "100");
    m_opened = {ThresholdText, OnTimeText, OffTimeText, DrawBaseline};
    m_stored = m_opened;
}

bool IntegrationPrefs::SaveSettings() { return save(true); }

bool IntegrationPrefs::save(bool absentToo) {
    // What was edited here, and a field whose key is still absent (the default it shows is kept,
    // for the integration's own reload reads another default): the chromatogram reads the settings
    // again after each edit, and a field written back as the dialog opened with it would take back
    // what another program changed meanwhile.
    auto& p = platform::profile();
    bool wrote = false;
    const auto save = [&](const char* key, const std::string& text, std::string& stored) {
        if (text == stored && (!absentToo || p.read(kGlobals, key))) return;
        p.writeString(kGlobals, key, text);
        stored = text;
        wrote = true;
    };
    save("Integration Threshold", ThresholdText, m_stored.ThresholdText);
    save("Integration On Time", OnTimeText, m_stored.OnTimeText);
    std::string baseline = std::to_string(m_stored.DrawBaseline);
    save("Integration BaseLine", std::to_string(DrawBaseline), baseline);
    m_stored.DrawBaseline = DrawBaseline;
    save("Integration Off Time", OffTimeText, m_stored.OffTimeText);
    return wrote;
}

void IntegrationPrefs::savedNow() {
    if (onSaved) onSaved();
}

void IntegrationPrefs::OnThresholdUpdate(std::string_view text) {
    ThresholdText = limited(text);
    SaveSettings();
    savedNow();
}

void IntegrationPrefs::OnOnTimeUpdate(std::string_view text) {
    OnTimeText = limited(text);
    SaveSettings();
    savedNow();
}

void IntegrationPrefs::OnDrawBaselineClicked() {
    DrawBaseline = DrawBaseline ? 0 : 1;
    platform::profile().writeInt(kGlobals, "Integration BaseLine", DrawBaseline);
    m_stored.DrawBaseline = DrawBaseline;
    savedNow();
}

void IntegrationPrefs::OnOffTimeChange(std::string_view text) { OffTimeText = limited(text); }

void IntegrationPrefs::OnOK() { SaveSettings(); }

void IntegrationPrefs::OnCancel() {
    ThresholdText = m_opened.ThresholdText;
    OnTimeText = m_opened.OnTimeText;
    OffTimeText = m_opened.OffTimeText;
    DrawBaseline = m_opened.DrawBaseline;
    // What an edit wrote goes back as the dialog read it, absent keys with the defaults the open
    // integration was built with; nothing written, the profile keeps even its absent keys.
    if (save(false) && onSaved) onSaved();
}
