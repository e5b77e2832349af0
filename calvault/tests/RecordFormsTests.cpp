// What every record of the repository shares: its forms read back what they wrote, a version
// word it does not know is refused with its own text, a missing XML element is named, and the
// number texts do not follow the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale>

#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/TimePeriod.h"
#include "calvault/Tune.h"
#include "calvault/tests/RecordBytes.h"
#include "calvault/tests/TuneFixtures.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "mervane/XMLResult.h"

using namespace CALVAULT;
using namespace calvault_test;

namespace {
// The routes a record can take out of memory and back. Binary, Bounded and Xml apply to whichever
// records have the matching functions, while ComString is tried for Tune alone.
enum class Form { Binary, Bounded, Xml, ComString };

/// `original` through `form` and back into a fresh record; nullopt when T has no such form.
template <class T>
std::optional<T> throughForm(const T& original, Form form) {
    // Value-initialized, so equality with the original can come only from what the form carried.
    // The Xml case also hands it on as the record to read into.
    T back {};
    switch (form) {
        case Form::Binary: readFrom(bytesOf(original), back); return back;
        case Form::Bounded:
            // The requires test is settled at compile time for each T, and the branch is dropped
            // when it fails. Without it the template would not compile for a record that lacks
            // SerializeSizeLimit.
            if constexpr (requires(BinaryWriter& w) { original.SerializeSizeLimit(w); }) {
                // The bounded bytes go through the same reader as the full binary form, so this
                // case also holds the two writers to a layout that one reader understands.
                readFrom(written([&](BinaryWriter& w) { original.SerializeSizeLimit(w); }), back);
                return back;
            }
            return std::nullopt;
        case Form::Xml:
            if constexpr (requires(const XMLParser& p) { p >> back; })
                return recordFromXml(recordXml(original), back);
            return std::nullopt;
        case Form::ComString:
            if constexpr (std::is_same_v<T, Tune>) return DecodeTune(EncodeTune(original).GetBSTR());
            return std::nullopt;
    }
    // Reached only by a value outside the enumerators; each named form returns inside the switch.
    return std::nullopt;
}

// Each field set here differs from a default period, which has 8-byte bins, Save on, zero loops
// and empty lists, so a form that drops one fails the comparison. Tune id 1 appears twice to show
// that repeats and their order survive.
TimePeriod samplePeriod() {
    TimePeriod p;
    p.CompressMethod = _3ByteLHZ;
    p.Save = false;
    p.Loops = 25;
    p.TuneIds = {1, 2, 1};
    p.NumSpectra = {10, 20, 30};
    return p;  // no period id: the XML form does not carry it
}

// The total 98765.4 has exactly six significant digits, the most the XML number texts keep, so
// this one record can serve the binary and the XML forms alike.
RawSpectrumInfo sampleIndexRecord() {
    RawSpectrumInfo r;
    r.WSpectrumNum(4);
    r.WRunTime(321);
    r.WTuneNum(2);
    r.WTotalSums(100);
    r.WTIC(98765.4);
    r.WPolarity(POLARITY {1});
    r.WAcqRate(DATA_DENSITY {1});
    r.WCompressed(_4ByteBin);
    return r;
}

// Values the XML forms hold exactly (six significant digits at most).
Tune sampleXmlTune() {
    // Starts from the shared sample and replaces only the values whose XML text would be rounded.
    // The five-value point shows that a point's list is not tied to a pair, and -2e-9 sends a
    // negative number with an exponent through the text.
    Tune t = sampleTune();
    t.CalPoints = {calPoint(L"low", {118.5, 26105.5}), calPoint(L"five values", {1, 2, 3, 4, 5})};
    t.PolyCoefficients = {0.25, 0.0015, -2e-9};
    return t;
}

// Values the XML form holds exactly; its period keeps the id the XML form does not carry.
Method sampleXmlMethod() {
    Method m;
    m.WName(L"Lock mass");
    m.WDescription(L"One tune");
    ICEval eval;
    ICEvalEntry bic;
    bic.WIsEIC(false);
    bic.WCurveOn(3, false);
    // One entry stays at its defaults and the other has settings switched off, so a reader that
    // ignored the stored entries and filled in defaults would be noticed.
    eval.AddEntry(ICEvalEntry {});
    eval.AddEntry(bic);
    m.WICEval(eval);
    m.CalMode = 1;
    m.CalMasses = {1521.97, 922.01};
    m.InsertTune(3, sampleXmlTune());
    m.InsertTimePeriod(0, samplePeriod());
    m.PersistedFlag = false;
    return m;
}

// The text becomes the end of a test's name, and the locale test picks its records by the ending
// "_Xml". If that text changed here alone, its loop would match nothing and still pass.
std::string formName(Form form) {
    switch (form) {
        case Form::Binary: return "Binary";
        case Form::Bounded: return "Bounded";
        case Form::Xml: return "Xml";
        case Form::ComString: return "ComString";
    }
    return "";
}

/// One form of one record: whether the record comes back equal through it.
struct RecordForm {
    // Serves as the test's name as well, so it must be unique within the list and hold only
    // letters, digits and underscores.
    std::string name;
    // Hides the record's type, which lets records of different types share one parameter list. The
    // closure owns a copy of its record and can run long after the list was built.
    std::function<bool()> survives;
};

// Answers from the type alone whether throughForm will give a record back. The two must agree:
// addForms dereferences that result unchecked, so a true here against a nullopt there would read
// an empty optional.
template <class T>
bool hasForm(Form form) {
    switch (form) {
        case Form::Binary: return true;
        case Form::Bounded: return requires(const T& t, BinaryWriter& w) { t.SerializeSizeLimit(w); };
        case Form::Xml: return requires(const XMLParser& p, T& t) { p >> t; };
        case Form::ComString: return std::is_same_v<T, Tune>;
    }
    return false;
}

template <class T>
void addForms(std::vector<RecordForm>& out, const std::string& name, T value) {
    for (const Form form : {Form::Binary, Form::Bounded, Form::Xml, Form::ComString}) {
        if (!hasForm<T>(form)) continue;
        // Both captures are copies because the closure outlives this call. A Tune under Form::Xml
        // becomes "Tune_Xml", and nothing is written or read until survives is called.
        out.push_back({name + "_" + formName(form), [value, form] { return *throughForm(value, form) == value; }});
    }
}

// Called once to supply the round-trip tests and again inside the locale test, where the XML
// closures then do their writing and reading under the other locale.
std::vector<RecordForm> everyRecordForm() {
    RawSpectrum spectrum;
    spectrum.Info = sampleIndexRecord();
    // 1e300 lies far outside the range of a float, so a form that narrowed the amplitudes would
    // not give back an equal array.
    spectrum.AmplPts = CURVE_AMPLArray {0.1, -2.5, 1e300, 0.0};
    std::vector<RecordForm> forms;
    addForms(forms, "TimePeriod", samplePeriod());
    addForms(forms, "TuneInfo", sampleInfo());
    addForms(forms, "TuneIonSource", sampleSource());
    addForms(forms, "TuneControl", sampleControl());
    addForms(forms, "TuneSyringe", sampleSyringe());
    addForms(forms, "TuneCalPoint", calPoint(L"Ref", {118.5, 26105.5}));
    addForms(forms, "Tune", sampleXmlTune());
    addForms(forms, "Method", sampleXmlMethod());
    addForms(forms, "RawSpectrumInfo", sampleIndexRecord());
    addForms(forms, "RawSpectrum", spectrum);
    addForms(forms, "CURVE_AMPLArray", CURVE_AMPLArray {0.1, 1e-300, -7.0});
    return forms;
}

class RoundTrip : public ::testing::TestWithParam<RecordForm> {};
}  // namespace

// The closure yields only a bool, so a failure shows no field values; the parameter's name is what
// tells which record and form broke.
TEST_P(RoundTrip, GivesBackAnEqualRecord) { EXPECT_TRUE(GetParam().survives()); }

INSTANTIATE_TEST_SUITE_P(Records, RoundTrip, ::testing::ValuesIn(everyRecordForm()),
                         [](const auto& i) { return i.param.name; });

namespace {
// One prepared refusal check. The expectations sit inside the closure because only there is the
// record's type still known.
struct WrongVersion {
    const char* name;
    std::function<void()> check;
};

/// `bytes` (a record whose version word is wrong) read into a sample record: `message`, and the
/// record unchanged when the wrong word is its own.
template <class T>
WrongVersion wrongVersion(const char* name, T sample, ByteVector bytes, const char* message, bool ownWord = true) {
    return {name, [=] {
                // The target begins as a filled sample instead of an empty record, so a reader
                // that cleared or stored a field before looking at the version word would break
                // the equality below.
                T target = sample;
                EXPECT_EQ(failureOf([&] { readFrom(bytes, target); }), message);
                // When the wrong word belongs to a nested record, the outer reader may already
                // have stored earlier parts, so equality is not asked for. The case of an index
                // record inside a RawSpectrum does ask for it, since only the spectrum's own
                // version word comes first.
                if (ownWord) {
                    EXPECT_TRUE(target == sample);
                }
            }};
}

// Works on its own copy and overwrites four bytes, lowest first: word 5 becomes 05 00 00 00. The
// use of at() turns a wrong offset into an exception instead of a write past the end.
ByteVector withWord(ByteVector bytes, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(word >> (8 * i));
    return bytes;
}

std::vector<WrongVersion> wrongVersions() {
    const ByteVector tune = sampleTuneBytes();
    // The leading 4 is the tune's own version word. Info, source, control and syringe then follow
    // without gaps, so each offset is the previous one plus the size of the part before it.
    const std::size_t sourceAt = 4 + sampleInfoBytes().size();
    const std::size_t controlAt = sourceAt + sampleSourceBytes().size();
    const std::size_t syringeAt = controlAt + sampleControlBytes().size();
    // Four more bytes stand between the syringe and the first calibration point, whose version
    // word is the target.
    const std::size_t pointAt = syringeAt + sampleSyringeBytes().size() + 4;
    RawSpectrum spectrum;
    spectrum.Info = sampleIndexRecord();
    // In a method the map's key comes before each record's version word.
    const ByteVector method = bytesOf(sampleXmlMethod());
    // Writes again what a method stores ahead of its tunes, only to measure it: the size is used,
    // the bytes are not. The list must follow the fields and order of the Method writer, or both
    // offsets below point at the wrong words.
    const ByteVector ahead = written([](BinaryWriter& w) {
        const Method m = sampleXmlMethod();
        w << std::uint32_t {4} << m.QName() << m.QDescription() << m.QICEval() << m.CalMode << m.CalMasses;
    });
    // Two words separate the leading fields from the first tune's version word: the map's count
    // and the entry's key.
    const std::size_t tuneAt = ahead.size() + 4 + 4;
    // Steps over one tune and then the next map's count and key. This holds only while the sample
    // method has exactly one tune.
    const std::size_t periodAt = tuneAt + bytesOf(sampleXmlTune()).size() + 4 + 4;
    return {
        wrongVersion("TimePeriod", samplePeriod(), withWord(bytesOf(samplePeriod()), 0, 2), "Unknown TimePeriod version."),
        wrongVersion("TuneInfo", sampleInfo(), withWord(sampleInfoBytes(), 0, 0), "Unknown TuneInfo version."),
        wrongVersion("TuneIonSource", sampleSource(), withWord(sampleSourceBytes(), 0, 4),
                     "Unknown TuneIonSource version."),
        wrongVersion("TuneControl", sampleControl(), withWord(sampleControlBytes(), 0, 2), "Unknown TuneControl version."),
        wrongVersion("TuneSyringe", sampleSyringe(), withWord(sampleSyringeBytes(), 0, 3), "Unknown TuneSyringe version."),
        wrongVersion("TuneCalPoint", calPoint(L"x", {1}), withWord(calPointBytes(u"x", {2}), 0, 2),
                     "Unknown TuneCalPoint version."),
        wrongVersion("Tune", sampleTune(), withWord(tune, 0, 2), "Unknown Tune version."),
        wrongVersion("InfoInTune", Tune {}, withWord(tune, 4, 2), "Unknown TuneInfo version.", false),
        wrongVersion("SourceInTune", Tune {}, withWord(tune, sourceAt, 0), "Unknown TuneIonSource version.", false),
        wrongVersion("ControlInTune", Tune {}, withWord(tune, controlAt, 0), "Unknown TuneControl version.", false),
        wrongVersion("SyringeInTune", Tune {}, withWord(tune, syringeAt, 5), "Unknown TuneSyringe version.", false),
        wrongVersion("PointInTune", Tune {}, withWord(tune, pointAt, 7), "Unknown TuneCalPoint version.", false),
        wrongVersion("Method", sampleXmlMethod(), withWord(bytesOf(sampleXmlMethod()), 0, 5), "Unknown Method version."),
        wrongVersion("TuneInMethod", Method {}, withWord(method, tuneAt, 2), "Unknown Tune version.", false),
        wrongVersion("PeriodInMethod", Method {}, withWord(method, periodAt, 2), "Unknown TimePeriod version.", false),
        wrongVersion("RawSpectrumInfo", sampleIndexRecord(), withWord(bytesOf(sampleIndexRecord()), 0, 2),
                     "Unknown RawSpectrumInfo version."),
        wrongVersion("RawSpectrum", spectrum, withWord(bytesOf(spectrum), 0, 0), "Unknown RawSpectrum version."),
        wrongVersion("InfoInRawSpectrum", spectrum, withWord(bytesOf(spectrum), 4, 3), "Unknown RawSpectrumInfo version."),
    };
}

class WrongVersionWords : public ::testing::TestWithParam<WrongVersion> {};
}  // namespace

TEST_P(WrongVersionWords, AreRefusedWithTheirRecordsText) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Records, WrongVersionWords, ::testing::ValuesIn(wrongVersions()),
                         [](const auto& i) { return std::string(i.param.name); });

namespace {
// A document that lacks something, the reader to try on it, and the name the resulting exception
// must carry.
struct MissingElement {
    const char* name;
    std::function<void(const XMLParser&)> read;
    std::wstring xml;
    std::wstring element;
};

// Turns a record type into a plain function, so that the table can list readers of different types
// side by side. The record itself is thrown away because only the exception matters.
template <class T>
std::function<void(const XMLParser&)> reads() {
    return [](const XMLParser& parser) {
        T target {};
        parser >> target;
    };
}

// Builds a tune from its first parts in the order the reader asks for them, so partsXml(2) has
// Info and Source and reading stops at Control. With 4 the calibration points are absent as well,
// yet the error names PolyCoefficient.
std::wstring partsXml(int parts) {
    XMLBuilder builder;
    builder.StartNode(L"Tune");
    if (parts > 0) builder << sampleInfo();
    if (parts > 1) builder << sampleSource();
    if (parts > 2) builder << sampleControl();
    if (parts > 3) builder << sampleSyringe();
    builder.EndNode();
    return builder.QXML();
}

class MissingElements : public ::testing::TestWithParam<MissingElement> {};
}  // namespace

TEST_P(MissingElements, AreNamedWithResultCode1001) {
    XMLParser parser;
    ASSERT_TRUE(parser.LoadXML(GetParam().xml));
    // Caught by hand because both the code and the message are compared. An exception of another
    // type leaves the test body and is reported by the test framework as a failure.
    try {
        GetParam().read(parser);
        ADD_FAILURE() << "nothing thrown";
    } catch (const XMLResultException& e) {
        EXPECT_EQ(e.code, 1001u);
        EXPECT_EQ(e.message, GetParam().element);
    }
}

// Rows either give a document element of another name or leave out one child. The last two show
// the order within a spectrum: without RawSpec that name is reported even though AmplPts is there,
// while an empty RawSpec is accepted and the error moves on to AmplPts.
INSTANTIATE_TEST_SUITE_P(
    Records, MissingElements,
    ::testing::Values(
        MissingElement {"TimePeriod", reads<TimePeriod>(), L"<Period/>", L"TimePeriod"},
        MissingElement {"TuneIds", reads<TimePeriod>(), L"<TimePeriod><NumSpectra/></TimePeriod>", L"TuneIds"},
        MissingElement {"NumSpectra", reads<TimePeriod>(), L"<TimePeriod><TuneIds>1</TuneIds></TimePeriod>", L"NumSpectra"},
        MissingElement {"Info", reads<TuneInfo>(), L"<Header/>", L"Info"},
        MissingElement {"Source", reads<TuneIonSource>(), L"<Info/>", L"Source"},
        MissingElement {"Control", reads<TuneControl>(), L"<Source/>", L"Control"},
        MissingElement {"Delay", reads<TuneControl>(), L"<Control><CapExit>1</CapExit></Control>", L"Delay"},
        MissingElement {"Syringe", reads<TuneSyringe>(), L"<Pump/>", L"Syringe"},
        MissingElement {"CalPoints", reads<TuneCalPoint>(), L"<CalPoint/>", L"CalPoints"},
        MissingElement {"CalPoint", reads<TuneCalPoint>(), L"<CalPoints CalPointName=\"a\"/>", L"CalPoint"},
        MissingElement {"Tune", reads<Tune>(), L"<TOFData/>", L"Tune"},
        MissingElement {"InfoInTune", reads<Tune>(), partsXml(0), L"Info"},
        MissingElement {"SourceInTune", reads<Tune>(), partsXml(1), L"Source"},
        MissingElement {"ControlInTune", reads<Tune>(), partsXml(2), L"Control"},
        MissingElement {"SyringeInTune", reads<Tune>(), partsXml(3), L"Syringe"},
        MissingElement {"PolyCoefficient", reads<Tune>(), partsXml(4), L"PolyCoefficient"},
        MissingElement {"Method", reads<Method>(), L"<Tune/>", L"Method"},
        MissingElement {"RawSpec", reads<RawSpectrumInfo>(), L"<Spectra/>", L"RawSpec"},
        MissingElement {"Spectra", reads<RawSpectrum>(), L"<RawSpec/>", L"Spectra"},
        MissingElement {"RawSpecInSpectra", reads<RawSpectrum>(), L"<Spectra><AmplPts/></Spectra>", L"RawSpec"},
        MissingElement {"AmplPts", reads<RawSpectrum>(), L"<Spectra><RawSpec/></Spectra>", L"AmplPts"}),
    [](const auto& i) { return std::string(i.param.name); });

namespace {
/// Every XML text of the records, in one document.
std::wstring everyXmlText() {
    // This text is compared and not read back, so its numbers may have more digits than XML keeps.
    // Large ones such as 1000000 matter because a locale can also insert group separators, giving
    // 1.000.000.
    RawSpectrum spectrum;
    spectrum.Info = sampleIndexRecord();
    spectrum.AmplPts = CURVE_AMPLArray {0.1, -2.5, 1234567.25};
    XMLBuilder builder;
    builder.StartNode(L"TOFData");
    builder << samplePeriod() << sampleTune() << sampleXmlTune() << spectrum << sampleXmlMethod();
    sampleIndexRecord().AddRawSpecInfo(builder);
    builder.WNode(L"MZ", ToWStr(MZArray {118.086255, 2721.89483}));
    builder.WNode(L"Ids", CvtIdList({1000000, 2}));
    builder.WNode(L"Doubles", CvtDoubleList({1521.971476, 0.5}));
    builder.EndNode();
    return builder.QXML();
}

/// Sets a comma-decimal locale for the process (C and C++) while it lives.
class CommaLocale {
public:
    // Installed locales and their spellings differ between systems, so the names are tried in turn
    // and the first one accepted is used. If none is, nothing has been changed and the object
    // stays inactive.
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                // The C++ global locale is set apart from the C one because new streams take
                // theirs from it. The returned value is kept so the destructor can put it back.
                m_previous = std::locale::global(std::locale(name));
                m_active = true;
                return;
            }
        }
    }
    // Later tests run in the same process, so both locales must be restored even when an assertion
    // ends the test early.
    ~CommaLocale() {
        if (!m_active) return;
        std::setlocale(LC_ALL, "C");
        std::locale::global(m_previous);
    }
    bool active() const { return m_active; }

private:
    bool m_active = false;
    std::locale m_previous;
};
}  // namespace

TEST(RecordTexts, AreTheSameUnderACommaDecimalLocale) {
    // Must be built before the locale changes, since it is the reference text.
    const std::wstring plain = everyXmlText();
    CommaLocale comma;
    // Without such a locale the comparison would pass while proving nothing, so the test is marked
    // as skipped.
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ(everyXmlText(), plain);
    for (const auto& form : everyRecordForm()) {
        if (form.name.ends_with("_Xml")) {
            EXPECT_TRUE(form.survives()) << form.name;
        }
    }
    std::vector<double> values;
    // The point is the decimal sign whatever the locale: 1.5 is read whole, the second number ends
    // at the comma as 2, and ",5" starts no number, so the list stops. Reading by the locale would
    // have taken 2,5 as 2.5.
    CvtDoubleList(L"1.5 2,5", values);
    EXPECT_EQ(values, (std::vector<double> {1.5, 2.0}));
}
