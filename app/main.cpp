// The program KestrumVS2020.
#include "app/BlankFont.h"
#include "app/ProgramApp.h"
#include "platform/DisplayText.h"
#include "platform/Ui.h"

#include <wx/app.h>
#include <wx/strconv.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

// Not in an unnamed namespace: the toolkit's macro at the end defines wxGetApp() returning it, which
// nothing calls and which would then be an unused function of this file alone.
class KestrumWxApp : public kestrum::ProgramApp {};

wxIMPLEMENT_APP_NO_MAIN(KestrumWxApp);

int main(int argc, char** argv) {
    // The toolkit leaves out, with a warning, an argument it cannot read as text in the locale's
    // encoding (a run's name in Windows-1252 in a UTF-8 locale). It is handed the name as the screen
    // shows it instead; the program opens the name by the bytes the process got
    // (ProgramApp::commandLine).
    std::setlocale(LC_CTYPE, "");   // as the toolkit reads the arguments
    std::vector<std::string> shown;
    shown.reserve(static_cast<std::size_t>(argc));
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && !wxConvLocal.cMB2WC(argv[i])) {
            shown.push_back(platform::displayText(argv[i]));
            args.push_back(shown.back().data());
        } else {
            args.push_back(argv[i]);
        }
    }
    args.push_back(nullptr);
    // With no font installed the toolkit lays texts out at random sizes, and a font file it cannot
    // read measures them 0 high: such files are left out and, with no font left, it gets a blank font
    // of ours, all before it starts. The user is told (here, and in a box once the window stands).
    if (const std::string said = kestrum::useDrawableFonts(); !said.empty()) {
        const std::string line = platform::terminalLine("KestrumVS2020", kestrum::kNoFontCaption, said);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    wxDISABLE_DEBUG_SUPPORT();
    return wxEntry(argc, args.data());
}
