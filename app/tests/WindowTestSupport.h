#pragma once
// Window tests: drive real windows under Xvfb with synthesised events, wait with a bound, and
// save what was checked as a screenshot.
#include <wx/window.h>

#include <functional>
#include <string>

namespace kestrum_test {

/// Dispatches events until `done` holds or `timeoutMs` passes; returns whether it held.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
/// Dispatches every waiting event (and idle processing) without waiting for more.
void pumpPending();
/// Saves what the window shows on the screen as screenshots/<name>.png; returns the path.
std::string screenshot(wxWindow* window, const std::string& name);

}  // namespace kestrum_test
