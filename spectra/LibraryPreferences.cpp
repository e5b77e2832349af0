#include "spectra/LibraryPreferences.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "nistsearch/NistSearch.h"
#include "spectra/NIST_LIBRARY_DLL.h"

namespace {

constexpr const char* kSection = "SearchDlg";

std::string withoutClosingSeparator(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

int countOf(const std::string& folder) {
    // The engine counts a folder as the NIST library names it: with its closing separator.
    return std::max(0, NistEntryCount((folder.empty() || folder.back() == '/' ? folder : folder + "/").c_str()));
}

}  // namespace

LibraryPreferenceSettings LibraryPreferenceSettings::Load() {
    const auto& p = platform::profile();
    LibraryPreferenceSettings s;
    s.minScore = p.getString(kSection, "minScore", s.minScore);
    s.minVariation = p.getString(kSection, "minVariation", s.minVariation);
    s.PercentPeaks = p.getString(kSection, "PercentPeaks", s.PercentPeaks);
    s.nopeaksToMatch = p.getString(kSection, "nopeaksToMatch", s.nopeaksToMatch);
    s.switchCheck = p.getInt(kSection, "SwitchCheck", 1) != 0;
    s.backCheck = p.getInt(kSection, "BackCheck", 0) != 0;
    s.appendRadio = p.getInt(kSection, "AppendRadio", 1) != 0 ? 1 : 0;
    // The first letter whose key is set is the type shown; without one, the type the NIST search
    // reads, so that closing the dialog unchanged changes no search.
    const auto typeSet = [&](char t) { return p.getInt(kSection, std::string(1, t), 0) == 1; };
    if (const char* t = std::find_if(kSearchTypes, kSearchTypes + std::strlen(kSearchTypes), typeSet); *t) {
        s.searchType = *t;
    } else {
        const int mode = p.getInt(kSection, "search_mode", kNistDefaultOptions.searchMode);
        if (mode > 0 && mode < 128 && std::strchr(kSearchTypes, mode)) s.searchType = static_cast<char>(mode);
    }
    s.reverse = p.getInt(kSection, "reverse", kNistDefaultOptions.reverse) == 1;
    // A text the profile lacks shows its twin as the NIST search reads it.
    const auto nistText = [&](const char* textKey, const char* intKey, std::int32_t fallback) {
        return p.getString(kSection, textKey, std::to_string(p.getInt(kSection, intKey, fallback)));
    };
    s.userMolWeight = nistText("User_mw_NIST", "NIST_user_mw", kNistDefaultOptions.userMolWeight);
    s.minMass = nistText("Min_Mass_NIST", "NIST_min_mass", kNistDefaultOptions.minMass);
    s.maxMass = nistText("Max_Mass_NIST", "NIST_max_mass", kNistDefaultOptions.maxMass);
    s.minAbundance = nistText("MinAbund_NIST", "NIST_min_abund", kNistDefaultOptions.minAbundance);
    s.constraints = p.getInt(kSection, "Constraints", 0) != 0;
    s.disablePreSearch = p.getInt(kSection, "DisablePreSearch", 0) != 0;
    return s;
}

void LibraryPreferenceSettings::Store() const {
    TheSearchSettings.minVariation = minVariation;
    TheSearchSettings.nopeaksToMatch = nopeaksToMatch;
    TheSearchSettings.PercentPeaks = PercentPeaks;
    TheSearchSettings.minScore = minScore;
    auto& p = platform::profile();
    p.write(kSection, "minScore", minScore);
    p.write(kSection, "minVariation", minVariation);
    p.write(kSection, "PercentPeaks", PercentPeaks);
    p.write(kSection, "nopeaksToMatch", nopeaksToMatch);
    p.writeInt(kSection, "SwitchCheck", switchCheck ? 1 : 0);
    p.writeInt(kSection, "BackCheck", backCheck ? 1 : 0);
    p.writeInt(kSection, "AppendRadio", appendRadio);
    for (const char* t = kSearchTypes; *t; ++t) p.writeInt(kSection, std::string(1, *t), *t == searchType ? 1 : 0);
    p.writeInt(kSection, "search_mode", static_cast<unsigned char>(searchType));
    p.writeInt(kSection, "normal", reverse ? 0 : 1);
    p.writeInt(kSection, "reverse", reverse ? 1 : 0);
    const auto both = [&](const char* textKey, const char* intKey, const std::string& text) {
        p.write(kSection, textKey, text);
        p.writeInt(kSection, intKey, platform::leadingInt(text));
    };
    both("User_mw_NIST", "NIST_user_mw", userMolWeight);
    both("Min_Mass_NIST", "NIST_min_mass", minMass);
    both("Max_Mass_NIST", "NIST_max_mass", maxMass);
    both("MinAbund_NIST", "NIST_min_abund", minAbundance);
    p.writeInt(kSection, "Constraints", constraints ? 1 : 0);
    p.writeInt(kSection, "DisablePreSearch", disablePreSearch ? 1 : 0);
}

// ---- The NIST library list ----

NistLibraryList::NistLibraryList(All_Libraries& set) : m_set(set) {
    const int slot = set.nistSlot;
    // A library a browse left without hits is still open: only the live mark of that browse is off.
    if (slot < 0 || slot >= All_Libraries::kSlots || !set.slots[slot]) return;
    m_nist = dynamic_cast<NIST_LIBRARY_DLL*>(set.slots[slot].get());
    if (!m_nist) return;
    const std::string main = withoutClosingSeparator(m_nist->mainFolder.str());
    const std::string replicate = withoutClosingSeparator(m_nist->replicateFolder.str());
    const std::string name = set.shortNames[slot].str();
    addRow(main, name);
    if (replicate != main) addRow(replicate, name);
    m_ownRows = m_rows.size();
    // What an earlier OK confirmed: the checks of these folders, and the libraries added to them.
    for (const KeptNistLibrary& k : LoadKeptNistLibraries()) {
        const std::string folder = withoutClosingSeparator(k.folder);
        if (k.own) {
            for (std::size_t r = 0; r < m_ownRows; ++r)
                if (m_rows[r].folder == folder) m_rows[r].checked = k.searched;
        } else if (!listed(folder)) {
            addRow(folder, "");
            m_rows.back().checked = k.searched;
        }
    }
    m_treeFolder = platform::iequals(platform::lastComponent(main), "mainlib") ? platform::parentPath(main) : main;
    AddUserLibraries(m_treeFolder);
}

bool NistLibraryList::listed(const std::string& folder) const {
    for (const auto& r : m_rows)
        if (r.folder == folder) return true;
    return false;
}

void NistLibraryList::addRow(const std::string& folder, std::string library) {
    m_rows.push_back({folder, std::move(library), countOf(folder), true});
}

int NistLibraryList::AddUserLibraries(const std::string& folder) {
    if (folder.empty() || !platform::isDirectory(folder)) return 0;
    namespace fs = std::filesystem;
    int added = 0;
    const auto consider = [&](const fs::path& dir) {
        const std::string d = withoutClosingSeparator(dir.string());
        if (platform::findInFolder(d, "USER.DBU") && !listed(d)) {
            addRow(d, "");
            ++added;
        }
    };
    consider(folder);
    // A tree of folders, not of links: a link back up would never end. A folder high up (the NIST
    // library right under "/") is looked through only so far.
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    int looked = 0;
    for (; !ec && it != end && looked < kMostFoldersLooked; it.increment(ec)) {
        ++looked;
        if (it.depth() >= kDeepestFolder) it.disable_recursion_pending();
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) consider(it->path());
    }
    return added;
}

bool NistLibraryList::AddChosenLibrary(const std::string& file) {
    const std::string folder = withoutClosingSeparator(platform::parentPath(platform::toNativePath(file)));
    if (folder.empty() || listed(folder)) return false;
    addRow(folder, "");
    return true;
}

bool NistLibraryList::SelectLibraries() {
    platform::FileChoice choice;
    choice.title = "Open";
    choice.defaultExt = "ind";
    choice.filter = "Nist (mainlib)|NIST.DB;nist.db|Nist (replicate lib)|NIST.DBR;nist.dbr|Nist (user lib)|USER.DBU;user.dbu|"
                    "All Files (*.*)|*";
    if (m_nist) choice.initialDir = withoutClosingSeparator(m_nist->replicateFolder.str());
    const auto chosen = platform::ui().chooseFile(choice);
    return chosen && AddChosenLibrary(*chosen);
}

void NistLibraryList::SetChecked(int row, bool checked) {
    if (row >= 0 && row < static_cast<int>(m_rows.size())) m_rows[static_cast<std::size_t>(row)].checked = checked;
}

int NistLibraryList::total() const {
    long long sum = 0;
    for (const auto& r : m_rows)
        if (r.checked) sum += r.entries;
    return static_cast<int>(std::min<long long>(sum, INT32_MAX));
}

void NistLibraryList::Apply() {
    int selected = 0;
    m_selectedText.clear();
    m_selectedTypes.clear();
    std::vector<NistAttachedLibrary> libraries;
    const int rows = std::min(static_cast<int>(m_rows.size()), kMostRows);
    for (int i = 0; i < rows; ++i) {
        const NistLibraryRow& row = m_rows[static_cast<std::size_t>(i)];
        if (!row.checked) continue;
        if (selected == kMostSelected) {
            platform::ui().messageBox("16 libraries is the limit", "KestrumVS2020", platform::MsgIcon::None);
            break;
        }
        const std::string piece = row.folder + "/\r";
        if (m_selectedText.size() + piece.size() > kMostPathText) break;
        m_selectedText += piece;
        char path[256] = {};
        platform::copyCut(path, sizeof path, row.folder);
        const char type = NistLibraryType(path, static_cast<int>(sizeof path));
        m_selectedTypes.push_back(type);
        ++selected;
        // The NIST slot's own folders are its main and replicate libraries whatever else they
        // hold; a main folder without a replicate folder of its own stands for both. A user
        // library chosen as the slot's library is its one own row, searched as what it is.
        const std::string folder = row.folder + "/";
        if (static_cast<std::size_t>(i) < m_ownRows && m_nist->ownType() != 1) {
            libraries.push_back({folder, m_nist->ownType()});
        } else if (static_cast<std::size_t>(i) < m_ownRows) {
            libraries.push_back({folder, static_cast<std::uint8_t>(i == 0 ? 1 : 4)});
            if (i == 0 && m_ownRows == 1) libraries.push_back({folder, 4});
        } else if (type != 0) {
            libraries.push_back({folder, static_cast<std::uint8_t>(type)});
        }
    }
    // Only a NIST main library that is open has libraries to search.
    if (!m_nist || m_set.nistSlot < 0 || m_set.slots[m_set.nistSlot].get() != m_nist) return;
    // What OK confirms is kept for the next opening and the next start.
    std::vector<KeptNistLibrary> kept;
    for (std::size_t r = 0; r < m_rows.size(); ++r) kept.push_back({m_rows[r].folder, m_rows[r].checked, r < m_ownRows});
    StoreKeptNistLibraries(kept);
    TheNistRecords.request.messageCallback = &NistLibraryMessage;
    if (libraries.empty()) {
        platform::ui().messageBox("No NIST library is checked: the libraries searched stay as they were.", "KestrumVS2020",
                                  platform::MsgIcon::Warning);
        return;
    }
    const std::vector<NistAttachedLibrary> before = m_nist->attachedLibraries();
    if (!m_nist->AttachLibraries(libraries))
        platform::ui().messageBox("The libraries checked could not be opened for searching; the libraries searched stay as they were.",
                                  "KestrumVS2020", platform::MsgIcon::Warning);
    if (m_nist->attachedLibraries() == before) return;
    // Other libraries number their entries anew: the hits of the last search go, and the count of
    // spectra follows.
    m_set.ResetHits();
    long long total = 0;
    for (const auto& lib : m_set.slots)
        if (lib) total += lib->entryCount;
    m_set.totalEntries = static_cast<int>(std::min<long long>(total, INT32_MAX));
}
