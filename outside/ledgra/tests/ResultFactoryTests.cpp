/*
 * Checks the stored byte layout, loading by type and the errors that come out of a load, using a
 * small result class in place of real spectra or peak lists. One helper builds a factory that
 * knows two result types, and another writes archives as byte literals. The error cases run
 * through one parameterised test, and the last test covers destruction through the base class
 * without the factory.
 */
#include "outside/ledgra/testing/ResultFactory.h"

#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kestrum_test::ResultFactory;

// A small result of its own: a version word (0 only), a count and a weight.
class Tally : public BaseResult {
public:
    // The flag behind `destroyed` belongs to the caller and must outlive the object; null means
    // nobody is watching.
    explicit Tally(ResultFile::RESULT_TYPE type, bool* destroyed = nullptr) : m_type(type), m_destroyed(destroyed) {}
    ~Tally() override {
        if (m_destroyed) *m_destroyed = true;
    }

    void Serialize(platform::Archive& archive) override {
        if (archive.IsStoring()) {
            // The fixed-width zero makes the version word four bytes. The fields must keep the
            // order in which the loading branch reads them.
            archive << std::uint32_t{0} << count << weight;
            return;
        }
        std::uint32_t version = 0;
        archive >> version;
        // Checked before the fields are read, so a record of another version leaves count and
        // weight as they were.
        if (version != 0) throw ResultFile::ERR_UNSUPPORTED_VERSION;
        archive >> count >> weight;
    }
    ResultFile::RESULT_TYPE QResultType() const override { return m_type; }

    std::uint32_t count = 0;
    double weight = 0.0;

private:
    ResultFile::RESULT_TYPE m_type;
    bool* m_destroyed;
};

ResultFactory tallyFile() {
    ResultFactory file;
    // Each maker captures its type by value, because it runs in Create, long after the loop
    // variable is gone.
    for (auto type : {ResultFile::RT_SPECTRUM, ResultFile::RT_PEAK_LIST})
        file.Register(type, [type] { return std::make_unique<Tally>(type); });
    return file;
}

// Takes int so that literals such as 0xFF need no cast; values must lie in 0 to 255, as the
// conversion to a byte keeps only the low eight bits.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

TEST(ResultFactory, StoresTheTypeWordThenTheResultAndLoadsItBack) {
    Tally spectrum(ResultFile::RT_SPECTRUM);
    spectrum.count = 0x01020304;
    spectrum.weight = 2.5;
    const auto bytes = ResultFactory::Store(spectrum);
    // Four little-endian bytes each for type 1, version 0 and count 0x01020304 (4, 3, 2, 1), then
    // the eight bytes of the double 2.5, which is 0x4004000000000000.
    EXPECT_EQ(bytes, bytesOf({1, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 4, 0x40}));

    const auto loaded = tallyFile().Load(bytes);
    // Stops the test here on a wrong type, since the static_casts below rely on it.
    ASSERT_NE(dynamic_cast<Tally*>(loaded.get()), nullptr);
    EXPECT_EQ(loaded->QResultType(), ResultFile::RT_SPECTRUM);
    EXPECT_EQ(static_cast<Tally&>(*loaded).count, 0x01020304u);
    EXPECT_EQ(static_cast<Tally&>(*loaded).weight, 2.5);
}

TEST(ResultFactory, MakesAnEmptyResultOfEachRegisteredType) {
    const auto file = tallyFile();
    EXPECT_EQ(file.Create(ResultFile::RT_PEAK_LIST)->QResultType(), ResultFile::RT_PEAK_LIST);
    EXPECT_EQ(file.Create(ResultFile::RT_SPECTRUM)->QResultType(), ResultFile::RT_SPECTRUM);
}

struct LoadErrorCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int code;  // the ResultFile::ERR_CODE expected, or 0 for the archive's end of file
};

class LoadError : public ::testing::TestWithParam<LoadErrorCase> {};

TEST_P(LoadError, ReachesTheCallerAsThrown) {
    const auto& c = GetParam();
    const auto file = tallyFile();
    if (c.code == 0) {
        try {
            file.Load(c.bytes);
            FAIL() << "loaded";
        } catch (const platform::ArchiveException& e) {
            EXPECT_EQ(e.cause(), platform::ArchiveException::endOfFile);
        }
        return;
    }
    try {
        file.Load(c.bytes);
        FAIL() << "loaded";
    } catch (ResultFile::ERR_CODE code) {
        EXPECT_EQ(code, c.code);
    }
}

// Type 4 is a named type without a maker, and 0x7FFFFFFF has no name at all; both give 302. The
// version case uses registered type 5 with version 1. The cut cases end after two of the four
// bytes of the type word, and after two of the count's four.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadError,
    ::testing::Values(
        LoadErrorCase{"TypeNotRegistered", bytesOf({4, 0, 0, 0, 0, 0, 0, 0}), 302},
        LoadErrorCase{"TypeWordOutsideTheTable", bytesOf({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}), 302},
        LoadErrorCase{"VersionTheResultDoesNotKnow", bytesOf({5, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0}), 303},
        LoadErrorCase{"CutInsideTheTypeWord", bytesOf({1, 0}), 0},
        LoadErrorCase{"CutInsideTheResult", bytesOf({1, 0, 0, 0, 0, 0, 0, 0, 4, 3}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BaseResult, DestroysTheWholeResultThroughTheBase) {
    bool destroyed = false;
    // Held as a BaseResult pointer, so reset reaches Tally's destructor only because the base
    // destructor is virtual.
    std::unique_ptr<BaseResult> result = std::make_unique<Tally>(ResultFile::RT_EIC, &destroyed);
    result.reset();
    EXPECT_TRUE(destroyed);
}

}  // namespace
