#pragma once
// The workspace's rules that need no window: how tiled windows share its area, and the stored form
// of its arrangement.
#include "platform/Canvas.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrum {

/// How tiled windows share the workspace: each line's share of the area and each window's share
/// of its line (a line is a row when tiling horizontally, a column otherwise). Any positive
/// scale; shares that do not fit the window count count as equal.
struct TileShares {
    std::vector<double> lines;
    std::vector<double> cells;
};

/// The lines `n` tiled windows make and the windows a line holds: up to three windows one a
/// line, more a grid of near-square cells (the last line may hold fewer).
std::pair<std::size_t, std::size_t> tileGrid(std::size_t n);

/// Rectangles of `n` tiled windows in `area`: one above the other (horizontal tiling) or side by
/// side, in a grid beyond three windows, shared as `shares` say.
std::vector<platform::Rect> tileRectangles(std::size_t n, const platform::Rect& area, bool horizontal,
                                           const TileShares& shares);
/// Up to three windows sharing their line by `weights` (one a window), else equally.
std::vector<platform::Rect> tileRectangles(std::size_t n, const platform::Rect& area, bool horizontal,
                                           const std::vector<double>& weights = {});

/// The stored form of an arrangement with its shares ("TileVertical;3;1 2 1;1 1 1") and back;
/// nullopt for text that is not one.
struct SavedLayout {
    std::string arrangement;  // "Tabs", "TileHorizontal", "TileVertical" or "Cascade"
    std::size_t windows = 0;  // the window count the shares belong to
    TileShares shares;
};
std::string layoutText(const SavedLayout& layout);
std::optional<SavedLayout> parseLayoutText(std::string_view text);

}  // namespace kestrum
