#include <gtest/gtest.h>

#include "platform/Ui.h"

using namespace platform;

TEST(RecordingUi, AnswersFromItsScriptThenWithTheFirstButton) {
    ScopedRecordingUi rec;
    rec->answers = {MsgAnswer::No};
    EXPECT_EQ(ui().messageBox("Save?", "Question", MsgIcon::Question, MsgButtons::YesNo), MsgAnswer::No);
    EXPECT_EQ(ui().messageBox("Again?", "Question", MsgIcon::Question, MsgButtons::YesNo), MsgAnswer::Yes);
    ASSERT_EQ(rec->messages.size(), 2u);
    EXPECT_EQ(rec->messages[0].caption, "Question");
    EXPECT_TRUE(rec->sawMessageContaining("Again"));
}

TEST(RecordingUi, ProgressCancelsAfterTheScriptedCheck) {
    ScopedRecordingUi rec;
    rec->cancelAfterChecks = 3;
    auto p = ui().beginProgress("Averaging");
    EXPECT_FALSE(p->checkCancel());
    EXPECT_FALSE(p->checkCancel());
    EXPECT_TRUE(p->checkCancel());
    EXPECT_EQ(rec->progressCaptions, std::vector<std::string>{"Averaging"});
}

namespace {

constexpr const char* kSpectrumFilter =
    "Text files (*.txt)|*.txt|NIST msp files|*.msp|JcampDX dx files|*.dx;*.jdx|Excel csv files|*.csv|All Files (*.*)|*.*";
constexpr const char* kListingFilter = "Text files (*.txt)|*.txt|Excel csv files|*.csv|All Files (*.*)|*.*";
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
TEST_P(SaveDialogAnswer, TakesTheExtensionOfTheFilterTheUserPicked) {
    const SavedCase& c = GetParam();
    platform::FileChoice choice;
    choice.save = true;
    choice.filter = c.filter;
    choice.initialName = c.proposed;
    choice.defaultExt = "txt";
    EXPECT_EQ(platform::savedPath(choice, c.answered, c.filterIndex), c.saved);
}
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
        // A mass's decimals are no extension the filters know: the picked one follows them.
        SavedCase{"DecimalsAreNoExtension", kCompositionFilter, "ElementalComposition Mass 138.0552",
                  "/d/ElementalComposition Mass 138.0552", 1, "/d/ElementalComposition Mass 138.0552.csv"},
        SavedCase{"DecimalsUnderAllFiles", kCompositionFilter, "ElementalComposition Mass 138.0552",
                  "/d/ElementalComposition Mass 138.0552", 0, "/d/ElementalComposition Mass 138.0552"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
