#pragma once
// What the library search preferences dialog edits, without the window: the search thresholds
// and NIST options in profile section "SearchDlg", and the list of NIST libraries the NIST search
// is told to search (the NIST slot's main and replicate folders, user libraries, chosen ones).
#include <string>
#include <vector>

#include "spectra/All_Libraries.h"
#include "spectra/NIST_LIBRARY_DLL.h"

/// The dialog's settings as it shows them; Load reads the profile, Store writes it back.
struct LibraryPreferenceSettings {
    // Thresholds of the ChemStation and Kratos searches: the library set's own defaults.
    std::string minScore = "80";
    std::string minVariation = "20";
    std::string PercentPeaks = "80";
    std::string nopeaksToMatch = "2";
    // The NIST search program.
    bool switchCheck = true;
    bool backCheck = false;
    int appendRadio = 1;  // 0 Append, 1 Overwrite
    // The NIST search library: what its search takes for the keys the profile lacks.
    char searchType = static_cast<char>(kNistDefaultOptions.searchMode);  // one of Q I P S L H
    bool reverse = kNistDefaultOptions.reverse != 0;
    std::string userMolWeight = std::to_string(kNistDefaultOptions.userMolWeight);
    std::string minMass = std::to_string(kNistDefaultOptions.minMass);
    std::string maxMass = std::to_string(kNistDefaultOptions.maxMass);
    std::string minAbundance = std::to_string(kNistDefaultOptions.minAbundance);
    bool constraints = false;
    bool disablePreSearch = false;

    static constexpr const char* kSearchTypes = "QIPSLH";

    /// A NIST option the profile lacks is read as the NIST search reads it: from its whole-number
    /// twin (the type from "search_mode"), else as the search's own default.
    static LibraryPreferenceSettings Load();
    /// TheSearchSettings takes the thresholds; every setting goes to "SearchDlg", each NIST text
    /// with its whole-number twin (0 for a text that is no number).
    void Store() const;
};

/// One row of the NIST library list.
struct NistLibraryRow {
    std::string folder;   // the library's folder, without a closing separator
    std::string library;  // the NIST slot's short name for its own folders, else empty
    int entries = 0;
    bool checked = true;
};

class NistLibraryList {
public:
    /// The most libraries the search can take, and the most rows the search list has a byte for.
    static constexpr int kMostSelected = 16;
    static constexpr int kMostRows = 17;
    /// The longest text of the selected folders.
    static constexpr std::size_t kMostPathText = 255;
    /// How far below its folder, and through how many entries, the search for user libraries looks.
    static constexpr int kDeepestFolder = 6;
    static constexpr int kMostFoldersLooked = 20000;

    /// Rows for the library in the set's NIST slot, when it is an open NIST main library: its main
    /// folder (a user library's own folder), then its replicate folder (a user library has none), then the libraries an earlier OK added (with the checks
    /// it confirmed), then the user libraries under treeFolder().
    explicit NistLibraryList(All_Libraries& set);

    bool hasNistLibrary() const { return m_nist != nullptr; }
    /// The folder the tree selects: the one holding the main library's "mainlib" folder (else the
    /// main folder); empty without a NIST library.
    const std::string& treeFolder() const { return m_treeFolder; }

    /// Adds a checked row for each folder at or below `folder` that holds a user library
    /// ("USER.DBU", any case) and is not listed yet; the number added.
    int AddUserLibraries(const std::string& folder);
    /// Adds a checked row for the folder of a chosen library file; false when it is listed already.
    bool AddChosenLibrary(const std::string& file);
    /// "Select Libraries": a file choice starting in the replicate folder, then AddChosenLibrary.
    bool SelectLibraries();

    const std::vector<NistLibraryRow>& rows() const { return m_rows; }
    void SetChecked(int row, bool checked);
    /// The entries of the checked rows.
    int total() const;

    /// OK: the checked rows are selected (at most 16, the selected folders' text at most 255
    /// characters) and the NIST library searches those from now on, its own folders as its main
    /// and replicate libraries, the others as what they hold; the rows and their checks are kept
    /// for the next opening and start. A change of libraries drops the hits of the last search.
    /// Without an open NIST main library in the NIST slot nothing is kept or attached.
    void Apply();
    /// The selected folders, each followed by "/" and a carriage return, and their types.
    const std::string& selectedText() const { return m_selectedText; }
    const std::vector<char>& selectedTypes() const { return m_selectedTypes; }

private:
    bool listed(const std::string& folder) const;
    void addRow(const std::string& folder, std::string library);

    All_Libraries& m_set;
    class NIST_LIBRARY_DLL* m_nist = nullptr;
    std::size_t m_ownRows = 0;  // the first rows: the NIST slot's main and replicate folders
    std::string m_treeFolder;
    std::vector<NistLibraryRow> m_rows;
    std::string m_selectedText;
    std::vector<char> m_selectedTypes;
};
