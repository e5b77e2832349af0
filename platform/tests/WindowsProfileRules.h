#pragma once
// How the Windows profile functions read a settings file, which lines their writes change, and how
// what this program writes reads there: the cases the settings' reader and writer follow. Every case
// was checked against Wine 8's implementation of those functions (GetPrivateProfileStringA,
// WritePrivateProfileStringA, GetPrivateProfileSectionNamesA, built with mingw-w64), and
// WindowsProfileTests.cpp checks them again wherever Wine and mingw-w64 are installed.
#include <optional>
#include <string>
#include <vector>

namespace kestrum_test {

/// A key and what is read there (nullopt: absent, the reader's default).
struct ProfileKeyRead {
    std::string section, key;
    std::optional<std::string> value;
};

/// A settings file and what is read from it.
struct ProfileReadRule {
    const char* name;
    std::string file;
    ProfileKeyRead read;
};

inline const std::vector<ProfileReadRule>& profileReadRules() {
    static const std::vector<ProfileReadRule> rules = {
        // Written twice: the first is read.
        {"a key written twice", "[Chromat Globals]\nIntegration On Time=2\nIntegration Threshold=0.5\nIntegration On Time=5\n",
         {"Chromat Globals", "Integration On Time", "2"}},
        {"a key written twice in two cases", "[S]\nKEY=1\nKey=2\n", {"S", "key", "1"}},
        {"a section written twice in two cases", "[Integration]\nA=1\n\n[integration]\nA=3\nB=4\n", {"Integration", "A", "1"}},
        {"a key only in a section's second part", "[Integration]\nA=1\n\n[integration]\nA=3\nB=4\n", {"Integration", "B", {}}},
        {"a key's line without a value first", "[S]\nK\nK=2\n", {"S", "K", {}}},
        {"a key's line without a value", "[S]\nK\n", {"S", "K", {}}},
        // One pair of quotes around a value is dropped, once its blanks are trimmed.
        {"a number in quotes", "[Chromat Globals]\nIntegration Threshold=\"0.3\"\n", {"Chromat Globals", "Integration Threshold", "0.3"}},
        {"a path in quotes", "[Recent File List]\nFile1=\"/data/run.MS\"\n", {"Recent File List", "File1", "/data/run.MS"}},
        {"a value in single quotes", "[S]\nK='0.3'\n", {"S", "K", "0.3"}},
        {"quotes of two kinds", "[S]\nK=\"0.3'\n", {"S", "K", "\"0.3'"}},
        {"a lone quote", "[S]\nK=\"\n", {"S", "K", "\""}},
        {"a pair of quotes alone", "[S]\nK=\"\"\n", {"S", "K", ""}},
        {"a quote inside quotes", "[S]\nK=\"a\"b\"\n", {"S", "K", "a\"b"}},
        {"blanks inside quotes", "[S]\nK=\" a \"\n", {"S", "K", " a "}},
        {"blanks outside quotes", "[S]\nK=  \"a\"  \n", {"S", "K", "a"}},
        {"two pairs of quotes", "[S]\nK=\"\"a\"\"\n", {"S", "K", "\"a\""}},
        {"an opening quote alone", "[S]\nK=\"abc\n", {"S", "K", "\"abc"}},
        {"a closing quote alone", "[S]\nK=abc\"\n", {"S", "K", "abc\""}},
        {"a command line beginning in quotes", "[Batch]\nReportViewer=\"/opt/my viewer/view\" --plain\n",
         {"Batch", "ReportViewer", "\"/opt/my viewer/view\" --plain"}},
        // A section's name runs to its line's last ']', its blanks trimmed.
        {"a comment holding a ']' after a section", "[Integration] ; colours [old]\ncolor=255\n", {"Integration", "color", {}}},
        {"the section named to its line's last ']'", "[Integration] ; colours [old]\ncolor=255\n",
         {"Integration] ; colours [old", "color", "255"}},
        {"a comment after a section", "[Integration] ; colours picked by Ana\ncolor=255\n", {"Integration", "color", "255"}},
        {"a ']' inside a section's name", "[a]b]\nK=1\n", {"a]b", "K", "1"}},
        {"blanks inside a section's brackets", "[ S ]\nK=1\n", {"S", "K", "1"}},
        {"tabs inside a section's brackets", "[\tS\t]\nK=1\n", {"S", "K", "1"}},
        {"blanks around a section's line", "  [S]  \nK=1\n", {"S", "K", "1"}},
        {"a section's line without its ']'", "[S\nK=1\n", {"S", "K", {}}},
        // Blanks around names and values, and what counts as one.
        {"blanks and tabs around a key and a value", "[S]\n\t K \t= \tv  x \t\n", {"S", "K", "v  x"}},
        {"names whatever their case", "[chromat globals]\nintegration on time = 7\n", {"Chromat Globals", "Integration On Time", "7"}},
        {"an end-of-file mark closing a value", "[S]\nK=v\x1A\n", {"S", "K", "v"}},
        {"an end-of-file mark inside a value", "[S]\nK=a\x1A" "b\n", {"S", "K", "a\x1A" "b"}},
        {"a vertical tab and a form feed around a value", "[S]\nK=\vv\f\n", {"S", "K", "v"}},
        {"no-break spaces around a value", "[S]\nK=\xA0v\xA0\n", {"S", "K", "\xA0v\xA0"}},
        {"an '=' in a value", "[S]\nK=a=b\n", {"S", "K", "a=b"}},
        {"a path written on Windows", "[S]\nK=C:\\data\\new\\run.D\n", {"S", "K", "C:\\data\\new\\run.D"}},
        {"a comment before a key", "[S]\n;K=1\nK=2\n", {"S", "K", "2"}},
        {"an empty value", "[S]\nK=\n", {"S", "K", ""}},
        // Lines ended in LF, CR LF or CR alone.
        {"lines ended in CR alone", "[S]\rK=1\rL=2\r", {"S", "L", "2"}},
        {"lines ended in CR LF", "[S]\r\nK=1\r\nL=2\r\n", {"S", "L", "2"}},
    };
    return rules;
}

/// A write to a settings file (a removal where `value` is nullopt) and what is read after it.
struct ProfileWriteRule {
    const char* name;
    std::string file;
    std::string section, key;
    std::optional<std::string> value;
    std::vector<ProfileKeyRead> after;
};

/// The writes whose lines the Windows profile functions and the program change alike. A removal is
/// the program's only: the Windows profile functions remove a key's first line, and the next one
/// of the key takes its place; the program removes them all, so that both read it absent.
inline const std::vector<ProfileWriteRule>& profileWriteRules() {
    static const std::vector<ProfileWriteRule> rules = {
        {"a key written twice: its first line",
         "[Chromat Globals]\nIntegration On Time=2\nIntegration Threshold=0.5\nIntegration On Time=5\n", "Chromat Globals",
         "Integration On Time", "7",
         {{"Chromat Globals", "Integration On Time", "7"}, {"Chromat Globals", "Integration Threshold", "0.5"}}},
        {"a section written twice: its first part", "[Integration]\nA=1\n\n[integration]\nA=3\nB=4\n", "Integration", "A",
         "9", {{"Integration", "A", "9"}, {"Integration", "B", {}}}},
        {"a new key of a section written twice: its first part", "[Integration]\nA=1\n\n[integration]\nA=3\nB=4\n",
         "Integration", "B", "9", {{"Integration", "B", "9"}, {"Integration", "A", "1"}}},
        {"a section whose name runs to a later ']'", "[Integration] ; colours [old]\ncolor=255\n", "Integration", "color",
         "2", {{"Integration", "color", "2"}, {"Integration] ; colours [old", "color", "255"}}},
        {"a key's line without a value", "[S]\nK\nK=2\n", "S", "K", "9", {{"S", "K", "9"}}},
        {"a key in quotes", "[S]\nK=\"1\"\nL=2\n", "S", "K", "9", {{"S", "K", "9"}, {"S", "L", "2"}}},
        {"a key written twice removed", "[S]\nK=1\nK=2\nL=3\n", "S", "K", {}, {{"S", "K", {}}, {"S", "L", "3"}}},
    };
    return rules;
}

/// A value the program writes and what it reads back, here and through the Windows profile functions.
struct ProfileValueRule {
    const char* name;
    std::string written, read;
};

/// Values of every kind the program writes: numbers (colours, sizes, thresholds as typed), paths,
/// names, command lines, the windows' layout. A line end or a NUL byte, which no line holds, reads
/// back here only (their escapes are the program's).
inline const std::vector<ProfileValueRule>& profileValueRules() {
    static const std::vector<ProfileValueRule> rules = {
        {"a number typed with blanks around it", " 0.6 ", "0.6"},
        {"a whole number typed with tabs around it", "\t2\t", "2"},
        {"a negative number", "-22", "-22"},
        {"a colour", "16711680", "16711680"},
        {"a number with an exponent and blanks", " 1e-3", "1e-3"},
        {"a number written with a comma", "1,5", "1,5"},
        {"a number written with a comma and blanks", " 1,5 ", " 1,5 "},
        {"a formula with blanks around it", "  C6H6 ", "  C6H6 "},
        {"blanks alone", "   ", "   "},
        {"nothing", "", ""},
        {"a path", "/data/run.MS", "/data/run.MS"},
        {"a path written on Windows", "C:\\data\\new\\run.D", "C:\\data\\new\\run.D"},
        {"a path ending in a blank", "/data/my runs/run one.D ", "/data/my runs/run one.D "},
        {"a program in quotes", "\"/opt/my viewer/bin/view\"", "\"/opt/my viewer/bin/view\""},
        {"a program in quotes with arguments", "\"/opt/my viewer/bin/view\"  --plain -x", "\"/opt/my viewer/bin/view\"  --plain -x"},
        {"a value in single quotes", "'0.3'", "'0.3'"},
        {"a lone quote", "\"", "\""},
        {"a pair of quotes", "\"\"", "\"\""},
        {"a quote and blanks", "\" ", "\" "},
        {"an end-of-file mark closing it", "end\x1A", "end\x1A"},
        {"a vertical tab and a form feed at its ends", "\va\f", "\va\f"},
        {"a font's face", "DejaVu Sans", "DejaVu Sans"},
        {"the main window's size", "1230 692 0", "1230 692 0"},
        {"the windows' layout", "TileVertical;3;0.5,0.5;0.3,0.3,0.4", "TileVertical;3;0.5,0.5;0.3,0.3,0.4"},
        {"marks of comments, sections and keys", "#1; [two] = three", "#1; [two] = three"},
        {"a backslash before letters", "\\x1A \\n \\\\", "\\x1A \\n \\\\"},
    };
    return rules;
}

}  // namespace kestrum_test
