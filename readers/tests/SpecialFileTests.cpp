// A FIFO, a device, a socket or a link loop given as a data file: refused at once with its reason,
// by the factory and by every reader constructed on it directly (a multi-function view or a test
// does so), never opened for a read that would wait or never end.
#include <gtest/gtest.h>

#include <filesystem>

#include "readers/CannotOpen.h"
#include "readers/IdentifyMassSpecFile.h"
#include "readers/tests/ReaderTestSupport.h"
#include "platform/testing/SpecialFiles.h"

#define KESTRUM_DECLARE_CREATOR(CLASS) std::unique_ptr<MS_FILE> CreateReader_##CLASS(const std::string&);
KESTRUM_DECLARE_CREATOR(HPMSD)
KESTRUM_DECLARE_CREATOR(KRATOS_DS90)
KESTRUM_DECLARE_CREATOR(VGLabBase)
KESTRUM_DECLARE_CREATOR(WatersMasslynx)
KESTRUM_DECLARE_CREATOR(KRATOS_MACH3)
KESTRUM_DECLARE_CREATOR(SHRADER)
KESTRUM_DECLARE_CREATOR(SATURN)
KESTRUM_DECLARE_CREATOR(BrukerXmass)
KESTRUM_DECLARE_CREATOR(JCAMP_DX)
KESTRUM_DECLARE_CREATOR(NETCDF)
KESTRUM_DECLARE_CREATOR(FINNIGAN_ITDS)
KESTRUM_DECLARE_CREATOR(SHRADER2)
KESTRUM_DECLARE_CREATOR(FINNIGAN_ICIS)
KESTRUM_DECLARE_CREATOR(SHIMADZU)
KESTRUM_DECLARE_CREATOR(FINNIGAN)
KESTRUM_DECLARE_CREATOR(SATURN_SMS)
KESTRUM_DECLARE_CREATOR(msXML)
KESTRUM_DECLARE_CREATOR(ZM_KVX)
KESTRUM_DECLARE_CREATOR(CSV)
KESTRUM_DECLARE_CREATOR(ABIVoyager)
KESTRUM_DECLARE_CREATOR(Opus)
#undef KESTRUM_DECLARE_CREATOR

namespace {

using kestrum_test::TempDir;

struct Creator {
    const char* name;
    ReaderCreator create;
    const char* extension = ".ms";   // the DS90 reader opens the ".RN" of the name it is given
};

const Creator kCreators[] = {
    {"HPMSD", CreateReader_HPMSD},           {"KRATOS_DS90", CreateReader_KRATOS_DS90, ".RN"},
    {"VGLabBase", CreateReader_VGLabBase},   {"WatersMasslynx", CreateReader_WatersMasslynx},
    {"KRATOS_MACH3", CreateReader_KRATOS_MACH3}, {"SHRADER", CreateReader_SHRADER},
    {"SATURN", CreateReader_SATURN},         {"BrukerXmass", CreateReader_BrukerXmass},
    {"JCAMP_DX", CreateReader_JCAMP_DX},     {"NETCDF", CreateReader_NETCDF},
    {"FINNIGAN_ITDS", CreateReader_FINNIGAN_ITDS}, {"SHRADER2", CreateReader_SHRADER2},
    {"FINNIGAN_ICIS", CreateReader_FINNIGAN_ICIS}, {"SHIMADZU", CreateReader_SHIMADZU},
    {"FINNIGAN", CreateReader_FINNIGAN},     {"SATURN_SMS", CreateReader_SATURN_SMS},
    {"msXML", CreateReader_msXML},           {"ZM_KVX", CreateReader_ZM_KVX},
    {"CSV", CreateReader_CSV},               {"ABIVoyager", CreateReader_ABIVoyager},
    {"Opus", CreateReader_Opus},
};

TEST(SpecialFiles, EveryReaderRefusesThemAtOnceWithTheirReason) {
    for (const Creator& c : kCreators) {
        SCOPED_TRACE(c.name);
        kestrum_test::forEachSpecialFile(
            [&](const kestrum_test::SpecialFile& file) {
                // The DS90 reader opens the ".RN" beside the name it is given; "/dev/zero.RN" is missing.
                if (std::string(c.extension) == ".RN" && std::string(file.kind) == "device") return;
                platform::ScopedRecordingUi ui;
                platform::ScopedMemoryProfile profile;
                const std::unique_ptr<MS_FILE> reader = c.create(file.path);
                EXPECT_TRUE(!reader || reader->ErrorFlag != 0) << "opened";
                EXPECT_TRUE(ui->sawMessageContaining(file.reason)) << [&] {
                    std::string all;
                    for (const auto& m : ui->messages) all += "[" + m.caption + "] " + m.text + "\n";
                    return all;
                }();
            },
            c.extension);
    }
}

// The factory refuses them without a message, as any path it cannot open; the place that asked
// for the open then says why (the document, readbench).
TEST(SpecialFiles, TheFactoryRefusesThemAndCannotOpenSaysWhy) {
    kestrum_test::forEachSpecialFile([](const kestrum_test::SpecialFile& file) {
        kestrum_test::OpenedReader r(file.path);
        EXPECT_FALSE(r.opened());
        EXPECT_EQ(CannotOpenMessage(file.path), "Cannot open " + file.path + ": " + file.reason);
        EXPECT_FALSE(isLikelyDataFile(file.path));
    });
}

// A data-set folder whose data file is a FIFO says so, not that the file is missing.
TEST(SpecialFiles, ADataSetWhoseDataFileIsAFifoSaysSo) {
    TempDir dir;
    const std::string fifoInFolder = dir.mkdir("run.D") + "/DATA.MS";
    ASSERT_EQ(::mkfifo(fifoInFolder.c_str(), 0600), 0);
    kestrum_test::FifoWatchdog watchdog(fifoInFolder);
    EXPECT_EQ(CannotOpenMessage(dir.file("run.D")),
              "Cannot open " + dir.file("run.D") + "/DATA.MS: Not a regular file (a FIFO)");
    EXPECT_FALSE(watchdog.released());
}

// A MassLynx run's other file opened (its "_FUNC001.DAT", where a copy without its header leaves the
// open dialog) says what stops its run as opening the folder does: the header it lacks.
TEST(SpecialFiles, AFileOfARunWithoutItsHeaderSaysTheHeaderIsMissing) {
    TempDir dir;
    dir.write("run.raw/_FUNC001.DAT", std::string_view("\x12\x34points"));
    dir.write("run.raw/_FUNCTNS.INF", std::string(416, '\0'));
    const std::string said = "Cannot open " + dir.file("run.raw") + "/_HEADER.TXT: No such file or directory";
    EXPECT_EQ(CannotOpenMessage(dir.file("run.raw")), said);
    for (const char* file : {"run.raw/_FUNC001.DAT", "run.raw/_FUNCTNS.INF"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(CannotOpenMessage(dir.file(file)), said);
        IdentifyMassSpecFile factory;
        platform::ScopedRecordingUi ui;
        EXPECT_NE(factory.Identify(resolveDataSet(dir.file(file))), 0);
        EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
        EXPECT_EQ(factory.Unsaid(dir.file(file)), said);
    }
}

// What stands in place of a data set's data file is said: a folder, a link to nothing.
TEST(SpecialFiles, WhatStandsInPlaceOfADataFileIsSaid) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("folder.D/DATA.MS"));
    std::filesystem::create_directories(dir.file("link.D"));
    std::filesystem::create_symlink(dir.file("gone/DATA.MS"), dir.file("link.D/DATA.MS"));
    std::filesystem::create_directories(dir.file("link.raw"));
    std::filesystem::create_symlink(dir.file("gone/_HEADER.TXT"), dir.file("link.raw/_HEADER.TXT"));
    EXPECT_EQ(CannotOpenMessage(dir.file("folder.D")), "Cannot open " + dir.file("folder.D") + "/DATA.MS: Is a directory");
    EXPECT_EQ(CannotOpenMessage(dir.file("link.D")),
              "Cannot open " + dir.file("link.D") + "/DATA.MS: a link to nothing (it names " + dir.file("gone/DATA.MS") + ")");
    EXPECT_EQ(CannotOpenMessage(dir.file("link.raw/_FUNC001.DAT")),
              "Cannot open " + dir.file("link.raw") + "/_HEADER.TXT: a link to nothing (it names " +
                  dir.file("gone/_HEADER.TXT") + ")");
}

}  // namespace
