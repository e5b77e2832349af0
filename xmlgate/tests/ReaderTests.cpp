// The XML access server through both of its surfaces: the C exports (one reader for the process)
// and the COM class (one reader an object), on runs written by the TOF data generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calvault/CalDataFile.h"
#include "calvault/DataFileIntf.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "calvault/Tune.h"
#include "mervane/ABString.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "mervane/XMLText.h"
#include "platform/testing/AllocationWatch.h"
#include "outside/numbrook/Equation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComSupport.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "tools/tofgen/TofRun.h"
#include "xmlgate/xmlgate.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

using platform::com::bstrView;

// An answer as a wide string, freed.
std::wstring take(BSTR b) {
    // The units are copied before the string is freed, because the view points into it. The
    // caller's pointer is dangling afterwards and must be set again by the next query before it is
    // used.
    const auto units = bstrView(b);
    std::wstring text(units.begin(), units.end());
    SysFreeString(b);
    return text;
}

std::wstring cliLastError() {
    BSTR text = nullptr;
    EXPECT_EQ(CLI_QLastError(&text), S_OK);
    return take(text);
}

// Must run first: nothing has been opened through the exports yet.
TEST(XmlgateExports, ASpectrumBeforeAnyOpenFailsNamingTheOperation) {
    // The exports' reader lives as long as the process and keeps its last-error text, so this text
    // can be seen only before any export has failed. Tests that use COM objects do not disturb it,
    // as those have readers of their own.
    EXPECT_EQ(cliLastError(), L"No Error");
    BSTR xml = nullptr;
    EXPECT_EQ(CLI_QSpectrumBinary(0, &xml), E_FAIL);
    EXPECT_EQ(xml, nullptr);
    // The text names BuildSpectrumXML, not the export that was called, because both spectrum forms
    // run through that one method.
    EXPECT_NE(cliLastError().find(L"CommonDFReader::BuildSpectrumXML"), std::wstring::npos);
}

// A generated data file that lives as long as this object: the directory is a member, so keep the
// object in scope while a reader has the file open.
struct TofRun {
    kestrum_test::TempDir dir;
    tofgen::Options options;
    explicit TofRun(tofgen::Companion companion = tofgen::Companion::None, std::uint32_t spectra = 3,
                    std::uint32_t bins = 2000, std::int32_t startBin = 0) {
        options.out = dir.file("run.TOFdata2");
        options.spectra = spectra;
        options.bins = bins;
        options.startBin = startBin;
        // The spectra take the two tunes in turn: 0 and 2 belong to tune 0, 1 and 3 to tune 1.
        // Several tests rely on this to switch calibration from one scan to the next.
        options.tunes = 2;
        options.compounds = 2;
        options.companion = companion;
        // A fixed creation time makes the answers repeatable; in UTC it reads 11/14/2023 22:13:20,
        // the text the tests expect.
        options.fixedTime = 1700000000;
        tofgen::writeRun(options);
    }
    std::wstring path() const { return ABUtf8ToWide(options.out); }
};

// A COM object of the class, created by its class id.
struct Object {
    platform::com::ComPtr<IABDFReader> reader;
    Object() {
        // COM is entered before the object is created and left after it is released. Each Object
        // pairs its own calls, so several can be alive on one thread at once.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(CoCreateInstance(CLSID_ABDFReader, nullptr, CLSCTX_INPROC_SERVER, IID_IABDFReader,
                                   reader.putVoid()),
                  S_OK);
    }
    ~Object() {
        // Members are destroyed after the destructor's body, so without this explicit reset the
        // object would be released only after CoUninitialize.
        reader.reset();
        CoUninitialize();
    }
    IABDFReader* operator->() { return reader.get(); }
    HRESULT open(const std::wstring& path) {
        // The path is held in wide characters but a COM string takes 16-bit units, so it is copied
        // over character by character.
        const std::u16string units(path.begin(), path.end());
        BSTR name = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
        const HRESULT hr = reader->OpenRead(name);
        // OpenRead has returned, so the test frees the name itself: an input string stays the
        // property of the caller.
        SysFreeString(name);
        return hr;
    }
    std::wstring lastError() {
        BSTR text = nullptr;
        EXPECT_EQ(reader->QLastError(&text), S_OK);
        return take(text);
    }
};

// Each query of a reader that never opened a file fails with the data file's text under its name.
TEST(XmlgateReader, QueriesOfANeverOpenedReaderNameTheirOperation) {
    struct Case {
        const char* name;
        std::function<HRESULT(IABDFReader*, BSTR*)> call;
        const wchar_t* function;
    };
    const Case cases[] = {
        {"QDataDescriptor", [](IABDFReader* r, BSTR* x) { return r->QDataDescriptor(x); }, L"QDataDescriptor"},
        {"QMethod", [](IABDFReader* r, BSTR* x) { return r->QMethod(x); }, L"QMethod"},
        {"QTune", [](IABDFReader* r, BSTR* x) { return r->QTune(0, x); }, L"QTune"},
        {"QSpectrumIndexArray", [](IABDFReader* r, BSTR* x) { return r->QSpectrumIndexArray(x); }, L"QSpectrumIndexArray"},
        {"QSpectrum", [](IABDFReader* r, BSTR* x) { return r->QSpectrum(0, x); }, L"BuildSpectrumXML"},
        {"QSpectrumBinary", [](IABDFReader* r, BSTR* x) { return r->QSpectrumBinary(0, x); }, L"BuildSpectrumXML"},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so that the text of one failure cannot pass for that of
        // the next.
        Object object;
        EXPECT_EQ(object.lastError(), L"No Error") << c.name;
        BSTR xml = nullptr;
        EXPECT_EQ(c.call(object.reader.get(), &xml), E_FAIL) << c.name;
        EXPECT_EQ(xml, nullptr) << c.name;
        // Only this prefix is compared; what follows the dashes is the data file's own wording.
        // The two blanks after the dashes are part of the format.
        const std::wstring expected = std::wstring(L"Data File error in CommonDFReader::") + c.function + L" --  ";
        EXPECT_EQ(object.lastError().substr(0, expected.size()), expected) << c.name;
    }
}

TEST(XmlgateReader, AnswersTheDescriptorOfARun) {
    const TofRun run;
    Object object;
    ASSERT_EQ(object.open(run.path()), S_OK);
    BSTR xml = nullptr;
    ASSERT_EQ(object->QDataDescriptor(&xml), S_OK);
    // The answer is checked twice: its opening as raw text, which fixes the order of the first
    // elements, then single values by way of the parser.
    const std::wstring answer = take(xml);
    // The creation time in local time, which the tests keep at UTC.
    const std::wstring expectedPrefix = L"<TOFData><Info><FileVersion>";
    EXPECT_EQ(answer.substr(0, expectedPrefix.size()), expectedPrefix);
    XMLParser parser;
    ASSERT_TRUE(parser.LoadXML(answer));
    ASSERT_TRUE(parser.StartNode(L"TOFData"));
    std::wstring text;
    ASSERT_TRUE(parser.QNode(L"Info/Time", text));
    EXPECT_EQ(text, L"11/14/2023 22:13:20");
    ASSERT_TRUE(parser.QNode(L"Info/TuneIds", text));
    EXPECT_EQ(text, L"0 1");
    ASSERT_TRUE(parser.QNode(L"Info/SpecIds", text));
    EXPECT_EQ(text, L"0 1 2");
    // A successful open and descriptor leave the first text alone, unlike QTune, which sets it to
    // the empty text.
    EXPECT_EQ(object.lastError(), L"No Error");
}

TEST(XmlgateReader, RefusesSpectrumIdsWithoutARecordAndNullOutputs) {
    const TofRun run;
    Object object;
    ASSERT_EQ(object.open(run.path()), S_OK);
    // The run holds spectra 0 to 2, so 7 lies past the end and -1 before the start. The -1 must
    // come back in the message as it was given, not as a large unsigned number.
    for (const int id : {7, -1}) {
        BSTR xml = nullptr;
        EXPECT_EQ(object->QSpectrumBinary(id, &xml), E_FAIL);
        EXPECT_EQ(object.lastError(),
                  L"Invalid spectrum Id (" + std::to_wstring(id) + L") error in CommonDFReader::BuildSpectrumXML");
    }
    EXPECT_EQ(object->QTune(0, nullptr), E_POINTER);
    // The null output given to QTune was answered E_POINTER without touching the text, so the
    // message of the last refused id is still there.
    EXPECT_EQ(object.lastError(), L"Invalid spectrum Id (-1) error in CommonDFReader::BuildSpectrumXML");
    EXPECT_EQ(object->QDataDescriptor(nullptr), E_POINTER);
    EXPECT_EQ(object->QLastError(nullptr), E_POINTER);
    EXPECT_EQ(object->QSpectrum(0, nullptr), E_POINTER);
    // After the further null outputs the text has changed, so a caller may find either an older
    // failure or this message behind an E_POINTER.
    EXPECT_EQ(object.lastError(), L"output pointer is null");

    BSTR xml = nullptr;
    ASSERT_EQ(object->QTune(1, &xml), S_OK);
    SysFreeString(xml);
    EXPECT_EQ(object.lastError(), L"");  // a calibrated tune leaves the empty text
}

// ---- Golden answers: a hand-written document and the answer, compared after parsing both.

std::string qualified(const xmlNode* node) {
    // The name with its namespace prefix, as in "p:name". Comparing local names alone would let
    // two elements of different prefixes pass as equal.
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix) name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

std::map<std::string, std::string> attributesOf(const xmlNode* node) {
    std::map<std::string, std::string> attributes;
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        // libxml2 returns a newly allocated string, or null for an attribute without a value,
        // which is taken as the empty text. The copy in the map is made before the string is
        // freed.
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        // The cast works because an xmlAttr starts with the same fields as an xmlNode, the name
        // and the namespace among them; qualified reads nothing beyond those.
        attributes[qualified(reinterpret_cast<const xmlNode*>(a))] = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
    }
    return attributes;
}

// The element's own text: its text children, joined.
std::string ownText(const xmlNode* node) {
    // The parser may split one text over several nodes, plain and CDATA, so they are joined before
    // any comparison. Text inside child elements is not included.
    std::string text;
    for (const xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) text += reinterpret_cast<const char*>(c->content);
    return text;
}

// Skips text, comments and the like, so positions count elements alone and the layout of the
// golden documents does not shift them.
std::vector<const xmlNode*> elementsUnder(const xmlNode* node) {
    std::vector<const xmlNode*> elements;
    for (const xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) elements.push_back(c);
    return elements;
}

// Where the two elements first differ (names, attributes, texts, children in order), "" when nowhere.
// `place` is the element's position among its parent's elements, shown in the path.
std::string difference(const xmlNode* actual, const xmlNode* expected, const std::string& parent, std::size_t place) {
    // Built from the expected name, so a report points into the golden document: a wrong creation
    // time shows as /TOFData[0]/Info[0]/Time[1], Time being the second element of Info.
    const std::string path = parent + "/" + qualified(expected) + "[" + std::to_string(place) + "]";
    if (qualified(actual) != qualified(expected)) return path + ": the answer has " + qualified(actual);
    const auto a = attributesOf(actual), e = attributesOf(expected);
    for (const auto& [name, value] : e) {
        const auto found = a.find(name);
        if (found == a.end()) return path + "/@" + name + ": missing";
        if (found->second != value) return path + "/@" + name + ": \"" + found->second + "\", not \"" + value + "\"";
    }
    // By now each expected attribute has been found in the answer, so the answer has at least as
    // many. The difference cannot go below zero, and it counts those nobody expected.
    if (a.size() != e.size()) return path + ": " + std::to_string(a.size() - e.size()) + " attributes more";
    const auto ac = elementsUnder(actual), ec = elementsUnder(expected);
    // Text counts only where neither side has child elements. In the others it would be the
    // indentation of the hand-written document.
    if (ec.empty() && ac.empty() && ownText(actual) != ownText(expected))
        return path + ": \"" + ownText(actual) + "\", not \"" + ownText(expected) + "\"";
    // The elements both sides have are compared before the counts. A missing element in the middle
    // is thus reported at its place, as a wrong name there, instead of as a bare difference in
    // number.
    for (std::size_t i = 0; i < std::min(ac.size(), ec.size()); ++i)
        if (std::string d = difference(ac[i], ec[i], path, i); !d.empty()) return d;
    if (ac.size() != ec.size())
        return path + ": " + std::to_string(ac.size()) + " elements, not " + std::to_string(ec.size());
    return {};
}

// Lets a unique_ptr own a parsed document. The nodes belong to the document, so the pointers taken
// from it are good only while the Doc lives.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Blank nodes are dropped so that an indented document compares equal to one written without
// breaks. The huge option lifts the parser's limits on long texts, and no network access is
// allowed.
Doc parsed(const std::string& utf8) {
    return Doc(xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                             XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_HUGE));
}

// The answer against the golden document: "" when they agree, else where they first part.
std::string againstGolden(const std::wstring& answer, const std::string& golden) {
    const Doc a = parsed(ABWideToUtf8(answer)), e = parsed(golden);
    // The golden document is tested first, so a slip in the hand-written text is not blamed on the
    // reader.
    if (!e) return "the golden document does not parse";
    if (!a) return "the answer does not parse";
    return difference(xmlDocGetRootElement(a.get()), xmlDocGetRootElement(e.get()), "", 0);
}

// "" for equal texts, else the two around the first unit where they part.
std::string whereTheyPart(const std::wstring& actual, const std::wstring& expected) {
    if (actual == expected) return {};
    // The form of mismatch with two end iterators stops at the end of the shorter text. If one
    // text is the beginning of the other, the place found is the shorter one's length.
    const auto at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first - actual.begin());
    // Starts up to 40 characters before the difference: one at 100 shows characters 60 to 139 of
    // both. The start never lies past the end of either text, so substr does not throw.
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "at " + std::to_string(at) + ": \"" + ABWideToUtf8(actual.substr(from, 80)) + "\", not \"" +
           ABWideToUtf8(expected.substr(from, 80)) + "\"";
}

// Reads one base64 node back into doubles. Base64 keeps each bit of a value, so callers may
// compare the result with == and need no tolerance.
std::vector<double> decoded(XMLParser& parser, const wchar_t* path) {
    std::wstring text;
    EXPECT_TRUE(parser.QNode(path, text)) << ABWideToUtf8(path);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(Base64Decode(text, bytes));
    std::vector<double> values(bytes.size() / sizeof(double));
    // Copied bytewise, because a byte buffer may not simply be read as doubles.
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    // A length that is no multiple of eight would have lost its last bytes in the division above;
    // this check reports it.
    EXPECT_EQ(bytes.size() % sizeof(double), 0u);
    return values;
}

// The spectrum as the data file holds it, with the m/z values of the calibration in force.
TEST(XmlgateReader, AnswersASpectrumExactlyInBothForms) {
    // Without a companion file, with an external calibration and with a lock-mass table: each puts
    // another calibration in force and so gives other m/z values for the same amplitudes.
    for (const auto companion : {tofgen::Companion::None, tofgen::Companion::External, tofgen::Companion::LockMass}) {
        const TofRun run(companion);
        // The expectation is made from the same file by the data file classes directly, without
        // the server, so the test compares two ways to the same numbers.
        CALVAULT::CalDataFile file;
        ASSERT_TRUE(file.OpenRead(run.path()));
        std::vector<CALVAULT::RawSpectrumInfo> index;
        ASSERT_TRUE(file.QSpectraInfo(index));
        Spectrum expected(file, index[2]);
        // The m/z array is filled here; the comparisons with QMZArray below depend on it.
        ZovCmds::Assign(expected);

        Object object;
        ASSERT_EQ(object.open(run.path()), S_OK);
        BSTR xml = nullptr;
        ASSERT_EQ(object->QSpectrumBinary(2, &xml), S_OK);
        const std::wstring answer = take(xml);
        XMLParser parser;
        ASSERT_TRUE(parser.LoadXML(answer));
        ASSERT_TRUE(parser.StartNode(L"TOFData"));
        // Compared for exact equality: the amplitudes have gone from doubles to base64 and back
        // without rounding.
        EXPECT_EQ(decoded(parser, L"Spectra/BinDataBinary"), expected.QAmplCurve().vector());
        const std::vector<double> mz = decoded(parser, L"Spectra/BinMZBinary");
        ASSERT_EQ(mz.size(), 2000u);
        // Every m/z the square of the calibration polynomial, to the last bit.
        const CALVAULT::TofCalibrate cal = expected.QCurrentCalibration();
        std::vector<double> coefficients;
        cal.QPolyCoefficients(coefficients);
        // Bin numbers in the polynomial count from the spectrum's start bin, not from the first
        // point. This run starts at 0, but the sum keeps the formula right for any start.
        for (std::uint32_t i = 0; i < mz.size(); ++i) {
            const double root = numbrook::Equation::Polynomial(expected.QStartBin() + i, coefficients,
                                                                static_cast<unsigned>(cal.QPolyOrder()));
            // Exact equality holds only while both sides do the same operations in the same order.
            // A rearranged polynomial in the reader could differ in the last bit and fail here.
            ASSERT_EQ(mz[i], root * root) << i;
            ASSERT_EQ(mz[i], ZovCmds::BinToMZ(cal, expected.QStartBin() + i)) << i;
        }
        parser.EndNode();

        // Byte for byte the document with the base64 texts made in it, whatever the answer's way there.
        XMLBuilder builder;
        // The order of the nodes is part of the expected answer: the index record first, then
        // amplitudes, then m/z values, all inside Spectra.
        builder.StartNode(L"TOFData");
        builder.StartNode(L"Spectra");
        builder << expected.QSpectrumIndex();
        const auto bytes = [](const std::vector<double>& v) {
            // A view of the doubles' memory, eight bytes each, without a copy. The vectors belong
            // to the expected spectrum, which outlives the calls.
            return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * 8);
        };
        builder.WNodeBase64(L"BinDataBinary", bytes(expected.QAmplCurve().vector()));
        builder.WNodeBase64(L"BinMZBinary", bytes(expected.QMZArray()->vector()));
        builder.EndNode();
        builder.EndNode();
        // Stricter than the decoded comparison above: it also fixes element order, escaping and
        // white space, which a client that does not parse the XML may depend on.
        EXPECT_EQ(whereTheyPart(answer, builder.QXML()), "");

        ASSERT_EQ(object->QSpectrum(2, &xml), S_OK);
        ASSERT_TRUE(parser.LoadXML(take(xml)));
        ASSERT_TRUE(parser.StartNode(L"TOFData"));
        std::wstring text;
        ASSERT_TRUE(parser.QNode(L"Spectra/AmplPts", text));
        // The text form is held against the library's own conversion of the same arrays, so any
        // change of digits or separators on one side shows.
        EXPECT_EQ(text, CALVAULT::ToWStr(expected.QAmplCurve()));
        ASSERT_TRUE(parser.QNode(L"Spectra/MZ", text));
        EXPECT_EQ(text, CALVAULT::ToWStr(*expected.QMZArray()));
        std::wstring id;
        // QNode reads by path and leaves the parser where it stands, while QAttribute reads from
        // the current node. The parser therefore has to step down to the record first.
        ASSERT_TRUE(parser.StartNode(L"Spectra"));
        ASSERT_TRUE(parser.StartNode(L"RawSpec"));
        ASSERT_TRUE(parser.QAttribute(L"Id", id));
        EXPECT_EQ(id, L"2");
    }
}

// The golden run: 16 bins from bin 100 (m/z 50 to 1600), two tunes, three spectra.
struct GoldenRun : TofRun {
    // Three spectra of sixteen bins, 100 to 115: small enough for every value to be written out by
    // hand in the expected documents.
    explicit GoldenRun(tofgen::Companion companion) : TofRun(companion, 3, 16, 100) {}
};

// A tune as the answers write it: everything but the name, polarity, capillary entrance and the
// calibration is the same for both tunes of the golden run.
std::string goldenTune(int number, const std::string& calibration) {
    const std::string tune = R"(
<Tune>
  <Info>
    <Name>Tune #</Name>
    <Comment>Written by tofgen</Comment>
    <LastSave>11/14/2023 22:13:20</LastSave>
    <IonPolarity>POLARITY</IonPolarity>
    <StartBin>100</StartBin>
    <TotalBins>16</TotalBins>
    <SpecPerSec>1</SpecPerSec>
    <FuncType>0</FuncType>
  </Info>
  <Source>
    <SourceGroup>1 - ESI</SourceGroup>
    <CoronaNeedleVolt>0</CoronaNeedleVolt>
    <EndPlate>-500</EndPlate>
    <CapEnter>CAPENTER</CapEnter>
    <DryGasTemp>300</DryGasTemp>
    <ApciVapTemp>0</ApciVapTemp>
    <DryGasFlow>5</DryGasFlow>
    <NebGasPres>15</NebGasPres>
    <EndPlateHeater>Auto</EndPlateHeater>
    <AuxGasFlow>0</AuxGasFlow>
    <DiverterSource>Load</DiverterSource>
    <CalSample1On>False</CalSample1On>
    <CalSample2On>False</CalSample2On>
  </Source>
  <Control>
    <CapExit>120</CapExit>
    <IonExit3>2</IonExit3>
    <IonExit4>-20</IonExit4>
    <Skimmer>40</Skimmer>
    <IonGuideOff>5</IonGuideOff>
    <IonRFAmp>350</IonRFAmp>
    <GeneratorFreq>3</GeneratorFreq>
    <IonExit1A>10</IonExit1A>
    <IonExit1B>8</IonExit1B>
    <IonExit2>6</IonExit2>
    <PulseVolt3>900</PulseVolt3>
    <PulseVoltA>1000</PulseVoltA>
    <PulseVoltB>400</PulseVoltB>
    <FlightTube>7000</FlightTube>
    <IonReflector>1100</IonReflector>
    <PostAccel>0</PostAccel>
    <ElecMultVolt>1800</ElecMultVolt>
    <EnableRPS>0</EnableRPS>
    <ProtocolNum>0</ProtocolNum>
    <EnableEnhance>0</EnableEnhance>
    <DeadTime>2.5</DeadTime>
    <Offset>0</Offset>
    <DataDensity>1</DataDensity>
    <PulsesPerSpectrum>10000</PulsesPerSpectrum>
    <TriggerPos>0</TriggerPos>
    <TriggerDelay>0.5</TriggerDelay>
    <Delay>50 150 250 350 450 550 650 750 850 950 1050 1150 1250 1350 1450 1550</Delay>
    <ManTrapEnhance>0</ManTrapEnhance>
    <MinSToNRatio>3</MinSToNRatio>
    <NoiseCeiling>0</NoiseCeiling>
    <LowMZSToN>0</LowMZSToN>
    <HiMZSToN>0</HiMZSToN>
    <PolyOrder>2</PolyOrder>
    <LowMZ>50</LowMZ>
    <HighMZ>1600</HighMZ>
    <AutoPulseFreq>1</AutoPulseFreq>
    <TrapEnhanceValue>0</TrapEnhanceValue>
    <TrapEnhanceRange>0</TrapEnhanceRange>
  </Control>
  <Syringe>
    <Name>Syringe 1</Name>
    <Diameter>4.61</Diameter>
    <FlowRate>10</FlowRate>
    <SyringeModel>1 ml</SyringeModel>
  </Syringe>
  CALIBRATION
</Tune>)";
    std::string text = tune;
    // Replaces the first occurrence of a mark, so a mark must not appear earlier in the text. The
    // marks are in capitals to keep them apart from element names such as IonPolarity and
    // CapEnter. A mark that is not found makes replace throw.
    const auto put = [&text](const std::string& mark, const std::string& value) {
        text.replace(text.find(mark), mark.size(), value);
    };
    // Tune ids count from 0 but the names from 1, so tune 0 is called "Tune 1".
    put("#", std::to_string(number + 1));
    // Even tunes are written with polarity 1 and odd ones with 0, as the golden index shows for
    // the spectra recorded with them.
    put("POLARITY", number % 2 == 0 ? "1" : "0");
    put("CAPENTER", number == 0 ? "-4500" : "-4400");
    // Filled in last, so the inserted calibration is not searched for the other marks.
    put("CALIBRATION", calibration);
    return text;
}

// The calibrant masses at their bins under a calibration, and its coefficients (six digits).
std::string goldenCalibration(const std::vector<std::string>& bins, const std::string& coefficients) {
    // Pairs with the bins by position, so at most five bins may be given. Check for the first
    // point of tune 0: -178.794 + 1.56595 * 101.76 + 0.00292702 * 101.76^2 is about 10.867, whose
    // square is 118.08, the mass 118.086 within the rounding of the coefficients.
    const char* masses[] = {"118.086", "322.048", "622.029", "922.01", "1521.97"};
    std::string text = "<Calibration>";
    for (std::size_t i = 0; i < bins.size(); ++i)
        text += "<CalPoints CalPointName=\"Zozoduz " + std::to_string(i + 1) + "\"><CalPoint>" + masses[i] + " " +
                bins[i] + "</CalPoint></CalPoints>";
    return text + "</Calibration><PolyCoefficient>" + coefficients + "</PolyCoefficient>";
}

// Each tune's own calibration (tune 0 is the less curved), and tune 0's with its constant term
// moved by 0.001, the external calibration of the golden run for every tune.
const std::string kOwnCalibration[] = {
    goldenCalibration({"101.76", "105.02", "108.214", "110.672", "114.559"}, "-178.794 1.56595 0.00292702"),
    goldenCalibration({"101.768", "105.037", "108.233", "110.688", "114.561"}, "-170.379 1.40863 0.00365877"),
};
// Moving the constant term by 0.001 shifts each bin by only about 0.0005, as the polynomial rises
// by some 2.2 a bin. In six digits just the last of the five bins shows it: 114.558 instead of
// 114.559.
const std::string kExternalCalibration =
    goldenCalibration({"101.76", "105.02", "108.214", "110.672", "114.558"}, "-178.793 1.56595 0.00292702");

// Takes the two tunes as finished XML, so a test can put the same expected tune into this document
// and into the answer of QTune and hold both to it.
std::string goldenMethods(const std::string& tune0, const std::string& tune1) {
    return R"(
<TOFData>
  <Methods>
    <MethodPair Id="0">
      <Method>
        <Name>tofgen method</Name>
        <Desc>One period of 2 tunes in turn</Desc>
        <RTEvalMethod>
          <ICEval/>
          <Calibration><Mode>Default</Mode><Masses/></Calibration>
        </RTEvalMethod>
        <Tunes>
          <TunePair Id="0">)" + tune0 + R"(</TunePair>
          <TunePair Id="1">)" + tune1 + R"(</TunePair>
        </Tunes>
        <TimePeriods>
          <TimePeriodPair Id="0">
            <TimePeriod CompressMethod="_8ByteBin" Save="True" Loops="2">
              <TuneIds>0 1</TuneIds>
              <NumSpectra>1 1</NumSpectra>
            </TimePeriod>
          </TimePeriodPair>
        </TimePeriods>
      </Method>
    </MethodPair>
  </Methods>
</TOFData>)";
}

// A tune and the methods answer with the calibration in force: each tune's own (refitted from its
// points), the external one for every tune, or with a lock-mass table the stored tunes.
TEST(XmlgateReader, AnswersTunesAndMethodsFieldByField) {
    struct Case {
        tofgen::Companion companion;
        std::string tune0, tune1;
    };
    // The external case expects one calibration for both tunes. If the reader applied it to the
    // first tune only, or kept a tune's own, the second tune's points and coefficients would
    // differ.
    const Case cases[] = {
        {tofgen::Companion::None, kOwnCalibration[0], kOwnCalibration[1]},
        {tofgen::Companion::External, kExternalCalibration, kExternalCalibration},
        {tofgen::Companion::LockMass, kOwnCalibration[0], kOwnCalibration[1]},
    };
    for (const Case& c : cases) {
        const GoldenRun run(c.companion);
        Object object;
        ASSERT_EQ(object.open(run.path()), S_OK);
        // The companion as a number, only to tell the rounds apart in a failure message.
        const int which = static_cast<int>(c.companion);
        BSTR xml = nullptr;
        // Tune 1 is asked before tune 0, so an answer that ignored the number and gave the first
        // tune would be noticed.
        ASSERT_EQ(object->QTune(1, &xml), S_OK) << which;
        EXPECT_EQ(againstGolden(take(xml), "<TOFData>" + goldenTune(1, c.tune1) + "</TOFData>"), "") << which;
        EXPECT_EQ(object.lastError(), L"");
        ASSERT_EQ(object->QTune(0, &xml), S_OK) << which;
        EXPECT_EQ(againstGolden(take(xml), "<TOFData>" + goldenTune(0, c.tune0) + "</TOFData>"), "") << which;
        // Asked after both single tunes on the same reader, so it also shows that those answers
        // have not altered what the file holds for the next one.
        ASSERT_EQ(object->QMethod(&xml), S_OK) << which;
        EXPECT_EQ(againstGolden(take(xml), goldenMethods(goldenTune(0, c.tune0), goldenTune(1, c.tune1))), "")
            << which;
        // QMethod ends with the empty text too, as QTune does, since both go through the
        // calibrated tunes.
        EXPECT_EQ(object.lastError(), L"");
    }
}

// The descriptor, the index and one spectrum as text: every amplitude of the file and the m/z of
// every bin, P(bin)^2 under the tune's refitted calibration, in 17 significant digits.
TEST(XmlgateReader, AnswersTheIndexAndATextSpectrumFieldByField) {
    const GoldenRun run(tofgen::Companion::None);
    Object object;
    ASSERT_EQ(object.open(run.path()), S_OK);
    BSTR xml = nullptr;
    ASSERT_EQ(object->QDataDescriptor(&xml), S_OK);
    EXPECT_EQ(againstGolden(take(xml), R"(
<TOFData>
  <Info>
    <FileVersion>5</FileVersion>
    <Time>11/14/2023 22:13:20</Time>
    <User>tofgen</User>
    <Desc>Synthetic TOF run, seed 1</Desc>
    <TuneIds>0 1</TuneIds>
    <SpecIds>0 1 2</SpecIds>
  </Info>
</TOFData>)"),
              "");
    // The index gives the records without their points. Polarity follows the tune: spectra 0 and 2
    // have the 1 of tune 0, spectrum 1 the 0 of tune 1.
    ASSERT_EQ(object->QSpectrumIndexArray(&xml), S_OK);
    EXPECT_EQ(againstGolden(take(xml), R"(
<TOFData>
  <Spectra>
    <RawSpec Id="0" TimeStamp="0" TIC="2562" TuneId="0" TotalSums="10000" Polarity="1" AcqRate="1"
             CompressMethod="_8ByteBin"/>
    <RawSpec Id="1" TimeStamp="500" TIC="5610" TuneId="1" TotalSums="10000" Polarity="0" AcqRate="1"
             CompressMethod="_8ByteBin"/>
    <RawSpec Id="2" TimeStamp="1000" TIC="13207" TuneId="0" TotalSums="10000" Polarity="1" AcqRate="1"
             CompressMethod="_8ByteBin"/>
  </Spectra>
</TOFData>)"),
              "");
    // The sixteen amplitudes below add up to 5610, the TIC of the same record. The m/z values end
    // in digits such as 50.000000000000007 because they are computed from the refitted polynomial
    // and printed in full, not rounded to the nominal 50.
    ASSERT_EQ(object->QSpectrum(1, &xml), S_OK);
    EXPECT_EQ(againstGolden(take(xml), R"(
<TOFData>
  <Spectra>
    <RawSpec Id="1" TimeStamp="500" TIC="5610" TuneId="1" TotalSums="10000" Polarity="0" AcqRate="1"
             CompressMethod="_8ByteBin"/>
    <AmplPts>2 3 3 2 4 4 945 67 2429 1271 833 39 0 3 3 2</AmplPts>
    <MZ>50.000000000000007 84.918200234522871 129.19650562044751 182.92937200520041 246.21157651459922 319.13821755285835 401.80471480257836 494.3068092247604 596.74056305879344 709.20235982245538 831.78890431192849 964.59722260177421 1107.7246620449559 1261.2688912728245 1425.327900195125 1599.9999999999977</MZ>
  </Spectra>
</TOFData>)"),
              "");
}

// Memory running out at each allocation in turn: every operation answers exactly what it answers
// with memory to spare, or fails with a text; nothing escapes. A tune whose refit fails is refused
// under its number instead of going out uncalibrated.
TEST(XmlgateReader, AFailedRefitFailsTheAnswerNamingTheTune) {
    struct Case {
        const char* name;
        bool opened;  // the file opened before memory runs out
        std::function<HRESULT(Object&, BSTR*)> call;
        std::vector<std::wstring> refits;  // the refit failures the operation must report
    };
    // The tunes' own calibration and the external one, both refitted. (With a lock-mass table a
    // scan whose entry cannot be had keeps its stored calibration, as when the table lacks it.)
    for (const auto companion : {tofgen::Companion::None, tofgen::Companion::External}) {
        const TofRun run(companion);
        const std::wstring path = run.path();
        const std::u16string units(path.begin(), path.end());
        // Made before the walk starts, so that its own allocation is not among those that fail,
        // and shared by all rounds of OpenRead.
        const std::unique_ptr<OLECHAR, decltype(&SysFreeString)> name(
            SysAllocStringLen(units.data(), static_cast<UINT>(units.size())), &SysFreeString);
        const Case cases[] = {
            {"OpenRead", false, [&](Object& o, BSTR*) { return o->OpenRead(name.get()); }, {}},
            {"QTune", true, [](Object& o, BSTR* x) { return o->QTune(1, x); }, {L"Unable to calibrate tune 1"}},
            {"QMethod", true, [](Object& o, BSTR* x) { return o->QMethod(x); },
             {L"Unable to calibrate tune 0", L"Unable to calibrate tune 1"}},
            {"QDataDescriptor", true, [](Object& o, BSTR* x) { return o->QDataDescriptor(x); }, {}},
            {"QSpectrumIndexArray", true, [](Object& o, BSTR* x) { return o->QSpectrumIndexArray(x); }, {}},
            {"QSpectrum", true, [](Object& o, BSTR* x) { return o->QSpectrum(1, x); }, {}},
            {"QSpectrumBinary", true, [](Object& o, BSTR* x) { return o->QSpectrumBinary(1, x); }, {}},
        };
        for (const Case& c : cases) {
            // The answer with memory to spare, taken from an object of its own that is gone before
            // the walk begins.
            std::wstring expected;
            {
                Object object;
                if (c.opened) {
                    ASSERT_EQ(object.open(run.path()), S_OK);
                }
                BSTR xml = nullptr;
                ASSERT_EQ(c.call(object, &xml), S_OK) << c.name;
                expected = xml ? take(xml) : L"";
            }
            std::vector<std::wstring> refits;
            std::size_t walked = 0;
            // Each round lets a later allocation fail, until a round ends in which none did. If
            // the call makes three, rounds 0 to 2 each lose one, round 3 runs through and walked
            // ends at 4.
            for (bool failed = true; failed; ++walked) {
                // A new object for each round, so what a failed round left behind cannot help or
                // harm the next.
                Object object;
                if (c.opened) {
                    // Opened outside the failing stretch: here only the query itself is to run
                    // short of memory.
                    ASSERT_EQ(object.open(run.path()), S_OK);
                }
                BSTR xml = nullptr;
                HRESULT hr = S_OK;
                {
                    // Kept to the smallest scope, since reading the last error and building
                    // messages below allocate as well and must succeed.
                    const kestrum_test::AllocationFailure failure(walked);
                    hr = c.call(object, &xml);
                    // Asked while the guard still exists; it decides whether another round
                    // follows.
                    failed = failure.failed();
                }
                // A lost allocation need not fail the call, but a success must then be the full
                // answer. A document that is quietly shorter or uncalibrated fails here.
                if (hr == S_OK) {
                    EXPECT_EQ(whereTheyPart(xml ? take(xml) : L"", expected), "")
                        << c.name << ", allocation " << walked << " failing";
                    continue;
                }
                EXPECT_EQ(hr, E_FAIL) << c.name << ", allocation " << walked << " failing";
                EXPECT_EQ(xml, nullptr) << c.name;
                const std::wstring error = object.lastError();
                EXPECT_FALSE(error.empty()) << c.name << ", allocation " << walked << " failing";
                // Noted now and checked after the walk, because which allocation hits a refit is
                // not known beforehand.
                if (error.starts_with(L"Unable to calibrate")) refits.push_back(error);
            }
            // Holds only if at least one round had a failing allocation; otherwise the walk would
            // have tested nothing.
            EXPECT_GT(walked, 1u) << c.name;
            // Each tune's refit must have failed at least once under its own number. For QMethod
            // that means both tunes, so a failure of the second may not be passed over or reported
            // as the first.
            for (const std::wstring& refit : c.refits)
                EXPECT_NE(std::find(refits.begin(), refits.end(), refit), refits.end())
                    << c.name << ": " << ABWideToUtf8(refit);
        }
    }
}

// The empty spectrum: its text form holds no points, its binary form is refused.
TEST(XmlgateReader, ASpectrumWithoutPointsHasOnlyATextForm) {
    kestrum_test::TempDir dir;
    const std::wstring path = ABUtf8ToWide(dir.file("empty.TOFdata2"));
    {
        CALVAULT::Tune tune;
        // No bins and, below, no amplitudes: the two agree, so the file is sound and the refusal
        // comes from the lack of points alone.
        tune.Info.TotalBins = 0;
        CALVAULT::Method method;
        method.InsertTune(0, tune);
        CALVAULT::DataFileIntf file;
        ASSERT_TRUE(file.OpenWrite(path));
        ASSERT_TRUE(file.WMethod(method));
        CALVAULT::RawSpectrumInfo info;
        ASSERT_TRUE(file.WSpectrum(info, CURVE_AMPLArray {}));
        ASSERT_TRUE(file.Close());
    }
    Object object;
    ASSERT_EQ(object.open(path), S_OK);
    BSTR xml = nullptr;
    EXPECT_EQ(object->QSpectrumBinary(0, &xml), E_FAIL);
    // The refusal of the binary form arrives as an unknown exception, so this general text is what
    // a client sees for an empty spectrum.
    EXPECT_EQ(object.lastError(), L"Unknown exception in CommonDFReader::BuildSpectrumXML");
    // Asked on the same reader after the refusal: the failure must not keep the text form from
    // answering.
    ASSERT_EQ(object->QSpectrum(0, &xml), S_OK);
    XMLParser parser;
    ASSERT_TRUE(parser.LoadXML(take(xml)));
    // Starts with something other than the expected value, so the empty text below can only have
    // come from the node.
    std::wstring text = L"x";
    ASSERT_TRUE(parser.StartNode(L"TOFData"));
    ASSERT_TRUE(parser.QNode(L"Spectra/AmplPts", text));
    EXPECT_EQ(text, L"");
}

// One answer: its result, its document (null as "") and, for a failure, its last-error text (a
// success leaves the text of the failure before).
struct Answer {
    HRESULT hr = S_OK;
    std::wstring xml;
    std::wstring error;
    bool operator==(const Answer&) const = default;
};

// Puts one question into a comparable form. The output string is consumed here, so callers have
// nothing to free.
Answer answerOf(Object& object, int scan, bool binary) {
    BSTR xml = nullptr;
    Answer a;
    a.hr = binary ? object->QSpectrumBinary(scan, &xml) : object->QSpectrum(scan, &xml);
    a.xml = xml ? take(xml) : L"";
    // Read only after a failure. After a success the text may still be that of an older failure,
    // which a long-used reader has and a fresh one has not, and the comparison would fail for no
    // reason.
    if (a.hr != S_OK) a.error = object.lastError();
    return a;
}

struct ScanStep {
    int scan;
    bool binary;
    HRESULT hr;  // what a fresh reader answers, so that each step is the case it is meant to be
};

// Each step answered by `reader` is byte for byte the answer of a reader opened for it alone.
template <class Steps>
void answersAsFresh(Object& reader, const std::wstring& path, const Steps& steps, const char* name) {
    // Takes arrays as well as vectors, as std::size serves both. A failed assertion leaves only
    // this function; the test that called it goes on.
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        const ScanStep& s = steps[k];
        Answer fresh;
        {
            // The fresh reader lives in a scope of its own and is gone before the kept one is
            // asked, so nothing of it can take part in that answer.
            Object object;
            ASSERT_EQ(object.open(path), S_OK);
            fresh = answerOf(object, s.scan, s.binary);
        }
        // First checks the table itself: a step meant to fail must fail on a fresh reader too.
        // Without this, two readers that are wrong in the same way would count as agreement.
        ASSERT_EQ(fresh.hr, s.hr) << name << " " << k << ": " << ABWideToUtf8(fresh.error);
        // Asked on the reader that went through all the steps before this one; its result,
        // document and error text are then compared one by one to show which of them went astray.
        const Answer answer = answerOf(reader, s.scan, s.binary);
        EXPECT_EQ(answer.hr, fresh.hr) << name << " " << k;
        EXPECT_EQ(whereTheyPart(answer.xml, fresh.xml), "") << name << " " << k;
        EXPECT_EQ(answer.error, fresh.error) << name << " " << k;
    }
}

// A reader keeps the scan it answered last and loads the next one over it: each answer of a
// sequence (long, short, missing, unreadable, refused, empty, zero-filled, long again) is byte
// for byte the answer of a reader that answers only it. A failed load never answers the scan
// before it.
TEST(XmlgateReader, ScanAfterScanEachAnswersAsFromAFreshReader) {
    kestrum_test::TempDir dir;
    const std::wstring path = ABUtf8ToWide(dir.file("mixed.TOFdata2"));
    {
        CALVAULT::Method method;
        const auto tune = [&](std::uint32_t id, std::int32_t start, std::int32_t bins, std::vector<double> c) {
            CALVAULT::Tune t;
            t.Info.StartBin = start;
            t.Info.TotalBins = bins;
            // The order is one less than the number of coefficients. It must be taken before the
            // next line moves the list away.
            t.Control.PolyOrder = static_cast<std::int32_t>(c.size()) - 1;
            t.PolyCoefficients = std::move(c);
            method.InsertTune(id, t);
        };
        // Bins 1000 to 3999: the polynomial gives 0.5 + 0.01 * 1000 = 10.5 for the first, which is
        // m/z 110.25, and 40.49 for the last, about 1639.44.
        tune(0, 1000, 3000, {0.5, 0.01});
        // Differs from tune 0 in start bin, length and order. Values left over from the long scan
        // would stand out at once: bin 200 gives 0.25 + 4 + 0.04 = 4.29, an m/z of about 18.4.
        tune(1, 200, 5, {0.25, 0.02, 1e-6});
        tune(2, 1000, -1, {0.5, 0.01});
        tune(3, 0, 0, {0.5, 0.01});
        tune(4, 500, 4000, {0.5, 0.01});
        CALVAULT::DataFileIntf file;
        ASSERT_TRUE(file.OpenWrite(path));
        ASSERT_TRUE(file.WMethod(method));
        // Amplitudes run from base to base + 96 and start over. With another base for each scan, a
        // value left from an earlier one can be told from the right one.
        const auto scan = [&](std::uint32_t tuneId, std::size_t points, double base) {
            CALVAULT::RawSpectrumInfo info;
            info.WTuneNum(tuneId);
            CURVE_AMPLArray amplitudes;
            for (std::size_t i = 0; i < points; ++i) amplitudes.Add(base + static_cast<double>(i % 97));
            ASSERT_TRUE(file.WSpectrum(info, amplitudes));
        };
        scan(0, 3000, 7);   // 0: long
        scan(1, 8, 300);    // 1: short, its eight points cut to five bins
        scan(9, 3000, 11);  // 2: a tune the file lacks: the read fails after the points are read
        scan(2, 8, 5);      // 3: a bin count refused
        scan(3, 0, 0);      // 4: no points
        scan(4, 10, 900);   // 5: ten points, zero-filled to 4000 bins
        ASSERT_TRUE(file.Close());
    }
    // Long and short scans follow each other in both forms, and after each failure or run of
    // failures comes a scan that must succeed. The file has scans 0 to 5, so 6 and -1 are the
    // missing ones. Scan 5 after scan 0 needs a larger array than the kept one.
    const ScanStep steps[] = {
        {0, true, S_OK},  {1, true, S_OK},    {0, false, S_OK}, {6, true, E_FAIL}, {0, true, S_OK},
        {2, true, E_FAIL}, {2, false, E_FAIL}, {0, false, S_OK}, {3, true, E_FAIL}, {1, false, S_OK},
        {3, false, E_FAIL}, {4, true, E_FAIL}, {4, false, S_OK}, {0, true, S_OK},  {5, true, S_OK},
        {5, false, S_OK}, {1, true, S_OK},    {0, true, S_OK},  {-1, false, E_FAIL}, {0, false, S_OK},
    };
    Object kept;
    ASSERT_EQ(kept.open(path), S_OK);
    answersAsFresh(kept, path, steps, "mixed");
    // Closed and opened again, the reader answers as fresh too.
    ASSERT_EQ(kept->Close(), S_OK);
    ASSERT_EQ(kept.open(path), S_OK);
    answersAsFresh(kept, path, std::vector<ScanStep> {{1, true, S_OK}, {0, true, S_OK}}, "reopened");

    // Each calibration mode, the two tunes' scans in turn.
    for (const auto companion : {tofgen::Companion::None, tofgen::Companion::External, tofgen::Companion::LockMass}) {
        // Four spectra, so each tune has two. The steps go from one tune to the other and back,
        // with the missing scan 7 in between, and a calibration kept from the scan before would
        // give wrong m/z values.
        const TofRun run(companion, 4);
        Object reader;
        ASSERT_EQ(reader.open(run.path()), S_OK);
        answersAsFresh(reader, run.path(),
                       std::vector<ScanStep> {{2, true, S_OK}, {1, false, S_OK}, {0, true, S_OK}, {7, true, E_FAIL},
                                              {3, true, S_OK}, {1, true, S_OK}},
                       std::to_string(static_cast<int>(companion)).c_str());
    }

    // Memory running out at each allocation of an answer in turn (binary and text forms taking
    // turns): the answers after it are whole.
    std::size_t walked = 0;
    for (bool failed = true; failed; ++walked) {
        // Puts the long scan back as the kept one before each round, so the failure always strikes
        // while the short scan is being loaded over 3000 old values.
        ASSERT_EQ(answerOf(kept, 0, true).hr, S_OK);
        BSTR xml = nullptr;
        {
            const kestrum_test::AllocationFailure failure(walked);
            if (walked % 2 == 0)
                kept->QSpectrumBinary(1, &xml);
            else
                kept->QSpectrum(1, &xml);
            failed = failure.failed();
        }
        // The call may have succeeded in spite of the failure or left the pointer null; its answer
        // is not looked at here, only what the reader does next.
        SysFreeString(xml);
        // First the scan that needs the largest arrays, then the one that needs the smallest, both
        // compared with fresh readers. A half-resized or half-filled scan from the failed round
        // would show in one of them.
        answersAsFresh(kept, path, std::vector<ScanStep> {{5, true, S_OK}, {1, false, S_OK}},
                       ("allocation " + std::to_string(walked)).c_str());
    }
    EXPECT_GT(walked, 1u);
}

TEST(XmlgateExports, ServeOneFileForTheProcessApartFromEveryObject) {
    // Three spectra here and five in the other run, so the list of ids in an answer tells which
    // file it came from.
    const TofRun first;
    const TofRun second(tofgen::Companion::None, 5);
    ASSERT_EQ(CLI_OpenRead(ABUtf8ToWide(first.options.out).c_str()), S_OK);
    Object object;
    ASSERT_EQ(object.open(second.path()), S_OK);
    BSTR xml = nullptr;
    // Asked after the object has opened its file: had the two shared a reader, this answer would
    // list five ids.
    ASSERT_EQ(CLI_QDataDescriptor(&xml), S_OK);
    EXPECT_NE(take(xml).find(L"<SpecIds>0 1 2</SpecIds>"), std::wstring::npos);
    ASSERT_EQ(object->QDataDescriptor(&xml), S_OK);
    EXPECT_NE(take(xml).find(L"<SpecIds>0 1 2 3 4</SpecIds>"), std::wstring::npos);
    // The remaining exports are tried for a non-empty answer only; what the documents hold is
    // checked through the COM class, which calls the same reader methods.
    for (const auto& call : std::vector<std::function<HRESULT(BSTR*)>> {
             [](BSTR* x) { return CLI_QMethod(x); }, [](BSTR* x) { return CLI_QTune(0, x); },
             [](BSTR* x) { return CLI_QSpectrumIndexArray(x); }, [](BSTR* x) { return CLI_QSpectrum(1, x); },
             [](BSTR* x) { return CLI_QSpectrumBinary(1, x); }}) {
        ASSERT_EQ(call(&xml), S_OK) << ABWideToUtf8(cliLastError());
        EXPECT_GT(SysStringLen(xml), 0u);
        SysFreeString(xml);
    }
    EXPECT_EQ(CLI_QDataDescriptor(nullptr), E_POINTER);
    EXPECT_EQ(CLI_Close(), S_OK);
    // The null path is turned into an empty one on the way in, so the call fails like any other
    // open that finds no file, and does not crash.
    EXPECT_EQ(CLI_OpenRead(nullptr), E_FAIL);  // an empty path
}

// The exports share one reader: callers on two threads take turns, each answer whole.
TEST(XmlgateExports, TwoThreadsShareTheReaderInTurn) {
    const TofRun run(tofgen::Companion::None, 4);
    ASSERT_EQ(CLI_OpenRead(run.path().c_str()), S_OK);
    // Taken before the threads start, when nothing else uses the reader.
    BSTR reference = nullptr;
    ASSERT_EQ(CLI_QSpectrumBinary(3, &reference), S_OK);
    const std::wstring expected = take(reference);
    // The threads only count; the check is made on the main thread after both have ended.
    std::atomic<int> mismatches {0};
    const auto work = [&](int spectrum) {
        for (int i = 0; i < 10; ++i) {
            BSTR xml = nullptr;
            if (CLI_QSpectrumBinary(spectrum, &xml) != S_OK) ++mismatches;
            const std::wstring answer = take(xml);
            // Only spectrum 3 is compared. The calls for spectrum 1 make the shared reader load
            // another scan in between, so an answer built without the lock could mix the two.
            if (spectrum == 3 && answer != expected) ++mismatches;
        }
    };
    std::thread a(work, 3), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(CLI_Close(), S_OK);
}

TEST(XmlgateCom, AnswersItsInterfacesAndCountsItsObjects) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The module can be unloaded although its class is registered and the exports' reader exists:
    // start-up gave up the factory's lock, and that reader is no COM object.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    {
        Object object;
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
        void* p = nullptr;
        for (const IID& iid : {IID_IUnknown, IID_IDispatch, IID_IABDFReader}) {
            ASSERT_EQ(object->QueryInterface(iid, &p), S_OK);
            // Each successful query added a reference. Without this release the count would not
            // reach zero and the module would still report itself in use further down.
            static_cast<IUnknown*>(p)->Release();
        }
        // An object is not its own factory, so an interface of the module that the object does not
        // have is refused.
        EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);

        // Through IDispatch: the member's id by name, then the call.
        DISPID id = 0;
        // Written in small letters on purpose: names are matched without regard to case, as
        // late-bound clients expect.
        std::u16string name = u"qlasterror";
        LPOLESTR names[] = {name.data()};
        ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, 9);
        // QLastError takes no arguments by this route. The string comes back in the result
        // variant, where a direct call would use the output pointer.
        DISPPARAMS none {nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        ASSERT_EQ(object->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
        ASSERT_EQ(result.vt, VT_BSTR);
        EXPECT_EQ(bstrView(result.bstrVal), u"No Error");
        // The variant owns the returned string, so clearing it is what frees the answer.
        VariantClear(&result);
        UINT count = 0;
        EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        ITypeInfo* info = nullptr;
        // There is one type description, at index 0, so index 1 is out of range.
        EXPECT_EQ(object->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    }
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // Aggregated: the object's identity is its inner IUnknown.
    IUnknown* inner = nullptr;
    struct Outer final : IUnknown {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    } outer;
    // An aggregated object may be created only for IID_IUnknown; the outer object needs that inner
    // pointer to control it.
    ASSERT_EQ(CoCreateInstance(CLSID_ABDFReader, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              S_OK);
    void* reader = nullptr;
    // Must go through the inner pointer, since the outer object's own query refuses everything.
    ASSERT_EQ(inner->QueryInterface(IID_IABDFReader, &reader), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(static_cast<IABDFReader*>(reader)->QLastError(&text), S_OK);
    EXPECT_EQ(take(text), L"No Error");
    // The reader pointer was counted on the outer object, by the rules of aggregation, so it needs
    // no release here. The inner count is still the one from creation and drops to 0.
    EXPECT_EQ(inner->Release(), 0u);
    CoUninitialize();
}

// A client without our headers calls by slot: the interface's table holds IUnknown (0-2),
// IDispatch (3-6) and the reader's nine methods (7-15) in their order, each taking the object
// first. Every slot answers what the named method answers on an object of its own.
TEST(XmlgateCom, EveryReaderMethodAnswersThroughItsRawSlot) {
    const TofRun run;
    // Two objects of the class on the same file, so calls by slot cannot change the last-error
    // text that the calls by name are compared with.
    Object bySlot, byName;
    IABDFReader* self = bySlot.reader.get();
    // The first word of the object is the pointer to its function table. The entries are taken
    // from there directly, without the compiler's knowledge of the interface.
    void* const* table = *reinterpret_cast<void* const* const*>(self);
    // The function type cannot be deduced from the slot number, so each use names it in full. A
    // type that does not match the slot would compile all the same and fail only at run time.
    const auto slot = [table]<class Function>(int n) { return reinterpret_cast<Function>(table[n]); };
    using Plain = HRESULT (*)(IABDFReader*);
    using Name = HRESULT (*)(IABDFReader*, BSTR);
    using Answer = HRESULT (*)(IABDFReader*, BSTR*);
    using Numbered = HRESULT (*)(IABDFReader*, int, BSTR*);
    using Query = HRESULT (*)(IABDFReader*, REFIID, void**);
    using Count = ULONG (*)(IABDFReader*);
    using TypeInfoCount = HRESULT (*)(IABDFReader*, UINT*);

    void* found = nullptr;
    ASSERT_EQ(slot.operator()<Query>(0)(self, IID_IABDFReader, &found), S_OK);
    EXPECT_EQ(found, self);
    EXPECT_EQ(slot.operator()<Count>(1)(self), 3u);  // the test's, the query's and this one
    // The two releases undo the query and the extra AddRef, which leaves the reference the test
    // object itself will release.
    EXPECT_EQ(slot.operator()<Count>(2)(self), 2u);
    EXPECT_EQ(slot.operator()<Count>(2)(self), 1u);
    UINT count = 0;
    EXPECT_EQ(slot.operator()<TypeInfoCount>(3)(self, &count), S_OK);
    EXPECT_EQ(count, 1u);

    const std::wstring path = run.path();
    const std::u16string units(path.begin(), path.end());
    BSTR name = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    // A reader method's slot is its dispatch id plus 6: OpenRead has id 1 and slot 7, QLastError
    // id 9 and slot 15.
    EXPECT_EQ(slot.operator()<Name>(7)(self, name), S_OK);
    EXPECT_EQ(byName->OpenRead(name), S_OK);
    SysFreeString(name);

    // Each answer (or failure) by slot against the same question by name.
    const auto same = [&](const char* what, HRESULT hrSlot, BSTR answerSlot, HRESULT hrName, BSTR answerName) {
        EXPECT_EQ(hrSlot, hrName) << what;
        // A null answer gets a text of its own, so that it is not mistaken for an empty string on
        // the other side.
        const std::wstring a = answerSlot ? take(answerSlot) : L"<none>";
        const std::wstring b = answerName ? take(answerName) : L"<none>";
        EXPECT_EQ(a, b) << what;
        // Compared after every pair of calls, so a slot that reached the wrong method shows by its
        // error text even when both calls fail.
        EXPECT_EQ(bySlot.lastError(), byName.lastError()) << what;
    };
    struct OneAnswer {
        const char* what;
        int slot;
        std::function<HRESULT(BSTR*)> byName;
    };
    const OneAnswer answers[] = {
        {"QDataDescriptor", 9, [&](BSTR* x) { return byName->QDataDescriptor(x); }},
        {"QMethod", 10, [&](BSTR* x) { return byName->QMethod(x); }},
        {"QSpectrumIndexArray", 11, [&](BSTR* x) { return byName->QSpectrumIndexArray(x); }},
        {"QLastError", 15, [&](BSTR* x) { return byName->QLastError(x); }},
    };
    for (const OneAnswer& a : answers) {
        BSTR x = nullptr, y = nullptr;
        const HRESULT hr = slot.operator()<Answer>(a.slot)(self, &x);
        const HRESULT named = a.byName(&y);
        same(a.what, hr, x, named, y);
        // Agreement alone is not enough, as both ways could fail alike; these four have to
        // succeed.
        EXPECT_EQ(hr, S_OK) << a.what;
    }
    struct NumberedAnswer {
        const char* what;
        int slot;
        int number;
        std::function<HRESULT(int, BSTR*)> byName;
        HRESULT expected;
    };
    // The run has spectra 0 to 2 and tunes 0 and 1. The last two entries ask for numbers beyond
    // these, so the failing path is taken through the table as well.
    const NumberedAnswer numbered[] = {
        {"QSpectrum", 12, 1, [&](int n, BSTR* x) { return byName->QSpectrum(n, x); }, S_OK},
        {"QSpectrumBinary", 13, 2, [&](int n, BSTR* x) { return byName->QSpectrumBinary(n, x); }, S_OK},
        {"QTune", 14, 1, [&](int n, BSTR* x) { return byName->QTune(n, x); }, S_OK},
        {"QSpectrum of a spectrum the file lacks", 12, 7, [&](int n, BSTR* x) { return byName->QSpectrum(n, x); },
         E_FAIL},
        {"QTune of a tune the file lacks", 14, 5, [&](int n, BSTR* x) { return byName->QTune(n, x); }, E_FAIL},
    };
    for (const NumberedAnswer& a : numbered) {
        BSTR x = nullptr, y = nullptr;
        const HRESULT hr = slot.operator()<Numbered>(a.slot)(self, a.number, &x);
        const HRESULT named = a.byName(a.number, &y);
        same(a.what, hr, x, named, y);
        EXPECT_EQ(hr, a.expected) << a.what;
    }
    EXPECT_EQ(slot.operator()<Plain>(8)(self), S_OK);
    BSTR x = nullptr;
    // Proves that slot 8 was really Close: the same question was answered before it and now fails.
    EXPECT_EQ(slot.operator()<Answer>(9)(self, &x), E_FAIL);  // closed
    EXPECT_EQ(slot.operator()<Answer>(15)(self, nullptr), E_POINTER);
}

TEST(XmlgateCom, RegistersAndUnregistersWithItsProgIds) {
    kestrum_test::TempDir dir;
    // The registry is a file in the test's own directory for the length of this test, so the
    // registration leaves nothing behind. The variable has to be set before the first registry
    // call.
    const std::string registry = dir.file("registry.ini");
    ::setenv("KESTRUM_COM_REGISTRY", registry.c_str(), 1);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The program id without a version carries the class's description, and its CurVer key leads
    // on to the versioned id.
    EXPECT_EQ(platform::com::registryValue("Xmlgate.ABDFReader", "@"), std::optional<std::string>("ABDFReader Class"));
    EXPECT_EQ(platform::com::registryValue("Xmlgate.ABDFReader\\CurVer", "@"),
              std::optional<std::string>("Xmlgate.ABDFReader.1"));
    EXPECT_EQ(platform::com::registryValue("CLSID\\{B3030E6F-2767-418B-963D-0F0E28CD134E}\\InprocServer32",
                                           "ThreadingModel"),
              std::optional<std::string>("Apartment"));
    CLSID clsid = GUID_NULL;
    // Follows the way of a client that knows only the name: from program id to class id, then to
    // an object, which must be of the same class.
    ASSERT_EQ(CLSIDFromProgID(u"Xmlgate.ABDFReader", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ABDFReader);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IABDFReader* reader = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IABDFReader, reinterpret_cast<void**>(&reader)),
              S_OK);
    // The only reference, released before COM is left.
    reader->Release();
    CoUninitialize();
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(platform::com::registryValue("Xmlgate.ABDFReader", "@"), std::nullopt);
    // With the entries gone the name no longer leads to a class, and the lookup fails with the
    // error for an unknown program id.
    EXPECT_EQ(CLSIDFromProgID(u"Xmlgate.ABDFReader", &clsid), CO_E_CLASSSTRING);
    ::unsetenv("KESTRUM_COM_REGISTRY");
}

}  // namespace
