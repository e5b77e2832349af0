#pragma once
// Saves over a file in place that were cut short (a kill, a power cut), finished later. Such a save
// (FileReplacement, platform/FileReplace.h) is recorded beside the file before the file is touched
// (`name` + ".save" + pid + "-" + n, naming the copies it keeps there and how far it went) and,
// where the program keeps one, in a list of saves under way: one cut short is finished by the next
// save of that file or the next start of the program, whichever comes first.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A save over a file in place that was cut short (its process ended midway), as it was finished.
struct CutSave {
    enum class Outcome {
        NewText,       // the file holds the new text, whole beside it, written over it again
        OldText,       // the file holds its old text again, which went back over what the save wrote
        Untouched,     // the save ended before it wrote over the file, which keeps its old text as it was
        FinishedBefore,// put whole by an earlier finish, which could not remove all it kept
        LeftAlone,     // the file was replaced or removed since: left as it is
        ChangedSince,  // the file holds more than the save could have left (an edit since): left as it is
        Mixed,         // neither text was whole beside it (removed by hand): the file may hold parts of both
        NotFinished,   // it could not be finished now (`error`): the file is left for a later try
    };
    /// A file the save kept beside the file and what it holds.
    struct Copy {
        enum class Holds { NewText, PartOfNewText, OldText, PartOfOldText, Record };
        std::string path;
        Holds holds = Holds::Record;
    };
    std::string path;                // the file
    Outcome outcome = Outcome::OldText;
    // NotFinished: why; else why what the save kept could not all be removed ("" when all went).
    std::string error;
    std::vector<Copy> kept;          // what the save left beside the file, when anything stays
    // Who can finish it (NotFinished) or remove what stays: "user lee (whose they are), the
    // folder's owner (user ana) or an administrator".
    std::string who;
    // LeftAlone with what the save kept staying: the names the file it wrote over had when it began
    // (0: not known), any of which may still hold what it left, moved or not; those found in its
    // folder.
    std::uint64_t names = 0;
    std::vector<std::string> stillNamed {};
};

/// Finishes the saves over `path` in place (the file its links name) that were cut short: each found
/// by its record beside the file whose process no longer runs (one of an earlier boot or another
/// machine is told by its lock alone) and that no process holds locked. The file is put whole again
/// with the new text where that is whole beside it, else with its old text, by whoever may write the
/// file and read that copy, and the record marked so before the copies and the record are removed.
/// What cannot be removed (a folder with the sticky bit, one made read-only) stays, said with who
/// can remove it, and keeps no save from the file: a record marked finished never writes its text
/// again, and one this process said stays unsaid. Only a file that holds what the save could have
/// left is written (the new text's beginning over the old text, or one of the two whole); one
/// changed since (ChangedSince) is left as it is for good, its copies kept until removed by hand.
/// A file replaced, moved or removed since is left as it is, and so are its copies, said, wherever
/// the save wrote over the file: a file not found under its name may be anywhere (moved to another
/// folder, under another of its names) still holding what the save left. They go only where the
/// save never wrote over the file, or a finish put it whole. Left for a later try (NotFinished) only where the file cannot be put whole here: it
/// may not be written or read, the whole copy may not be read, or the record can be neither marked
/// nor removed.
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
/// Why a save cut short cannot be finished now, naming what it kept, what each holds, and who can
/// finish it.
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
