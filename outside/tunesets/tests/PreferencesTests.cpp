/*
 * Checks that Preferences, and the CalibrantPrefs inside it, come back equal from each stored
 * form: the binary buffer, the named-value map and the archive record. Most round trips start from
 * an object filled with distinctive values, so that a dropped or swapped member breaks equality.
 * The failure tests damage a good form in one place, load it into an object of known content and
 * expect both the error and an unchanged object. Two of them also watch allocations, since a count
 * read from the data must not decide how much memory is taken.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "platform/testing/AllocationWatch.h"
#include "platform/Archive.h"
#include "outside/tunesets/Preferences.h"
#include "platform/testing/TestSupport.h"

using platform::Archive;
using platform::ArchiveException;
using kestrum_test::Bytes;
using kestrum_test::errorOf;

namespace {
// Every member away from its default, so that a member lost on the way shows.
Preferences everyMemberSet() {
    Preferences p;
    ZMMSEVAL::EvalParams& s = p.SpectrumParams();
    s.smooth = {11, 4};
    s.baseline.width = 333;
    s.noise.width = 77;
    s.threshold.threshold = 12.5;
    s.peakDetect = {false, 1520.5, 1523.25, 7.5, true, 3, false};
    // The chromatogram set differs from the spectrum set in its values, so that writing one in
    // place of the other shows too.
    ZMMSEVAL::EvalParams& c = p.ChromatogramParams();
    c.smooth = {3, 0};
    c.baseline.width = 9;
    c.noise.width = 13;
    c.threshold.threshold = 0.125;
    c.peakDetect = {true, 0.0, 60000.0, 4.0, false, 0, true};
    p.BICWindow() = {100.25, 900.75};
    p.EICTraces().WCommonTolerance(0.05);
    p.EICTraces().WTraces({121.0509, 922.0098});
    ICEval eval;
    ICEvalEntry eic;
    eic.WMZ(556.2771);
    eic.WTolerance(0.02);
    eic.WId(0, 7);
    ICEvalEntry bic;
    bic.WIsEIC(false);
    bic.WCurveOn(1, false);
    // Only the last id slot is set, so a reader that stops early or shifts the slots is noticed.
    bic.WId(3, 11);
    eval.AddEntry(eic);
    eval.AddEntry(bic);
    p.ICEvaluation().WICEval(eval);
    p.Calibrant().WLockmass({556.2771, 1521.971476});
    p.Calibrant().WSpanAMU(0.3);
    return p;
}

// Overwrites four bytes in little-endian order, the buffer's own. The tests use it at offset 4 for
// the version and at 8 for the length; at() throws if the position lies outside the buffer.
void putU32(std::vector<char>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

TEST(Preferences, DefaultsAreTheDocumentedOnes) {
    const Preferences p;
    EXPECT_EQ(p.SpectrumParams().smooth, (ZMMSEVAL::SmoothParams {7, 2}));
    EXPECT_EQ(p.SpectrumParams().baseline.width, 101u);
    EXPECT_EQ(p.SpectrumParams().noise.width, 201u);
    EXPECT_TRUE(p.SpectrumParams().peakDetect.wholeCurve);
    // Both sets have the same type but different default widths, 7 and 5, so the Preferences
    // constructor has to set them apart.
    EXPECT_EQ(p.ChromatogramParams().smooth, (ZMMSEVAL::SmoothParams {5, 2}));
    EXPECT_EQ(p.Calibrant().QSpanAMU(), 0.5);
    EXPECT_TRUE(p.Calibrant().QLockmass().empty());
    EXPECT_EQ(p.ICEvaluation().QICEval().QNumEntries(), 0u);
}

TEST(Preferences, BufferRoundTripGivesBackEqualPreferences) {
    const Preferences p = everyMemberSet();
    // Guards the rest of the test: if the filled object equalled the defaults, a load that did
    // nothing would pass.
    EXPECT_FALSE(p == Preferences {});
    const std::vector<char> buffer = p.GetBinaryBuffer();
    // Tag "TSPF", version 1, then the length of the rest.
    ASSERT_GE(buffer.size(), 12u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "TSPF");
    EXPECT_EQ(buffer[4], 1);
    // Each byte goes through unsigned char first, because a plain char of 0x80 or more may be
    // negative and would smear its sign over the higher bytes.
    const std::uint32_t length = static_cast<unsigned char>(buffer[8]) | static_cast<unsigned char>(buffer[9]) << 8 |
                                 static_cast<unsigned char>(buffer[10]) << 16 |
                                 static_cast<unsigned char>(buffer[11]) << 24;
    EXPECT_EQ(length, buffer.size() - 12);

    Preferences back;
    back.SetBinaryBuffer(buffer);
    EXPECT_EQ(back, p);
    // Writing the loaded object again must give the same bytes, so the form depends on the values
    // alone.
    EXPECT_EQ(back.GetBinaryBuffer(), buffer);
    Preferences defaults;
    defaults.SetBinaryBuffer(Preferences {}.GetBinaryBuffer());
    EXPECT_EQ(defaults, Preferences {});
}

TEST(Preferences, ABufferOfAnotherFormIsAClearErrorAndChangesNothing) {
    const std::vector<char> good = everyMemberSet().GetBinaryBuffer();
    struct Case {
        const char* name;
        std::function<std::vector<char>()> make;
    };
    // The length field must equal the buffer size less 12. LengthTooLong claims 12 bytes too many
    // and LengthTooShort one too few. Truncated and TrailingBytes correct the length after
    // changing the data, so the header agrees and only reading the members to the end can reveal
    // them.
    const std::vector<Case> cases = {
        {"Empty", [] { return std::vector<char> {}; }},
        {"HeaderOnly", [&] { return std::vector<char>(good.begin(), good.begin() + 12); }},
        {"OtherTag", [&] { auto b = good; b[0] = 'X'; return b; }},
        {"OtherVersion", [&] { auto b = good; putU32(b, 4, 2); return b; }},
        {"LengthTooLong", [&] { auto b = good; putU32(b, 8, static_cast<std::uint32_t>(b.size())); return b; }},
        {"LengthTooShort", [&] { auto b = good; putU32(b, 8, static_cast<std::uint32_t>(b.size() - 13)); return b; }},
        {"Truncated", [&] { auto b = good; b.pop_back(); putU32(b, 8, static_cast<std::uint32_t>(b.size() - 12)); return b; }},
        {"TrailingBytes", [&] { auto b = good; b.push_back(0); putU32(b, 8, static_cast<std::uint32_t>(b.size() - 12)); return b; }},
        {"ForeignEvaluationBlock", [&] {
             // The evaluation block follows the fixed members, the tolerance and the two traces.
             auto b = good;
             // Only the nested tag changes and the outer header stays valid. ICEval has an error
             // text of its own for this, but the caller must see the Preferences one.
             const std::string tag = "ICEV";
             const auto at = std::search(b.begin(), b.end(), tag.begin(), tag.end());
             *at = 'Z';
             return b;
         }},
    };
    for (const Case& c : cases) {
        Preferences p;
        EXPECT_EQ(errorOf([&] { p.SetBinaryBuffer(c.make()); }), "Preferences buffer in an unknown format") << c.name;
        EXPECT_EQ(p, Preferences {}) << c.name;
    }
}

TEST(Preferences, AHostileTraceCountIsRefusedWithoutALargeAllocation) {
    std::vector<char> buffer = Preferences {}.GetBinaryBuffer();
    // The trace count follows the fixed members and the common tolerance: find it as the count 0
    // before the evaluation's tag.
    const std::string tag = "ICEV";
    const auto at = std::search(buffer.begin(), buffer.end(), tag.begin(), tag.end());
    // The count sits in the four bytes before the tag. At eight bytes a trace, 0x7FFFFFFF of them
    // would need about 16 GiB, while the header and length still look right.
    putU32(buffer, static_cast<std::size_t>(at - buffer.begin()) - 4, 0x7FFFFFFF);
    Preferences p;
    // Declared after the buffer and the target are built, so that their allocations stay out of
    // the measurement.
    const kestrum_test::AllocationWatch watch;
    EXPECT_EQ(errorOf([&] { p.SetBinaryBuffer(buffer); }), "Preferences buffer in an unknown format");
    EXPECT_LT(watch.largest(), 64u * 1024);
}

TEST(PreferencesPrefMap, ConvertsMemberForMemberBothWays) {
    const Preferences p = everyMemberSet();
    ZMMSEVAL::PrefMap map;
    ASSERT_TRUE(PreferencesToPrefMap(p, map));
    EXPECT_EQ(*map.QUInt(L"Spectrum.Smooth.Width"), 11u);
    // A std::set iterates in ascending order, so index 1 is the larger mass.
    EXPECT_EQ(*map.QDouble(L"Calibrant.Lockmass.1"), 1521.971476);
    EXPECT_FALSE(*map.QBool(L"ICEval.Entry.1.EIC"));

    // Through the XML form too, as a method carries it.
    XMLBuilder b;
    b.StartNode(L"RTEvalMethod");
    b << map;
    b.EndNode();
    XMLParser parser;
    ASSERT_TRUE(parser.LoadXML(b.QXML()));
    ASSERT_TRUE(parser.StartNode(L"RTEvalMethod"));
    ZMMSEVAL::PrefMap read;
    parser >> read;
    // The target starts from defaults, and equality is exact, so every double has to survive its
    // trip through text without rounding.
    Preferences back;
    ASSERT_TRUE(PrefMapToPreferences(read, back));
    EXPECT_EQ(back, p);
}

TEST(PreferencesPrefMap, AnEmptyMapKeepsEveryMember) {
    // Starting from a filled object shows that absent names keep the current values and do not
    // fall back to defaults.
    Preferences p = everyMemberSet();
    ASSERT_TRUE(PrefMapToPreferences(ZMMSEVAL::PrefMap {}, p));
    EXPECT_EQ(p, everyMemberSet());
}

TEST(PreferencesPrefMap, ABadValueOrAMissingListItemIsFalseAndChangesNothing) {
    ZMMSEVAL::PrefMap good;
    ASSERT_TRUE(PreferencesToPrefMap(everyMemberSet(), good));
    struct Case {
        const char* name;
        const wchar_t* key;
        const wchar_t* value;  // null: remove the key
    };
    // 4000000000 fits an unsigned 32-bit number, so the count may well parse; the map holds just
    // two lock masses, and the missing third is enough to refuse it.
    const std::vector<Case> cases = {
        {"NotANumber", L"Spectrum.Noise.Width", L"wide"},
        {"NegativeWidth", L"Chromatogram.Smooth.Width", L"-3"},
        {"NotAFlag", L"Spectrum.PeakDetect.WholeCurve", L"perhaps"},
        {"MissingTrace", L"EIC.Trace.1", nullptr},
        {"MissingEntryMember", L"ICEval.Entry.0.Tolerance", nullptr},
        {"HostileCount", L"Calibrant.LockmassCount", L"4000000000"},
    };
    for (const Case& c : cases) {
        ZMMSEVAL::PrefMap bad;
        // Copies the good map name by name, leaving out the case's key when its value is null;
        // otherwise the bad text replaces the copied one afterwards.
        for (const auto& [name, text] : good.QValues())
            if (!(c.value == nullptr && name == c.key)) bad.Set(name, text);
        if (c.value) bad.Set(c.key, c.value);
        Preferences p;
        EXPECT_FALSE(PrefMapToPreferences(bad, p)) << c.name;
        // The map still carries good values, such as a spectrum smoothing width of 11, and none of
        // them may reach the object when another member fails.
        EXPECT_EQ(p, Preferences {}) << c.name;
    }
}

TEST(CalibrantPrefs, StoresItsRecordInTheArchiveAndLoadsItBack) {
    CalibrantPrefs c;
    c.WLockmass({1521.971476, 556.2771});
    c.WSpanAMU(0.25);
    Archive out = Archive::Storing();
    c.Serialize(out);
    Bytes expected;
    // The masses were given in descending order but are stored ascending, as the set keeps them.
    // The count takes 16 bits here, which makes the record 34 bytes long.
    expected.raw("LMPF").u32le(1).f64le(0.25).u16le(2).f64le(556.2771).f64le(1521.971476);
    EXPECT_EQ(out.Bytes(), expected.data);

    CalibrantPrefs back;
    Archive in = Archive::Loading(out.Bytes());
    back.Serialize(in);
    EXPECT_EQ(back, c);
    // Nothing may be left over: in a longer archive, whatever follows the record is read from this
    // position.
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(CalibrantPrefs, RoundTripsThroughAFile) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("settings.lmpref");
    CalibrantPrefs c;
    c.WLockmass({121.0509, 922.0098});
    {
        Archive out = Archive::StoringToFile(path);
        c.Serialize(out);
        // Closed before the same path is opened for loading, so the reader finds the complete
        // record.
        out.Close();
    }
    CalibrantPrefs back;
    Archive in = Archive::LoadingFromFile(path);
    back.Serialize(in);
    EXPECT_EQ(back, c);
}

TEST(CalibrantPrefs, ForeignOrShortRecordsAreArchiveErrorsAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ArchiveException::Cause cause;
    };
    // CutInTheSpan supplies four of the span's eight bytes. In CountBeyondTheBytes the 16-bit
    // count 0xFFFF announces a 32-bit one, here 268435456 masses or 2 GiB of doubles, with a
    // single mass behind it.
    const std::vector<Case> cases = {
        {"OtherTag", Bytes().raw("XXXX").u32le(1).f64le(0.5).u16le(0).data, ArchiveException::badSchema},
        {"OtherVersion", Bytes().raw("LMPF").u32le(2).f64le(0.5).u16le(0).data, ArchiveException::badSchema},
        {"CutInTheSpan", Bytes().raw("LMPF").u32le(1).u32le(0).data, ArchiveException::endOfFile},
        {"CountBeyondTheBytes", Bytes().raw("LMPF").u32le(1).f64le(0.5).u16le(0xFFFF).u32le(0x10000000).f64le(1).data,
         ArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        CalibrantPrefs prefs;
        // A mass that none of the records contains, so that clearing or replacing the set would
        // show.
        prefs.WLockmass({1.0});
        Archive in = Archive::Loading(c.bytes);
        const kestrum_test::AllocationWatch watch;
        try {
            prefs.Serialize(in);
            // Reached only when Serialize returns normally; without it a record wrongly accepted
            // could pass unnoticed.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), c.cause) << c.name;
        }
        // Reserving room for the claimed count before reading would go far over this limit.
        EXPECT_LT(watch.largest(), 4096u) << c.name;
        EXPECT_EQ(prefs.QLockmass(), std::set<double> {1.0}) << c.name;
        EXPECT_EQ(prefs.QSpanAMU(), 0.5) << c.name;
    }
}
