/*
 * Checks Method as bytes, as XML and in memory. For the byte forms the same content is built
 * twice, once through the class's own operations and once laid out by hand, and the two are
 * compared. The builders at the top feed each other: entries make an evaluation, tunes and periods
 * become record bytes, and Stored collects them for methodBytes. Later groups cover chromatogram
 * ids, tune ids, time period limits and sums, and XML. Tests that expect particular numbers from
 * AddTune first call ResetTuneID, because the id counter is static and shared by all Method
 * objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <thread>

#include "calvault/Method.h"
#include "calvault/tests/RecordBytes.h"
#include "calvault/tests/TuneFixtures.h"
#include "mervane/ABString.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "platform/testing/AllocationWatch.h"
#include "outside/tunesets/Preferences.h"

using CALVAULT::Method;
using CALVAULT::TimePeriod;
using CALVAULT::Tune;
using namespace calvault_test;

namespace {
constexpr std::uint32_t kMaxUInt32 = std::numeric_limits<std::uint32_t>::max();

ICEvalEntry eicEntry(double mz) {
    ICEvalEntry e;
    e.WMZ(mz);
    return e;
}

ICEvalEntry bicEntry(std::array<bool, 4> on) {
    ICEvalEntry e;
    e.WIsEIC(false);
    for (std::size_t c = 0; c < 4; ++c) e.WCurveOn(c, on[c]);
    return e;
}

ICEval evalOf(std::initializer_list<ICEvalEntry> entries) {
    ICEval eval;
    for (const auto& e : entries) eval.AddEntry(e);
    return eval;
}

/// A tune that differs from its neighbours by name, with the rate and bins the period sums read.
Tune tuneOf(const std::wstring& name, float specPerSec = 10.0f, std::int32_t totalBins = 1000) {
    Tune t;
    t.Info.Name = name;
    t.Info.SpecPerSec = specPerSec;
    t.Info.TotalBins = totalBins;
    return t;
}

TimePeriod periodOf(std::uint32_t id, std::int32_t loops, std::vector<std::uint32_t> tunes,
                    std::vector<std::uint32_t> spectra, bool save = true) {
    TimePeriod p;
    p.PeriodId = id;
    p.Loops = loops;
    p.TuneIds = std::move(tunes);
    p.NumSpectra = std::move(spectra);
    p.Save = save;
    p.CompressMethod = _4ByteLHZ;
    return p;
}

/// A time period's version-1 bytes from its layout.
ByteVector periodBytes(const TimePeriod& p, std::uint32_t version = 1) {
    // Each list is written behind its own count, so unequal lists can be encoded as they stand.
    // The save flag takes one byte and the other fields four, which makes a record with one tune
    // and one count 33 bytes long.
    kestrum_test::Bytes b;
    b.u32le(version).u32le(p.PeriodId).u32le(static_cast<std::uint32_t>(p.CompressMethod)).u8(p.Save ? 1 : 0);
    b.u32le(static_cast<std::uint32_t>(p.Loops)).u32le(static_cast<std::uint32_t>(p.TuneIds.size()));
    for (const auto id : p.TuneIds) b.u32le(id);
    b.u32le(static_cast<std::uint32_t>(p.NumSpectra.size()));
    for (const auto n : p.NumSpectra) b.u32le(n);
    return b.data;
}

Preferences tweakedPreferences() {
    Preferences p;
    p.SpectrumParams().smooth = {9, 3};
    p.SpectrumParams().peakDetect.minSignalToNoise = 5.5;
    p.Calibrant().WLockmass({1521.971476});
    return p;
}

/// What a stored method holds, with its maps as (key, record bytes) so that a test can put a
/// record of another version or a repeated key in.
struct Stored {
    // storedMethod repeats the name, description, mode, tune, period and flag by hand, so a change
    // to one of these defaults needs the same change there.
    std::u16string name = u"Method 1";
    std::u16string desc = u"Positive ESI";
    ICEval eval = evalOf({eicEntry(322.048121), bicEntry({true, false, true, false})});
    std::int32_t calMode = 1;
    std::vector<double> masses {1521.971476, 922.009798};
    std::vector<std::pair<std::uint32_t, ByteVector>> tunes {{3, sampleTuneBytes()}};
    std::vector<std::pair<std::uint32_t, ByteVector>> periods {{0, periodBytes(periodOf(0, 2, {3}, {25}))}};
    bool persisted = true;
    std::vector<char> buffer = tweakedPreferences().GetBinaryBuffer();
};

/// The bytes of a method of `version`, field by field as that version lays them out.
ByteVector methodBytes(std::uint32_t version, const Stored& s = {}) {
    kestrum_test::Bytes b;
    b.u32le(version);
    wstr(b, s.name);
    wstr(b, s.desc);
    // Version 1 goes straight from the description to the maps; from version 2 the evaluation,
    // calibration mode and masses come between them.
    if (version >= 2) {
        b.raw(bytesOf(s.eval));  // the preferences library's own form of the evaluation
        b.u32le(static_cast<std::uint32_t>(s.calMode)).u32le(static_cast<std::uint32_t>(s.masses.size()));
        for (const double m : s.masses) b.f64le(m);
    }
    // Both maps share one framing, a count followed by key and record pairs. The key is written
    // apart from the id inside a period record, so the two can differ.
    for (const auto* map : {&s.tunes, &s.periods}) {
        b.u32le(static_cast<std::uint32_t>(map->size()));
        for (const auto& [key, bytes] : *map) b.u32le(key).raw(bytes);
    }
    // Version 3 goes from the maps straight to the buffer, while version 4 puts the flag byte
    // between them, so the flag is not simply appended to the older layout.
    if (version >= 4) b.u8(s.persisted ? 1 : 0);
    if (version >= 3) {
        b.u32le(static_cast<std::uint32_t>(s.buffer.size()));
        for (const char c : s.buffer) b.u8(static_cast<std::uint8_t>(c));
    }
    return b.data;
}

/// The method `methodBytes` stores by default, built through the method's own operations.
Method storedMethod() {
    const Stored s;
    Method m;
    m.WName(L"Method 1");
    m.WDescription(L"Positive ESI");
    m.WICEval(s.eval);
    m.CalMode = 1;
    m.CalMasses = s.masses;
    m.InsertTune(3, sampleTune());
    m.InsertTimePeriod(0, periodOf(0, 2, {3}, {25}));
    m.PersistedFlag = true;
    m.EvalPrefsBuffer = s.buffer;
    return m;
}

// Gives the buffer expected when a reader builds one itself: default preferences with only the
// evaluation replaced.
std::vector<char> bufferHolding(const ICEval& eval) {
    Preferences p;
    p.ICEvaluation().WICEval(eval);
    return p.GetBinaryBuffer();
}
}  // namespace

TEST(Method, WritesVersionFourFieldByField) {
    EXPECT_EQ(bytesOf(storedMethod()), methodBytes(4));
}

TEST(Method, ReadsVersionFourBackWithItsFlagAndBuffer) {
    Method back;
    EXPECT_EQ(readFrom(methodBytes(4), back), 0u);
    const Method expected = storedMethod();
    EXPECT_EQ(back, expected);
    EXPECT_TRUE(back.PersistedFlag);
    // Checked on its own because Method equality leaves the buffer out, so the comparison above
    // would pass even if it were lost.
    EXPECT_EQ(back.EvalPrefsBuffer, expected.EvalPrefsBuffer);
}

namespace {
struct OldVersion {
    const char* name;
    std::uint32_t version;
    bool hasEvaluation;          // versions 2 and 3 store the evaluation, the mode and the masses
    bool bufferFromStream;       // version 3 stores the buffer; 1 and 2 make it
};
class OlderMethodVersions : public ::testing::TestWithParam<OldVersion> {};
}  // namespace

TEST_P(OlderMethodVersions, ReadIntoANewMethod) {
    // Stored asks for a set flag, but versions below 4 have no byte for it, so a new method must
    // come out with the flag clear.
    const Stored s;
    Method m;
    EXPECT_EQ(readFrom(methodBytes(GetParam().version), m), 0u);
    EXPECT_EQ(m.QName(), L"Method 1");
    EXPECT_EQ(m.QDescription(), L"Positive ESI");
    EXPECT_EQ(m.QTuneMap(), storedMethod().QTuneMap());
    EXPECT_EQ(m.QTimePeriodMap(), storedMethod().QTimePeriodMap());
    EXPECT_FALSE(m.PersistedFlag);
    // What the version does not store is expected at its new-method value. For version 1 that is
    // an empty evaluation, mode 0 and no masses, and the buffer is then built from that empty
    // evaluation; version 2 builds it from the evaluation it has just read.
    const ICEval eval = GetParam().hasEvaluation ? s.eval : ICEval {};
    EXPECT_EQ(m.QICEval(), eval);
    EXPECT_EQ(m.CalMode, GetParam().hasEvaluation ? 1 : 0);
    EXPECT_EQ(m.CalMasses, GetParam().hasEvaluation ? s.masses : std::vector<double> {});
    EXPECT_EQ(m.EvalPrefsBuffer, GetParam().bufferFromStream ? s.buffer : bufferHolding(eval));
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderMethodVersions,
                         ::testing::Values(OldVersion {"One", 1, false, false}, OldVersion {"Two", 2, true, false},
                                           OldVersion {"Three", 3, true, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Method, VersionOneKeepsWhatItDoesNotStoreAndMakesTheBufferFromTheHeldEvaluation) {
    Method m;
    // Unlike the new method above, this one already holds values. Fields absent from the version 1
    // stream must keep them, so reading into a used method does not reset it; the buffer, however,
    // is rebuilt from the evaluation held.
    const ICEval held = evalOf({bicEntry({true, true, true, true})});
    m.WICEval(held);
    m.CalMode = 1;
    m.CalMasses = {556.2771};
    m.PersistedFlag = true;
    readFrom(methodBytes(1), m);
    EXPECT_EQ(m.QICEval(), held);
    EXPECT_EQ(m.CalMode, 1);
    EXPECT_EQ(m.CalMasses, std::vector<double> {556.2771});
    EXPECT_TRUE(m.PersistedFlag);
    EXPECT_EQ(m.EvalPrefsBuffer, bufferHolding(held));
}

// A known limitation: the instrument's own methods of versions 2 to 4 embed its maker's evaluation
// layout, which the preferences library refuses by its tag.
TEST(Method, AnInstrumentsOwnEvaluationLayoutIsRefusedWithItsOwnText) {
    ByteVector bytes = methodBytes(2);
    // Adds up what precedes the evaluation: version 4 bytes, name length 4 and text 16,
    // description length 4 and text 24, which puts the evaluation's first byte at offset 52.
    const std::size_t at = 4 + 4 + 2 * std::u16string(u"Method 1").size() + 4 + 2 * std::u16string(u"Positive ESI").size();
    bytes.at(at) = 0x02;  // no tag of ours opens it
    Method m;
    EXPECT_EQ(failureOf([&] { readFrom(bytes, m); }), "ion-chromatogram evaluation block in an unknown format");
}

TEST(Method, EveryTruncationOfItsBytesIsAnErrorNotACrash) {
    const ByteVector bytes = methodBytes(4);
    // The full length is left out because it loads. Each shorter prefix, even the empty one and
    // the one lacking only the last buffer byte, must throw, which holds the reader to checking
    // each field it takes.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        Method m;
        EXPECT_THROW(readFrom(ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)), m),
                     std::runtime_error)
            << n;
    }
}

// The map counts come from the file: a count the stream cannot hold sizes nothing.
TEST(Method, AHostileTuneCountFailsBeforeItAllocates) {
    kestrum_test::Bytes b;
    // Version 1 has no evaluation, so the huge number lands right after two empty strings as the
    // tune count. The zeros give the reader something to start on before the stream ends.
    b.u32le(1).u32le(0).u32le(0).u32le(0xFFFFFFF0).zeros(32);
    Method m;
    kestrum_test::AllocationWatch watch;
    EXPECT_EQ(failureOf([&] { readFrom(b.data, m); }), "Binary read failure.");
    EXPECT_LT(watch.largest(), 4096u);
}

TEST(Method, ARepeatedKeyKeepsItsFirstRecord) {
    Stored s;
    Tune other = sampleTune();
    other.Info.Name = L"Tune B";
    // The two records under key 7 differ in name and those under key 1 in loops, so the survivor
    // can be identified. The dropped records must still be read in full, or the stream would be
    // out of step for what follows.
    s.tunes = {{7, sampleTuneBytes()}, {7, bytesOf(other)}};
    s.periods = {{1, periodBytes(periodOf(1, 3, {7}, {10}))}, {1, periodBytes(periodOf(1, 9, {7}, {99}))}};
    Method m;
    EXPECT_EQ(readFrom(methodBytes(4, s), m), 0u);
    ASSERT_EQ(m.QTuneMap().size(), 1u);
    EXPECT_EQ(m.QTuneMap().at(7).Info.Name, L"Tune A");
    ASSERT_EQ(m.QTimePeriodMap().size(), 1u);
    EXPECT_EQ(m.QTimePeriodMap().at(1).Loops, 3);
}

TEST(Method, ComparesEverythingButTheEvaluationBuffer) {
    const Method a = storedMethod();
    Method b = a;
    b.EvalPrefsBuffer = {1, 2, 3};
    EXPECT_EQ(a, b);
    for (const auto& change : std::vector<std::function<void(Method&)>> {
             [](Method& m) { m.WName(L"x"); }, [](Method& m) { m.WDescription(L"x"); },
             [](Method& m) { m.WICEval({}); }, [](Method& m) { m.CalMode = 0; },
             [](Method& m) { m.CalMasses.push_back(1.0); }, [](Method& m) { m.InsertTune(9, Tune {}); },
             [](Method& m) { m.InsertTimePeriod(9, TimePeriod {}); }, [](Method& m) { m.PersistedFlag = false; }}) {
        Method c = a;
        change(c);
        EXPECT_FALSE(a == c);
    }
}

TEST(Method, ClearKeepsTheCalibrationModeAndMasses) {
    Method m = storedMethod();
    // Reusing a method after Clear carries the old mode and masses along; a caller that wants
    // those gone has to reset them itself.
    m.Clear();
    EXPECT_EQ(m.QName(), L"");
    EXPECT_EQ(m.QDescription(), L"");
    EXPECT_EQ(m.QICEval().QNumEntries(), 0u);
    EXPECT_TRUE(m.QTuneMap().empty());
    EXPECT_TRUE(m.QTimePeriodMap().empty());
    EXPECT_TRUE(m.EvalPrefsBuffer.empty());
    EXPECT_FALSE(m.PersistedFlag);
    EXPECT_EQ(m.CalMode, 1);
    EXPECT_EQ(m.CalMasses.size(), 2u);
}

// ---- Ion-chromatogram ids ----

namespace {
/// 2 tunes and the entries [EIC, BIC, EIC]: IC ids 2, 3 to 6 and 7.
Method twoTunesEicBicEic() {
    Method m;
    m.InsertTune(0, tuneOf(L"a"));
    m.InsertTune(1, tuneOf(L"b"));
    // Ids start after the tunes, here at 2. An EIC entry takes one id and a BIC entry four in a
    // row, on or off, so the third entry begins at 2 + 1 + 4 = 7.
    m.WICEval(evalOf({eicEntry(100.0), bicEntry({true, true, true, true}), eicEntry(200.0)}));
    return m;
}

struct IdCase {
    std::uint32_t id;
    std::optional<std::int32_t> index;  // nothing: "Invalid IC ID"
    // The expected curve offset inside the entry: id minus the entry's first id, such as 5 - 3 =
    // 2, and 0 for an EIC entry. It goes unchecked for ids below the tune count.
    std::int32_t type;
};
class ICIdsOfEicBicEic : public ::testing::TestWithParam<IdCase> {};
}  // namespace

TEST_P(ICIdsOfEicBicEic, FindTheirEntryAndType) {
    const Method m = twoTunesEicBicEic();
    if (!GetParam().index) {
        EXPECT_EQ(failureOf([&] { m.ICIdToEvalEntryIndex(GetParam().id); }), "Invalid IC ID");
        EXPECT_EQ(failureOf([&] { m.QICIDType(GetParam().id); }), "Invalid IC ID");
        EXPECT_EQ(failureOf([&] { m.QEvalEntry(GetParam().id); }), "Invalid IC ID");
        return;
    }
    // Ids 0 and 1 belong to tunes, yet they answer entry 0 instead of failing.
    EXPECT_EQ(m.ICIdToEvalEntryIndex(GetParam().id), *GetParam().index);
    EXPECT_EQ(m.QEvalEntry(GetParam().id), m.QICEval().QEntry(*GetParam().index));
    if (GetParam().id >= 2) {
        EXPECT_EQ(static_cast<std::int32_t>(m.QICIDType(GetParam().id)), GetParam().type);
    }
}

// Id 8 is one past the last entry's id: it must not answer an entry index that does not exist.
INSTANTIATE_TEST_SUITE_P(Table, ICIdsOfEicBicEic,
                         ::testing::Values(IdCase {0, 0, 0}, IdCase {1, 0, 0}, IdCase {2, 0, 0}, IdCase {3, 1, 0},
                                           IdCase {4, 1, 1}, IdCase {5, 1, 2}, IdCase {6, 1, 3}, IdCase {7, 2, 0},
                                           IdCase {8, std::nullopt, 0}, IdCase {9, std::nullopt, 0},
                                           IdCase {kMaxUInt32, std::nullopt, 0}),
                         [](const auto& i) { return "Id" + std::to_string(i.param.id); });

TEST(Method, NumbersEntriesAfterTheTunes) {
    Method m = twoTunesEicBicEic();
    // Index -1 is accepted and gives the same id as entry 0, whereas an index past the last entry
    // throws.
    EXPECT_EQ(m.EvalEntryIndexToICId(-1), 2u);
    EXPECT_EQ(m.EvalEntryIndexToICId(0), 2u);
    EXPECT_EQ(m.EvalEntryIndexToICId(1), 3u);
    EXPECT_EQ(m.EvalEntryIndexToICId(2), 7u);
    EXPECT_EQ(failureOf([&] { m.EvalEntryIndexToICId(3); }), "Invalid eval entry index");
    EXPECT_EQ(m.QICIds(), (std::vector<std::uint32_t> {2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m.QEICIds(), (std::vector<std::uint32_t> {2, 7}));
    EXPECT_EQ(m.QBICIds(), (std::vector<std::uint32_t> {3, 4, 5, 6}));
    // The queries above already answer without this call; it writes the same numbers into the
    // entries, where QId reads them.
    m.AssignICIds();
    EXPECT_EQ(m.QICEval().QEntry(0).QId(0), 2u);
    EXPECT_EQ(m.QICEval().QEntry(2).QId(0), 7u);
    for (std::uint32_t c = 0; c < 4; ++c) EXPECT_EQ(m.QICEval().QEntry(1).QId(c), 3 + c);
}

TEST(Method, ABicEntryWithCurvesZeroAndTwoOnAnswersOnlyThoseIds) {
    Method m;
    m.InsertTune(0, tuneOf(L"a"));
    ICEvalEntry bic = bicEntry({true, false, true, false});
    // Marker ids 90 to 93 show which slots AssignICIds writes: with one tune and one EIC entry the
    // BIC entry starts at 2, so slots 0 and 2 become 2 and 4 while 91 and 93 stay.
    for (std::size_t s = 0; s < 4; ++s) bic.WId(s, 90 + static_cast<std::uint32_t>(s));
    m.WICEval(evalOf({eicEntry(100.0), bic}));
    const std::uint32_t f = m.EvalEntryIndexToICId(1);
    ASSERT_EQ(f, 2u);
    EXPECT_EQ(m.QICIds(), (std::vector<std::uint32_t> {1, f, f + 2}));
    EXPECT_EQ(m.QBICIds(), (std::vector<std::uint32_t> {f, f + 2}));
    EXPECT_EQ(static_cast<std::int32_t>(m.QICIDType(f + 2)), 2);
    m.AssignICIds();
    const ICEvalEntry assigned = m.QICEval().QEntry(1);
    EXPECT_EQ(assigned.QId(0), f);
    EXPECT_EQ(assigned.QId(1), 91u) << "a curve that is off keeps its slot";
    EXPECT_EQ(assigned.QId(2), f + 2);
    EXPECT_EQ(assigned.QId(3), 93u);
}

TEST(Method, WithoutEntriesNoIdOwnsAnEntry) {
    Method m;
    m.InsertTune(0, tuneOf(L"a"));
    // Id 0 is below the tune count, so the index lookup answers 0 although there is no entry 0.
    // QEvalEntry and QICIDType must therefore check that the entry exists, not rely on that index
    // alone.
    EXPECT_EQ(m.ICIdToEvalEntryIndex(0), 0);
    for (const std::uint32_t id : {0u, 1u, 5u}) {
        EXPECT_EQ(failureOf([&] { m.QEvalEntry(id); }), "Invalid IC ID") << id;
        EXPECT_EQ(failureOf([&] { m.QICIDType(id); }), "Invalid IC ID") << id;
    }
}

// ---- Tunes ----

TEST(Method, QTuneAnswersOnlyKeysBelowTheTuneCount) {
    Method m;
    m.InsertTune(0, tuneOf(L"a"));
    // With keys 0 and 5 the count is 2, which makes 1 pass the range test without a tune behind it
    // and 5 fail it despite being held. isTuneId answers for the range only, while QTune needs
    // both conditions; QTuneIds still lists key 5.
    m.InsertTune(5, tuneOf(L"b"));
    EXPECT_EQ(m.QTune(0).Info.Name, L"a");
    EXPECT_TRUE(m.isTuneId(1));
    EXPECT_EQ(failureOf([&] { m.QTune(1); }), "Invalid tune id") << "below the count but no key";
    EXPECT_EQ(failureOf([&] { m.QTune(5); }), "Invalid tune id") << "a key, but not below the count";
    EXPECT_EQ(m.QTuneIds(), (std::vector<std::uint32_t> {0, 5}));
}

TEST(Method, AddTuneReturnsTheIdOfAnEqualTuneWithoutMovingTheCounter) {
    Method::ResetTuneID();
    Method m;
    const Tune t = sampleTune();
    EXPECT_EQ(m.AddTune(t), 0u);
    EXPECT_EQ(m.AddTune(tuneOf(L"other")), 1u);
    EXPECT_EQ(Method::lastTuneID.load(), 2u);
    // An equal copy must get id 0 back without drawing a new one: the counter, which holds the
    // next id to give out, stays at 2.
    EXPECT_EQ(m.AddTune(Tune(t)), 0u);
    EXPECT_EQ(Method::lastTuneID.load(), 2u);
    EXPECT_EQ(m.QTuneMap().size(), 2u);
}

// Tune equality allows 1e-6 a coefficient; the higher terms of a calibration are far smaller.
TEST(Method, AddTuneKeepsTwoCalibrationsThatDifferOnlyInTheirSecondOrderTerm) {
    Method::ResetTuneID();
    Method m;
    Tune a = sampleTune();
    a.PolyCoefficients = {0.5, 1e-3, 1e-10};
    Tune b = a;
    b.PolyCoefficients[2] = 2e-10;
    // The gap of 1e-10 is far below the 1e-6 tolerance, so == calls the tunes equal. AddTune must
    // compare more strictly than ==, or b would get a's id and lose its own calibration term.
    ASSERT_TRUE(a == b);
    const std::uint32_t ia = m.AddTune(a);
    const std::uint32_t ib = m.AddTune(b);
    EXPECT_NE(ia, ib);
    EXPECT_EQ(m.QTuneMap().at(ia).PolyCoefficients[2], 1e-10);
    EXPECT_EQ(m.QTuneMap().at(ib).PolyCoefficients[2], 2e-10);
}

TEST(Method, AddTuneAfterAResetNeverTakesAnIdTheMethodHolds) {
    Method::ResetTuneID();
    Method m;
    m.AddTune(tuneOf(L"a"));
    m.AddTune(tuneOf(L"b"));
    // The counter goes back to 0 while the method still holds 0 and 1, so AddTune has to pass over
    // both and take 2 rather than replace a stored tune.
    Method::ResetTuneID();
    const std::uint32_t id = m.AddTune(tuneOf(L"c"));
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(m.QTuneMap().at(id).Info.Name, L"c");
    EXPECT_EQ(m.QTuneMap().size(), 3u);
}

// Run under ThreadSanitizer in a KESTRUM_TSAN build: the shared counter must be free of races.
TEST(Method, ConcurrentAddTuneOnTwoMethodsGivesEveryTuneItsOwnId) {
    Method::ResetTuneID();
    constexpr int kTunes = 300;
    Method first, second;
    // The prefix and index make each name unique, so no call finds an equal tune and each one
    // draws an id. The methods are separate objects, one to a thread; the static counter is what
    // the threads share.
    auto fill = [](Method& m, const std::wstring& prefix) {
        for (int i = 0; i < kTunes; ++i) m.AddTune(tuneOf(prefix + std::to_wstring(i)));
    };
    std::thread a(fill, std::ref(first), L"a");
    std::thread b(fill, std::ref(second), L"b");
    a.join();
    b.join();
    std::set<std::uint32_t> ids;
    for (const Method* m : {&first, &second})
        for (const auto id : m->QTuneIds()) ids.insert(id);
    EXPECT_EQ(ids.size(), 2u * kTunes);
    EXPECT_EQ(Method::lastTuneID.load(), 2u * kTunes);
}

// ---- Time periods ----

namespace {
// One AddTimePeriod call and its outcome. The cases probe these limits: 1 to 10000 loops, at most
// 100 tunes, as many counts as tunes, and no more than 100 periods in a method.
struct PeriodLimit {
    const char* name;
    std::size_t periodsBefore;
    std::int32_t loops;
    std::size_t tunes;
    std::size_t counts;
    bool added;
};
class AddTimePeriodLimits : public ::testing::TestWithParam<PeriodLimit> {};
}  // namespace

TEST_P(AddTimePeriodLimits, AcceptOrRefuseWithoutAddingAnything) {
    const PeriodLimit& c = GetParam();
    Method m;
    for (std::size_t i = 0; i < c.periodsBefore; ++i) ASSERT_TRUE(m.AddTimePeriod(1, {0}, {1}));
    // Parentheses make c.tunes copies of 4 and c.counts copies of 6. Tune 4 is never inserted, so
    // adding a period does not need its tunes to exist.
    const std::vector<std::uint32_t> tunes(c.tunes, 4), counts(c.counts, 6);
    EXPECT_EQ(m.AddTimePeriod(c.loops, tunes, counts), c.added);
    EXPECT_EQ(m.QNumSequences(), c.periodsBefore + (c.added ? 1 : 0));
    if (!c.added) return;
    const auto key = static_cast<std::uint32_t>(c.periodsBefore);
    const TimePeriod& p = m.QTimePeriodMap().at(key);
    EXPECT_EQ(p.PeriodId, key);
    EXPECT_EQ(p.Loops, c.loops);
    EXPECT_EQ(p.TuneIds, tunes);
    EXPECT_EQ(p.NumSpectra, counts);
    EXPECT_EQ(p.CompressMethod, _8ByteBin);
    EXPECT_TRUE(p.Save);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddTimePeriodLimits,
    ::testing::Values(PeriodLimit {"TenThousandLoopsAndAHundredTunes", 0, 10000, 100, 100, true},
                      PeriodLimit {"EmptyLists", 0, 1, 0, 0, true},
                      PeriodLimit {"TheHundredthPeriod", 99, 1, 1, 1, true},
                      PeriodLimit {"NoLoops", 0, 0, 1, 1, false},
                      PeriodLimit {"TenThousandAndOneLoops", 0, 10001, 1, 1, false},
                      PeriodLimit {"HundredAndOneTunes", 0, 1, 101, 101, false},
                      PeriodLimit {"ListsOfUnequalLength", 0, 1, 2, 3, false},
                      PeriodLimit {"AHundredPeriodsAlready", 100, 1, 1, 1, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Method, AddTimePeriodWithStorageSetsItsCompressionAndSaveFlag) {
    Method m;
    ASSERT_TRUE(m.AddTimePeriod(1, {0}, {1}));
    EXPECT_TRUE(m.AddTimePeriod(2, {0}, {5}, _3ByteBin, false));
    const TimePeriod& p = m.QTimePeriodMap().at(1);
    EXPECT_EQ(p.CompressMethod, _3ByteBin);
    EXPECT_FALSE(p.Save);
    EXPECT_FALSE(m.AddTimePeriod(0, {0}, {5}, _3ByteBin, false));
    EXPECT_EQ(m.QNumSequences(), 2);
}

// Periods read from a file may leave a gap: the next number can be a key already.
TEST(Method, APeriodNumberAlreadyTakenIsRefusedAndTheStoredPeriodKept) {
    Method m;
    m.InsertTimePeriod(0, periodOf(0, 1, {}, {}));
    // Two periods make 2 the next number, but key 2 is in use. The call has to refuse as a whole:
    // writing the storage settings without checking would give the old period _3ByteBin.
    m.InsertTimePeriod(2, periodOf(2, 7, {}, {}));
    EXPECT_FALSE(m.AddTimePeriod(3, {}, {}, _3ByteBin, false));
    EXPECT_EQ(m.QTimePeriodMap().at(2).Loops, 7);
    EXPECT_EQ(m.QTimePeriodMap().at(2).CompressMethod, _4ByteLHZ);
}

TEST(Method, PeriodLookupsTellAnIdOutOfBoundsFromAMissingOne) {
    Method m;
    m.InsertTimePeriod(0, periodOf(0, 4, {1, 2}, {10, 20}, false));
    m.InsertTimePeriod(2, periodOf(2, 1, {}, {}));
    std::uint32_t id = 9;
    std::int16_t tunes = 0;
    std::int32_t loops = 0;
    COMPRESS_METHOD method = _8ByteBin;
    bool save = true;
    m.GetTimePeriod(0, id, tunes, loops, method, save);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(tunes, 2);
    EXPECT_EQ(loops, 4);
    EXPECT_EQ(method, _4ByteLHZ);
    EXPECT_FALSE(save);
    // Bounds compare the id with the period count, 2, before the key is looked up. Id 1 is in
    // bounds but missing; id 2 is held yet out of bounds.
    EXPECT_EQ(failureOf([&] { m.GetTimePeriod(1, id, tunes, loops, method, save); }), "Invalid TimePeriodId.");
    EXPECT_EQ(failureOf([&] { m.GetTimePeriod(2, id, tunes, loops, method, save); }), "Index out of bounds.");

    std::vector<std::uint32_t> ids {5}, counts {6};
    m.GetSequenceTunes(0, ids, counts);
    EXPECT_EQ(ids, (std::vector<std::uint32_t> {1, 2}));
    EXPECT_EQ(counts, (std::vector<std::uint32_t> {10, 20}));
    EXPECT_EQ(failureOf([&] { m.GetSequenceTunes(2, ids, counts); }), "Index out of bounds.");
    EXPECT_EQ(ids.size(), 2u) << "out of bounds leaves the lists alone";
    // The lists are emptied between the bounds check and the lookup, so a caller loses their
    // contents for a missing period but not for one out of bounds.
    EXPECT_EQ(failureOf([&] { m.GetSequenceTunes(1, ids, counts); }), "Invalid TimePeriodId.");
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(counts.empty());
}

namespace {
struct Duration {
    const char* name;
    std::vector<float> rates;  // tune i has id i
    std::vector<std::uint32_t> spectra;
    std::int32_t loops;
    std::uint32_t ms;
};
class PeriodDurations : public ::testing::TestWithParam<Duration> {};

Method methodWithRates(const std::vector<float>& rates, const std::vector<std::uint32_t>& spectra, std::int32_t loops) {
    Method m;
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        m.InsertTune(static_cast<std::uint32_t>(i), tuneOf(L"t" + std::to_wstring(i), rates[i]));
        ids.push_back(static_cast<std::uint32_t>(i));
    }
    m.InsertTimePeriod(0, periodOf(0, loops, ids, spectra));
    return m;
}
}  // namespace

// Each tune adds its spectra divided by its rate, in milliseconds. Twenty-five spectra at 10 a
// second take 2500 ms, and two loops make 5000; one spectrum at 3 a second takes 333.3 ms and
// counts as 334. Four million at 1 a second still fit in 32 bits as 4000000000 ms, but doubled
// they do not, so the result is held at the largest value.
TEST_P(PeriodDurations, AreTheRoundedUpSpectrumTimesTimesTheLoops) {
    const Duration& c = GetParam();
    EXPECT_EQ(methodWithRates(c.rates, c.spectra, c.loops).QPeriodDurationMS(0), c.ms);
}

// The saturating cases wrap or convert an infinite value when the sums stay in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, PeriodDurations,
    ::testing::Values(Duration {"TwentyFiveSpectraAtTenASecondTwice", {10.0f}, {25}, 2, 5000},
                      Duration {"OneSpectrumAtThreeASecondRoundsUp", {3.0f}, {1}, 1, 334},
                      Duration {"TwoTunesAddUp", {10.0f, 4.0f}, {5, 1}, 3, 3 * (500 + 250)},
                      Duration {"NoLoops", {10.0f}, {5}, 0, 0},
                      Duration {"LoopsTimesTheSumBeyond32BitsSaturates", {1.0f}, {4000000}, 2, kMaxUInt32},
                      Duration {"ASumBeyond32BitsSaturates", {1.0f, 1.0f}, {3000000, 3000000}, 1, kMaxUInt32},
                      Duration {"AQuotientBeyond32BitsSaturates", {1e-30f}, {1}, 1, kMaxUInt32}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Method, ASpectrumRateThatIsNoPositiveNumberIsAnError) {
    // NaN compares false with every number, so a check for rate <= 0 would let it through; only
    // one that demands rate > 0 catches all three values.
    for (const float rate : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        Method m;
        m.InsertTune(0, tuneOf(L"fine", 10.0f));
        // The bad tune is second in the period but has id 4, so the message must name the tune id
        // and not its position.
        m.InsertTune(4, tuneOf(L"bad", rate));
        m.InsertTimePeriod(0, periodOf(0, 1, {0, 4}, {10, 10}));
        EXPECT_EQ(failureOf([&] { m.QPeriodDurationMS(0); }), "Invalid spectra per second for tune 4") << rate;
    }
}

TEST(Method, DurationNeedsThePeriodItsTunesAndACountForEachTune) {
    Method m = methodWithRates({10.0f}, {5}, 1);
    EXPECT_EQ(failureOf([&] { m.QPeriodDurationMS(1); }), "Invalid TimePeriodId.");
    EXPECT_EQ(failureOf([&] { m.QPeriodDurationMS(-1); }), "Invalid TimePeriodId.");
    // Period 1 exists, but its tune 3 does not; that too is reported as an invalid time period id.
    m.InsertTimePeriod(1, periodOf(1, 1, {3}, {5}));
    EXPECT_EQ(failureOf([&] { m.QPeriodDurationMS(1); }), "Invalid TimePeriodId.");
    m.InsertTimePeriod(2, periodOf(2, 1, {0, 0}, {5}));
    EXPECT_EQ(failureOf([&] { m.QPeriodDurationMS(2); }), "Time period 2 lists 2 tunes but 1 spectrum counts");
}

namespace {
struct Storage {
    const char* name;
    std::int32_t totalBins;
    std::uint32_t spectra;
    std::int32_t loops;
    bool save;
    std::optional<std::int64_t> bytes;  // nothing: too large, false
};
class PeriodStorage : public ::testing::TestWithParam<Storage> {};
}  // namespace

// Bytes are (bins + 5) * 8 * spectra * loops: 1005 * 8 * 10 * 3 = 241200. With 2^30 - 5 bins the
// padded count is 2^30, so 2^29 spectra come to 2^62, which fits a signed 64-bit value; two loops
// reach 2^63, one more than it can hold.
TEST_P(PeriodStorage, IsEightBytesABinWithFiveBinsOfHeader) {
    const Storage& c = GetParam();
    Method m;
    m.InsertTune(0, tuneOf(L"a", 10.0f, c.totalBins));
    m.InsertTimePeriod(0, periodOf(0, c.loops, {0}, {c.spectra}, c.save));
    // -7 is a marker: when the size is too large the call returns false and must leave the output
    // as it was.
    std::int64_t bytes = -7;
    EXPECT_EQ(m.QPeriodStorage(0, bytes), c.bytes.has_value());
    EXPECT_EQ(bytes, c.bytes.value_or(-7));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeriodStorage,
    ::testing::Values(Storage {"TenSpectraOfAThousandBinsThreeTimes", 1000, 10, 3, true, 241200},
                      Storage {"NotSaved", 1000, 10, 3, false, 0},
                      Storage {"ASpectrumTermBeyond64Bits", std::numeric_limits<std::int32_t>::max(), kMaxUInt32, 1,
                               true, std::nullopt},
                      Storage {"LoopsTimesTheSumBeyond63Bits", (1 << 30) - 5, 1u << 29, 2, true, std::nullopt},
                      Storage {"JustBelowTheLimit", (1 << 30) - 5, 1u << 29, 1, true, std::int64_t {1} << 62}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Method, StorageOfAMissingPeriodOrTuneIsAnError) {
    Method m;
    m.InsertTimePeriod(0, periodOf(0, 1, {3}, {10}));
    m.InsertTimePeriod(1, periodOf(1, 1, {3}, {10}, false));
    std::int64_t bytes = -7;
    EXPECT_EQ(failureOf([&] { m.QPeriodStorage(5, bytes); }), "Invalid TimePeriodId.");
    EXPECT_EQ(failureOf([&] { m.QPeriodStorage(0, bytes); }), "Invalid TimePeriodId.") << "tune 3 is not in the method";
    EXPECT_TRUE(m.QPeriodStorage(1, bytes)) << "a period not saved needs no tune";
    EXPECT_EQ(bytes, 0);
}

// ---- XML ----

namespace {
/// A tune whose values survive the XML form's six significant digits.
Tune xmlTune(const std::wstring& name) {
    Tune t = sampleTune();
    t.Info.Name = name;
    t.CalPoints = {calPoint(L"Ref A", {118.086, 26105.5})};
    t.PolyCoefficients = {0.5, 0.001};
    return t;
}

Method xmlMethod() {
    Method m;
    m.WName(L"Lock mass method");
    m.WDescription(L"Two tunes");
    m.WICEval(evalOf({eicEntry(556.2771), bicEntry({true, false, true, true})}));
    m.CalMode = 1;
    m.CalMasses = {1521.971476};
    m.InsertTune(3, xmlTune(L"Tune 3"));
    m.InsertTune(8, xmlTune(L"Tune 8"));
    m.InsertTimePeriod(0, periodOf(0, 2, {3, 8}, {25, 5}));
    // The key is 1 while PeriodId is 0, so the round trip shows that the key comes from the pair
    // and not from the record inside it.
    m.InsertTimePeriod(1, periodOf(0, 1, {8}, {10}, false));
    m.EvalPrefsBuffer = tweakedPreferences().GetBinaryBuffer();
    return m;
}
}  // namespace

TEST(Method, XmlRoundTripKeepsSixSignificantDigitsOfTheLockMass) {
    const Method original = xmlMethod();
    const Method back = recordFromXml<Method>(recordXml(original));
    // 1521.971476 comes back as 1521.97, a loss of about 0.0015, so the XML form is no exact copy
    // of the calibration masses.
    EXPECT_EQ(back.CalMasses, std::vector<double> {1521.97});
    EXPECT_EQ(back.CalMode, 1);
    EXPECT_EQ(back.QName(), original.QName());
    EXPECT_EQ(back.QDescription(), original.QDescription());
    EXPECT_EQ(back.QICEval(), original.QICEval());
    EXPECT_EQ(back.QTuneMap(), original.QTuneMap());
    EXPECT_EQ(back.QTimePeriodMap(), original.QTimePeriodMap());
    Preferences prefs;
    prefs.SetBinaryBuffer(back.EvalPrefsBuffer);
    EXPECT_EQ(prefs, tweakedPreferences());
}

TEST(Method, XmlHoldsItsPartsWhereReadersLookForThem) {
    Method m = xmlMethod();
    m.CalMode = 2;
    XMLParser parser;
    ASSERT_TRUE(parser.LoadXML(recordXml(m)));
    ASSERT_TRUE(parser.StartNode(L"Method"));
    std::wstring text;
    for (const auto& [path, expected] : std::vector<std::pair<const wchar_t*, std::wstring>> {
             {L"Name", L"Lock mass method"}, {L"Desc", L"Two tunes"},
             {L"RTEvalMethod/Calibration/Mode", L"Default"}, {L"RTEvalMethod/Calibration/Masses", L"1521.97"}}) {
        ASSERT_TRUE(parser.QNode(path, text)) << ABWideToUtf8(path);
        EXPECT_EQ(text, expected);
    }
    EXPECT_TRUE(parser.QNode(L"RTEvalMethod/PrefMap", text));
    EXPECT_TRUE(parser.QNode(L"RTEvalMethod/ICEval", text));
    int count = 0;
    ASSERT_TRUE(parser.StartList(L"Tunes", count));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(parser.StartNode(L"TunePair"));
    ASSERT_TRUE(parser.QAttribute(L"Id", text));
    EXPECT_EQ(text, L"3");
    EXPECT_TRUE(parser.QNode(L"Tune", text));
}

TEST(Method, AnEmptyEvaluationBufferWritesNoPreferenceMap) {
    Method m = xmlMethod();
    m.EvalPrefsBuffer.clear();
    EXPECT_EQ(recordXml(m).find(L"PrefMap"), std::wstring::npos);
    // Reading the element makes a buffer all the same: the default preferences.
    EXPECT_EQ(recordFromXml<Method>(recordXml(m)).EvalPrefsBuffer, Preferences {}.GetBinaryBuffer());
}

// A foreign item used to hold the list at itself: every later tune and period was dropped.
TEST(Method, AForeignElementBetweenPairsKeepsTheLaterTuneAndPeriod) {
    std::wstring xml = recordXml(xmlMethod());
    for (const std::wstring close : {L"</TunePair>", L"</TimePeriodPair>"}) {
        // find returns the first closing tag, so the note lands between the first and second pair,
        // where a reader stuck on it would miss tune 8 and period 1.
        const auto at = xml.find(close);
        ASSERT_NE(at, std::wstring::npos);
        xml.insert(at + close.size(), L"<Note>left by another program</Note>");
    }
    const Method back = recordFromXml<Method>(xml);
    EXPECT_EQ(back.QTuneIds(), (std::vector<std::uint32_t> {3, 8}));
    EXPECT_EQ(back.QTuneMap().at(8).Info.Name, L"Tune 8");
    ASSERT_EQ(back.QTimePeriodMap().size(), 2u);
    EXPECT_FALSE(back.QTimePeriodMap().at(1).Save);
}

TEST(Method, XmlWithoutTheEvaluationElementKeepsTheEvaluationAndCalibration) {
    Method before = xmlMethod();
    before.EvalPrefsBuffer = {1, 2, 3};
    // This text has no RTEvalMethod element, so even the arbitrary buffer bytes have to survive.
    // The maps behave differently: they end up empty both for the empty Tunes element and for the
    // absent time periods.
    const Method back = recordFromXml(L"<Method><Name>Renamed</Name><Tunes/></Method>", before);
    EXPECT_EQ(back.QName(), L"Renamed");
    EXPECT_EQ(back.QDescription(), L"Two tunes");
    EXPECT_EQ(back.EvalPrefsBuffer, (std::vector<char> {1, 2, 3}));
    EXPECT_EQ(back.QICEval(), before.QICEval());
    EXPECT_EQ(back.CalMode, 1);
    EXPECT_EQ(back.CalMasses, before.CalMasses);
    EXPECT_TRUE(back.QTuneMap().empty());
    EXPECT_TRUE(back.QTimePeriodMap().empty());
}

TEST(Method, ACalibrationElementWithoutAModeMeansTheDefaultCalibration) {
    // Here RTEvalMethod is present, so its contents replace the old state: the missing Mode turns
    // 1 into 0, the missing evaluation leaves no entries, and the missing preference map yields
    // default preferences.
    const Method back =
        recordFromXml(L"<Method><RTEvalMethod><Calibration><Masses>922.01</Masses></Calibration></RTEvalMethod></Method>",
                xmlMethod());
    EXPECT_EQ(back.CalMode, 0);
    EXPECT_EQ(back.CalMasses, std::vector<double> {922.01});
    EXPECT_EQ(back.QICEval().QNumEntries(), 0u);
    EXPECT_EQ(back.EvalPrefsBuffer, Preferences {}.GetBinaryBuffer());
    for (const wchar_t* mode : {L"lockmass", L"LockMass "}) {
        const Method other = recordFromXml<Method>(std::wstring(L"<Method><RTEvalMethod><Calibration><Mode>") + mode +
                                     L"</Mode></Calibration></RTEvalMethod></Method>");
        EXPECT_EQ(other.CalMode, 0) << "only the exact text means lock-mass correction";
    }
}

TEST(Method, TheMethodMapWritesOnePairAMethodUnderTheOpenElement) {
    std::map<std::uint32_t, Method> methods;
    methods[0] = xmlMethod();
    methods[7] = Method {};
    methods[7].WName(L"Second");
    XMLBuilder builder;
    // The map writer adds only MethodPair elements, so the caller must open the enclosing element
    // before it and close it after.
    builder.StartNode(L"Methods");
    builder << methods;
    builder.EndNode();
    XMLParser parser;
    ASSERT_TRUE(parser.LoadXML(builder.QXML()));
    int count = 0;
    ASSERT_TRUE(parser.StartList(L"Methods", count));
    ASSERT_EQ(count, 2);
    for (const auto& [id, name] : {std::pair {L"0", L"Lock mass method"}, std::pair {L"7", L"Second"}}) {
        ASSERT_TRUE(parser.StartNode(L"MethodPair"));
        std::wstring text;
        ASSERT_TRUE(parser.QAttribute(L"Id", text));
        EXPECT_EQ(text, id);
        ASSERT_TRUE(parser.QNode(L"Method/Name", text));
        EXPECT_EQ(text, name);
        // Leaves the pair so that the next StartNode finds the following one; without it the
        // search would go on inside the first pair.
        parser.EndNode();
    }
}
