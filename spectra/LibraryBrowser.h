#pragma once
// What the library browser does, without the window: its query settings in profile section
// "SearchDlg", the checked criteria run in a fixed order over the library set (each refining the
// hits of the one before), the hit counts it shows and the description of the search.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "spectra/All_Libraries.h"

struct BrowserSettings {
    /// The criteria in the order of their settings (and their result texts).
    enum Criterion { kWeight, kBasePeak, kFormula, kName, kEntry, kCasNo, kPeaks, kCriteria };

    std::array<bool, kCriteria> checked = {true, false, false, false, false, false, false};
    std::string Weight = "78";
    std::string BPeak = "78";
    std::string Formula = "C6H6";
    std::string Name = "BENZENE";
    std::string Entry;
    std::string CasNo;
    std::array<std::string, 4> Qdata = {"78>80<95", "", "", ""};
    /// The short name of the library the entry number is taken from (the combo box).
    std::string library;

    static BrowserSettings Load();
    void Store() const;
    /// The query texts into TheBrowserQuery (the CAS text is not one of them).
    void ToQuery() const;
};

class LibraryBrowser {
public:
    using Criterion = BrowserSettings::Criterion;

    explicit LibraryBrowser(All_Libraries& set);

    /// Shows each text as it changes ("WAIT" while a criterion runs, then its hit total).
    std::function<void(Criterion, const std::string&)> onResult;

    /// Search: stores the settings and runs the checked criteria over whatever hits the libraries
    /// hold, or over the whole libraries when none holds a hit.
    void Search(const BrowserSettings& settings);
    /// Clear: every library's hits reset, the result texts emptied.
    void Clear();

    const std::string& resultText(Criterion c) const { return m_results[static_cast<std::size_t>(c)]; }
    const std::string& hitText(int slot) const { return m_hits[static_cast<std::size_t>(slot)]; }
    std::string entryText(int slot) const;
    /// The short names of the occupied slots, in slot order.
    std::vector<std::string> libraryChoices() const;

    /// The number a CAS text searches: its first two '-' that do not start it removed, then read
    /// up to the first other character ("71-43-2" is 71432).
    static std::uint32_t CasValue(std::string_view text);

private:
    void show(Criterion c, std::string text);
    void searchWeight();
    void selectEntry(const BrowserSettings& s);
    void showHitCounts();

    All_Libraries& m_set;
    std::array<std::string, BrowserSettings::kCriteria> m_results;
    std::array<std::string, All_Libraries::kSlots> m_hits;
};
