#pragma once
// A font as the settings describe it (face, height, width, weight, italic, angle). The chromatogram
// settings and the integration labels keep these records; the window code turns them into real fonts
// and drawing code hands them to the Canvas.
#include <cstdint>
#include <string_view>

#include "platform/Canvas.h"
#include "platform/Text.h"

struct LogFont {
    int Height = 16;        // logical units; negative means character height, positive cell height
    int Width = 7;          // average character width, 0 = the face's own
    int Escapement = 0;     // tenths of a degree
    int Orientation = 0;    // tenths of a degree
    int Weight = 700;       // 400 normal, 700 bold
    std::uint8_t Italic = 0;
    platform::FixedText<32> FaceName{"System"};

    bool operator==(const LogFont& o) const {
        return Height == o.Height && Width == o.Width && Escapement == o.Escapement &&
               Orientation == o.Orientation && Weight == o.Weight && Italic == o.Italic &&
               FaceName.view() == o.FaceName.view();
    }

    /// The record as a Canvas font (character height in logical units, never negative).
    platform::Font canvasFont() const;
};

/// The stock system font every settings font starts from.
LogFont systemLogFont();

/// Windows' MulDiv: a * b / c rounded half away from zero, computed in 64 bits; c = 0 gives -1.
int mulDiv(int a, int b, int c);

/// Reads "<prefix> Font Face", "... height", "... width", "... weight", "... Italic" from `section`
/// over the system font (defaults "Times New Roman", -13, 0, 700, 0); the face is cut to 31 characters.
LogFont readProfileFont(std::string_view section, std::string_view prefix);

/// The printer form of `font`: only the height changes, to -(|points| x logPixelsY / 72).
LogFont printerFont(const LogFont& font, int points, int logPixelsY);

/// Writes `font` under the keys readProfileFont reads ("<prefix> Font Face", "... height", "... width",
/// "... weight", "... Italic").
void writeProfileFont(std::string_view section, std::string_view prefix, const LogFont& font);

/// The same pair for keys named "<keys> Face", "<keys> height", ... (the notes' "Text Obj Face").
LogFont readFontKeys(std::string_view section, std::string_view keys);
void writeFontKeys(std::string_view section, std::string_view keys, const LogFont& font);
