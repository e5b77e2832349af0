#pragma once
// A font of the program's own for a machine that has none (a minimal container, a fontconfig with no
// font folder). With no font at all the toolkit's text layout answers sizes at random (heights of a
// million pixels), which nothing can be drawn or laid out by; with one font that lacks the letters it
// lays every text out as boxes of that font's size, and the program works, its texts unread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct _FcConfig;  // fontconfig's configuration (FcConfig)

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

// A font file fontconfig still lists after it was cut short or damaged (a broken package update, a
// full disk) gives no text at all: the toolkit measures its texts 0 high and draws nothing. Such a
// file is met as a missing font is.

/// Of the faces the toolkit and the program draw with unless told otherwise (the default families
/// and the faces the settings name by default, plain, bold and italic, as `config` matches them;
/// null: the current configuration), the files FreeType cannot read: it cannot open the face, or
/// cannot load the outline of its letter A.
std::vector<std::string> unreadableFontFiles(_FcConfig* config = nullptr);

/// The configuration fontconfig reads at its start (FONTCONFIG_FILE's, else the system's), its
/// fonts listed without `files`; null when it cannot be made. The caller owns it.
_FcConfig* configLeavingOut(const std::vector<std::string>& files);

/// Before the toolkit starts: leaves the unreadable font files out of this process's fonts (looked
/// for again among what is left, which may stand in for them), then gives the blank font where no
/// font is listed or none is left. Returns what the program says of it, empty when all is well.
std::string useDrawableFonts();
/// What useDrawableFonts said.
const std::string& fontsNotice();

/// The notice of font files left out as unreadable; `noneLeft` when no font was left to draw with.
std::string unreadableFontsText(const std::vector<std::string>& files, bool noneLeft);

}  // namespace kestrum
