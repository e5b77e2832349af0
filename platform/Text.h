#pragma once
// Text helpers that never depend on the user's locale: data files and settings
// always hold numbers the C way ("0.35", never "0,35").
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The C library's leading-number rule (atoi/atol): optional blanks, sign, digits;
/// anything else ends the number; no number gives 0. Saturates instead of overflowing.
int leadingInt(std::string_view text);
long long leadingInt64(std::string_view text);
/// atof's rule in the C locale: "0.35x" -> 0.35, "abc" -> 0.
double leadingDouble(std::string_view text);
/// A number typed in a field that takes one number (an edit box, or its text kept in the settings):
/// atof's rule in the C locale, but a decimal comma, as German and French chemists write it, is the
/// point: "2,9" -> 2.9, "-0,5" -> -0.5, ",5" -> 0.5, "78,0470 u" -> 78.047. Only a comma right after
/// the whole part counts ("1.5,2" -> 1.5, "1,5,2" -> 1.5); text that is no number keeps atof's rule
/// ("abc" -> 0, "12abc" -> 12). Data files never go through this: a comma there parts fields.
double typedDouble(std::string_view text);
/// `text` with the comma that typedDouble reads as the point made one ("2,9 min" -> "2.9 min");
/// any other text as it is.
std::string withDecimalPoint(std::string_view text);

/// One cell of a CSV line: a text holding `separator`, a double quote, a CR or an LF is quoted and
/// its quotes doubled ("2,4-DINITROPHENOL" -> "\"2,4-DINITROPHENOL\""), as spreadsheets and CSV
/// readers expect; any other text as it stands, so a file without such texts keeps its bytes.
std::string csvCell(std::string_view text, char separator = ',');
/// Appends csvCell(text, separator) to `out`.
void appendCsvCell(std::string& out, std::string_view text, char separator = ',');

/// printf in the C locale whatever the process locale is.
std::string cformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vcformat(const char* fmt, va_list args);
/// strftime in the C locale whatever the process locale is: English day and month names
/// ("Mon, Jan 02"), as the instruments' dates are shown.
std::string cformatTime(const char* fmt, const std::tm& time);

/// The Windows C runtime's _gcvt: `digits` significant digits, a whole number keeps
/// its decimal point ("12."), large or tiny values in exponent form ("1.23e+03").
std::string gcvt(double value, int digits);

/// A single-precision value (an m/z) with `decimals` decimals, from the shortest decimal that
/// reads back as that float: 280.9f gives "280.90000" with 5, not the "280.89999" of its
/// binary value widened to double. `decimals` is held to 0..17.
std::string floatFixed(float value, int decimals);
/// The shortest plain decimal that reads back as `value` ("280.9", "120", "0.0001").
std::string floatShortest(float value);
/// The same for a double: every digit it holds, never an exponent ("1234567", "12345.666666666666").
std::string doubleShortest(double value);

std::string trim(std::string_view text);
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
/// iequals for UTF-8 text, every letter's case ignored ("ölprobe" is "Ölprobe"); texts not both
/// UTF-8 compare as iequals does.
bool iequalsText(std::string_view a, std::string_view b);
std::string toLower(std::string_view text);
/// "a", "a and b", "a, b and c": `items` parted by commas, the last two by `last` (" and ", " or ").
std::string joined(const std::vector<std::string>& items, std::string_view last);
std::string toUpper(std::string_view text);
bool istartsWith(std::string_view text, std::string_view prefix);
bool iendsWith(std::string_view text, std::string_view suffix);

/// Appends the UTF-8 bytes of one code point (the caller keeps surrogates and values past
/// U+10FFFF out).
void appendUtf8(std::string& out, char32_t c);

/// Windows-1252 bytes (what the instruments' headers hold) to UTF-8 for display.
std::string cp1252ToUtf8(std::string_view bytes);
/// The same bytes as UTF-16 units, one a wchar_t.
std::wstring cp1252ToWide(std::string_view bytes);

/// Copies at most capacity-1 bytes of `text` into dest and terminates it: a header
/// field filled from a file is cut, never overrun.
inline void copyCut(char* dest, std::size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    if (n) std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

/// A fixed-capacity, always-terminated text field (the reader headers' char[N]).
template <std::size_t N>
struct FixedText {
    static_assert(N > 0);
    char text[N] = {};

    FixedText() = default;
    FixedText(std::string_view s) { assign(s); }  // NOLINT: fields are filled from text
    FixedText& operator=(std::string_view s) { assign(s); return *this; }
    void assign(std::string_view s) { copyCut(text, N, s); }
    void append(std::string_view s) {
        const std::size_t have = size();
        copyCut(text + have, N - have, s);
    }
    void clear() { text[0] = '\0'; }
    std::size_t size() const { return ::strnlen(text, N); }
    bool empty() const { return text[0] == '\0'; }
    static constexpr std::size_t capacity() { return N; }
    const char* c_str() const { return text; }
    char* data() { return text; }
    std::string_view view() const { return std::string_view(text, size()); }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }  // NOLINT
    bool operator==(std::string_view s) const { return view() == s; }
};

}  // namespace platform
