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
}

void IntegrationPrefs::SaveSettings() const {
    auto& p = platform::profile();
    p.writeString(kGlobals, "Integration Threshold", ThresholdText);
    p.writeString(kGlobals, "Integration On Time", OnTimeText);
    p.writeInt(kGlobals, "Integration BaseLine", DrawBaseline);
    p.writeString(kGlobals, "Integration Off Time", OffTimeText);
}

void IntegrationPrefs::savedNow() {
    m_written = true;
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
    savedNow();
}

void IntegrationPrefs::OnOffTimeChange(std::string_view text) { OffTimeText = limited(text); }

void IntegrationPrefs::OnOK() const { SaveSettings(); }

void IntegrationPrefs::OnCancel() {
    ThresholdText = m_opened.ThresholdText;
    OnTimeText = m_opened.OnTimeText;
    OffTimeText = m_opened.OffTimeText;
    DrawBaseline = m_opened.DrawBaseline;
    if (!m_written) return;  // nothing was written: the profile keeps even its absent keys
    // Written as read, absent keys with the defaults the open integration was built with.
    SaveSettings();
    m_written = false;
    if (onSaved) onSaved();
}
