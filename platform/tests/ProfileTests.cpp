#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <log4cxx/logmanager.h>
#include <sstream>

#include "platform/Logging.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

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
    }
    IniProfile q(path);
    EXPECT_EQ(q.getString("Chromat Globals", "Integration Threshold", ""), "0.5");
    EXPECT_EQ(q.read("Chromat Globals", "Empty Key"), std::optional<std::string>(""));
    EXPECT_FALSE(q.read("Chromat Globals", "Absent Key").has_value());
    EXPECT_EQ(q.getString("Home DIR", "DIR", ""), "C:\\data\\runs");
    EXPECT_EQ(q.getInt("ISO", "Count", 0), -13);
    EXPECT_EQ(q.getString("ISO", "Formula", ""), "C6H6 = benzene");
}

// A settings file edited where lines end in CR LF or CR alone, a DOS end-of-file mark after it or
// not, gives the settings of its LF twin, and is written back with LF.
TEST(IniProfile, ReadsASettingsFileWhateverEndsItsLines) {
    const std::string lf = "[Chromat Globals]\nIntegration Threshold=0.5\nEmpty Key=\n\n[Home DIR]\nDIR=/data/runs\n";
    for (const std::string eol : {"\r\n", "\r"}) {
        std::string text;
        for (char c : lf) text += c == '\n' ? eol : std::string(1, c);
        for (const std::string& file : {text, text + "\x1A"}) {
            kestrum_test::TempDir dir;
            const std::string path = dir.write("kestrum/Kestrum_VS2011.ini", file);
            {
                IniProfile p(path);
                EXPECT_EQ(p.getString("Chromat Globals", "Integration Threshold", ""), "0.5");
                EXPECT_EQ(p.read("Chromat Globals", "Empty Key"), std::optional<std::string>(""));
                EXPECT_EQ(p.getString("Home DIR", "DIR", ""), "/data/runs");
                p.write("Home DIR", "DIR", "/data/more");
            }
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                      "[Chromat Globals]\nEmpty Key=\nIntegration Threshold=0.5\n\n[Home DIR]\nDIR=/data/more\n\n");
        }
    }
}

// A value longer than any the program writes (a hostile or hand-made file) is not read, so it is
// not written back at every save either; the log says which one was dropped.
TEST(IniProfile, IgnoresAnOverlongValueWithALogLine) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("settings.ini", "[ISO]\nFormula=" + std::string(300 * 1024, 'C') +
                                                           "\nIntenLimit=5\n[Home DIR]\nDIR=/data\n");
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
    // The rewrite holds only what the program keeps.
    EXPECT_LT(std::filesystem::file_size(path), 200u);
    // The longest value the program may write still reads back.
    IniProfile q(path);
    const std::string longest(IniProfile::kLongestValue, 'x');
    q.write("Workspace", "Layout", longest);
    EXPECT_EQ(IniProfile(path).getString("Workspace", "Layout", ""), longest);
}

TEST(IniProfile, AWriteInterruptedBeforeTheRenameLeavesTheOldFile) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("settings.ini");
    IniProfile p(path);
    p.write("S", "K", "old");
    std::ifstream before(path);
    std::stringstream oldText;
    oldText << before.rdbuf();

    p.setBeforeRenameHook([] { throw std::runtime_error("power cut"); });
    EXPECT_THROW(p.write("S", "K", "new"), std::runtime_error);

    std::ifstream after(path);
    std::stringstream nowText;
    nowText << after.rdbuf();
    EXPECT_EQ(nowText.str(), oldText.str());
    EXPECT_EQ(IniProfile(path).getString("S", "K", ""), "old");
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
        EXPECT_EQ(std::filesystem::file_size(path), 19u) << c.name;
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
