#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

// The scripted No is used up by the first question. The second finds the script empty and gets
// Yes, the first button of YesNo, so a test that scripts nothing has its questions accepted.
TEST(RecordingUi, AnswersFromItsScriptThenWithTheFirstButton) {
    ScopedRecordingUi rec;
    rec->answers = {MsgAnswer::No};
    EXPECT_EQ(ui().messageBox("Save?", "Question", MsgIcon::Question, MsgButtons::YesNo), MsgAnswer::No);
    EXPECT_EQ(ui().messageBox("Again?", "Question", MsgIcon::Question, MsgButtons::YesNo), MsgAnswer::Yes);
    ASSERT_EQ(rec->messages.size(), 2u);
    EXPECT_EQ(rec->messages[0].caption, "Question");
    EXPECT_TRUE(rec->sawMessageContaining("Again"));
}

// A tool's message on the terminal: under the tool's own name, UTF-8 whatever bytes it quotes.
TEST(TerminalLine, NamesTheToolAndKeepsACaptionThatSaysMore) {
    struct Case {
        const char* caption;
        std::string text, line;
    };
    for (const Case& c : std::vector<Case>{
             {"KestrumVS2020", "Cannot open x.ms: the file is empty", "readbench: Cannot open x.ms: the file is empty\n"},
             {"", "Finnigan error", "readbench: Finnigan error\n"},
             {"readbench", "done", "readbench: done\n"},
             {"File error", "Cannot open lat\xE9/Op\xE9rateur.CDF", "readbench: File error: Cannot open lat\xC3\xA9/Op\xC3\xA9rateur.CDF\n"},
             {"Report", "/tmp/r\xE9sum\xE9.rpt", "readbench: Report: /tmp/r\xC3\xA9sum\xC3\xA9.rpt\n"},
         })
        EXPECT_EQ(terminalLine("readbench", c.caption, c.text), c.line) << c.text;
}

TEST(RecordingUi, ProgressCancelsAfterTheScriptedCheck) {
    ScopedRecordingUi rec;
    // Counts checks, not time: the first two report false and the third true.
    rec->cancelAfterChecks = 3;
    auto p = ui().beginProgress("Averaging");
    EXPECT_FALSE(p->checkCancel());
    EXPECT_FALSE(p->checkCancel());
    EXPECT_TRUE(p->checkCancel());
    EXPECT_EQ(rec->progressCaptions, std::vector<std::string>{"Averaging"});
}

namespace {

// Labels and patterns alternate between the bars, and a filter index counts the pairs from 0: here
// 1 is msp, 2 JCAMP, 3 csv and 4 all files. Where a kind lists two patterns, the first supplies
// the extension to add, so JCAMP adds ".dx" but accepts a typed ".jdx".
constexpr const char* kSpectrumFilter =
    "Text files (*.txt)|*.txt|NIST msp files|*.msp|JcampDX dx files|*.dx;*.jdx|Excel csv files|*.csv|All Files (*.*)|*.*";
constexpr const char* kListingFilter = "Text files (*.txt)|*.txt|Excel csv files|*.csv|All Files (*.*)|*.*";
// "All Files" comes first here, so index 0 adds no extension, unlike in the two filters above.
constexpr const char* kCompositionFilter = "All Files (*.*)|*.*|excel (*.csv)|*.csv|Text files (*.txt)|*.txt";

struct SavedCase {
    const char* name;
    const char* filter;
    const char* proposed;
    const char* answered;
    int filterIndex;
    const char* saved;
};
class SaveDialogAnswer : public ::testing::TestWithParam<SavedCase> {};
// savedPath works from strings alone, and the folder "/d" need not exist. An untouched proposal
// takes the picked kind's extension; a typed extension that the filters know outranks the picked
// kind.
TEST_P(SaveDialogAnswer, TakesTheExtensionOfTheFilterTheUserPicked) {
    const SavedCase& c = GetParam();
    platform::FileChoice choice;
    choice.save = true;
    choice.filter = c.filter;
    choice.initialName = c.proposed;
    // Needed where the picked kind has no extension to give: "/d/peaks" under "All Files" becomes
    // "/d/peaks.txt".
    choice.defaultExt = "txt";
    EXPECT_EQ(platform::savedPath(choice, c.answered, c.filterIndex), c.saved);
}
// Where the name was typed over, the proposal's extension is taken off before looking for a known
// one: "/d/ion106.csv.txt" loses ".txt" and ends in ".csv", which stands. In "/d/ion106.dat.txt"
// what remains ends in ".dat", which no filter lists, so the path is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveDialogAnswer,
    ::testing::Values(
        SavedCase{"ProposalUnderItsOwnFilter", kSpectrumFilter, "HP_MS scan 176.txt", "/d/HP_MS scan 176.txt", 0, "/d/HP_MS scan 176.txt"},
        SavedCase{"ProposalUnderMsp", kSpectrumFilter, "HP_MS scan 176.txt", "/d/HP_MS scan 176.txt", 1, "/d/HP_MS scan 176.msp"},
        SavedCase{"ProposalUnderJcamp", kSpectrumFilter, "HP_MS scan 176.txt", "/d/HP_MS scan 176.txt", 2, "/d/HP_MS scan 176.dx"},
        SavedCase{"ProposalUnderAllFiles", kSpectrumFilter, "HP_MS scan 176.txt", "/d/HP_MS scan 176.txt", 4, "/d/HP_MS scan 176.txt"},
        SavedCase{"TypedExtensionStays", kSpectrumFilter, "HP_MS scan 176.txt", "/d/peaks.csv", 0, "/d/peaks.csv"},
        SavedCase{"TypedJcampUnderJcamp", kSpectrumFilter, "HP_MS scan 176.txt", "/d/peaks.jdx", 2, "/d/peaks.jdx"},
        SavedCase{"TypedWithoutExtensionTakesThePickedOne", kSpectrumFilter, "HP_MS scan 176.txt", "/d/peaks", 3, "/d/peaks.csv"},
        SavedCase{"TypedWithoutExtensionUnderAllFiles", kSpectrumFilter, "HP_MS scan 176.txt", "/d/peaks", 4, "/d/peaks.txt"},
        SavedCase{"ListingUnderCsv", kListingFilter, "Listing", "/d/Listing", 1, "/d/Listing.csv"},
        SavedCase{"ListingUnderText", kListingFilter, "Listing", "/d/Listing", 0, "/d/Listing.txt"},
        // The dialog shows "Listing" as "Listing.txt": left as it was, it is still the proposal.
        SavedCase{"ShownListingUnderCsv", kListingFilter, "Listing", "/d/Listing.txt", 1, "/d/Listing.csv"},
        SavedCase{"ShownListingUnderText", kListingFilter, "Listing", "/d/Listing.txt", 0, "/d/Listing.txt"},
        // A mass's decimals are no extension the filters know: the picked one follows them.
        SavedCase{"DecimalsAreNoExtension", kCompositionFilter, "ElementalComposition Mass 138.0552",
                  "/d/ElementalComposition Mass 138.0552", 1, "/d/ElementalComposition Mass 138.0552.csv"},
        SavedCase{"DecimalsUnderAllFiles", kCompositionFilter, "ElementalComposition Mass 138.0552",
                  "/d/ElementalComposition Mass 138.0552", 0, "/d/ElementalComposition Mass 138.0552"},
        // The dialog selects the proposal's name up to its extension: typed over, the proposal's
        // extension follows what was typed. A typed extension the filters know is the file's.
        SavedCase{"CsvTypedOverTheProposalUnderText", kListingFilter, "chemstation.txt", "/d/ion106.csv.txt", 0,
                  "/d/ion106.csv"},
        SavedCase{"TxtTypedOverTheProposalUnderCsv", kListingFilter, "chemstation.txt", "/d/ion107.txt.txt", 1,
                  "/d/ion107.txt"},
        SavedCase{"JcampTypedOverTheProposal", kSpectrumFilter, "HP_MS scan 176.txt", "/d/peaks.jdx.txt", 0,
                  "/d/peaks.jdx"},
        SavedCase{"CsvTypedOverTheMassesDecimals", kCompositionFilter, "ElementalComposition Mass 138.0552",
                  "/d/ec.csv.0552", 0, "/d/ec.csv"},
        SavedCase{"NameTypedOverTheProposalKeepsItsExtension", kListingFilter, "chemstation.txt",
                  "/d/ion108.txt", 0, "/d/ion108.txt"},
        SavedCase{"AnUnknownTypedExtensionKeepsTheProposals", kListingFilter, "chemstation.txt",
                  "/d/ion106.dat.txt", 0, "/d/ion106.dat.txt"}),
    [](const auto& i) { return std::string(i.param.name); });

// An extension found in any of the filters counts, not just the opening kind's: ".jdx" stays under
// the text kind. The decimals of "Mass 138.0552" do not count, so ".txt" follows them. "All Files"
// adds nothing, and an empty proposal stays empty instead of becoming a bare ".txt".
TEST(ProposedName, ShowsTheExtensionOfTheKindTheDialogOpensOnWhenItHasNone) {
    struct Case {
        const char* filter;
        const char* proposal;
        int filterIndex;
        const char* shown;
    };
    for (const Case& c : {Case{kListingFilter, "Listing", 0, "Listing.txt"},
                          Case{kListingFilter, "Listing", 1, "Listing.csv"},
                          Case{kListingFilter, "Listing", 2, "Listing"},
                          Case{kSpectrumFilter, "HP_MS scan 176.txt", 0, "HP_MS scan 176.txt"},
                          Case{kSpectrumFilter, "HP_MS scan 176.jdx", 0, "HP_MS scan 176.jdx"},
                          Case{kSpectrumFilter, "HP_MS scan 176.csv", 3, "HP_MS scan 176.csv"},
                          Case{kSpectrumFilter, "Mass 138.0552", 0, "Mass 138.0552.txt"},
                          Case{kCompositionFilter, "ElementalComposition Mass 138.0552", 0,
                               "ElementalComposition Mass 138.0552"},
                          Case{kListingFilter, "", 0, ""}}) {
        FileChoice choice;
        choice.save = true;
        choice.filter = c.filter;
        choice.initialName = c.proposal;
        choice.filterIndex = c.filterIndex;
        EXPECT_EQ(proposedName(choice), c.shown) << c.proposal << " under kind " << c.filterIndex;
    }
}

// The toolkit's dialog confirmed ".txt", and asked about it when it existed; the kind picked made it ".csv".
TEST(ConfirmedSavePath, AsksBeforeReplacingAnotherFileThanTheDialogConfirmed) {
    ScopedRecordingUi rec;
    kestrum_test::TempDir dir;
    const std::string txt = dir.write("HP_MS scan 176.txt", "text");
    const std::string csv = dir.write("HP_MS scan 176.csv", "csv");
    FileChoice choice;
    choice.save = true;
    choice.filter = kSpectrumFilter;
    choice.initialDir = "/elsewhere";
    choice.initialName = "HP_MS scan 176.txt";
    choice.defaultExt = "txt";
    std::vector<FileChoice> shown;
    std::deque<SaveDialogReply> replies;
    // Captures by reference, so each part of the test can load new replies. An empty queue stands
    // for the user cancelling.
    const SaveDialog dialog = [&](const FileChoice& c) -> std::optional<SaveDialogReply> {
        shown.push_back(c);
        if (replies.empty()) return std::nullopt;
        const SaveDialogReply r = replies.front();
        replies.pop_front();
        return r;
    };

    // No brings the dialog back on the .csv under its kind; saving it there is the toolkit's to confirm.
    replies = {{txt, 3}, {csv, 3}};
    rec->answers = {MsgAnswer::No};
    // The first reply turns the .txt into the existing .csv, which the dialog did not confirm, so
    // it is asked about and refused. The second reply is the .csv itself, already confirmed, and
    // passes without a question.
    EXPECT_EQ(confirmedSavePath(choice, dialog), csv);
    ASSERT_EQ(rec->messages.size(), 1u);
    EXPECT_EQ(rec->messages[0].text, "HP_MS scan 176.csv already exists. Do you want to replace it?");
    EXPECT_EQ(rec->messages[0].buttons, MsgButtons::YesNo);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].initialName, "HP_MS scan 176.txt");
    EXPECT_EQ(shown[0].initialDir, "/elsewhere");
    EXPECT_EQ(shown[1].initialName, "HP_MS scan 176.csv");
    // The folder comes from the refused path, not from the caller's "/elsewhere", so the user
    // returns to where they had gone.
    EXPECT_EQ(shown[1].initialDir, dir.str());
    EXPECT_EQ(shown[1].filterIndex, 3);

    // Yes writes the .csv; a kind whose file is not there, or the file the dialog confirmed, asks nothing.
    replies = {{txt, 3}, {txt, 1}, {txt, 0}};
    // One Yes is enough for three saves. A further question would also be answered Yes by default,
    // so it is the count of messages below that shows none was asked.
    rec->answers = {MsgAnswer::Yes};
    EXPECT_EQ(confirmedSavePath(choice, dialog), csv);
    EXPECT_EQ(confirmedSavePath(choice, dialog), dir.file("HP_MS scan 176.msp"));
    EXPECT_EQ(confirmedSavePath(choice, dialog), txt);
    EXPECT_EQ(rec->messages.size(), 2u);
    EXPECT_EQ(shown.size(), 5u);

    EXPECT_FALSE(confirmedSavePath(choice, dialog).has_value());  // cancelled
}

// A save that asks its own question about an existing file: the toolkit asked nothing, so even the file
// the dialog confirmed is asked about, in the caller's words; a file that is not there asks nothing.
TEST(ConfirmedSavePath, AChoiceWithItsOwnQuestionAsksItAboutEveryExistingFile) {
    ScopedRecordingUi rec;
    kestrum_test::TempDir dir;
    const std::string jdx = dir.write("run.jdx", "##TITLE=old\r\n##END=\r\n");
    FileChoice choice;
    choice.save = true;
    choice.filter = kSpectrumFilter;
    choice.initialDir = dir.str();
    choice.initialName = "run.jdx";
    // Gets the full path and shortens it for the message. Setting this function also widens the
    // rule: a path equal to the dialog's own answer is now asked about when the file exists.
    choice.existingFileQuestion = [](const std::string& path) { return "Add to " + lastComponent(path) + "?"; };
    // Index 2 is the JCAMP kind, which lists *.jdx, so the names keep their extension. new.jdx is
    // never created, and its save must ask nothing.
    std::vector<SaveDialogReply> replies = {{jdx, 2}, {jdx, 2}, {dir.file("new.jdx"), 2}};
    int shown = 0;
    const SaveDialog dialog = [&](const FileChoice&) -> std::optional<SaveDialogReply> {
        if (replies.empty()) return std::nullopt;
        ++shown;
        SaveDialogReply r = replies.front();
        replies.erase(replies.begin());
        return r;
    };
    rec->answers = {MsgAnswer::No, MsgAnswer::Yes};
    EXPECT_EQ(confirmedSavePath(choice, dialog), jdx);  // No shows the dialog again, Yes takes the file
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(rec->messages.size(), 2u);
    EXPECT_EQ(rec->messages[0].text, "Add to run.jdx?");
    EXPECT_EQ(rec->messages[0].caption, "Confirm Save As");
    EXPECT_EQ(rec->messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(confirmedSavePath(choice, dialog), dir.file("new.jdx"));
    EXPECT_EQ(rec->messages.size(), 2u);
}

// "Listing" is shown as "Listing.txt"; left as it was under csv it is "Listing.csv", asked about when there.
TEST(ConfirmedSavePath, AProposalWithoutExtensionFollowsTheKindPicked) {
    ScopedRecordingUi rec;
    kestrum_test::TempDir dir;
    dir.write("Listing.csv", "csv");
    FileChoice choice;
    choice.save = true;
    choice.filter = kListingFilter;
    choice.initialDir = dir.str();
    choice.initialName = "Listing";
    choice.defaultExt = "txt";
    std::vector<std::string> shownNames;
    const SaveDialog dialog = [&](const FileChoice& c) -> std::optional<SaveDialogReply> {
        shownNames.push_back(c.initialName);
        // Plays a user who leaves the shown name alone and picks csv.
        return SaveDialogReply{joinPath(c.initialDir, c.initialName), 1};
    };
    EXPECT_EQ(confirmedSavePath(choice, dialog), dir.file("Listing.csv"));
    EXPECT_EQ(shownNames, std::vector<std::string>{"Listing.txt"});
    EXPECT_TRUE(rec->sawMessageContaining("Listing.csv already exists."));
}

// A trace's second Save As proposes the ion106.csv written by the first under the caller's "Text files":
// left as it is, it stays a .csv, as the dialog opens on the kind that lists it.
TEST(ConfirmedSavePath, OpensOnTheKindOfTheProposalsOwnExtension) {
    ScopedRecordingUi rec;
    kestrum_test::TempDir dir;
    struct Case {
        const char* filter;
        const char* proposal;
        int callerKind;
        int shownKind;
        const char* saved;
    };
    for (const Case& c : {Case{kListingFilter, "ion106.csv", 0, 1, "ion106.csv"},
                          Case{kListingFilter, "ion106.txt", 1, 0, "ion106.txt"},
                          Case{kSpectrumFilter, "HP_MS scan 176.jdx", 0, 2, "HP_MS scan 176.jdx"},
                          Case{kListingFilter, "ion106.csv", 1, 1, "ion106.csv"},
                          // Under "All Files" a proposal is written as it is: nothing to correct.
                          Case{kListingFilter, "ion106.csv", 2, 2, "ion106.csv"},
                          Case{kListingFilter, "ion106.dat", 0, 0, "ion106.dat.txt"},
                          Case{kListingFilter, "Listing", 1, 1, "Listing.csv"}}) {
        FileChoice choice;
        choice.save = true;
        choice.filter = c.filter;
        choice.initialDir = dir.str();
        choice.initialName = c.proposal;
        choice.filterIndex = c.callerKind;
        // No valid index, so a dialog that was never shown fails the comparison.
        int shownKind = -1;
        const SaveDialog leftAsItIs = [&](const FileChoice& f) -> std::optional<SaveDialogReply> {
            shownKind = f.filterIndex;
            return SaveDialogReply{joinPath(f.initialDir, f.initialName), f.filterIndex};
        };
        const auto saved = confirmedSavePath(choice, leftAsItIs);
        EXPECT_EQ(shownKind, c.shownKind) << c.proposal << " under kind " << c.callerKind;
        EXPECT_EQ(saved, dir.file(c.saved)) << c.proposal << " under kind " << c.callerKind;
    }
    // Nothing is written to the folder, so no path exists to ask about.
    EXPECT_TRUE(rec->messages.empty());
}

}  // namespace
