// The program KestrumVS2020.
#include "app/KestrumApp.h"
#include "app/WxUi.h"

#include "platform/Profile.h"
#include "platform/Ui.h"

#include <wx/app.h>

#include <clocale>
#include <memory>

namespace {

class KestrumWxApp : public wxApp {
public:
    bool OnInit() override {
        SetAppName("KestrumVS2020");
        SetVendorName("Kestrum");
        // Numbers in files and settings are always read and written the C way.
        std::setlocale(LC_NUMERIC, "C");
        // The dialogs first: a settings file that has to be set aside says so in one.
        platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
        platform::setProfile(std::make_unique<platform::IniProfile>(platform::defaultProfilePath()));
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) args.push_back(argv[i].utf8_string());
        m_app = std::make_unique<CKestrumVS2011App>();
        return m_app->InitInstance(args);
    }
    int OnExit() override {
        const int code = m_app ? m_app->ExitInstance() : 0;
        m_app.reset();
        return code;
    }

private:
    std::unique_ptr<CKestrumVS2011App> m_app;
};

}  // namespace

wxIMPLEMENT_APP(KestrumWxApp);
