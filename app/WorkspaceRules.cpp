/*
 * Divides an area among tiled windows, and writes an arrangement with its shares as one line of
 * text and reads it back. Tiling first fixes the grid, then cuts the area into lines and each line
 * into cells with the same helper, so neighbours share an edge and the last part ends on the
 * area's far edge. Reading checks the stored shares against that same grid, so a change to the
 * grid rule also changes which stored texts are accepted.
 */
#include "app/WorkspaceRules.h"

#include "platform/Text.h"

#include <charconv>
#include <cmath>

namespace kestrum {

namespace {

// The boundaries of `count` parts of `span`: by `shares` when they fit, else equal.
std::vector<int> cutsOf(int span, std::size_t count, const double* shares) {
    std::vector<int> cuts(count + 1, 0);
    double total = 0;
    if (shares)
        for (std::size_t i = 0; i < count; ++i) total += shares[i] > 0 ? shares[i] : 0;
    double at = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        if (total > 0) {
            at += shares[i - 1] > 0 ? shares[i - 1] : 0;
            // Cutting at the running sum keeps rounding from piling up: 100 shared 1 2 1 is cut at
            // 0, 25, 75 and 100. The last cut is the span itself, as the division could land just
            // under it.
            cuts[i] = i == count ? span : static_cast<int>(span * at / total);
        } else {
            cuts[i] = static_cast<int>(static_cast<long long>(span) * static_cast<long long>(i) / static_cast<long long>(count));
        }
    }
    return cuts;
}

std::string sharesText(const std::vector<double>& v) {
    std::string out;
    for (const double d : v) {
        if (!out.empty()) out += ' ';
        out += platform::cformat("%.6g", d);
    }
    return out;
}

std::vector<std::string_view> splitAt(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto at = text.find(sep);
        // With no separator left, the rest is the last field; empty fields are kept, so three
        // separators make four fields.
        out.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return out;
        text.remove_prefix(at + 1);
    }
}

// Positive finite numbers separated by blanks; anything else is not a list of shares.
std::optional<std::vector<double>> parseShares(std::string_view text) {
    std::vector<double> out;
    for (const auto field : splitAt(text, ' ')) {
        if (field.empty()) continue;
        double d = 0;
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), d);
        // The number must fill its field, so 1x is refused; !(d > 0) also turns away NaN, which
        // from_chars can read.
        if (ec != std::errc() || end != field.data() + field.size() || !(d > 0) || !std::isfinite(d))
            return std::nullopt;
        out.push_back(d);
    }
    return out;
}

}  // namespace

std::pair<std::size_t, std::size_t> tileGrid(std::size_t n) {
    if (n == 0) return {0, 0};
    std::size_t lines = n <= 3 ? n : static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    // Rounded up so that the grid holds all windows: 5 make 3 lines of 2, the last with 1.
    const std::size_t perLine = n <= 3 ? 1 : (n + lines - 1) / lines;
    // The last line must hold at least one window, or the unsigned n - first in tileRectangles
    // would wrap.
    lines = (n + perLine - 1) / perLine;
    return {lines, perLine};
}

std::vector<platform::Rect> tileRectangles(std::size_t n, const platform::Rect& area, bool horizontal,
                                           const TileShares& shares) {
    std::vector<platform::Rect> out;
    if (n == 0) return out;
    const auto [lines, perLine] = tileGrid(n);
    const int lineSpan = horizontal ? area.height() : area.width();
    const int cellSpan = horizontal ? area.width() : area.height();
    const auto lineCuts = cutsOf(lineSpan, lines, shares.lines.size() == lines ? shares.lines.data() : nullptr);
    for (std::size_t line = 0; line < lines; ++line) {
        // The last line spreads its windows over the whole width.
        const std::size_t first = line * perLine;
        const std::size_t count = line + 1 == lines ? n - first : perLine;
        // Cell shares are stored window by window across the lines, so a line's own begin at its
        // first window and weigh only against each other.
        const auto cellCuts = cutsOf(cellSpan, count, shares.cells.size() == n ? shares.cells.data() + first : nullptr);
        for (std::size_t i = 0; i < count; ++i) {
            const int a0 = lineCuts[line], a1 = lineCuts[line + 1], b0 = cellCuts[i], b1 = cellCuts[i + 1];
            out.push_back(horizontal ? platform::Rect{area.left + b0, area.top + a0, area.left + b1, area.top + a1}
                                     : platform::Rect{area.left + a0, area.top + b0, area.left + a1, area.top + b1});
        }
    }
    return out;
}

std::vector<platform::Rect> tileRectangles(std::size_t n, const platform::Rect& area, bool horizontal,
                                           const std::vector<double>& weights) {
    TileShares shares;
    // Weights are one a window, which matches the lines only while each line holds one window; a
    // larger grid is shared equally.
    if (n <= 3) shares.lines = weights;
    return tileRectangles(n, area, horizontal, shares);
}

std::string layoutText(const SavedLayout& layout) {
    return layout.arrangement + ";" + std::to_string(layout.windows) + ";" + sharesText(layout.shares.lines) + ";" +
           sharesText(layout.shares.cells);
}

std::optional<SavedLayout> parseLayoutText(std::string_view text) {
    const auto fields = splitAt(text, ';');
    if (fields.size() != 4) return std::nullopt;
    SavedLayout out;
    out.arrangement = std::string(fields[0]);
    if (out.arrangement != "Tabs" && out.arrangement != "TileHorizontal" && out.arrangement != "TileVertical" &&
        out.arrangement != "Cascade")
        return std::nullopt;
    int count = -1;
    const auto [end, ec] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), count);
    if (ec != std::errc() || end != fields[1].data() + fields[1].size() || count < 0 || count > 1000)
        return std::nullopt;
    out.windows = static_cast<std::size_t>(count);
    auto lines = parseShares(fields[2]);
    auto cells = parseShares(fields[3]);
    if (!lines || !cells) return std::nullopt;
    // No windows make no lines, so then only empty lists pass; an empty list means equal shares.
    const auto [lineCount, perLine] = tileGrid(out.windows);
    // Shares of some other window count are not this layout's.
    if ((!lines->empty() && lines->size() != lineCount) || (!cells->empty() && cells->size() != out.windows))
        return std::nullopt;
    out.shares = {std::move(*lines), std::move(*cells)};
    return out;
}

}  // namespace kestrum
