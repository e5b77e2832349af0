/*
 * Turns the hits held by the library set into the texts of the search listing and maps chosen rows
 * back to hits. Rows asks each library to read one hit at a time and picks the result up from the
 * shared TheEntryHeader; the set's scoreValid decides whether titles and rows have a score column.
 */
#include "spectra/LibraryListing.h"

#include "platform/DisplayText.h"

std::vector<std::string> LibraryListing::InfoLines(const All_Libraries& set) {
    std::vector<std::string> lines = {"Library Search Listing", "The Following Libraries were searched"};
    for (int s = 0; s < All_Libraries::kSlots; ++s)
        if (set.slots[s]) lines.push_back(platform::displayText(set.paths[s].view()));   // as the file system gives it
    // UTF-8 already: the run's texts, the libraries' texts and the queries typed.
    lines.insert(lines.end(), set.listingLines.begin(), set.listingLines.end());
    lines.emplace_back();
    return lines;
}

std::vector<std::string> LibraryListing::ColumnTitles(const All_Libraries& set) {
    // Rows tests the same flag, so titles and cells agree: six with a score, five without. Change
    // both together.
    if (set.scoreValid) return {"Library: #", "No", "Score", "MWT", "Formula", "Name"};
    return {"Library: #", "No", "MWT", "Formula", "Name"};
}

std::vector<LibraryListing::Row> LibraryListing::Rows(All_Libraries& set) {
    std::vector<Row> rows;
    int before = 0;  // the hits of the slots before this one: the global numbering
    for (int s = 0; s < All_Libraries::kSlots; ++s) {
        if (!set.slots[s]) continue;
        LIBRARY& lib = *set.slots[s];
        for (unsigned h = 0; h < lib.hitCount; ++h) {
            const int at = static_cast<int>(h);
            if (lib.SearchNameFormula(2, at) != 0) break;
            if (lib.SearchMolWeight(at, 1) != 0) break;
            // A reference to the program-wide record, which the next hit's reading overwrites; the
            // cells must therefore copy their texts.
            const LibEntryHeader& e = TheEntryHeader;
            Row row;
            row.number = before + at + 1;
            row.cells.push_back(set.shortNames[s].str() + ": " + std::to_string(e.entryNumber));
            row.cells.push_back(std::to_string(row.number));
            if (set.scoreValid) {
                // The index is tested first because scores has room for 100 hits only; later hits,
                // and those scored 0, get an empty cell.
                const bool scored = h < static_cast<unsigned>(LIBRARY::kPairCount) && lib.scores[h] != 0;
                row.cells.push_back(scored ? std::to_string(lib.scores[h]) : std::string());
            }
            row.cells.push_back(e.weightText());
            // The library converted its texts as it read them: UTF-8 already.
            row.cells.push_back(e.formula.str());
            row.cells.push_back(std::string(platform::firstUtf8Characters(e.name.view(), kNameShown)));
            rows.push_back(std::move(row));
        }
        // Adds the full hit count even when reading stopped early, so numbers keep matching global
        // hit positions: after a library with 5 hits the next one starts at 6, though only 3 rows
        // were made.
        before += static_cast<int>(lib.hitCount);
    }
    return rows;
}

std::vector<int> LibraryListing::HitsToOpen(const std::vector<int>& numbers) {
    std::vector<int> hits;
    for (const int n : numbers) {
        if (static_cast<int>(hits.size()) == kMostWindows) break;
        hits.push_back(n - 1);
    }
    return hits;
}
