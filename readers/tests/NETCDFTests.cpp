// ANDI-MS netCDF runs: fixtures written through the netCDF C API, the reference example file,
// and netCDF files that are not mass spectra.
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/Paths.h"
#include "readers/NETCDF.h"
#include "readers/tests/AndiFixture.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

using kestrum_test::OpenedReader;
using kestrum_test::TempDir;
using kestrum_test::Scan;
using kestrum_test::readScan;
using kestrum_test::AndiFixture;
using Point = kestrum_test::AndiFixture::Point;

namespace {

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::uint32_t wordAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
           b.at(at + 3);
}

// The offset of variable `name`'s stored type in a netCDF file's header: after its name (a count
// and the padded bytes), its dimension ids and its attributes.
std::size_t typeFieldOf(const std::vector<std::uint8_t>& b, const std::string& name) {
    const auto padded = [](std::size_t n) { return (n + 3) / 4 * 4; };
    std::vector<std::uint8_t> key = {0, 0, 0, static_cast<std::uint8_t>(name.size())};
    key.insert(key.end(), name.begin(), name.end());
    const auto found = std::search(b.begin(), b.end(), key.begin(), key.end());
    if (found == b.end()) throw std::runtime_error(name + " is not in the header");
    std::size_t at = static_cast<std::size_t>(found - b.begin()) + 4 + padded(name.size());
    at += 4 + 4 * std::size_t{wordAt(b, at)};   // the dimension ids
    const std::uint32_t attributes = wordAt(b, at + 4);
    at += 8;
    for (std::uint32_t i = 0; i < attributes; ++i) {
        at += 4 + padded(wordAt(b, at));
        const std::uint32_t type = wordAt(b, at), count = wordAt(b, at + 4);
        const std::size_t width = type == NC_SHORT ? 2 : type == NC_INT || type == NC_FLOAT ? 4 : type == NC_DOUBLE ? 8 : 1;
        at += 8 + padded(width * count);
    }
    return at;
}

// `bytes` with the stored type of variable `name` changed from `was` to `type` in place, as one
// damaged byte of the header changes it: the variable's data stay as they were written.
std::vector<std::uint8_t> retyped(std::vector<std::uint8_t> bytes, const std::string& name, nc_type was, nc_type type) {
    const std::size_t at = typeFieldOf(bytes, name);
    if (wordAt(bytes, at) != static_cast<std::uint32_t>(was)) throw std::runtime_error(name + " is not of the type given");
    bytes[at + 3] = static_cast<std::uint8_t>(type);
    return bytes;
}

}  // namespace

TEST(NETCDF, OpensAFixtureWithItsHeaderTicAndSpectra) {
    TempDir dir;
    OpenedReader r(AndiFixture{}.write(dir.file("run.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "NETCDF");
    EXPECT_EQ(r->NoScans, "3");
    EXPECT_EQ(r->RunTitle, "demo run");
    EXPECT_EQ(r->Operator, "perkins");
    EXPECT_EQ(r->MiscInfo, "10 ng per component");
    EXPECT_EQ(r->RunFileName, "run.cdf");
    r->ReadTic();
    ASSERT_EQ(r->TicAbundance.size(), 4u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 60.0);
    EXPECT_DOUBLE_EQ(r->TicAbundance[2], 15.0);
    EXPECT_EQ(r->TicTime[1], 125900u);
    EXPECT_DOUBLE_EQ(r->TicMax, 60.0);
    EXPECT_DOUBLE_EQ(r->TicMin, 0.0);

    const Scan s = readScan(*r, 2);
    EXPECT_EQ(s.minutes, 2);   // 125.9 s, as the chromatogram holds it
    EXPECT_EQ(s.seconds, 5);
    EXPECT_EQ(s.hundredths, 90);
    EXPECT_EQ(s.count, 3);
    ASSERT_EQ(s.spectrum.size(), 2u);
    EXPECT_FLOAT_EQ(s.spectrum[1].Mass, 60.0f);
    EXPECT_DOUBLE_EQ(s.spectrum[1].Abundance, 7.0);
    EXPECT_EQ(s.spectrum[1].Flags, 16);
    EXPECT_DOUBLE_EQ(s.maxAbundance, 7.0);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 500.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 50.0f);
    EXPECT_EQ(r->SpectrumKind, 0);
}

// The point arrays are read with each variable's own type, whatever the format attributes say.
class NETCDFPointTypes : public ::testing::TestWithParam<std::pair<nc_type, nc_type>> {};
TEST_P(NETCDFPointTypes, DecodeEveryStoredType) {
    TempDir dir;
    AndiFixture f;
    f.massType = GetParam().first;
    f.intensityType = GetParam().second;
    OpenedReader r(f.write(dir.file("typed.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r, 3);
    ASSERT_EQ(s.spectrum.size(), 4u);
    EXPECT_FLOAT_EQ(s.spectrum[3].Mass, 90.0f);
    EXPECT_DOUBLE_EQ(s.spectrum[3].Abundance, 8.0);
}
INSTANTIATE_TEST_SUITE_P(Types, NETCDFPointTypes,
                         ::testing::Values(std::pair{NC_SHORT, NC_INT}, std::pair{NC_INT, NC_SHORT},
                                           std::pair{NC_FLOAT, NC_DOUBLE}, std::pair{NC_DOUBLE, NC_FLOAT}));

// A type the standard never stores a value in is refused, naming the variable and its type (and the
// factory names the file): read as such, one byte of each stored float gave every mass as 65.
struct RetypedCase {
    const char* name;
    const char* variable;
    nc_type was, type;
    const char* said;
};
void PrintTo(const RetypedCase& c, std::ostream* out) { *out << c.name; }
class NETCDFVariableOfAnotherType : public ::testing::TestWithParam<RetypedCase> {};
TEST_P(NETCDFVariableOfAnotherType, IsRefusedNamingTheVariableAndItsType) {
    const RetypedCase& c = GetParam();
    TempDir dir;
    const auto sound = platform::readWholeFile(AndiFixture{}.write(dir.file("sound.cdf")));
    const std::string path = dir.write("typed.cdf", retyped(sound, c.variable, c.was, c.type));
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 2u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Not a valid netCDF mass spec file\n" + path + ": its variable " + c.variable +
                                           " is of type " + c.said);
    EXPECT_EQ(r.ui().messages[1].text, "netcdf error");
}
INSTANTIATE_TEST_SUITE_P(
    Damage, NETCDFVariableOfAnotherType,
    ::testing::Values(RetypedCase{"MassesAsBytes", "mass_values", NC_FLOAT, NC_BYTE, "byte, not short, int, float or double"},
                      RetypedCase{"IntensitiesAsText", "intensity_values", NC_FLOAT, NC_CHAR,
                                  "char, not short, int, float or double"},
                      RetypedCase{"TotalsAsBytes", "total_intensity", NC_DOUBLE, NC_BYTE,
                                  "byte, not short, int, float or double"},
                      RetypedCase{"TimesAsText", "scan_acquisition_time", NC_DOUBLE, NC_CHAR,
                                  "char, not short, int, float or double"},
                      RetypedCase{"IndexAsFloats", "scan_index", NC_INT, NC_FLOAT, "float, not short or int"},
                      RetypedCase{"CountsAsBytes", "point_count", NC_INT, NC_BYTE, "byte, not short or int"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(NETCDFReal, TheReferenceExampleWithItsMassesRetypedAsBytesIsRefused) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "andi/HP_MS.CDF");
    TempDir dir;
    const std::string path =
        dir.write("HP_MS.CDF", retyped(platform::readWholeFile(real), "mass_values", NC_FLOAT, NC_BYTE));
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("its variable mass_values is of type byte, not short, int, float or double"))
        << r.messages();
    EXPECT_TRUE(r.ui().sawMessageContaining(path)) << r.messages();
}

// `bytes` with each name's first letter changed in the header, as a writer that left the variable
// or attribute out would have it (the file keeps its layout).
static std::vector<std::uint8_t> renamed(std::vector<std::uint8_t> bytes, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::vector<std::uint8_t> key = {0, 0, 0, static_cast<std::uint8_t>(name.size())};
        key.insert(key.end(), name.begin(), name.end());
        const auto found = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
        if (found == bytes.end()) throw std::runtime_error(name + " is not in the header");
        found[4] = 'x';
    }
    return bytes;
}

// The reference example without its masses is refused for it; without its test method attributes
// it opens as before, and Header lists no test method (not the standard's defaults).
TEST(NETCDFReal, TheReferenceExampleWithoutItsMassesOrItsTestMethodSaysWhatItLacks) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "andi/HP_MS.CDF");
    TempDir dir;
    const auto bytes = platform::readWholeFile(real);
    {
        const std::string path = dir.write("NOMASS.CDF", renamed(bytes, {"mass_values"}));
        OpenedReader r(path);
        EXPECT_FALSE(r.opened());
        ASSERT_FALSE(r.ui().messages.empty());
        EXPECT_EQ(r.ui().messages[0].text, "Not a valid netCDF mass spec file\n" + path +
                                                ": it has no variable mass_values: its points have no masses");
    }
    OpenedReader whole(real), bare(dir.write("NOTEST.CDF", renamed(bytes, {"test_separation_type", "test_ms_inlet",
                                                                              "test_ionization_mode",
                                                                              "test_ionization_polarity",
                                                                              "test_detector_type"})));
    ASSERT_TRUE(whole.opened() && bare.opened()) << bare.messages();
    std::vector<std::string> all, left;
    whole->ListHeader(all);
    bare->ListHeader(left);
    const auto method = std::find(all.begin(), all.end(), "******* Test Method Information *********");
    ASSERT_NE(method, all.end());
    EXPECT_EQ(std::next(method, 2)->rfind("Inlet              : Capillary Direct", 0), 0u);
    // The five lines of the file's test method go, and nothing else (but the path): no default stands
    // in for them.
    all.erase(method + 1, method + 6);
    ASSERT_EQ(left.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].rfind("Run File Name : ", 0) != 0) {
            EXPECT_EQ(left[i], all[i]) << i;
        }
}

TEST(NETCDF, AppliesTheIntensityOffsetAlsoWhenTheFactorIsOne) {
    TempDir dir;
    AndiFixture f;
    f.intensityScale = 1.0;
    f.intensityOffset = 100.0;
    OpenedReader r(f.write(dir.file("offset.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r, 1);
    ASSERT_EQ(s.spectrum.size(), 3u);
    EXPECT_DOUBLE_EQ(s.spectrum[0].Abundance, 110.0);
}

// The ion chromatogram converts points exactly as the spectrum does, so the two agree.
TEST(NETCDF, IonChromatogramScalesLikeTheSpectrum) {
    TempDir dir;
    AndiFixture f;
    f.massScale = 0.5;
    f.intensityScale = 0.5;
    f.intensityOffset = 1.0;
    OpenedReader r(f.write(dir.file("scaled.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r, 1);
    ASSERT_EQ(s.spectrum.size(), 3u);
    EXPECT_FLOAT_EQ(s.spectrum[0].Mass, 25.0f);
    EXPECT_DOUBLE_EQ(s.spectrum[0].Abundance, 6.0);
    std::vector<double> out(4, 0.0);
    // Scaled masses 25, 25.5, 26 in scan 1; 25 and 30 in scan 2; both window ends count.
    r->ReadIonChromatogram(out, 0, 3, 25.5f, 25.0f);
    EXPECT_DOUBLE_EQ(out[0], 6.0 + 11.0);
    EXPECT_DOUBLE_EQ(out[1], 3.5);
    EXPECT_DOUBLE_EQ(out[2], 2.0);  // mass 20 below, 25.5 inside, 35 and 45 above
}

// A total the file lacks (the standard's -9999), or holds none a scan can have, is the sum of the
// scan's points in the chromatogram and over its spectrum alike, converted as the points are; a
// stated total stands.
namespace {
struct TotalCase {
    const char* name;
    std::array<double, 3> stored;
    std::optional<double> intensityScale, intensityOffset;
    std::array<double, 3> shown;
};
void PrintTo(const TotalCase& c, std::ostream* out) { *out << c.name; }
}  // namespace
class NETCDFMissingTotal : public ::testing::TestWithParam<TotalCase> {};
TEST_P(NETCDFMissingTotal, IsTheSumOfTheScansPoints) {
    TempDir dir;
    AndiFixture f;
    f.totals = std::vector<double>(GetParam().stored.begin(), GetParam().stored.end());
    f.intensityScale = GetParam().intensityScale;
    f.intensityOffset = GetParam().intensityOffset;
    OpenedReader r(f.write(dir.file("totals.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->TicAbundance.assign(4, 777.0);  // whatever was there must not survive
    r->ReadTic();
    ASSERT_EQ(r->TicAbundance.size(), 4u);
    for (int scan = 1; scan <= 3; ++scan) {
        const double shown = GetParam().shown.at(static_cast<std::size_t>(scan) - 1);
        EXPECT_DOUBLE_EQ(r->TicAbundance[static_cast<std::size_t>(scan) - 1], shown) << "scan " << scan;
        EXPECT_DOUBLE_EQ(kestrum_test::scanInfo(*r, scan).total, shown) << "scan " << scan;
    }
    EXPECT_EQ(r->TicTime[2], 240250u);
    EXPECT_DOUBLE_EQ(r->TicMax, *std::max_element(GetParam().shown.begin(), GetParam().shown.end()));
    EXPECT_EQ(r->ErrorFlag, 0);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}
INSTANTIATE_TEST_SUITE_P(
    Totals, NETCDFMissingTotal,
    ::testing::Values(TotalCase{"MissingInEveryScan", {-9999, -9999, -9999}, {}, {}, {60, 12, 15}},
                      TotalCase{"MissingInOneScan", {-9999, 40, 15}, {}, {}, {60, 40, 15}},
                      TotalCase{"BelowZero", {60, -1, 15}, {}, {}, {60, 12, 15}},
                      TotalCase{"ScaledAndOffset", {-9999, -9999, 7}, 0.5, 100.0, {330, 206, 7}}),
    [](const auto& i) { return std::string(i.param.name); });

// A scan whose acquisition time is the standard's missing value has none: it is placed between the
// scans beside it (beyond the first or last stated ones at their pace) and says it has no time,
// rather than standing at 0:00. A library of spectra states none at all, and a time alone among
// several places nothing.
TEST(NETCDF, AScanWithoutATimeHasNoneAndStandsBetweenItsNeighbours) {
    constexpr double kNone = -9999;
    struct Case {
        const char* name;
        std::vector<double> times;
        std::vector<bool> stated;
        std::vector<std::uint32_t> placed;
        bool missing;
    };
    const Case cases[] = {
        {"none", {kNone, kNone, kNone}, {false, false, false}, {0, 0, 0}, true},
        {"all", {1.5, 125.9, 240.25}, {true, true, true}, {1500, 125900, 240250}, false},
        {"the first", {kNone, 125.9, 240.25}, {false, true, true}, {11550, 125900, 240250}, false},
        {"a middle one", {1.5, kNone, 240.25}, {true, false, true}, {1500, 120875, 240250}, false},
        {"the last", {1.5, 125.9, kNone}, {true, true, false}, {1500, 125900, 250300}, false},
        {"all but one", {kNone, 125.9, kNone}, {false, true, false}, {0, 125900, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        AndiFixture f;
        f.times = c.times;
        OpenedReader r(f.write(dir.file("library.cdf")));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_FALSE(r->TimesMissing()) << "not known before the chromatogram is read";
        r->ReadTic();
        EXPECT_EQ(r->TimesMissing(), c.missing);
        for (int scan = 1; scan <= 3; ++scan) {
            const std::size_t i = static_cast<std::size_t>(scan) - 1;
            EXPECT_EQ(r->HasTime(scan), c.stated[i]) << "scan " << scan;
            EXPECT_EQ(r->TicTime[i], c.placed[i]) << "scan " << scan;
            EXPECT_EQ(r->TimeOf(scan), c.stated[i] ? std::optional<std::uint32_t>(c.placed[i]) : std::nullopt);
            // Its spectrum is read as any other.
            EXPECT_EQ(readScan(*r, scan).spectrum.size(), f.scans[i].size()) << "scan " << scan;
        }
        EXPECT_EQ(r->ErrorFlag, 0);
        EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
    }
}

// HP_MS.CDF with the times of scans 104 to 108 and 311 lost: those alone have none, every other
// scan keeps its own, and each lost one stands between the scans that state theirs.
TEST(NETCDFReal, ScansWhoseTimesAreLostHaveNoneAndTheOthersKeepTheirs) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "andi/HP_MS.CDF");
    TempDir dir;
    OpenedReader sound(real);
    ASSERT_TRUE(sound.opened()) << sound.messages();
    sound->ReadTic();
    const std::string path = dir.write("HP_MS.CDF", platform::readWholeFile(real));
    const std::vector<int> lost = {104, 105, 106, 107, 108, 311};
    kestrum_test::dropScanTimes(path, lost);
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_FALSE(r->TimesMissing());
    const int n = r->ScanCount();
    ASSERT_EQ(n, sound->ScanCount());
    for (int scan = 1; scan <= n; ++scan) {
        const bool gone = std::find(lost.begin(), lost.end(), scan) != lost.end();
        EXPECT_EQ(r->HasTime(scan), !gone) << "scan " << scan;
        if (!gone) {
            EXPECT_EQ(r->TimeOf(scan), sound->TimeOf(scan)) << "scan " << scan;
        }
    }
    // On the line from scan 103 to scan 109, as their own times go.
    const std::uint32_t t103 = sound->TicTime[102], t109 = sound->TicTime[108];
    for (int scan = 104; scan <= 108; ++scan) {
        EXPECT_GT(r->TicTime[static_cast<std::size_t>(scan) - 1], r->TicTime[static_cast<std::size_t>(scan) - 2]);
        EXPECT_NEAR(r->TicTime[static_cast<std::size_t>(scan) - 1], t103 + (t109 - t103) * (scan - 103) / 6.0, 1.0);
    }
    EXPECT_GT(r->TicTime[310], r->TicTime[309]);
    EXPECT_LT(r->TicTime[310], r->TicTime[311]);
    // Scan 108 reads as it did, its time alone missing.
    EXPECT_EQ(readScan(*r, 108).spectrum.size(), readScan(*sound, 108).spectrum.size());
    EXPECT_EQ(r->ErrorFlag, 0);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}

TEST(NETCDF, AllTotalsBelowOneKeepTicMaxAtOne) {
    TempDir dir;
    AndiFixture f;
    f.totals = std::vector<double>{0.5, 0.25, 0.0};
    OpenedReader r(f.write(dir.file("small.cdf")));
    ASSERT_TRUE(r.opened());
    r->ReadTic();
    EXPECT_DOUBLE_EQ(r->TicMax, 1.0);
    EXPECT_DOUBLE_EQ(r->TicMin, 0.0);
}

TEST(NETCDF, ManyPointsForTheMassRangeMakeAProfileButAMissingRangeDoesNot) {
    TempDir dir;
    AndiFixture f;
    f.scans = {std::vector<Point>(2000, Point{100, 1})};
    f.times = {1.0};
    f.massRangeMax = 500.0;
    {
        OpenedReader r(f.write(dir.file("profile.cdf")));
        ASSERT_TRUE(r.opened());
        readScan(*r, 1);
        EXPECT_EQ(r->SpectrumKind, 1);
    }
    f.massRangeMax.reset();
    OpenedReader r(f.write(dir.file("norange.cdf")));
    ASSERT_TRUE(r.opened());
    const Scan s = readScan(*r, 1);
    EXPECT_EQ(r->SpectrumKind, 0);
    EXPECT_EQ(s.spectrum.size(), 2000u);
}

TEST(NETCDF, ListsDateTimeInletAndTheLastInstrumentComponent) {
    TempDir dir;
    AndiFixture f;
    f.components = {"first GC", "second MS"};
    OpenedReader r(f.write(dir.file("list.cdf")));
    ASSERT_TRUE(r.opened());
    std::vector<std::string> lines;
    r->ListHeader(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "********* netCDF Header Information ****");
    EXPECT_TRUE(hasLine(lines, "Date Injected            : 3/4/1999"));
    EXPECT_TRUE(hasLine(lines, "Time                     : 10:22:5"));
    EXPECT_TRUE(hasLine(lines, "Inlet              : Capillary Direct"));
    EXPECT_TRUE(hasLine(lines, "ionization mode    : Electron Impact"));
    EXPECT_TRUE(hasLine(lines, "*******INSTRUMENT Details*********"));
    EXPECT_TRUE(hasLine(lines, "name               : second MS"));
    EXPECT_FALSE(hasLine(lines, "name               : first GC"));
}

TEST(NETCDF, MissingOptionalAttributesDoNotStopTheFile) {
    TempDir dir;
    AndiFixture f;
    f.dateStamp.reset();
    f.inlet.reset();
    f.components.clear();
    OpenedReader r(f.write(dir.file("bare.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    std::vector<std::string> lines;
    r->ListHeader(lines);
    // No inlet is listed for a file that states none: the standard's default is no statement of it.
    for (const auto& l : lines) EXPECT_EQ(l.find("Inlet"), std::string::npos) << l;
    EXPECT_FALSE(hasLine(lines, "*******INSTRUMENT Details*********"));
    for (const auto& l : lines) EXPECT_EQ(l.find("Date Injected"), std::string::npos);
}

// The test method is listed as the file states it: an attribute it lacks is no line (the standard's
// default, "Direct Inlet Probe" or "No Chromatography", would read as what the file said), and
// neither is a text outside the standard's table.
struct TestMethodCase {
    const char* name;
    std::optional<std::string> inlet, ionizationMode;
    std::vector<std::pair<std::string, std::string>> others;
    std::vector<std::string> listed;   // the lines between the section's heading and the next
};
void PrintTo(const TestMethodCase& c, std::ostream* out) { *out << c.name; }
class NETCDFTestMethod : public ::testing::TestWithParam<TestMethodCase> {};
TEST_P(NETCDFTestMethod, ListsOnlyWhatTheFileStates) {
    const TestMethodCase& c = GetParam();
    TempDir dir;
    AndiFixture f;
    f.inlet = c.inlet;
    f.ionizationMode = c.ionizationMode;
    f.moreAttributes = c.others;
    OpenedReader r(f.write(dir.file("method.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    std::vector<std::string> lines;
    r->ListHeader(lines);
    const auto heading = std::find(lines.begin(), lines.end(), "******* Test Method Information *********");
    const auto next = std::find(lines.begin(), lines.end(), "*******Sample Data*********");
    ASSERT_TRUE(heading != lines.end() && next != lines.end() && heading < next);
    EXPECT_EQ(std::vector<std::string>(heading + 1, next), c.listed);
}
INSTANTIATE_TEST_SUITE_P(
    Attributes, NETCDFTestMethod,
    ::testing::Values(
        TestMethodCase{"NoneStated", std::nullopt, std::nullopt, {}, {}},
        TestMethodCase{"InletAlone", "Capillary Direct", std::nullopt, {}, {"Inlet              : Capillary Direct"}},
        TestMethodCase{"ModeAlone", std::nullopt, "Chemical Ionization", {}, {"ionization mode    : Chemical Ionization"}},
        TestMethodCase{"EveryOne",
                       "Direct Inlet Probe",
                       "Electron Impact",
                       {{"test_separation_type", "Gas-Liquid Chromatography"},
                        {"test_ionization_polarity", "Negative Polarity"},
                        {"test_detector_type", "Electron Multiplier"}},
                       {"separation_type    : Gas-Liquid Chromatography", "Inlet              : Direct Inlet Probe",
                        "ionization mode    : Electron Impact", "ionization polarity: Negative Polarity",
                        "detector_type      : Electron Multiplier"}},
        TestMethodCase{"TextsOutsideTheTable",
                       "a heated transfer line",
                       std::nullopt,
                       {{"test_ionization_polarity", "Positive Polarity"}, {"test_detector_type", ""}},
                       {"ionization polarity: Positive Polarity"}}),
    [](const auto& i) { return std::string(i.param.name); });

// The run's date and time come from the stamp's first 14 digits; a zone that is no sign and four
// digits (a writer's digits in its place, or none) leaves them standing.
struct StampCase {
    const char* name;
    const char* stamp;
    const char* date;   // the listing's date and time lines' values; null: neither line
    const char* time;
};
void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }
class NETCDFDateStamp : public ::testing::TestWithParam<StampCase> {};
TEST_P(NETCDFDateStamp, ListsTheDateAndTimeOfItsFirstFourteenDigits) {
    const StampCase& c = GetParam();
    TempDir dir;
    AndiFixture f;
    f.dateStamp = c.stamp;
    OpenedReader r(f.write(dir.file("stamp.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    std::vector<std::string> lines;
    r->ListHeader(lines);
    std::vector<std::string> dated;
    for (const auto& l : lines)
        if (l.rfind("Date Injected", 0) == 0 || l.rfind("Time ", 0) == 0) dated.push_back(l);
    if (!c.date) {
        EXPECT_EQ(dated, std::vector<std::string>{});
        return;
    }
    EXPECT_EQ(dated, (std::vector<std::string>{"Date Injected            : " + std::string(c.date),
                                               "Time                     : " + std::string(c.time)}));
    EXPECT_EQ(r.messages(), "");
}
INSTANTIATE_TEST_SUITE_P(
    Stamps, NETCDFDateStamp,
    ::testing::Values(StampCase{"digitsWhereTheZoneBelongs", "202003031432433600000", "3/3/2020", "14:32:43"},
                      StampCase{"zoneWestOfUtc", "19930830202439-0800", "30/8/1993", "20:24:39"},
                      StampCase{"zoneUtc", "19990403102205+0000", "3/4/1999", "10:22:5"},
                      StampCase{"fourteenDigitsWithoutAZone", "20200303143243", "3/3/2020", "14:32:43"},
                      StampCase{"signWithoutItsFourDigits", "20200303143243+01", "3/3/2020", "14:32:43"},
                      StampCase{"shorterThanFourteenDigits", "2020030314324", nullptr, nullptr},
                      StampCase{"aLetterAmongTheDigits", "2020O303143243+0000", nullptr, nullptr},
                      StampCase{"aBlankAmongTheDigits", "20200303 43243+0000", nullptr, nullptr},
                      StampCase{"empty", "", nullptr, nullptr}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(NETCDF, AFileStartingWithCdThatIsNoNetcdfIsRefusedWithBothMessages) {
    TempDir dir;
    OpenedReader r(dir.write("fake.cdf", std::string("CDF\x01 this is not really netCDF at all")));
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 2u) << r.messages();
    // A refusal names its file, in the box that says why.
    EXPECT_EQ(r.ui().messages[0].text.rfind("Not a valid netCDF mass spec file\n" + dir.file("fake.cdf") + ": ", 0), 0u)
        << r.messages();
    EXPECT_EQ(r.ui().messages[0].caption, "netcdf File open error");
    EXPECT_EQ(r.ui().messages[1].text, "netcdf error");
}

// A scan whose scan_index and point_count lead outside the point arrays is damaged: said once with
// the file and the scan when the chromatogram is read, however often it is read or passed after.
TEST(NETCDF, AScanWhosePointsLieOutsideThePointArraysIsSaidOnceWithItsFile) {
    TempDir dir;
    const std::string path = AndiFixture{}.write(dir.file("bad.cdf"));
    {
        int id;
        ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &id), NC_NOERR);
        int v;
        ASSERT_EQ(nc_inq_varid(id, "point_count", &v), NC_NOERR);
        const std::size_t at = 1;
        const int huge = 1 << 30;
        ASSERT_EQ(nc_put_var1_int(id, v, &at, &huge), NC_NOERR);
        ASSERT_EQ(nc_close(id), NC_NOERR);
    }
    OpenedReader r(path);
    ASSERT_TRUE(r.opened());
    r->ReadTic();
    for (int i = 0; i < 2; ++i) {
        const Scan s = readScan(*r, 2);
        EXPECT_EQ(s.peaks, 0);
        EXPECT_TRUE(s.spectrum.empty());
        EXPECT_EQ(s.seconds, 5);   // its time stands
        kestrum_test::ionChromatogram(*r, 1, 3, 1000.0f, 0.0f);
    }
    EXPECT_EQ(r->PeaksOf(2), ScanPeaks::Damaged);
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Error reading the scans of bad.cdf: scan 2 leads to points outside the point "
                                       "arrays (scan 2: 1073741824 points from point 3 of 9)");
    EXPECT_EQ(r->ErrorFlag, 1);
    EXPECT_EQ(readScan(*r, 1).spectrum.size(), 3u);  // the other scans still read
    EXPECT_EQ(r->PeaksOf(1), ScanPeaks::Held);
}

TEST(NETCDF, ReadsScansStoredAsRecords) {
    TempDir dir;
    AndiFixture f;
    f.unlimitedScans = true;
    const auto bytes = platform::readWholeFile(f.write(dir.file("records.cdf")));
    OpenedReader r(dir.file("records.cdf"));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "3");
    const Scan s = readScan(*r, 3);
    ASSERT_EQ(s.spectrum.size(), 4u);
    EXPECT_DOUBLE_EQ(s.spectrum[3].Abundance, 8.0);
    r->ReadTic();
    EXPECT_EQ(r->TicTime[2], 240250u);
    // A cut file is refused, records and all: netCDF would read zeros where its data is missing.
    EXPECT_EQ(kestrum_test::expectEveryPrefixIsSafe(bytes, "rec.cdf", 11), 0);
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 8)
        kestrum_test::openAndExercise(kestrum_test::corrupted(bytes, {"word", at, 4, 0x7FFFFFF0u}), "rec.cdf");
}

TEST(NETCDF, OverlongTextsAreCutToTheirFields) {
    TempDir dir;
    AndiFixture f;
    f.title = std::string(300, 't');
    f.operatorName = std::string(100, 'o');
    OpenedReader r(f.write(dir.file("long.cdf")));
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(r->RunTitle.str(), std::string(127, 't'));
    EXPECT_EQ(r->Operator.str(), std::string(47, 'o'));
}

TEST(NETCDF, EveryCutIsReportedNeverReadShorter) {
    TempDir dir;
    const auto bytes = platform::readWholeFile(AndiFixture{}.write(dir.file("whole.cdf")));
    kestrum_test::expectEveryCutIsReported(bytes, "run.cdf", 7);
}

TEST(NETCDF, EveryPrefixOfARunIsRefusedWithAMessage) {
    TempDir dir;
    const auto bytes = platform::readWholeFile(AndiFixture{}.write(dir.file("whole.cdf")));
    EXPECT_EQ(kestrum_test::expectEveryPrefixIsSafe(bytes, "run.cdf", 7), 0);
}

// Every layout netCDF writes states its size in its header: classic, both 64-bit forms, with the
// scans as fixed variables or as records.
struct CutLayout {
    const char* name;
    int format;
    bool records;
};
class NETCDFCutFile : public ::testing::TestWithParam<CutLayout> {};
TEST_P(NETCDFCutFile, SaysWhereItEnds) {
    TempDir dir;
    AndiFixture f;
    f.format = GetParam().format;
    f.unlimitedScans = GetParam().records;
    f.scans.assign(40, std::vector<Point>(100, Point{100, 1}));
    f.times.assign(40, 1.0);
    auto bytes = platform::readWholeFile(f.write(dir.file("whole.cdf")));
    const int version = f.format == NC_64BIT_DATA ? 5 : f.format == NC_64BIT_OFFSET ? 2 : 1;
    ASSERT_EQ(static_cast<int>(bytes.at(3)), version) << "the fixture is written in the layout asked for";
    {
        OpenedReader whole(dir.file("whole.cdf"));
        ASSERT_TRUE(whole.opened()) << whole.messages();
    }
    const std::size_t whole = bytes.size();
    bytes.resize(whole - 1000);
    OpenedReader r(dir.write("cut.cdf", bytes));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("Not a valid netCDF mass spec file\n" + dir.file("cut.cdf") +
                                            ": the file ends at byte " +
                                            FormatByteOffset(whole - 1000) + " but its header describes " +
                                            FormatByteOffset(whole) + " bytes"))
        << r.messages();
}
INSTANTIATE_TEST_SUITE_P(Layouts, NETCDFCutFile,
                         ::testing::Values(CutLayout{"Classic", 0, false}, CutLayout{"ClassicRecords", 0, true},
                                           CutLayout{"Offset64", NC_64BIT_OFFSET, false},
                                           CutLayout{"Offset64Records", NC_64BIT_OFFSET, true},
                                           CutLayout{"Data64", NC_64BIT_DATA, false},
                                           CutLayout{"Data64Records", NC_64BIT_DATA, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// A run cut inside its point arrays (every other variable whole) opens with the scans whose points
// all lie before the cut: they read as in the whole file, the cut is said once with the first scan
// it cost, and the scans after it keep their times and stated totals but offer no points.
namespace {
struct PointCut {
    const char* name;
    int format;
    bool pointRecords;        // point_number the record dimension: masses and intensities interleave
};
void PrintTo(const PointCut& c, std::ostream* out) { *out << c.name; }
}  // namespace
class NETCDFCutInsideItsPoints : public ::testing::TestWithParam<PointCut> {};
TEST_P(NETCDFCutInsideItsPoints, OpensTheScansItHoldsAndSaysTheCutOnce) {
    TempDir dir;
    AndiFixture f;
    f.format = GetParam().format;
    f.unlimitedPoints = GetParam().pointRecords;
    f.components.clear();   // no variable after the point arrays
    f.scans.clear();
    f.times.clear();
    for (int s = 1; s <= 6; ++s) {
        std::vector<Point> points;
        for (int i = 0; i < 10; ++i) points.push_back({50.0 + i, s * (i + 1.0)});
        f.scans.push_back(points);
        f.times.push_back(s * 2.0);
    }
    const auto bytes = platform::readWholeFile(f.write(dir.file("whole.cdf")));
    const kestrum_test::CutRead whole = kestrum_test::readWholeRun(dir.file("whole.cdf"));
    ASSERT_TRUE(whole.opened && !whole.errorFlag) << whole.messages;
    // The last 15 of the 60 points go: scans 5 and 6 (points 40 to 59) lose some or all of theirs.
    const std::size_t cut = bytes.size() - 15 * (GetParam().pointRecords ? 8 : 4);
    const std::string path = dir.write("cut.cdf", {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
    const kestrum_test::CutRead read = kestrum_test::readWholeRun(path);
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_TRUE(read.errorFlag);
    EXPECT_EQ(read.messages, "[File error] Error reading the point arrays: the run is cut: the points of scans 5 to 6 "
                             "run past the end of the file at byte " + FormatByteOffset(cut) + " of cut.cdf\n");
    const auto& w = whole.contents;
    const auto& c = read.contents;
    EXPECT_EQ(c.ticAbundance, w.ticAbundance) << "every record's total stands";
    EXPECT_EQ(c.ticTime, w.ticTime);
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(c.scanInfo[s], w.scanInfo[s]) << "scan " << s + 1;
        EXPECT_EQ(c.peaks[s], w.peaks[s]) << "scan " << s + 1;
        EXPECT_EQ(c.ionChromatogram[s], w.ionChromatogram[s]) << "scan " << s + 1;
    }
    OpenedReader r(path);
    r->ReadTic();
    for (int s = 5; s <= 6; ++s) {
        EXPECT_EQ(r->PeaksOf(s), ScanPeaks::Lost) << "scan " << s;
        const Scan lost = readScan(*r, s);
        EXPECT_TRUE(lost.spectrum.empty());
        EXPECT_EQ(lost.total, 0.0) << "no total offered with no points";
        EXPECT_EQ(lost.seconds, 2 * s) << "its time stands";
    }
    EXPECT_EQ(r->PeaksOf(4), ScanPeaks::Held);
    // However it is cut, a copy is refused, reported or read whole, and read in bounds.
    kestrum_test::expectEveryCutIsReported(bytes, "cut.cdf", 5);
}
INSTANTIATE_TEST_SUITE_P(Layouts, NETCDFCutInsideItsPoints,
                         ::testing::Values(PointCut{"PointRecords", 0, true},
                                           PointCut{"PointRecordsOffset64", NC_64BIT_OFFSET, true},
                                           PointCut{"PointRecordsData64", NC_64BIT_DATA, true},
                                           PointCut{"PointArraysLast", 0, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// Cut before the points of its first scan end, a run holds no whole scan: it is refused as cut.
TEST(NETCDF, ACutInsideTheFirstScansPointsIsRefused) {
    TempDir dir;
    AndiFixture f;
    f.unlimitedPoints = true;
    const auto bytes = platform::readWholeFile(f.write(dir.file("whole.cdf")));
    const std::size_t cut = bytes.size() - 7 * 8;   // 2 of scan 1's 3 points are left
    OpenedReader r(dir.write("cut.cdf", {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)}));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("Not a valid netCDF mass spec file\n" + dir.file("cut.cdf") +
                                            ": the file ends at byte " + FormatByteOffset(cut) +
                                            " but its header describes " + FormatByteOffset(bytes.size()) + " bytes"))
        << r.messages();
}

// An empty scan has no points to lose: after the cut it reads as empty, in silence.
TEST(NETCDF, AnEmptyScanAfterTheCutReadsAsEmpty) {
    TempDir dir;
    AndiFixture f;
    f.components.clear();   // the point arrays end the file
    f.scans = {{{50, 1}, {51, 2}, {52, 3}}, {{60, 4}, {61, 5}, {62, 6}}, {}};
    f.times = {1.0, 2.0, 3.0};
    const auto bytes = platform::readWholeFile(f.write(dir.file("whole.cdf")));
    const std::size_t cut = bytes.size() - 4;   // scan 2's last intensity
    const std::string path = dir.write("cut.cdf", {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
    const kestrum_test::CutRead read = kestrum_test::readWholeRun(path);
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_EQ(read.messages, "[File error] Error reading the point arrays: the points of scan 2 run past the end of "
                             "the file at byte " + FormatByteOffset(cut) + " of cut.cdf\n");
    OpenedReader r(path);
    r->ReadTic();
    EXPECT_EQ(r->PeaksOf(2), ScanPeaks::Lost);
    EXPECT_EQ(r->PeaksOf(3), ScanPeaks::Held);
    const Scan empty = readScan(*r, 3);
    EXPECT_EQ(empty.peaks, 0);
    EXPECT_EQ(empty.seconds, 3);
}

TEST(NETCDFReal, TheReferenceExampleCutByItsLastPointsOpensWithTheScansItHolds) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "andi/HP_MS.CDF");
    const auto bytes = platform::readWholeFile(path);
    ASSERT_EQ(bytes.size(), 156188u);
    TempDir dir;
    const std::string cut = dir.write("HP_MS.CDF", {bytes.begin(), bytes.begin() + 148378});
    const kestrum_test::CutRead whole = kestrum_test::readWholeRun(path);
    const kestrum_test::CutRead read = kestrum_test::readWholeRun(cut);
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_EQ(read.messages, "[File error] Error reading the point arrays: the run is cut: the points of scans 595 to "
                             "621 run past the end of the file at byte 148,378 of HP_MS.CDF\n");
    ASSERT_EQ(read.contents.scans, 621);
    EXPECT_EQ(read.contents.ticAbundance, whole.contents.ticAbundance);
    for (std::size_t s = 0; s < 621; ++s) {
        SCOPED_TRACE("scan " + std::to_string(s + 1));
        if (s < 594) {
            EXPECT_EQ(read.contents.peaks[s], whole.contents.peaks[s]);
            EXPECT_EQ(read.contents.scanInfo[s], whole.contents.scanInfo[s]);
        } else {
            EXPECT_TRUE(read.contents.peaks[s].empty());
            EXPECT_EQ(read.contents.ionChromatogram[s], 0.0);
        }
    }
}

// A per-scan variable over the points would have netCDF write its every point into a list of one
// value a scan: such a file is refused before anything is read.
class NETCDFPerScanShape : public ::testing::TestWithParam<const char*> {};
TEST_P(NETCDFPerScanShape, OverThePointsIsRefused) {
    TempDir dir;
    AndiFixture f;
    f.scans = {std::vector<Point>(500, Point{100, 1}), {{50, 5}}};
    f.times = {1.0, 2.0};
    f.overPoints = GetParam();
    OpenedReader r(f.write(dir.file("shape.cdf")));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining(std::string("its variable ") + GetParam() +
                                            " does not hold one value a scan"))
        << r.messages();
}
INSTANTIATE_TEST_SUITE_P(Variables, NETCDFPerScanShape,
                         ::testing::Values("total_intensity", "scan_acquisition_time", "scan_index", "point_count"));

TEST(NETCDF, CorruptCountsNeverCrash) {
    TempDir dir;
    const auto bytes = platform::readWholeFile(AndiFixture{}.write(dir.file("whole.cdf")));
    // Overwrite every 4-byte word in turn with a huge and a negative value (header counts, indices).
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        for (std::uint32_t value : {0x7FFFFFF0u, 0xFFFFFFFFu}) {
            SCOPED_TRACE("word at " + std::to_string(at));
            kestrum_test::openAndExercise(kestrum_test::corrupted(bytes, {"word", at, 4, value}), "run.cdf");
        }
    }
}

TEST(NETCDFReal, TheReferenceExampleOpensWithItsKnownValues) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "andi/HP_MS.CDF");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "621");
    EXPECT_EQ(r->Operator, "perkins");
    r->ReadTic();
    ASSERT_EQ(r->TicAbundance.size(), 622u);
    EXPECT_EQ(r->TicTime[0], 301801u);
    EXPECT_EQ(r->TicTime[620], 599820u);
    const auto top = std::max_element(r->TicAbundance.begin(), r->TicAbundance.begin() + 621);
    EXPECT_DOUBLE_EQ(*top, 3995854.0);
    EXPECT_EQ(top - r->TicAbundance.begin(), 175);
    EXPECT_DOUBLE_EQ(r->TicMax, 3995854.0);
    EXPECT_DOUBLE_EQ(*std::min_element(r->TicAbundance.begin(), r->TicAbundance.begin() + 621), 6382.0);
    const Scan s = readScan(*r, 1);
    EXPECT_EQ(s.peaks, 51);
    ASSERT_EQ(s.spectrum.size(), 51u);
    EXPECT_NEAR(s.spectrum[0].Mass, 27.95, 1e-3);
    EXPECT_DOUBLE_EQ(s.spectrum[0].Abundance, 3495.0);
    EXPECT_NEAR(s.spectrum[1].Mass, 28.95, 1e-3);
    EXPECT_DOUBLE_EQ(s.spectrum[1].Abundance, 857.0);
    EXPECT_NEAR(s.spectrum[2].Mass, 30.75, 1e-3);
    EXPECT_DOUBLE_EQ(s.spectrum[2].Abundance, 595.0);
    int points = 0;
    for (int scan = 1; scan <= 621; ++scan) points += readScan(*r, scan).peaks;
    EXPECT_EQ(points, 7638);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
    std::vector<std::string> lines;
    r->ListHeader(lines);
    EXPECT_TRUE(hasLine(lines, "Inlet              : Capillary Direct"));
    EXPECT_TRUE(hasLine(lines, "Date Injected            : 30/8/1993"));
    EXPECT_TRUE(hasLine(lines, "Time                     : 20:24:39"));
}

// A file refused at open says so, with its path and why, in one box; the factory's own word follows.
struct RefusalCase {
    const char* name;
    std::vector<std::uint8_t> (*bytes)(TempDir& dir);
    const char* why;   // the start of the reason
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<std::uint8_t> soundRun(TempDir& dir) { return platform::readWholeFile(AndiFixture{}.write(dir.file("sound.cdf"))); }
// An ANDI chromatogram: one detector trace over time, no scans.
std::vector<std::uint8_t> chromatogram(TempDir& dir) {
    const std::string path = dir.file("chrom.cdf");
    int id, dPoint, vTrace;
    AndiFixture::check(nc_create(path.c_str(), NC_CLOBBER, &id));
    AndiFixture::check(nc_put_att_text(id, NC_GLOBAL, "aia_template_revision", 5, "1.0.1"));
    AndiFixture::check(nc_def_dim(id, "point_number", 3, &dPoint));
    AndiFixture::check(nc_def_var(id, "ordinate_values", NC_FLOAT, 1, &dPoint, &vTrace));
    AndiFixture::check(nc_enddef(id));
    const double trace[3] = {1.0, 5.0, 2.0};
    AndiFixture::check(nc_put_var_double(id, vTrace, trace));
    AndiFixture::check(nc_close(id));
    return platform::readWholeFile(path);
}
class NETCDFRefused : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(NETCDFRefused, NamesTheFileAndSaysWhyInOneBox) {
    TempDir dir;
    const std::string path = dir.write("refused.cdf", GetParam().bytes(dir));
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 2u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text.rfind("Not a valid netCDF mass spec file\n" + path + ": " + GetParam().why, 0), 0u)
        << r.messages();
    EXPECT_EQ(r.ui().messages[0].caption, "netcdf File open error");
    EXPECT_EQ(r.ui().messages[1].text, "netcdf error");
}
INSTANTIATE_TEST_SUITE_P(
    Kinds, NETCDFRefused,
    ::testing::Values(
        RefusalCase{"NotNetcdf", [](TempDir&) { return bytesOf("CD-ROM catalogue, second shelf"); },
                    "it is not a netCDF file"},
        RefusalCase{"DamagedHeader",
                    [](TempDir&) { return bytesOf(std::string("CDF\x01 this is not really netCDF at all")); },
                    "its header is damaged or cut short at byte "},
        RefusalCase{"CutHeader",
                    [](TempDir& dir) {
                        auto b = soundRun(dir);
                        b.resize(120);
                        return b;
                    },
                    "its header is damaged or cut short at byte "},
        RefusalCase{"CutData",
                    [](TempDir& dir) {
                        auto b = soundRun(dir);
                        b.resize(b.size() - 8);
                        return b;
                    },
                    "the file ends at byte "},
        RefusalCase{"Chromatogram", chromatogram,
                    "it has no dimension scan_number and no variables mass_values and intensity_values: an ANDI "
                    "chromatography file, not a mass-spectrometry one"},
        RefusalCase{"NoIntensities",
                    [](TempDir& dir) {
                        AndiFixture f;
                        f.intensityValues = false;
                        return platform::readWholeFile(f.write(dir.file("noint.cdf")));
                    },
                    "it has no variable intensity_values: not an ANDI mass-spectrometry file"},
        // Without masses every scan would read as no peaks under a chromatogram drawn from its totals.
        RefusalCase{"NoMasses",
                    [](TempDir& dir) {
                        AndiFixture f;
                        f.massValues = false;
                        return platform::readWholeFile(f.write(dir.file("nomass.cdf")));
                    },
                    "it has no variable mass_values: its points have no masses"},
        RefusalCase{"TimesBesideNoMasses",
                    [](TempDir& dir) {
                        AndiFixture f;
                        f.massValues = false;
                        f.timeValues = true;
                        return platform::readWholeFile(f.write(dir.file("times.cdf")));
                    },
                    "it has no variable mass_values: its points have no masses"},
        RefusalCase{"MassesOfAnotherType",
                    [](TempDir& dir) { return retyped(soundRun(dir), "mass_values", NC_FLOAT, NC_BYTE); },
                    "its variable mass_values is of type byte"},
        // Nothing leads to any scan's points: refused once, not said again at every scan.
        RefusalCase{"NeitherScanIndexNorPointCount",
                    [](TempDir& dir) {
                        AndiFixture f;
                        f.scanIndexVar = f.pointCountVar = false;
                        return platform::readWholeFile(f.write(dir.file("nodirectory.cdf")));
                    },
                    "it has neither of the variables scan_index and point_count: no scan's points can be found"},
        RefusalCase{"MassesThatAreNoMz",
                    [](TempDir& dir) { return retyped(soundRun(dir), "mass_values", NC_FLOAT, NC_INT); },
                    "its variable mass_values holds numbers that are no m/z in every scan (scan 1: mass "
                    "1.112539e+09, past m/z 1,000,000)"}),
    [](const auto& i) { return std::string(i.param.name); });

// Other netCDF files say what they lack and, for an ANDI chromatogram, what they are.
class NETCDFNotMassSpectra : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};
TEST_P(NETCDFNotMassSpectra, AreRefusedSayingWhy) {
    KESTRUM_REAL_FILE_OR_SKIP(path, GetParam().first);
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 2u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Not a valid netCDF mass spec file\n" + path + ": " + GetParam().second);
    EXPECT_EQ(r.ui().messages[1].text, "netcdf error");
}
INSTANTIATE_TEST_SUITE_P(
    Real, NETCDFNotMassSpectra,
    ::testing::Values(std::pair{"andi/agilent-gcms-tic.cdf",
                                "it has no dimension scan_number and no variables mass_values and intensity_values: "
                                "an ANDI chromatography file, not a mass-spectrometry one"},
                      std::pair{"andi/madis-sao.nc",
                                "it has no dimension scan_number and no variables mass_values and intensity_values: "
                                "not an ANDI mass-spectrometry file"}));

// A scan is judged by what no m/z can be (not a number, negative, past 1,000,000), never by the
// range it states: writers fill that as they like. The spectrum is drawn over the stated range
// widened to every mass the scan holds.
struct RangeCase {
    const char* name;
    std::vector<double> masses;      // scan 2's
    std::optional<double> low, high; // scan 2's stated range; none: the file states no ranges
    const char* said;                // how the damage is said, "" when the scan is sound
    float lower = 0, upper = 0;      // the sound scan's spectrum range
};
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }
class NETCDFMassRange : public ::testing::TestWithParam<RangeCase> {};
TEST_P(NETCDFMassRange, JudgesTheScanByWhatNoMzCanBe) {
    const RangeCase& c = GetParam();
    TempDir dir;
    AndiFixture f;
    f.scans[1].clear();
    for (const double m : c.masses) f.scans[1].push_back({m, 5});
    if (c.high) {
        f.rangeMins = std::vector<double>{0, *c.low, 0};
        f.rangeMaxs = std::vector<double>{500, *c.high, 500};
    } else {
        f.massRangeMax.reset();
    }
    OpenedReader r(f.write(dir.file("range.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();   // a damaged scan is said with the chromatogram
    r->ReadTic();
    const Scan s = readScan(*r, 2);
    EXPECT_EQ(s.minutes * 60 + s.seconds, 125);   // its time stands either way
    if (*c.said == '\0') {
        EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
        EXPECT_EQ(s.spectrum.size(), c.masses.size());
        EXPECT_DOUBLE_EQ(r->TicAbundance[1], 5.0 * static_cast<double>(c.masses.size()));
        EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, c.lower);
        EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, c.upper);
        return;
    }
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, std::string("Error reading the masses of range.cdf: scan 2 holds a mass that is "
                                                   "no m/z (scan 2: ") + c.said + ")");
    EXPECT_EQ(s.peaks, 0);
    EXPECT_TRUE(s.spectrum.empty());
    EXPECT_DOUBLE_EQ(s.total, 0.0);
    EXPECT_DOUBLE_EQ(r->TicAbundance[1], 0.0);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, NETCDFMassRange,
    ::testing::Values(RangeCase{"Inside", {50, 60}, 40.0, 70.0, "", 40, 70},
                      // As the compact spectrometer's runs state them: drawn up to their last mass.
                      RangeCase{"PastItsStatedRange", {9.95, 114.2, 1199.75}, 9.95, 164.7, "", 9.95f, 1199.75f},
                      RangeCase{"BelowItsStatedRange", {45, 60}, 50.0, 60.0, "", 45, 60},
                      RangeCase{"FarPast", {50, 28050}, 0.0, 159.0, "", 0, 28050},
                      RangeCase{"NoRangeStated", {50, 28050}, std::nullopt, std::nullopt, "", 50, 28050},
                      RangeCase{"ZeroToZero", {50, 28050}, 0.0, 0.0, "", 0, 28050},
                      RangeCase{"NotANumber", {50, std::nan("")}, 0.0, 500.0, "mass NaN, not a number"},
                      RangeCase{"Negative", {-3, 60}, 0.0, 500.0, "mass -3, below 0"},
                      RangeCase{"PastAnyInstrument", {50, 2.5e6}, 0.0, 500.0, "mass 2500000, past m/z 1,000,000"}),
    [](const auto& i) { return std::string(i.param.name); });

// A damaged scan is said once, however often the run is read: drawn as 0, offered with no peaks and
// left out of ion chromatograms, while the sound scans read as before.
TEST(NETCDF, AScanWithAMassThatIsNoMzIsDamagedAndSaidOnce) {
    TempDir dir;
    AndiFixture f;
    f.scans[1] = {{50, 5}, {2.8e9, 7}};
    OpenedReader r(f.write(dir.file("one-bad.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    r->ReadTic();
    EXPECT_DOUBLE_EQ(r->TicAbundance[1], 0.0);
    EXPECT_DOUBLE_EQ(r->TicMax, 60.0);
    EXPECT_EQ(r->TicTime[1], 125900u);
    for (int scan = 1; scan <= 3; ++scan) readScan(*r, scan);
    EXPECT_EQ(readScan(*r, 3).spectrum.size(), 4u);
    const std::vector<double> ic = kestrum_test::ionChromatogram(*r, 1, 3, 60.0f, 45.0f);
    EXPECT_DOUBLE_EQ(ic[0], 60.0);
    EXPECT_DOUBLE_EQ(ic[1], 0.0);
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Error reading the masses of one-bad.cdf: scan 2 holds a mass that is no m/z "
                                       "(scan 2: mass 2.8e+09, past m/z 1,000,000)");
    EXPECT_EQ(r->ErrorFlag, 1);
}

// Masses in the standard's arbitrary mass units may be any number but NaN: only m/z (said so, or
// not said) are held to what an m/z can be.
TEST(NETCDF, MassesInArbitraryUnitsAreNotHeldToWhatAnMzCanBe) {
    struct Case {
        const char* units;
        double mass;
        const char* said;   // "" when scan 2 is read whole
    };
    for (const Case& c : {Case{"Arbitrary Mass Units", -3, ""}, Case{"Arbitrary Mass Units", 2.5e6, ""},
                          Case{"arbitrary mass units ", 2.5e6, ""},
                          Case{"Arbitrary Mass Units", std::nan(""), "mass NaN, not a number"},
                          Case{"M/Z", 2.5e6, "mass 2500000, past m/z 1,000,000"}}) {
        SCOPED_TRACE(std::string(c.units) + " " + std::to_string(c.mass));
        TempDir dir;
        AndiFixture f;
        f.massUnits = c.units;
        f.scans[1] = {{50, 5}, {c.mass, 7}};
        OpenedReader r(f.write(dir.file("units.cdf")));
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        const Scan s = readScan(*r, 2);
        if (*c.said == '\0') {
            EXPECT_EQ(r.messages(), "");
            EXPECT_EQ(s.spectrum.size(), 2u);
            continue;
        }
        EXPECT_EQ(r.messages(), std::string("[File error] Error reading the masses of units.cdf: scan 2 holds a mass "
                                            "that is no m/z (scan 2: ") + c.said + ")\n");
        EXPECT_TRUE(s.spectrum.empty());
    }
}

// Masses stored as floats but declared ints read as numbers no m/z can be (the float 50 as an int
// is 1,112,014,848): the run is refused, a fixture and the reference example alike. Declared
// shorts they read as the floats' upper halves (16968 for 50), numbers an m/z can be: nothing
// that binds a writer tells those from masses, so such a file is not judged here.
struct RetypedMassesCase {
    const char* name;
    bool real;   // the reference example, else the fixture
    nc_type type;
    const char* first;   // what scan 1 holds
};
void PrintTo(const RetypedMassesCase& c, std::ostream* out) { *out << c.name; }
class NETCDFMassesRetyped : public ::testing::TestWithParam<RetypedMassesCase> {};
TEST_P(NETCDFMassesRetyped, AreRefusedNamingTheVariable) {
    TempDir dir;
    std::vector<std::uint8_t> sound;
    if (GetParam().real) {
        KESTRUM_REAL_FILE_OR_SKIP(real, "andi/HP_MS.CDF");
        sound = platform::readWholeFile(real);
    } else {
        sound = platform::readWholeFile(AndiFixture{}.write(dir.file("sound.cdf")));
    }
    const std::string path = dir.write("HP_MS.CDF", retyped(sound, "mass_values", NC_FLOAT, GetParam().type));
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 2u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Not a valid netCDF mass spec file\n" + path +
                                           ": its variable mass_values holds numbers that are no m/z in every scan "
                                           "(scan 1: " + GetParam().first + ")");
    EXPECT_EQ(r.ui().messages[1].text, "netcdf error");
}
INSTANTIATE_TEST_SUITE_P(
    Types, NETCDFMassesRetyped,
    ::testing::Values(RetypedMassesCase{"FixtureInt", false, NC_INT, "mass 1.112539e+09, past m/z 1,000,000"},
                      RetypedMassesCase{"RealInt", true, NC_INT, "mass 1.128992e+09, past m/z 1,000,000"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(NETCDFReal, AScanOfTheReferenceExampleWithAMassNoMzCanBeIsDamaged) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "andi/HP_MS.CDF");
    TempDir dir;
    const std::string path = dir.write("HP_MS_scan100.CDF", platform::readWholeFile(real));
    {
        int id, vIndex, vMass, first;
        ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &id), NC_NOERR);
        ASSERT_EQ(nc_inq_varid(id, "scan_index", &vIndex), NC_NOERR);
        ASSERT_EQ(nc_inq_varid(id, "mass_values", &vMass), NC_NOERR);
        const std::size_t scan = 99;
        ASSERT_EQ(nc_get_var1_int(id, vIndex, &scan, &first), NC_NOERR);
        const std::size_t at = static_cast<std::size_t>(first);
        const float mass = 2.8e9f;
        ASSERT_EQ(nc_put_var1_float(id, vMass, &at, &mass), NC_NOERR);
        ASSERT_EQ(nc_close(id), NC_NOERR);
    }
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Error reading the masses of HP_MS_scan100.CDF: scan 100 holds a mass that is "
                                       "no m/z (scan 100: mass 2.8e+09, past m/z 1,000,000)");
    EXPECT_DOUBLE_EQ(r->TicAbundance[99], 0.0);
    EXPECT_DOUBLE_EQ(r->TicMax, 3995854.0);
    EXPECT_EQ(readScan(*r, 100).peaks, 0);
    EXPECT_GT(readScan(*r, 101).spectrum.size(), 0u);
}

// The compact spectrometer's run states per-scan ranges of 9.95 to 97.35 .. 341.1 over masses up
// to 1199.75 in every scan: all 60 scans and 199,393 points read in silence, each spectrum drawn
// up to its last mass.
TEST(NETCDFReal, TheCompactSpectrometersRunOpensWithEveryScanAndMass) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "andi/advion-expression.cdf");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "60");
    r->ReadTic();
    ASSERT_EQ(r->TicAbundance.size(), 61u);
    EXPECT_EQ(r->TicTime[0], 81u);
    EXPECT_EQ(r->TicTime[59], 133460u);   // 133.460998 s as stored
    const auto top = std::max_element(r->TicAbundance.begin(), r->TicAbundance.begin() + 60);
    EXPECT_DOUBLE_EQ(*top, 40970657792.0);
    EXPECT_EQ(top - r->TicAbundance.begin(), 37);
    const Scan first = readScan(*r, 1);
    ASSERT_EQ(first.spectrum.size(), 3096u);
    const auto base = std::max_element(first.spectrum.begin(), first.spectrum.end(),
                                       [](const MS_PEAK& a, const MS_PEAK& b) { return a.Abundance < b.Abundance; });
    EXPECT_NEAR(base->Mass, 114.2, 1e-3);
    EXPECT_DOUBLE_EQ(base->Abundance, 44438440.0);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 9.95f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 1199.75f);
    std::size_t points = 0;
    float highest = 0;
    for (int scan = 1; scan <= 60; ++scan) {
        const Scan s = readScan(*r, scan);
        EXPECT_EQ(static_cast<int>(s.spectrum.size()), s.peaks) << "scan " << scan;
        points += s.spectrum.size();
        for (const MS_PEAK& p : s.spectrum) highest = std::max(highest, p.Mass);
        EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 1199.75f) << "scan " << scan;
    }
    EXPECT_EQ(points, 199393u);
    EXPECT_FLOAT_EQ(highest, 1199.75f);
    EXPECT_EQ(r->ErrorFlag, 0);
    EXPECT_EQ(r.messages(), "");
}

// Its writer puts digits where the stamp's zone belongs: the date and time are listed all the same.
TEST(NETCDFReal, TheCompactSpectrometersRunListsTheDateAndTimeOfItsStamp) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "andi/advion-expression.cdf");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    std::vector<std::string> lines;
    r->ListHeader(lines);
    EXPECT_TRUE(hasLine(lines, "Date Injected            : 3/3/2020"));
    EXPECT_TRUE(hasLine(lines, "Time                     : 14:32:43"));
}

// A run scanned down stores each scan's masses falling: the ion chromatogram sums the window's
// masses wherever they stand in the scan.
TEST(NETCDF, IonChromatogramSumsMassesInAnyOrder) {
    TempDir dir;
    AndiFixture f;
    f.scans = {{{90, 8}, {70, 4}, {51, 2}, {40, 1}}, {{60, 7}, {50, 5}}, {{52, 30}, {51, 20}, {50, 10}}};
    OpenedReader r(f.write(dir.file("down.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    const std::vector<double> ic = kestrum_test::ionChromatogram(*r, 1, 3, 60.0f, 45.0f);
    EXPECT_DOUBLE_EQ(ic[0], 2.0);
    EXPECT_DOUBLE_EQ(ic[1], 12.0);
    EXPECT_DOUBLE_EQ(ic[2], 60.0);
    EXPECT_EQ(r.messages(), "");
}

// The group reader nothing in the program calls: it keeps the window, reads every group, and says
// which step failed in the toolkit's words.
TEST(NETCDF, ReadGroupGlobalsReadsEveryGroupAndKeepsTheWindow) {
    TempDir dir;
    AndiFixture f;
    f.groups = {{50.0, 51.0}, {60.0}, {70.0, 71.0, 72.0}};
    OpenedReader r(f.write(dir.file("groups.cdf")));
    ASSERT_TRUE(r.opened()) << r.messages();
    auto& reader = dynamic_cast<NETCDF&>(*r);
    EXPECT_EQ(reader.ReadGroupGlobals(75.0f, 45.0f), 0);
    EXPECT_EQ(reader.GroupCount(), 3);
    EXPECT_FLOAT_EQ(reader.MassWindowHigh, 75.0f);
    EXPECT_FLOAT_EQ(reader.MassWindowLow, 45.0f);
    EXPECT_EQ(reader.ErrorFlag, 0);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
    // A run without groups has none to read, and that is no failure.
    OpenedReader plain(AndiFixture{}.write(dir.file("plain.cdf")));
    ASSERT_TRUE(plain.opened());
    EXPECT_EQ(dynamic_cast<NETCDF&>(*plain).ReadGroupGlobals(1.0f, 0.0f), 0);
    EXPECT_EQ(dynamic_cast<NETCDF&>(*plain).GroupCount(), 0);
}

TEST(NETCDF, ReadGroupGlobalsSaysWhichToolkitReadFailed) {
    TempDir dir;
    {
        // Group masses stored as text: the group's read fails.
        AndiFixture f;
        f.groups = {{50.0}};
        f.groupMassType = NC_CHAR;
        OpenedReader r(f.write(dir.file("text-groups.cdf")));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(dynamic_cast<NETCDF&>(*r).ReadGroupGlobals(75.0f, 45.0f), 1);
        EXPECT_EQ(r->ErrorFlag, 1);
        ASSERT_EQ(r.ui().messages.size(), 1u);
        EXPECT_EQ(r.ui().messages[0].text, "read_aia_ms: ms_read_per_group failed on group");
        EXPECT_EQ(r.ui().messages[0].caption, "error");
        EXPECT_EQ(r.ui().messages[0].icon, platform::MsgIcon::Question);
    }
    {
        // Group masses retyped as bytes: read as numbers of another meaning, so the group's read fails.
        AndiFixture f;
        f.groups = {{50.0}};
        f.groupMassType = NC_FLOAT;
        TempDir bytesDir;
        const auto sound = platform::readWholeFile(f.write(bytesDir.file("sound-groups.cdf")));
        OpenedReader r(bytesDir.write("byte-groups.cdf", retyped(sound, "group_mass_values", NC_FLOAT, NC_BYTE)));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(dynamic_cast<NETCDF&>(*r).ReadGroupGlobals(75.0f, 45.0f), 1);
        ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
        EXPECT_EQ(r.ui().messages[0].text, "read_aia_ms: ms_read_per_group failed on group");
    }
    {
        // A reader whose file never opened has no group globals to read.
        platform::ScopedRecordingUi ui;
        NETCDF reader(dir.write("not.cdf", std::string("CDF junk")));
        ui->messages.clear();
        EXPECT_EQ(reader.ReadGroupGlobals(75.0f, 45.0f), 1);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "read_aia_ms: ms_read_group_global failed");
        EXPECT_EQ(ui->messages[0].caption, "error");
    }
}

// ANDI texts are UTF-8 from newer writers and Windows-1252 from older ones: either shows as UTF-8,
// once, in the fields and the header lines.
TEST(NETCDF, ShowsHeaderTextsInUtf8OrTheWindowsCodePageAsUtf8Once) {
    struct Case {
        const char* name;
        std::string title, operatorName;
    };
    for (const Case& c : {Case{"Windows-1252", "Caf\xE9ine 15 \xB5g", "J\xFCrgen"},
                          Case{"UTF-8", "Caf\xC3\xA9ine 15 \xC2\xB5g", "J\xC3\xBCrgen"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        AndiFixture f;
        f.title = c.title;
        f.operatorName = c.operatorName;
        OpenedReader r(f.write(dir.file("run.cdf")));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->RunTitle, "Caf\xC3\xA9ine 15 \xC2\xB5g");
        kestrum_test::expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9ine 15 \xC2\xB5g");
        kestrum_test::expectHeaderTextShownOnce(*r, r->Operator.view(), "J\xC3\xBCrgen");
    }
}

// The scans' points follow one another in the point arrays: a run written with scan_index alone, or
// point_count alone, has the other from it (the running sum of the counts; the distance to the next
// scan's start, the last scan's up to the end), and reads exactly as the run with both, in silence.
// An empty scan among them keeps its place.
class NETCDFScanDirectory : public ::testing::TestWithParam<const char*> {};
TEST_P(NETCDFScanDirectory, FollowsFromTheOneVariableWritten) {
    TempDir dir;
    AndiFixture f;
    f.scans = {{{50, 10}, {51, 20}, {52, 30}}, {}, {{40, 1}, {51, 2}, {70, 4}, {90, 8}}, {{60, 7}}};
    f.times = {1.5, 125.9, 240.25, 300.0};
    const auto whole = kestrum_test::readWholeRun(f.write(dir.file("whole.cdf")));
    ASSERT_TRUE(whole.opened && whole.messages.empty()) << whole.messages;
    const std::string kept = GetParam();
    f.scanIndexVar = kept == "scan_index";
    f.pointCountVar = kept == "point_count";
    const auto read = kestrum_test::readWholeRun(f.write(dir.file("one.cdf")));
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_EQ(read.messages, "");
    EXPECT_FALSE(read.errorFlag);
    EXPECT_EQ(read.contents, whole.contents);
    ASSERT_EQ(read.contents.peaks.size(), 4u);
    EXPECT_EQ(read.contents.peaks[2].size(), 4u * 2 + 1);
    EXPECT_TRUE(read.contents.peaks[1].empty());
}
INSTANTIATE_TEST_SUITE_P(Variables, NETCDFScanDirectory, ::testing::Values("scan_index", "point_count"));

// The reference example with either of the two variables renamed out of the way reads as the
// example itself; with both, it is refused once, naming what it lacks.
TEST(NETCDFReal, TheReferenceExampleWithoutScanIndexOrPointCountReadsAsItselfOrIsRefusedOnce) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "andi/HP_MS.CDF");
    const kestrum_test::CutRead whole = kestrum_test::readWholeRun(real);
    ASSERT_EQ(whole.contents.scans, 621);
    const auto without = [&](TempDir& dir, const std::vector<const char*>& names) {
        const std::string path = dir.write("HP_MS.CDF", platform::readWholeFile(real));
        int id, var;
        AndiFixture::check(nc_open(path.c_str(), NC_WRITE, &id));
        AndiFixture::check(nc_redef(id));
        for (const char* name : names) {
            AndiFixture::check(nc_inq_varid(id, name, &var));
            AndiFixture::check(nc_rename_var(id, var, (std::string(name) + "_lost").c_str()));
        }
        AndiFixture::check(nc_enddef(id));
        AndiFixture::check(nc_close(id));
        return path;
    };
    for (const char* name : {"scan_index", "point_count"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const kestrum_test::CutRead read = kestrum_test::readWholeRun(without(dir, {name}));
        ASSERT_TRUE(read.opened) << read.messages;
        EXPECT_EQ(read.messages, "");
        EXPECT_EQ(read.contents, whole.contents);
    }
    TempDir dir;
    const std::string path = without(dir, {"scan_index", "point_count"});
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 2u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Not a valid netCDF mass spec file\n" + path +
                                           ": it has neither of the variables scan_index and point_count: no scan's "
                                           "points can be found");
}

// A scan of no points sums to nothing: one stating a total above 0 is damaged, said once for the
// run with the chromatogram, drawn as 0 and offered without its total; an empty scan stating 0 is
// sound.
TEST(NETCDF, AScanOfNoPointsStatingATotalIsDamagedAndSaidOnce) {
    TempDir dir;
    AndiFixture f;
    f.scans.push_back({});
    f.times.push_back(300.0);
    f.pointCounts = std::vector<int>{3, 0, 4, 0};   // scan 2's count lost, its two points still in the arrays
    f.totals = std::vector<double>{60, 12, 15, 0};
    const kestrum_test::CutRead read = kestrum_test::readWholeRun(f.write(dir.file("lost.cdf")));
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_TRUE(read.errorFlag);
    EXPECT_EQ(read.messages, "[File error] Error reading the scans of lost.cdf: scan 2 has an impossible total (scan 2: "
                             "12 for 0 points)\n");
    const kestrum_test::RunContents& got = read.contents;
    ASSERT_EQ(got.scans, 4);
    EXPECT_EQ(got.ticAbundance[0], 60.0);
    EXPECT_EQ(got.ticAbundance[1], 0.0);
    EXPECT_EQ(got.ticAbundance[2], 15.0);
    EXPECT_EQ(got.scanInfo[1][2] * 60 + got.scanInfo[1][1], 125.0);   // its time stands
    EXPECT_EQ(got.scanInfo[1][4], 0.0);                               // no total offered
    EXPECT_EQ(got.scanInfo[3][4], 0.0);                               // the empty scan's, as stated
    EXPECT_EQ(got.peaks[2].size(), 4u * 2 + 1);
    OpenedReader r(dir.file("lost.cdf"));
    r->ReadTic();
    EXPECT_EQ(r->PeaksOf(2), ScanPeaks::Damaged);
    EXPECT_EQ(r->PeaksOf(4), ScanPeaks::Held);
}

// The reference example with every point_count made 0, its 7,638 points and totals standing: every
// scan is damaged, said in one message, not read as 621 empty spectra in silence. Scan 1 states
// 100,147 by an own parse of the file.
TEST(NETCDFReal, TheReferenceExampleWithEveryPointCountZeroSaysItsTotalsOnce) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "andi/HP_MS.CDF");
    TempDir dir;
    const std::string path = dir.write("HP_MS.CDF", platform::readWholeFile(real));
    {
        int id, var;
        AndiFixture::check(nc_open(path.c_str(), NC_WRITE, &id));
        AndiFixture::check(nc_inq_varid(id, "point_count", &var));
        const std::vector<int> zeros(621, 0);
        AndiFixture::check(nc_put_var_int(id, var, zeros.data()));
        AndiFixture::check(nc_close(id));
    }
    const kestrum_test::CutRead read = kestrum_test::readWholeRun(path);
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_TRUE(read.errorFlag);
    EXPECT_EQ(read.messages, "[File error] Error reading the scans of HP_MS.CDF: scans 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 "
                             "and 611 more have impossible totals (scan 1: 100147 for 0 points)\n");
    ASSERT_EQ(read.contents.scans, 621);
    for (std::size_t s = 0; s < 621; ++s) EXPECT_EQ(read.contents.ticAbundance[s], 0.0) << "scan " << s + 1;
}
