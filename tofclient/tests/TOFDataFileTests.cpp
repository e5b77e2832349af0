// The clients of the XML access server: an object of its own a file, and the process-wide reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mervane/ABString.h"
#include "platform/com/ComRuntime.h"
#include "platform/testing/TestSupport.h"
#include "tofclient/TOFDataFile.h"
#include "tofclient/TOFDataParser.h"
#include "tools/tofgen/TofRun.h"

namespace {

// Checks both clients against small generated runs: TOFDataFile, with a server object per file,
// and TOFDataFile_C_Intf, which goes through the C exports. Failures are compared by the text of
// the thrown runtime_error. A test that creates server objects declares this guard first, so COM
// is uninitialised only after the clients declared later are destroyed.
struct Apartment {
    Apartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Apartment() { CoUninitialize(); }
};

// Spectra are numbered from 0, so a run of 3 has no number 5 while a run of 6 has one.
std::wstring run(const kestrum_test::TempDir& dir, const char* name, std::uint32_t spectra) {
    tofgen::Options o;
    o.out = dir.file(name);
    o.spectra = spectra;
    o.bins = 1000;
    o.tunes = 1;
    o.compounds = 2;
    tofgen::writeRun(o);
    return ABUtf8ToWide(o.out);
}

// Only a runtime_error becomes text. An exception of another type escapes and fails the test.
std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// A client of a class that nothing registers.
class UnregisteredClass : public TOFDataFile {
public:
    // The same missing path is used as for the plain client, so the differing message shows that
    // object creation fails before the file is opened.
    explicit UnregisteredClass(const std::wstring& path)
        : TOFDataFile(path, platform::com::guid("{00000000-1111-2222-3333-444444444444}")) {}
};

TEST(TOFDataFile, ThrowsTheServersTextOrTheMissingClass) {
    const Apartment apartment;
    const std::string missing = failureOf([] { TOFDataFile file(L"/nonexistent/run.TOFdata2"); });
    // rfind from position 0 tests for a prefix: the text after the dashes is left open.
    EXPECT_EQ(missing.rfind("Data File error in CommonDFReader::OpenRead --  ", 0), 0u) << missing;
    EXPECT_EQ(failureOf([] { UnregisteredClass file(L"/nonexistent/run.TOFdata2"); }),
              "Unable to load data file reader object");
    const std::string cMissing = failureOf([] { TOFDataFile_C_Intf file(L"/nonexistent/run.TOFdata2"); });
    EXPECT_EQ(cMissing.rfind("Data File error in CommonDFReader::OpenRead --  ", 0), 0u) << cMissing;
}

// Each object serves its own file, whichever file the process-wide reader holds.
TEST(TOFDataFile, EachObjectAnswersForItsOwnFile) {
    const Apartment apartment;
    const kestrum_test::TempDir dir;
    TOFDataFile first(run(dir, "a.TOFdata2", 3));
    { TOFDataFile_C_Intf header(run(dir, "b.TOFdata2", 6)); }
    TOFDataParser parser;
    EXPECT_EQ(parser.ParseDataDescriptor(first.QDataDescriptor()).SpecIds.size(), 3u);
    EXPECT_EQ(parser.ParseSpectrumIndexArray(first.QSpectrumIndexArray()).size(), 3u);
    EXPECT_GT(first.QSpectrumBinary(2).length(), 0u);
    // Number 5 exists only in b, which the exports opened last, so a refusal proves that a is
    // still answering.
    EXPECT_EQ(failureOf([&] { first.QSpectrumBinary(5); }),
              "Invalid spectrum Id (5) error in CommonDFReader::BuildSpectrumXML");

    // The header client is gone, its file still answers on the exports.
    BSTR xml = nullptr;
    // The caller owns the returned BSTR and frees it.
    ASSERT_EQ(CLI_QSpectrumBinary(5, &xml), S_OK);
    SysFreeString(xml);
    EXPECT_EQ(CLI_Close(), S_OK);
}

TEST(TOFDataFile, TheHeaderClientAnswersDescriptorMethodsAndTunes) {
    const kestrum_test::TempDir dir;
    TOFDataFile_C_Intf header(run(dir, "c.TOFdata2", 2));
    TOFDataParser parser;
    EXPECT_EQ(parser.ParseDataDescriptor(header.QDataDescriptor()).SpecIds.size(), 2u);
    EXPECT_EQ(parser.ParseMethods(header.QMethod()).size(), 1u);
    EXPECT_EQ(parser.ParseTune(header.QTune(0)).Info.TotalBins, 1000);
    // The run has one tune, number 0. Only the failure is required, not its wording.
    EXPECT_NE(failureOf([&] { header.QTune(77); }), "no error");
    EXPECT_EQ(CLI_Close(), S_OK);
}

}  // namespace
