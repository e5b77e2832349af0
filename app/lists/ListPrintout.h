#pragma once
// The list printer's pages as pure layout: options, fonts, column widths, page breaks, page header,
// column-header row, rows and footer, drawn through the Canvas. The window code only supplies the
// device (app/lists/wx/CPrintListCtrl.h).
#include "app/lists/ListModel.h"
#include "app/lists/PagedDrawing.h"
#include "platform/Profile.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

/// What the list printer prints with (its construction defaults).
struct ListPrintOptions {
    bool resizeColumns = false;     ///< fit the on-screen columns to their texts before printing
    bool printHeader = true;        ///< the page header box with title, information lines and date
    bool printFooter = true;        ///< the footer with page number and date
    bool truncateColumns = true;    ///< stop at the first column that would cross the right edge
    bool columnSeparators = true;
    bool lineSeparators = false;
    bool headerBackground = false;  ///< fill the header box with headerColor
    bool footerBackground = false;
    std::string headerFace = "Arial", footerFace = "Arial", listFace = "Arial";
    int headerPointSize = 10, footerPointSize = 10, listPointSize = 10;
    platform::ColorRef headerColor = platform::rgb(255, 255, 255);
    platform::ColorRef footerColor = platform::rgb(255, 255, 255);
    bool landscape = false;  ///< orientation asked of the printer when it is chosen
};

/// The options a list dialog starts with: the printer's defaults overlaid with the "Spectrum
/// Globals" keys (resize 0, truncate 1, column lines 1, line separators 0, header 1, landscape 0,
/// red backgrounds 0; Times New Roman 12/10/10), header and footer colours red. The footer stays on.
ListPrintOptions loadListPrintOptions(const platform::Profile& profile);

/// The choices of the PRINT SETUP dialog, read from and stored in "Spectrum Globals".
struct PrintSetupChoices {
    struct FontChoice {
        std::string face = "Times New Roman";
        int height = 12;     ///< the stored font height ("... Font height")
        int pointSize = 12;  ///< the dialog starts every size at 12
    };
    bool columnSeparators = true;
    bool lineSeparators = false;
    bool printHeader = true;
    bool landscape = false;
    bool resizeColumns = false;
    bool truncateColumns = true;
    bool printFooter = true;
    bool footerBackground = false;
    bool headerBackground = false;
    FontChoice header, footer, list;

    /// The nine flags with the list dialogs' defaults for absent keys, so that storing them unchanged
    /// changes nothing; faces and heights from the "MI... Font Face/height" keys.
    static PrintSetupChoices load(const platform::Profile& profile);
    /// Stores the nine flags (done whenever the dialog closes, OK or Cancel).
    void storeFlags(platform::Profile& profile) const;
    /// Stores one font choice under "MIHeader", "MIFooter" or "MIList" (face, height, point size).
    static void storeFont(platform::Profile& profile, std::string_view prefix, const FontChoice& font);
    /// What a list dialog takes over after OK: the flags, faces, point sizes and orientation; both
    /// background colours red.
    void applyTo(ListPrintOptions& options) const;
};

/// The PRINT SETUP dialog's sample inside `frame`: "Integration Results" in the header font (with
/// the page header on), "Date :" in the footer font (with the footer on), a rule across the middle
/// and a row in the list font, each text centred.
void drawPrintSetupSample(platform::Canvas& dc, const platform::Rect& frame, const PrintSetupChoices& choices);

/// The em in printer pixels of a font of `pointSize` points: printer dpi × size / 72, set as the
/// printed font's em height so that a list prints at the size it is set to; -1 without a printer or
/// a screen resolution.
int printerFontHeight(int pointSize, int printerDpiY, int screenDpiY);

/// The date stamp of a print job in local time: "dd/mm/yyyy  hh:mm:ss".
std::string printTimeStamp(std::time_t when);

/// One list printed as pages: it keeps its own copy of the rows, so a preview outlives nothing.
/// Construct it, then hand it to the page service.
class ListPrintout : public PagedDrawing {
public:
    /// `headerLines`: the information lines printed in the page header (nullopt: none at all);
    /// `printTime`: printTimeStamp of the job's start, the same on every page.
    ListPrintout(ListModel list, std::string title, ListPrintOptions options,
                 std::optional<std::vector<std::string>> headerLines, std::string printTime);

    int paginate(platform::Canvas& measure, const PageGeometry& page) override;
    void drawPage(platform::Canvas& canvas, int page) override;

    // ---- The layout, for the owner and tests ----
    struct Column {
        int width = 0;  ///< print width; 0 for a column hidden on the screen
        platform::HAlign align = platform::HAlign::Left;
    };
    struct Page {
        int firstRow = 0, endRow = 0;  ///< rows [firstRow, endRow)
        bool oversize = false;         ///< one row taller than the room: printed clipped
    };
    const std::vector<Column>& printColumns() const { return m_columns; }
    const std::vector<Page>& pages() const { return m_pages; }
    int headerFontHeight() const { return m_headerFont.height; }
    int listFontHeight() const { return m_listFont.height; }
    int footerFontHeight() const { return m_footerFont.height; }

private:
    int drawPageHeader(platform::Canvas& dc, int pageNumber);
    int drawColumnHeaders(platform::Canvas& dc, int y);
    int drawRow(platform::Canvas& dc, int y, int row);
    void drawFooter(platform::Canvas& dc, int y, int pageNumber);
    void cellText(platform::Canvas& dc, const platform::Rect& cell, platform::HAlign align, const std::string& text);
    int pageHeaderHeight() const;
    int firstRowY() const;
    int bottomLimit() const;

    ListModel m_list;
    std::string m_title;
    ListPrintOptions m_options;
    std::optional<std::vector<std::string>> m_headerLines;
    std::string m_printTime;
    platform::Font m_headerFont, m_titleFont, m_footerFont, m_listFont;
    std::optional<platform::Rect> m_rowClip;  // set while an oversize row is drawn
    platform::Size m_page;
    std::vector<Column> m_columns;
    std::vector<Page> m_pages;
};

}  // namespace kestrum
