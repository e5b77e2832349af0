#pragma once
// What every list dialog's window test needs: the dialog shown and driven (buttons, header clicks,
// cells, clipboard), printer choices answered with a PDF or PostScript file, and the printed file
// read back with poppler-utils or ghostscript. Link the test (a WINDOW test) with lists_wx.
#include "app/lists/tests/ReadFile.h"
#include "app/lists/wx/MyGeneralListCtrl.h"
#include "app/lists/wx/PageService.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/print.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrum_test {

/// A list dialog of type `Dialog` made with `args`, shown on the screen; destroyed with the object.
template <class Dialog>
struct ShownDialog {
    template <class... Args>
    explicit ShownDialog(Args&&... args) : dlg(new Dialog(std::forward<Args>(args)...)) {
        // A constructor cannot stop the test; the failure is noted and the test goes on.
        EXPECT_TRUE(showMapped(dlg)) << "the dialog was not mapped";
    }
    ShownDialog(const ShownDialog&) = delete;
    ShownDialog& operator=(const ShownDialog&) = delete;
    ~ShownDialog() {
        dlg->Destroy();
        pumpPending();
    }
    /// Presses the button (or any control sending wxEVT_BUTTON) with id `id`.
    void click(int id) { ASSERT_TRUE(pressButton(*dlg, id)) << "no control " << id; }
    /// Clicks the header of the list's column `column`.
    void clickHeader(int column) {
        kestrum::MyListCtrl& list = dlg->list();
        wxListEvent e(wxEVT_LIST_COL_CLICK, list.GetId());
        e.m_col = column;
        e.SetEventObject(&list);
        list.GetEventHandler()->ProcessEvent(e);
        pumpPending();
    }
    /// The text the list shows in a cell (UTF-8).
    std::string cell(int row, int column) { return dlg->list().GetItemText(row, column).utf8_string(); }

    Dialog* dlg;
};

/// The text on the clipboard (UTF-8); nullopt when it holds none.
inline std::optional<std::string> clipboardText() {
    pumpPending();
    if (!wxTheClipboard->Open()) return std::nullopt;
    wxTextDataObject text;
    const bool got = wxTheClipboard->GetData(text);
    wxTheClipboard->Close();
    if (!got) return std::nullopt;
    return text.GetText().utf8_string();
}

/// The standard output of a shell command.
inline std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
        ::pclose(p);
    }
    return out;
}

/// Whether the program `name` is on the path (tools/install-deps.sh installs those the tests use).
inline bool haveTool(const std::string& name) { return !runCommand("command -v '" + name + "'").empty(); }

/// The text of a PDF file as pdftotext lays it out.
inline std::string pdfText(const std::string& pdf) { return runCommand("pdftotext -layout '" + pdf + "' -"); }

/// The pages of a PDF file, from pdfinfo (0 when it cannot be read).
inline int pdfPages(const std::string& pdf) {
    const std::string info = runCommand("pdfinfo '" + pdf + "'");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

/// The page numbers a printed PDF or PostScript file shows, page by page: the number after `label`
/// ("Page No", "Page :") on each of its pages, 0 on a page without one.
inline std::vector<int> printedPageNumbers(const std::string& printed, const std::string& label) {
    std::string pdf = printed;
    if (printed.size() > 3 && printed.compare(printed.size() - 3, 3, ".ps") == 0) {
        pdf = printed + ".pdf";
        runCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf + "' '" + printed + "'");
    }
    // pdftotext ends every page with a form feed.
    const std::string text = pdfText(pdf);
    std::vector<int> numbers;
    std::size_t from = 0;
    for (std::size_t end = text.find('\f'); end != std::string::npos; from = end + 1, end = text.find('\f', from)) {
        const std::string page = text.substr(from, end - from);
        const std::size_t at = page.find(label);
        numbers.push_back(at == std::string::npos ? 0 : std::atoi(page.c_str() + at + label.size()));
    }
    return numbers;
}

/// Width and height in points of a PDF file's first page, from pdfinfo.
inline std::pair<double, double> pdfPageSize(const std::string& pdf) {
    const std::string info = runCommand("pdfinfo '" + pdf + "'");
    double w = 0, h = 0;
    const auto at = info.find("Page size:");
    if (at != std::string::npos) std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h);
    return {w, h};
}

/// A word of a printed PDF file as pdftotext places it: its text and box in points from its page's
/// top left corner, its page (from 1) and that page's size.
struct PdfWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int page = 0;
    double pageWidth = 0, pageHeight = 0;
};
/// Every word of a PDF file, page by page, from pdftotext -bbox.
inline std::vector<PdfWord> pdfWords(const std::string& pdf) {
    const std::string html = runCommand("pdftotext -bbox '" + pdf + "' -");
    std::vector<PdfWord> words;
    int page = 0;
    double width = 0, height = 0;
    const auto unescaped = [](std::string t) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                       {"&#39;", "'"}, {"&amp;", "&"}})
            for (std::size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size()))
                t.replace(at, from.size(), to);
        return t;
    };
    for (std::size_t at = 0; at < html.size();) {
        const std::size_t end = html.find('\n', at);
        const std::string line = html.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? html.size() : end + 1;
        if (std::sscanf(line.c_str(), " <page width=\"%lf\" height=\"%lf\"", &width, &height) == 2) {
            ++page;
            continue;
        }
        PdfWord w;
        int consumed = 0;
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &w.xMin, &w.yMin,
                        &w.xMax, &w.yMax, &consumed) != 4 || consumed == 0)
            continue;
        const std::size_t close = line.find("</word>", static_cast<std::size_t>(consumed));
        w.text = unescaped(line.substr(static_cast<std::size_t>(consumed), close == std::string::npos
                                                                              ? std::string::npos
                                                                              : close - static_cast<std::size_t>(consumed)));
        w.page = page;
        w.pageWidth = width;
        w.pageHeight = height;
        words.push_back(std::move(w));
    }
    return words;
}
/// The words of `words` that reach within `margin` points of their page's edge.
inline std::vector<PdfWord> wordsAtTheEdge(const std::vector<PdfWord>& words, double margin) {
    std::vector<PdfWord> out;
    for (const PdfWord& w : words)
        if (w.xMin < margin || w.yMin < margin || w.xMax > w.pageWidth - margin || w.yMax > w.pageHeight - margin)
            out.push_back(w);
    return out;
}
/// The words as a failure message lists them: each with its box.
inline std::string wordsSaid(const std::vector<PdfWord>& words) {
    std::string out;
    for (const PdfWord& w : words)
        out += "\"" + w.text + "\" at " + std::to_string(w.xMin) + "," + std::to_string(w.yMin) + ".." +
               std::to_string(w.xMax) + "," + std::to_string(w.yMax) + " of page " + std::to_string(w.page) + "\n";
    return out;
}

/// The text of a PostScript file as ghostscript reads it.
inline std::string postScriptText(const std::string& ps) {
    return runCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- '" + ps + "'");
}

/// The font sizes in points of the text runs containing `part` in a printed PDF or PostScript file, as
/// ghostscript's text extraction gives them. Its spans that follow one another on a line at one size
/// make one run (a PDF may place each character on its own); characters written as XML escapes do not
/// match.
inline std::vector<double> printedTextSizes(const std::string& printed, const std::string& part) {
    const std::string xml =
        runCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=- '" + printed + "'");
    struct Run {
        double y = 0, size = 0;
        std::string text;
    };
    std::vector<Run> runs;
    for (std::size_t at = xml.find("<span "); at != std::string::npos; at = xml.find("<span ", at + 1)) {
        const std::size_t end = xml.find("</span>", at), size = xml.find(" size=\"", at);
        if (end == std::string::npos || size == std::string::npos || size > end) break;
        Run span;
        double x = 0;
        if (std::sscanf(xml.c_str() + at, "<span bbox=\"%lf %lf", &x, &span.y) != 2) continue;
        span.size = std::atof(xml.c_str() + size + 7);
        for (std::size_t c = xml.find(" c=\"", at); c < end; c = xml.find(" c=\"", c + 1)) {
            const std::size_t close = xml.find('"', c + 4);
            if (close == std::string::npos) break;
            span.text.append(xml, c + 4, close - c - 4);
        }
        if (!runs.empty() && runs.back().y == span.y && runs.back().size == span.size)
            runs.back().text += span.text;
        else
            runs.push_back(std::move(span));
    }
    std::vector<double> sizes;
    for (const Run& run : runs)
        if (run.text.find(part) != std::string::npos) sizes.push_back(run.size);
    return sizes;
}

/// The pages of a PostScript file, counted by their page comments.
inline int postScriptPages(const std::string& ps) {
    const std::string text = readFile(ps);
    int pages = 0;
    for (auto at = text.find("\n%%Page: "); at != std::string::npos; at = text.find("\n%%Page: ", at + 1)) ++pages;
    return pages;
}

/// Page 1 of a printed PDF or PostScript file as screenshots/<name>.png, for a person to look at.
inline void savePagePicture(const std::string& printed, const std::string& name) {
    const std::string png = screenshotDir() + "/" + name;
    const bool postScript = wxString::FromUTF8(printed).Lower().EndsWith(".ps");
    if (postScript)
        runCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r60 -dFirstPage=1 -dLastPage=1 -sOutputFile='" +
                   png + ".png' '" + printed + "'");
    else
        runCommand("pdftoppm -r 60 -f 1 -l 1 -singlefile -png '" + printed + "' '" + png + "'");
}

/// Answers every printer choice of the page service with the file `file` (".pdf": a PDF file;
/// ".ps": the toolkit's PostScript printer), or cancels it; it counts the choices and keeps the
/// settings each was seeded with. The print dialog comes back when the object goes.
struct ScriptedPrinter {
    explicit ScriptedPrinter(std::string file, bool cancel = false) : file(std::move(file)) {
        previous = kestrum::setPrinterChooser([this, cancel](wxWindow*, const wxPrintData& seed, int) {
            ++choices;
            seeds.push_back(seed);
            if (cancel) return std::optional<wxPrintData>();
            wxPrintData chosen(seed);
            chosen.SetPrintMode(wxPRINT_MODE_FILE);
            chosen.SetFilename(wxString::FromUTF8(this->file));
            return std::optional<wxPrintData>(chosen);
        });
    }
    ScriptedPrinter(const ScriptedPrinter&) = delete;
    ScriptedPrinter& operator=(const ScriptedPrinter&) = delete;
    ~ScriptedPrinter() { kestrum::setPrinterChooser(previous); }

    std::string file;
    int choices = 0;
    std::vector<wxPrintData> seeds;
    kestrum::PrinterChooser previous;
};

}  // namespace kestrum_test
