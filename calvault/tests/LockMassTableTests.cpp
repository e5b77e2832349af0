// The lock-mass table and its companion layout, checked against the layout written byte by byte.
#include <gtest/gtest.h>

#include <sstream>

#include "calvault/LockMassTable.h"
#include "calvault/ZLMException.h"
#include "calvault/testing/TofBytes.h"
#include "platform/testing/TestSupport.h"

using namespace calvault_testing;
using CALVAULT::LockMassTable;

namespace {
std::string asText(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Takes the preferences in the form their own library writes, so an expected layout can embed them
// without this test knowing how that block is built.
ByteVector preferenceBytes(const Preferences& preferences) {
    const auto buffer = preferences.GetBinaryBuffer();
    return ByteVector(buffer.begin(), buffer.end());
}

std::string saved(const LockMassTable& table) {
    std::ostringstream out;
    table.Save(out);
    return out.str();
}

/// The ZLMException text of loading `bytes` ("" when it loads).
std::string loadError(const ByteVector& bytes, LockMassTable& table) {
    // Only a ZLMException becomes text; an exception of another type leaves the helper and fails
    // the test that called it.
    std::istringstream in(asText(bytes));
    try {
        table.Load(in);
        return {};
    } catch (const ZLMException& e) {
        // The fixed prefix is cut by its length, so callers compare the message alone. A text
        // shorter than the prefix would make substr throw std::out_of_range.
        return std::string(e.what()).substr(std::string("ZLM Exception with wide string. ").size());
    }
}
}  // namespace

TEST(LockMassTable, SavesTheLayoutByteForByteAndLoadsItBack) {
    Preferences preferences;
    preferences.Calibrant().WLockmass({121.050873, 922.009798});
    LockMassTable table(preferences);
    // Spectrum 7 goes in before spectrum 2 while the expected layout names 2 first, so the byte
    // comparison also pins the order of ids in the stream.
    table.WCoefficients(7, {0.5, 0.002, 3e-9});
    table.WCoefficients(2, {0.25});
    table.WError(4, L"no lock mass");
    LockMassSpec spec;
    spec.coefficients = {{2, {0.25}}, {7, {0.5, 0.002, 3e-9}}};
    spec.errors = {{4, u"no lock mass"}};
    spec.preferences = preferenceBytes(preferences);
    EXPECT_EQ(saved(table), asText(lockMassBytes(spec)));

    LockMassTable loaded;
    EXPECT_EQ(loadError(lockMassBytes(spec), loaded), "");
    EXPECT_EQ(loaded, table);
    // The masses were given only to the preferences, so finding them here shows that the
    // preference block was read back into the table.
    EXPECT_EQ(loaded.QLockMassEntries(), (std::set<double> {121.050873, 922.009798}));
    EXPECT_EQ(loaded.QNumEntries(), 2u);
    EXPECT_EQ(loaded.QNumErrors(), 1u);
    EXPECT_TRUE(loaded.QHaveCalErrors());
}

TEST(LockMassTable, AnEmptyTableIsTheVersionTwoZeroCountsAndThePreferences) {
    const LockMassTable empty;
    const auto prefs = preferenceBytes(Preferences {});
    // With nothing stored, the entry count and the error count are still written as zeros, ahead
    // of the byte length and bytes of the preferences.
    EXPECT_EQ(saved(empty), asText(kestrum_test::Bytes()
                                       .u32le(0x80000001)
                                       .u32le(0)
                                       .u32le(0)
                                       .u32le(static_cast<std::uint32_t>(prefs.size()))
                                       .raw(prefs)
                                       .data));
    LockMassTable loaded;
    // An entry is put in first so that the comparison below shows loading to replace what the
    // table held, not add to it.
    loaded.WCoefficients(1, {1.0});
    const std::string bytes = saved(empty);
    EXPECT_EQ(loadError(ByteVector(bytes.begin(), bytes.end()), loaded), "");
    EXPECT_EQ(loaded, empty);
    EXPECT_FALSE(loaded.QHaveCalErrors());
}

TEST(LockMassTable, EntriesAndErrorsAsWrittenAndRead) {
    LockMassTable table;
    // The two setters treat a repeated spectrum in opposite ways: the first error text stays,
    // while the later coefficients replace the earlier ones.
    table.WError(3, L"first");
    table.WError(3, L"second");
    table.WCoefficients(5, {1.0});
    table.WCoefficients(5, {2.0, 3.0});
    EXPECT_EQ(table.QErrors().at(3), L"first");
    EXPECT_EQ(table.QCoefficients(5), (std::vector<double> {2.0, 3.0}));
    try {
        table.QCoefficients(17);
        ADD_FAILURE() << "spectrum 17 has no entry";
    } catch (const ZLMException& e) {
        EXPECT_EQ(e.QMessage(), L"No Lockmass coefficients for spectrum id 17");
    }

    // An empty error text is not restored; an odd byte count is consumed whole and keeps its
    // whole units; a later entry of the same spectrum replaces the coefficients.
    const auto prefs = preferenceBytes(Preferences {});
    // Error 2 claims three bytes: h and 0 form one UTF-16 unit and x is left over. Were x not
    // consumed, the id of the next record, 6, would be read one byte too early and everything
    // after it would be misread.
    const auto bytes = kestrum_test::Bytes()
                           .u32le(0x80000001)
                           .u32le(2)
                           .u32le(9).u32le(1).f64le(1.0)
                           .u32le(9).u32le(1).f64le(4.0)
                           .u32le(3)
                           .u32le(1).u32le(0)
                           .u32le(2).u32le(3).raw("h").u8(0).u8('x')
                           .u32le(6).u32le(2).raw("k").u8(0)
                           .u32le(static_cast<std::uint32_t>(prefs.size())).raw(prefs)
                           .data;
    LockMassTable loaded;
    ASSERT_EQ(loadError(bytes, loaded), "");
    EXPECT_EQ(loaded.QCoefficients(9), (std::vector<double> {4.0}));
    EXPECT_EQ(loaded.QErrors(), (std::map<std::uint32_t, std::wstring> {{2, L"h"}, {6, L"k"}}));
}

TEST(LockMassTable, RefusesFilesOfAnotherKindOrCutShort) {
    struct Case {
        const char* name;
        ByteVector bytes;
        std::string error;
    };
    // Version, entry count, spectrum id and coefficient count fill bytes 0 to 15, the coefficients
    // start at 16 and 24, and the error count ends the 36 bytes. Offset 24 thus falls between the
    // two coefficients, and the whole array stops just where the preference length would begin.
    const auto whole = kestrum_test::Bytes().u32le(0x80000001).u32le(1).u32le(4).u32le(2).f64le(1.0).f64le(2.0).u32le(0).data;
    const Case cases[] = {
        {"Empty", {}, "Unable to read version in lockmass file"},
        {"ExternalCalibration", externalCalibrationBytes(TuneSpec {}),
         "Invalid version for lockmass load. Expecting 1 but read version 2"},
        {"VersionSeven", kestrum_test::Bytes().u32le(7).data, "Invalid version for lockmass load. Expecting 1 but read version 7"},
        {"NoEntryCount", kestrum_test::Bytes().u32le(0x80000001).data, "Unable to read number of entries in lockmass file"},
        {"CutInsideCoefficients", truncated(whole, 24),
         "Error reading lockmass file. Read spec id 4 but failed to read all the coefficients for the spectrum."},
        {"NoPreferenceCount", whole, "Error reading in lockmass calibration lockmass preferences"},
    };
    for (const auto& c : cases) {
        LockMassTable table;
        EXPECT_EQ(loadError(c.bytes, table), c.error) << c.name;
    }
}

TEST(LockMassTable, SaveRefusesABadStream) {
    std::ostringstream bad;
    // badbit and failbit are tried apart because they give different messages: badbit is answered
    // with the text about the stream state, failbit alone with the general saving error.
    bad.setstate(std::ios::badbit);
    try {
        LockMassTable().Save(bad);
        ADD_FAILURE() << "a bad stream must be refused";
    } catch (const ZLMException& e) {
        EXPECT_EQ(e.QMessage(),
                  L"State of stream in CALVAULT::LockMassTable::Save doesn't allow for saving lockmass table");
    }
    std::ostringstream failing;
    failing.setstate(std::ios::failbit);
    try {
        LockMassTable().Save(failing);
        ADD_FAILURE() << "a failing stream must be refused";
    } catch (const ZLMException& e) {
        EXPECT_EQ(e.QMessage(), L"Error saving lockmass table");
    }
}
