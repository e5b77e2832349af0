#pragma once
// The shell's rules that need no window: which template a data set opens in, how the recent-file
// list names data sets, the library status texts and where each window lands on a report page.
#include "platform/Canvas.h"
#include "platform/Profile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

inline constexpr std::string_view kChromatogramTemplate = "Kestru";
inline constexpr std::string_view kSpectrumTemplate = "Spectrum";
inline constexpr std::string_view kLibrarySpectrumTemplate = "Library Spectrum";
inline constexpr std::string_view kMainTitle = "KestrumVS2020";

/// The document name of the template a data set of `scans` scans opens in: 3 scans or fewer
/// make a spectrum window, more a chromatogram window.
std::string_view templateForScanCount(int scans);

/// The document name of a template's document strings (the second newline-separated field).
std::string docNameOf(std::string_view docStrings);

/// The recent-file entry of an opened path: a file inside a ".d" or ".raw" data-set folder is
/// listed as that folder. Either separator, any letter case.
std::string recentFileEntry(std::string_view path);

/// The recent files merged as each program on one settings file writes them: `opened`, this
/// program's opens (the newest first), then the files the settings' keys "File1" ... list that are
/// not among them, in their order, `most` at most. `keys` (the settings' section) takes the merged
/// list, "File1" the first, keys past its end removed up to "File<most>"; the list is returned.
std::vector<std::string> mergeRecentFiles(platform::SectionKeys& keys, const std::vector<std::string>& opened,
                                          std::size_t most);

/// Status texts of the library set: "Library: " plus every chosen short name followed by ", ",
/// and "Total Spectra: " plus the entry count.
struct LibraryStatusTexts {
    std::string libraries;
    std::string total;
};
LibraryStatusTexts libraryStatusTexts(std::span<const std::string> shortNames, std::int64_t totalEntries);

/// A window's title as a tab or caption shows it, `fits` saying what the room holds: whole; else a
/// title of parts set three blanks apart (a library hit's "Match 1 of 25   Library : NIST98   Entry
/// No : 1234") keeps its first and last parts whole while it can, giving up the middle of the parts
/// between; else it gives up its own middle.
std::string titleToFit(const std::string& title, const std::function<bool(const std::string&)>& fits);

/// A print's notice ("Printed \"job\" to /path/run.pdf") as its status pane shows it, `fits` saying
/// what the pane holds: whole; else the quoted job's name gives up its middle; when even that is
/// not enough, the rest (the path) gives up its middle too, beside the name kept to 16 characters
/// while the path keeps 40, else beside "…": the path's start and its file name stay.
std::string printNoticeToFit(const std::string& notice, const std::function<bool(const std::string&)>& fits);

/// The drawing rectangle on a report page of a window at `window` inside a workspace of
/// `workspace` size: the arrangement on screen, scaled into the page inside a margin of 1 %.
platform::Rect pageRectangleOf(const platform::Rect& window, platform::Size workspace, platform::Size page);

/// "Page Number : n"
std::string pageNumberText(int page);

/// A command's text as a ribbon button shows it: a ribbon has no keyboard mnemonics, so each "&"
/// goes ("&Close" -> "Close") and "&&" stands for one "&".
std::string ribbonLabel(std::string_view commandText);

/// What a document's library-hit window does after the library set was searched for its working
/// spectrum (`searched`), or its hits were dropped because the spectrum has no peaks.
struct LibraryWindowStep {
    bool open = false;          ///< a new library-hit window opens beside the others
    std::optional<bool> shown;  ///< the open window is shown (true) or hidden (false)
    bool firstMatch = false;    ///< the library-hit windows step to their first hit
    bool operator==(const LibraryWindowStep&) const = default;
};
LibraryWindowStep libraryWindowStep(bool searched, bool windowOpen, std::int64_t totalEntries,
                                    std::int64_t totalHits);

/// The least A4 sheet, in either orientation, that holds a picture of `picture` size, at its top
/// left: what a picture of every window stands for when its drawings size their texts by the
/// page's resolution. A wide, low picture is a landscape sheet as wide as it, not a sheet as high.
platform::Rect sheetHolding(platform::Size picture);

/// Where the page number goes: centred at the bottom of the page.
platform::Point pageNumberPosition(platform::Size page, platform::Size text);
/// The page number's font on a page of `dpi` dots an inch: 10 points, as a list's footer.
platform::Font pageNumberFont(int dpi);

/// The main window's place as the settings keep it ("Workspace"/"MainWindow"): left, top, width
/// and height in screen pixels and whether it was maximised, "40 30 1280 860 0"; or, kept where
/// the window could not know its place (a Wayland session), the size and the state alone,
/// "1280 860 0".
struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
    bool placed = true;  ///< x and y hold its place; 0 without one
    bool operator==(const WindowPlacement&) const = default;
};
std::string placementText(const WindowPlacement& placement);
/// nullopt for text that is not one, or a window smaller than 200 x 150 or larger than 100000.
std::optional<WindowPlacement> parsePlacement(std::string_view text);

/// What the settings keep of the window `now` where it cannot know its place: its size and state,
/// at the place `stored` holds (one a session that knew it left there), or at none.
WindowPlacement placementKeepingStoredPlace(const WindowPlacement& now, const std::optional<WindowPlacement>& stored);

/// A top-level window as the X server has it, in the screen's own pixels: its client window on the
/// screen and what the window manager puts round it on each side (its border and title bar).
struct ScreenFrame {
    platform::Rect client;
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const ScreenFrame&) const = default;
};

/// The window's frame in the desktop's pixels at `scale` (GDK_SCALE): the one reading of where the
/// window stands, which the settings keep and a start gives back. Its corner is the frame's, cut
/// down to the desktop's pixels; its size the client's and the manager's borders, each rounded up
/// apart, so that a frame asked for through clientRequestFor reads back as asked, whatever borders,
/// odd in the screen's pixels, the manager puts round the window.
platform::Rect desktopFrame(const ScreenFrame& window, int scale);

/// What to ask of the client window (its place and size in the desktop's pixels) so that its frame
/// reads `wanted` as desktopFrame reads it, the window standing as `now` with its manager's borders.
/// Without an earlier request the corner asked for is the frame's (as the window's north-west
/// gravity asks a manager to place it); after `last`, which left the window at `now`, the place
/// asked for moves by what it missed by, so that a manager that places the client window, or its
/// frame, elsewhere than asked still puts it where wanted.
platform::Rect clientRequestFor(const platform::Rect& wanted, const ScreenFrame& now, int scale,
                                const std::optional<platform::Rect>& last);

/// A frame the main window stood at in its normal state (neither maximised nor minimised), in the
/// desktop's pixels as desktopFrame reads it, with the window as the X server told it there where
/// it was read (its client window and the manager's borders round it).
struct NormalFrame {
    platform::Rect frame;
    std::optional<ScreenFrame> read;
    bool operator==(const NormalFrame&) const = default;
};

/// Keeps `now` as the newest of the normal frames `frames` (the newest last, the 16 latest). The
/// window read again where it stands already tells that frame's reading where it had none (the
/// frame the window opened at was asked for before the server told anything).
void rememberNormalFrame(std::vector<NormalFrame>& frames, const NormalFrame& now);

/// The window is maximised, standing as `maximised` at `scale`: the newest frames the manager
/// passed it through on its way go, the oldest frame staying. Such a frame has the maximised size;
/// or, where the manager's maximised borders differ from those round a normal window, it was read
/// with the maximised borders, or its client window already stood at the maximised one's corner,
/// width or height. (xfwm4 tells of the maximised size before the maximised state; openbox puts the
/// maximised borders round the window, or moves it to the corner, before it sizes it; a program
/// on a loaded machine may read any of these.)
void forgetFramesPassedToMaximised(std::vector<NormalFrame>& frames, const ScreenFrame& maximised, int scale);

/// The work area of `screen` where the desktop tells none (a Wayland compositor reports the whole
/// screen): room is left on each side for the desktop's panels, 5 % of the screen's size and at
/// least 32 pixels, so that the window's status bar and resize grip stay in view.
platform::Rect workAreaLeavingPanels(const platform::Rect& screen);

/// Where the main window opens on a screen whose work area is `area`: the stored place, shrunk
/// to the area and moved the least that brings it inside; without one, `preferred` (shrunk to the
/// area) in the middle of the area, as is a stored size without a place. A place saved on a larger
/// screen, or on a screen beside this one, so still opens whole on this one.
platform::Rect mainWindowRect(const platform::Rect& area, const std::optional<WindowPlacement>& stored,
                              platform::Size preferred);

/// The command line's arguments as the process got them, in the file system's bytes. `raw` are the
/// process's own (without the program's name); `kept` what the toolkit made of them, as UTF-8 text:
/// it leaves out an argument it cannot read in the locale's encoding (a name in Windows-1252 in a
/// UTF-8 locale) unless it was handed that argument's shown text (displayText) in its place, and
/// takes out its own options. `asText` reads an argument as the toolkit does, nullopt for one it
/// cannot read. Every argument the toolkit kept or left out comes back as it was typed; the
/// toolkit's own options do not.
std::vector<std::string> commandLineArguments(const std::vector<std::string>& raw, const std::vector<std::string>& kept,
                                              const std::function<std::optional<std::string>(const std::string&)>& asText);

}  // namespace kestrum
