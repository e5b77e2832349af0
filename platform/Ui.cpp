/*
 * Keeps one process-wide object that takes messages, progress, file choices and reports, with
 * variants that write to stderr, record for a script or hold messages back. ui() reads the shared
 * slot and setUi swaps its content, handing the old object to the caller; the scoped classes use
 * this to install themselves and later restore what they replaced. The other half settles where a
 * save goes: confirmedSavePath chooses the kind, proposes a name, shows the dialog, corrects the
 * answer through savedPath and asks about an existing file when the dialog has not.
 */
#include "platform/Ui.h"

#include "platform/DisplayText.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace platform {

namespace {
// The local static is built on first use, so a caller running before main still finds a working
// object.
std::unique_ptr<UserInteraction>& slot() {
    static std::unique_ptr<UserInteraction> u = std::make_unique<StderrUi>();
    return u;
}

class NullProgress : public Progress {
public:
    void setRange(int, int) override {}
    void setPos(int) override {}
    void setStatus(std::string_view) override {}
    bool checkCancel() override { return false; }
};

// Writes into the RecordingUi that made it, which must outlive it. Positions and status texts of
// successive progresses run together in the owner's lists, but the count of checks starts afresh
// in each.
class RecordingProgress : public Progress {
public:
    explicit RecordingProgress(RecordingUi& owner) : m_owner(owner) {}
    void setRange(int, int) override {}
    void setPos(int pos) override { m_owner.progressPositions.push_back(pos); }
    void setStatus(std::string_view text) override { m_owner.progressStatus.emplace_back(text); }
    bool checkCancel() override {
        ++m_checks;
        return m_owner.cancelAfterChecks > 0 && m_checks >= m_owner.cancelAfterChecks;
    }
private:
    RecordingUi& m_owner;
    int m_checks = 0;
};
}  // namespace

UserInteraction& ui() { return *slot(); }

std::unique_ptr<UserInteraction> setUi(std::unique_ptr<UserInteraction> u) {
    auto old = std::move(slot());
    // A null `u` becomes a StderrUi, because ui() dereferences the slot unchecked.
    slot() = u ? std::move(u) : std::make_unique<StderrUi>();
    return old;
}

MsgAnswer defaultAnswer(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
        case MsgButtons::RetryCancel: return MsgAnswer::Retry;
        case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
        default: return MsgAnswer::Ok;
    }
}

std::string terminalLine(std::string_view program, std::string_view caption, std::string_view text) {
    // A message may quote a file's bytes: the terminal gets them as readable UTF-8 too.
    std::string line = displayText(program) + ": ";
    // The captions are compared as given, before displayText may change their bytes.
    if (!caption.empty() && caption != kProgramCaption && caption != program) line += displayText(caption) + ": ";
    return line + displayText(text) + "\n";
}

MsgAnswer StderrUi::messageBox(std::string_view text, std::string_view caption, MsgIcon, MsgButtons buttons) {
    const std::string line = terminalLine(program_invocation_short_name, caption, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return defaultAnswer(buttons);
}

std::unique_ptr<Progress> StderrUi::beginProgress(std::string_view) { return std::make_unique<NullProgress>(); }
std::optional<std::string> StderrUi::chooseFile(const FileChoice&) { return std::nullopt; }

namespace {

// The extensions each filter of "Text files (*.txt)|*.txt|JcampDX|*.dx;*.jdx|All (*.*)|*.*" names,
// filter by filter ("*.*" names none).
std::vector<std::vector<std::string>> filterExtensions(std::string_view filter) {
    std::vector<std::string_view> fields;
    // `<=` lets a closing empty field through: "a|" yields "a" and "". At the last field `bar` is
    // the size, so `at` passes it and the loop ends.
    for (std::size_t at = 0; at <= filter.size();) {
        const std::size_t bar = std::min(filter.find('|', at), filter.size());
        fields.push_back(filter.substr(at, bar - at));
        at = bar + 1;
    }
    std::vector<std::vector<std::string>> out;
    // Labels stand at even places and patterns at odd ones. A kind without usable extensions still
    // adds an empty list, so that positions here match the dialog's filter index:
    // "Text|*.txt|All|*.*" gives {txt}, {}.
    for (std::size_t i = 1; i < fields.size(); i += 2) {
        std::vector<std::string> exts;
        for (std::size_t at = 0; at <= fields[i].size();) {
            const std::size_t semi = std::min(fields[i].find(';', at), fields[i].size());
            const std::string_view pattern = fields[i].substr(at, semi - at);
            // Searching from 2 skips the leading star: "*.txt" passes, while "*.*" and "*.t?t" are
            // left out.
            if (pattern.size() > 2 && pattern.substr(0, 2) == "*." && pattern.find_first_of("*?", 2) == std::string_view::npos)
                exts.emplace_back(pattern.substr(2));
            at = semi + 1;
        }
        out.push_back(std::move(exts));
    }
    return out;
}

// The extensions of the kind at `index` (none for "*.*" or an index out of range).
const std::vector<std::string>& kindExtensions(const std::vector<std::vector<std::string>>& filters, int index) {
    // Static because a reference to it is returned. Otherwise the result refers into `filters`,
    // which callers therefore keep in a local variable.
    static const std::vector<std::string> none;
    const auto at = static_cast<std::size_t>(index);
    return index >= 0 && at < filters.size() ? filters[at] : none;
}

bool hasListedExtension(std::string_view name, const std::vector<std::vector<std::string>>& filters) {
    for (const auto& f : filters)
        for (const std::string& e : f)
            if (hasExtension(name, e)) return true;
    return false;
}

// Something other than a folder is there: writing to the path replaces it.
bool namesExistingFile(const std::string& path) {
    // With an error code, status() does not throw on a path it cannot examine. It follows links,
    // so a link to a folder counts as a folder.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// The toolkit's dialog selects the proposal's name without its extension, so a name typed over that
// selection keeps the proposal's extension after the typed one ("ion106.csv" shows as
// "ion106.csv.txt"). When what was typed has an extension of its own, it is the file.
std::optional<std::string> typedOverProposal(const std::string& path, std::string_view proposal,
                                             const std::vector<std::vector<std::string>>& filters) {
    const std::string kept = '.' + extension(proposal);
    if (kept.size() < 2 || path.size() <= kept.size()) return std::nullopt;
    if (path.compare(path.size() - kept.size(), kept.size(), kept) != 0) return std::nullopt;
    std::string typed = path.substr(0, path.size() - kept.size());
    // With the proposal "ion106.txt", "ion106.csv.txt" loses ".txt" and is accepted if a filter
    // lists csv. "notes.v2.txt" is left alone unless v2 is listed, since the dot may belong to the
    // name.
    if (!hasListedExtension(lastComponent(typed), filters)) return std::nullopt;
    return typed;
}

// The kind a save dialog opens on: the caller's, unless the proposal has an extension that another
// kind lists and the caller's does not ("ion106.csv" proposed again under "Text files"), which, left as
// it was, would be renamed to the caller's kind in silence.
int kindOfProposal(const FileChoice& choice) {
    const auto filters = filterExtensions(choice.filter);
    const std::vector<std::string>& shown = kindExtensions(filters, choice.filterIndex);
    const std::string name = lastComponent(choice.initialName);
    const auto lists = [&](const std::vector<std::string>& kind) {
        return std::any_of(kind.begin(), kind.end(), [&](const std::string& e) { return hasExtension(name, e); });
    };
    // A kind without extensions takes any name, so nothing would be renamed and the caller's
    // choice stands.
    if (shown.empty() || lists(shown)) return choice.filterIndex;
    for (std::size_t k = 0; k < filters.size(); ++k)
        if (lists(filters[k])) return static_cast<int>(k);
    return choice.filterIndex;
}

}  // namespace

std::string proposedName(const FileChoice& choice) {
    const auto filters = filterExtensions(choice.filter);
    const std::vector<std::string>& shown = kindExtensions(filters, choice.filterIndex);
    // Only a listed extension counts, so "run.5" under a txt kind becomes "run.5.txt". A name
    // completed this way comes back unchanged when it is proposed again.
    if (lastComponent(choice.initialName).empty() || shown.empty() || hasListedExtension(choice.initialName, filters))
        return choice.initialName;
    return choice.initialName + "." + shown.front();
}

std::string savedPath(const FileChoice& choice, std::string path, int filterIndex) {
    const auto filters = filterExtensions(choice.filter);
    const std::vector<std::string>& picked = kindExtensions(filters, filterIndex);
    const std::string name = lastComponent(path);
    const std::string ext = extension(name);
    if (name.empty()) return path;
    // Worked out again from `choice`, so the caller must pass the same name and filter index the
    // dialog was shown with; otherwise an untouched name is not recognised.
    const std::string proposal = lastComponent(proposedName(choice));
    if (!proposal.empty() && name == proposal && !picked.empty()) {
        // A kind may list several extensions: "a.jdx" stays as it is under "*.dx;*.jdx" rather
        // than turning into "a.dx".
        for (const std::string& e : picked)
            if (hasExtension(name, e)) return path;
        // "Listing.txt" with a csv kind picked becomes "Listing.csv". An unlisted ending is kept
        // as part of the name: "run.5", proposed under "*.*", becomes "run.5.txt" when the txt
        // kind is picked.
        return hasListedExtension(name, filters) ? replaceExtension(path, picked.front()) : path + "." + picked.front();
    }
    // Has to come before the next test, which would return "ion106.csv.txt" unchanged because it
    // has an extension.
    if (auto typed = typedOverProposal(path, proposal, filters)) return *typed;
    // A closing dot also counts as the user's decision, and nothing is added after it.
    if (!ext.empty() || path.back() == '.') return path;
    const std::string& added = picked.empty() ? choice.defaultExt : picked.front();
    return added.empty() ? path : path + "." + added;
}

std::string replaceQuestion(const std::string& path) {
    return lastComponent(path) + " already exists. Do you want to replace it?";
}

std::optional<std::string> confirmedSavePath(FileChoice choice, const SaveDialog& show) {
    // Done once, before the loop: later rounds open on the kind the user picked, which this must
    // not override.
    choice.filterIndex = kindOfProposal(choice);
    for (;;) {
        // Stored in `choice` so that the dialog and savedPath below work from the same proposal.
        choice.initialName = proposedName(choice);
        const std::optional<SaveDialogReply> reply = show(choice);
        if (!reply) return std::nullopt;
        std::string path = savedPath(choice, reply->path, reply->filterIndex);
        // If savedPath turned "Listing.txt" into "Listing.csv", the dialog's own question was
        // about the wrong file, and the new path has to be checked here.
        const bool toolkitAsked = path == reply->path && !choice.existingFileQuestion;
        if (toolkitAsked || !namesExistingFile(path)) return path;
        const std::string question = choice.existingFileQuestion ? choice.existingFileQuestion(path) : replaceQuestion(path);
        // Any answer but Yes shows the dialog again. defaultAnswer gives Yes for these buttons, so
        // a StderrUi does not loop here.
        if (ui().messageBox(question, "Confirm Save As", MsgIcon::Warning, MsgButtons::YesNo) == MsgAnswer::Yes)
            return path;
        choice.initialDir = parentPath(path);
        choice.initialName = lastComponent(path);
        choice.filterIndex = reply->filterIndex;
    }
}

bool UserInteraction::showReport(std::string_view path) { return launchReportViewer(path); }

bool StderrUi::showReport(std::string_view path) {
    const std::string line = terminalLine(program_invocation_short_name, "Report", path);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return true;
}

MsgAnswer RecordingUi::messageBox(std::string_view text, std::string_view caption, MsgIcon icon, MsgButtons buttons) {
    messages.push_back({std::string(text), std::string(caption), icon, buttons});
    // A scripted answer is returned whatever `buttons` offers, so a script must fit the order of
    // the boxes.
    if (!answers.empty()) {
        const MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    return defaultAnswer(buttons);
}

std::unique_ptr<Progress> RecordingUi::beginProgress(std::string_view caption) {
    progressCaptions.emplace_back(caption);
    return std::make_unique<RecordingProgress>(*this);
}

std::optional<std::string> RecordingUi::chooseFile(const FileChoice& choice) {
    fileChoices.push_back(choice);
    if (files.empty()) return std::nullopt;
    // The entry may itself be nullopt, a scripted cancel; unlike an empty list, it uses up one
    // place in the script.
    auto f = files.front();
    files.pop_front();
    return f;
}

bool RecordingUi::showReport(std::string_view path) {
    reports.emplace_back(path);
    return !reportViewerFails;
}

// Looks in texts and captions, case-sensitively. An empty `part` matches as soon as one message
// was recorded.
bool RecordingUi::sawMessageContaining(std::string_view part) const {
    for (const auto& m : messages)
        if (m.text.find(part) != std::string::npos || m.caption.find(part) != std::string::npos) return true;
    return false;
}

// Overrides both ways of saying something and leaves the rest to ForwardingUi. It writes into its
// creator's list, so it must not outlive the ScopedHeldMessages.
class ScopedHeldMessages::Holder : public ForwardingUi {
public:
    explicit Holder(std::vector<HeldMessage>& out) : m_out(out) {}
    MsgAnswer messageBox(std::string_view text, std::string_view caption, MsgIcon icon, MsgButtons buttons) override {
        m_out.push_back({std::string(text), std::string(caption), icon});
        return defaultAnswer(buttons);
    }
    // Held as every message is.
    void notice(std::string_view text, std::string_view caption, MsgIcon icon) override {
        // Without this override ForwardingUi would pass the notice on to the seam below, and it
        // would be shown at once.
        messageBox(text, caption, icon, MsgButtons::Ok);
    }

private:
    std::vector<HeldMessage>& m_out;
};

ScopedHeldMessages::ScopedHeldMessages() {
    auto holder = std::make_unique<Holder>(m_messages);
    // Taken before the move, which empties `holder`; the slot owns the object from then on.
    m_holder = holder.get();
    // The replaced seam is known only once setUi returns, so until then the holder has nothing to
    // forward to.
    m_holder->previous = setUi(std::move(holder));
}

ScopedHeldMessages::~ScopedHeldMessages() {
    // Puts the replaced seam back only while this holder is still the one installed.
    if (&ui() == m_holder) setUi(std::move(m_holder->previous));
}

ScopedRecordingUi::ScopedRecordingUi() {
    auto u = std::make_unique<RecordingUi>();
    m_ui = u.get();
    m_previous = setUi(std::move(u));
}
// Destroys the RecordingUi, so its records must be read before this. It restores without checking
// what is installed, so nested scopes have to end in reverse order.
ScopedRecordingUi::~ScopedRecordingUi() { setUi(std::move(m_previous)); }

}  // namespace platform
