/*
 * Carries font records between the profile and the code that draws with them. The prefix forms
 * append " Font" and hand over to the key forms, so both kinds of setting share one key layout; a
 * key name changed in the reader must change in the writer too. For drawing, a record becomes a
 * Canvas font, or is first resized for a printer's resolution through mulDiv.
 */
#include "app/core/LogFont.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/Profile.h"

platform::Font LogFont::canvasFont() const {
    platform::Font f;
    f.face = FaceName.str();
    // The sign, which tells character height from cell height, is dropped here; Width and
    // Orientation are not passed on.
    f.height = Height < 0 ? -Height : Height;
    f.weight = Weight;
    f.italic = Italic != 0;
    f.escapement = Escapement;
    return f;
}

LogFont systemLogFont() { return LogFont{}; }

int mulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // Widened before multiplying, since the product of two ints can exceed int.
    const long long p = static_cast<long long>(a) * b;
    // Division truncates toward zero and the remainder takes the sign of p, so the rounding step
    // below moves q away from zero: 10 * 300 / 72 gives 41, remainder 48, and 96 >= 72 makes it
    // 42.
    long long q = p / c;
    const long long r = p % c;
    // Round half away from zero, as Windows does.
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
    if (q > INT_MAX || q < INT_MIN) return -1;  // as Windows does on overflow
    return static_cast<int>(q);
}

LogFont readProfileFont(std::string_view section, std::string_view prefix) {
    return readFontKeys(section, std::string(prefix) + " Font");
}

LogFont readFontKeys(std::string_view section, std::string_view keys) {
    auto& p = platform::profile();
    const std::string k(keys);
    LogFont f = systemLogFont();
    f.FaceName = p.getString(section, k + " Face", "Times New Roman");
    f.Height = p.getInt(section, k + " height", -13);
    f.Width = p.getInt(section, k + " width", 0);
    f.Weight = p.getInt(section, k + " weight", 700);
    // Only the low byte is kept, so a stored 256 reads as not italic.
    f.Italic = static_cast<std::uint8_t>(p.getInt(section, k + " Italic", 0) & 0xFF);
    return f;
}

LogFont printerFont(const LogFont& font, int points, int logPixelsY) {
    LogFont f = font;
    // Negating INT_MIN would overflow, so it is replaced by INT_MAX.
    const int size = points == INT_MIN ? INT_MAX : points < 0 ? -points : points;
    // The negative sign asks for character height: 12 points at 600 pixels per inch give -100.
    f.Height = -mulDiv(size, logPixelsY, 72);
    return f;
}

void writeProfileFont(std::string_view section, std::string_view prefix, const LogFont& font) {
    writeFontKeys(section, std::string(prefix) + " Font", font);
}

void writeFontKeys(std::string_view section, std::string_view keys, const LogFont& font) {
    auto& p = platform::profile();
    const std::string k(keys);
    p.writeString(section, k + " Face", font.FaceName.view());
    p.writeInt(section, k + " height", font.Height);
    p.writeInt(section, k + " width", font.Width);
    p.writeInt(section, k + " weight", font.Weight);
    p.writeInt(section, k + " Italic", font.Italic);
}
