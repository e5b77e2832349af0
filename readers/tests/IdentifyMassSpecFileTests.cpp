/*
 * Checks how a path becomes a reader: IdentifyMassSpecFile picks one from a file's first bytes and
 * its name, isLikelyDataFile makes the same judgement without opening a reader, and resolveDataSet
 * turns a run folder into the data file inside it. Tables of cases drive most tests through
 * OpenedReader, which keeps the chosen reader even when opening fails. Refusals are checked for
 * their result, their message and the reason kept by Unsaid. The tests of the TOF creator and the
 * mass range touch program-wide state, which is put back or checked for change.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Paths.h"
#include "readers/IdentifyMassSpecFile.h"
#include "readers/tests/ChemStationFixture.h"
#include "readers/tests/MassLynxFixture.h"
#include "readers/tests/ReaderTestSupport.h"

namespace {

using kestrum_test::OpenedReader;
using kestrum_test::TempDir;

// A file that starts with the given two bytes followed by junk no reader accepts.
std::vector<std::uint8_t> startingWith(std::uint8_t b0, std::uint8_t b1) {
    // 64 bytes leave plenty after the first word, so a file is not turned down for being too short
    // to have one. The filler is the same for all cases, which leaves the two bytes and the file
    // name to decide.
    std::vector<std::uint8_t> bytes(64, 0xEE);
    bytes[0] = b0;
    bytes[1] = b1;
    return bytes;
}

struct DetectionCase {
    const char* name;
    // The first two bytes in file order, so 0x01, 0x00 and 0x00, 0x01 are different words and lead
    // to different readers.
    std::uint8_t b0, b1;
    const char* fileName;
    const char* reader;   // "" = no reader chosen
};

// The confusion matrix: every row of the detection table lands on its own reader and no other.
// (Whether the junk after the first word opens is the chosen reader's business.)
class Detection : public ::testing::TestWithParam<DetectionCase> {};
TEST_P(Detection, ChoosesItsReader) {
    const auto& c = GetParam();
    TempDir dir;
    // The chosen reader is known even if it then refuses the filler bytes, so the test checks the
    // choice without needing a valid file of each format.
    OpenedReader r(dir.write(c.fileName, startingWith(c.b0, c.b1)));
    EXPECT_EQ(r.chosenReader, c.reader);
    if (std::string(c.reader).empty()) {
        EXPECT_FALSE(r.opened());
    }
    // A failed open must hand over no reader at all, not one that is half set up.
    if (!r.opened()) {
        EXPECT_EQ(r.reader, nullptr);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Table, Detection,
    ::testing::Values(DetectionCase{"ChemStation", 0x01, 0x32, "data.ms", "HPMSD"},
                      DetectionCase{"ChemStationNamedLikeVoyager", 0x01, 0x32, "run.t2d", "HPMSD"},
                      DetectionCase{"KratosDs90Word2", 0x00, 0x02, "run.dat", "KRATOS_DS90"},
                      DetectionCase{"KratosDs90Word1", 0x00, 0x01, "run.bin", "KRATOS_DS90"},
                      DetectionCase{"LabBase", '0', '2', "run.hdr", "VGLabBase"},
                      DetectionCase{"MassLynx", '$', '$', "_HEADER.TXT", "WatersMasslynx"},
                      DetectionCase{"KratosMach3", 0x00, 0x00, "SAMPLE.RUN", "KRATOS_MACH3"},
                      DetectionCase{"Shrader", 0x00, 0x00, "sample.lrp", "SHRADER"},
                      DetectionCase{"ShraderBeforeSaturn", 0x00, 0x00, "sample.lrp.ms", "SHRADER"},
                      DetectionCase{"Saturn", 0x00, 0x00, "sample.ms", "SATURN"},
                      DetectionCase{"WordZeroOtherName", 0x00, 0x00, "sample.bin", ""},
                      DetectionCase{"Bruker", '#', '#', "acqus", "BrukerXmass"},
                      DetectionCase{"Jcamp", '#', '#', "spectrum.jdx", "JCAMP_DX"},
                      DetectionCase{"NetCdf", 'C', 'D', "run.cdf", "NETCDF"},
                      DetectionCase{"Itds", 0x01, 0x00, "RUN.DAT", "FINNIGAN_ITDS"},
                      DetectionCase{"Shrader2", 0x01, 0x00, "run.lrp", "SHRADER2"},
                      DetectionCase{"Word0100OtherName", 0x01, 0x00, "run.bin", ""},
                      DetectionCase{"Icis", 0x04, 0x08, "run.dat", "FINNIGAN_ICIS"},
                      DetectionCase{"Shimadzu", 'O', 'B', "run.qgd", "SHIMADZU"},
                      DetectionCase{"Finnigan", 0x01, 0xA1, "run.raw", "FINNIGAN"},
                      DetectionCase{"SaturnSms", 0x1C, 0x00, "run.sms", "SATURN_SMS"},
                      DetectionCase{"MzXml", '<', '?', "run.mzXML", "msXML"},
                      DetectionCase{"Tof", 0x05, 0x00, "run.tofdata2", "ZM_TOF"},
                      DetectionCase{"Kvx", 0x0B, 0x00, "run.dat", "ZM_KVX"},
                      DetectionCase{"FtirCsv", '"', 'N', "run.csv", "CSV"},
                      DetectionCase{"Voyager", 0x7F, 0x7F, "run.T2D", "ABIVoyager"},
                      DetectionCase{"Opus", 0x7F, 0x7F, "run.hdr", "Opus"},
                      DetectionCase{"Unknown", 0x7F, 0x7F, "run.xyz", ""}),
    [](const auto& i) { return std::string(i.param.name); });

// Text formats are known by their first mark wherever other editors and writers put it: after a
// byte order mark, blank lines or blanks, and for mzXML after comments or without its declaration.
// Binary formats keep their first two bytes, and a file the first two bytes (or its name) gave a
// reader keeps it.
struct TextStartCase {
    const char* name;
    // Held as a string with its own length, not a C string, because one case contains zero bytes
    // and passes its length of 5 for that reason.
    std::string bytes;
    const char* fileName;
    const char* reader;   // "" = unknown
};
// GoogleTest finds this by the argument's type and uses it to print a case, so a failure shows the
// name instead of raw bytes.
void PrintTo(const TextStartCase& c, std::ostream* out) { *out << c.name; }
class TextDetection : public ::testing::TestWithParam<TextStartCase> {};
TEST_P(TextDetection, FindsTheFirstMarkOfTheTextFormatsOnly) {
    const auto& c = GetParam();
    TempDir dir;
    // The filler puts bytes after the mark that are no text, so a reader must be chosen from the
    // start of the file and not from what follows.
    OpenedReader r(dir.write(c.fileName, c.bytes + std::string(64, '\xEE')));
    EXPECT_EQ(r.chosenReader, c.reader);
    // An unknown file gives exactly one message, which names the full path. A chosen reader may
    // add messages of its own about the filler, so those cases are not counted.
    if (std::string(c.reader).empty()) {
        ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
        EXPECT_EQ(r.ui().messages[0].text, "Unknown file format : " + dir.file(c.fileName));
    }
    // The quick test must agree with the factory in each case, or a file could be offered as
    // readable and then be unknown, or the other way round.
    EXPECT_EQ(isLikelyDataFile(dir.file(c.fileName)), std::string(c.reader) != "");
}
// The comment cases include one with a ">" inside it and one that is empty, so only the full
// closing mark may end a comment. The tag <mzXMLish> shows that the root's name must end after
// mzXML, and a comment left open hides the tag inside it.
INSTANTIATE_TEST_SUITE_P(
    Starts, TextDetection,
    ::testing::Values(
        TextStartCase{"JcampAfterAByteOrderMark", "\xEF\xBB\xBF##TITLE=", "spectrum.jdx", "JCAMP_DX"},
        TextStartCase{"JcampAfterBlankLines", "\r\n\n  \t\n##TITLE=", "spectrum.jdx", "JCAMP_DX"},
        TextStartCase{"JcampAfterBlanks", "  \t##TITLE=", "spectrum.jdx", "JCAMP_DX"},
        TextStartCase{"BrukerAcquAfterAByteOrderMarkAndABlankLine", "\xEF\xBB\xBF\n##TITLE=", "acqu", "BrukerXmass"},
        TextStartCase{"CsvAfterAByteOrderMark", "\xEF\xBB\xBF\"Name: run\"", "run.csv", "CSV"},
        TextStartCase{"MzXmlAfterAByteOrderMark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>", "run.mzXML", "msXML"},
        TextStartCase{"MzXmlWithoutDeclaration", "<mzXML xmlns=\"x\">", "run.mzXML", "msXML"},
        TextStartCase{"MzXmlWithAPrefixAndNoDeclaration", "\n<mz:mzXML\n xmlns:mz=\"x\">", "run.mzXML", "msXML"},
        TextStartCase{"MzXmlAfterComments", "\xEF\xBB\xBF<!-- a > b -->\n <!---->\r\n<mzXML>", "run.mzXML", "msXML"},
        TextStartCase{"XmlDeclarationAfterBlankLines", "\n\n<?xml version=\"1.0\"?>", "run.xml", "msXML"},
        // Not text formats past a mark, or not a tag of theirs.
        TextStartCase{"ChemStationAfterAByteOrderMark", "\xEF\xBB\xBF\x01\x32", "data.ms", ""},
        TextStartCase{"SaturnWordAfterAByteOrderMark", std::string("\xEF\xBB\xBF\0\0", 5), "run.ms", ""},
        TextStartCase{"NetCdfAfterABlankLine", "\nCDF\x01", "run.cdf", ""},
        TextStartCase{"MassLynxHeaderAfterABlankLine", "\n$$ Acquired Name", "_HEADER.TXT", ""},
        TextStartCase{"AnotherRootWithoutDeclaration", "<mzXMLish>", "run.xml", ""},
        TextStartCase{"ACommentNeverClosed", "<!-- <mzXML>", "run.xml", ""},
        TextStartCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF", "empty.jdx", ""},
        // What the first two bytes or the name chose before stays chosen.
        TextStartCase{"VoyagerNameBeforeAMarkedText", "\xEF\xBB\xBF##TITLE=", "run.t2d", "ABIVoyager"},
        TextStartCase{"OpusNameBeforeABlankLine", "\n<?xml", "run.hdr", "Opus"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(IdentifyMassSpecFile, OpensAChemStationFileAndHandsOverTheReader) {
    TempDir dir;
    const std::string path = dir.write("data.ms", kestrum_test::smallChemStationRun().bytes());
    platform::ScopedRecordingUi ui;
    IdentifyMassSpecFile factory;
    ASSERT_EQ(factory.Identify(path), 0);
    ASSERT_NE(factory.MassSpecFile, nullptr);
    // The factory owns the reader until it is moved out. After the move the caller owns it, and a
    // later Identify on the factory cannot destroy it.
    std::unique_ptr<MS_FILE> reader = std::move(factory.MassSpecFile);
    EXPECT_EQ(reader->ScanCount(), 3);
    EXPECT_TRUE(ui->messages.empty());
}

TEST(IdentifyMassSpecFile, NameTestsLookAtTheFileNotTheFolders) {
    TempDir dir;
    // A folder named like a Shrader file must not make a Saturn file a Shrader one.
    OpenedReader r(dir.write("old.lrp/sample.ms", startingWith(0, 0)));
    EXPECT_EQ(r.chosenReader, "SATURN");
}

TEST(IdentifyMassSpecFile, UnknownFormatIsReportedUnlessWarningsAreOff) {
    TempDir dir;
    const std::string path = dir.write("notes.xyz", "plain text");
    {
        // This block ends the first OpenedReader before the next is built with its own profile, so
        // the two never exist at once.
        OpenedReader r(path);
        EXPECT_EQ(r.result, 1);
        ASSERT_EQ(r.ui().messages.size(), 1u);
        EXPECT_EQ(r.ui().messages[0].text, "Unknown file format : " + path);
        EXPECT_EQ(r.ui().messages[0].icon, platform::MsgIcon::Question);
    }
    // The setting silences the message and nothing else: the result is still 1, so a caller must
    // look at the result and not wait for a message.
    OpenedReader quiet(path, false, {{"Chromat Globals", {{"Warnings", "1"}}}});
    EXPECT_EQ(quiet.result, 1);
    EXPECT_TRUE(quiet.ui().messages.empty());
}

// The TOF instrument's legacy files begin with their 11-byte magic, which begins no format of the
// table: whatever their name, they are an unknown format, said under the program's name.
TEST(IdentifyMassSpecFile, LegacyTofFilesAreAnUnknownFormat) {
    TempDir dir;
    const std::pair<const char*, const char*> files[] = {
        {"run.TOFdata", "RirOde 0002"}, {"run.tofmethod", "RirOde 02.1"}, {"run.TOFDATA", "RirOde 02.2"},
        {"run.toframp", "RirOde 03.0"}};
    for (const auto& [name, magic] : files) {
        // Eleven bytes of magic and 245 zeros make a file of 256 bytes. The names differ in
        // extension and letter case to show that none of them leads to a reader.
        const std::string path = dir.write(name, std::string(magic) + std::string(245, '\0'));
        OpenedReader r(path);
        EXPECT_EQ(r.result, 1) << name;
        EXPECT_EQ(r.messages(), "[KestrumVS2020] Unknown file format : " + path + "\n");
    }
}

TEST(IdentifyMassSpecFile, MissingFilesAndFoldersFailWithoutAMessage) {
    TempDir dir;
    // The second path is a folder whose name ends like a Saturn file, so the extension alone must
    // not lead to an attempt to read it.
    for (const std::string& path : {dir.file("absent.ms"), dir.mkdir("folder.ms")}) {
        OpenedReader r(path);
        EXPECT_EQ(r.result, 1) << path;
        EXPECT_TRUE(r.ui().messages.empty()) << path;
    }
}

// A file of one byte has no first word: unknown. One of none is said to be empty.
TEST(IdentifyMassSpecFile, FileShorterThanTwoBytesIsUnknownAndAnEmptyOneSaysSo) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\x01"), "Unknown file format : " + dir.file("short.ms")},
        {std::string(), "Cannot open " + dir.file("short.ms") + ": the file is empty"},
    };
    for (const auto& [content, said] : cases) {
        // Both cases use the same file name, and its .ms extension must not help: with fewer than
        // two bytes there is no first word for the name to go with.
        OpenedReader r(dir.write("short.ms", content));
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.chosenReader, "");
        ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
        EXPECT_EQ(r.ui().messages[0].text, said);
    }
}

TEST(IdentifyMassSpecFile, SecondIdentifyDropsTheFirstReader) {
    TempDir dir;
    const std::string good = dir.write("data.ms", kestrum_test::smallChemStationRun().bytes());
    const std::string bad = dir.write("junk.xyz", "junk");
    platform::ScopedRecordingUi ui;
    IdentifyMassSpecFile factory;
    ASSERT_EQ(factory.Identify(good), 0);
    // The first reader is never moved out here, so it still sits in the factory when the second
    // call fails. It must be gone afterwards, or the caller could take the old run for the new
    // file.
    EXPECT_EQ(factory.Identify(bad), 1);
    EXPECT_EQ(factory.MassSpecFile, nullptr);
}

// Word 0x0001/0x0002 files used to "open" whatever they held; a refusal must be said.
TEST(IdentifyMassSpecFile, KratosWordWithoutItsCompanionsIsRefusedWithAMessage) {
    TempDir dir;
    // These two bytes choose KRATOS_DS90 whatever the name is, but the folder holds none of the
    // other files such a run needs.
    OpenedReader r(dir.write("random.bin", startingWith(0x00, 0x01)));
    EXPECT_EQ(r.result, 1);
    EXPECT_FALSE(r.ui().messages.empty());
}

// Any XML file starts "<?": one that is not mzXML must be refused with a message, not silently.
TEST(IdentifyMassSpecFile, OtherXmlIsRefusedWithAMessage) {
    TempDir dir;
    OpenedReader r(dir.write("settings.xml", "<?xml version=\"1.0\"?><settings/>"));
    EXPECT_EQ(r.result, 1);
    // The choice rests on the first two bytes alone; that the root is <settings> is found later,
    // by the chosen reader, which then has to say so.
    EXPECT_EQ(r.chosenReader, "msXML");
    EXPECT_FALSE(r.ui().messages.empty());
}

// ---- The TOF creation hook ----

class FakeTof : public MS_FILE {
public:
    // Takes the error flag from the test. The flag set during construction is how a reader tells
    // the factory that it failed, so 1 stands for a failed open and 0 for a good one.
    explicit FakeTof(std::string path, int error) : MS_FILE(std::move(path)) { ErrorFlag = error; }
    int ReadHeader() override { return 0; }
    void ReadTic() override {}
    void ReadSpectrum(std::span<MS_PEAK>, double& m, int& n) override { m = 0; n = 0; }
    // Sets all outputs, since callers read them after the call and would otherwise see values that
    // were never set.
    void ReadScanInfo(int, int& h, int& s, int& m, int& p, double& t, int& n) override { h = s = m = p = n = 0; t = 0; }
    void ReadIonChromatogram(std::span<double>, int, int, float, float) override {}
    void ListHeader(std::vector<std::string>& list) override { list.push_back("TOF"); }
};

class ScopedTofCreator {
public:
    // Installing a creator returns the one before it, which the destructor puts back. The hook is
    // shared by the whole program, and the destructor also runs when an ASSERT leaves a test
    // early, so later tests find it as it was.
    explicit ScopedTofCreator(ReaderCreator c) : m_previous(SetTofReaderCreator(c)) {}
    ~ScopedTofCreator() { SetTofReaderCreator(m_previous); }
private:
    ReaderCreator m_previous;
};

TEST(TofHook, WithoutTheTofClientTheFileIsRefusedWithAMessage) {
    // A null creator stands for a program without the TOF client. The file is still recognised by
    // its first word, so the refusal can name what is not installed.
    ScopedTofCreator none(nullptr);
    TempDir dir;
    OpenedReader r(dir.write("run.tofdata2", startingWith(0x05, 0x00)));
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.ui().sawMessageContaining("TOF data-file client is not installed")) << r.messages();
}

TEST(TofHook, InstalledCreatorMakesTheReader) {
    ScopedTofCreator tof([](const std::string& p) -> std::unique_ptr<MS_FILE> { return std::make_unique<FakeTof>(p, 0); });
    TempDir dir;
    OpenedReader r(dir.write("run.tofdata2", startingWith(0x05, 0x00)));
    ASSERT_TRUE(r.opened());
    // The cast shows that the object handed over is the one the creator made, not another reader
    // chosen for the same bytes.
    EXPECT_NE(dynamic_cast<FakeTof*>(r.reader.get()), nullptr);
}

TEST(TofHook, ReaderThatFailsSilentlyGetsTheFactorysMessage) {
    // This reader sets its error flag but shows no message. The factory has to drop it and add a
    // message itself, so the user is told something.
    ScopedTofCreator tof([](const std::string& p) -> std::unique_ptr<MS_FILE> { return std::make_unique<FakeTof>(p, 1); });
    TempDir dir;
    OpenedReader r(dir.write("run.tofdata2", startingWith(0x05, 0x00)));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.reader, nullptr);
    EXPECT_TRUE(r.ui().sawMessageContaining("could not be opened as a TOF file")) << r.messages();
}

TEST(TofHook, ReaderWhoseConstructionThrowsGivesResultOne) {
    // The exception must not leave the factory: it becomes result 1, and its text is passed on in
    // the message.
    ScopedTofCreator tof([](const std::string&) -> std::unique_ptr<MS_FILE> { throw std::runtime_error("no COM"); });
    TempDir dir;
    OpenedReader r(dir.write("run.tofdata2", startingWith(0x05, 0x00)));
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.ui().sawMessageContaining("no COM")) << r.messages();
}

// ---- Data-set folders ----

class ChemStationFolder : public ::testing::TestWithParam<const char*> {};
TEST_P(ChemStationFolder, ResolvesWhateverTheLetterCaseOfItsFile) {
    TempDir dir;
    const std::string folder = dir.mkdir("RUN.D");
    dir.write(std::string("RUN.D/") + GetParam(), kestrum_test::smallChemStationRun().bytes());
    OpenedReader r(folder, /*dataSet=*/true);
    ASSERT_TRUE(r.opened()) << r.messages();
    // The resolved path keeps the letter case the file has on disk, not that of the name searched
    // for, which matters where the file system tells the two apart.
    EXPECT_EQ(r.resolvedPath, folder + "/" + GetParam());
}
INSTANTIATE_TEST_SUITE_P(Names, ChemStationFolder,
                         ::testing::Values("data.ms", "Data.ms", "DATA.MS", "MSD1.MS", "Msd1.ms"));

TEST(IdentifyDataSet, LowerCaseDFolderWithBackslashesResolves) {
    TempDir dir;
    dir.write("run.d/DATA.MS", kestrum_test::smallChemStationRun().bytes());
    // Only the last separator is a backslash, and the extension is a small .d. The path that comes
    // back uses a forward slash and keeps both names as they are on disk.
    std::string windowsStyle = dir.str() + "\\run.d";
    OpenedReader r(windowsStyle, true);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.resolvedPath, dir.str() + "/run.d/DATA.MS");
}

TEST(IdentifyDataSet, FolderWithATrailingSeparatorResolves) {
    TempDir dir;
    dir.write("run.D/data.ms", kestrum_test::smallChemStationRun().bytes());
    // With a separator at the end, the last component would be empty if it were not removed, and
    // the folder would not be known by its .D ending. Both kinds of separator are tried.
    for (const std::string& path : {dir.str() + "/run.D/", dir.str() + "\\run.D\\"}) {
        OpenedReader r(path, true);
        ASSERT_TRUE(r.opened()) << path << "\n" << r.messages();
        EXPECT_EQ(platform::lastComponent(r.resolvedPath), "data.ms");
        EXPECT_EQ(r->RunFileName, "run.D");
    }
}

TEST(IdentifyDataSet, AFileInsideAFolderEndingInDIsIdentifiedAsItself) {
    TempDir dir;
    // The folder's name ends in .d, but the path already leads to a file, so no search for data.ms
    // or MSD1.MS takes place, and run.ms is neither of them.
    const std::string path = dir.write("batch.d/run.ms", kestrum_test::smallChemStationRun().bytes());
    OpenedReader r(path, true);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.resolvedPath, path);
}

TEST(IdentifyDataSet, MassLynxFolderResolvesToItsHeaderWhateverItsCase) {
    TempDir dir;
    dir.write("sample.RAW/_header.txt", "$$ Acquired Name: sample\r\n");
    OpenedReader r(dir.file("sample.RAW"), true);
    // Checks the choice of reader alone, because the folder holds a header and no function files
    // for a run to be read from.
    EXPECT_EQ(r.chosenReader, "WatersMasslynx");
}

TEST(IdentifyDataSet, EmptyDFolderGivesNothing) {
    TempDir dir;
    OpenedReader r(dir.mkdir("empty.D"), true);
    // Without a data file the resolved path is empty. This differs from resolveDataSet, which
    // gives an empty folder back as it was passed.
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.resolvedPath, "");
}

// ---- the first-bytes test and data-set resolution every open path shares ----

struct LikelyCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool likely;
};
class LikelyDataFile : public ::testing::TestWithParam<LikelyCase> {};
TEST_P(LikelyDataFile, JudgesTheFirstTwoBytesByTheDetectionTable) {
    TempDir dir;
    // The name f.bin fits none of the rules that go by name, so the bytes decide. The word 00 00
    // counts as likely here even though opening such a file also needs a fitting name.
    EXPECT_EQ(isLikelyDataFile(dir.write("f.bin", GetParam().bytes)), GetParam().likely);
}
INSTANTIATE_TEST_SUITE_P(
    Words, LikelyDataFile,
    ::testing::Values(LikelyCase{"ChemStation", {0x01, 0x32}, true}, LikelyCase{"Zero", {0, 0, 7}, true},
                      LikelyCase{"Kratos", {0x00, 0x02}, true}, LikelyCase{"Jcamp", {'#', '#', 'T'}, true},
                      LikelyCase{"MassLynxHeader", {'$', '$', ' '}, true}, LikelyCase{"NetCdf", {'C', 'D', 'F'}, true},
                      LikelyCase{"Icis", {0x04, 0x08}, true}, LikelyCase{"Finnigan", {0x01, 0xA1}, true},
                      // Every word the table gives a reader counts, the newer formats' too.
                      LikelyCase{"Xml", {'<', '?'}, true}, LikelyCase{"LabBase", {'0', '2'}, true},
                      LikelyCase{"SaturnSms", {0x1C, 0x00}, true}, LikelyCase{"Csv", {'"', 'N'}, true},
                      LikelyCase{"Text", {'h', 'i'}, false}, LikelyCase{"OneByte", {0x01}, false},
                      LikelyCase{"Empty", {}, false}),
    [](const auto& i) { return std::string(i.param.name); });

// Both names look like data, one by its extension and one as a run folder, yet there are no first
// bytes to judge, so the answer is no.
TEST(LikelyDataFile, MissingFileAndFolderAreNot) {
    TempDir dir;
    EXPECT_FALSE(isLikelyDataFile(dir.file("missing.ms")));
    EXPECT_FALSE(isLikelyDataFile(dir.mkdir("run1.d")));
}

struct DataSetCase {
    const char* name;
    std::vector<const char*> files;  // created inside the temporary folder, starting like a ChemStation run
    const char* open;                // what is opened
    const char* resolved;            // what it resolves to
};
class ResolveDataSet : public ::testing::TestWithParam<DataSetCase> {};
TEST_P(ResolveDataSet, FindsTheDataFile) {
    TempDir dir;
    // Both folders are made for all cases, so those that list no files still open an existing,
    // empty folder.
    dir.mkdir("run.D");
    dir.mkdir("run.raw");
    // All files start with the ChemStation word, _HEADER.TXT too, because a file whose first bytes
    // no reader knows is passed over when another one is there. Here the names alone make the
    // difference.
    for (const char* f : GetParam().files) dir.write(f, std::vector<std::uint8_t>{0x01, 0x32, 0, 0});
    EXPECT_EQ(resolveDataSet(dir.file(GetParam().open)), dir.file(GetParam().resolved));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveDataSet,
    ::testing::Values(
        DataSetCase{"DFolderOpensItsDataFile", {"run.D/DATA.MS"}, "run.D", "run.D/DATA.MS"},
        DataSetCase{"FirstOfTheNamesWins", {"run.D/MSD1.MS", "run.D/DATA.MS"}, "run.D", "run.D/DATA.MS"},
        DataSetCase{"Msd1Found", {"run.D/MSD1.MS"}, "run.D", "run.D/MSD1.MS"},
        DataSetCase{"AnyLetterCase", {"run.D/Data.MS"}, "run.D", "run.D/Data.MS"},
        DataSetCase{"FileInsideIsUnchanged", {"run.D/DATA.MS"}, "run.D/DATA.MS", "run.D/DATA.MS"},
        DataSetCase{"EmptyDFolderStaysAsPassed", {}, "run.D", "run.D"},
        DataSetCase{"RawFolderOpensItsHeader", {"run.raw/_HEADER.TXT"}, "run.raw", "run.raw/_HEADER.TXT"},
        DataSetCase{"HeaderPathIsNotExtended", {"run.raw/_HEADER.TXT"}, "run.raw/_HEADER.TXT",
                    "run.raw/_HEADER.TXT"},
        DataSetCase{"RawFolderWithoutHeaderStays", {}, "run.raw", "run.raw"},
        DataSetCase{"AnotherFileOfARawRunOpensItsHeader", {"run.raw/_HEADER.TXT", "run.raw/_FUNC001.DAT"},
                    "run.raw/_FUNC001.DAT", "run.raw/_HEADER.TXT"},
        DataSetCase{"AnotherFileOfARawRunWithoutHeaderStandsForItsFolder", {"run.raw/_FUNC001.DAT"},
                    "run.raw/_FUNC001.DAT", "run.raw"},
        DataSetCase{"ARunFileOfAnotherFolderIsUnchanged", {"run.D/_FUNC001.DAT"}, "run.D/_FUNC001.DAT",
                    "run.D/_FUNC001.DAT"},
        DataSetCase{"NoFolderIsUnchanged", {"plain.ms"}, "plain.ms", "plain.ms"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ResolveDataSet, SkipsADataFileWhoseFirstBytesNoReaderKnows) {
    TempDir dir;
    // The letters "te" begin no known format. Data.ms would win by name, as the table above shows,
    // so its contents are what makes the search go on to MSD1.MS.
    dir.write("run.D/Data.ms", std::string_view("text"));
    dir.write("run.D/MSD1.MS", std::vector<std::uint8_t>{0x01, 0x32, 0, 0});
    EXPECT_EQ(resolveDataSet(dir.file("run.D")), dir.file("run.D/MSD1.MS"));
}

// A data-set folder whose data file begins with bytes no reader knows still stands for that file:
// identifying it says what is wrong, where the folder itself would be refused without a word.
TEST(ResolveDataSet, AFolderWhoseOnlyDataFileIsUnknownStandsForThatFile) {
    TempDir dir;
    dir.write("run.D/DATA.MS", std::string_view("\x7f\x7fjunk"));
    dir.write("run.raw/_HEADER.TXT", std::string_view("XXjunk"));
    for (const char* folder : {"run.D", "run.raw"}) {
        const std::string file = resolveDataSet(dir.file(folder));
        // With no better file to turn to, the unknown one is still returned, so the message below
        // can name it.
        EXPECT_EQ(file, dir.file(folder) + (std::string(folder) == "run.D" ? "/DATA.MS" : "/_HEADER.TXT"));
        OpenedReader r(file);
        EXPECT_FALSE(r.opened());
        ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
        EXPECT_EQ(r.ui().messages[0].text, "Unknown file format : " + file);
    }
}

// A first word that only certain names make readable is refused without a message, as the table
// says; why is kept for the place that asked for the open.
TEST(IdentifyMassSpecFile, ARefusalWithoutAMessageKeepsItsReason) {
    TempDir dir;
    const std::string itds = dir.write("DATA.MS", std::vector<std::uint8_t>{0x01, 0x00, 0, 0});
    const std::string zero = dir.write("run.bin", std::vector<std::uint8_t>{0x00, 0x00, 0, 0});
    platform::ScopedRecordingUi ui;
    // Gives the test a profile of its own, so the silence checked below comes from the format
    // rules and not from a warnings setting on the machine.
    platform::ScopedMemoryProfile profile;
    IdentifyMassSpecFile factory;
    EXPECT_EQ(factory.Identify(itds), 1);
    EXPECT_TRUE(ui->messages.empty());
    // The silent refusal shows nothing, so the caller fetches the reason afterwards with the same
    // path. It gives the two bytes found and the extensions that would have made the file
    // readable.
    EXPECT_EQ(factory.Unsaid(itds), "Cannot open " + itds + ": its first bytes (01 00) begin a Finnigan ITDS file "
                                                            "(.dat) or a Shrader (Joel) file (.lrp), and its name has "
                                                            "none of these extensions.");
    EXPECT_EQ(factory.Identify(zero), 1);
    EXPECT_EQ(factory.Unsaid(zero), "Cannot open " + zero + ": its first bytes (00 00) begin a Kratos Mach3 file "
                                                            "(.run), a Shrader file (.lrp) or a Saturn file (.ms), "
                                                            "and its name has none of these extensions.");
    // A path that cannot be read gets the system's reason; one the factory explained gets nothing.
    EXPECT_EQ(factory.Identify(dir.file("absent.ms")), 1);
    EXPECT_EQ(factory.Unsaid(dir.file("absent.ms")), "Cannot open " + dir.file("absent.ms") + ": No such file or directory");
    const std::string junk = dir.write("junk.ms", std::string_view("\x7f\x7fjunk"));
    EXPECT_EQ(factory.Identify(junk), 1);
    // Identify has already shown a message for this file, so the reason is empty; a caller that
    // shows whatever Unsaid returns does not tell the user twice.
    EXPECT_EQ(factory.Unsaid(junk), "");
}

// Opened or refused, a file leaves the program-wide mass range (the shown spectrum's) as it was,
// though its reader wrote its functions' stated ranges as it opened, a UV trace's 210 to 400 last:
// opened with its mass function, refused when that function's index has gone, and as another
// reader of the run once it has.
TEST(IdentifyMassSpecFile, OpeningAFileLeavesTheProgramWideMassRange) {
    TempDir dir;
    kestrum_test::MlRun run;
    // Function 1 holds mass data and function 2 the diode-array trace, whose range of 210 to 400
    // would be the last one written while the file opens.
    run.functions.resize(2);
    run.functions[0].scans = {{kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, 0.1f}};
    run.functions[1].flags = 0x0C;  // a diode-array trace
    run.functions[1].type = 36;
    run.functions[1].start = 210.0f;
    run.functions[1].end = 400.0f;
    run.functions[1].scans = {{kestrum_test::pointType37(3, 1, 8, 6553600), 1, 100.0f, 0.1f}};
    const std::string header = run.write(dir);
    platform::ScopedRecordingUi ui;
    platform::ScopedMemoryProfile profile;
    // Both limits differ from the trace's 210 and 400, so a range written over by the reader would
    // show. The value is set once and must last through all three steps below.
    const SPECTRUM_MASS_RANGE shown{96.0f, 34.0f};
    TheSpectrumMassRange = shown;
    const auto unchanged = [&](const char* when) {
        EXPECT_EQ(TheSpectrumMassRange.Upper, shown.Upper) << when;
        EXPECT_EQ(TheSpectrumMassRange.Lower, shown.Lower) << when;
    };
    IdentifyMassSpecFile factory;
    ASSERT_EQ(factory.Identify(header), 0) << "the mass function has its index";
    unchanged("opened");
    // Deletes the index of the mass function while the factory still holds the reader opened from
    // it. OpenAnother then has to refuse, and a fresh Identify finds no function it can show.
    std::filesystem::remove(dir.file("RUN1.RAW/_FUNC001.IDX"));
    EXPECT_EQ(factory.OpenAnother(), nullptr);
    unchanged("another reader refused");
    EXPECT_EQ(factory.Identify(header), 1);
    EXPECT_NE(ui->messages.back().text.find("No function is left to show"), std::string::npos) << ui->messages.back().text;
    unchanged("refused");
}

TEST(ResolveDataSet, AcceptsBackslashSeparators) {
    TempDir dir;
    dir.write("run.D/MSD1.MS", std::vector<std::uint8_t>{0x01, 0x32, 0, 0});
    // The backslash is in the path passed in; the file found is joined to the folder with a
    // forward slash, and the result matches the path built by the test's own folder helper.
    EXPECT_EQ(resolveDataSet(dir.str() + "\\run.D"), dir.file("run.D") + "/MSD1.MS");
}

}  // namespace
