#pragma once
// The main window's Tools commands: the molecular-weight and elemental-composition calculators, the
// common-ions table and the element table.
class CMainFrame;

namespace kestrum {

void registerToolsCommands(CMainFrame& frame);

}  // namespace kestrum
