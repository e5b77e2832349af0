#pragma once
// The "Integration Preferences" dialog's values and what each edit does, without the window: the
// area-percent threshold, the on and off times in minutes and "Draw baseline", all kept as typed in
// "Chromat Globals". The threshold, the on time and the check box reach the profile at every edit; the
// off time waits for the next save. After each immediate save `onSaved` runs, so an open chromatogram
// can show the new settings at once; Cancel writes back what the dialog opened with and runs it again.
#include <functional>
#include <string>
#include <string_view>

class IntegrationPrefs {
public:
    static constexpr std::size_t kMaxText = 28;  ///< characters an edit takes

    /// Reads the four keys ("0.5", "2", "100", 0 when absent).
    IntegrationPrefs();

    /// Writes the four keys from the members.
    void SaveSettings() const;
    void OnThresholdUpdate(std::string_view text);
    void OnOnTimeUpdate(std::string_view text);
    /// Toggles "Draw baseline" and writes it at once.
    void OnDrawBaselineClicked();
    /// Kept, and saved with the next save.
    void OnOffTimeChange(std::string_view text);
    /// OK: all four saved.
    void OnOK() const;
    /// Cancel: the four as the dialog opened with them, in the members and, when an edit was written,
    /// in the profile (then `onSaved` runs, so the chromatogram shows them again).
    void OnCancel();

    std::string ThresholdText;
    std::string OnTimeText;
    int DrawBaseline = 0;
    std::string OffTimeText;
    std::function<void()> onSaved;

private:
    void savedNow();

    struct Opened {
        std::string ThresholdText, OnTimeText, OffTimeText;
        int DrawBaseline = 0;
    };
    Opened m_opened;
    bool m_written = false;  ///< an edit reached the profile since the dialog opened
};
