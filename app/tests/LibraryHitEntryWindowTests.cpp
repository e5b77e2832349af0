// Library windows after a search over a ChemStation, a Kratos and a NIST library at once: each
// library-hit window lists, saves, heads and draws its own entry however many are open, the Library
// Listing numbers every hit as its window does, and the search preferences closed unchanged leave
// the next search as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandIds.h"
#include "app/libdialogs/wx/GeneralList.h"
#include "app/libdialogs/wx/LibraryPrefDlg.h"
#include "app/LibraryCommands.h"
#include "app/libdialogs/wx/SearchDlg.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/lists/wx/testing/PrintServiceTesting.h"
#include "app/lists/wx/HEADER.h"
#include "app/specview/wx/LibSpectrumView.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/tests/LibraryProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "nistsearch/NistText.h"
#include "platform/Text.h"
#include "spectra/LibraryBrowser.h"
#include "spectra/NIST_LIBRARY_DLL.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"
#include "spectra/testing/KratosLibraryBuilder.h"
#include "tools/msplib/MspLib.h"

namespace {

using kestrum_test::pumpPending;
using kestrum_test::screenshot;
using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryEntry;
using Peaks = std::vector<std::pair<double, double>>;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The searched compound: every library holds it under a name of its own, with a few peaks more or
// less, at a place of its own among generated entries.
const Peaks kSearched = {{39, 900}, {41, 2500}, {43, 9999}, {55, 1800}, {57, 6500}, {69, 700},
                         {71, 4200}, {85, 3100}, {99, 450}, {113, 300}, {127, 200}, {142, 650}};

struct Planted {
    std::string name;   // as the library gives it
    Peaks peaks;
    std::size_t place;  // among the generated entries, from 0
};

class LibraryHitEntries : public kestrum_test::LibraryProgram {
protected:
    // A ChemStation library in slot 0, a Kratos library in slot 1 and a NIST library built by the
    // library tool in slot 2, each with its own copy of the searched compound.
    void startThreeKinds() {
        chem = {"Alpha-decane", kSearched, 4};
        chem.peaks.insert(chem.peaks.end(), {{150, 40}, {151, 25}});
        kratos = {"BETA-DECANE", {kSearched.begin(), kSearched.end() - 3}, 9};
        nist = {"Gamma-decane", kSearched, 2};
        nist.peaks.insert(nist.peaks.end(), {{29, 300}, {31, 120}, {155, 60}, {170, 90}});

        std::vector<LibraryEntry> entries = ChemStationLibraryBuilder::generate(30, 3);
        LibraryEntry planted = entries[chem.place];
        planted.name = chem.name;
        planted.peaks = chem.peaks;
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(chem.place), planted);
        ChemStationLibraryBuilder hp;
        for (const auto& e : entries) hp.add(e);
        hp.build().writeTo(m_dir.file("hp"));

        std::vector<LibraryEntry> others = ChemStationLibraryBuilder::generate(30, 4);
        planted.name = kratos.name;
        planted.peaks = kratos.peaks;
        others.insert(others.begin() + static_cast<std::ptrdiff_t>(kratos.place), planted);
        spectra_testing::KratosLibraryBuilder k;
        for (const auto& e : others) k.add(spectra_testing::KratosLibraryBuilder::fromChemStation(e));
        const std::string l1 = k.build().writeTo(m_dir.file("kratos"));

        std::vector<LibraryEntry> more = ChemStationLibraryBuilder::generate(30, 6);
        planted.name = nist.name;
        planted.peaks = nist.peaks;
        more.insert(more.begin() + static_cast<std::ptrdiff_t>(nist.place), planted);
        {
            std::ofstream out(m_dir.file("nist.msp"), std::ios::binary);
            for (const auto& r : kestrum_test::nistRecords(more)) out << formatNistRecord(r) << "\n";
        }
        std::ostringstream said, errors;
        ASSERT_EQ(runMsplib({m_dir.file("nist.msp"), m_dir.mkdir("nist/mainlib")}, said, errors), 0) << errors.str();

        const std::pair<std::string, const char*> slots[] = {
            {m_dir.file("hp"), "HP"}, {l1, "Kratos"}, {m_dir.file("nist/mainlib/NIST.DB"), "Nist main"}};
        for (int s = 0; s < 3; ++s) {
            const std::string section = "lib" + std::to_string(s);
            m_profile.get().write(section, section, slots[s].first);
            m_profile.get().write(section, "Whichlibrary", slots[s].second);
        }
        m_profile.get().write("SearchDlg", "minScore", "50");
        ASSERT_NO_FATAL_FAILURE(kestrum_test::startLibraryProgram(m_app));
        for (int s = 0; s < 3; ++s) ASSERT_NE(TheLibraries->slots[s], nullptr) << s;
        ASSERT_EQ(TheLibraries->nistSlot, 2);
    }

    Planted chem, kratos, nist;
    ScopedNistEngine m_restoreEngine{nullptr};  // the engine the start-up installs goes with the test
};

// The number a window's title gives its entry ("... Entry No : 10").
std::string titledNumber(const std::string& title) {
    const std::size_t at = title.rfind("Entry No : ");
    return at == std::string::npos ? std::string("(none)") : title.substr(at + 11);
}

}  // namespace

// Three hit windows opened from the Library Listing, one a library: each window's listing, saved as
// CSV and ".msp", names its own entry and number over its own peaks, and so do its header and its
// drawing (which its copies and printing take), whichever window was opened or listed last. The
// Listing numbers each hit as its window does, the Kratos hits too.
TEST_F(LibraryHitEntries, EachWindowListsAndSavesItsOwnEntry) {
    ASSERT_NO_FATAL_FAILURE(startThreeKinds());
    search(kSearched);
    for (int s = 0; s < 3; ++s) ASSERT_GE(TheLibraries->slots[s]->hitCount, 1u) << s;

    // The Listing: the three planted compounds chosen, Spectra opens a window on each.
    std::map<std::string, std::string> numberListed;  // name -> "Library: #" cell
    std::vector<std::string> kratosCells;
    int shown = 0;
    kestrum::GeneralList::runner = [&](kestrum::GeneralList& d) {
        ++shown;
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        wxListCtrl& list = d.list();
        const int name = list.GetColumnCount() - 1;
        for (long r = 0; r < list.GetItemCount(); ++r) {
            const std::string n = list.GetItemText(r, name).utf8_string();
            const std::string cell = list.GetItemText(r, 0).utf8_string();
            numberListed[n] = cell;
            if (cell.starts_with(TheLibraries->shortNames[1].str() + ": ")) kratosCells.push_back(cell);
            if (n == chem.name || n == kratos.name || n == nist.name)
                list.SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        screenshot(&d, "library_listing_three_kinds");
        EXPECT_TRUE(kestrum_test::pressButton(d, kestrum::GeneralList::kButton1Id));  // "Spectra"
        pumpPending();
        EXPECT_TRUE(kestrum_test::pressButton(d, wxID_OK));
    };
    ribbon(cmd::ID_BROWSER_LIST);
    kestrum::GeneralList::runner = nullptr;
    ASSERT_EQ(shown, 1);
    const auto views = libraryViews();
    ASSERT_EQ(views.size(), 3u);

    struct Expected {
        const Planted* entry;
        int slot;
        int number;  // as the library numbers its entries
    };
    // A ChemStation library numbers its entries from 0, the others from 1.
    const Expected expected[] = {{&chem, 0, static_cast<int>(chem.place)},
                                 {&kratos, 1, static_cast<int>(kratos.place) + 1},
                                 {&nist, 2, static_cast<int>(nist.place) + 1}};
    for (const Expected& x : expected) {
        const std::string name = x.entry->name;
        SCOPED_TRACE(name);
        kestrum::LibSpectrumView* view = nullptr;
        for (auto* v : views)
            if (v->document().Entry().name.str() == name) view = v;
        ASSERT_NE(view, nullptr) << "a window shows it";
        const std::string number = std::to_string(x.number);
        EXPECT_EQ(titledNumber(shownTitle(view)), number);
        EXPECT_EQ(numberListed[name], TheLibraries->shortNames[x.slot].str() + ": " + number) << "the Listing's row";
        const std::string library = view->document().Entry().libraryName.str();
        const std::size_t peaks = x.entry->peaks.size();

        workspace().activate(kestrum::windowOf(view));
        pumpPending();
        const std::string csv = m_dir.file("listing" + number + ".csv");
        const std::string msp = m_dir.file("entry" + number + ".msp");
        m_ui->files.push_back(csv);
        m_ui->files.push_back(msp);
        std::vector<std::string> lines;
        long rows = -1;
        view->hitDocument().runListing = [&](kestrum::Mass_Time& listing) {
            EXPECT_TRUE(kestrum_test::showMapped(&listing));
            lines = listing.infoLines();
            rows = listing.list().GetItemCount();
            screenshot(&listing, "library_hit_listing_" + std::to_string(x.slot));
            EXPECT_TRUE(kestrum_test::pressButton(listing, kestrum::Mass_Time::kSaveAsId));
            EXPECT_TRUE(kestrum_test::pressButton(listing, kestrum::Mass_Time::kSaveAsId));
        };
        ribbon(cmd::ID_MASS_INTENSITY_LISTING);
        view->hitDocument().runListing = nullptr;
        ASSERT_TRUE(m_ui->files.empty()) << "the listing of the active window asked for both files";

        const std::string heading = "Mass Spectral Library : " + library + "    Entry No  : " + number;
        EXPECT_TRUE(holds(lines, heading)) << heading;
        EXPECT_TRUE(holds(lines, "Lib Match  : " + name));
        EXPECT_TRUE(holds(lines, "Number of Peaks: " + std::to_string(peaks)));
        EXPECT_EQ(rows, static_cast<long>(peaks));

        const std::vector<std::string> saved = linesOf(readFile(csv));
        EXPECT_TRUE(holds(saved, heading));
        EXPECT_TRUE(holds(saved, "Lib Match  : " + name));
        const auto title = std::find_if(saved.begin(), saved.end(), [](const std::string& l) { return l.starts_with("Peak#,"); });
        ASSERT_NE(title, saved.end());
        std::vector<int> masses;
        for (auto l = title + 1; l != saved.end(); ++l)
            if (!l->empty()) masses.push_back(platform::leadingInt(l->substr(l->find(',') + 1)));
        std::vector<int> own;
        for (const auto& [m, a] : x.entry->peaks) own.push_back(static_cast<int>(m));
        // Each in the order its library keeps them (a Kratos library's largest first).
        std::sort(masses.begin(), masses.end());
        std::sort(own.begin(), own.end());
        EXPECT_EQ(masses, own) << "the CSV lists the entry's own peaks";

        const std::vector<std::string> entry = linesOf(readFile(msp));
        ASSERT_GE(entry.size(), 6u);
        EXPECT_EQ(entry[0], "NAME:Scan No.  " + number + "  " + name);
        EXPECT_EQ(entry[1], "COMMENT: " + library);
        EXPECT_EQ(entry[5], "Num Peaks: " + std::to_string(peaks));
        EXPECT_EQ(entry.size(), 6 + peaks);

        // Header and the drawing that Copy, Meta file and printing take: this entry's too.
        std::vector<std::string> header;
        auto& runner = kestrum::libraryHeaderRunner();
        const auto saveRunner = runner;
        runner = [&](kestrum::HEADER& dlg) { header = dlg.lines(); };
        ribbon(cmd::ID_LIBRARY_HEADER);
        runner = saveRunner;
        EXPECT_TRUE(holds(header, "Name : " + name));
        const std::string svg = view->windowSvg();
        const std::string page = view->pagePicture().first;
        for (const Expected& other : expected) {
            const bool self = other.entry == x.entry;
            EXPECT_EQ(svg.find(other.entry->name) != std::string::npos, self) << other.entry->name;
            EXPECT_EQ(page.find(other.entry->name) != std::string::npos, self) << other.entry->name;
            EXPECT_EQ(holds(header, "Name : " + other.entry->name), self) << other.entry->name;
        }
    }
    screenshot(&frame(), "library_hit_windows_three_kinds");

    // Every Kratos row carries its own hit's number: none is left at another's.
    ASSERT_FALSE(kratosCells.empty());
    std::sort(kratosCells.begin(), kratosCells.end());
    EXPECT_EQ(std::unique(kratosCells.begin(), kratosCells.end()), kratosCells.end()) << "no two alike";
}

// On a fresh profile the search preferences opened from the ribbon and left with Escape write
// every NIST option as the NIST search read it while absent: the same scan then finds the same hits.
TEST_F(LibraryHitEntries, PreferencesLeftWithEscapeChangeNoSearch) {
    ASSERT_NO_FATAL_FAILURE(startThreeKinds());
    const char* keys[] = {"search_mode", "NIST_user_mw", "reverse", "NIST_min_mass",
                          "NIST_max_mass", "NIST_min_abund", "Constraints", "DisablePreSearch"};
    for (const char* key : keys) ASSERT_FALSE(m_profile.get().read("SearchDlg", key)) << key << " on a fresh profile";
    const auto searched = [&] {
        search(kSearched);
        const LIBRARY& lib = *TheLibraries->slots[2];
        return std::vector<std::int32_t>(lib.hits.begin(), lib.hits.begin() + static_cast<std::ptrdiff_t>(lib.hitCount));
    };
    const std::vector<std::int32_t> before = searched();
    ASSERT_FALSE(before.empty());
    const NistSearchOptions sentBefore = TheNistRecords.options;

    int shown = 0;
    kestrum::LibraryPrefDlg::runner = [&](kestrum::LibraryPrefDlg& d) {
        ++shown;
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        screenshot(&d, "library_preferences_fresh_profile");
        kestrum_test::sendKey(d, WXK_ESCAPE, wxEVT_CHAR_HOOK);
        pumpPending();
        EXPECT_FALSE(d.IsShown()) << "Escape closes it";
    };
    ribbon(cmd::ID_MS_LIBRARY_PREFERENCES);
    kestrum::LibraryPrefDlg::runner = nullptr;
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(m_profile.get().getInt("SearchDlg", "search_mode", 0), 'I');
    for (const char* key : keys) EXPECT_TRUE(m_profile.get().read("SearchDlg", key)) << key << " written on closing";

    EXPECT_EQ(searched(), before);
    const NistSearchOptions& sent = TheNistRecords.options;
    EXPECT_EQ((std::vector<int>{sent.searchMode, sent.userMolWeight, sent.reverse, sent.minMass, sent.maxMass, sent.minAbundance}),
              (std::vector<int>{sentBefore.searchMode, sentBefore.userMolWeight, sentBefore.reverse, sentBefore.minMass,
                                sentBefore.maxMass, sentBefore.minAbundance}));
}

namespace {

// A NIST library built by the library tool from a GC-EI export that states formulas and no
// weights: biphenyl's formula C12H10, an unknown with neither, among generated entries.
class EntryWeights : public kestrum_test::LibraryProgram {
protected:
    void SetUp() override {
        std::ofstream out(m_dir.file("gcei.msp"), std::ios::binary);
        out << "Name: Biphenyl\nFormula: C12H10\nNum Peaks: 5\n76 120\n115 60\n152 250\n153 300\n154 999\n\n"
               "Name: Unknown 14.1 min\nNum Peaks: 3\n57 999\n71 400\n85 200\n\n";
        for (const auto& r : kestrum_test::nistRecords(ChemStationLibraryBuilder::generate(30, 6))) out << formatNistRecord(r) << "\n";
    }
    // Browse as a user does: Browse in the ribbon, only `criterion` checked, the text, Search,
    // Done. The hits found.
    int browse(int criterion, const std::string& text) {
        ribbon(cmd::ID_BROWSER_BROWSELIBRARY);
        kestrum::SearchDlg* browser = kestrum::currentBrowser();
        if (!browser) return -1;
        for (int c = 0; c < BrowserSettings::kCriteria; ++c)
            dynamic_cast<wxCheckBox*>(browser->FindWindow(kestrum::SearchDlg::kCheckIds[c]))->SetValue(c == criterion);
        EXPECT_TRUE(kestrum_test::pressButton(*browser, kestrum::SearchDlg::kClearId));
        dynamic_cast<wxTextCtrl*>(browser->FindWindow(kestrum::SearchDlg::kQueryIds[criterion]))->SetValue(text);
        EXPECT_TRUE(kestrum_test::pressButton(*browser, kestrum::SearchDlg::kSearchId));
        pumpPending();
        const int hits = TheLibraries->totalHits;
        EXPECT_TRUE(kestrum_test::pressButton(*browser, kestrum::SearchDlg::kDoneId));
        pumpPending();
        return hits;
    }
    // Where the listings are printed: into a PDF file through the print dialog's "Print to File",
    // and on the printer KPDF of the test's own print service, whose spool keeps the pages it was
    // sent (where CUPS's scheduler is installed).
    struct Destination {
        const char* name;    // what the print dialog's picture is named with
        const char* where;   // as a failure says it
        bool toFile;
    };
    std::vector<Destination> destinations() const {
        std::vector<Destination> all{{"", "into a file", true}, {"_on_a_printer", "on a printer", false}};
        if (!m_cups) all.pop_back();
        return all;
    }
    // Prints the listing `d` with its Print button on `to`, the print dialog saved as
    // `picture`_print_dialog and the destination's name; the text of the pages printed.
    std::string printed(wxTopLevelWindow& d, const std::string& picture, const Destination& to) {
        const std::string file = m_dir.file(picture + ".pdf");
        wxPrintData onPrinter;
        onPrinter.SetPrinterName("KPDF");
        kestrum_test::ScopedPrintSettings settings(to.toFile ? kestrum_test::printToFileSettings(file) : onPrinter);
        {
            // The toolkit's print dialog keeps copies of the service's printer options it drops.
            const kestrum_test::PrintDialogLeaksIgnored gtkCupsBackend;
            kestrum_test::PrintDialogAnswerer dialog(picture + "_print_dialog" + to.name, false,
                                                     to.toFile ? kestrum::gtk::filePrinterName() : "KPDF");
            EXPECT_TRUE(kestrum_test::pressButton(d, kestrum::MyGeneralListCtrl::kPrintId));
            EXPECT_EQ(dialog.answered, 1);
        }
        EXPECT_TRUE(m_ui->messages.empty()) << m_ui->messages[0].text;
        if (to.toFile) return kestrum_test::pdfText(file);
        EXPECT_TRUE(kestrum_test::PrivatePrintService::settlePrints());
        const auto jobs = m_cups->jobs(++m_queued);
        if (jobs.size() != m_queued) return {};   // said by jobs()
        EXPECT_EQ(jobs.back().name, d.GetTitle().utf8_string());
        return kestrum_test::pdfText(jobs.back().document);
    }
    // The Library Listing as List shows it: its MWT and Name columns, printed on `to` into `page`;
    // the row named `open`, when one is, chosen and its hit window opened with Spectra.
    std::vector<std::pair<std::string, std::string>> listed(const std::string& picture, const Destination& to, std::string& page,
                                                            const std::string& open = {}) {
        std::vector<std::pair<std::string, std::string>> rows;
        kestrum::GeneralList::runner = [&](kestrum::GeneralList& d) {
            EXPECT_TRUE(kestrum_test::showMapped(&d));
            wxListCtrl& list = d.list();
            EXPECT_EQ(list.GetColumnCount(), 5) << "no Score after a browse: MWT is the third column";
            for (long r = 0; r < list.GetItemCount(); ++r) {
                rows.emplace_back(list.GetItemText(r, 2).utf8_string(), list.GetItemText(r, 4).utf8_string());
                if (rows.back().second == open) list.SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            }
            screenshot(&d, picture);
            page = printed(d, picture, to);
            if (!open.empty()) {
                EXPECT_TRUE(kestrum_test::pressButton(d, kestrum::GeneralList::kButton1Id));  // "Spectra"
                pumpPending();
            }
            EXPECT_TRUE(kestrum_test::pressButton(d, wxID_OK));
        };
        ribbon(cmd::ID_BROWSER_LIST);
        kestrum::GeneralList::runner = nullptr;
        return rows;
    }
    // The Mass Intensity Listing of the one hit window: its information lines, printed on `to` into `page`.
    std::vector<std::string> massListing(kestrum::LibSpectrumView* view, const std::string& picture, const Destination& to,
                                         std::string& page) {
        std::vector<std::string> lines;
        view->hitDocument().runListing = [&](kestrum::Mass_Time& listing) {
            EXPECT_TRUE(kestrum_test::showMapped(&listing));
            lines = listing.infoLines();
            screenshot(&listing, picture);
            page = printed(listing, picture, to);
        };
        ribbon(cmd::ID_MASS_INTENSITY_LISTING);
        view->hitDocument().runListing = nullptr;
        return lines;
    }
    void TearDown() override {
        m_cups.reset();   // its prints followed to their end while the program still runs
        LibraryProgram::TearDown();
    }
    std::optional<kestrum_test::PrivatePrintService> m_cups;
    std::size_t m_queued = 0;   // the jobs its printer has been sent
    ScopedNistEngine m_restoreEngine{nullptr};  // the engine the start-up installs goes with the test
};

}  // namespace

// Browse by Weight 154 finds biphenyl, whose record states only its formula: the library tool gave
// it C12H10's nominal weight. Its Library Listing row and its Mass Intensity Listing say 154, on
// screen and on their printed pages; the unknown, with neither weight nor formula, shows none there,
// never 0.
TEST_F(EntryWeights, AnEntryWithAFormulaAndNoWeightIsBrowsedListedAndPrintedWithItsNominalWeight) {
    std::ostringstream said, errors;
    ASSERT_EQ(runMsplib({m_dir.file("gcei.msp"), m_dir.mkdir("nist/mainlib")}, said, errors), 0) << errors.str();
    EXPECT_EQ(errors.str(), "");
    ASSERT_NO_FATAL_FAILURE(startWith(m_dir.file("nist/mainlib/NIST.DB"), "Nist main"));
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "pdftotext reads the printed pages back";
    if (kestrum_test::PrivatePrintService::installed()) {
        m_cups.emplace();
        ASSERT_TRUE(m_cups->ready()) << "the test's own print service did not start";
    }

    // A listing prints where its first print went: each destination is given a listing of its own.
    const int found = browse(BrowserSettings::kWeight, "154");
    ASSERT_GE(found, 1);
    for (const Destination& to : destinations()) {
        SCOPED_TRACE(to.where);
        std::string page;
        const auto weighed = listed("library_listing_nominal_weight", to, page, to.toFile ? "Biphenyl" : "");
        ASSERT_EQ(static_cast<int>(weighed.size()), found);
        EXPECT_NE(std::find(weighed.begin(), weighed.end(), std::pair<std::string, std::string>{"154", "Biphenyl"}), weighed.end());
        for (const auto& [weight, name] : weighed) EXPECT_EQ(weight, "154") << name;
        EXPECT_TRUE(std::regex_search(page, std::regex(R"(154 +C12H10 +Biphenyl)"))) << page;
    }
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::LibSpectrumView* view = libraryViews()[0];
    ASSERT_EQ(view->document().Entry().name.str(), "Biphenyl");
    for (const Destination& to : destinations()) {
        SCOPED_TRACE(to.where);
        std::string page;
        const auto lines = massListing(view, "mass_listing_nominal_weight", to, page);
        EXPECT_TRUE(holds(lines, "Formula   : C12H10    Mwt  : 154    CAS No : 0")) << ::testing::PrintToString(lines);
        EXPECT_TRUE(std::regex_search(page, std::regex(R"(Mwt +: +154)"))) << page;
    }
    screenshot(&frame(), "library_hit_nominal_weight");
    workspace().closeWindow(kestrum::windowOf(view));
    ASSERT_TRUE(kestrum_test::pumpUntil([&] { return libraryViews().empty(); }));

    ASSERT_EQ(browse(BrowserSettings::kName, "Unknown"), 1);
    for (const Destination& to : destinations()) {
        SCOPED_TRACE(to.where);
        std::string page;
        const auto unweighed = listed("library_listing_no_weight", to, page, to.toFile ? "Unknown 14.1 min" : "");
        ASSERT_EQ(unweighed.size(), 1u);
        EXPECT_EQ(unweighed[0], (std::pair<std::string, std::string>{"", "Unknown 14.1 min"}));
        // Its row: the library and its two numbers, then the name, with no weight or formula before it.
        EXPECT_TRUE(std::regex_search(page, std::regex(R"(\n *NIST: *\d+ +\d+ +Unknown 14\.1 min)"))) << page;
    }
    ASSERT_EQ(libraryViews().size(), 1u);
    for (const Destination& to : destinations()) {
        SCOPED_TRACE(to.where);
        std::string page;
        const auto none = massListing(libraryViews()[0], "mass_listing_no_weight", to, page);
        EXPECT_TRUE(holds(none, "Formula   :     Mwt  :     CAS No : 0")) << ::testing::PrintToString(none);
        EXPECT_NE(page.find("Unknown 14.1 min"), std::string::npos) << page;
        EXPECT_FALSE(std::regex_search(page, std::regex(R"(Mwt +: +0)"))) << page;
        EXPECT_TRUE(std::regex_search(page, std::regex(R"(Formula +: +Mwt +: +CAS No)"))) << page;
    }
    if (!m_cups) GTEST_SKIP() << "CUPS's scheduler (cups-daemon, tools/install-deps.sh) is not installed: printed into files only";
}
