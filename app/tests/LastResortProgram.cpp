// The program with a failure put in where its last resort must catch it, for the laptop screen's
// tests, which start it as a user starts the program. Its first argument names the place:
//   start          the start-up throws once the main window is made
//   start-early    the start-up throws before there is a main window
//   event          an event's handler throws (a timer's, dispatched by the event loop)
//   deferred       a call put off for later (CallAfter) throws
// the rest is the program's own command line. Each message box it shows is also written to its
// standard output, "said: <caption>: <text>", one line with its line ends as "|", as the box shows.
#include "app/MainFrame.h"
#include "app/ProgramApp.h"

#include "platform/Ui.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The program's message boxes, each also written to standard output.
class SayingUi : public platform::UserInteraction {
public:
    explicit SayingUi(std::unique_ptr<platform::UserInteraction> shown) : m_shown(std::move(shown)) {}
    platform::MsgAnswer messageBox(std::string_view text, std::string_view caption, platform::MsgIcon icon,
                                   platform::MsgButtons buttons) override {
        std::string line(text);
        for (char& c : line)
            if (c == '\n') c = '|';
        std::printf("said: %.*s: %s\n", static_cast<int>(caption.size()), caption.data(), line.c_str());
        std::fflush(stdout);
        return m_shown->messageBox(text, caption, icon, buttons);
    }
    std::unique_ptr<platform::Progress> beginProgress(std::string_view caption) override {
        return m_shown->beginProgress(caption);
    }
    std::optional<std::string> chooseFile(const platform::FileChoice& choice) override {
        return m_shown->chooseFile(choice);
    }
    bool showReport(std::string_view path) override { return m_shown->showReport(path); }
    std::uint64_t mainWindowId() const override { return m_shown->mainWindowId(); }

private:
    std::unique_ptr<platform::UserInteraction> m_shown;
};

}  // namespace

// Not in an unnamed namespace: the toolkit's macro at the end defines wxGetApp() returning it.
class FailingApp : public kestrum::ProgramApp {
protected:
    bool start(const std::vector<std::string>& args) override {
        platform::setUi(std::make_unique<SayingUi>(platform::setUi(nullptr)));
        const std::string where = args.empty() ? std::string() : args[0];
        if (where == "start-early") throw std::runtime_error("a failure put in before the main window");
        const bool started = ProgramApp::start({args.begin() + (args.empty() ? 0 : 1), args.end()});
        CMainFrame* frame = application() ? application()->mainFrame() : nullptr;
        if (!started || !frame) return started;
        if (where == "start") throw std::runtime_error("a failure put in after the main window");
        if (where == "event") {
            auto* timer = new wxTimer(frame);   // the frame owns it
            frame->Bind(wxEVT_TIMER, [](wxTimerEvent&) { throw std::runtime_error("a failure put in an event"); },
                        timer->GetId());
            timer->StartOnce(100);
        }
        if (where == "deferred") frame->CallAfter([] { throw std::runtime_error("a failure put in a later call"); });
        return started;
    }
};

wxIMPLEMENT_APP(FailingApp);
