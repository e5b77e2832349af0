#include "app/LastResort.h"

#include "platform/Ui.h"

#include <cstdio>
#include <exception>
#include <typeinfo>

namespace kestrum {

std::string uncaughtWhat() {
    try {
        throw;
    } catch (const std::exception& e) {
        const std::string what = e.what();
        return what.empty() ? std::string(typeid(e).name()) : what;
    } catch (...) {
        return "an error of a kind the program does not know";
    }
}

void sayUncaught(UncaughtAt where) {
    const std::string what = uncaughtWhat();
    std::string text;
    switch (where) {
        case UncaughtAt::Action:
            text = "This action failed and was stopped: " + what + "\n\nThe program goes on; what the action had "
                   "begun may be left undone.";
            break;
        case UncaughtAt::StartGoesOn:
            text = "The start of the program failed: " + what + "\n\nThe program goes on with what it could start.";
            break;
        case UncaughtAt::StartEnds: text = "The program cannot start: " + what; break;
        case UncaughtAt::Exit: text = "The program must end: " + what; break;
    }
    // A failure while the message of another is shown (its own loop dispatches events) is not
    // stacked on it.
    static bool saying = false;
    if (saying) {
        std::fprintf(stderr, "KestrumVS2020: %s\n", text.c_str());
        return;
    }
    saying = true;
    try {
        platform::ui().messageBox(text, "KestrumVS2020", platform::MsgIcon::Error);
    } catch (...) {
        // The message box itself failed: stderr is all that is left to say it.
        std::fprintf(stderr, "KestrumVS2020: %s\n", text.c_str());
    }
    saying = false;
}

}  // namespace kestrum
