// The parser of the XML access server's answers: hand-written documents for every rule and every
// failure, and the server's own answers for a generated run.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include "mervane/ABString.h"
#include "platform/com/ComRuntime.h"
#include "platform/testing/TestSupport.h"
#include "tofclient/TOFDataParser.h"
#include "tools/tofgen/TofRun.h"
#include "xmlgate/xmlgate.h"

namespace {

// Feeds TOFDataParser answers written as text and checks either the records it returns or the
// exact message it throws. Builders assemble a complete tune, time period or method, and a test
// then leaves out or alters one piece, so a refusal can be traced to that piece. The last test
// takes its answers from the server's exports instead, which need a file opened before the queries
// and closed after them.
_bstr_t doc(const std::string& utf8) { return _bstr_t(utf8.c_str()); }

// A parse that succeeds gives "no error", so the same comparison serves documents that must pass.
// Exceptions outside the runtime_error family are not caught and fail the test.
std::string failureOf(const std::function<void()>& parse) {
    try {
        parse();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(TOFDataParser, ReadsTheDescriptorByItsRules) {
    TOFDataParser parser;
    // The root's name does not matter, and the first Info wins over the second with its version 9.
    // Numbers are read from the front of the text: "5abc" gives 5. An id list ends at the first
    // word that is no number, so "3 5 x 7" gives 3 and 5, and the 7 is lost.
    const TOFDataDescriptor d = parser.ParseDataDescriptor(doc(
        "<Any><Info><FileVersion>5abc</FileVersion><Time>11/14/2023 22:13:20</Time><User>op</User><Desc>d</Desc>"
        "<TuneIds>  3 5 x 7 </TuneIds><SpecIds>0 1 2</SpecIds></Info><Info><FileVersion>9</FileVersion></Info></Any>"));
    EXPECT_EQ(d.FileVersion, 5);
    EXPECT_EQ(d.Time, L"11/14/2023 22:13:20");
    EXPECT_EQ(d.User, L"op");
    EXPECT_EQ(d.Desc, L"d");
    EXPECT_EQ(d.TuneIds, (std::vector<std::int32_t> {3, 5}));
    EXPECT_EQ(d.SpecIds, (std::vector<std::int32_t> {0, 1, 2}));

    // FileVersion has to be present but need not be numeric: "abc" reads as 0. The other elements
    // are optional and leave empty texts and lists.
    const TOFDataDescriptor bare = parser.ParseDataDescriptor(doc("<TOFData><Info><FileVersion>abc</FileVersion></Info></TOFData>"));
    EXPECT_EQ(bare.FileVersion, 0);
    EXPECT_TRUE(bare.Time.empty() && bare.User.empty() && bare.Desc.empty());
    EXPECT_TRUE(bare.TuneIds.empty() && bare.SpecIds.empty());
}

// One failure a row, each message once.
TEST(TOFDataParser, RefusesDescriptorsAndIndicesByTheirTables) {
    struct Case {
        const char* name;
        std::function<void(TOFDataParser&)> parse;
        const char* message;
    };
    // The inner lambda copies the pointer, not the text. That holds because the rows pass string
    // literals, which outlive the table; a temporary string's c_str() would dangle by the time the
    // row runs.
    const auto descriptor = [](const char* xml) { return [=](TOFDataParser& p) { p.ParseDataDescriptor(doc(xml)); }; };
    const auto index = [](const char* xml) { return [=](TOFDataParser& p) { p.ParseSpectrumIndexArray(doc(xml)); }; };
    // An answer that does not load and one that loads but lacks a node give different messages.
    // The EntryWithoutTIC row carries the other attributes that a good entry has, so the missing
    // TIC alone causes its refusal.
    const Case cases[] = {
        {"EmptyDescriptor", descriptor(""), "Failed parsing info."},
        {"NoInfo", descriptor("<TOFData/>"), "Missing node Info"},
        {"NoFileVersion", descriptor("<TOFData><Info><Time>t</Time></Info></TOFData>"), "Missing node FileVersion"},
        {"EmptyIndex", index(""), "Failed parsing spectrum index array."},
        {"NoSpectra", index("<TOFData/>"), "No spectra node found."},
        {"EntryWithoutTIC",
         index("<TOFData><Spectra><RawSpec Id=\"1\" TimeStamp=\"0\" TotalSums=\"1\" TuneId=\"0\" Polarity=\"1\" "
               "AcqRate=\"1\" CompressMethod=\"x\"/></Spectra></TOFData>"),
         "Failed parsing raw spec."},
        {"NoRawSpecElement", [](TOFDataParser&) { TOFDataParser::ParseRawSpec(XmlElement {}); },
         "No spectra raw spec node found."},
    };
    // One parser serves all rows, so a failed parse must leave it fit for the next document.
    TOFDataParser parser;
    for (const Case& c : cases) EXPECT_EQ(failureOf([&] { c.parse(parser); }), c.message) << c.name;
}

// A printf format with a single %d for the Id; another conversion added here needs a matching
// argument in entry().
const char* kEntry = "<RawSpec Id=\"%d\" TimeStamp=\"125340\" TotalSums=\"10000\" TIC=\"1.23457e+06\" TuneId=\"2\" "
                     "Polarity=\"1\" AcqRate=\"1\" CompressMethod=\"8ByteBin\"/>";

// The filled format is roughly 140 characters, well within the buffer. A longer one would be cut
// short by snprintf and give broken XML rather than an overrun.
std::string entry(int id) {
    char text[256];
    std::snprintf(text, sizeof text, kEntry, id);
    return text;
}

TEST(TOFDataParser, ReadsTheIndexInDocumentOrder) {
    TOFDataParser parser;
    // Ids 7 and 3 come in falling order, so an index sorted by Id would fail. Callers can rely on
    // an entry's position matching its place in the document.
    const auto index = parser.ParseSpectrumIndexArray(doc("<R><Spectra>" + entry(7) + entry(3) + "</Spectra></R>"));
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].Id, 7);
    EXPECT_EQ(index[1].Id, 3);
    EXPECT_EQ(index[0].TimeStamp, 125340);
    EXPECT_FLOAT_EQ(index[0].TIC, 1.23457e+06f);
    EXPECT_EQ(index[0].TuneId, 2);
    EXPECT_EQ(index[0].CompressMethod, L"8ByteBin");
    // A Spectra element without entries is a valid, empty index; only a missing Spectra element is
    // refused.
    EXPECT_TRUE(parser.ParseSpectrumIndexArray(doc("<R><Spectra/></R>")).empty());
}

// A whole tune with every element the readers ask for, `skip` ("Parent/Child", or "Child" of the
// tune) left out.
std::string tune(const std::string& skip = "", const std::string& controlBool = "1") {
    // Gives an empty string for the element named by `skip`. A child is matched as "Info/Name",
    // while an element directly under Tune has an empty parent and is matched by its bare name.
    // Skipping "Info" therefore drops the whole block with its children, and the default empty
    // `skip` matches nothing.
    const auto element = [&](const std::string& parent, const std::string& name, const std::string& text) {
        if (skip == parent + "/" + name || (parent.empty() && skip == name)) return std::string();
        return "<" + name + ">" + text + "</" + name + ">";
    };
    std::string info, source, control, syringe;
    for (const auto& [n, t] : std::vector<std::pair<std::string, std::string>> {
             {"Name", "T1"}, {"Comment", "c"}, {"LastSave", "11/14/2023"}, {"IonPolarity", "1"},
             {"StartBin", "100"}, {"TotalBins", "2000"}, {"SpecPerSec", "2.5"}, {"FuncType", "0"}})
        info += element("Info", n, t);
    // The numbers run from 1 to 7, so a field filled from the wrong element shows up: ApciVapTemp
    // must read 5 and NebGasPres 7.
    for (const auto& [n, t] : std::vector<std::pair<std::string, std::string>> {
             {"SourceGroup", "1 - ESI"}, {"CoronaNeedleVolt", "1"}, {"EndPlate", "2"}, {"CapEnter", "3"},
             {"DryGasTemp", "4"}, {"ApciVapTemp", "5"}, {"DryGasFlow", "6"}, {"NebGasPres", "7"}})
        source += element("Source", n, t);
    // Most values are a plain 1. Those that ReadsATune checks stand out: CapExit is 1.5, Delay is
    // a list, PolyOrder is 2, and EnableEnhance is 0 so that a false flag is covered. Only
    // EnableRPS takes `controlBool`, which lets a test try other spellings of a flag.
    const std::vector<std::pair<std::string, std::string>> controls {
        {"CapExit", "1.5"}, {"IonExit3", "1"}, {"IonExit4", "1"}, {"Skimmer", "1"}, {"IonGuideOff", "1"},
        {"IonRFAmp", "1"}, {"GeneratorFreq", "1"}, {"IonExit1A", "1"}, {"IonExit1B", "1"}, {"IonExit2", "1"},
        {"PulseVolt3", "1"}, {"PulseVoltA", "1"}, {"PulseVoltB", "1"}, {"FlightTube", "1"}, {"IonReflector", "1"},
        {"PostAccel", "1"}, {"ElecMultVolt", "1"}, {"EnableRPS", controlBool}, {"ProtocolNum", "1"},
        {"EnableEnhance", "0"}, {"DeadTime", "1"}, {"Offset", "1"}, {"DataDensity", "1"}, {"PulsesPerSpectrum", "1"},
        {"TriggerPos", "1"}, {"TriggerDelay", "1"}, {"Delay", "3 4 5"}, {"ManTrapEnhance", "1"},
        {"MinSToNRatio", "1"}, {"NoiseCeiling", "1"}, {"LowMZSToN", "1"}, {"HiMZSToN", "1"}, {"PolyOrder", "2"},
        {"LowMZ", "1"}, {"HighMZ", "1"}, {"AutoPulseFreq", "1"}, {"TrapEnhanceValue", "1"}, {"TrapEnhanceRange", "1"}};
    for (const auto& [n, t] : controls) control += element("Control", n, t);
    syringe = element("Syringe", "Name", "s") + element("Syringe", "Diameter", "4.6") +
              element("Syringe", "FlowRate", "5") + element("Syringe", "SyringeModel", "m");
    // A CalPoint holds the mass and then the bin, separated by a space. The first point carries a
    // surplus third number and the second does not, so both forms have to parse.
    std::string calibration =
        "<CalPoints CalPointName=\"Low\"><CalPoint>118.086255 26105.53 99</CalPoint></CalPoints>"
        "<CalPoints CalPointName=\"High\"><CalPoint>922.009798 73050</CalPoint></CalPoints>";
    return "<Tune>" + element("", "Info", info) + element("", "Source", source) + element("", "Control", control) +
           element("", "Syringe", syringe) + element("", "Calibration", calibration) +
           element("", "PolyCoefficient", "0.5 0.01 1e-9 0") + "</Tune>";
}

TEST(TOFDataParser, ReadsATune) {
    TOFDataParser parser;
    const TOFTune t = parser.ParseTune(doc("<TOFData>" + tune() + "</TOFData>"));
    EXPECT_EQ(t.Info.Name, L"T1");
    EXPECT_EQ(t.Info.TotalBins, 2000);
    EXPECT_FLOAT_EQ(t.Info.SpecPerSec, 2.5f);
    EXPECT_EQ(t.Source.SourceGroup, L"1 - ESI");
    EXPECT_FLOAT_EQ(t.Source.ApciVapTemp, 5.0f);
    EXPECT_FLOAT_EQ(t.Source.NebGasPres, 7.0f);
    EXPECT_FALSE(t.Source.CapExitHeatTemp);  // never sent: stays off
    EXPECT_FLOAT_EQ(t.Control.CapExit, 1.5f);
    EXPECT_TRUE(t.Control.EnableRPS);
    EXPECT_FALSE(t.Control.EnableEnhance);
    EXPECT_EQ(t.Control.Delay, (std::vector<std::int32_t> {3, 4, 5}));
    EXPECT_EQ(t.Control.PolyOrder, 2);
    // The syringe block has no element for this field, so it must keep its default and its absence
    // must not be refused.
    EXPECT_EQ(t.Syringe.MSValveState, 0);
    EXPECT_FLOAT_EQ(t.Syringe.Diameter, 4.6f);
    ASSERT_EQ(t.CalPoints.size(), 2u);
    EXPECT_EQ(t.CalPoints[0].CalPointName, L"Low");
    EXPECT_DOUBLE_EQ(t.CalPoints[0].Mass, 118.086255);
    EXPECT_DOUBLE_EQ(t.CalPoints[0].Bin, 26105.53);  // the third number is ignored
    EXPECT_EQ(t.PolyCoefficient, (std::vector<double> {0.5, 0.01, 1e-9, 0}));

    // Control flags are numeric: the word reads false.
    EXPECT_FALSE(parser.ParseTune(doc("<R>" + tune("", "True") + "</R>")).Control.EnableRPS);
    // Any non-zero number counts as true, not only 1.
    EXPECT_TRUE(parser.ParseTune(doc("<R>" + tune("", "7") + "</R>")).Control.EnableRPS);
}

// Every required element of a tune left out once, with the message it gives.
TEST(TOFDataParser, RefusesATuneWithoutEachRequiredElement) {
    // The messages do not follow from the element names: EndPlate is reported as "tag endplate"
    // and PulsesPerSpectrum as "pulse per sec". Each is therefore spelled out in full, and a
    // change to the parser's wording has to be repeated here. An element that becomes required
    // needs a row here and a value in tune().
    const std::vector<std::pair<std::string, std::string>> cases {
        {"Info", "No tune info node found."},
        {"Source", "No tune source node found."},
        {"Control", "No tune control node found."},
        {"Syringe", "No tune syringe node found."},
        {"Calibration", "No tune calibration node found."},
        {"PolyCoefficient", "No tune poly coefficient node found."},
        {"Info/Name", "No tune info name node found."},
        {"Info/Comment", "No tune info comment node found."},
        {"Info/LastSave", "No tune info last save node found."},
        {"Info/IonPolarity", "No tune info ion polarity node found."},
        {"Info/StartBin", "No tune info start bin node found."},
        {"Info/TotalBins", "No tune info total bins node found."},
        {"Info/SpecPerSec", "No tune info spec per sec node found."},
        {"Info/FuncType", "No tune info function type node found."},
        {"Source/SourceGroup", "No tune source group node found."},
        {"Source/CoronaNeedleVolt", "No tune source corona needle volt node found."},
        {"Source/EndPlate", "No tune source tag endplate node found."},
        {"Source/CapEnter", "No tune source cap enter node found."},
        {"Source/DryGasTemp", "No tune source dry gas temp node found."},
        {"Source/ApciVapTemp", "No tune source apci vap temp node found."},
        {"Source/DryGasFlow", "No tune source dry gas flow node found."},
        {"Source/NebGasPres", "No tune source neb pres node found."},
        {"Control/CapExit", "No tune control cap exit node found."},
        {"Control/IonExit3", "No tune control ion exit3 node found."},
        {"Control/IonExit4", "No tune control ion exit4 node found."},
        {"Control/Skimmer", "No tune control skimmer node found."},
        {"Control/IonGuideOff", "No tune control ion guide off node found."},
        {"Control/IonRFAmp", "No tune control ion rf amp node found."},
        {"Control/GeneratorFreq", "No tune control gen freq node found."},
        {"Control/IonExit1A", "No tune control ion exit1A node found."},
        {"Control/IonExit1B", "No tune control ion exit1B node found."},
        {"Control/IonExit2", "No tune control ion exit 2 node found."},
        {"Control/PulseVolt3", "No tune control pulse volt 3 node found."},
        {"Control/PulseVoltA", "No tune control pulse volt A node found."},
        {"Control/PulseVoltB", "No tune control pulse volt B node found."},
        {"Control/FlightTube", "No tune control flight tube node found."},
        {"Control/IonReflector", "No tune control ion refl node found."},
        {"Control/PostAccel", "No tune control post accel node found."},
        {"Control/ElecMultVolt", "No tune control elec multi volt node found."},
        {"Control/EnableRPS", "No tune control enable rps node found."},
        {"Control/ProtocolNum", "No tune control protocol num node found."},
        {"Control/EnableEnhance", "No tune control enable enhance node found."},
        {"Control/DeadTime", "No tune control dead time node found."},
        {"Control/Offset", "No tune control offset node found."},
        {"Control/DataDensity", "No tune control data density node found."},
        {"Control/PulsesPerSpectrum", "No tune control pulse per sec node found."},
        {"Control/TriggerPos", "No tune control trigger pos node found."},
        {"Control/TriggerDelay", "No tune control trigger delay node found."},
        {"Control/Delay", "No tune control delay node found."},
        {"Control/ManTrapEnhance", "No tune control man trap enh node found."},
        {"Control/MinSToNRatio", "No tune control min s2n ratio node found."},
        {"Control/NoiseCeiling", "No tune control noise ceiling node found."},
        {"Control/LowMZSToN", "No tune control low mz s2n node found."},
        {"Control/HiMZSToN", "No tune control hi mz s2n node found."},
        {"Control/PolyOrder", "No tune control poly order node found."},
        {"Control/LowMZ", "No tune control low mz node found."},
        {"Control/HighMZ", "No tune control hi mz node found."},
        {"Control/AutoPulseFreq", "No tune control auto pulse node found."},
        {"Control/TrapEnhanceValue", "No tune control tran enh val node found."},
        {"Control/TrapEnhanceRange", "No tune control tran enh range node found."},
    };
    TOFDataParser parser;
    // The binding is captured by copy: clang 14 cannot capture structured bindings.
    for (const auto& [skip, message] : cases)
        EXPECT_EQ(failureOf([&, skipped = skip] { parser.ParseTune(doc("<TOFData>" + tune(skipped) + "</TOFData>")); }),
                  message)
            << skip;
    // An answer that does not load is told apart from one that loads but holds no Tune.
    EXPECT_EQ(failureOf([&] { parser.ParseTune(doc("")); }), "Failed parsing tune.");
    EXPECT_EQ(failureOf([&] { parser.ParseTune(doc("<TOFData/>")); }), "No tune node found.");
    // This tune has two faults: Info is missing and its CalPoints holds no point. The message
    // names Info, which fixes the order of the checks: Info comes before the calibration.
    EXPECT_EQ(failureOf([&] {
                  parser.ParseTune(doc("<R><Tune>" + std::string("<Calibration><CalPoints CalPointName=\"a\"/></Calibration>") +
                                       "</Tune></R>"));
              }),
              "No tune info node found.");
    // Swaps the contents of the calibration block in an otherwise complete tune. The replaced
    // range runs from the opening tag up to, but not including, the closing tag, so the new text
    // repeats the opening tag and must not add a closing one.
    const auto calibration = [&](const std::string& body) {
        std::string t = tune();
        const auto from = t.find("<Calibration>");
        const auto to = t.find("</Calibration>");
        t.replace(from, to - from, "<Calibration>" + body);
        return failureOf([&] { parser.ParseTune(doc("<R>" + t + "</R>")); });
    };
    // A CalPoints element needs a CalPoint child.
    EXPECT_EQ(calibration("<CalPoints CalPointName=\"a\"/>"), "No tune cal points node found.");
    // Here the point is present but the CalPointName attribute is not, which gives a more general
    // message than a missing node does.
    EXPECT_EQ(calibration("<CalPoints><CalPoint>1 2</CalPoint></CalPoints>"), "Failed parsing data descriptor.");
    // A calibration with no CalPoints at all is accepted, although the Calibration element itself
    // is required.
    EXPECT_EQ(calibration(""), "no error");
}

// The attributes are pasted in as given, so a caller drops one by leaving it out of the text. The
// two flags drop the child elements in the same way.
std::string period(const std::string& attributes, bool tuneIds = true, bool numSpectra = true) {
    return "<TimePeriod " + attributes + ">" + (tuneIds ? "<TuneIds>0 1</TuneIds>" : "") +
           (numSpectra ? "<NumSpectra>1 1</NumSpectra>" : "") + "</TimePeriod>";
}

// `tunes` and `periods` are complete blocks, and an empty string leaves the block out altogether.
// Name and Desc are always written.
std::string method(const std::string& name, const std::string& tunes, const std::string& periods) {
    return "<Method><Name>" + name + "</Name><Desc>d</Desc>" + tunes + periods + "</Method>";
}

TEST(TOFDataParser, ReadsMethodsKeepingTheFirstOfEachId) {
    // Both pairs have Id 0 but differ in Loops, 4 against 9, so the value read shows which one was
    // kept.
    const std::string periods = "<TimePeriods><TimePeriodPair Id=\"0\">" +
                                period("CompressMethod=\"8ByteBin\" Save=\"True\" Loops=\"4\"") +
                                "</TimePeriodPair><TimePeriodPair Id=\"0\">" +
                                period("CompressMethod=\"x\" Save=\"0\" Loops=\"9\"") + "</TimePeriodPair></TimePeriods>";
    // Id 5 comes before 2 so that document order and ascending order differ.
    const std::string tunes = "<Tunes><TunePair Id=\"5\">" + tune() + "</TunePair><TunePair Id=\"2\">" + tune() +
                              "</TunePair></Tunes>";
    TOFDataParser parser;
    // The three pairs have ids 1, 1 and 0, which gives two methods: A is kept under 1, B is
    // dropped as a repeat, and C is stored under 0. B and C have no Tunes block, which a method
    // may lack.
    const auto methods = parser.ParseMethods(doc("<TOFData><Methods><MethodPair Id=\"1\">" + method("A", tunes, periods) +
                                                 "</MethodPair><MethodPair Id=\"1\">" + method("B", "", periods) +
                                                 "</MethodPair><MethodPair Id=\"0\">" + method("C", "", periods) +
                                                 "</MethodPair></Methods></TOFData>"));
    ASSERT_EQ(methods.size(), 2u);
    const TOFMethod& a = methods.at(1);
    EXPECT_EQ(a.Name, L"A");
    EXPECT_EQ(methods.at(0).Name, L"C");
    EXPECT_TRUE(methods.at(0).Tunes.empty());
    ASSERT_EQ(a.Tunes.size(), 2u);
    EXPECT_EQ(a.Tunes.begin()->first, 2);  // ascending ids
    ASSERT_EQ(a.TimePeriods.size(), 1u);
    const TOFTimePeriod& p = a.TimePeriods.at(0);
    // The first period says Save="True" and reads as true, unlike the control flags of a tune,
    // where the same word reads as false. The two kinds of flag cannot share one conversion.
    EXPECT_TRUE(p.Save);
    EXPECT_EQ(p.Loops, 4);
    EXPECT_EQ(p.CompressMethod, L"8ByteBin");
    EXPECT_EQ(p.TuneIds, (std::vector<std::int32_t> {0, 1}));
    EXPECT_EQ(p.NumSpectra, (std::vector<std::uint32_t> {1, 1}));
    // A Methods element without pairs gives an empty map, whereas an answer without the element is
    // refused in the next test.
    EXPECT_TRUE(parser.ParseMethods(doc("<TOFData><Methods/></TOFData>")).empty());
}

TEST(TOFDataParser, RefusesMethodsByTheirTable) {
    // The Methods element is always supplied, so the rows can only test what lies inside it. The
    // cases where it is missing are checked separately at the end.
    const auto methods = [](const std::string& body) {
        TOFDataParser parser;
        return failureOf([&] { parser.ParseMethods(doc("<TOFData><Methods>" + body + "</Methods></TOFData>")); });
    };
    // Passing an empty `id` makes a pair without its Id attribute.
    const auto pair = [](const std::string& inner, const std::string& id = "Id=\"1\"") {
        return "<MethodPair " + id + ">" + inner + "</MethodPair>";
    };
    const auto periods = [](const std::string& p) {
        return "<TimePeriods><TimePeriodPair Id=\"0\">" + p + "</TimePeriodPair></TimePeriods>";
    };
    // A period with nothing missing, used by the rows whose fault lies elsewhere, so that the
    // period cannot be what is refused.
    const std::string good = period("CompressMethod=\"c\" Save=\"1\" Loops=\"1\"");
    // Leaving out Tunes is allowed, but a TunePair that is present must contain a Tune.
    // TimePeriods must be present, and each pair in it needs its TimePeriod. A period lacking the
    // Loops attribute gets the general message, while a missing child element is named.
    const std::vector<std::pair<std::string, std::string>> cases {
        {"", "Failed parsing methods."},  // (an empty Methods parses: see below)
        {pair(method("A", "", periods(good)), ""), "Failed parsing methods."},
        {pair(""), "Failed parsing methods."},
        {pair(method("A", "", "")), "No method time periods node found."},
        {pair(method("A", "<Tunes><TunePair Id=\"1\"/></Tunes>", periods(good))), "No tune node found."},
        {pair(method("A", "", "<TimePeriods><TimePeriodPair Id=\"0\"/></TimePeriods>")),
         "No time period info node found."},
        {pair(method("A", "", periods(period("CompressMethod=\"c\" Save=\"1\"")))), "Failed parsing time period."},
        {pair(method("A", "", periods(period("CompressMethod=\"c\" Save=\"1\" Loops=\"1\"", false)))),
         "No time period tuneIds node found."},
        {pair(method("A", "", periods(period("CompressMethod=\"c\" Save=\"1\" Loops=\"1\"", true, false)))),
         "No time period num spectra node found."},
    };
    // Starts at 1 because the empty body of row 0 parses without error and would not match its
    // message. The row number is printed on a mismatch, as the rows have no names.
    for (std::size_t k = 1; k < cases.size(); ++k) EXPECT_EQ(methods(cases[k].first), cases[k].second) << k;
    TOFDataParser parser;
    EXPECT_EQ(failureOf([&] { parser.ParseMethods(doc("<TOFData/>")); }), "Failed parsing methods.");
    EXPECT_EQ(failureOf([&] { parser.ParseMethods(doc("")); }), "Failed parsing methods.");
}

TEST(TOFDataRecords, StartAtZeroAndMoveTheirTextsAndLists) {
    // Declared without braces, so the zeros have to come from the record's own initialisers.
    // Braces could zero the plain fields by themselves and hide a missing one.
    const TOFTune fresh;
    EXPECT_EQ(fresh.Info.TotalBins, 0);
    EXPECT_FALSE(fresh.Source.CapExitHeatTemp);
    EXPECT_FALSE(fresh.Source.CalProbeOn);
    EXPECT_EQ(fresh.Syringe.MSValveState, 0);
    EXPECT_EQ(fresh.Syringe.FlowRate, 0.0f);
    EXPECT_EQ(fresh.Control.TrapEnhanceRange, 0);
    EXPECT_EQ(TOFRawSpecEntry {}.TIC, 0.0f);
    EXPECT_EQ(TOFDataDescriptor {}.FileVersion, 0);

    TOFDataParser parser;
    TOFTune parsed = parser.ParseTune(doc("<R>" + tune() + "</R>"));
    // Taken before the move, so that the later comparison shows the copy has contents of its own
    // which the move did not disturb.
    const TOFTune copy = parsed;
    TOFTune moved = std::move(parsed);
    EXPECT_EQ(moved.CalPoints.size(), 2u);
    EXPECT_EQ(copy.PolyCoefficient, moved.PolyCoefficient);
    // The moved-from record is read on purpose. Its texts and lists must be empty, not merely in
    // some valid state, so a text that the move copied instead would fail here.
    EXPECT_TRUE(parsed.Info.Name.empty() && parsed.Info.Comment.empty() && parsed.Info.LastSave.empty());
    EXPECT_TRUE(parsed.Source.SourceGroup.empty());
    EXPECT_TRUE(parsed.Syringe.Name.empty() && parsed.Syringe.SyringeModel.empty());
    EXPECT_TRUE(parsed.Control.Delay.empty() && parsed.CalPoints.empty() && parsed.PolyCoefficient.empty());
}

// Numbers read the same whatever the user's locale.
TEST(TOFDataParser, ReadsNumbersInTheCLocaleWhateverTheUsers) {
    std::locale german;
    try {
        // Constructing a named locale throws runtime_error when the system does not have it. The
        // test is then skipped, since without a decimal comma it would prove nothing.
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no German locale installed";
    }
    // Both the C++ global locale and the C locale are switched, so stream reads and the strtod
    // family are covered alike. German uses a decimal comma: strtod would stop at the point and
    // read "2.5" as 2 and "1.23457e+06" as 1.
    const std::locale before = std::locale::global(german);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Created after the switch, so a parser that picked up the locale in its constructor would be
    // caught as well.
    TOFDataParser parser;
    const auto index = parser.ParseSpectrumIndexArray(doc("<R><Spectra>" + entry(1) + "</Spectra></R>"));
    const TOFTune t = parser.ParseTune(doc("<R>" + tune() + "</R>"));
    // Restored before the checks, because a failing ASSERT returns from the test at once and would
    // leave the German locale set for the tests that follow.
    std::locale::global(before);
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_FLOAT_EQ(index[0].TIC, 1.23457e+06f);
    EXPECT_FLOAT_EQ(t.Info.SpecPerSec, 2.5f);
    EXPECT_DOUBLE_EQ(t.CalPoints[0].Mass, 118.086255);
}

// The server's own answers for a generated run.
TEST(TOFDataParser, ReadsTheServersAnswers) {
    const kestrum_test::TempDir dir;
    tofgen::Options o;
    o.out = dir.file("run.TOFdata2");
    o.spectra = 5;
    o.bins = 2000;
    o.tunes = 2;
    o.compounds = 2;
    tofgen::writeRun(o);
    // The exports take no file argument: the queries below answer for the file opened here until
    // CLI_Close. Nothing after this line makes sense without it, hence ASSERT.
    ASSERT_EQ(CLI_OpenRead(ABUtf8ToWide(o.out).c_str()), S_OK);
    // Passing false makes the _bstr_t take over the BSTR without copying it, so it is freed with
    // the wrapper and must not be freed here too. The check is an EXPECT because ASSERT can only
    // be used in a function returning void.
    const auto answer = [](HRESULT (*query)(BSTR*)) {
        BSTR xml = nullptr;
        EXPECT_EQ(query(&xml), S_OK);
        return _bstr_t(xml, false);
    };
    TOFDataParser parser;
    const TOFDataDescriptor d = parser.ParseDataDescriptor(answer(CLI_QDataDescriptor));
    // Five spectra give the numbers 0 to 4.
    EXPECT_EQ(d.SpecIds, (std::vector<std::int32_t> {0, 1, 2, 3, 4}));
    EXPECT_EQ(d.TuneIds.size(), 2u);
    const auto index = parser.ParseSpectrumIndexArray(answer(CLI_QSpectrumIndexArray));
    ASSERT_EQ(index.size(), 5u);
    // In a generated run the Id equals the position in the index, unlike the hand-written index
    // with 7 and 3.
    EXPECT_EQ(index[3].Id, 3);
    EXPECT_EQ(index[3].TimeStamp, 1500);
    const auto methods = parser.ParseMethods(answer(CLI_QMethod));
    ASSERT_EQ(methods.size(), 1u);
    // The single method carries both of the run's tunes.
    EXPECT_EQ(methods.begin()->second.Tunes.size(), 2u);
    BSTR xml = nullptr;
    // Follows the link from a spectrum to its settings: the TuneId of the index entry is the
    // number to ask the server for.
    ASSERT_EQ(CLI_QTune(index[3].TuneId, &xml), S_OK);
    const TOFTune t = parser.ParseTune(_bstr_t(xml, false));
    EXPECT_EQ(t.Info.TotalBins, 2000);
    // Three coefficients here against four in the hand-written tune: the list is as long as the
    // text makes it, so code using it must go by its size.
    EXPECT_EQ(t.PolyCoefficient.size(), 3u);
    EXPECT_FALSE(t.CalPoints.empty());
    EXPECT_EQ(CLI_Close(), S_OK);
}

}  // namespace
