#pragma once
// The "Integration Preferences" dialog's values and what each edit does, without the window: the
// area-percent threshold, the on and off times in minutes and "Draw baseline", all kept as typed in
// "Chromat Globals". The threshold, the on time and the check box reach the profile at every edit; the
// off time waits for the next save. After each immediate save `onSaved` runs, so an open chromatogram
// can show the new settings at once; Cancel writes back what the dialog opened with and runs it again.
// A save writes only the fields edited since the dialog read or last wrote them (and those whose key
// is still absent), so another program's change of a field left alone here stays.
#include <functional>
#include <string>
#include <string_view>

class IntegrationPrefs {
public:
    static constexpr std::size_t kMaxText = 28;  ///< characters an edit takes

    /// Reads the four keys ("0.5", "2", "100", 0 when absent).
    IntegrationPrefs();

    /// Writes each of the four keys whose member differs from what the dialog read or last wrote
    /// there, or that is absent; whether it wrote one.
    bool SaveSettings();
    void OnThresholdUpdate(std::string_view text);
    void OnOnTimeUpdate(std::string_view text);
    /// Toggles "Draw baseline" and writes it at once.
    void OnDrawBaselineClicked();
    /// Kept, and saved with the next save.
    void OnOffTimeChange(std::string_view text);
    /// OK: the four saved, each as SaveSettings does.
    void OnOK();
    /// Cancel: the four as the dialog opened with them, in the members and, where an edit was written,
    /// in the profile (then `onSaved` runs, so the chromatogram shows them again).
    void OnCancel();

    std::string ThresholdText;
    std::string OnTimeText;
    int DrawBaseline = 0;
    std::string OffTimeText;
    std::function<void()> onSaved;

private:
    void savedNow();
    /// SaveSettings; keys absent and not edited here are left absent unless `absentToo`.
    bool save(bool absentToo);

    struct Values {
        std::string ThresholdText, OnTimeText, OffTimeText;
        int DrawBaseline = 0;
    };
    Values m_opened;
    Values m_stored;  ///< the four as the dialog read them or last wrote them
};
