#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Profile.h"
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
