/*
 * Checks that an ICEval survives its binary and XML forms and that a failed read leaves it
 * untouched. The tests share one three-entry evaluation that mixes both entry kinds. Writing and
 * reading go through two small helpers over string streams, and the refusal cases patch good bytes
 * instead of building bad ones by hand. Most comparisons use ICEval's own equality, so the first
 * test also shows that a single changed id makes two evaluations unequal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mervane/BinaryStream.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "outside/tunesets/ICEval.h"
#include "platform/testing/TestSupport.h"

using kestrum_test::Bytes;
using kestrum_test::errorOf;

namespace {
// [EIC 556.2771 +- 0.02, BIC with curve 1 off, EIC 121.0509], ids as a method would number them.
ICEval sample() {
    // Ids run on from 2 to 7: an EIC entry takes one, in slot 0, while the BIC entry takes four,
    // one for each curve. The last entry keeps its default tolerance.
    ICEval eval;
    ICEvalEntry a;
    a.WMZ(556.2771);
    a.WTolerance(0.02);
    a.WId(0, 2);
    ICEvalEntry b;
    b.WIsEIC(false);
    b.WCurveOn(1, false);
    for (std::uint32_t s = 0; s < 4; ++s) b.WId(s, 3 + s);
    ICEvalEntry c;
    c.WMZ(121.0509);
    c.WId(0, 7);
    eval.AddEntry(a);
    eval.AddEntry(b);
    eval.AddEntry(c);
    return eval;
}

std::string bytesOf(const ICEval& eval) {
    std::ostringstream out;
    BinaryWriter w(out);
    w << eval;
    return out.str();
}

// The object to read into comes by value, so a test can start from a filled one and see whether
// old entries remain.
ICEval readBytes(const std::string& bytes, ICEval start = {}) {
    std::istringstream in(bytes);
    BinaryReader r(in);
    r >> start;
    return start;
}
}  // namespace

TEST(ICEval, AnswersEntriesAndEICTraces) {
    const ICEval eval = sample();
    EXPECT_EQ(eval.QNumEntries(), 3u);
    EXPECT_FALSE(eval.QEntry(1).QIsEIC());
    EXPECT_THROW(eval.QEntry(3), std::out_of_range);
    EXPECT_THROW(eval.QEntry(-1), std::out_of_range);
    EXPECT_THROW(ICEval {}.QEntry(0), std::out_of_range);
    // EIC traces are counted apart from entries: trace 1 is entry 2, because the BIC at entry 1 is
    // passed over.
    EXPECT_EQ(eval.QNumEICTraces(), 2u);
    EXPECT_EQ(eval.QEICTraceN(1).QMZ(), 121.0509);
    EXPECT_THROW(eval.QEICTraceN(2), std::out_of_range);
    ICEval changed = eval;
    ICEvalEntry e = changed.QEntry(2);
    e.WId(0, 99);
    changed.WEntry(2, e);
    EXPECT_FALSE(changed == eval);
}

TEST(ICEval, BinaryFormIsTaggedAndRoundTrips) {
    ICEval one;
    ICEvalEntry e;
    e.WMZ(0.5);
    e.WTolerance(0.25);
    e.WId(0, 9);
    one.AddEntry(e);
    Bytes expected;
    // Tag, version, entry count, five flag bytes, four 32-bit ids, then m/z and tolerance: 12
    // bytes of header and 37 for the entry. 0.5 and 0.25 are exact in binary.
    expected.raw("ICEV").u32le(1).u32le(1).u8(1).u8(1).u8(1).u8(1).u8(1).u32le(9).u32le(0).u32le(0).u32le(0)
        .f64le(0.5).f64le(0.25);
    const std::string bytes = bytesOf(one);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected.data);

    EXPECT_EQ(readBytes(bytesOf(sample())), sample());
    EXPECT_EQ(readBytes(bytesOf(ICEval {}), sample()), ICEval {});
}

TEST(ICEval, RefusesAnotherTagOrVersionAndKeepsItselfOnAShortRead) {
    const std::string good = bytesOf(sample());
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    const std::string unknown = "ion-chromatogram evaluation block in an unknown format";
    std::string otherVersion = good;
    // Byte 4 is the low byte of the little-endian version, which turns 1 into 2.
    otherVersion[4] = 2;
    // An instrument's own evaluation block starts with its own layout, not our tag.
    const std::string foreign = std::string("\x02\x00\x00\x00\x03\x00\x00\x00", 8) + good.substr(8);
    // The count's three low bytes become FF, so 3 entries turn into 16777215 and the read must run
    // out of bytes.
    std::string hostileCount = good;
    hostileCount[8] = hostileCount[9] = hostileCount[10] = '\xFF';
    const std::vector<Case> cases = {
        {"ForeignLayout", foreign, unknown},
        {"OtherVersion", otherVersion, unknown},
        {"Truncated", good.substr(0, good.size() - 3), "Binary read failure."},
        {"HostileCount", hostileCount, "Binary read failure."},
    };
    for (const Case& c : cases) {
        ICEval eval = sample();
        EXPECT_EQ(errorOf([&] {
                      std::istringstream in(c.bytes);
                      BinaryReader r(in);
                      r >> eval;
                  }),
                  c.error)
            << c.name;
        // The truncated case fails inside the last tolerance, after two whole entries were read;
        // none of them may show.
        EXPECT_EQ(eval, sample()) << c.name;
    }
}

TEST(ICEval, XMLFormRoundTripsAndPassesOverForeignItems) {
    XMLBuilder b;
    b.StartNode(L"RTEvalMethod");
    b << sample();
    b.EndNode();
    const std::wstring xml = b.QXML();
    EXPECT_NE(xml.find(L"<Entry Type=\"BIC\" MZ=\"0\" Tolerance=\"0.5\" Curves=\"1 0 1 1\" Ids=\"3 4 5 6\"/>"),
              std::wstring::npos)
        << std::string(xml.begin(), xml.end());

    XMLParser p;
    ASSERT_TRUE(p.LoadXML(xml));
    ASSERT_TRUE(p.StartNode(L"RTEvalMethod"));
    ICEval back;
    p >> back;
    EXPECT_EQ(back, sample());

    // The Note element is skipped without taking an index, so the BIC entry is number 1.
    ASSERT_TRUE(p.LoadXML(L"<R><ICEval><Entry Type=\"EIC\" MZ=\"1.5\"/><Note/><Entry Type=\"BIC\"/></ICEval></R>"));
    ASSERT_TRUE(p.StartNode(L"R"));
    ICEval partial;
    p >> partial;
    ASSERT_EQ(partial.QNumEntries(), 2u);
    EXPECT_EQ(partial.QEntry(0).QMZ(), 1.5);
    EXPECT_FALSE(partial.QEntry(1).QIsEIC());
}

// Besides text that is no number, a list of the wrong length is refused: three ids or five curve
// flags where an entry has four.
TEST(ICEval, XMLValuesThatAreNotNumbersAreErrors) {
    for (const wchar_t* xml : {L"<R><ICEval><Entry MZ=\"abc\"/></ICEval></R>", L"<R><ICEval><Entry Ids=\"1 2 3\"/></ICEval></R>",
                               L"<R><ICEval><Entry Curves=\"1 0 1 0 1\"/></ICEval></R>"}) {
        XMLParser p;
        ASSERT_TRUE(p.LoadXML(xml));
        ASSERT_TRUE(p.StartNode(L"R"));
        ICEval eval = sample();
        EXPECT_THROW(p >> eval, std::runtime_error);
        EXPECT_EQ(eval, sample());
    }
}
