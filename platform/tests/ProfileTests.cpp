#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <log4cxx/logmanager.h>
#include <sstream>

#include "platform/FileReplace.h"
#include "platform/IniText.h"
#include "platform/Logging.h"
#include "platform/Profile.h"
#include "platform/TextLines.h"
#include "platform/Ui.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/FilePermissions.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/SettingsProgram.h"
#include "platform/testing/SpecialFiles.h"
#include "platform/testing/TestSupport.h"
#include "platform/tests/WindowsProfileRules.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace platform;
using kestrum_test::namesIn;

namespace {
const std::string kGoesOnWithoutAFile =
    "\n\nThe program goes on with this session's settings in memory and saves them all at the next change that can be "
    "written.";
const std::string kGoesOn = kGoesOnWithoutAFile + " Until then the file keeps the settings it last saved.";
const std::string kKeptInMemory =
    "\n\nThe program starts with its default settings, leaves what is there as it is and keeps this session's changes "
    "in memory only.";

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Profile, IntegersUseTheLeadingNumberAndTheCallersDefault) {
    MemoryProfile p;
    EXPECT_EQ(p.getInt("Chromat Globals", "Warnings", 0), 0);
    EXPECT_EQ(p.getInt("Chromat Globals", "Warnings", 7), 7);  // the default is the caller's
    p.write("Chromat Globals", "Decimal Places", "3x");
    EXPECT_EQ(p.getInt("Chromat Globals", "Decimal Places", 2), 3);
    p.write("Chromat Globals", "Decimal Places", "abc");
    EXPECT_EQ(p.getInt("Chromat Globals", "Decimal Places", 2), 0);
    p.write("Chromat Globals", "Decimal Places", "");
    EXPECT_EQ(p.getString("Chromat Globals", "Decimal Places", "2"), "");  // empty is not absent
}

TEST(IniProfile, RoundTripsKeysWithSpacesAndEmptyValues) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("kestrum/Kestrum_VS2011.ini");
    {
        IniProfile p(path);
        p.write("Chromat Globals", "Integration Threshold", "0.5");
        p.write("Chromat Globals", "Empty Key", "");
        p.write("Home DIR", "DIR", "C:\\data\\runs");
        p.writeInt("ISO", "Count", -13);
        p.write("ISO", "Formula", "C6H6 = benzene");
        // Written raw, a NUL byte would make the file one the reader refuses as not text.
        p.write("ISO", std::string("Na\0me", 5), std::string("C6\0H6", 5));
    }
    ScopedRecordingUi ui;
    IniProfile q(path);
    EXPECT_EQ(q.read("ISO", std::string("Na\0me", 5)), std::optional<std::string>(std::string("C6\0H6", 5)));
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(q.getString("Chromat Globals", "Integration Threshold", ""), "0.5");
    EXPECT_EQ(q.read("Chromat Globals", "Empty Key"), std::optional<std::string>(""));
    EXPECT_FALSE(q.read("Chromat Globals", "Absent Key").has_value());
    EXPECT_EQ(q.getString("Home DIR", "DIR", ""), "C:\\data\\runs");
    EXPECT_EQ(q.getInt("ISO", "Count", 0), -13);
    EXPECT_EQ(q.getString("ISO", "Formula", ""), "C6H6 = benzene");
}

// A settings file edited where lines end in CR LF or CR alone, a DOS end-of-file mark after it or
// not, a UTF-8 byte order mark before it or not (Windows editors write one), gives the settings of
// its plain LF twin, and a write changes only the line of its key: the line ends, the mark before
// and the mark after stay.
TEST(IniProfile, ReadsASettingsFileWhateverEndsItsLinesAndKeepsThemAtAWrite) {
    const std::string lf = "[Chromat Globals]\nIntegration Threshold=0.5\nEmpty Key=\n\n[Home DIR]\nDIR=/data/runs\n";
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        std::string text;
        for (char c : lf) text += c == '\n' ? eol : std::string(1, c);
        for (const std::string& lead : {std::string(), std::string(kUtf8ByteOrderMark)})
            for (const std::string& file : {lead + text, lead + text + "\x1A"}) {
                SCOPED_TRACE(::testing::PrintToString(file));
                kestrum_test::TempDir dir;
                const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", file);
                {
                    IniProfile p(path);
                    EXPECT_EQ(p.getString("Chromat Globals", "Integration Threshold", ""), "0.5");
                    EXPECT_EQ(p.read("Chromat Globals", "Empty Key"), std::optional<std::string>(""));
                    EXPECT_EQ(p.getString("Home DIR", "DIR", ""), "/data/runs");
                    p.write("Home DIR", "DIR", "/data/more");
                }
                std::string written = file;
                written.replace(written.find("/data/runs"), 10, "/data/more");
                EXPECT_EQ(contentsOf(path), written);
            }
    }
}

// A settings file as a lab's administrator writes it for everyone: a byte order mark before the
// recent files, CR LF lines, a header of comments, a key written twice (its first line is the one
// read, as Windows reads it) and a value longer than any the program writes (read as absent). A write changes the line
// of its own key, or adds one after its section's last key in the file's line ends (a new section
// at the end), a removal takes every line of its key, and every other byte stays.
TEST(IniProfile, AWriteChangesOnlyTheLineOfItsKey) {
    const std::string bom(kUtf8ByteOrderMark), big(100 * 1024, 'L');
    const std::string file = bom +
                             "[Recent File List]\r\n"
                             "File1=/data/runs/a.ms\r\n"
                             "\r\n"
                             "; Settings for the lab's machines. Ask Ann before you change them.\r\n"
                             "# Kept by the administrator.\r\n"
                             "[Chromat Globals]\r\n"
                             "Decimal Places=2\r\n"
                             "Integration Threshold=0.5\r\n"
                             "Decimal Places=3\r\n"
                             "; the threshold above is the lab's\r\n"
                             "\r\n"
                             "[Workspace]\r\n"
                             "Layout=" + big + "\r\n";
    // `file` with `from` (which it holds once) made `to`.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = file;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::function<void(IniProfile&)> change;
        std::string written;
    } cases[] = {
        {"a key's value", [](IniProfile& p) { p.write("Chromat Globals", "Integration Threshold", "0.75"); },
         with("Threshold=0.5\r\n", "Threshold=0.75\r\n")},
        {"a key written twice", [](IniProfile& p) { p.write("Chromat Globals", "Decimal Places", "4"); },
         with("Places=2\r\n", "Places=4\r\n")},
        {"a new key of a section", [](IniProfile& p) { p.write("Chromat Globals", "Warnings", "1"); },
         with("Places=3\r\n", "Places=3\r\nWarnings=1\r\n")},
        {"a new section", [](IniProfile& p) { p.write("ISO", "Formula", "CH4"); }, file + "\r\n[ISO]\r\nFormula=CH4\r\n"},
        {"a key whose value is too long to read", [](IniProfile& p) { p.write("Workspace", "Layout", "Tabs"); },
         with("Layout=" + big, "Layout=Tabs")},
        {"a key removed", [](IniProfile& p) { p.remove("Recent File List", "File1"); }, with("File1=/data/runs/a.ms\r\n", "")},
        {"a key written twice removed", [](IniProfile& p) { p.remove("Chromat Globals", "Decimal Places"); },
         [&] {
             std::string text = with("Decimal Places=3\r\n", "");
             return text.erase(text.find("Decimal Places=2\r\n"), 18);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", file);
        ScopedRecordingUi ui;
        IniProfile p(path);
        EXPECT_EQ(p.read("Recent File List", "File1"), std::optional<std::string>("/data/runs/a.ms"));
        EXPECT_EQ(p.read("Chromat Globals", "Decimal Places"), std::optional<std::string>("2"));
        EXPECT_FALSE(p.read("Workspace", "Layout").has_value());
        c.change(p);
        EXPECT_FALSE(p.unsaved());
        EXPECT_TRUE(contentsOf(path) == c.written) << ::testing::PrintToString(contentsOf(path).substr(0, 400));
        EXPECT_TRUE(ui->messages.empty());
    }
}
// A value longer than any the program writes (a hostile or hand-made file) is not read; the log
// says which one. Its line stays in the file as it was through another key's write.
TEST(IniProfile, IgnoresAnOverlongValueWithALogLine) {
    kestrum_test::TempDir dir;
    const std::string file = "[ISO]\nFormula=" + std::string(300 * 1024, 'C') + "\nIntenLimit=5\n[Home DIR]\nDIR=/data\n";
    const std::string path = dir.write("settings.ini", file);
    const std::string log = dir.file("settings.log");
    const std::string config = dir.write("log.properties", "log4j.logger.settings=WARN, F\n"
                                                           "log4j.appender.F=org.apache.log4j.FileAppender\n"
                                                           "log4j.appender.F.File=" + log + "\n"
                                                           "log4j.appender.F.layout=org.apache.log4j.PatternLayout\n"
                                                           "log4j.appender.F.layout.ConversionPattern=%p|%m%n\n");
    ASSERT_TRUE(configureLoggingFromFile(config));
    {
        IniProfile p(path);
        EXPECT_FALSE(p.read("ISO", "Formula").has_value());
        EXPECT_EQ(p.getString("ISO", "IntenLimit", ""), "5");
        EXPECT_EQ(p.getString("Home DIR", "DIR", ""), "/data");
        p.write("ISO", "IntenLimit", "6");
    }
    log4cxx::LogManager::resetConfiguration();
    std::ifstream logged(log);
    const std::string text((std::istreambuf_iterator<char>(logged)), {});
    EXPECT_EQ(text, "WARN|Settings: the value of [ISO] Formula is 307200 bytes long, more than the 65536 any setting "
                    "holds; it is ignored\n");
    std::string written = file;
    EXPECT_TRUE(contentsOf(path) == written.replace(written.find("IntenLimit=5"), 12, "IntenLimit=6"));
    // The longest value the program may write still reads back; a longer one is refused and said,
    // and the key keeps what it held.
    ScopedRecordingUi ui;
    IniProfile q(path);
    const std::string longest(IniText::kLongestValue, 'x');
    q.write("Workspace", "Layout", longest);
    q.write("Workspace", "Layout", longest + "y");
    EXPECT_EQ(q.getString("Workspace", "Layout", ""), longest);
    EXPECT_EQ(IniProfile(path).getString("Workspace", "Layout", ""), longest);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "The setting [Workspace] Layout is 65537 bytes long, more than the 65536 bytes a "
                                    "setting holds: it is not saved, and keeps what it held.");
}

// Lines written by hand, by an editor or by another program on Windows are read as the Windows
// profile functions read them, and stay byte for byte through the program's writes: a backslash is
// part of the text (a path from Windows, "C:\data\new\run.D", used to read as "C:data", a line end,
// "ew"...), the blanks around a section, key and value are no part of them, and a key written
// with leading blanks is the key its write changes, never given a second line.
TEST(IniProfile, HandWrittenLinesReadAsWindowsReadsThemAndStayByteForByte) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::pair<std::string, std::string>> keys;   // of section "S", as read
    };
    const Case cases[] = {
        {"a path written on Windows", "[S]\nFile2=C:\\data\\new\\run.D\n", {{"File2", "C:\\data\\new\\run.D"}}},
        {"a backslash in a name", "[S]\nFile1=/data/runs\\day1.D\n", {{"File1", "/data/runs\\day1.D"}}},
        {"a share's path", "[S]\nDIR=\\\\nas\\runs\\\n", {{"DIR", "\\\\nas\\runs\\"}}},
        {"backslashes before '=', 'n', 'x1A'", "[S]\na\\=b\\n\\x1A\\\\x00\n", {{"a\\", "b\\n\\x1A\\\\x00"}}},
        {"a key written with leading blanks", "[S]\n  Integration On Time=7\n", {{"Integration On Time", "7"}}},
        {"blanks and tabs around key and value", "[S]\n\t Key \t= \tvalue  with  blanks \t\n", {{"Key", "value  with  blanks"}}},
        {"a section and a comment written with leading blanks", "  [S]  \n  ; K=not a key\nK=v\n", {{"K", "v"}}},
        {"a value ending in an end-of-file mark, a blank as Windows reads it", "[S]\nK=v\x1A\nno key here\n",
         {{"K", "v"}}},
        {"an end-of-file mark inside a value", "[S]\nK=a\x1A" "b\n", {{"K", "a\x1A" "b"}}},
        {"an empty key and a key of blanks", "[S]\n=a\n  =b\n", {{"", "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", c.file);
        {
            IniProfile p(path);
            for (const auto& [key, value] : c.keys) EXPECT_EQ(p.read("S", key), std::optional<std::string>(value)) << key;
            p.write("A", "Written", "yes");
        }
        EXPECT_EQ(contentsOf(path), c.file + "\n[A]\nWritten=yes\n");
        const IniProfile again(path);
        for (const auto& [key, value] : c.keys) EXPECT_EQ(again.read("S", key), std::optional<std::string>(value)) << key;
        EXPECT_EQ(IniText::parse(c.file).at("S").size(), c.keys.size());
    }
    // Its write changes the line found, keeping the blanks before it.
    kestrum_test::TempDir dir;
    const std::string path =
        dir.write("kestrum/Kestrum_VS2011.ini", std::string("[Chromat Globals]\r\n  Integration On Time=7\r\nWarnings=0\r\n"));
    IniProfile(path).writeInt("Chromat Globals", "Integration On Time", 9);
    EXPECT_EQ(contentsOf(path), "[Chromat Globals]\r\n  Integration On Time=9\r\nWarnings=0\r\n");
}

// Names as the Windows profile functions (and the registry) take them: a section's name runs to its
// line's last ']' (a comment without one may follow it), and a section or key is found whatever the
// case of its letters (a file as Python's configparser writes it); of a section or key written twice,
// the first is read and written. A write changes the line found, in its own case and form, and
// never adds a second section or key that a stricter reader (configparser) would refuse.
TEST(IniProfile, NamesMatchAsWindowsMatchesThemAndAWriteChangesTheLineFound) {
    const struct {
        const char* name;
        std::string file;
        std::string section, key, read;   // a key as the program names it, and what it reads
        std::string otherSection, other, otherRead;   // another key, and what it reads ("": absent)
        std::string written;              // the file once the key is written "9"
    } cases[] = {
        {"a comment after a section's ']'",
         "[Chromat Globals]\nWarnings=0\n[Integration] ; colours picked by Ana\ncolor=255\n", "Integration", "color", "255",
         "Chromat Globals", "color", "", "[Chromat Globals]\nWarnings=0\n[Integration] ; colours picked by Ana\ncolor=9\n"},
        {"text of any kind after ']'", "[Integration]color=1\ncolor=255\n", "Integration", "color", "255", "", "", "",
         "[Integration]color=1\ncolor=9\n"},
        {"a comment holding a ']' after a section's ']'", "[Integration] ; colours [old]\ncolor=255\n", "Integration",
         "color", "", "Integration] ; colours [old", "color", "255",
         "[Integration] ; colours [old]\ncolor=255\n\n[Integration]\ncolor=9\n"},
        {"a file as configparser writes it",
         "[chromat globals]\nintegration on time = 7\nintegration off time = 42\n\n", "Chromat Globals",
         "Integration On Time", "7", "Chromat Globals", "Integration Off Time", "42",
         "[chromat globals]\nintegration on time = 9\nintegration off time = 42\n\n"},
        {"a section written twice in two cases",
         "[CHROMAT GLOBALS]\nIntegration On Time=7\n\n[Chromat Globals]\nWarnings=1\n", "chromat globals", "WARNINGS",
         "", "Chromat Globals", "Integration On Time", "7",
         "[CHROMAT GLOBALS]\nIntegration On Time=7\nWARNINGS=9\n\n[Chromat Globals]\nWarnings=1\n"},
        {"a key written twice in two cases", "[S]\nKEY=1\nKey=2\n", "S", "key", "1", "", "", "", "[S]\nKEY=9\nKey=2\n"},
        {"a new key of a section named in another case", "[chromat globals]\nwarnings=0\n", "Chromat Globals",
         "Integration On Time", "", "CHROMAT GLOBALS", "Warnings", "0", "[chromat globals]\nwarnings=0\nIntegration On Time=9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", c.file);
        {
            ScopedRecordingUi ui;
            IniProfile p(path);
            EXPECT_EQ(p.read(c.section, c.key), c.read.empty() ? std::nullopt : std::optional(c.read));
            if (!c.other.empty()) {
                EXPECT_EQ(p.read(c.otherSection, c.other), c.otherRead.empty() ? std::nullopt : std::optional(c.otherRead));
            }
            p.write(c.section, c.key, "9");
            EXPECT_TRUE(ui->messages.empty());
        }
        EXPECT_EQ(contentsOf(path), c.written);
        EXPECT_EQ(IniProfile(path).getString(c.section, c.key, ""), "9");
    }
}

namespace {
// `text` in UTF-16 with its byte order mark, little-endian or big, as a Windows tool saves it.
std::string inUtf16(std::u16string_view text, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : text) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}
}  // namespace

// A settings file in UTF-16 with its byte order mark (as Windows' profile functions read it, and as
// Windows tools save it) is read; a write changes its key's line and keeps the file in UTF-16 in the
// same byte order, every other character as it was (letters beyond ASCII, a pair of surrogates, an
// odd last byte), so the tools that made it read it still. What the program writes reads back, a
// path that is not UTF-8 included. One holding a NUL character is set aside, said as UTF-16.
TEST(IniProfile, ASettingsFileInUtf16IsReadAndKeepsItsEncoding) {
    const std::u16string text = u"; R\u00E9glages d'Ana \U0001D11E\r\n[Chromat Globals]\r\nIntegration On Time=7\r\n"
                                u"Integration Off Time=42\r\n";
    const std::string notUtf8 = "/data/lat\xE9.ms";
    for (const bool little : {true, false}) {
        for (const std::string tail : {"", "\x0A"}) {
            SCOPED_TRACE(std::string(little ? "little-endian" : "big-endian") + (tail.empty() ? "" : ", an odd last byte"));
            kestrum_test::TempDir dir;
            const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", inUtf16(text, little) + tail);
            {
                ScopedRecordingUi ui;
                IniProfile p(path);
                EXPECT_EQ(p.getString("Chromat Globals", "Integration On Time", ""), "7");
                EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", ""), "42");
                p.write("Chromat Globals", "Integration On Time", "2.5");
                p.write("Chromat Globals", "Integration Threshold", "1");
                EXPECT_TRUE(ui->messages.empty());
            }
            std::u16string edited = text;
            edited.replace(edited.find(u"=7"), 2, u"=2.5");
            edited += u"Integration Threshold=1\r\n";
            EXPECT_TRUE(contentsOf(path) == inUtf16(edited, little) + tail) << ::testing::PrintToString(contentsOf(path));
            IniProfile(path).write("Recent File List", "File1", notUtf8);
            EXPECT_EQ(IniProfile(path).read("Recent File List", "File1"), std::optional(notUtf8));
            EXPECT_TRUE(contentsOf(path).starts_with(inUtf16(edited, little)));
        }
    }
    // Lone surrogates, which no sound file holds (two that read as UTF-8 side by side among them),
    // stay as they were through a write, and their key reads as before.
    {
        const std::u16string lone = u"[S]\r\nK=\xD800 \xDCC3\xDCA9 \xDC80\r\n";
        kestrum_test::TempDir dir;
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", inUtf16(lone, true));
        const auto before = IniProfile(path).read("S", "K");
        ASSERT_TRUE(before.has_value());
        IniProfile(path).write("T", "K", "1");
        EXPECT_TRUE(contentsOf(path) == inUtf16(lone + u"\r\n[T]\r\nK=1\r\n", true)) << ::testing::PrintToString(contentsOf(path));
        EXPECT_EQ(IniProfile(path).read("S", "K"), before);
    }
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", inUtf16(std::u16string(u"[S]\r\nK=a\0b", 10), true));
    ScopedRecordingUi ui;
    const IniProfile p(path);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " is not text: it is UTF-16 and holds a NUL character at "
                                    "byte 18.\n\nIt was set aside as " + path + ".set-aside, and the program starts "
                                    "with its default settings.");
}

// Every key and value the program writes reads back as it was, whatever its characters, and keeps
// through another program's write of another key: a key never turns into a comment, a section or a
// shorter key, a value keeps its line ends, NUL bytes, blanks at either end and closing Ctrl-Z
// marks (the file's last line included), and a backslash is written as it is.
TEST(IniProfile, WhatTheProgramWritesReadsBackAsItWas) {
    const std::string nul("a\0b", 3);
    const std::vector<std::pair<std::string, std::string>> written = {
        {"Path", "C:\\data\\new\\run.D"},
        {"Hash", "#1; [two] = three"},
        {"#K", "v"},
        {";K", "v"},
        {"[K", "v]"},
        {"a=b", "c=d"},
        {"K\\", "v\\"},
        {"Lines", "one\ntwo\r\nthree\rfour"},
        {"Nul", nul},
        {nul, "key"},
        {"Closing marks", "v\x1A\x1A"},
        {"Marks only", "\x1A"},
        {"Blanks", "  \tv \t "},
        {"  Blank key ", "x"},
        {"Escape", "\x1B" "n \x1B" " \x1B"},
        {"Escape's text", "\\x1A \\x00 \\\\"},
        {"", "empty key"},
        {"Empty", ""},
    };
    kestrum_test::TempDir dir;
    const std::string path = dir.file("kestrum/Kestrum_VS2011.ini");
    {
        IniProfile p(path);
        for (const auto& [key, value] : written) p.write("S", key, value);
        // Last in the file: a closing mark would end its data.
        p.write("T", "Last", "end\x1A");
    }
    IniProfile(path).write("A", "Other", "yes");
    const IniProfile again(path);
    for (const auto& [key, value] : written)
        EXPECT_EQ(again.read("S", key), std::optional<std::string>(value)) << ::testing::PrintToString(key);
    EXPECT_EQ(again.read("T", "Last"), std::optional<std::string>("end\x1A"));
    EXPECT_EQ(IniText::parse(contentsOf(path)).at("S").size(), written.size());
    // Only what a line cannot hold as it is was escaped.
    EXPECT_NE(contentsOf(path).find("\nPath=C:\\data\\new\\run.D\n"), std::string::npos);
    EXPECT_NE(contentsOf(path).find("\nHash=#1; [two] = three\n"), std::string::npos);
}

// A settings file reads as the Windows profile functions read it, and a write changes the lines
// theirs change, so that a file shared with Windows tools, edited by hand or by other programs
// reads alike everywhere: the cases, checked against Wine's implementation of those functions, are
// in WindowsProfileRules.h. The table of what the program writes reads back here as it does there.
TEST(IniProfile, ReadsASettingsFileAsTheWindowsProfileFunctionsDo) {
    for (const auto& rule : kestrum_test::profileReadRules()) {
        SCOPED_TRACE(rule.name);
        kestrum_test::TempDir dir;
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", rule.file);
        EXPECT_EQ(IniProfile(path).read(rule.read.section, rule.read.key), rule.read.value);
    }
}

TEST(IniProfile, AWriteChangesTheLinesTheWindowsProfileFunctionsChange) {
    for (const auto& rule : kestrum_test::profileWriteRules()) {
        SCOPED_TRACE(rule.name);
        kestrum_test::TempDir dir;
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", rule.file);
        {
            ScopedRecordingUi ui;
            IniProfile p(path);
            if (rule.value) p.write(rule.section, rule.key, *rule.value);
            else p.remove(rule.section, rule.key);
            EXPECT_FALSE(p.unsaved());
            for (const auto& read : rule.after) EXPECT_EQ(p.read(read.section, read.key), read.value) << read.key;
        }
        const IniProfile again(path);
        for (const auto& read : rule.after) EXPECT_EQ(again.read(read.section, read.key), read.value) << read.key;
    }
}

// A value reads back as the program wrote it, here and where the Windows profile functions read it:
// a number without the blanks typed around it (the program's conversions skip them too), a text
// whose blanks at either end or quotes reading would drop in a pair of quotes; the program holds
// what the file holds.
TEST(IniProfile, WhatTheProgramWritesReadsAsTheWindowsProfileFunctionsReadIt) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("kestrum/Kestrum_VS2011.ini");
    {
        IniProfile p(path);
        for (const auto& rule : kestrum_test::profileValueRules()) {
            p.write("Written", rule.name, rule.written);
            EXPECT_EQ(p.read("Written", rule.name), std::optional(rule.read)) << rule.name;
        }
    }
    const IniProfile again(path);
    for (const auto& rule : kestrum_test::profileValueRules())
        EXPECT_EQ(again.read("Written", rule.name), std::optional(rule.read)) << rule.name;
    const std::string text = contentsOf(path);
    EXPECT_NE(text.find("\na number typed with blanks around it=0.6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\na formula with blanks around it=\"  C6H6 \"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\na program in quotes=\"\"/opt/my viewer/bin/view\"\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << "an escape where none is needed: " << text;
}

// Values that earlier versions wrote with ESC and a letter (a value's blanks at either end, a
// closing Ctrl-Z, line ends, a NUL byte, ESC itself, a key's '=') read as they were meant, and stay
// so through the program's writes of other keys.
TEST(IniProfile, ValuesEarlierVersionsWroteWithEscapesReadAsTheyWereMeant) {
    const std::string file = "[Chromat Globals]\n"
                             "Integration Threshold=\x1Bs0.6\x1Bs\n"
                             "Formula=\x1Bt" "C6H6\n"
                             "Mark=v\x1Bz\n"
                             "Lines=a\x1Bnb\x1Brc\n"
                             "Nul=a\x1B" "0b\n"
                             "Escape=\x1B" "e\n"
                             "a\x1B=b=c\n";
    const std::vector<std::pair<std::string, std::string>> meant = {
        {"Integration Threshold", " 0.6 "}, {"Formula", "\tC6H6"}, {"Mark", "v\x1A"},  {"Lines", "a\nb\rc"},
        {"Nul", std::string("a\0b", 3)},    {"Escape", "\x1B"},     {"a=b", "c"},
    };
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", file);
    for (const auto& [key, value] : meant)
        EXPECT_EQ(IniProfile(path).read("Chromat Globals", key), std::optional(value)) << ::testing::PrintToString(key);
    IniProfile(path).write("Chromat Globals", "Warnings", "1");
    EXPECT_EQ(contentsOf(path), file + "Warnings=1\n");
    for (const auto& [key, value] : meant)
        EXPECT_EQ(IniProfile(path).read("Chromat Globals", key), std::optional(value)) << ::testing::PrintToString(key);
}

// A write interrupted before its rename (power cut, a failure the file system reports only then)
// leaves the old file whole and is said; nothing is thrown at the program.
TEST(IniProfile, AWriteInterruptedBeforeTheRenameLeavesTheOldFile) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("settings.ini");
    IniProfile p(path);
    p.write("S", "K", "old");
    const std::string oldText = contentsOf(path);

    ScopedRecordingUi ui;
    {
        ScopedBeforeReplace cut([](const std::string&) { throw FileReplaceError(FileReplaceError::Step::Replace, "x", "power cut", 0); });
        EXPECT_NO_THROW(p.write("S", "K", "new"));
    }
    EXPECT_EQ(contentsOf(path), oldText);
    EXPECT_EQ(IniProfile(path).getString("S", "K", ""), "old");
    EXPECT_EQ(p.getString("S", "K", ""), "new");
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " cannot be written: power cut." + kGoesOn);
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, namesIn(dir.str()));
}

// A write the file system refuses (a full disk, a folder or a file the user may not write, a
// settings folder that cannot be made) never ends the program: it is said once, naming the file
// and why; the file keeps what it held, byte for byte, and no temporary is left. The changes stay in
// memory, and the first write that succeeds again (space freed, permission given) saves them all.
TEST(IniProfile, AFailedWriteIsSaidOnceAndTheNextThatSucceedsSavesEveryChange) {
    struct Case {
        const char* name;
        std::string settings;   // relative to the test's folder
        std::function<void(kestrum_test::TempDir&)> refuse, allow;
        std::string why;        // after "cannot be written: "
        bool fullDisk = false;
    };
    kestrum_test::TempDir dirs[4];
    const Case cases[] = {
        {"a full disk", "kestrum/Kestrum_VS2011.ini", {}, {}, "File too large", true},
        {"a folder the user may not write", "kestrum/Kestrum_VS2011.ini",
         [](auto& d) { ::chmod(d.file("kestrum").c_str(), 0555); }, [](auto& d) { ::chmod(d.file("kestrum").c_str(), 0755); },
         "no file can be made in " + dirs[1].file("kestrum") + " (Permission denied)"},
        {"a file the user may not write", "kestrum/Kestrum_VS2011.ini",
         [](auto& d) { ::chmod(d.file("kestrum/Kestrum_VS2011.ini").c_str(), 0444); },
         [](auto& d) { ::chmod(d.file("kestrum/Kestrum_VS2011.ini").c_str(), 0644); }, "Permission denied"},
        {"a settings folder that cannot be made", "home/.config/kestrum/Kestrum_VS2011.ini",
         [](auto& d) { ::chmod(d.file("home").c_str(), 0555); }, [](auto& d) { ::chmod(d.file("home").c_str(), 0755); },
         "its folder " + dirs[3].file("home/.config/kestrum") + " cannot be made (Permission denied)"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir& dir = dirs[i];
        const std::string path = dir.file(c.settings);
        const bool existed = !c.settings.starts_with("home/");
        if (existed) dir.write(c.settings, std::string("[ISO]\nFormula=C6H6\n"));
        else dir.mkdir("home");
        const std::string before = existed ? contentsOf(path) : std::string();
        const std::string folder = std::filesystem::path(path).parent_path().string();

        ScopedRecordingUi ui;
        IniProfile p(path);
        {
            const kestrum_test::ScopedFilePermissions asAUser;
            if (c.refuse) c.refuse(dir);
            std::optional<kestrum_test::ScopedFileSizeLimit> full;
            if (c.fullDisk) full.emplace(8);
            p.write("Home DIR", "DIR", "/data/runs");
            p.write("ISO", "Formula", "CH4");
            p.remove("ISO", "Formula");
            p.write("Workspace", "Layout", "Tabs");
            full.reset();
            ASSERT_EQ(ui->messages.size(), 1u) << "said once";
            EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " cannot be written: " + c.why + "." +
                                                (existed ? kGoesOn : kGoesOnWithoutAFile));
            EXPECT_EQ(ui->messages[0].caption, "Settings");
            EXPECT_EQ(ui->messages[0].icon, MsgIcon::Warning);
            EXPECT_TRUE(p.unsaved());
            EXPECT_EQ(p.getString("Home DIR", "DIR", ""), "/data/runs");
            EXPECT_EQ(p.getString("ISO", "Formula", "none"), "none");
            if (c.allow) c.allow(dir);
        }
        if (existed) {
            EXPECT_EQ(contentsOf(path), before);
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{"Kestrum_VS2011.ini"});
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.file("home/.config")));
        }
        // Space freed, permission given: the next change saves every change kept.
        p.write("Chromat Globals", "Warnings", "1");
        EXPECT_FALSE(p.unsaved());
        EXPECT_EQ(ui->messages.size(), 1u);
        const IniProfile saved(path);
        EXPECT_EQ(saved.getString("Home DIR", "DIR", ""), "/data/runs");
        EXPECT_FALSE(saved.read("ISO", "Formula").has_value());
        EXPECT_EQ(saved.getString("Workspace", "Layout", ""), "Tabs");
        EXPECT_EQ(saved.getString("Chromat Globals", "Warnings", ""), "1");
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"Kestrum_VS2011.ini"});
    }
}

// The settings' folder is made in a home that is there at the first write: an empty one at the start
// is a new account's (made without a skeleton, a fresh container), whose settings are written there
// without a word. A home that is not there, or a ~/.config linked to a disk that is not mounted,
// gets nothing made: the first write says so, naming the home or the link and its target, and the
// end lists the changes not saved; once the place is back, the next change saves every change kept.
TEST(IniProfile, ASettingsWriteWithItsHomeNotThereWritesNothingAndIsSaid) {
    const struct {
        const char* name;
        std::function<void(const kestrum_test::TempDir&)> prepare, mend;
        std::string why;       // "" when the settings are written; "@": the home, "%": the disk
    } cases[] = {
        {"a home that is not there", [](const kestrum_test::TempDir& dir) { dir.mkdir("home"); },
         [](const kestrum_test::TempDir& dir) { dir.mkdir("home/ana"); },
         "the home @ is not there, and the program makes no home"},
        {"a ~/.config linked to a disk that is not mounted",
         [](const kestrum_test::TempDir& dir) {
             dir.mkdir("home/ana");
             dir.mkdir("media/disk");
             std::filesystem::create_symlink(dir.file("media/disk/config"), dir.file("home/ana/.config"));
         },
         [](const kestrum_test::TempDir& dir) { dir.mkdir("media/disk/config"); },
         "@/.config is a link to %/config, which is not there, as on a disk that is not mounted, and the program makes "
         "no folder there"},
        {"a new account's empty home", [](const kestrum_test::TempDir& dir) { dir.mkdir("home/ana"); }, {}, ""},
        {"a new account's home", [](const kestrum_test::TempDir& dir) { dir.write("home/ana/.profile", std::string("# hers\n")); },
         {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string home = dir.file("home/ana");
        dir.mkdir("media/disk");
        c.prepare(dir);
        const kestrum_test::ScopedEnv user("HOME", home.c_str());
        const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ASSERT_EQ(defaultProfilePath(), home + "/.config/kestrum/Kestrum_VS2011.ini");
        ASSERT_EQ(defaultProfileHome(), home);
        const std::vector<std::string> before = namesIn(dir.file("home")), onDisk = namesIn(dir.file("media/disk"));
        ScopedRecordingUi ui;
        IniProfile p(defaultProfilePath(), defaultProfileHome());
        p.writeOwn("Home DIR", "DIR", "/data");
        p.write("ISO", "Formula", "CH4");
        std::string why = c.why;
        for (const auto& [mark, with] : {std::pair{'@', home}, std::pair{'%', dir.file("media/disk")}})
            if (const std::size_t at = why.find(mark); at != std::string::npos) why.replace(at, 1, with);
        if (why.empty()) {
            EXPECT_TRUE(ui->messages.empty());
            EXPECT_EQ(IniProfile(defaultProfilePath()).getString("ISO", "Formula", ""), "CH4");
            EXPECT_EQ(p.saveAtEnd(), "");
            continue;
        }
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "The settings file " + defaultProfilePath() + " cannot be written: " + why + "." +
                                            kGoesOnWithoutAFile);
        EXPECT_EQ(namesIn(dir.file("home")), before) << "a folder made for the home";
        EXPECT_EQ(namesIn(dir.file("media/disk")), onDisk) << "a folder made where the disk is mounted";
        EXPECT_EQ(p.saveAtEnd(), "The settings file " + defaultProfilePath() + " cannot be written: " + why +
                                     ".\n\nThis session's changes were not saved: [ISO] Formula.");
        EXPECT_EQ(namesIn(dir.file("home")), before);
        // The place back: the next change saves every change kept.
        c.mend(dir);
        p.write("ISO", "Formula", "C6H6");
        EXPECT_FALSE(p.unsaved());
        const IniProfile saved(defaultProfilePath());
        EXPECT_EQ(saved.getString("Home DIR", "DIR", ""), "/data");
        EXPECT_EQ(saved.getString("ISO", "Formula", ""), "C6H6");
    }
}

// A home on a network share that drops away while the program holds its settings (the share
// unmounted: the home's folder left empty), or a disk under a linked ~/.config unmounted, and comes
// back. Meanwhile the settings are those the program last read, never the defaults: a dialog opened
// then shows the user's values, its OK writes back those shown as no change, and the user's one
// change is said not written and kept; once the place is back, the end writes that change alone,
// and every other line of the hand-written file stays as it was.
TEST(IniProfile, AHomeAwayForAWhileCostsNoSetting) {
    const std::string file = "; Ana's settings: ask before you change them\r\n"
                             "[Chromat Globals]\r\n"
                             "Integration Threshold=2\r\n"
                             "  Integration On Time=7\r\n"
                             "Integration Off Time=42\r\n";
    const struct {
        const char* name;
        bool linked;             // ~/.config a link to the disk
        std::string why;         // "@": the home, "%": the disk
    } cases[] = {
        {"a home on a share unmounted", false,
         "the home @ holds nothing now, as a network share no longer mounted leaves its folder, and the program makes "
         "no folder in it"},
        {"a disk under ~/.config unmounted", true,
         "@/.config is a link to %/config, which is not there, as on a disk that is not mounted, and the program makes "
         "no folder there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string home = dir.mkdir("home/ana"), disk = dir.mkdir("media/disk"), away = dir.mkdir("away");
        dir.write("home/ana/.profile", std::string("# hers\n"));
        if (c.linked) std::filesystem::create_symlink(disk + "/config", home + "/.config");
        const std::string settings = dir.write(c.linked ? "media/disk/config/kestrum/Kestrum_VS2011.ini"
                                                        : "home/ana/.config/kestrum/Kestrum_VS2011.ini",
                                               file);
        // What goes away: the home's files, or the disk's.
        const std::string gone = c.linked ? disk : home;
        const auto move = [](const std::string& from, const std::string& to) {
            for (const std::string& name : namesIn(from)) std::filesystem::rename(from + "/" + name, to + "/" + name);
        };
        const kestrum_test::ScopedEnv user("HOME", home.c_str());
        const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedRecordingUi ui;
        IniProfile p(defaultProfilePath(), defaultProfileHome());
        const auto shown = [&p] {
            return p.getString("Chromat Globals", "Integration Threshold", "0.5") + " " +
                   p.getString("Chromat Globals", "Integration On Time", "2") + " " +
                   p.getString("Chromat Globals", "Integration Off Time", "100");
        };
        EXPECT_EQ(shown(), "2 7 42");
        move(gone, away);
        ASSERT_TRUE(namesIn(gone).empty());
        // Int Pref opened while it is away, its threshold set and OK pressed.
        EXPECT_EQ(shown(), "2 7 42");
        p.write("Chromat Globals", "Integration Threshold", "2.5");
        p.write("Chromat Globals", "Integration On Time", "7");
        p.write("Chromat Globals", "Integration Off Time", "42");
        EXPECT_EQ(shown(), "2.5 7 42");
        std::string why = c.why;
        for (const auto& [mark, with] : {std::pair{'@', home}, std::pair{'%', disk}})
            if (const std::size_t at = why.find(mark); at != std::string::npos) why.replace(at, 1, with);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text,
                  "The settings file " + defaultProfilePath() + " cannot be written: " + why + "." + kGoesOnWithoutAFile);
        EXPECT_TRUE(namesIn(gone).empty()) << "made while it was away";
        EXPECT_TRUE(p.unsaved());
        // Back: the values as the file holds them, the change kept; the end writes that change.
        move(away, gone);
        EXPECT_EQ(shown(), "2.5 7 42");
        EXPECT_EQ(p.saveAtEnd(), "");
        std::string saved = file;
        saved.replace(saved.find("Threshold=2"), 11, "Threshold=2.5");
        EXPECT_EQ(contentsOf(settings), saved);
        EXPECT_EQ(ui->messages.size(), 1u);
    }
}

// The settings' file and the home its folders are made in: the user's, or where the configuration
// folder lies outside it, the folder that holds that. Without HOME (a program a service or `env -i`
// started), the home is the one the account's entry names, as the toolkit finds it, never the
// folder the program was started from; a relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
TEST(IniProfile, TheDefaultSettingsAreInTheUsersHomeOrTheirConfigurationFolder) {
    const std::string account = [] {
        const passwd* entry = ::getpwuid(::getuid());
        return std::string(entry && entry->pw_dir ? entry->pw_dir : "");
    }();
    ASSERT_FALSE(account.empty()) << "the account has no home in its entry";
    const std::string accounts = account == "/" ? "" : account;   // as a folder holding others
    const char* kFile = "/kestrum/Kestrum_VS2011.ini";
    const struct {
        const char* home;
        const char* config;
        std::string path, madeIn;
    } cases[] = {
        {"/home/ana", nullptr, "/home/ana/.config", "/home/ana"},
        {"/home/ana/", "/home/ana/.config/", "/home/ana/.config", "/home/ana"},
        {"/home/ana", "/home/ana/settings/apps", "/home/ana/settings/apps", "/home/ana"},
        {"/home/ana", "/srv/config/ana", "/srv/config/ana", "/srv/config"},
        {"/home/ana", "/home/anabel/.config", "/home/anabel/.config", "/home/anabel"},
        {"/", nullptr, "/.config", "/"},
        {"/home/ana", "config", "/home/ana/.config", "/home/ana"},
        {"/home/ana", "", "/home/ana/.config", "/home/ana"},
        {nullptr, "/srv/config", "/srv/config", "/srv"},
        {nullptr, nullptr, accounts + "/.config", account},
        {"", "./config", accounts + "/.config", account},
        {"home/ana", nullptr, accounts + "/.config", account},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "-") + " " + (c.config ? c.config : "-"));
        const kestrum_test::ScopedEnv user("HOME", c.home);
        const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(defaultProfilePath(), c.path + kFile);
        EXPECT_EQ(defaultProfileHome(), c.madeIn);
    }
}

// A dialog's OK writes each of its fields: one written as it stands leaves the file alone (each
// used to replace and sync the whole file), unless a save is still owed from a failed one.
TEST(IniProfile, AValueWrittenAsItStandsRewritesNothingUnlessASaveIsOwed) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("settings.ini");
    dir.write("settings.ini", std::string("[ISO]\nFormula=C6H6\nEmpty=\n"));
    const auto inode = [&] {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_ino;
    };
    IniProfile p(path);
    const auto first = inode();
    p.write("ISO", "Formula", "C6H6");
    p.write("ISO", "Empty", "");
    EXPECT_EQ(inode(), first) << "rewritten for values as they stood";
    p.write("ISO", "Other", "");   // a new key, even empty, is a change
    EXPECT_NE(inode(), first);
    EXPECT_EQ(IniProfile(path).read("ISO", "Other"), std::optional<std::string>(""));

    ScopedRecordingUi ui;
    {
        kestrum_test::ScopedFileSizeLimit full(8);
        p.write("ISO", "Formula", "CH4");
    }
    ASSERT_TRUE(p.unsaved());
    p.write("ISO", "Formula", "CH4");   // as it stands in memory, but the file still owes it
    EXPECT_FALSE(p.unsaved());
    EXPECT_EQ(IniProfile(path).getString("ISO", "Formula", ""), "CH4");
}

// A settings file that cannot be read, or anything but a file in its place, is said at the start,
// naming it and why, and never written over: the program runs on its defaults and keeps the
// session's changes in memory. So is a damaged file that cannot be set aside. Tried with a user's
// permissions, also where the tests run as the administrator.
TEST(IniProfile, ASettingsFileThatCannotBeReadIsSaidAndNeverWrittenOver) {
    kestrum_test::TempDir dir;
    const std::string unreadable = dir.write("unreadable/Kestrum_VS2011.ini", std::string("[ISO]\nFormula=C6H6\n"));
    ::chmod(unreadable.c_str(), 0);
    const std::string folder = dir.mkdir("folder/Kestrum_VS2011.ini");
    const std::string damaged = dir.write("closed/Kestrum_VS2011.ini", std::string("[ISO]\0\n", 7));
    ::chmod(dir.file("closed").c_str(), 0555);
    const std::string notADirectory = dir.write("file", std::string("a file")) + "/Kestrum_VS2011.ini";
    const struct {
        const char* name;
        std::string path;
        std::string message;
    } cases[] = {
        {"a file the user may not read", unreadable, "cannot be read: Permission denied."},
        {"a folder", folder, "cannot be read: Is a directory."},
        {"a file in its folder's place", notADirectory, "cannot be read: Not a directory."},
        {"a damaged file that cannot be set aside", damaged,
         "is not text: it holds a NUL byte at byte 5.\n\nIt could not be set aside (Permission denied)."},
    };
    const auto check = [&](const std::string& name, const std::string& path, const std::string& message) {
        SCOPED_TRACE(name);
        const auto entries = [&] {
            std::vector<std::string> all;
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) all.push_back(e.path().string());
            std::sort(all.begin(), all.end());
            return all;
        };
        const std::vector<std::string> before = entries();
        ScopedRecordingUi ui;
        {
            const kestrum_test::ScopedFilePermissions asAUser;
            IniProfile p(path);
            ASSERT_EQ(ui->messages.size(), 1u);
            EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " " + message + kKeptInMemory);
            EXPECT_EQ(ui->messages[0].caption, "Settings");
            EXPECT_FALSE(p.writesToFile());
            EXPECT_EQ(p.getString("ISO", "Formula", "H2O"), "H2O");
            p.write("ISO", "Formula", "CH4");
            p.write("Home DIR", "DIR", "/data");
            p.remove("Home DIR", "DIR");
            EXPECT_EQ(p.getString("ISO", "Formula", "H2O"), "CH4");
            EXPECT_EQ(ui->messages.size(), 1u);
        }
        EXPECT_EQ(entries(), before);
    };
    for (const auto& c : cases) check(c.name, c.path, c.message);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    ::chmod(unreadable.c_str(), 0600);
    EXPECT_EQ(contentsOf(unreadable), "[ISO]\nFormula=C6H6\n");
    EXPECT_EQ(contentsOf(damaged), std::string("[ISO]\0\n", 7));
    ::chmod(dir.file("closed").c_str(), 0755);
    // A FIFO (never opened: the open would wait for a writer), a device, a socket, a link loop.
    kestrum_test::forEachSpecialFile(
        [&](const kestrum_test::SpecialFile& file) { check(file.kind, file.path, std::string("cannot be read: ") + file.reason + "."); },
        ".ini");
}

// A FIFO in the lock's place (made there by hand or by another program) never stops the program:
// it is set aside without being opened (an open would wait for a writer), said, and the settings
// are read and written.
TEST(IniProfile, AFifoInTheLocksPlaceNeverStopsTheProgram) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", std::string("[Home DIR]\nDIR=/data\n"));
    const std::string lock = path + ".lock";
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    kestrum_test::FifoWatchdog watchdog(lock, std::chrono::seconds(10));
    ScopedRecordingUi ui;
    IniProfile p(path);
    EXPECT_EQ(p.getString("Home DIR", "DIR", ""), "/data");
    p.write("ISO", "Formula", "CH4");
    EXPECT_FALSE(p.unsaved());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "The settings' lock " + lock + " is a FIFO, which cannot serve as a lock: it was set "
                                     "aside as " + lock + ".set-aside.");
    EXPECT_FALSE(watchdog.released()) << "an open waited on the FIFO";
    EXPECT_EQ(contentsOf(path), "[Home DIR]\nDIR=/data\n\n[ISO]\nFormula=CH4\n");
    EXPECT_TRUE(std::filesystem::is_fifo(lock + ".set-aside"));
}

namespace {
// Runs `work` in a process of its own, as user `uid` (group `gid`) where the tests run as the
// administrator, else as the tests' own user held to files' permissions; returns what it returned.
std::string inAProcessAs(uid_t uid, gid_t gid, const std::function<std::string()>& work) {
    return kestrum_test::inAChildProcess([&] {
        if (::geteuid() != 0 || (::setgroups(1, &gid) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0)) {
            const kestrum_test::ScopedFilePermissions asAUser;
            return work();
        }
        return std::string("cannot act as that user");
    });
}

// Tells whether what stands at a path is opened while this lives, by whichever name it has then.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) m_watching = ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_DONT_FOLLOW) >= 0;
    }
    ~OpenWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool watching() const { return m_watching; }
    bool opened() const {
        char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
    bool m_watching = false;
};
}  // namespace

// What stands in the place of the settings' lock and cannot serve as one: another user's lock file
// of mode 000 (a killed run under another account leaves it so; the tests' own file where they do
// not run as the administrator), a folder, a link to /dev/zero, another user's FIFO or device. In
// the user's own folder it is set aside there, never opened, said once, and every change is saved.
// Where it cannot be set aside (the folder may not be written, or is not the user's), the message
// names the lock as the cause and who can remove it, and the change waits in memory.
TEST(IniProfile, WhatCannotServeAsTheSettingsLockIsSetAsideAndNoChangeIsLost) {
    const bool administrator = ::geteuid() == 0;
    constexpr uid_t kUser = 4322, kOther = 4321, kThird = 4323;
    constexpr gid_t kGroup = 4400;
    const std::string start = "[Home DIR]\nDIR=/data\n";
    // Where the tests run as the administrator, the lock is another user's, or the user's own.
    const auto others = [&](const std::string& lock) {
        if (administrator) {
            ASSERT_EQ(::lchown(lock.c_str(), kOther, kOther), 0);
        }
    };
    const auto users = [&](const std::string& lock) {
        if (administrator) {
            ASSERT_EQ(::lchown(lock.c_str(), kUser, kGroup), 0);
        }
    };
    const auto closedFile = [&](const std::string& lock) {
        ASSERT_TRUE(std::ofstream(lock).good());
        ::chmod(lock.c_str(), 0);
        others(lock);
    };
    const auto linkToZero = [&](const std::string& lock) {
        std::filesystem::create_symlink("/dev/zero", lock);
        users(lock);
    };
    const std::string closedFileIs = administrator ? "is a file of user 4321 that this user may not open (Permission denied)"
                                                   : "cannot be opened (Permission denied)";
    const struct {
        const char* name;
        std::function<void(const std::string& lock)> make;
        std::string there;   // what the messages say of it, after "lock ... "
        uid_t folderOwner;
        mode_t folderMode;
        std::string cannot;  // why it is not set aside and who can remove it; "" where it is set aside
        bool administratorOnly;
    } cases[] = {
        {"another user's file of mode 000", closedFile, closedFileIs, kUser, 0755, "", false},
        {"a folder",
         [&](const std::string& lock) {
             std::filesystem::create_directory(lock);
             users(lock);
         },
         "is a folder", kUser, 0755, "", false},
        {"a link to /dev/zero", linkToZero, "is a link to /dev/zero", kUser, 0755, "", false},
        {"another user's FIFO",
         [&](const std::string& lock) {
             ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
             others(lock);
         },
         "is a FIFO of user 4321", kUser, 0755, "", true},
        {"another user's character device",
         [&](const std::string& lock) {
             ASSERT_EQ(::mknod(lock.c_str(), S_IFCHR | 0644, ::makedev(1, 5)), 0);
             others(lock);
         },
         "is a character device of user 4321", kUser, 0755, "", true},
        {"a link to /dev/zero in a folder it may not write", linkToZero, "is a link to /dev/zero", kUser, 0555,
         "it cannot be set aside (Permission denied). Remove it", false},
        {"another user's file in a third user's read-only folder", closedFile, closedFileIs, kThird, 0555,
         "it is left as it is in a folder that is not this user's. It can be removed by the folder's owner (user 4323) "
         "or an administrator",
         true},
        {"another user's file in a third user's folder that all may write, with the sticky bit", closedFile, closedFileIs,
         kThird, 01777,
         "it is left as it is in a folder that is not this user's. It can be removed by its owner (user 4321), the "
         "folder's owner (user 4323) or an administrator",
         true},
    };
    for (const auto& c : cases) {
        if (c.administratorOnly && !administrator) continue;
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        ::chmod(dir.str().c_str(), 0755);
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", start);
        const std::string folder = dir.file("kestrum"), lock = path + ".lock";
        c.make(lock);
        const auto kind = std::filesystem::symlink_status(lock).type();
        if (administrator) {
            ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, kGroup), 0);
            ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
        }
        ::chmod(folder.c_str(), c.folderMode);
        const OpenWatch watch(lock);
        ASSERT_TRUE(watch.watching());
        const std::string said = inAProcessAs(kUser, kGroup, [&] {
            ScopedRecordingUi ui;
            IniProfile p(path);
            p.write("ISO", "Formula", "CH4");
            std::string text = p.unsaved() ? "owed" : "saved";
            for (const auto& m : ui->messages) text += " | " + m.text;
            return text;
        });
        ::chmod(folder.c_str(), 0755);
        EXPECT_FALSE(watch.opened());
        const std::string left = c.cannot.empty() ? lock + ".set-aside" : lock;
        EXPECT_EQ(std::filesystem::symlink_status(left).type(), kind) << "left as it was";
        if (c.cannot.empty()) {
            EXPECT_EQ(said, "saved | The settings' lock " + lock + " " + c.there + ", which cannot serve as a lock: it "
                            "was set aside as " + lock + ".set-aside.");
            EXPECT_EQ(contentsOf(path), start + "\n[ISO]\nFormula=CH4\n");
            EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Kestrum_VS2011.ini", "Kestrum_VS2011.ini.lock.set-aside"}));
        } else {
            EXPECT_EQ(said, "owed | The settings file " + path + " cannot be written: its lock " + lock + " " + c.there +
                                "; " + c.cannot + "." + kGoesOn);
            EXPECT_EQ(contentsOf(path), start);
        }
        // The watch sees an open.
        if (kind == std::filesystem::file_type::fifo || kind == std::filesystem::file_type::character) {
            const int fd = ::open(left.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_GE(fd, 0);
            if (fd >= 0) ::close(fd);
            EXPECT_TRUE(watch.opened());
        }
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/zero"));
    // Another user's lock of mode 000 that a process holds is a lock in use: waited for as one and
    // never set aside.
    if (!administrator) return;
    kestrum_test::TempDir dir;
    ::chmod(dir.str().c_str(), 0755);
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", start);
    const std::string lock = dir.write("kestrum/Kestrum_VS2011.ini.lock", std::string());
    ASSERT_EQ(::chown(lock.c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0), 0);
    ASSERT_EQ(::chown(dir.file("kestrum").c_str(), kUser, kGroup), 0);
    ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
    const int held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string said = inAProcessAs(kUser, kGroup, [&] {
        ScopedRecordingUi ui;
        IniProfile p(path);
        p.write("ISO", "Formula", "CH4");
        return std::string(p.unsaved() ? "owed" : "saved") + " " + std::to_string(ui->messages.size()) + " " +
               (ui->messages.empty() ? std::string() : ui->messages[0].text.substr(0, ui->messages[0].text.find(':')));
    });
    ::close(held);
    EXPECT_EQ(said, "owed 1 The settings file " + path + " is held by another program");
    EXPECT_EQ(contentsOf(path), start);
    EXPECT_EQ(namesIn(dir.file("kestrum")), (std::vector<std::string>{"Kestrum_VS2011.ini", "Kestrum_VS2011.ini.lock"}));
}

// What stood in the lock's place and was set aside is said with only what followed: at the start,
// that it was set aside; at a write, that the settings are saved as before once they are, and on a
// full disk no more than that it was set aside (the write's own message says it failed).
TEST(IniProfile, ALockSetAsideIsSaidWithOnlyWhatFollowed) {
    const struct {
        const char* name;
        bool atStart, fullDisk;
    } cases[] = {
        {"at the start", true, false},
        {"at the start on a full disk", true, true},
        {"at a write", false, false},
        {"at a write on a full disk", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", std::string("[Home DIR]\nDIR=/data\n"));
        const std::string lock = path + ".lock";
        const std::string setAside = "The settings' lock " + lock + " is a folder, which cannot serve as a lock: it was "
                                     "set aside as " + lock + ".set-aside";
        ScopedRecordingUi ui;
        std::optional<kestrum_test::ScopedFileSizeLimit> full;
        if (c.fullDisk) full.emplace(8);
        if (c.atStart) std::filesystem::create_directory(lock);
        IniProfile p(path);
        if (!c.atStart) std::filesystem::create_directory(lock);
        p.write("ISO", "Formula", "CH4");
        full.reset();
        std::vector<std::string> said;
        for (const auto& m : ui->messages) said.push_back(m.text);
        std::vector<std::string> expected{setAside + (c.atStart || c.fullDisk ? "." : ", and the settings are saved as before.")};
        if (c.fullDisk) expected.push_back("The settings file " + path + " cannot be written: File too large." + kGoesOn);
        EXPECT_EQ(said, expected);
        EXPECT_EQ(p.unsaved(), c.fullDisk);
    }
}

// Settings kept in a folder of dotfiles, the settings file a link to the file there: the file the
// link names is read and written, keeping its permissions, and the link stays. A dangling link gets
// the file it names; a damaged file behind a link is set aside beside itself.
TEST(IniProfile, FollowsALinkToTheSettingsFile) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("config/kestrum/Kestrum_VS2011.ini");
    const std::string named = dir.file("dotfiles/kestrum.ini");
    dir.mkdir("config/kestrum");
    dir.mkdir("dotfiles");
    std::filesystem::create_symlink("../../dotfiles/kestrum.ini", path);
    const auto linkKept = [&] {
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(std::filesystem::read_symlink(path), "../../dotfiles/kestrum.ini");
        EXPECT_EQ(namesIn(dir.file("config/kestrum")), std::vector<std::string>{"Kestrum_VS2011.ini"});
    };
    ScopedRecordingUi ui;
    // Dangling: the first change makes the file it names.
    IniProfile(path).write("ISO", "Formula", "C6H6");
    linkKept();
    EXPECT_EQ(contentsOf(named), "[ISO]\nFormula=C6H6\n");
    ::chmod(named.c_str(), 0600);
    {
        IniProfile p(path);
        EXPECT_EQ(p.getString("ISO", "Formula", ""), "C6H6");
        p.write("ISO", "Formula", "CH4");
    }
    linkKept();
    EXPECT_EQ(contentsOf(named), "[ISO]\nFormula=CH4\n");
    struct stat st {};
    ASSERT_EQ(::stat(named.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(namesIn(dir.file("dotfiles")), std::vector<std::string>{"kestrum.ini"});
    EXPECT_TRUE(ui->messages.empty());

    dir.write("dotfiles/kestrum.ini", std::string("[ISO]\0\n", 7));
    IniProfile damaged(path);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " is not text: it holds a NUL byte at byte 5.\n\n"
                                    "It was set aside as " + named + ".set-aside, and the program starts with its default settings.");
    damaged.write("ISO", "Formula", "H2O");
    linkKept();
    EXPECT_EQ(contentsOf(named), "[ISO]\nFormula=H2O\n");
    EXPECT_EQ(contentsOf(named + ".set-aside"), std::string("[ISO]\0\n", 7));
}

TEST(Profile, ScopedMemoryProfileRestoresThePrevious) {
    profile().write("A", "B", "outer");
    {
        ScopedMemoryProfile scoped;
        EXPECT_FALSE(profile().read("A", "B"));
        profile().write("A", "B", "inner");
    }
    EXPECT_EQ(profile().getString("A", "B", ""), "outer");
}

// A settings file this program did not write — far larger than its settings fill, or binary — is
// neither held nor rewritten at every change: it is set aside whole, the user is told, and the
// program starts on its defaults. One up to the bound is read as it stands.
TEST(IniProfile, SetsAsideAFileTooLargeOrNotTextAndStartsOnTheDefaults) {
    const std::string entry = "[ISO]\nFormula=C6H6\n";
    std::string largest;
    while (largest.size() + entry.size() <= IniProfile::kLargestFile) largest += entry;
    largest += std::string(IniProfile::kLargestFile - largest.size(), '\n');
    const struct {
        const char* name;
        std::string bytes;
        std::string why;   // "" when the file is read
    } cases[] = {
        {"at the bound", largest, ""},
        {"one byte past it", largest + "\n", "is 4.0 MB, more than the 4 MB any settings file of this program holds"},
        {"eight megabytes of sections", std::string(8u << 20, '['), "is 8.0 MB, more than the 4 MB any settings file of this program holds"},
        {"binary", entry + std::string("\x7f" "ELF\x02\x01\x01\0\0=\0\n[\x89]\n", 16), "is not text: it holds a NUL byte at byte 26"},
    };
    for (const auto& c : cases) {
        kestrum_test::TempDir dir;
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", c.bytes);
        ScopedRecordingUi ui;
        IniProfile p(path);
        if (c.why.empty()) {
            EXPECT_EQ(p.getString("ISO", "Formula", "H2O"), "C6H6") << c.name;
            EXPECT_TRUE(ui->messages.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(p.getString("ISO", "Formula", "H2O"), "H2O") << c.name;
        ASSERT_EQ(ui->messages.size(), 1u) << c.name;
        EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " " + c.why + ".\n\nIt was set aside as " + path +
                                             ".set-aside, and the program starts with its default settings.")
            << c.name;
        EXPECT_EQ(ui->messages[0].caption, "Settings");
        EXPECT_EQ(ui->messages[0].icon, MsgIcon::Warning);
        std::ifstream aside(path + ".set-aside", std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(aside), {}) == c.bytes) << c.name;
        // A change writes a settings file of the program's own, holding only what it keeps.
        p.write("ISO", "Formula", "CH4");
        EXPECT_EQ(std::filesystem::file_size(path), 18u) << c.name;
        EXPECT_EQ(IniProfile(path).getString("ISO", "Formula", ""), "CH4") << c.name;
    }
}

// Damaged again after a start that set a copy aside, the settings file goes aside beside that copy:
// every copy keeps its own name and content, and the message names the one just written. A name
// something else holds already (a folder, a link to nothing) is passed over, never replaced.
TEST(IniProfile, ASettingsFileDamagedAgainIsSetAsideBesideEveryEarlierCopy) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("kestrum/Kestrum_VS2011.ini");
    std::filesystem::create_directories(dir.file("kestrum"));
    std::filesystem::create_directory(path + ".set-aside-4");
    std::filesystem::create_symlink(dir.file("gone"), path + ".set-aside-5");
    const char* const names[] = {".set-aside", ".set-aside-2", ".set-aside-3", ".set-aside-6"};
    std::vector<std::pair<std::string, std::string>> copies;  // name, content
    int start = 0;
    for (const char* name : names) {
        ++start;
        const std::string damaged = "[ISO]\nFormula=C" + std::to_string(start) + std::string("\0\x01", 2);
        dir.write("kestrum/Kestrum_VS2011.ini", damaged);
        copies.emplace_back(path + name, damaged);
        ScopedRecordingUi ui;
        IniProfile p(path);
        ASSERT_EQ(ui->messages.size(), 1u) << "start " << start;
        EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " is not text: it holds a NUL byte at byte " +
                                             std::to_string(damaged.size() - 2) + ".\n\nIt was set aside as " + path +
                                             name + ", and the program starts with its default settings.")
            << "start " << start;
        for (const auto& [copy, content] : copies) {
            std::ifstream in(copy, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content) << copy << " after start " << start;
        }
        // The run writes settings of its own, which the next start finds damaged.
        p.write("ISO", "Formula", "CH4");
    }
    EXPECT_TRUE(std::filesystem::is_directory(path + ".set-aside-4"));
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".set-aside-5"));
    EXPECT_FALSE(std::filesystem::exists(path + ".set-aside-7"));
}

// Two programs open on one settings file, as two windows of the program on one account: each
// change either makes is kept, whatever the other wrote before or after it, a key one wrote is read
// by the other as it now stands, and a change owed from a failed write is saved with the next one.
// (Each used to rewrite the whole file from what it read at its start: the last writer's copy won.)
TEST(IniProfile, TwoProgramsOnOneSettingsFileKeepEachOthersChanges) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini",
                                       std::string("[Chromat Globals]\nIntegration Threshold=0.5\nDecimal Places=2\n\n"
                                                   "[Home DIR]\nDIR=/data\n"));
    kestrum_test::SettingsProgram first(path), second(path);
    ASSERT_TRUE(first.running() && second.running());
    const struct {
        const kestrum_test::SettingsProgram& program;
        const char* command;
        const char* answer;
    } steps[] = {
        {first, "w\tChromat Globals\tIntegration Threshold\t0.91", "saved"},
        {second, "w\tChromat Globals\tIncludeTitle\t1", "saved"},
        {first, "r\tChromat Globals\tIncludeTitle", "1"},
        {second, "r\tChromat Globals\tIntegration Threshold", "0.91"},
        {first, "d\tChromat Globals\tDecimal Places", "saved"},
        {second, "r\tChromat Globals\tDecimal Places", "<absent>"},
        // A write the disk refuses is owed, and saved with the first program's next change.
        {first, "full", "full"},
        {first, "w\tISO\tFormula\tC6H6", "owed"},
        {first, "room", "room"},
        {second, "w\tSpectrum Globals\tTitle\t1", "saved"},
        {second, "r\tISO\tFormula", "<absent>"},
        {first, "r\tISO\tFormula", "C6H6"},
        {first, "w\tChromat Globals\tIntegration Threshold\t0.92", "saved"},
        {second, "r\tISO\tFormula", "C6H6"},
        {second, "r\tChromat Globals\tIntegration Threshold", "0.92"},
    };
    for (const auto& s : steps) EXPECT_EQ(s.program.ask(s.command), s.answer) << s.command;
    EXPECT_EQ(contentsOf(path), "[Chromat Globals]\nIntegration Threshold=0.92\nIncludeTitle=1\n\n[Home DIR]\nDIR=/data\n\n"
                                "[Spectrum Globals]\nTitle=1\n\n[ISO]\nFormula=C6H6\n");
    // The lock beside the file goes with each write.
    EXPECT_EQ(namesIn(dir.file("kestrum")), std::vector<std::string>{"Kestrum_VS2011.ini"});
}

// Two programs writing at once never write over each other's change between their read and their
// write: every key of both is in the file. So where their lock keeps neither off (two mounts of a
// network file system that share no locks, each program's lock in a folder of its own), whether
// the file system exchanges files in one step or only renames them: a write is made only over the
// file its program read, one that displaced another's takes its changes again, and one displaced is
// written again by its program. An update of a section is one step where the lock holds the other
// off: two programs counting in one key at once lose no count.
TEST(IniProfile, TwoProgramsWritingAtOnceLoseNoChange) {
    enum class Lock { Shared, EachItsOwn, EachItsOwnNoExchange };
    for (const Lock lock : {Lock::Shared, Lock::EachItsOwn, Lock::EachItsOwnNoExchange}) {
        SCOPED_TRACE(lock == Lock::Shared       ? "a lock they share"
                     : lock == Lock::EachItsOwn ? "a lock each that the other does not see"
                                                : "a lock each, on a file system that exchanges no files");
        const bool sharedLock = lock == Lock::Shared;
        kestrum_test::TempDir dir;
        const std::string path = dir.file("kestrum/Kestrum_VS2011.ini");
        constexpr int kEach = 40;
        {
            const std::string firstLock = sharedLock ? std::string() : dir.mkdir("first"),
                              secondLock = sharedLock ? std::string() : dir.mkdir("second");
            const bool noExchange = lock == Lock::EachItsOwnNoExchange;
            kestrum_test::SettingsProgram first(path, KESTRUM_SETTINGS_PROGRAM, firstLock, noExchange),
                second(path, KESTRUM_SETTINGS_PROGRAM, secondLock, noExchange);
            ASSERT_TRUE(first.running() && second.running());
            // A lock they share that one holds past a second (a busy machine) leaves the other's
            // changes owed for its next write, and says so.
            const auto saved = [&](const std::string& answer) { return answer == "saved" || (sharedLock && answer == "owed"); };
            const auto atOnce = [&](const std::string& byFirst, const std::string& bySecond) {
                first.send(byFirst);
                second.send(bySecond);
                const std::string byFirstAnswer = first.answer(), bySecondAnswer = second.answer();
                EXPECT_TRUE(saved(byFirstAnswer)) << byFirst << ": " << byFirstAnswer;
                EXPECT_TRUE(saved(bySecondAnswer)) << bySecond << ": " << bySecondAnswer;
            };
            atOnce("many\tChrom Lib\tfirst\t" + std::to_string(kEach), "many\tChrom Lib\tsecond\t" + std::to_string(kEach));
            const std::string count = "count\tRecent File List\tOpened\t" + std::to_string(kEach);
            if (sharedLock) atOnce(count, count);
            // Each ends as the program does, the other at rest: its last write finds what a save of
            // the other's under way at its latest writes put over them, and writes what is owed.
            for (const kestrum_test::SettingsProgram* program : {&first, &second}) {
                EXPECT_EQ(program->ask("end"), "saved");
                const std::string said = program->ask("said");
                EXPECT_TRUE(said.empty() || (sharedLock && said.starts_with("The settings file " + path +
                                                                            " is held by another program: its lock") &&
                                             said.find(" | ") == std::string::npos))
                    << said;
            }
        }
        const IniProfile p(path);
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(p.getInt("Chrom Lib", "first" + std::to_string(i), -1), i);
            EXPECT_EQ(p.getInt("Chrom Lib", "second" + std::to_string(i), -1), i);
        }
        if (sharedLock) {
            EXPECT_EQ(p.getInt("Recent File List", "Opened", 0), 2 * kEach);
        }
        EXPECT_EQ(namesIn(dir.file("kestrum")), std::vector<std::string>{"Kestrum_VS2011.ini"});
    }
}

// Where the lock keeps none off, another program's save that was under way when this one's write
// took the name (its temporary beside the file) may put its file, made from the file before, over
// it afterwards, however late on a busy machine: the change is written again, at the end's write
// too. Once no save was under way, or a look after the last one ended found the change in the
// file, a file without it was made by a program that read it and took it out: that stands.
TEST(IniProfile, AWriteIsWrittenAgainOnlyWhereASaveUnderWayAtItCameAfter) {
    const std::string before = "[ISO]\nFormula=CH4\n", theirs = before + "[Theirs]\nKey=kept\n";
    const struct {
        const char* name;
        bool underWay;      // another program's save is under way as this one writes
        bool seenHeld;      // it ends, and a look finds this write in the file, before theirs comes
        std::string after;  // the file once the program ended
    } cases[] = {
        {"a save under way at the write comes after it", true, false, theirs + "\n[Mine]\nKey=mine\n"},
        {"no save under way at the write", false, false, theirs},
        {"the save under way ended and the write was found held", true, true, theirs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", before);
        // Named as a save of a program that runs writes its temporary.
        const std::string temporary = path + ".tmp" + std::to_string(::getppid()) + "-0";
        ScopedRecordingUi ui;
        IniProfile p(path);
        if (c.underWay) std::ofstream(temporary) << before;
        p.write("Mine", "Key", "mine");
        EXPECT_EQ(contentsOf(path), before + "\n[Mine]\nKey=mine\n");
        if (c.seenHeld) {
            std::filesystem::remove(temporary);
            EXPECT_EQ(p.getString("Mine", "Key", ""), "mine");
        }
        // Their file, dated seconds after this write by the file system's clock, takes the name.
        dir.write("kestrum/theirs", theirs);
        const timespec later[2] = {{::time(nullptr) + 10, 0}, {::time(nullptr) + 10, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("kestrum/theirs").c_str(), later, 0), 0);
        std::filesystem::rename(dir.file("kestrum/theirs"), path);
        std::filesystem::remove(temporary);
        EXPECT_EQ(p.saveAtEnd(), "");
        EXPECT_EQ(contentsOf(path), c.after);
        EXPECT_TRUE(ui->messages.empty());
    }
}

// Another program's write lands between this one's read of the file and its replacement of it, its
// lock keeping none off: the file there is no longer the one read, and that program's text takes
// this write's change, so both changes stand, and a section's update is made anew from it.
TEST(IniProfile, AnotherProgramsWriteBetweenThisOnesReadAndWriteIsKept) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", std::string("[ISO]\nFormula=CH4\n[Recent File List]\nOpened=1\n"));
    ScopedRecordingUi ui;
    IniProfile p(path);
    EXPECT_EQ(p.getString("ISO", "Formula", ""), "CH4");
    int others = 0;
    {
        // Written as another program writes it: whole, beside it, renamed over it.
        const ScopedBeforeReplace between([&](const std::string&) {
            if (others++ > 0) return;
            std::ofstream(dir.file("kestrum/theirs"), std::ios::binary)
                << "[ISO]\nFormula=C6H6\n[Recent File List]\nOpened=5\n[Theirs]\nKey=kept\n";
            std::filesystem::rename(dir.file("kestrum/theirs"), path);
        });
        p.write("Mine", "Key", "mine");
        p.updateSection("Recent File List", [](SectionKeys& keys) { keys["Opened"] = std::to_string(std::stoi(keys["Opened"]) + 1); });
    }
    EXPECT_EQ(others, 3) << "the write made again, then the update";
    EXPECT_FALSE(p.unsaved());
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(contentsOf(path), "[ISO]\nFormula=C6H6\n[Recent File List]\nOpened=6\n[Theirs]\nKey=kept\n\n[Mine]\nKey=mine\n");
    EXPECT_EQ(p.getString("ISO", "Formula", ""), "C6H6");
    EXPECT_EQ(namesIn(dir.file("kestrum")), std::vector<std::string>{"Kestrum_VS2011.ini"});
}

// The settings file made, while the program runs, one it cannot take: one that is not text is
// set aside at the next change, as at a start, and the settings as the program last read them go
// on with the change; one it may not read is never written over, and the change is owed.
TEST(IniProfile, ASettingsFileSpoiltWhileTheProgramRunsIsNeverWrittenOver) {
    const std::string start = "[Home DIR]\nDIR=/data\n";
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", start);
    {
        ScopedRecordingUi ui;
        IniProfile p(path);
        const std::string binary("[ISO]\0\n", 7);
        dir.write("kestrum/Kestrum_VS2011.ini", binary);
        EXPECT_EQ(p.getString("Home DIR", "DIR", ""), "/data");
        p.write("ISO", "Formula", "CH4");
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " is not text: it holds a NUL byte at byte 5.\n\n"
                                        "It was set aside as " + path + ".set-aside, and the program goes on with the "
                                        "settings it last read, which it writes in its place.");
        EXPECT_EQ(contentsOf(path + ".set-aside"), binary);
        EXPECT_EQ(contentsOf(path), "[Home DIR]\nDIR=/data\n\n[ISO]\nFormula=CH4\n");
        EXPECT_FALSE(p.unsaved());
    }
    dir.write("kestrum/Kestrum_VS2011.ini", start);
    ScopedRecordingUi ui;
    IniProfile p(path);
    ::chmod(path.c_str(), 0200);
    {
        const kestrum_test::ScopedFilePermissions asAUser;
        p.write("ISO", "Formula", "CH4");
    }
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " cannot be written: Permission denied." + kGoesOn);
    EXPECT_TRUE(p.unsaved());
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(contentsOf(path), start);
    p.write("Home DIR", "DIR", "/more");
    EXPECT_EQ(contentsOf(path), "[Home DIR]\nDIR=/more\n\n[ISO]\nFormula=CH4\n");
}

// Spoilt while the program runs in a folder where it cannot be set aside (one the user may not
// write, its lock file left there by a program killed earlier): said as what the program does then
// (it goes on with the settings it last read, in memory), and never written over.
TEST(IniProfile, ASettingsFileSpoiltWhileTheProgramRunsThatCannotBeSetAsideIsLeftAsItIs) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", std::string("[Home DIR]\nDIR=/data\n"));
    ScopedRecordingUi ui;
    IniProfile p(path);
    const std::string binary("[ISO]\0\n", 7);
    dir.write("kestrum/Kestrum_VS2011.ini", binary);
    dir.write("kestrum/Kestrum_VS2011.ini.lock", std::string());
    ::chmod(dir.file("kestrum").c_str(), 0555);
    {
        const kestrum_test::ScopedFilePermissions asAUser;
        p.write("ISO", "Formula", "CH4");
    }
    ::chmod(dir.file("kestrum").c_str(), 0755);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "The settings file " + path + " is not text: it holds a NUL byte at byte 5.\n\n"
                                    "It could not be set aside (Permission denied).\n\nThe program goes on with the "
                                    "settings it last read, leaves what is there as it is and keeps this session's "
                                    "changes in memory only.");
    EXPECT_FALSE(p.writesToFile());
    EXPECT_EQ(p.getString("Home DIR", "DIR", ""), "/data");
    EXPECT_EQ(p.getString("ISO", "Formula", ""), "CH4");
    EXPECT_EQ(contentsOf(path), binary);
    EXPECT_EQ(namesIn(dir.file("kestrum")), (std::vector<std::string>{"Kestrum_VS2011.ini", "Kestrum_VS2011.ini.lock"}));
}

// A value equal to what a program last read or wrote for a key is no change of that program's: a
// dialog's OK that writes back every field it opened with keeps what another program changed
// meanwhile in a key the user left alone there, a key absent and read with a default included
// (still absent, it takes that default), and writes the field the user changed. A value the
// program read again since is what it knows.
TEST(IniProfile, ADialogsOkKeepsAnotherProgramsChangeOfAKeyItDidNotChange) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini",
                                       std::string("[Chromat Globals]\nIntegration Threshold=1.25\nIntegration On Time=2\n"));
    kestrum_test::SettingsProgram a(path), b(path);
    ASSERT_TRUE(a.running() && b.running());
    const std::string s = "\tChromat Globals\t";
    const struct {
        const kestrum_test::SettingsProgram& program;
        std::string command;
        const char* answer;
    } steps[] = {
        // A opens Int Pref: the four keys with the dialog's defaults.
        {a, "r" + s + "Integration Threshold\t0.5", "1.25"},
        {a, "r" + s + "Integration On Time\t2", "2"},
        {a, "r" + s + "Integration BaseLine\t0", "0"},
        {a, "r" + s + "Integration Off Time\t100", "100"},
        // B sets the threshold and ticks Draw baseline.
        {b, "w" + s + "Integration Threshold\t2.5", "saved"},
        {b, "w" + s + "Integration BaseLine\t1", "saved"},
        // A's user changes only the on time, and OK writes all four.
        {a, "w" + s + "Integration Threshold\t1.25", "saved"},
        {a, "w" + s + "Integration On Time\t3", "saved"},
        {a, "w" + s + "Integration BaseLine\t0", "saved"},
        {a, "w" + s + "Integration Off Time\t100", "saved"},
    };
    for (const auto& step : steps) EXPECT_EQ(step.program.ask(step.command), step.answer) << step.command;
    // The key still absent takes what the dialog showed for it.
    EXPECT_EQ(contentsOf(path), "[Chromat Globals]\nIntegration Threshold=2.5\nIntegration On Time=3\n"
                                "Integration BaseLine=1\nIntegration Off Time=100\n");
    // Read again, B's threshold is what A knows: A's own 1.25 is then a change, and written.
    EXPECT_EQ(a.ask("r" + s + "Integration Threshold\t0.5"), "2.5");
    EXPECT_EQ(a.ask("w" + s + "Integration Threshold\t1.25"), "saved");
    EXPECT_EQ(b.ask("r" + s + "Integration Threshold\t0.5"), "1.25");
}

// Another process holds the settings' lock (a program stopped in its write, a hung network file
// system, a `flock`): a program started then, and one running, waits a moment and goes on. It reads
// the file as it stands, keeps its changes in memory as for a full disk, says once that another
// program holds the settings, and writes every change kept at the first write that finds the lock
// free; the file keeps what it held until then.
TEST(IniProfile, ALockHeldByAnotherProcessNeverStopsTheProgramAndItsChangesAreWrittenLater) {
    kestrum_test::TempDir dir;
    const std::string start = "[Home DIR]\nDIR=/data\n";
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", start);
    kestrum_test::SettingsProgram holder(path);
    ASSERT_TRUE(holder.running());
    ASSERT_EQ(holder.ask("lock"), "locked");
    kestrum_test::SettingsProgram program(path);
    ASSERT_TRUE(program.running()) << "it waits for the lock";
    const std::string held = "The settings file " + path + " is held by another program: its lock " + path +
                             ".lock stayed taken for more than a second.\\n\\nThe program goes on with the settings as "
                             "the file holds them, keeps this session's changes in memory and saves them all at the "
                             "next change once the file is free. Should the file still be held when the program "
                             "ends, it says that this session's changes were not saved.";
    EXPECT_EQ(program.ask("said"), held);
    EXPECT_EQ(program.ask("r\tHome DIR\tDIR"), "/data");
    EXPECT_EQ(program.ask("w\tISO\tFormula\tCH4"), "owed");
    EXPECT_EQ(program.ask("d\tHome DIR\tDIR"), "owed");
    EXPECT_EQ(program.ask("count\tRecent File List\tOpened\t2"), "owed");
    EXPECT_EQ(program.ask("r\tISO\tFormula"), "CH4");
    EXPECT_EQ(program.ask("r\tRecent File List\tOpened"), "2");
    EXPECT_EQ(contentsOf(path), start);
    // Another program, whose lock kept none off, counted its opens meanwhile: the count owed is
    // made anew on its file, read so and written so, and counts both programs' opens.
    dir.write("kestrum/theirs", std::string("[Home DIR]\nDIR=/data\n[Recent File List]\nOpened=5\n"));
    std::filesystem::rename(dir.file("kestrum/theirs"), path);
    EXPECT_EQ(program.ask("r\tRecent File List\tOpened"), "7");
    ASSERT_EQ(holder.ask("unlock"), "unlocked");
    EXPECT_EQ(program.ask("w\tChromat Globals\tWarnings\t1"), "saved");
    EXPECT_EQ(contentsOf(path), "[Home DIR]\n[Recent File List]\nOpened=7\n\n[Chromat Globals]\nWarnings=1\n\n"
                                "[ISO]\nFormula=CH4\n");
    // Held again later: the same, and not said again.
    ASSERT_EQ(holder.ask("lock"), "locked");
    EXPECT_EQ(program.ask("w\tISO\tFormula\tC6H6"), "owed");
    ASSERT_EQ(holder.ask("unlock"), "unlocked");
    EXPECT_EQ(program.ask("w\tChromat Globals\tWarnings\t1"), "saved") << "the value as it stands writes what is owed";
    EXPECT_EQ(kestrum_test::SettingsProgram(path).ask("r\tISO\tFormula"), "C6H6");
    EXPECT_EQ(program.ask("said"), held) << "said once";
}

// The program ends while another process holds the settings' lock, and the changes it kept are
// still owed: its last write waits for the lock the whole second a first write waits, not the
// shorter wait (or none) of the writes after one found the lock held, and writes them once the
// holder lets go within that second.
TEST(IniProfile, TheEndsWriteWaitsForALockHeldElsewhereAndWritesOnceItIsFree) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", std::string("[Chromat Globals]\nIntegration Threshold=0.5\n"));
    kestrum_test::SettingsProgram holder(path);
    ASSERT_TRUE(holder.running());
    ASSERT_EQ(holder.ask("lock"), "locked");
    kestrum_test::SettingsProgram program(path);
    ASSERT_TRUE(program.running());
    EXPECT_EQ(program.ask("w\tChromat Globals\tIntegration Threshold\t7"), "owed");
    EXPECT_EQ(program.ask("ending"), "ending");
    EXPECT_EQ(program.ask("w\tWorkspace\tMainWindow\t41 40 1002 625 0"), "owed") << "found held a moment ago: no wait";
    program.send("end");
    EXPECT_TRUE(program.quietFor(std::chrono::milliseconds(200))) << "the end gave up at once";
    ASSERT_EQ(holder.ask("unlock"), "unlocked");
    EXPECT_EQ(program.answer(), "saved");
    EXPECT_EQ(contentsOf(path), "[Chromat Globals]\nIntegration Threshold=7\n\n[Workspace]\nMainWindow=41 40 1002 625 0\n");
}

// What the end's last write cannot write (the lock held elsewhere all that second, a full disk)
// is the end's message: it names the file and why, lists the keys this session changed that were
// not saved (never the defaults it showed for keys the file lacks), and the file keeps what it held. The writes made as the program ends say nothing of
// their own (the end's message says it; a box of theirs would say the program goes on).
TEST(IniProfile, WhatTheEndCannotWriteIsItsMessageNamingTheFileAndTheKeysNotSaved) {
    kestrum_test::TempDir dir;
    const std::string start = "[Home DIR]\nDIR=/data\n";
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", start);
    const std::string notSaved = "\\n\\nThis session's changes were not saved: [Chromat Globals] Integration On Time, "
                                 "Integration Threshold; [Home DIR] DIR; [ISO] Formula. The file keeps the settings it "
                                 "last saved.";
    const struct {
        const char* name;
        std::string hinder;   // a command to the holder, else to the program
        std::string why;
    } cases[] = {
        {"the lock held all that second", "lock",
         "is held by another program: its lock " + path + ".lock stayed taken for more than a second"},
        {"a full disk", "full", "cannot be written: File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::SettingsProgram holder(path), program(path);
        ASSERT_TRUE(holder.running() && program.running());
        if (c.hinder == "lock") ASSERT_EQ(holder.ask("lock"), "locked");
        else ASSERT_EQ(program.ask(c.hinder), c.hinder);
        EXPECT_EQ(program.ask("ending"), "ending");
        EXPECT_EQ(program.ask("w\tChromat Globals\tIntegration Threshold\t7"), "owed");
        EXPECT_EQ(program.ask("w\tChromat Globals\tIntegration On Time\t3"), "owed");
        // The window's place, which the close writes of its own accord: no change of the user's.
        EXPECT_EQ(program.ask("own\tWorkspace\tMainWindow\t41 40 1002 625 0"), "owed");
        EXPECT_EQ(program.ask("w\tISO\tFormula\tCH4"), "owed");
        EXPECT_EQ(program.ask("d\tHome DIR\tDIR"), "owed");
        // A dialog's fields show the defaults of keys the file lacks, and its OK, asking first
        // whether each is there, writes them as shown: no change of the user's, never listed.
        for (const std::string key : {"Integration Off Time\t100", "Integration BaseLine\t0"}) {
            const std::string name = key.substr(0, key.find('\t'));
            EXPECT_EQ(program.ask("r\tChromat Globals\t" + key), key.substr(key.find('\t') + 1));
            EXPECT_EQ(program.ask("has\tChromat Globals\t" + name), "absent");
            EXPECT_EQ(program.ask("w\tChromat Globals\t" + key), "owed");
        }
        EXPECT_EQ(program.ask("said"), "");
        EXPECT_EQ(program.ask("end"), "The settings file " + path + " " + c.why + "." + notSaved);
        EXPECT_EQ(program.ask("said"), "") << "returned, not said";
        EXPECT_EQ(contentsOf(path), start);
    }
    // Only the defaults it showed and what it wrote of its own accord (the folder it started in, the
    // window's place) left unsaved: nothing of the user's is lost, and the end says nothing.
    kestrum_test::SettingsProgram program(path);
    ASSERT_TRUE(program.running());
    ASSERT_EQ(program.ask("full"), "full");
    EXPECT_EQ(program.ask("own\tHome DIR\tDIR\t/home/ann"), "owed");
    EXPECT_EQ(program.ask("own\tWorkspace\tMainWindow\t41 40 1002 625 0"), "owed");
    EXPECT_EQ(program.ask("ending"), "ending");
    EXPECT_EQ(program.ask("r\tChromat Globals\tIntegration Off Time\t100"), "100");
    EXPECT_EQ(program.ask("has\tChromat Globals\tIntegration Off Time"), "absent");
    EXPECT_EQ(program.ask("w\tChromat Globals\tIntegration Off Time\t100"), "owed");
    EXPECT_EQ(program.ask("end"), "owed");
    EXPECT_EQ(contentsOf(path), start);
}
