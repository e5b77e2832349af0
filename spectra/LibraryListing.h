#pragma once
// The library search listing without the window: the lines describing the last search and one
// row for each hit the libraries hold, library after library, numbered by the hit's global number.
#include <string>
#include <vector>

#include "spectra/All_Libraries.h"

class LibraryListing {
public:
    /// The most library-hit windows "Spectra" opens at once.
    static constexpr int kMostWindows = 12;
    /// The characters of a name the listing shows.
    static constexpr std::size_t kNameShown = 128;

    struct Row {
        std::vector<std::string> cells;  // UTF-8: library and entry, No, [Score,] MWT, Formula, Name
        int number = 0;                  // the hit's global number + 1, as column "No" shows it
    };

    /// Before the listing is filled: a library whose files changed since the search is opened
    /// again (All_Libraries::ReopenChanged), so that no row names an entry of what is gone.
    static void Refresh(All_Libraries& set) { set.ReopenChanged(); }
    /// "Library Search Listing", the libraries searched, the description of the search, an empty line.
    static std::vector<std::string> InfoLines(const All_Libraries& set);
    /// The column titles; "Score" only when the hits come from a spectrum search.
    static std::vector<std::string> ColumnTitles(const All_Libraries& set);
    /// The rows: each library's hits until one of them cannot be read.
    static std::vector<Row> Rows(All_Libraries& set);
    /// The hits "Spectra" opens for the rows chosen (by their "No" values, in list order): at most
    /// kMostWindows of them.
    static std::vector<int> HitsToOpen(const std::vector<int>& numbers);
};
