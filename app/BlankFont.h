#pragma once
// A font of the program's own for a machine that has none (a minimal container, a fontconfig with no
// font folder). With no font at all the toolkit's text layout answers sizes at random (heights of a
// million pixels), which nothing can be drawn or laid out by; with one font that lacks the letters it
// lays every text out as boxes of that font's size, and the program works, its texts unread.
#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrum {

/// The family name of the blank font.
inline constexpr std::string_view kBlankFontFamily = "Kestrum Blank";

/// A TrueType font file of one face, kBlankFontFamily, that maps the space alone to a glyph, an
/// empty one: every other character is missing from it, and the toolkit shows it as a box.
std::vector<std::uint8_t> blankFontFile();

/// Where fontconfig lists no font, gives it the blank font for this process (kept in memory, no
/// file written), before the toolkit starts; whether it did.
bool useBlankFontWhereNoneIs();
/// Whether useBlankFontWhereNoneIs gave the blank font.
bool usingBlankFont();

/// What the program says when no font is installed.
inline constexpr std::string_view kNoFontCaption = "Fonts";
inline constexpr std::string_view kNoFontText =
    "No font is installed (fontconfig lists none): every text of the program shows as empty boxes. Install a font "
    "(on Debian the package fonts-dejavu-core) and start the program again.";

}  // namespace kestrum
