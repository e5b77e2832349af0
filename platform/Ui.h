#pragma once
// The seam through which domain code talks to the user: message boxes, progress and file
// choice. The program installs dialogs, tools write to stderr, tests script the answers.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class MsgIcon { None, Error, Warning, Question, Information };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

/// A long operation's progress (the modeless progress dialog). The loop calls checkCancel()
/// often: it keeps the window alive and tells whether the user pressed Cancel.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setRange(int low, int high) = 0;
    virtual void setPos(int pos) = 0;
    virtual void setStatus(std::string_view text) = 0;
    /// Dispatches waiting window messages and answers whether Cancel was pressed.
    virtual bool checkCancel() = 0;
};

struct FileChoice {
    bool save = false;
    std::string title;
    std::string filter;          // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
    std::string initialDir;
    std::string initialName;
    std::string defaultExt;
    int filterIndex = 0;         // the kind of file the dialog shows first, an index into filter's kinds
    /// A save whose file is not always replaced (a spectrum added to a JCAMP-DX file's spectra) says
    /// what will happen: the question asked about an existing file the user chose, instead of the
    /// toolkit's own "overwrite" one. Empty: the toolkit's dialog asks before replacing.
    std::function<std::string(const std::string& path)> existingFileQuestion;
};

/// The question asked before a save replaces an existing file: "<name> already exists. Do you want
/// to replace it?"
std::string replaceQuestion(const std::string& path);

/// The name a save dialog shows for `choice.initialName`: a proposal without an extension that the
/// filters list ("Listing") shows the extension of the kind the dialog opens on ("Listing.txt"). We
/// add it rather than the toolkit, so that a name left as it was is still known as the proposal and
/// follows the kind picked (savedPath).
std::string proposedName(const FileChoice& choice);

/// The file a save dialog's answer names, its extension settled as the user chose it: the proposed
/// name left as it was (as proposedName shows it) takes the extension of the filter the user picked
/// (`filterIndex` into `choice.filter`), in place of the proposal's own when that is one the filters
/// list; a name without an extension takes the picked filter's, or `choice.defaultExt` under "*.*".
/// A name the user typed with an extension stays as typed, also when it was typed over the proposal's
/// name and the proposal's extension still follows it ("ion106.csv.txt" is "ion106.csv").
std::string savedPath(const FileChoice& choice, std::string path, int filterIndex);

/// What the toolkit's save dialog answered.
struct SaveDialogReply {
    std::string path;      // the file the dialog confirmed: it asked before replacing this one, unless
                           // the choice asks its own question (existingFileQuestion)
    int filterIndex = 0;   // the kind of file picked
};
/// Shows a save dialog for a choice; nullopt when the user cancelled.
using SaveDialog = std::function<std::optional<SaveDialogReply>(const FileChoice&)>;

/// Shows `choice` through `show` (its name as proposedName gives it, on the kind that lists the
/// proposal's extension when the caller's kind does not) until the file to write is
/// settled: the answer as savedPath turns it. The toolkit asked only about the path it confirmed, so
/// when the kind picked turned the answer into another path that names an existing file, the user is
/// asked through ui() whether to replace it: Yes writes it, No shows the dialog again on that name
/// and kind. With `choice.existingFileQuestion` the toolkit asked nothing, and every existing file
/// chosen gets that question instead. Nullopt when the user cancelled.
std::optional<std::string> confirmedSavePath(FileChoice choice, const SaveDialog& show);

class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    virtual MsgAnswer messageBox(std::string_view text, std::string_view caption, MsgIcon icon = MsgIcon::None,
                                 MsgButtons buttons = MsgButtons::Ok) = 0;
    /// A message that asks nothing and may wait to be read: said where it never takes the keys a
    /// user is typing (a setting written at each keystroke of a dialog's field), so after the dialog
    /// or progress in front closes. Said at once as a message box unless the seam can hold it.
    virtual void notice(std::string_view text, std::string_view caption, MsgIcon icon = MsgIcon::None) {
        messageBox(text, caption, icon, MsgButtons::Ok);
    }
    virtual std::unique_ptr<Progress> beginProgress(std::string_view caption) = 0;
    /// The chosen path, or nullopt when the user cancelled.
    virtual std::optional<std::string> chooseFile(const FileChoice& choice) = 0;
    /// Shows a finished text report in a viewer (launchReportViewer unless a form has its own);
    /// false when no viewer could be started.
    virtual bool showReport(std::string_view path);
    /// The main window's id in the window system (an X11 window id), handed to outside programs
    /// that post to it; 0 when there is no main window.
    virtual std::uint64_t mainWindowId() const { return 0; }
};

/// Starts the report viewer on `path` without waiting for it: the command in setting
/// "Batch"/"ReportViewer" (a program and its arguments; the path is added as the last one),
/// else the desktop's handler, xdg-open. The path is one argument, never read by a shell.
/// False when the program cannot be found or started.
bool launchReportViewer(std::string_view path);
/// The argument list launchReportViewer runs for `path`.
std::vector<std::string> reportViewerCommand(std::string_view path);
/// Why launchReportViewer cannot start a viewer for `path` ("xdg-open was not found"); empty when
/// the viewer's program is there.
std::string reportViewerProblem(std::string_view path);
/// Why a viewer that ended with `status` (its exit status; a negative one is the signal that ended
/// it) showed nothing: "xdg-open found no program for it", "view ended with status 3"; empty for 0.
std::string reportViewerFailure(std::string_view viewer, int status);
/// `path` in full, as the current folder makes it now.
std::string reportFullPath(std::string_view path);
/// What is said of a report written that no viewer shows: where it is, in full, and `why`.
std::string reportNotShownText(std::string_view path, std::string_view why);

/// The process-wide seam; a StderrUi until the program installs its own.
UserInteraction& ui();
/// Installs `u` and returns the previous one.
std::unique_ptr<UserInteraction> setUi(std::unique_ptr<UserInteraction> u);

/// The caption of the program's own messages: it says who speaks, which a tool says with its own name.
inline constexpr std::string_view kProgramCaption = "KestrumVS2020";

/// A message as a line on a terminal, UTF-8 whatever bytes it quotes: "readbench: Cannot open x.ms",
/// the caption kept between them when it says more than who speaks ("readbench: File error: ...").
std::string terminalLine(std::string_view program, std::string_view caption, std::string_view text);

/// Prints messages to stderr, each under the running program's name, and answers with the first
/// button (tools, the benchmark).
class StderrUi : public UserInteraction {
public:
    MsgAnswer messageBox(std::string_view text, std::string_view caption, MsgIcon icon,
                         MsgButtons buttons) override;
    std::unique_ptr<Progress> beginProgress(std::string_view caption) override;
    std::optional<std::string> chooseFile(const FileChoice& choice) override;
    /// Names the report on stderr.
    bool showReport(std::string_view path) override;
};

/// The first button's answer: Ok, Yes, Retry or Abort.
MsgAnswer defaultAnswer(MsgButtons buttons);

/// Records everything shown and answers from a script (tests).
class RecordingUi : public UserInteraction {
public:
    struct Message {
        std::string text;
        std::string caption;
        MsgIcon icon;
        MsgButtons buttons;
    };
    MsgAnswer messageBox(std::string_view text, std::string_view caption, MsgIcon icon,
                         MsgButtons buttons) override;
    std::unique_ptr<Progress> beginProgress(std::string_view caption) override;
    std::optional<std::string> chooseFile(const FileChoice& choice) override;
    /// Records the report; answers !reportViewerFails.
    bool showReport(std::string_view path) override;
    std::uint64_t mainWindowId() const override { return windowId; }

    /// Answers given to the next message boxes, in order; then the first button.
    std::deque<MsgAnswer> answers;
    /// Paths given to the next file choices, in order; then nullopt (cancelled).
    std::deque<std::optional<std::string>> files;
    /// checkCancel() answers true from its n-th call on (1-based) within each progress; 0 never.
    int cancelAfterChecks = 0;
    /// showReport answers false (the viewer could not be started).
    bool reportViewerFails = false;
    /// The main window's id mainWindowId() answers.
    std::uint64_t windowId = 0;

    std::vector<Message> messages;
    std::vector<FileChoice> fileChoices;
    std::vector<std::string> progressCaptions;
    std::vector<int> progressPositions;
    std::vector<std::string> progressStatus;
    std::vector<std::string> reports;

    bool sawMessageContaining(std::string_view part) const;
};

/// A seam laid over another, the one it replaced (`previous`, owned while it is installed): all it
/// does not take itself goes on to that one.
class ForwardingUi : public UserInteraction {
public:
    MsgAnswer messageBox(std::string_view text, std::string_view caption, MsgIcon icon, MsgButtons buttons) override {
        return previous->messageBox(text, caption, icon, buttons);
    }
    void notice(std::string_view text, std::string_view caption, MsgIcon icon) override {
        previous->notice(text, caption, icon);
    }
    std::unique_ptr<Progress> beginProgress(std::string_view caption) override { return previous->beginProgress(caption); }
    std::optional<std::string> chooseFile(const FileChoice& choice) override { return previous->chooseFile(choice); }
    bool showReport(std::string_view path) override { return previous->showReport(path); }
    std::uint64_t mainWindowId() const override { return previous->mainWindowId(); }

    std::unique_ptr<UserInteraction> previous;
};

/// A message said while a ScopedHeldMessages was installed.
struct HeldMessage {
    std::string text;
    std::string caption;
    MsgIcon icon = MsgIcon::None;
};

/// Holds back the messages said while it lives (each answered with its first button), so the
/// caller can show them later, amended, or not again; progress, file choices and reports go to
/// the seam it replaced, which it puts back when it goes.
class ScopedHeldMessages {
public:
    ScopedHeldMessages();
    ~ScopedHeldMessages();
    ScopedHeldMessages(const ScopedHeldMessages&) = delete;
    ScopedHeldMessages& operator=(const ScopedHeldMessages&) = delete;
    const std::vector<HeldMessage>& messages() const { return m_messages; }

private:
    class Holder;
    std::vector<HeldMessage> m_messages;
    Holder* m_holder = nullptr;   // owned by the seam while installed
};

/// Installs a RecordingUi for a test's lifetime and restores the previous seam after.
class ScopedRecordingUi {
public:
    ScopedRecordingUi();
    ~ScopedRecordingUi();
    RecordingUi& get() { return *m_ui; }
    RecordingUi* operator->() { return m_ui; }
    ScopedRecordingUi(const ScopedRecordingUi&) = delete;
    ScopedRecordingUi& operator=(const ScopedRecordingUi&) = delete;
private:
    RecordingUi* m_ui;
    std::unique_ptr<UserInteraction> m_previous;
};

}  // namespace platform
