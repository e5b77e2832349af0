// The last resort: what an exception that nothing caught says, where it stopped the program.
#include "app/LastResort.h"

#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kestrum {
namespace {

// Says the exception `raise` throws as the toolkit's handlers do: from inside its catch block.
template <class Raise>
void sayThrown(UncaughtAt where, Raise&& raise) {
    try {
        raise();
    } catch (...) {
        sayUncaught(where);
    }
}

TEST(LastResort, SaysWhatFailedAndWhatBecomesOfTheProgram) {
    const std::string failed = "cannot write /home/chemist/run.csv: No space left on device";
    const struct {
        UncaughtAt where;
        std::string text;
    } cases[] = {
        {UncaughtAt::Action, "This action failed and was stopped: " + failed +
                                 "\n\nThe program goes on; what the action had begun may be left undone."},
        {UncaughtAt::StartGoesOn, "The start of the program failed: " + failed +
                                      "\n\nThe program goes on with what it could start."},
        {UncaughtAt::StartEnds, "The program cannot start: " + failed},
        {UncaughtAt::Exit, "The program must end: " + failed},
    };
    for (const auto& c : cases) {
        platform::ScopedRecordingUi ui;
        sayThrown(c.where, [&] { throw std::runtime_error(failed); });
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, c.text);
        EXPECT_EQ(ui->messages[0].caption, "KestrumVS2020");
        EXPECT_EQ(ui->messages[0].icon, platform::MsgIcon::Error);
    }
    // What carries no text is named by its kind; what is no standard exception, as unknown.
    platform::ScopedRecordingUi ui;
    sayThrown(UncaughtAt::Action, [] { throw std::bad_alloc(); });
    sayThrown(UncaughtAt::Action, [] { throw 42; });
    ASSERT_EQ(ui->messages.size(), 2u);
    EXPECT_EQ(ui->messages[0].text.substr(0, 50), "This action failed and was stopped: std::bad_alloc");
    EXPECT_EQ(ui->messages[1].text.substr(0, 82),
              "This action failed and was stopped: an error of a kind the program does not know\n\n");
}

// A failure while the message of another is up (its loop dispatches events that may fail too) is
// not stacked on it as a second box: it goes to stderr. A message box that fails itself leaves
// stderr to say it; nothing escapes.
TEST(LastResort, SaysOneFailureAtATimeAndNeverThrows) {
    class NestingUi : public platform::RecordingUi {
    public:
        platform::MsgAnswer messageBox(std::string_view text, std::string_view caption, platform::MsgIcon icon,
                                       platform::MsgButtons buttons) override {
            const platform::MsgAnswer answer = RecordingUi::messageBox(text, caption, icon, buttons);
            if (failInside) sayThrown(UncaughtAt::Action, [] { throw std::runtime_error("a second failure"); });
            if (failItself) throw std::runtime_error("no display");
            return answer;
        }
        bool failInside = false, failItself = false;
    };
    auto owned = std::make_unique<NestingUi>();
    NestingUi& ui = *owned;
    auto previous = platform::setUi(std::move(owned));
    ui.failInside = true;
    testing::internal::CaptureStderr();
    sayThrown(UncaughtAt::Action, [] { throw std::runtime_error("the first failure"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KestrumVS2020: This action failed and was stopped: a second failure\n\nThe program goes on; what the "
              "action had begun may be left undone.\n");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("the first failure"), std::string::npos);

    ui.failInside = false;
    ui.failItself = true;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(sayThrown(UncaughtAt::Exit, [] { throw std::runtime_error("cannot read /data/run.ms"); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KestrumVS2020: The program must end: cannot read /data/run.ms\n");
    // Said once more afterwards, in a box again.
    ui.failItself = false;
    sayThrown(UncaughtAt::Action, [] { throw std::runtime_error("a third failure"); });
    EXPECT_EQ(ui.messages.size(), 3u);
    platform::setUi(std::move(previous));
}

}  // namespace
}  // namespace kestrum
