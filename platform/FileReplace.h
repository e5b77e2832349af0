#pragma once
// Files replaced whole: the new content is written to a temporary file in the same folder, which
// is then renamed over the old one, so a save that fails midway leaves the old file as it was.
// A symbolic link is followed: the file it names is replaced (a dangling link gets the file it
// names) and the link stays. A replaced file keeps its permissions, owner and group; a new one gets
// the usual 0666 less the umask. Where the rename cannot keep them (another user's file in a group
// folder, only the administrator may give a file away) or the file has other hard links, the new
// content, once whole beside it, is written over the file itself, its old content kept aside until
// that write has succeeded and put back should it fail.
// Such a save is recorded before the file is touched, so that one cut short there (a kill, a power
// cut) is finished by the next save of that file or the next start of the program, whichever comes
// first (platform/CutSaves.h). The copies kept beside another user's file give that file's owner
// and group the access the file gives them.
// The temporary file is named `name` + ".tmp" + pid + "-" + n, the copy of the old content `name` +
// ".old" + pid + "-" + n, the name cut between characters where the whole would be longer than the
// folder's names may be.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileStamp.h"

namespace platform {

/// Why a replacement failed, naming the file (never its temporary) and the system's reason.
class FileReplaceError : public std::runtime_error {
public:
    enum class Step {
        Create,    // no file could be made beside the target: "cannot create a file in /x for run.txt: ..."
        Write,     // the content did not reach the disk: "cannot write /x/run.txt: No space left on device"
        Replace,   // what is there may not be replaced: "cannot replace /x/run.txt: Is a directory"
        // An earlier save of it was cut short and cannot be finished here: nothing is written over
        // it, lest that save's text come back over this one. "cannot write /x/run.txt: an earlier ..."
        Unfinished,
    };
    /// `target`: the file `path` names when it is a link ("" when it is no link).
    FileReplaceError(Step step, std::string path, std::string reason, int code, std::string target = {});
    Step step() const { return m_step; }
    /// The file as the caller named it.
    const std::string& path() const { return m_path; }
    /// The file written: `path` itself, or the file its links name.
    const std::string& target() const { return m_target; }
    /// The system's reason ("Permission denied", "Not a regular file (a FIFO)").
    const std::string& reason() const { return m_reason; }
    /// The errno behind the reason; 0 when the reason is not the system's error.
    int code() const { return m_code; }

private:
    Step m_step;
    std::string m_path;
    std::string m_target;
    std::string m_reason;
    int m_code;
};

/// Makes `bytes` the content of `path` (created when missing). A failure throws FileReplaceError
/// with the step, the file and the system's reason; the old file is then untouched and no temporary
/// file is left behind. What is in the place of the file must be one that the caller may write: a
/// folder, a FIFO, a device, a link loop or a file without write permission is never replaced.
void replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes);
void replaceFileContents(const std::string& path, std::span<const char> bytes);

/// The name of the account `uid` ("colleague"); nullopt where the system knows none (removed).
std::optional<std::string> accountName(unsigned uid);
/// The account `uid` as messages name it: "user colleague", or "user 4321" where the system knows none.
std::string userNamed(unsigned uid);
/// Whether the owner, group and mode of `st` give the account `uid` all of `access` (R_OK, W_OK,
/// X_OK), access lists aside: the administrator may do anything. The groups are this process's own
/// for its own user, else those the system lists for the account.
bool accountMay(unsigned uid, const struct stat& st, int access);

/// The file that a write to `path` reaches: `path` with its symbolic links followed, one after
/// another, to the file the last one names (whether or not that exists). Throws FileReplaceError
/// (Step::Replace, "Too many levels of symbolic links") for a loop.
std::string followedLinks(const std::string& path);

/// A replacement of `path` written in pieces, for content too large to hold at once: the pieces go
/// to a temporary file beside the file `path` names, which commit() renames over it (or writes over
/// it, see above). Until then that file is as it was; destroyed without a commit (a failure, an
/// exception), the temporary file is removed. Failures throw FileReplaceError as replaceFileContents
/// does; the constructor throws for a target that may not be replaced before anything is written.
/// It first finishes the saves of that file that were cut short while they wrote over it
/// (finishSavesCutShort, platform/CutSaves.h), saying through ui() which it put whole again, and
/// throws Step::Unfinished without writing anything when one cannot be finished here (its text
/// would later be written over this one's); copies of a finished one that cannot be removed keep
/// no save from the file. Then it removes the temporaries that earlier replacements of that file left
/// when they were killed (removeAbandonedTemporaries).
class FileReplacement {
public:
    /// Creates the temporary file.
    explicit FileReplacement(std::string path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(std::string_view bytes);
    /// Puts the content on disk and renames it over `path`, or writes it over the file in place.
    /// A file written in place whose old content cannot be read to keep it aside meanwhile is left
    /// as it is (Step::Replace, saying so). One whose write fails midway gets its old content back;
    /// where even that fails, the copy of the old content stays beside it with the save's record,
    /// the message naming it, and goes back at the next save of it or start of the program.
    void commit();
    /// How commitExchanging put the new content under the name.
    enum class Put {
        Exchanged,   // in one step with the file there, which is now at displaced()
        Made,        // no file was there, and none was put there meanwhile
        Replaced,    // as commit() does: the file system exchanges no files (a network file system),
                     // or the file was written over in place
        Changed,     // nothing was put there: the file there is no longer the one `expected` stamps
    };
    /// As commit(), but the file it replaces is kept for the caller to look at, so that a writer
    /// whose lock keeps no other program off learns what another wrote meanwhile: where the file
    /// system can, the new file and the one there change names in one step, the one displaced left
    /// at displaced() until this object goes; with no file there, the new one takes the name only
    /// while none is put there meanwhile. Nothing is put there when the file there, just before, is
    /// no longer the one `expected` stamps (not present: none).
    Put commitExchanging(const FileStamp& expected);
    /// Where the file displaced by commitExchanging is; "" when none was.
    const std::string& displaced() const { return m_displaced; }
    /// The new content's file as it stands under the name once committed.
    const FileStamp& committed() const { return m_committed; }

private:
    Put put(const FileStamp* expected);
    Put exchangeOrMake();
    void flush();
    void writeInPlace();
    std::string m_path;       // as the caller named it, for the messages
    std::string m_target;     // the file it names, its links followed
    std::string m_tempPath;
    int m_fd = -1;
    std::string m_pending;    // written in large blocks rather than a system call a piece
    bool m_replacing = false; // the target exists: its permissions and owner go to the new file
    std::string m_displaced;  // removed with this object
    FileStamp m_committed;
};

/// A temporary file that a replacement left beside its file when its process ended before the
/// commit (the process was killed), and what became of it.
struct AbandonedTemporary {
    std::string path;
    int pid = 0;          // of the process that wrote it, which no longer runs
    std::string error;    // why it could not be removed; empty when it was
};

/// Removes the temporary files that replacements of `path` left beside it (beside the file it names,
/// when it is a link) when their process was killed: regular files named exactly as FileReplacement
/// names them (`path` + ".tmp" + pid + "-" + n, numbers written without a sign or a leading zero, a
/// name too long cut as it cuts it) whose process no longer runs, that no process holds locked and
/// that no record of a save over the file in place names (finishSavesCutShort finishes those). A
/// file whose process runs is left: a replacement under way, or one whose number another process
/// has taken since; so is one still locked (a replacement under way on another machine) or that
/// cannot be opened to tell. Returns what it found, removed or not.
std::vector<AbandonedTemporary> removeAbandonedTemporaries(const std::string& path);

/// A replacement of a file under way in another process: its temporary file beside the file.
struct SaveUnderWay {
    std::string temporary;
    int pid = 0;   // of the process that writes it
};
/// The replacements of `path` (of the file it names) that other processes have under way now: the
/// temporaries removeAbandonedTemporaries leaves as in use. A writer whose lock keeps none of them
/// off, that finds one once its own file took the name, knows that save may yet put its file there,
/// made from the file before.
std::vector<SaveUnderWay> savesUnderWay(const std::string& path);
/// Whether `save` is still under way: its temporary is there, and its process runs or holds it
/// locked. Gone, it was put in place (or given up); left by a process that ended, it was abandoned.
bool stillUnderWay(const SaveUnderWay& save);

/// Test seam: while alive, `hook` runs with the temporary file's path once that file is complete
/// and before the rename, on this thread; a hook that throws aborts the save as a failed write does.
class ScopedBeforeReplace {
public:
    explicit ScopedBeforeReplace(std::function<void(const std::string& tempPath)> hook);
    ~ScopedBeforeReplace();
    ScopedBeforeReplace(const ScopedBeforeReplace&) = delete;
    ScopedBeforeReplace& operator=(const ScopedBeforeReplace&) = delete;

private:
    std::function<void(const std::string&)> m_previous;
};

/// Test seam: while alive, `hook` runs on this thread before each block that a replacement writes
/// over a file in place, with the bytes of the new content written so far; a hook that throws fails
/// that write midway.
class ScopedWritingInPlace {
public:
    explicit ScopedWritingInPlace(std::function<void(std::uint64_t written)> hook);
    ~ScopedWritingInPlace();
    ScopedWritingInPlace(const ScopedWritingInPlace&) = delete;
    ScopedWritingInPlace& operator=(const ScopedWritingInPlace&) = delete;

private:
    std::function<void(std::uint64_t)> m_previous;
};

/// Test seam: while alive, commitExchanging renames as commit() does, in every thread, as on a file
/// system that exchanges no files (sshfs, NFS).
class ScopedNoExchange {
public:
    ScopedNoExchange();
    ~ScopedNoExchange();
    ScopedNoExchange(const ScopedNoExchange&) = delete;
    ScopedNoExchange& operator=(const ScopedNoExchange&) = delete;

private:
    bool m_previous;
};

/// The steps of a write over a file in place, for ScopedInPlaceStep.
enum class InPlaceStep {
    NewTextBeside,    // the new text is whole beside the file and the save recorded
    KeepingOldText,   // before each block of the old text copied aside (bytes: copied so far)
    OldTextKept,      // the old text is whole beside the file
    WritingOver,      // before each block written over the file (bytes: written so far)
    Written,          // the file holds the new text; what was kept beside it is still there
};

/// Test seam: while alive, `hook` runs on this thread at each step of a write over a file in place;
/// a hook that throws fails the save there, one that kills the process cuts it short there.
class ScopedInPlaceStep {
public:
    explicit ScopedInPlaceStep(std::function<void(InPlaceStep step, std::uint64_t bytes)> hook);
    ~ScopedInPlaceStep();
    ScopedInPlaceStep(const ScopedInPlaceStep&) = delete;
    ScopedInPlaceStep& operator=(const ScopedInPlaceStep&) = delete;

private:
    std::function<void(InPlaceStep, std::uint64_t)> m_previous;
};

}  // namespace platform
