#pragma once
// The modal dialogs on the screen, the toolkit's message boxes, file and print dialogs too, which
// run loops of their own that no event loop of ours shows; and their ending, one after another,
// when the program is asked from outside to end (the session logs out) while they hold the user.
#include <memory>

namespace kestrum {

class OpenDialogs {
public:
    OpenDialogs();
    ~OpenDialogs();
    OpenDialogs(const OpenDialogs&) = delete;
    OpenDialogs& operator=(const OpenDialogs&) = delete;

    /// Whether a modal dialog is shown.
    bool any() const;

    /// From now on a dialog asked for is not shown: it answers Cancel at once, so that what runs
    /// after a dialog ended (a question, an error) cannot hold the program up again.
    void refuseNew();

    /// Ends the innermost of what holds the user, as the user would: a popup menu as Escape closes
    /// it, else the toolkit's modal dialog as its close box ends it, else the newest modal dialog of
    /// ours as its Cancel button does; and asks every long operation to stop as its progress
    /// window's Cancel does. One at a time, so
    /// that the code that follows a dialog's end runs before the dialog under it ends. Answers
    /// whether anything still held the user (then it is looked at again a moment later).
    bool endInnermost();

private:
    class Hook;
    std::unique_ptr<Hook> m_hook;
};

}  // namespace kestrum
