#include "tofclient/ZM_TOF.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <stdexcept>
#include <system_error>

#include "mervane/ABString.h"
#include "mervane/XMLText.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "platform/com/ComRuntime.h"
#include "readers/IdentifyMassSpecFile.h"
#include "tofclient/TOFDataParser.h"

namespace {

// A wide text of the server as UTF-8, cut to what a listing line or a header field shows.
std::string shown(const std::wstring& text, std::size_t bytes = 255) {
    return std::string(platform::cutUtf8(ABWideToUtf8(text), bytes));
}

// Milliseconds as the TIC and the scan time keep them; NaN and negatives give 0.
std::uint32_t wholeMs(double ms) {
    if (!(ms > 0.0)) return 0;
    if (ms >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ms);
}

// An m/z as the peak record holds it; a finite value beyond a float's range becomes its limit.
float peakMass(double mz) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isfinite(mz) && std::fabs(mz) > kMax) return mz > 0 ? std::numeric_limits<float>::max()
                                                                  : -std::numeric_limits<float>::max();
    return static_cast<float>(mz);
}

// A float shown as a whole number: cut toward zero, held to an int's range (NaN gives 0).
int wholeNumber(float v) {
    if (!(std::fabs(v) < 2147483520.0f)) return std::isnan(v) ? 0 : (v > 0 ? std::numeric_limits<int>::max()
                                                                         : std::numeric_limits<int>::min());
    return static_cast<int>(v);
}

// A DOM call on a missing element: the COM layer's null-pointer failure.
XmlElement present(XmlElement e) {
    if (!e) throw _com_error(E_POINTER);
    return e;
}

// Units of the answer appended as the UTF-8 text the parser reads. The server's answers are
// ASCII, taken unit by unit; any other text goes through the full conversion. Cut only next to
// ASCII units, stretches of it convert as the whole would.
void appendNarrowed(std::u16string_view units, std::string& text) {
    char16_t all = 0;
    for (const char16_t u : units) all |= u;   // two plain passes, each one the compiler vectorises
    if (all >= 0x80) {
        text += platform::com::utf16ToUtf8(units);
        return;
    }
    const std::size_t at = text.size();
    text.resize(at + units.size());
    char* out = text.data() + at;
    const char16_t* in = units.data();
    for (std::size_t i = 0; i < units.size(); ++i) out[i] = static_cast<char>(in[i]);
}

// The payload elements, in the order of ZM_TOF's payloads.
constexpr std::u16string_view kPayloadNames[2] = {u"BinDataBinary", u"BinMZBinary"};
constexpr const char* kPayloadElements[2] = {"BinDataBinary", "BinMZBinary"};

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The payload whose name starts at `at` and ends the name there; -1 for any other name.
int payloadNamed(std::u16string_view answer, std::size_t at) {
    for (int k = 0; k < 2; ++k) {
        const std::u16string_view name = kPayloadNames[k];
        if (answer.substr(at, name.size()) != name) continue;
        const std::size_t after = at + name.size();
        if (after < answer.size() && (isSpace(answer[after]) || answer[after] == u'>' || answer[after] == u'/')) return k;
    }
    return -1;
}

// The '>' that ends the tag whose name ends before `at`; quoted attribute values may hold one.
std::size_t tagEnd(std::u16string_view answer, std::size_t at) {
    char16_t quote = 0;
    for (; at < answer.size(); ++at) {
        const char16_t c = answer[at];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return at;
        }
    }
    return std::u16string_view::npos;
}

std::size_t occurrences(std::string_view text, std::string_view name) {
    std::size_t n = 0;
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + name.size())) ++n;
    return n;
}

// The spectrum as an empty one, its room kept.
void clearSpectrum(TOFSpectrumData& data) {
    data.TimeStamp = data.TIC = 0.0;
    data.Intensities.clear();
    data.MZ.clear();
}

double doubleAttribute(const XmlElement& e, const char* name) {
    _variant_t v = TOFDataParser::AttributeValue(e, name);
    v.ChangeType(VT_R8);
    return v.dblVal;
}

}  // namespace

ZM_TOF::ZM_TOF(std::string path) : MS_FILE(std::move(path)) {
    OpenDataFile();
    SetUtf8HeaderText(RunFileName, ShownFileName());
    m_comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (ErrorFlag == 0) ReadHeader();
    try {
        m_document = std::make_unique<XmlDocument>();
        SpectrumKind = 1;
    } catch (const std::exception&) {
        Fail("make sure MSXML vers 6.0 is installed", "no input file");
    }
}

ZM_TOF::~ZM_TOF() {
    m_file.reset();   // closes the server object while COM is still up
    m_document.reset();
    if (m_comInitialized) CoUninitialize();
}

template <class Body>
bool ZM_TOF::Caught(Body&& body) {
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {
        Fail("storage Error", "mem error");
    } catch (const std::exception& e) {
        Fail(e.what(), kErrorCaption);
    } catch (const _com_error& e) {
        Fail(platform::com::hresultMessage(e.Error()), kErrorCaption);
    }
    return false;
}

int ZM_TOF::ReadHeader() {
    m_file.reset();
    const bool ok = Caught([&] {
        // The whole path: a cut one would name another file.
        m_widePath = ABUtf8ToWide(Path());
        {
            TOFDataFile_C_Intf header(m_widePath);
            TOFDataParser parser;
            const TOFDataDescriptor descriptor = parser.ParseDataDescriptor(header.QDataDescriptor());
            SetUtf8HeaderText(DateInjected, ABWideToUtf8(descriptor.Time));
            SetUtf8HeaderText(RunTitle, ABWideToUtf8(descriptor.Desc));
            SetUtf8HeaderText(Operator, ABWideToUtf8(descriptor.User));
            NoScans = std::to_string(descriptor.SpecIds.size());

            const auto methods = parser.ParseMethods(header.QMethod());
            for (std::int32_t m = 0; m < static_cast<std::int32_t>(methods.size()); ++m) {
                const auto method = methods.find(m);
                if (method == methods.end()) continue;
                SetUtf8HeaderText(MethodFile, ABWideToUtf8(method->second.Name));
                const auto& periods = method->second.TimePeriods;
                for (std::int32_t p = 0; p < static_cast<std::int32_t>(periods.size()); ++p) {
                    const auto period = periods.find(p);
                    if (period == periods.end()) continue;
                    for (const std::int32_t tune : period->second.TuneIds) {
                        m_tune = parser.ParseTune(header.QTune(tune));
                        ScanRate = platform::cformat("%.2f", static_cast<double>(m_tune.Info.SpecPerSec));
                        SetUtf8HeaderText(Inlet, ABWideToUtf8(m_tune.Source.SourceGroup));
                    }
                }
            }
            Instrument = kInstrument;
        }
        // This reader's own server object answers its index and scans for as long as it lives.
        m_file = std::make_unique<TOFDataFile>(m_widePath);
    });
    return ok ? 0 : 1;
}

void ZM_TOF::ReadTic() {
    TicMin = TicMax = 0.0;
    m_spectrumNumbers.clear();
    if (!m_file) {   // the header pass failed and said why
        MarkTicRequested();
        return;
    }
    const int n = ScanCount();
    if (!AllocateTic(n)) {
        ErrorFlag = 1;
        return;
    }
    ClearScanMarks(static_cast<std::size_t>(n));
    const bool ok = Caught([&] {
        TOFDataParser parser;
        const std::vector<TOFRawSpecEntry> index = parser.ParseSpectrumIndexArray(m_file->QSpectrumIndexArray());
        const std::size_t stored = std::min(index.size(), static_cast<std::size_t>(n));
        m_spectrumNumbers.reserve(stored);
        for (std::size_t i = 0; i < stored; ++i) {
            TicTime[i] = wholeMs(index[i].TimeStamp);
            TicAbundance[i] = index[i].TIC;
            m_spectrumNumbers.push_back(index[i].Id);
        }
        SetTicRange(static_cast<int>(stored));
    });
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
        m_spectrumNumbers.clear();
    }
}

void ZM_TOF::SpectrumFailed() {
    m_spectrumFailed = true;
    if (m_scanAsked < 1) {
        Fail("Invalid data", "SpectrumBinary error");
        return;
    }
    // A scan of the run: said once, with the scan and the file, and left out of what is read after.
    MarkScanDamaged(m_scanAsked);
    FailOnce(platform::cformat("Invalid data: scan %d of %s cannot be read", m_scanAsked, DisplayName().c_str()),
             "SpectrumBinary error");
}

bool ZM_TOF::FetchScan(int scan, TOFSpectrumData& into) {
    m_scanAsked = scan;
    bool fetched = false;
    const bool ok = Caught([&] { fetched = FetchSpectrum(m_spectrumNumbers[static_cast<std::size_t>(scan) - 1], into); });
    m_scanAsked = 0;
    // An answer that failed in any other way is no scan either: it is not asked for again.
    if (!ok) MarkScanDamaged(scan);
    return ok && fetched;
}

std::vector<double> ZM_TOF::ReadBinaryNode(const XmlElement& node) {
    std::vector<std::uint8_t> bytes;
    if (!Base64Decode(std::string_view(node.TextUtf8()), bytes)) {
        SpectrumFailed();
        return {};
    }
    static_assert(std::endian::native == std::endian::little, "the values are little-endian doubles");
    std::vector<double> values(bytes.size() / sizeof(double));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

bool ZM_TOF::DecodePayloadsInPlace(std::u16string_view answer, TOFSpectrumData& data) {
    for (Payload& p : m_payloads) p.found = false;
    // Tags are read outside the payloads only: their text holds no '<'. An element of a
    // payload's name is taken when it holds nothing but base64 text and white space, ended by
    // its end tag; whether it is the one the document reads is settled by counting the names.
    for (std::size_t at = answer.find(u'<'); at != std::u16string_view::npos; at = answer.find(u'<', at)) {
        ++at;
        const int k = payloadNamed(answer, at);
        if (k < 0) continue;
        Payload& p = m_payloads[k];
        const std::size_t gt = tagEnd(answer, at + kPayloadNames[k].size());
        if (p.found || gt == std::u16string_view::npos || answer[gt - 1] == u'/') return false;
        p.begin = gt + 1;
        // A scan's text is mostly as long as the last one's: when a '<' lies where that one
        // ended, the text ends there or before and fits the record's vector, sized to match.
        const std::size_t guess = p.lastUnits;
        const bool inRecord = guess > 0 && p.begin + guess < answer.size() && answer[p.begin + guess] == u'<';
        std::vector<double>& values = k == 0 ? data.Intensities : data.MZ;
        const std::u16string_view text = inRecord ? answer.substr(p.begin, guess) : answer.substr(p.begin);
        const std::size_t room = (text.size() / 4 * 3 + 3 + sizeof(double) - 1) / sizeof(double);
        std::vector<double>& into = inRecord ? values : p.room;
        if (into.size() != room && (inRecord || into.size() < room)) into.resize(room);   // the room only grows
        const Base64Prefix decoded = Base64DecodePrefix(text, reinterpret_cast<std::uint8_t*>(into.data()));
        if (inRecord) values.resize(decoded.bytes / sizeof(double));
        p.end = p.begin + decoded.units;
        // The text must end where the element does: "</name", white space, '>'.
        const std::u16string_view name = kPayloadNames[k];
        std::size_t close = p.end + 2 + name.size();
        if (!decoded.decoded || answer.substr(p.end, 2) != u"</" || answer.substr(p.end + 2, name.size()) != name)
            return false;
        while (close < answer.size() && isSpace(answer[close])) ++close;
        if (close >= answer.size() || answer[close] != u'>') return false;
        // Into the record now: should the document later be read whole, it overwrites them.
        if (!inRecord) values.assign(p.room.begin(), p.room.begin() + static_cast<std::ptrdiff_t>(decoded.bytes / sizeof(double)));
        p.lastUnits = decoded.units;
        p.found = true;
        at = close + 1;
    }
    return true;
}

void ZM_TOF::DecodeSpectrum(const _bstr_t& answer, TOFSpectrumData& data) {
    if (!m_document) throw _com_error(E_POINTER);
    const std::u16string_view units = answer.view();
    m_answerText.clear();
    m_payloadsInPlace = 0;
    bool inPlace = DecodesPayloadsInPlace && DecodePayloadsInPlace(units, data);
    if (inPlace) {
        // The document gets the answer without the payloads' texts.
        std::size_t from = 0;
        const bool dataFirst = !m_payloads[1].found || (m_payloads[0].found && m_payloads[0].begin < m_payloads[1].begin);
        for (const int k : {dataFirst ? 0 : 1, dataFirst ? 1 : 0}) {
            if (!m_payloads[k].found) continue;
            appendNarrowed(units.substr(from, m_payloads[k].begin - from), m_answerText);
            from = m_payloads[k].end;
        }
        appendNarrowed(units.substr(from), m_answerText);
        // Each name once in its start and once in its end tag: no other element of that name
        // (with or without a prefix) anywhere, so any the document finds is this one.
        for (int k = 0; k < 2; ++k)
            if (m_payloads[k].found && occurrences(m_answerText, kPayloadElements[k]) != 2) inPlace = false;
    }
    if (!inPlace) {
        for (Payload& p : m_payloads) p.found = false;
        m_answerText.clear();
        appendNarrowed(units, m_answerText);
    }
    if (!m_document->Load(m_answerText)) {
        SpectrumFailed();
        clearSpectrum(data);
        return;
    }
    const XmlElement spectra = present(present(m_document->Root()).FirstChild("Spectra"));
    for (int k = 0; k < 2; ++k) {
        std::vector<double>& values = k == 0 ? data.Intensities : data.MZ;
        const XmlElement node = present(spectra.FirstChild(kPayloadElements[k]));
        const Payload& p = m_payloads[k];
        if (p.found) {
            ++m_payloadsInPlace;
        } else {
            values = ReadBinaryNode(node);
        }
    }
    const XmlElement raw = present(spectra.FirstChild("RawSpec"));
    data.TimeStamp = doubleAttribute(raw, "TimeStamp");
    data.TIC = doubleAttribute(raw, "TIC");
}

TOFSpectrumData ZM_TOF::ParseSpectrumXML(const _bstr_t& answer) {
    TOFSpectrumData data;
    DecodeSpectrum(answer, data);
    return data;
}

bool ZM_TOF::FetchSpectrum(int spectrumNumber, TOFSpectrumData& into) {
    // `into` keeps its vectors' sizes until the answer is decoded: of the same size again, they
    // take the next scan's values without being cleared first. Any failure leaves it empty.
    m_spectrumFailed = false;
    try {
        if (!m_file) throw std::runtime_error("Data file reader object not initialized");
        _bstr_t answer;
        try {
            answer = m_file->QSpectrumBinary(spectrumNumber);
        } catch (const std::runtime_error&) {   // the server refused: its text is not what the user sees
            SpectrumFailed();
        }
        if (!m_spectrumFailed) DecodeSpectrum(answer, into);
    } catch (...) {
        clearSpectrum(into);
        throw;
    }
    if (!m_spectrumFailed) return true;
    clearSpectrum(into);
    return false;
}

TOFSpectrumData ZM_TOF::QuerySpectrumBinary(int spectrumNumber) {
    TOFSpectrumData spectrum;
    Caught([&] { FetchSpectrum(spectrumNumber, spectrum); });
    return spectrum;
}

void ZM_TOF::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                          double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    m_scanCount = ScanCount();
    scanCount = m_scanCount;
    m_peakCount = 0;
    if (!RequireTic() || scan < 1 || scan > static_cast<int>(m_spectrumNumbers.size())) {
        clearSpectrum(m_cache);
        return;
    }
    // Asked by the index entry's own number: the numbers need not run 0..n-1. Fetched into the
    // cache itself, whose room the next scan reuses; a failure leaves it empty. A damaged scan
    // (said when it was first read) is not asked for again: its time stands, as the index gives it.
    if (BadScan(scan) || !FetchScan(scan, m_cache)) {
        clearSpectrum(m_cache);
        if (const auto t = TimeOf(scan)) SplitRetentionTime(*t, hundredths, seconds, minutes);
        return;
    }
    totalIntensity = m_cache.TIC;
    SplitRetentionTime(wholeMs(m_cache.TimeStamp), hundredths, seconds, minutes);
    m_peakCount = static_cast<int>(
        std::min<std::size_t>(m_cache.Intensities.size(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
    peakCount = m_peakCount;
}

void ZM_TOF::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(m_peakCount, 0)), m_cache.Intensities.size(),
                                        m_cache.MZ.size(), peaks.size()});
    double largest = 0.0;   // held apart from the caller's, which the compiler would store at each peak
    for (std::size_t i = 0; i < count; ++i) {
        MS_PEAK& peak = peaks[i];
        peak.Mass = peakMass(m_cache.MZ[i]);
        peak.Abundance = m_cache.Intensities[i];
        peak.Flags = kPeakAvailable;
        largest = std::max(largest, peak.Abundance);
    }
    maxAbundance = largest;
    // With no peak copied the range stays as it was.
    if (count > 0) SetRisingMassRange(peaks, static_cast<int>(count));
    peakCount = static_cast<int>(count);
}

void ZM_TOF::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (!RequireTic()) return;
    const int first = std::max(firstScan, 1);
    const long long last = LastChromatogramScan(lastScan, static_cast<std::int64_t>(m_spectrumNumbers.size()), out.size());
    const double low = lowMass, high = highMass;
    // Its own spectrum: the cache stays the scan ReadScanInfo positioned on.
    TOFSpectrumData spectrum;
    for (long long scan = first; scan <= last; ++scan) {
        double& sum = out[static_cast<std::size_t>(scan) - 1];
        sum = 0.0;
        // A scan known damaged has no value (the trace breaks there); one found damaged now ends
        // the walk with its one message.
        if (BadScan(static_cast<int>(scan))) continue;
        if (!FetchScan(static_cast<int>(scan), spectrum)) return;
        const std::size_t points = std::min(spectrum.MZ.size(), spectrum.Intensities.size());
        const double* mz = spectrum.MZ.data();
        const double* intensity = spectrum.Intensities.data();
        double total = 0.0;   // held apart from `out`, which the compiler would store at each point
        for (std::size_t k = 0; k < points; ++k) {
            if (mz[k] > high) break;   // the m/z values ascend
            if (mz[k] < low) continue;
            total += intensity[k];
        }
        sum = total;
    }
}

void ZM_TOF::PrintHeader(platform::Canvas& dc) {
    MS_FILE::PrintHeader(dc);
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    const int h = dc.textExtent("10").cy;
    dc.textOut({20, 1}, "File        :  " + folder);
    dc.textOut({20, 3 * h}, "Title       :  " + Operator.str());
}

void ZM_TOF::ListHeader(std::vector<std::string>& list) {
    const auto add = [&](const char* label, const std::string& text, bool always = true) {
        if (always || !text.empty()) list.push_back(label + text);
    };
    list.emplace_back("***** ZM_TOF Header Information ***************");
    add("Run File Name  : ", FullPath.str());
    add("Run Title     : ", RunTitle.str(), false);
    add("Misc Info     : ", MiscInfo.str(), false);
    add("Operator      : ", Operator.str(), false);
    add("Date Injected    : ", DateInjected.str());
    add("Instrument    : ", Instrument.str(), false);
    add("Scan Type     : ", Inlet.str(), false);
    add("Ionization Method : ", MethodFile.str(), false);
    add("No Scans         : ", NoScans.str());

    const TOFTuneInfo& info = m_tune.Info;
    const TOFTuneSource& source = m_tune.Source;
    const TOFTuneControl& control = m_tune.Control;
    const TOFTuneSyringe& syringe = m_tune.Syringe;
    const auto f = [](float v) { return static_cast<double>(v); };
    const auto line = [&](std::string text) { list.push_back(std::move(text)); };
    line(platform::cformat("Tune File name : %s  Last Saved %s", shown(info.Name).c_str(), shown(info.LastSave).c_str()));
    line("***********Primary Variables***************************");
    line(platform::cformat("spectra per sec      : %.2f", f(info.SpecPerSec)));
    line(info.IonPolarity == 0 ? "Polarity             : Negative " : "Polarity             : Positive ");
    line(info.FuncType == 0 ? "Function type        : Trap " : "Function type        : Pulse ");
    line(platform::cformat("High M               : %d amu", control.HighMZ));
    line(platform::cformat("Low M                : %d amu", control.LowMZ));
    line("***********Ion Source***********************************");
    line(platform::cformat("Corona Needle Volts   : %0.2f uA", f(source.CoronaNeedleVolt)));
    line(platform::cformat("APCI vapour temp      : %0.2f C", f(source.ApciVapTemp)));
    line(platform::cformat("drying gas flow       : %0.2f L/min", f(source.DryGasFlow)));
    line(platform::cformat("drying gas temp       : %.2f C", f(source.DryGasTemp)));
    line(platform::cformat("End plate             : %0.2f V", f(source.EndPlate)));
    line(platform::cformat("Nebulizing gas press  : %0.2f psi", f(source.NebGasPres)));
    line(platform::cformat("Cap Ent               : %0.2f Volts", f(source.CapEnter)));
    line(source.CapExitHeatTemp ? "cap Exit Heater       : On" : "cap Exit Heater       : OFF");
    line("***********Syringe pump *******************************");
    line(platform::cformat("Syringe name             : %s", shown(syringe.Name).c_str()));
    line(platform::cformat("Syringe model            : %s", shown(syringe.SyringeModel).c_str()));
    line(platform::cformat("syringe flow             : %0.2f ml per min", f(syringe.FlowRate)));
    line(platform::cformat("syringe Dia              : %0.2f mm", f(syringe.Diameter)));
    line("***********Optics**************************************");
    line(platform::cformat("Cap Exit A               : %0.2f Volts", f(control.CapExit)));
    line(platform::cformat("skimmer                  : %0.2f Volts", f(control.Skimmer)));
    line("***********Ion Guide***********************************");
    line(platform::cformat("Offset Volatage          : %0.2f Volts", f(control.Offset)));
    line(platform::cformat("Electron Mult            : %0.2f Volts", f(control.ElecMultVolt)));
    line(platform::cformat("data density             : %d ", control.DataDensity));
    line(platform::cformat("dead time                : %0.2f ", f(control.DeadTime)));
    // The tune keeps a list of delays: all of them, one blank apart.
    std::string delays;
    for (const std::int32_t d : control.Delay) {
        if (!delays.empty()) delays += ' ';
        delays += std::to_string(d);
    }
    line("delay                    : " + delays + " ");
    line(platform::cformat("flight tube              : %0.2f ", f(control.FlightTube)));
    line(platform::cformat("generator frequency      : %0.2f ", f(control.GeneratorFreq)));
    line(platform::cformat("poly order               : %d ", control.PolyOrder));
    line(platform::cformat("protocol number          : %d ", control.ProtocolNum));
    line(platform::cformat("hiMZStoN                 : %d ", control.HiMZSToN));
    line(platform::cformat("ion reflector            : %d ", wholeNumber(control.IonReflector)));
    line("***********Cal***********************************");
    int number = 0;
    for (const TOFCalPoint& point : m_tune.CalPoints)
        line(platform::cformat("cal point %d            : %s : mass = %f", ++number, shown(point.CalPointName).c_str(),
                               point.Mass));
    number = 0;
    for (const double c : m_tune.PolyCoefficient) line(platform::cformat("coeficient %d            : %E", ++number, c));
}

std::unique_ptr<MS_FILE> CreateTofDataReader(const std::string& path) { return std::make_unique<ZM_TOF>(path); }

void InstallTofReader() {
    SetTofReaderCreator(&CreateTofDataReader);
#ifdef __GLIBC__
    // Every scan is an answer of megabytes, built, copied and freed on both sides of the server.
    // The C library would hand blocks that large back to the system at each free and fault them in
    // again at the next scan, which costs more than the answer itself: keep them for reuse.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}
