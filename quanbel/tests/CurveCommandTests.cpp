// The curve base: status word rules and the 12-byte record of the result file.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Archive.h"
#include "outside/ledgra/testing/ResultFactory.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/CurveCommand.h"

namespace {

using platform::Archive;
using platform::ArchiveException;

// The smallest concrete curve: the base's own record and no calculations.
class PlainCurve : public CurveCommand {
public:
    std::wstring QTitleString() const override { return L"plain"; }
    bool CalcBaseline(const Preferences&) override { return false; }
    bool CalcBaselineSubtract(const Preferences&) override { return false; }
    bool CalcNoise(const Preferences&) override { return false; }
    bool CalcPeakDetect(const Preferences&) override { return false; }
    bool CalcSmooth(const Preferences&) override { return false; }
    bool CalcThreshold(const Preferences&) override { return false; }
    bool CalcThresholdSubtract(const Preferences&) override { return false; }
};

// Three little-endian 32-bit words make up the 12 bytes. The tests use the same helper for the
// input and for the expected output, so a change of layout has to be made here once.
std::vector<std::uint8_t> curveRecord(std::uint32_t version, std::uint32_t status, std::uint32_t id) {
    return kestrum_test::Bytes().u32le(version).u32le(status).u32le(id).data;
}

TEST(CurveCommand, StatusWordAnswersAsItsBitsSay) {
    PlainCurve curve;
    EXPECT_TRUE(curve.QStatus(0));
    curve.WStatus(STATUS_BASELINE);
    // A mask of 0 asks whether the word is empty. It is not read as "no bits required", which
    // would be true here as well.
    EXPECT_FALSE(curve.QStatus(0));
    EXPECT_TRUE(curve.QStatus(STATUS_BASELINE));
    // QStatus wants the whole mask: with only the baseline bit set the pair fails, and it holds
    // once WStatus has added the peaks bit to the word.
    EXPECT_FALSE(curve.QStatus(STATUS_BASELINE | STATUS_PEAKS));
    curve.WStatus(STATUS_PEAKS);
    EXPECT_TRUE(curve.QStatus(STATUS_BASELINE | STATUS_PEAKS));

    // Taking away a bit that is not set changes nothing: 0x18 is still baseline (0x8) plus peaks
    // (0x10).
    curve.UnWStatus(STATUS_NOISE);
    EXPECT_EQ(curve.QStatusWord(), 0x18u);
    curve.UnWStatus(STATUS_BASELINE);
    EXPECT_EQ(curve.QStatusWord(), 0x10u);
    // WStatus otherwise adds bits, but 0 clears the whole word.
    curve.WStatus(0);
    EXPECT_EQ(curve.QStatusWord(), 0u);
    EXPECT_TRUE(curve.QStatus(0));
}

TEST(CurveCommand, ReadsItsTwelveByteRecordAndWritesTheSameBytes) {
    PlainCurve curve;
    Archive in = Archive::Loading(curveRecord(0, 0x109, 42));
    curve.Serialize(in);
    EXPECT_EQ(curve.QStatusWord(), 0x109u);
    EXPECT_EQ(curve.QDataID(), 42u);
    // Nothing may be left over: a derived class that reads its own fields after the base depends
    // on the base taking exactly 12 bytes.
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(curve.QResultType(), ResultFile::RT_CURVE_COMMAND);

    Archive out = Archive::Storing();
    curve.Serialize(out);
    EXPECT_EQ(out.Bytes(), curveRecord(0, 0x109, 42));
}

TEST(CurveCommand, RefusedRecordsLeaveTheObjectAlone) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool unsupportedVersion;  // else end of file
    };
    // The version is checked both above 0 and as -1. The record cut in the data id holds 10 bytes,
    // so its status word is complete and must still not reach the object.
    const std::vector<Case> cases = {
        {"Version1", curveRecord(1, 0x1, 7), true},
        {"NegativeVersion", curveRecord(0xFFFFFFFF, 0x1, 7), true},
        {"CutInTheDataId", kestrum_test::Bytes().u32le(0).u32le(0x1).u16le(7).data, false},
        {"NoVersion", {0, 0}, false},
    };
    for (const Case& c : cases) {
        PlainCurve curve;
        // These values differ from the 0x1 and 7 in the records, so a field assigned before the
        // refusal would show in the checks at the end of the loop.
        curve.WStatusWord(0x8);
        curve.WDataID(99);
        Archive in = Archive::Loading(c.bytes);
        if (c.unsupportedVersion) {
            try {
                curve.Serialize(in);
                ADD_FAILURE() << c.name << ": accepted";
            } catch (ResultFile::ERR_CODE code) {
                EXPECT_EQ(code, ResultFile::ERR_UNSUPPORTED_VERSION) << c.name;
            }
        } else {
            try {
                curve.Serialize(in);
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const ArchiveException& e) {
                EXPECT_EQ(e.cause(), ArchiveException::endOfFile) << c.name;
            }
        }
        EXPECT_EQ(curve.QStatusWord(), 0x8u) << c.name;
        EXPECT_EQ(curve.QDataID(), 99u) << c.name;
    }
}

TEST(CurveCommand, GoesThroughTheResultFileByItsType) {
    kestrum_test::ResultFactory file;
    file.Register(ResultFile::RT_CURVE_COMMAND, [] { return std::make_unique<PlainCurve>(); });
    PlainCurve curve;
    curve.WStatusWord(STATUS_LOADED | STATUS_MZ_ASSIGNED);
    curve.WDataID(3);
    const auto bytes = kestrum_test::ResultFactory::Store(curve);
    // The 4-byte type word comes before the 12-byte record. Load uses that word to pick the
    // registered creator.
    EXPECT_EQ(bytes.size(), 16u);
    const auto loaded = file.Load(bytes);
    const auto* back = dynamic_cast<const PlainCurve*>(loaded.get());
    ASSERT_NE(back, nullptr);
    // STATUS_LOADED is 1 and STATUS_MZ_ASSIGNED is 4, which gives 5 together.
    EXPECT_EQ(back->QStatusWord(), 5u);
    EXPECT_EQ(back->QDataID(), 3u);
}

}  // namespace
