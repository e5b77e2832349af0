/*
 * Keeps the browser's search criteria in the profile and runs the checked ones over the library
 * set. Search copies the typed texts into TheBrowserQuery, stores them, then lets the criteria
 * work one after another on the hit lists inside the libraries, so what passes from one criterion
 * to the next lives in the set and not here. After each criterion the set's totalHits becomes its
 * result text. The hit count texts are snapshots, taken by the constructor, at the end of Search
 * and by Clear.
 */
#include "spectra/LibraryBrowser.h"

#include <algorithm>
#include <climits>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "spectra/KRATOS_LIBRARY.h"
#include "spectra/NIST_LIBRARY_DLL.h"

namespace {

// The search preferences keep their keys in this same section, so a new key here must not reuse
// one of theirs.
constexpr const char* kSection = "SearchDlg";
// Indexed by Criterion, so the order must stay that of the enum: a swap would load and store one
// criterion's check under another's key.
constexpr const char* kCheckKeys[BrowserSettings::kCriteria] = {"CWeight", "CBPeak", "CFormula", "CName",
                                                               "CEntry", "CCasNo", "CQdata0"};

void say(const char* text) { platform::ui().messageBox(text, "KestrumVS2020", platform::MsgIcon::Warning); }

}  // namespace

BrowserSettings BrowserSettings::Load() {
    const auto& p = platform::profile();
    BrowserSettings s;
    for (int c = 0; c < kCriteria; ++c)
        s.checked[static_cast<std::size_t>(c)] = p.getInt(kSection, kCheckKeys[c], c == kWeight ? 1 : 0) != 0;
    // Each text passes its member default as the fallback for a key the profile lacks.
    s.Weight = p.getString(kSection, "Weight", s.Weight);
    s.BPeak = p.getString(kSection, "BPeak", s.BPeak);
    s.Formula = p.getString(kSection, "Formula", s.Formula);
    s.Name = p.getString(kSection, "Name", s.Name);
    s.Entry = p.getString(kSection, "Entry", s.Entry);
    s.CasNo = p.getString(kSection, "CasNo", s.CasNo);
    for (int k = 0; k < 4; ++k) {
        auto& q = s.Qdata[static_cast<std::size_t>(k)];
        q = p.getString(kSection, "Qdata" + std::to_string(k), q);
    }
    return s;
}

// The library name is neither written here nor read by Load; the caller has to set it before an
// entry number search.
void BrowserSettings::Store() const {
    auto& p = platform::profile();
    for (int c = 0; c < kCriteria; ++c) p.writeInt(kSection, kCheckKeys[c], checked[static_cast<std::size_t>(c)] ? 1 : 0);
    p.write(kSection, "Weight", Weight);
    p.write(kSection, "BPeak", BPeak);
    p.write(kSection, "Formula", Formula);
    p.write(kSection, "Name", Name);
    p.write(kSection, "Entry", Entry);
    p.write(kSection, "CasNo", CasNo);
    for (int k = 0; k < 4; ++k) p.write(kSection, "Qdata" + std::to_string(k), Qdata[static_cast<std::size_t>(k)]);
}

void BrowserSettings::ToQuery() const {
    TheBrowserQuery.Weight = Weight;
    TheBrowserQuery.BPeak = BPeak;
    for (int k = 0; k < 4; ++k) TheBrowserQuery.qdata(k) = Qdata[static_cast<std::size_t>(k)];
    TheBrowserQuery.Formula = Formula;
    TheBrowserQuery.Name = Name;
    TheBrowserQuery.Entry = Entry;
}

// ---- The browser ----

LibraryBrowser::LibraryBrowser(All_Libraries& set) : m_set(set) {
    // A library without hits keeps an empty text here, whereas Search and Clear write "0" for it.
    for (int s = 0; s < All_Libraries::kSlots; ++s)
        if (m_set.slots[s] && m_set.slots[s]->hitCount != 0) m_hits[static_cast<std::size_t>(s)] = std::to_string(m_set.slots[s]->hitCount);
}

std::string LibraryBrowser::entryText(int slot) const {
    return m_set.slots[slot] ? std::to_string(m_set.slots[slot]->entryCount) : std::string();
}

// Empty slots are skipped, so a position in this list is not a slot number; selectEntry therefore
// finds the library by its short name.
std::vector<std::string> LibraryBrowser::libraryChoices() const {
    std::vector<std::string> names;
    for (int s = 0; s < All_Libraries::kSlots; ++s)
        if (m_set.slots[s]) names.push_back(m_set.shortNames[s].str());
    return names;
}

// "71-43-2" becomes "7143-2", then "71432". A third '-' stays and ends the number, so "1-2-3-4"
// gives 123. Values outside 32 unsigned bits are clamped to 0 or 4294967295 rather than wrapped.
std::uint32_t LibraryBrowser::CasValue(std::string_view text) {
    std::string digits(text);
    for (int k = 0; k < 2; ++k) {
        const std::size_t dash = digits.find('-');
        if (dash == std::string::npos || dash == 0) break;
        digits.erase(dash, 1);
    }
    return static_cast<std::uint32_t>(std::clamp<long long>(platform::leadingInt64(digits), 0, UINT32_MAX));
}

void LibraryBrowser::show(Criterion c, std::string text) {
    m_results[static_cast<std::size_t>(c)] = std::move(text);
    if (onResult) onResult(c, m_results[static_cast<std::size_t>(c)]);
}

// Libraries that are not live are passed over and add nothing. With 3, 0 and 5 hits in three live
// libraries the total is 8, and the second one is marked dead.
void LibraryBrowser::searchWeight() {
    m_set.listingLines.push_back("Molecular Weight search : mass " + TheBrowserQuery.Weight.str());
    m_set.totalHits = 0;
    for (int s = 0; s < All_Libraries::kSlots; ++s) {
        if (!m_set.isLive(s)) continue;
        LIBRARY& lib = *m_set.slots[s];
        lib.SearchMolWeight(0, 0);
        if (lib.hitCount == 0) lib.entryCounter = -1;  // dead for the criteria that follow
        else m_set.totalHits += static_cast<int>(lib.hitCount);
    }
}

void LibraryBrowser::selectEntry(const BrowserSettings& s) {
    m_set.listingLines.push_back("Entry No search");
    m_set.totalHits = 0;
    // With no live library the search ends silently with a total of 0, before the name or the
    // number is looked at.
    if (m_set.liveCount == 0) return;
    bool named = false;
    const long long typed = platform::leadingInt64(s.Entry);
    for (int slot = 0; slot < All_Libraries::kSlots; ++slot) {
        if (!m_set.slots[slot] || m_set.shortNames[slot].view() != s.library) continue;
        named = true;
        LIBRARY& lib = *m_set.slots[slot];
        // The number typed is the one the hit window and the hit list show. A Kratos library numbers
        // its entries from 1 (record 0 is its header), a ChemStation one from 0; a NIST library's
        // entries carry their own numbers, which its engine looks up.
        const bool ownNumbers = dynamic_cast<NIST_LIBRARY_DLL*>(&lib) != nullptr;
        const long long first = dynamic_cast<KRATOS_LIBRARY*>(&lib) ? 1 : 0;
        // With 200 entries a Kratos library accepts 1 to 200, a ChemStation one 0 to 199. INT_MAX
        // itself is excluded because 1 is added to the number below.
        const bool inRange = ownNumbers ? typed >= 1 && typed < INT_MAX : typed >= first && typed < first + lib.entryCount;
        // The range test must come first: it keeps an oversized number from reaching the cast to
        // int. SelectEntry takes the number plus one, so a typed 5 is passed as 6.
        if (!inRange || lib.SelectEntry(static_cast<int>(typed) + 1) < 0 || lib.hitCount == 0) {
            say("No such Entry No");
            break;
        }
        m_set.totalHits = 1;
    }
    if (!named) say("Which library Please");
}

// Does not call onResult, so during the callbacks of a Search hitText still gives the counts from
// before it.
void LibraryBrowser::showHitCounts() {
    for (int s = 0; s < All_Libraries::kSlots; ++s)
        if (m_set.slots[s]) m_hits[static_cast<std::size_t>(s)] = std::to_string(m_set.slots[s]->hitCount);
}

void LibraryBrowser::Search(const BrowserSettings& s) {
    s.ToQuery();
    s.Store();
    m_set.ReopenChanged();  // a library rebuilt since it was opened, with the hits it held, is refined anew
    // A search refines the hits the libraries hold; once no library holds any (the last search
    // found nothing), there is nothing to refine, and the next search looks at the whole libraries
    // again rather than finding nothing for ever.
    bool holdsHits = false;
    for (const auto& lib : m_set.slots)
        if (lib && lib->hitCount != 0) holdsHits = true;
    if (!holdsHits) m_set.ResetHits();
    // These hits carry no spectrum score; with this at 0 the listing leaves out its Score column.
    m_set.scoreValid = 0;
    m_set.searchTitle = "Browser Search";
    m_set.listingLines.clear();
    const auto on = [&](Criterion c) { return s.checked[static_cast<std::size_t>(c)]; };
    // An unchecked criterion returns at once and keeps its earlier result text. The total is read
    // after the search has run, so every search passed in has to leave its count in totalHits.
    // With only weight checked and 78 typed, the title ends as "Browser Search", a line break and
    // "Weight Search : 78".
    const auto run = [&](Criterion c, const std::string& piece, auto&& search) {
        if (!on(c)) return;
        if (c != BrowserSettings::kEntry) show(c, "WAIT");
        search();
        show(c, std::to_string(m_set.totalHits));
        m_set.searchTitle += piece;
    };
    // This is the order of execution, not that of the enum: the peak queries run third and the CAS
    // number comes before the entry number.
    run(BrowserSettings::kWeight, "\nWeight Search : " + s.Weight, [&] { searchWeight(); });
    run(BrowserSettings::kBasePeak, "\nBase Peak Search : " + s.BPeak, [&] { m_set.SearchPeaks(1); });
    run(BrowserSettings::kPeaks, "\nPeak Search : " + s.Qdata[0] + s.Qdata[1] + s.Qdata[2] + s.Qdata[3],
        [&] { m_set.SearchPeaks(0); });
    // The argument selects the text to search by: 0 the formula, 1 the name.
    run(BrowserSettings::kFormula, "\nFormula Search : " + s.Formula, [&] { m_set.SearchNameFormula(0); });
    run(BrowserSettings::kName, "\nName Search : " + s.Name, [&] { m_set.SearchNameFormula(1); });
    run(BrowserSettings::kCasNo, "\nCas No Search : " + s.CasNo, [&] { m_set.SearchCasNo(CasValue(s.CasNo)); });
    // Runs last because SelectEntry makes the named library's hit list hold just that entry,
    // whatever the earlier criteria left in it.
    run(BrowserSettings::kEntry, "\nEntry No Search : " + s.Entry, [&] { selectEntry(s); });
    showHitCounts();
}

void LibraryBrowser::Clear() {
    // The reset has to precede the loop, which reads the counts back from the libraries.
    m_set.ResetHits();
    for (int s = 0; s < All_Libraries::kSlots; ++s)
        if (m_set.slots[s]) m_hits[static_cast<std::size_t>(s)] = std::to_string(m_set.slots[s]->hitCount);
    for (int c = 0; c < BrowserSettings::kCriteria; ++c) show(static_cast<Criterion>(c), "");
}
