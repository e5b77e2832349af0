#include "spectra/LibrarySelection.h"

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "spectra/NIST_LIBRARY_DLL.h"

namespace {

constexpr const char* kNoLibraryText = "You haven't selected a Mass Spectral library\nHence you won't be able to search spectra";

// With the reason a chosen file could not be read, when there is one ("Not a regular file (a FIFO)").
void sayNoLibrary(const std::string& path = {}, const std::string& why = {}) {
    platform::ui().messageBox(why.empty() ? std::string(kNoLibraryText) : std::string(kNoLibraryText) + "\n\n" + path + ": " + why, "No Library",
                              platform::MsgIcon::Warning);
}

std::string sectionOf(int slot) { return "lib" + std::to_string(slot); }

}  // namespace

LibrarySelection::LibrarySelection(All_Libraries& set) : m_set(set) {
    for (int s = 0; s < All_Libraries::kSlots; ++s) m_shown[static_cast<std::size_t>(s)] = m_set.paths[s].str();
    int total = 0;
    for (int s = 0; s < All_Libraries::kSlots; ++s) {
        if (!m_set.slots[s]) continue;
        m_counts[static_cast<std::size_t>(s)] = std::to_string(m_set.slots[s]->entryCount);
        total += m_set.slots[s]->entryCount;
    }
    m_total = std::to_string(total);
}

const char* LibrarySelection::KindText(KindCode code) {
    switch (code) {
        case kKratos: return "Kratos";
        case kChemStation: return "HP";
        case kNistProgram: return "Nist";
        case kNistMain: return "Nist main";
        case kNoLibrary: break;
    }
    return "";
}

std::optional<LibrarySelection::KindCode> LibrarySelection::KindOfPath(const std::string& path, std::string* why) {
    const std::string native = platform::toNativePath(path);
    std::string file = platform::findCaseInsensitive(native).value_or(native);
    // A ChemStation library is its folder; its header.ind tells what it is.
    if (platform::isDirectory(file)) {
        const auto header = platform::findInFolder(file, "header.ind");
        if (!header) {
            if (why) *why = "a folder without header.ind";
            return std::nullopt;
        }
        file = *header;
    }
    const auto kind = All_Libraries::SniffKind(file, why);
    if (!kind) return std::nullopt;
    for (const KindCode code : {kKratos, kChemStation, kNistProgram, kNistMain})
        if (*kind == KindText(code)) return code;
    return kNoLibrary;
}

LibrarySelection::KindCode LibrarySelection::SniffLibrary(int slot) {
    const std::string path = m_set.paths[slot].str();
    if (path.empty()) return kNoLibrary;
    std::string why;
    const auto code = KindOfPath(path, &why);
    if (!code) {
        sayNoLibrary(path, why);
        return kNoLibrary;
    }
    if (*code == kNoLibrary) return kNoLibrary;
    m_set.kindText = KindText(*code);
    if (*code == kChemStation) {
        // The slot names the folder that holds header.ind, whatever dots the path has.
        const std::string native = platform::toNativePath(path);
        if (!platform::isDirectory(platform::findCaseInsensitive(native).value_or(native))) {
            const std::string folder = platform::parentPath(path);
            if (!folder.empty()) m_set.paths[slot] = folder;
        }
    } else if (All_Libraries::IsNistKind(KindText(*code))) {
        m_set.totalEntries = 1;
    }
    const bool refused = All_Libraries::IsNistKind(KindText(*code)) && m_set.HoldsNistLibraryBesides(slot);
    m_set.CreateLibrary(slot);
    // The other kinds say why they did not open; the NIST search engine tells the library, which
    // is said here, or the slot would stay empty in silence.
    if (*code == kNistMain && !refused && !m_set.slots[slot]) {
        const std::string& why = NistAttachRefusal();
        platform::ui().messageBox("The NIST library\n" + path + "\ncould not be opened for searching" + (why.empty() ? "." : ":\n" + why),
                                  "No Library", platform::MsgIcon::Warning);
    }
    return *code;
}

void LibrarySelection::writeSection(int slot, KindCode code) {
    auto& p = platform::profile();
    const std::string section = sectionOf(slot);
    if (code == kNoLibrary) {
        p.write(section, section, "");
        p.write(section, "Whichlibrary", "None");
        p.write(section, "Size", "0");
        return;
    }
    p.write(section, "Whichlibrary", KindText(code));
    p.write(section, section, m_set.paths[slot].view());
    p.write(section, "Size", std::to_string(m_set.totalEntries));
}

int LibrarySelection::ApplySlot(int slot) {
    const KindCode code = SniffLibrary(slot);
    writeSection(slot, code);
    if (code == kNoLibrary) return 1;
    m_shown[static_cast<std::size_t>(slot)] = m_set.paths[slot].str();
    return 0;
}

void LibrarySelection::RefreshEntryCounts() {
    int total = 0;
    for (int s = 0; s < All_Libraries::kSlots; ++s) {
        auto& text = m_counts[static_cast<std::size_t>(s)];
        text.clear();
        if (!m_set.slots[s]) continue;
        text = std::to_string(m_set.slots[s]->entryCount);
        total += m_set.slots[s]->entryCount;
    }
    m_total = std::to_string(total);
    m_set.totalEntries = total;
    m_set.MakeShortNames();
}

void LibrarySelection::dropSlot(int slot) {
    m_set.RemoveLibrary(slot);
    // The hits were numbered over the libraries searched then; with one of them gone none holds.
    m_set.ResetHits();
}

bool LibrarySelection::replaceSlot(int slot, const std::string& path) {
    // A longer path would be cut to its field and name another file.
    if (path.size() >= m_set.paths[slot].capacity()) {
        platform::ui().messageBox("The library path is longer than " + std::to_string(m_set.paths[slot].capacity() - 1) +
                                      " characters:\n" + path,
                                  "No Library", platform::MsgIcon::Warning);
        return false;
    }
    std::string why;
    const auto code = KindOfPath(path, &why);
    if (!code || *code == kNoLibrary) {
        sayNoLibrary(path, why);
        return false;
    }
    // A second NIST library would be refused when it is created: the slot keeps what it holds and
    // the profile never records the refused one, so no status line, browser or next start lists it.
    if (All_Libraries::IsNistKind(KindText(*code)) && m_set.HoldsNistLibraryBesides(slot)) {
        platform::ui().messageBox(std::string(All_Libraries::kOneNistLibrary) + ":\n" + path + "\nstays closed while\n" +
                                      m_set.paths[m_set.nistSlot].str() + "\nis open.",
                                  "Library error", platform::MsgIcon::Warning);
        return false;
    }
    dropSlot(slot);
    m_set.paths[slot] = path;
    if (ApplySlot(slot) != 0) {  // the file changed since it was looked at
        m_set.paths[slot].clear();
        m_shown[static_cast<std::size_t>(slot)].clear();
    }
    RefreshEntryCounts();
    return true;
}

std::string LibrarySelection::NextBrowseFolder(const std::string& chosen) {
    const std::string folder = platform::parentPath(chosen);
    const std::string parent = platform::parentPath(folder);
    return parent.empty() ? folder : parent;
}

bool LibrarySelection::ChooseFile(int slot, const std::string& path) {
    if (!replaceSlot(slot, path)) return false;
    platform::profile().write("Chromatogram", "LastLibDir", NextBrowseFolder(path));
    return true;
}

bool LibrarySelection::BrowseSlot(int slot) {
    platform::FileChoice choice;
    choice.title = "Open";
    choice.defaultExt = "ind";
    // The choice starts in the folder; the process's current folder stays where it is.
    choice.initialDir = platform::profile().getString("Chromatogram", "LastLibDir", "");
    choice.filter =
        "Zozoduz Chemstation (*.ind)|header.ind;HEADER.IND|Kratos NBS (*.l1)|*.l1;*.L1|Nist (nistms.exe)|*.exe;*.EXE|"
        "Nist (NIST$.exe)|*.exe;*.EXE|Nist (mainlib)|NIST.DB;nist.db|Nist (replicate lib)|NIST.DBR;nist.dbr|"
        "Nist (user lib)|USER.DBU;user.dbu|All Files (*.*)|*";
    const auto chosen = platform::ui().chooseFile(choice);
    if (!chosen) return false;
    return ChooseFile(slot, *chosen);
}

void LibrarySelection::EditPath(int slot, const std::string& text) {
    if (text == shownPath(slot)) return;
    if (!text.empty()) {
        replaceSlot(slot, text);
        return;
    }
    dropSlot(slot);
    m_set.paths[slot].clear();
    m_shown[static_cast<std::size_t>(slot)].clear();
    writeSection(slot, kNoLibrary);
    RefreshEntryCounts();
}
