/*
 * Converts Preferences to and from a tagged byte buffer and a flat map of named values, and stores
 * the calibrant part in an archive. eachFixedMember() is the one walk over the fixed members that
 * the four buffer and map conversions share; the EIC traces, evaluation entries and lock masses
 * vary in number and are handled after it. The buffer is all or nothing, while a map may leave out
 * fixed members. The reading functions work on local objects and assign them last, so a failure
 * leaves the target unchanged.
 */
#include "outside/tunesets/Preferences.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "mervane/BinaryStream.h"
#include "platform/Archive.h"

namespace {
constexpr std::uint32_t kPrefsTag = 0x46505354;      // "TSPF" as it lies in the buffer
constexpr std::uint32_t kPrefsVersion = 1;
constexpr std::uint32_t kCalibrantTag = 0x46504D4C;  // "LMPF"
constexpr std::uint32_t kCalibrantVersion = 1;
// Three 32-bit values. The length stored in the header counts only the bytes after them.
constexpr std::size_t kHeaderBytes = 12;             // tag, version, length
const char* const kUnknownBuffer = "Preferences buffer in an unknown format";

// Every fixed member of the preferences, by name, in the order of the byte form. `f` is called
// with the name and a reference to the member (const when the preferences are).
template <class F, class E>
void eachEvalMember(F& f, const std::wstring& prefix, E& e) {
    // The order of these calls is the byte layout and the names are the map's keys. Moving, adding
    // or removing a call changes what existing buffers mean, so kPrefsVersion has to change with
    // it; renaming a key loses the value in existing maps.
    f(prefix + L"Smooth.Width", e.smooth.width);
    f(prefix + L"Smooth.Order", e.smooth.order);
    f(prefix + L"Baseline.Width", e.baseline.width);
    f(prefix + L"Noise.Width", e.noise.width);
    f(prefix + L"Threshold.Value", e.threshold.threshold);
    f(prefix + L"PeakDetect.WholeCurve", e.peakDetect.wholeCurve);
    f(prefix + L"PeakDetect.LowMZ", e.peakDetect.lowMZ);
    f(prefix + L"PeakDetect.HighMZ", e.peakDetect.highMZ);
    f(prefix + L"PeakDetect.MinSignalToNoise", e.peakDetect.minSignalToNoise);
    f(prefix + L"PeakDetect.LimitPeaks", e.peakDetect.limitPeaks);
    f(prefix + L"PeakDetect.MaxPeaks", e.peakDetect.maxPeaks);
    f(prefix + L"PeakDetect.Centroid", e.peakDetect.useCentroid);
}

template <class F, class P>
void eachFixedMember(F&& f, P& prefs) {
    // The prefix keeps the two parameter sets apart, as they have the same members:
    // "Spectrum.Smooth.Width" and "Chromatogram.Smooth.Width".
    eachEvalMember(f, L"Spectrum.", prefs.SpectrumParams());
    eachEvalMember(f, L"Chromatogram.", prefs.ChromatogramParams());
    f(L"BIC.LowMZ", prefs.BICWindow().lowMZ);
    f(L"BIC.HighMZ", prefs.BICWindow().highMZ);
}

std::vector<double> lockmassList(const CalibrantPrefs& c) {
    // Held in a local so that both iterators below come from the same set. The list is ascending
    // and without duplicates, as the set is.
    const std::set<double> masses = c.QLockmass();
    return {masses.begin(), masses.end()};
}

// Builds the name of a list item from its 0-based index: "EIC.Trace.0" without a member,
// "ICEval.Entry.2.MZ" with one.
std::wstring item(const wchar_t* list, std::size_t i, const wchar_t* member = nullptr) {
    std::wstring name = std::wstring(list) + L"." + std::to_wstring(i);
    if (member) name += std::wstring(L".") + member;
    return name;
}
}  // namespace

Preferences::Preferences() {
    // Chromatograms hold far fewer points than spectra: narrower windows.
    m_chromatogram.smooth.width = 5;
    m_chromatogram.baseline.width = 51;
    m_chromatogram.noise.width = 51;
}

std::vector<char> Preferences::GetBinaryBuffer() const {
    // The body is written first, on its own, because the header in front of it states its length.
    std::ostringstream body;
    BinaryWriter w(body);
    eachFixedMember([&](const std::wstring&, const auto& v) { w << v; }, *this);
    w << m_eic.QCommonTolerance() << m_eic.QTraces();
    // The evaluation goes in as a block with its own tag and version, which its reader checks
    // separately.
    w << m_icEval.QICEval();
    w << m_calibrant.QSpanAMU() << lockmassList(m_calibrant);
    const std::string bytes = body.str();

    std::ostringstream whole;
    BinaryWriter head(whole);
    head << kPrefsTag << kPrefsVersion << static_cast<std::uint32_t>(bytes.size());
    // A body of 100 bytes gives a stored length of 100 and a buffer of 112 bytes.
    whole.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string all = whole.str();
    return {all.begin(), all.end()};
}

void Preferences::SetBinaryBuffer(const std::vector<char>& buffer) {
    // Starts from the defaults, not from the current values, because the buffer supplies the full
    // set.
    Preferences read;
    // Has to come before the length test below, where the unsigned subtraction would wrap round
    // for a buffer under 12 bytes.
    if (buffer.size() < kHeaderBytes) throw std::runtime_error(kUnknownBuffer);
    try {
        std::istringstream in(std::string(buffer.begin(), buffer.end()));
        BinaryReader r(in);
        std::uint32_t tag = 0, version = 0, length = 0;
        r >> tag >> version >> length;
        if (tag != kPrefsTag || version != kPrefsVersion || length != buffer.size() - kHeaderBytes)
            throw std::runtime_error(kUnknownBuffer);
        // The same walk as in GetBinaryBuffer(), here with references that can be written, so the
        // members are read in the order they were stored.
        eachFixedMember([&](const std::wstring&, auto& v) { r >> v; }, read);
        double tolerance = 0, span = 0;
        std::vector<double> traces, masses;
        ICEval eval;
        // The order must match the writer's: tolerance, traces, evaluation, span, lock masses.
        r >> tolerance >> traces >> eval >> span >> masses;
        // The length test only compares the header with the buffer's size. This one makes sure the
        // fields used up the body, so leftover bytes are refused.
        if (in.peek() != std::char_traits<char>::eof()) throw std::runtime_error(kUnknownBuffer);
        read.m_eic.WCommonTolerance(tolerance);
        read.m_eic.WTraces(std::move(traces));
        read.m_icEval.WICEval(eval);
        read.m_calibrant.WSpanAMU(span);
        // Building a set sorts the masses and drops repeated ones, whatever order the buffer had.
        read.m_calibrant.WLockmass({masses.begin(), masses.end()});
    } catch (const std::exception&) {
        // A short buffer, a foreign evaluation block or a bad count all mean the same to the caller.
        throw std::runtime_error(kUnknownBuffer);
    }
    *this = std::move(read);
}

// Serves both directions; the archive's mode decides which. Storing returns early, and the rest is
// the loading half, which must read the fields in the order they were stored.
void CalibrantPrefs::Serialize(platform::Archive& archive) {
    if (archive.IsStoring()) {
        const std::vector<double> masses = lockmassList(*this);
        archive << kCalibrantTag << kCalibrantVersion << m_spanAMU;
        archive.WriteCount(masses.size());
        for (double m : masses) archive << m;
        return;
    }
    // Noted before the tag is read, so that the error names the byte where the block begins.
    const std::uint64_t start = archive.Position();
    std::uint32_t tag = 0, version = 0;
    archive >> tag >> version;
    if (tag != kCalibrantTag || version != kCalibrantVersion)
        throw platform::ArchiveException(platform::ArchiveException::badSchema, archive.FileName(),
                                         "no calibrant preferences of version 1 at byte " + std::to_string(start));
    double span = 0;
    archive >> span;
    const std::uint32_t count = archive.ReadCount(sizeof(double));
    std::set<double> masses;
    for (std::uint32_t i = 0; i < count; ++i) {
        double m = 0;
        archive >> m;
        // Equal masses fall together, so the set can end up smaller than the stored count.
        masses.insert(m);
    }
    // The members change only after the last read, so an archive that fails midway leaves both of
    // them alone.
    m_spanAMU = span;
    m_lockmass = std::move(masses);
}

bool PreferencesToPrefMap(const Preferences& prefs, ZMMSEVAL::PrefMap& map) {
    try {
        // Filled from empty and moved over the caller's map at the end, so names the map held
        // before do not survive a successful conversion.
        ZMMSEVAL::PrefMap out;
        eachFixedMember(
            [&](const std::wstring& name, const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // The member's type picks the setter. Whatever is neither bool nor double goes to
                // SetUInt, so a member of a further type needs a branch here and in
                // PrefMapToPreferences().
                if constexpr (std::is_same_v<T, bool>) out.SetBool(name, v);
                else if constexpr (std::is_same_v<T, double>) out.SetDouble(name, v);
                else out.SetUInt(name, v);
            },
            prefs);
        const ICEICPrefs& eic = prefs.EICTraces();
        out.SetDouble(L"EIC.CommonTolerance", eic.QCommonTolerance());
        // The count tells the reader how many items to ask for by name.
        out.SetUInt(L"EIC.TraceCount", static_cast<std::uint32_t>(eic.QNumTraces()));
        for (std::size_t i = 0; i < eic.QNumTraces(); ++i) out.SetDouble(item(L"EIC.Trace", i), eic.QNthMZTrace(i));

        const ICEval eval = prefs.ICEvaluation().QICEval();
        out.SetUInt(L"ICEval.EntryCount", static_cast<std::uint32_t>(eval.QNumEntries()));
        for (std::size_t i = 0; i < eval.QNumEntries(); ++i) {
            // Refers into the local copy eval, which outlives the loop.
            const ICEvalEntry& e = eval.QEntries()[i];
            out.SetBool(item(L"ICEval.Entry", i, L"EIC"), e.QIsEIC());
            for (std::size_t s = 0; s < ICEvalEntry::kSlots; ++s) {
                // Slot 2 of entry 1 becomes "ICEval.Entry.1.Curve2" and "ICEval.Entry.1.Id2". The
                // temporary string behind c_str() lives until the statement ends, and item() has
                // copied it by then.
                out.SetBool(item(L"ICEval.Entry", i, (L"Curve" + std::to_wstring(s)).c_str()), e.QCurveOn(s));
                out.SetUInt(item(L"ICEval.Entry", i, (L"Id" + std::to_wstring(s)).c_str()), e.QId(s));
            }
            out.SetDouble(item(L"ICEval.Entry", i, L"MZ"), e.QMZ());
            out.SetDouble(item(L"ICEval.Entry", i, L"Tolerance"), e.QTolerance());
        }

        const std::vector<double> masses = lockmassList(prefs.Calibrant());
        out.SetDouble(L"Calibrant.SpanAMU", prefs.Calibrant().QSpanAMU());
        out.SetUInt(L"Calibrant.LockmassCount", static_cast<std::uint32_t>(masses.size()));
        for (std::size_t i = 0; i < masses.size(); ++i) out.SetDouble(item(L"Calibrant.Lockmass", i), masses[i]);
        map = std::move(out);
        return true;
    } catch (const std::exception&) {
        return false;  // the caller reports the conversion as failed; the map is as it was
    }
}

namespace {
// A listed item the map must hold: its absence is as bad as a value of the wrong kind.
template <class T>
T required(const std::optional<T>& v) {
    // The exception ends the conversion in PrefMapToPreferences(), which catches it and returns
    // false.
    if (!v) throw std::invalid_argument("missing list item");
    return *v;
}
}  // namespace

bool PrefMapToPreferences(const ZMMSEVAL::PrefMap& map, Preferences& prefs) {
    try {
        // Starts from the current preferences, so a value the map does not name stays as it is.
        // SetBinaryBuffer() starts from the defaults instead.
        Preferences out = prefs;
        eachFixedMember(
            [&](const std::wstring& name, auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) {
                    if (auto b = map.QBool(name)) v = *b;
                } else if constexpr (std::is_same_v<T, double>) {
                    if (auto d = map.QDouble(name)) v = *d;
                } else {
                    if (auto u = map.QUInt(name)) v = *u;
                }
            },
            out);

        ICEICPrefs& eic = out.EICTraces();
        if (auto t = map.QDouble(L"EIC.CommonTolerance")) eic.WCommonTolerance(*t);
        // Without a count the present traces are kept, while a count of 0 empties them. A count of
        // 3 with only "EIC.Trace.0" and "EIC.Trace.1" in the map makes the whole conversion fail.
        if (auto n = map.QUInt(L"EIC.TraceCount")) {
            // Items are appended as they are found, never reserved by the count.
            std::vector<double> traces;
            for (std::uint32_t i = 0; i < *n; ++i)
                traces.push_back(required(map.QDouble(item(L"EIC.Trace", i))));
            eic.WTraces(std::move(traces));
        }

        // A count replaces the whole list, never single entries, and the items it announces must
        // be complete: one missing curve or id fails the conversion.
        if (auto n = map.QUInt(L"ICEval.EntryCount")) {
            ICEval eval;
            for (std::uint32_t i = 0; i < *n; ++i) {
                ICEvalEntry e;
                e.WIsEIC(required(map.QBool(item(L"ICEval.Entry", i, L"EIC"))));
                for (std::size_t s = 0; s < ICEvalEntry::kSlots; ++s) {
                    e.WCurveOn(s, required(map.QBool(item(L"ICEval.Entry", i, (L"Curve" + std::to_wstring(s)).c_str()))));
                    e.WId(s, required(map.QUInt(item(L"ICEval.Entry", i, (L"Id" + std::to_wstring(s)).c_str()))));
                }
                e.WMZ(required(map.QDouble(item(L"ICEval.Entry", i, L"MZ"))));
                e.WTolerance(required(map.QDouble(item(L"ICEval.Entry", i, L"Tolerance"))));
                eval.AddEntry(e);
            }
            out.ICEvaluation().WICEval(eval);
        }

        CalibrantPrefs& calibrant = out.Calibrant();
        if (auto s = map.QDouble(L"Calibrant.SpanAMU")) calibrant.WSpanAMU(*s);
        // The lock masses follow the same rule as the traces, but equal values merge: a count of 2
        // with the same mass twice leaves one.
        if (auto n = map.QUInt(L"Calibrant.LockmassCount")) {
            std::set<double> masses;
            for (std::uint32_t i = 0; i < *n; ++i)
                masses.insert(required(map.QDouble(item(L"Calibrant.Lockmass", i))));
            calibrant.WLockmass(std::move(masses));
        }
        // Reached only when nothing above threw, so the caller sees either the full result or the
        // old preferences.
        prefs = std::move(out);
        return true;
    } catch (const std::exception&) {
        return false;  // the caller reports the conversion as failed; the preferences are as they were
    }
}
