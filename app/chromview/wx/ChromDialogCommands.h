#pragma once
// The chromatogram view's dialogs for how it looks and what it says: TIC Options (ribbon, the
// toolbar's "TIC" button, a right click above the plot) and the note dialog for a new note and for
// a note's right click. (Header is the document's: its spectrum windows ask for it too.)
#include <string>

#include "app/chromview/ChromViewCore.h"

class wxWindow;

namespace kestrum {

class CKestrum32View;

class CommandTable;

/// Lists TIC Options among the view's commands.
void listChromDialogCommands(CKestrum32View& view, CommandTable& table);

/// TIC Options; after OK the display settings and fonts are reloaded, the view lays itself out
/// again, the current trace's integration relabels its peaks and the view repaints.
void showTicOptions(CKestrum32View& view);
/// The note dialog for a new note, offering the run's lines; its text, or "" when nothing is to be
/// placed (Cancel, "Delete Text" or an empty text). OK has written the settings the note starts from.
std::string askNewNoteText(wxWindow* parent, const MS_FILE* reader);

}  // namespace kestrum
