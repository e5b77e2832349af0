// The program KestrumVS2020.
#include "app/ProgramApp.h"

#include <wx/app.h>

// Not in an unnamed namespace: the toolkit's macro at the end defines wxGetApp() returning it, which
// nothing calls and which would then be an unused function of this file alone.
class KestrumWxApp : public kestrum::ProgramApp {};

wxIMPLEMENT_APP(KestrumWxApp);
