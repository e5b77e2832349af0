#pragma once
// What the library selection dialog does to the library set, without the window: each slot's path
// as the dialog shows it, the kind a chosen file is recognised as, the slot's profile section, the
// entry counts and the folder the next Browse starts in. Every change takes effect at once.
#include <array>
#include <optional>
#include <string>

#include "spectra/All_Libraries.h"

class LibrarySelection {
public:
    /// Kind codes of a recognised file (0: not a library).
    enum KindCode { kNoLibrary = 0, kKratos = 1, kChemStation = 2, kNistProgram = 3, kNistMain = 4 };

    /// Shows the set's six paths and its entry counts.
    explicit LibrarySelection(All_Libraries& set);

    /// The kind of the library file at `path` (a ChemStation folder is taken through its header.ind);
    /// nullopt when it cannot be read, with the reason in `why` when given.
    static std::optional<KindCode> KindOfPath(const std::string& path, std::string* why = nullptr);
    /// The kind text a code stands for ("" for kNoLibrary).
    static const char* KindText(KindCode code);

    /// Recognises paths[slot], sets the set's kind text, does the kind's extra step (a ChemStation
    /// slot keeps the folder holding header.ind, a NIST kind sets totalEntries to 1) and creates the
    /// library. The code, whether or not the library then opened; "No Library" when the file cannot
    /// be read.
    KindCode SniffLibrary(int slot);
    /// SniffLibrary, then the slot's profile section; 0 for a recognised file, 1 otherwise.
    int ApplySlot(int slot);
    /// Counts per slot and their total; the set's totalEntries and short names follow.
    void RefreshEntryCounts();

    /// A file chosen with Browse: the slot takes it, and "LastLibDir" its parent folder. False, with
    /// the slot as it was, when the file is no library.
    bool ChooseFile(int slot, const std::string& path);
    /// The Browse button: a file choice starting in "LastLibDir", then ChooseFile.
    bool BrowseSlot(int slot);
    /// A path edit left with `text`: the same path does nothing, an empty one empties the slot,
    /// another one replaces the slot's library when it names one.
    void EditPath(int slot, const std::string& text);

    /// The path edit's text of a slot: what the slot holds.
    const std::string& shownPath(int slot) const { return m_shown[static_cast<std::size_t>(slot)]; }
    /// The count text of a slot ("" for an empty slot) and the total text.
    const std::string& countText(int slot) const { return m_counts[static_cast<std::size_t>(slot)]; }
    const std::string& totalText() const { return m_total; }

    /// "LastLibDir" for a chosen file: the parent of its folder, else that folder.
    static std::string NextBrowseFolder(const std::string& chosen);

private:
    /// Takes `path` into the slot when it names a library; false (after saying why) otherwise.
    bool replaceSlot(int slot, const std::string& path);
    /// The slot's library goes, and with it the hits of the last search.
    void dropSlot(int slot);
    void writeSection(int slot, KindCode code);

    All_Libraries& m_set;
    std::array<std::string, All_Libraries::kSlots> m_shown;
    std::array<std::string, All_Libraries::kSlots> m_counts;
    std::string m_total;
};
