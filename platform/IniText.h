#pragma once
// The text of a settings file as the Windows profile functions write it ("[Section]" lines, each
// followed by its "key=value" lines), which every program of the user may share, and which other
// programs and editors write too. Sections, keys and values are read as those functions read them:
// the blanks around them trimmed, one pair of quotes around a value dropped, a section's name up to
// its line's last ']', a section's first line of its name and a key's first line in it the ones
// read. What the program writes reads so there as it reads here: a value whose blanks at either end
// or quotes reading would drop is written in quotes, and only what no line can hold (a line end, a
// NUL byte; in a key, an '=' or its blanks at either end) is written as ESC and a character, which
// nothing written by hand holds. Any text the program writes reads back as it was.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Profile.h"

namespace platform {

class IniText {
public:
    /// Longer than any value the program writes (paths, formulas, layouts): a value read back longer
    /// than this is ignored with a log line on the "settings" logger.
    static constexpr std::size_t kLongestValue = 64 * 1024;
    /// The keys of a settings file: a key written twice takes its first line, a section written twice
    /// its first (the keys under the later ones are read by no one), and sections and keys whose names
    /// differ only in case are one; a UTF-8 byte order mark before the first line is no part of it. A file that begins with a UTF-16 byte order mark is read as UTF-16. A value too
    /// long to read is said on the "settings" logger unless `quiet` (a text read and said before).
    static ProfileData parse(std::string_view file, bool quiet = false);
    /// Whether `file` is text in UTF-16 (it begins with its byte order mark).
    static bool isUtf16(std::string_view file);
    /// Where the first NUL character of `file` stands, in bytes (a UTF-16 file's U+0000 unit), which
    /// no text holds; nullopt when none does.
    static std::optional<std::size_t> nulAt(std::string_view file);
    /// Changes of keys, by section and key: the value each takes; nullopt: removed.
    using KeyChanges = std::map<KeyName, std::optional<std::string>, KeyNameLess>;
    /// `file`, a settings file, with `changes` made: a key written takes its value on the line its
    /// reader takes (its first in the first section of the name, one too long to read or without a
    /// value included), its name as that line writes it; a key removed loses every line of it there,
    /// a new key follows the last key of that section, a new section goes at the end, in the file's
    /// own line ends and encoding; every other byte stays.
    static std::string edit(std::string_view file, const KeyChanges& changes);
    /// A settings file holding `data` alone, a section after another, each ended by an empty line.
    static std::string format(const ProfileData& data);
    /// What a setting written as `value` holds: a number without the blanks typed around it, as the
    /// Windows profile functions read it back (the program's conversions skip them too); any other
    /// text as it is, its blanks kept in quotes.
    static std::string asStored(std::string_view value);

private:
    /// edit, of a text in UTF-8.
    static std::string editText(std::string_view text, const KeyChanges& changes);
};

}  // namespace platform
