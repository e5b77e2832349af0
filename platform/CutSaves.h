#pragma once
// Saves over a file in place that were cut short (a kill, a power cut), finished later. Such a save
// (FileReplacement, platform/FileReplace.h) is recorded beside the file before the file is touched
// (`name` + ".save" + pid + "-" + n, naming the copies it keeps there and how far it went) and,
// where the program keeps one, in a list of saves under way: one cut short is finished by the next
// save of that file or the next start of the program, whichever comes first.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A save over a file in place that was cut short (its process ended midway), as it was finished.
struct CutSave {
    enum class Outcome {
        NewText,       // the file holds the new text, whole beside it, written over it again
        OldText,       // the file holds its old text (the save had not written it, or its old text went back)
        LeftAlone,     // the file was replaced or removed since: left as it is
        Mixed,         // neither text was whole beside it (removed by hand): the file may hold parts of both
        NotFinished,   // it could not be finished now (`error`): everything is left for a later try
    };
    std::string path;                // the file
    Outcome outcome = Outcome::OldText;
    std::string error;               // NotFinished: why; else what of its copies could not be removed, "" when all went
    std::vector<std::string> kept;   // NotFinished: what the save left beside the file
};

/// Finishes the saves over `path` in place (the file its links name) that were cut short: each found
/// by its record beside the file whose process no longer runs (one of an earlier boot or another
/// machine is told by its lock alone) and that no process holds locked. The file is put whole again
/// with the new text where that is whole beside it, else with its old text, then the copies and the
/// record are removed. A file replaced or removed since is left as it is.
std::vector<CutSave> finishSavesCutShort(const std::string& path);

/// Where saves over a file in place are listed while they are under way (one small file each, naming
/// the file), so that the next start of the program finds those cut short wherever the file is. ""
/// (the default): not listed, and only the next save of a file finishes what a cut one left there.
void listSavesUnderWayIn(std::string folder);
std::string savesUnderWayFolder();
/// Finishes the saves the list names that were cut short (see above); an entry whose file is out of
/// reach (its folder cannot be read) or that cannot be finished now stays for the next start.
std::vector<CutSave> finishSavesCutShort();

/// The caption and the text that say which files saves cut short were finished for, each named.
inline constexpr std::string_view kCutSavesCaption = "Save cut short";
std::string cutSavesText(const std::vector<CutSave>& finished);
/// Why a save cut short cannot be finished now, naming what it kept.
std::string cutSaveReason(const CutSave& cut);

/// Test seam: while alive, saves under way are listed in `folder` ("": not listed).
class ScopedSavesUnderWayIn {
public:
    explicit ScopedSavesUnderWayIn(std::string folder);
    ~ScopedSavesUnderWayIn();
    ScopedSavesUnderWayIn(const ScopedSavesUnderWayIn&) = delete;
    ScopedSavesUnderWayIn& operator=(const ScopedSavesUnderWayIn&) = delete;

private:
    std::string m_previous;
};

}  // namespace platform
