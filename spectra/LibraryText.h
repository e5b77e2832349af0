#pragma once
// Texts of library entries become UTF-8 where they are read from the library file (or from the
// NIST search program's log): every window, listing, report and export after that takes them as
// they are, as it takes the readers' run texts.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/DisplayText.h"
#include "platform/Text.h"

namespace spectra {

/// UTF-8 text into an entry's field, cut to the field on a character boundary.
template <std::size_t N>
void SetUtf8Text(platform::FixedText<N>& field, std::string_view utf8) {
    field = platform::cutUtf8(utf8, N - 1);
}

/// Text a library file holds in the Windows code page (a ChemStation library's names, formulas,
/// company and information texts) into an entry's field as UTF-8.
template <std::size_t N>
void SetCodePageText(platform::FixedText<N>& field, std::string_view bytes) {
    // Plain ASCII reads the same either way: a name search over a whole library copies nothing more.
    if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        field = bytes;
    else
        SetUtf8Text(field, platform::cp1252ToUtf8(bytes));
}

/// Text that is UTF-8 or, where it is not, Windows-1252 (a file name, a line of the NIST search
/// program's log) into an entry's field as UTF-8.
template <std::size_t N>
void SetShownText(platform::FixedText<N>& field, std::string_view bytes) {
    if (platform::isUtf8(bytes))
        SetUtf8Text(field, bytes);
    else
        SetUtf8Text(field, platform::cp1252ToUtf8(bytes));
}

}  // namespace spectra
