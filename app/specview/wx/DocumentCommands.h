#pragma once
// The chromatogram document's commands, reached from each of its windows after the window's own
// view: Header, the spectrum steps and the library-hit steps, Spectrum Options, the mass listing,
// the common ions, New Spectrum Window, the library entry's header and the library window's close.
namespace kestrum {

class ChromViewDocument;
class CommandTable;

/// Lists the document's commands in `table` (the document asks once, at its first command).
void listDocumentCommands(ChromViewDocument& doc, CommandTable& table);

}  // namespace kestrum
