#pragma once
// The program's application object under the toolkit: it starts the application and keeps the
// last resort round everything it runs. An exception that nothing caught, reaching the start-up,
// an event's handler or a call put off for later (CallAfter), is said in a message box naming what
// failed (LastResort.h), and the program goes on wherever it has a main window to go on with.
#include "app/KestrumApp.h"

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrum {

class ProgramApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
    // An exception that an event's handler let through: the action stops, the program goes on.
    bool OnExceptionInMainLoop() override;
    // Calls put off for later run among the pending events, which the toolkit runs outside the
    // guard it keeps round event handlers: one that throws would end the program.
    void ProcessPendingEvents() override;
    // One that ended the loop all the same (or came from outside it): said before the end.
    void OnUnhandledException() override;

protected:
    /// Makes the application and starts it on the command line's `args` (without the program's
    /// name); false ends the program. What it throws is said, and the program goes on when its
    /// main window was made.
    virtual bool start(const std::vector<std::string>& args);
    /// The application once start has made it; null before.
    CKestrumVS2011App* application() const { return m_app.get(); }

private:
    /// The command line's arguments (without the program's name) in the bytes the process got.
    std::vector<std::string> commandLine() const;
    std::unique_ptr<CKestrumVS2011App> m_app;
};

}  // namespace kestrum
