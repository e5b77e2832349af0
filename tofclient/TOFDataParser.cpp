/*
 * Turns the server's XML answers into plain structures. A method given a whole XML text loads it
 * into m_document and m_root, replacing the answer before it, then walks down from the root and
 * hands each element to the reader for its type. Numbers in element text are read leniently and
 * become 0 when unreadable, while a missing or unreadable attribute raises a COM failure. Such a
 * failure takes the message of the innermost guarded region around it, and a missing required
 * element has a message of its own.
 */
#include "tofclient/TOFDataParser.h"

#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Element texts: one value extracted by the wide stream in the classic locale; extraction stops
// at the first character that cannot belong to the number and a failure gives 0. Booleans are
// numeric (0 false, any other number true, words false).
template <class T>
T number(const XmlElement& element) {
    std::wistringstream in(element.Text());
    // The classic locale keeps the point as decimal sign whatever the program's global locale is.
    in.imbue(std::locale::classic());
    // For an int, "12abc" gives 12 and "abc" gives 0. A number out of range gives the nearest
    // limit of the type, so 3000000000 read as a 32-bit int becomes 2147483647.
    T value {};
    in >> value;
    return value;
}

// Values extracted one after the other until one fails or the text ends.
template <class T>
std::vector<T> numbers(const XmlElement& element) {
    std::wistringstream in(element.Text());
    in.imbue(std::locale::classic());
    std::vector<T> values;
    // "1 2 x 3" gives 1 and 2: the first failure ends the list and what follows is not looked at.
    // An empty text gives an empty list.
    for (T value {}; in >> value;) values.push_back(value);
    return values;
}

// Attributes go through the COM layer's conversion, which reads the C locale, accepts exponents
// and "True"/"False", and refuses an absent attribute (a null value) with _com_error.
_variant_t attributeOf(const XmlElement& element, const char* name) {
    _variant_t value;
    if (const auto text = element.Attribute(name)) {
        const std::u16string units(text->begin(), text->end());
        value = _variant_t(_bstr_t(std::u16string_view(units)));
    } else {
        value.vt = VT_NULL;
    }
    return value;
}

std::int32_t intAttribute(const XmlElement& e, const char* name) {
    _variant_t v = attributeOf(e, name);
    // Converts in place and throws _com_error when it cannot, so the union member read on the next
    // line is the one that is valid.
    v.ChangeType(VT_I4);
    return v.lVal;
}

float floatAttribute(const XmlElement& e, const char* name) {
    _variant_t v = attributeOf(e, name);
    v.ChangeType(VT_R4);
    return v.fltVal;
}

bool boolAttribute(const XmlElement& e, const char* name) {
    _variant_t v = attributeOf(e, name);
    v.ChangeType(VT_BOOL);
    // VARIANT_TRUE is -1, not 1, so the result is compared with the constant.
    return v.boolVal == VARIANT_TRUE;
}

std::wstring stringAttribute(const XmlElement& e, const char* name) {
    _variant_t v = attributeOf(e, name);
    v.ChangeType(VT_BSTR);
    // The view only looks into the text owned by v, so the copy on the next line must be made
    // before v goes out of scope.
    const auto units = platform::com::bstrView(v.bstrVal);
    return std::wstring(units.begin(), units.end());
}

// One guarded region: a COM failure inside becomes the reader's own message; the messages of
// inner readers pass through.
template <class Body>
auto guarded(const char* message, Body body) {
    try {
        return body();
    } catch (const _com_error&) {
        // Only _com_error is replaced. An inner region has already turned its failure into a
        // runtime_error, so the innermost message wins: a bad Id in one RawSpec is reported as
        // "Failed parsing raw spec." and not as a failure of the index array.
        throw std::runtime_error(message);
    }
}

// A required child; absent gives `message`.
XmlElement required(const XmlElement& parent, const char* name, const char* message) {
    XmlElement child = parent.FirstChild(name);
    // Tests presence alone. An element that is there but holds no number passes, and number() then
    // gives 0 for it.
    if (!child) throw std::runtime_error(message);
    return child;
}

// The stand-in for a DOM call on an empty reference: a COM failure.
void requireElement(const XmlElement& e) {
    // Must be called inside a guarded region, which turns this into its own message; outside one
    // the bare _com_error would reach the caller.
    if (!e) throw _com_error(E_POINTER);
}

}  // namespace

_variant_t TOFDataParser::AttributeValue(const XmlElement& element, const char* name) {
    return attributeOf(element, name);
}

TOFDataParser::TOFDataParser() {
    try {
        m_document = std::make_unique<XmlDocument>();
    } catch (const std::exception&) {
        throw std::runtime_error("Failed creating XML document.");
    }
}

TOFDataParser::~TOFDataParser() = default;

void TOFDataParser::LoadXML(_bstr_t xml) {
    try {
        m_document->Load(xml.str());
        // Nothing is checked here: each caller tests m_root with requireElement inside its guarded
        // region, so an answer without a root gets that caller's message.
        m_root = m_document->Root();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Failed loading XML data.");
    }
}

TOFDataDescriptor TOFDataParser::ParseDataDescriptor(_bstr_t xml) {
    // Stands before the guarded region, so a loading failure keeps its own text and is not
    // reported as a parsing failure.
    LoadXML(std::move(xml));
    return guarded("Failed parsing info.", [&] {
        requireElement(m_root);
        TOFDataDescriptor d;
        const XmlElement info = required(m_root, "Info", "Missing node Info");
        d.FileVersion = number<std::int32_t>(required(info, "FileVersion", "Missing node FileVersion"));
        d.Time = info.FirstChild("Time").Text();
        d.User = info.FirstChild("User").Text();
        d.Desc = info.FirstChild("Desc").Text();
        d.TuneIds = numbers<std::int32_t>(info.FirstChild("TuneIds"));
        d.SpecIds = numbers<std::int32_t>(info.FirstChild("SpecIds"));
        return d;
    });
}

std::vector<TOFRawSpecEntry> TOFDataParser::ParseSpectrumIndexArray(_bstr_t xml) {
    LoadXML(std::move(xml));
    return guarded("Failed parsing spectrum index array.", [&] {
        requireElement(m_root);
        const XmlElement spectra = required(m_root, "Spectra", "No spectra node found.");
        // The entries keep the order of the document. A Spectra element without RawSpec children
        // gives an empty index, not an error.
        const std::vector<XmlElement> items = spectra.Children("RawSpec");
        std::vector<TOFRawSpecEntry> index;
        index.reserve(items.size());
        for (const XmlElement& item : items) index.push_back(ParseRawSpec(item));
        return index;
    });
}

TOFRawSpecEntry TOFDataParser::ParseRawSpec(const XmlElement& e) {
    if (!e) throw std::runtime_error("No spectra raw spec node found.");
    return guarded("Failed parsing raw spec.", [&] {
        TOFRawSpecEntry r;
        // All eight attributes are needed. A missing or unreadable one ends the whole parse with
        // "Failed parsing raw spec.", so no half-filled entry gets into the index.
        r.Id = intAttribute(e, "Id");
        r.TimeStamp = intAttribute(e, "TimeStamp");
        r.TotalSums = intAttribute(e, "TotalSums");
        r.TIC = floatAttribute(e, "TIC");
        r.TuneId = intAttribute(e, "TuneId");
        r.Polarity = intAttribute(e, "Polarity");
        r.AcqRate = intAttribute(e, "AcqRate");
        r.CompressMethod = stringAttribute(e, "CompressMethod");
        return r;
    });
}

std::map<std::int32_t, TOFMethod> TOFDataParser::ParseMethods(_bstr_t xml) {
    LoadXML(std::move(xml));
    return guarded("Failed parsing methods.", [&] {
        requireElement(m_root);
        const XmlElement methods = m_root.FirstChild("Methods");
        // A missing Methods element has no message of its own; it comes out as "Failed parsing
        // methods.", as does a MethodPair without a Method below.
        requireElement(methods);
        std::map<std::int32_t, TOFMethod> result;
        for (const XmlElement& pair : methods.Children("MethodPair")) {
            const std::int32_t id = intAttribute(pair, "Id");
            const XmlElement method = pair.FirstChild("Method");
            requireElement(method);
            TOFMethod m;
            m.Name = method.FirstChild("Name").Text();
            m.Desc = method.FirstChild("Desc").Text();
            // Tunes may be absent and the map then stays empty, whereas TimePeriods further down
            // is required.
            if (const XmlElement tunes = method.FirstChild("Tunes"))
                for (const XmlElement& tunePair : tunes.Children("TunePair")) {
                    const std::int32_t tuneId = intAttribute(tunePair, "Id");
                    // The tune is parsed before the insertion is tried, so a broken one fails even
                    // under an id already present. A TunePair without a Tune passes an empty
                    // element, which ParseTuneNode refuses.
                    m.Tunes.emplace(tuneId, ParseTuneNode(tunePair.FirstChild("Tune")));
                }
            const XmlElement periods = required(method, "TimePeriods", "No method time periods node found.");
            for (const XmlElement& periodPair : periods.Children("TimePeriodPair")) {
                const std::int32_t periodId = intAttribute(periodPair, "Id");
                m.TimePeriods.emplace(periodId, ParseTimePeriod(periodPair.FirstChild("TimePeriod")));
            }
            // emplace does not overwrite: if two pairs carry Id 3, the first method stays and the
            // second is dropped without an error. The tune and time period maps behave the same
            // way.
            result.emplace(id, std::move(m));
        }
        return result;
    });
}

TOFTimePeriod TOFDataParser::ParseTimePeriod(const XmlElement& e) {
    // The caller passes the result of FirstChild unchecked, so the missing element is caught here.
    // The throw is a runtime_error and passes through the caller's guarded region unchanged.
    if (!e) throw std::runtime_error("No time period info node found.");
    return guarded("Failed parsing time period.", [&] {
        TOFTimePeriod p;
        p.CompressMethod = stringAttribute(e, "CompressMethod");
        // As an attribute this goes through the COM conversion and accepts "True". The booleans in
        // element text do not: there the word reads as false.
        p.Save = boolAttribute(e, "Save");
        p.Loops = intAttribute(e, "Loops");
        p.TuneIds = numbers<std::int32_t>(required(e, "TuneIds", "No time period tuneIds node found."));
        p.NumSpectra = numbers<std::uint32_t>(required(e, "NumSpectra", "No time period num spectra node found."));
        return p;
    });
}

TOFTune TOFDataParser::ParseTune(_bstr_t xml) {
    LoadXML(std::move(xml));
    return guarded("Failed parsing tune.", [&] {
        requireElement(m_root);
        // Only the Tune child is looked up here. The rest is shared with ParseMethods, so a tune
        // inside a method and a tune asked for alone follow the same rules.
        return ParseTuneNode(required(m_root, "Tune", "No tune node found."));
    });
}

TOFTune TOFDataParser::ParseTuneNode(const XmlElement& e) {
    if (!e) throw std::runtime_error("No tune node found.");
    return guarded("Failed parsing tune.", [&] {
        TOFTune t;
        // The sections are passed on without a check, as each reader refuses an empty element with
        // its own message. They are read in this order, so with both Source and Syringe missing
        // the message is about Source.
        t.Info = ParseTuneInfo(e.FirstChild("Info"));
        t.Source = ParseTuneSource(e.FirstChild("Source"));
        t.Control = ParseTuneControl(e.FirstChild("Control"));
        t.Syringe = ParseTuneSyringe(e.FirstChild("Syringe"));
        t.CalPoints = ParseCalibration(e.FirstChild("Calibration"));
        // Has no reader of its own, so its presence is checked here. An element without numbers is
        // accepted and gives an empty list.
        t.PolyCoefficient =
            numbers<double>(required(e, "PolyCoefficient", "No tune poly coefficient node found."));
        return t;
    });
}

TOFTuneInfo TOFDataParser::ParseTuneInfo(const XmlElement& e) {
    if (!e) throw std::runtime_error("No tune info node found.");
    return guarded("Failed parsing tune info.", [&] {
        TOFTuneInfo i;
        // All eight children of Info must be present, though their text may be empty. The first
        // one missing in this order decides the message.
        i.Name = required(e, "Name", "No tune info name node found.").Text();
        i.Comment = required(e, "Comment", "No tune info comment node found.").Text();
        i.LastSave = required(e, "LastSave", "No tune info last save node found.").Text();
        i.IonPolarity = number<std::int32_t>(required(e, "IonPolarity", "No tune info ion polarity node found."));
        i.StartBin = number<std::int32_t>(required(e, "StartBin", "No tune info start bin node found."));
        i.TotalBins = number<std::int32_t>(required(e, "TotalBins", "No tune info total bins node found."));
        i.SpecPerSec = number<float>(required(e, "SpecPerSec", "No tune info spec per sec node found."));
        i.FuncType = number<std::int32_t>(required(e, "FuncType", "No tune info function type node found."));
        return i;
    });
}

TOFTuneSource TOFDataParser::ParseTuneSource(const XmlElement& e) {
    if (!e) throw std::runtime_error("No tune source node found.");
    return guarded("Failed parsing tune source.", [&] {
        TOFTuneSource s;
        s.SourceGroup = required(e, "SourceGroup", "No tune source group node found.").Text();
        // Presence and value are judged differently: a missing element throws, while one whose
        // text is no number gives 0 volts without any sign of it.
        s.CoronaNeedleVolt =
            number<float>(required(e, "CoronaNeedleVolt", "No tune source corona needle volt node found."));
        s.EndPlate = number<float>(required(e, "EndPlate", "No tune source tag endplate node found."));
        s.CapEnter = number<float>(required(e, "CapEnter", "No tune source cap enter node found."));
        s.DryGasTemp = number<float>(required(e, "DryGasTemp", "No tune source dry gas temp node found."));
        s.ApciVapTemp = number<float>(required(e, "ApciVapTemp", "No tune source apci vap temp node found."));
        s.DryGasFlow = number<float>(required(e, "DryGasFlow", "No tune source dry gas flow node found."));
        s.NebGasPres = number<float>(required(e, "NebGasPres", "No tune source neb pres node found."));
        // Optional: the server's tunes carry neither; an absent one leaves the field as it was.
        if (const XmlElement heat = e.FirstChild("CapExitHeatTemp")) s.CapExitHeatTemp = number<bool>(heat);
        if (const XmlElement probe = e.FirstChild("CalProbeOn")) s.CalProbeOn = number<bool>(probe);
        return s;
    });
}

TOFTuneControl TOFDataParser::ParseTuneControl(const XmlElement& e) {
    if (!e) throw std::runtime_error("No tune control node found.");
    return guarded("Failed parsing tune control.", [&] {
        TOFTuneControl c;
        // The three helpers tie the presence check to the reading, so a missing child throws
        // before its field is assigned. They hold e by reference and are used only within this
        // call.
        const auto f = [&](const char* name, const char* message) { return number<float>(required(e, name, message)); };
        const auto i = [&](const char* name, const char* message) {
            return number<std::int32_t>(required(e, name, message));
        };
        // Reads numeric text only: "1" gives true, "0" false, and the word "True" also gives
        // false.
        const auto b = [&](const char* name, const char* message) { return number<bool>(required(e, name, message)); };
        // The reads run from top to bottom and stop at the first missing child, so with CapExit
        // and Skimmer both absent the message names cap exit.
        c.CapExit = f("CapExit", "No tune control cap exit node found.");
        c.IonExit3 = f("IonExit3", "No tune control ion exit3 node found.");
        c.IonExit4 = f("IonExit4", "No tune control ion exit4 node found.");
        c.Skimmer = f("Skimmer", "No tune control skimmer node found.");
        c.IonGuideOff = f("IonGuideOff", "No tune control ion guide off node found.");
        c.IonRFAmp = f("IonRFAmp", "No tune control ion rf amp node found.");
        c.GeneratorFreq = f("GeneratorFreq", "No tune control gen freq node found.");
        c.IonExit1A = f("IonExit1A", "No tune control ion exit1A node found.");
        c.IonExit1B = f("IonExit1B", "No tune control ion exit1B node found.");
        c.IonExit2 = f("IonExit2", "No tune control ion exit 2 node found.");
        c.PulseVolt3 = f("PulseVolt3", "No tune control pulse volt 3 node found.");
        c.PulseVoltA = f("PulseVoltA", "No tune control pulse volt A node found.");
        c.PulseVoltB = f("PulseVoltB", "No tune control pulse volt B node found.");
        c.FlightTube = f("FlightTube", "No tune control flight tube node found.");
        c.IonReflector = f("IonReflector", "No tune control ion refl node found.");
        c.PostAccel = f("PostAccel", "No tune control post accel node found.");
        c.ElecMultVolt = f("ElecMultVolt", "No tune control elec multi volt node found.");
        c.EnableRPS = b("EnableRPS", "No tune control enable rps node found.");
        c.ProtocolNum = i("ProtocolNum", "No tune control protocol num node found.");
        c.EnableEnhance = b("EnableEnhance", "No tune control enable enhance node found.");
        c.DeadTime = f("DeadTime", "No tune control dead time node found.");
        c.Offset = f("Offset", "No tune control offset node found.");
        // An integer field stops reading at the decimal point, so "2.5" would come out as 2.
        // Changing the type of a field therefore means changing the helper that reads it.
        c.DataDensity = i("DataDensity", "No tune control data density node found.");
        c.PulsesPerSpectrum = i("PulsesPerSpectrum", "No tune control pulse per sec node found.");
        c.TriggerPos = i("TriggerPos", "No tune control trigger pos node found.");
        c.TriggerDelay = f("TriggerDelay", "No tune control trigger delay node found.");
        // The one list among these fields, so it goes past the helpers. It may hold no values but
        // must be present.
        c.Delay = numbers<std::int32_t>(required(e, "Delay", "No tune control delay node found."));
        c.ManTrapEnhance = b("ManTrapEnhance", "No tune control man trap enh node found.");
        c.MinSToNRatio = f("MinSToNRatio", "No tune control min s2n ratio node found.");
        c.NoiseCeiling = f("NoiseCeiling", "No tune control noise ceiling node found.");
        c.LowMZSToN = i("LowMZSToN", "No tune control low mz s2n node found.");
        c.HiMZSToN = i("HiMZSToN", "No tune control hi mz s2n node found.");
        c.PolyOrder = i("PolyOrder", "No tune control poly order node found.");
        c.LowMZ = i("LowMZ", "No tune control low mz node found.");
        c.HighMZ = i("HighMZ", "No tune control hi mz node found.");
        c.AutoPulseFreq = b("AutoPulseFreq", "No tune control auto pulse node found.");
        c.TrapEnhanceValue = i("TrapEnhanceValue", "No tune control tran enh val node found.");
        c.TrapEnhanceRange = i("TrapEnhanceRange", "No tune control tran enh range node found.");
        return c;
    });
}

TOFTuneSyringe TOFDataParser::ParseTuneSyringe(const XmlElement& e) {
    // The Syringe element itself is required, even though everything inside it is optional.
    if (!e) throw std::runtime_error("No tune syringe node found.");
    return guarded("Failed parsing tune syringe.", [&] {
        TOFTuneSyringe s;
        // Every child is optional: an absent one leaves its field as it was.
        if (const XmlElement x = e.FirstChild("MSValveState")) s.MSValveState = number<std::int32_t>(x);
        s.Name = e.FirstChild("Name").Text();
        if (const XmlElement x = e.FirstChild("Diameter")) s.Diameter = number<float>(x);
        if (const XmlElement x = e.FirstChild("FlowRate")) s.FlowRate = number<float>(x);
        s.SyringeModel = e.FirstChild("SyringeModel").Text();
        return s;
    });
}

std::vector<TOFCalPoint> TOFDataParser::ParseCalibration(const XmlElement& e) {
    if (!e) throw std::runtime_error("No tune calibration node found.");
    // This reader's own failure names the data descriptor.
    return guarded("Failed parsing data descriptor.", [&] {
        // Each CalPoints element stands for one point, despite the plural. A calibration without
        // them gives an empty list.
        const std::vector<XmlElement> items = e.Children("CalPoints");
        std::vector<TOFCalPoint> points;
        points.reserve(items.size());
        for (const XmlElement& item : items) {
            TOFCalPoint p;
            p.CalPointName = stringAttribute(item, "CalPointName");
            // Called for its check alone; the element returned is not used, as the values are read
            // from the item's text.
            required(item, "CalPoint", "No tune cal points node found.");
            // The item's whole text: in the server's answers, that of its "CalPoint" child.
            std::wistringstream in(item.Text());
            // Mass is read first and Bin second from the same text. A failed read throws nothing:
            // if Mass cannot be read the stream stays failed, Bin keeps its initial value, and the
            // point is still added.
            in.imbue(std::locale::classic());
            in >> p.Mass >> p.Bin;
            points.push_back(std::move(p));
        }
        return points;
    });
}
