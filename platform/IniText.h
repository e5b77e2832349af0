#pragma once
// The text of a settings file as the Windows profile functions write it ("[Section]" lines, each
// followed by its "key=value" lines), which every program of the user may share, and which other
// programs and editors write too. Sections, keys and values are read as those functions read them,
// the blanks around them trimmed; what the program writes that a line cannot hold as it is (a line
// end, a NUL byte, a blank at either end, a closing Ctrl-Z, a key's '=') is written as ESC and a
// character, which nothing written by hand holds: everything else reads exactly as written, and
// any text the program writes reads back as it was.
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
    /// The keys of a settings file: a key written twice takes its last line, and sections and keys
    /// whose names differ only in case are one; a UTF-8 byte order mark before the first line is no
    /// part of it. A file that begins with a UTF-16 byte order mark is read as UTF-16. A value too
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
    /// reader takes (past those too long to read), its name as that line writes it; a key removed
    /// loses every line of it, a new key follows the last key of its section (the last section of
    /// the name), a new section goes at the end, in the file's own line ends and encoding; every
    /// other byte stays.
    static std::string edit(std::string_view file, const KeyChanges& changes);
    /// A settings file holding `data` alone, a section after another, each ended by an empty line.
    static std::string format(const ProfileData& data);

private:
    /// edit, of a text in UTF-8.
    static std::string editText(std::string_view text, const KeyChanges& changes);
};

}  // namespace platform
