/*
 * Decides what a selection, a folder change or a close means for a file-picking dialog, without
 * touching a window. The model turns a folder and an entry name into one path, then acts through
 * its callbacks; each is tested before the call, so an unset one is skipped. Entries ending in .d
 * or .raw go through dataSetFile both when selected and when entered, so the two agree on which
 * file counts. The path and scan count stay in the model, while fileNameOk writes to the profile.
 * Filter matching and message wrapping are free functions that keep no state between calls.
 */
#include "app/ChromChoRules.h"

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "readers/IdentifyMassSpecFile.h"

#include <algorithm>


namespace kestrum {

std::string dataSetFile(const std::string& entry) {
    std::string file = resolveDataSet(entry);
    return isLikelyDataFile(file) ? file : std::string();
}

std::string dataSetFileToTry(const std::string& folder) {
    const std::string name = platform::lastComponent(folder);
    const auto inFolder = [&folder](const char* file) {
        // The joined path is a fallback when the lookup finds nothing, so the result may name a
        // file that does not exist.
        return platform::findInFolder(folder, file).value_or(platform::joinPath(folder, file));
    };
    if (platform::hasExtension(name, "d") || platform::hasExtension(name, "raw")) {
        const std::string file = resolveDataSet(folder);
        // Getting the folder itself back, or nothing, counts as no data file found, and the
        // expected name is used instead.
        if (file != folder && !file.empty()) return file;
        return inFolder(platform::hasExtension(name, "d") ? "DATA.MS" : "_HEADER.TXT");
    }
    // Tested after the extensions, so a folder named "sref1.d" is handled as a .d folder;
    // folderChanged keeps the same order.
    if (platform::toLower(name).find("sref") != std::string::npos) return inFolder("acqu");
    return {};
}

const std::vector<FileFilter>& chromatogramFilters() {
    // Built once on the first call, so the returned reference stays valid. Upper and lower case in
    // the patterns make no difference, as matchesFilter lowers both sides.
    static const std::vector<FileFilter> filters = {
        {"All supported Formats",
         "*.ms;*.csv;*.hdr;*.tofdata2;*.xml;*.mzXML;*.RUN;*.lrp;*.d;*.jdx;*.dx;*.raw;*.sms;*.r0*;*.r1*;*.r2*;*.r3*;"
         "*.r4*;*.r5*;*.r6*;*.r7*;*.r8*;*.r9*;acqu;*.t2d;*.dat;*.cdf"},
        {"Zozoduz Chemstation (data.ms)", "*.ms"},
        {"Zozoduz LC Chemstation (MSD1.ms)", "*.ms"},
        {"HP Pascal (*.d)", "*.d"},
        {"Finnigan ITS40 (*.ms)", "*.ms"},
        {"Finnigan ITDS (*.dat)", "*.dat"},
        {"Finnigan xcaliber LCQ/GCQ (*.raw)", "*.raw"},
        {"Finnigan ICIS (*.DAT)", "*.DAT"},
        {"Shrader (*.lrp)", "*.lrp"},
        {"Joel (*.lrp)", "*.lrp"},
        {"Jcamp-DX (*.jdx, *.dx)", "*.dx;*.jdx"},
        {"NetCDF (*.cdf)", "*.cdf"},
        {"Varian Saturn (*.ms,*.sms)", "*.ms;*.sms"},
        {"Micromass Masslynx (*.RAW)", "*.raw"},
        {"VG LabBase (*.hdr)", "*.hdr"},
        {"ZM Rapidion (*.RAW)", "*.raw"},
        {"Kratos mach3 (*.RUN)", "*.RUN"},
        {"Kratos DS90/DS55 (*.ms)", "*.ms"},
        {"Bruker XMASS ", "acqu"},
        {"mzXML (*.xml,*.mzXML) ", "*.xml;*.mzXML"},
        {"ABI voyager (*.t2d)", "*.t2d"},
        {"Shimadzu (*.R##)", "*.R*"},
        {"VG Opus (*.hdr)", "*.hdr"},
        {"ZM TOF (*.tofdata2)", "*.tofdata2"},
        {"ZM Pulsegrid (*.csv)", "*.csv"},
        {"ZM KVX (*.dat)", "*.dat"},
        {"All files", "*.*"},
    };
    return filters;
}

namespace {

// Remembers only the latest '*' and, on a mismatch, lets it swallow one more character. For
// "*.r0*" and "run.r01" the first star grows to "run", ".r0" matches, and the second star takes
// the "1".
bool wildMatch(std::string_view pat, std::string_view text) {
    // Iterative '*' and '?' matching on already lower-cased text.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pat.size() && (pat[p] == '?' || pat[p] == text[t])) { ++p; ++t; }
        else if (p < pat.size() && pat[p] == '*') { star = p++; mark = t; }
        else if (star != std::string_view::npos) { p = star + 1; t = ++mark; }
        else return false;
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    // Trailing stars may match nothing; any other pattern left over means the text was too short.
    return p == pat.size();
}

}  // namespace

bool matchesFilter(const std::string& name, const std::string& patterns) {
    const std::string lowerName = platform::toLower(name);
    const std::string lowerPatterns = platform::toLower(patterns);
    std::size_t start = 0;
    while (start <= lowerPatterns.size()) {
        const auto end = lowerPatterns.find(';', start);
        // For the last pattern end is npos, and substr cuts the oversized count down to what is
        // left.
        const std::string_view pat = std::string_view(lowerPatterns).substr(start, end - start);
        // "*.*" is accepted outright because wildMatch would demand a dot and so reject a name
        // like "acqu". An empty pattern, as after a trailing ';', matches nothing.
        if (pat == "*.*" || (!pat.empty() && wildMatch(pat, lowerName))) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

void ChromChoModel::preview(const std::string& path) {
    if (clearPreview) clearPreview();
    m_scans = previewFile ? previewFile(path) : 0;
}

void ChromChoModel::selectionChanged(const std::string& folder, const std::string& name) {
    if (name.empty()) {
        m_previewed = folder;
        return;  // a folder is never previewed
    }
    // Names are judged by their extension or their whole name, ignoring case, and joined to the
    // dialog's folder: the process's working folder has nothing to do with the selection.
    const std::string full = folder.empty() ? name : platform::joinPath(folder, name);
    // These are previewed as they are, with no data-set lookup and no change to the file-name box.
    if (platform::hasExtension(name, "dx") || platform::hasExtension(name, "dat")) {
        m_previewed = full;
        preview(full);
        return;
    }
    std::string path = full;
    if (platform::hasExtension(name, "d")) {
        if (setFileNameBox) setFileNameBox(name);
        path = dataSetFile(full);
    } else if (platform::hasExtension(name, "raw")) {
        if (setFileNameBox) setFileNameBox(name);
        path = dataSetFile(full);
    } else if (platform::iequals(name, "acqu")) {
        if (setFileNameBox) setFileNameBox(name);
        // Needs its own branch: "acqu" has no dot, so the test at the end would clear the preview
        // instead of filling it.
        if (isLikelyDataFile(full)) {
            m_previewed = full;
            preview(full);
        }
        return;
    }
    if (path.empty()) {
        // A data-set folder without a data file: nothing to show.
        m_previewed = folder;
        if (clearPreview) clearPreview();
        return;
    }
    m_previewed = path;
    // Judges the resolved path, so a .d entry goes by its data file's name. A plain subfolder
    // "sub" has no dot and clears both the preview and the box.
    if (platform::lastComponent(path).find('.') != std::string::npos) preview(path);
    else {
        if (clearPreview) clearPreview();
        if (setFileNameBox) setFileNameBox("");
    }
}

void ChromChoModel::folderChanged(const std::string& folder) {
    if (!m_firstFolderSeen) {
        // Opening the dialog inside a data set must not open it by itself.
        m_firstFolderSeen = true;
        return;
    }
    const std::string name = platform::lastComponent(folder);
    const bool sref = platform::toLower(name).find("sref") != std::string::npos;
    std::string found;
    if (platform::hasExtension(name, "d") || platform::hasExtension(name, "raw")) found = dataSetFile(folder);
    else if (sref) {
        const std::string acqu = platform::findInFolder(folder, "acqu").value_or(platform::joinPath(folder, "acqu"));
        if (isLikelyDataFile(acqu)) found = acqu;
    }
    if (found.empty()) {
        if (clearPreview) clearPreview();
        // A data-set folder selected on the way in put its name in the box; left there, Open would
        // look for that name inside the folder itself.
        if (setFileNameBox) setFileNameBox("");
        return;
    }
    if (acceptPath) acceptPath(found);
}

void ChromChoModel::fileNameOk(const std::string& folder, const std::string& chosenPath) {
    // Remember the folder that holds a data set, not the data-set folder itself.
    std::string lastDir = folder;
    // The .d test runs before the .raw one, so "/data/x.raw/y.d" becomes "/data/x.raw" and then
    // "/data". An empty parent is refused, so stripping never leaves an empty folder to remember.
    if (platform::hasExtension(lastDir, "d") && platform::parentPath(lastDir).size() > 0)
        lastDir = platform::parentPath(lastDir);
    if (platform::hasExtension(lastDir, "raw") && platform::parentPath(lastDir).size() > 0)
        lastDir = platform::parentPath(lastDir);
    platform::profile().write("Chromatogram", "LastDir", lastDir);
    platform::profile().write("Chromatogram", "LastFile", chosenPath);
}

// Fills each line greedily, word by word. With one unit per character and width 10, "cannot open
// /data/run1/x.ms" gives "cannot", "open", "/data/" and "run1/x.ms".
std::vector<std::string> wrapMessage(const std::string& message, int width,
                                     const std::function<int(const std::string&)>& measure) {
    std::vector<std::string> out;
    const auto fits = [&](const std::string& s) { return measure(s) <= width; };
    // The longest start of `word` that fits, preferably ending after a '/'; at least one character.
    const auto cut = [&](const std::string& word) {
        std::size_t n = 1;
        while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
        // With "/data/run1/x.ms" and width 10, n stops at 10 and the search back from index 9
        // finds the slash at 5, so the piece is "/data/". A slash at index 0 is ignored, as it
        // would leave "/" alone on a line.
        const std::size_t slash = word.rfind('/', n - 1);
        return slash != std::string::npos && slash > 0 && n < word.size() ? slash + 1 : n;
    };
    std::size_t start = 0;
    while (start <= message.size()) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        std::string line;
        std::size_t at = start;
        while (at < end) {
            const std::size_t blank = std::min(message.find(' ', at), end);
            std::string word = message.substr(at, blank - at);
            at = blank + 1;
            // Runs of blanks yield empty words, which are dropped, so words are always rejoined
            // with a single space.
            if (word.empty()) continue;
            if (!line.empty() && fits(line + " " + word)) {
                line += " " + word;
                continue;
            }
            if (!line.empty()) out.push_back(std::move(line));
            // A moved-from string has unspecified content, so it is emptied before reuse.
            line.clear();
            // A single character wider than the line is kept as it is; together with cut returning
            // at least 1, this guarantees that the loop ends.
            while (!fits(word) && word.size() > 1) {
                const std::size_t n = cut(word);
                out.push_back(word.substr(0, n));
                word.erase(0, n);
            }
            line = std::move(word);
        }
        if (!line.empty()) out.push_back(std::move(line));
        // When no newline is left, end is the message size, so this steps past it and ends the
        // loop.
        start = end + 1;
    }
    return out;
}

}  // namespace kestrum
