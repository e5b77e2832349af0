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
