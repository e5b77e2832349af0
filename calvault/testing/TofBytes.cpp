/*
 * Turns plain spec structs into the little-endian bytes of a TOF data file or a companion file.
 * The append helpers each add one record to a shared Bytes buffer and nest as the layout does: a
 * method holds maps of tunes and periods, and a tune holds its info, ion source, control, syringe,
 * points and coefficients. TofBytes collects typed data blocks in call order and frames them only
 * when the bytes are asked for. Its offset queries work from block sizes alone, so their constants
 * must agree with the framing helpers.
 */
#include "calvault/testing/TofBytes.h"

#include <stdexcept>

#include "tracfold/testing/ContainerBytes.h"

namespace calvault_testing {
namespace {
using kestrum_test::Bytes;

// The count goes out even when there are no elements, so an empty vector takes 4 bytes; {0.0,
// 0.01} takes 4 + 16 = 20.
void appendDoubles(Bytes& b, const std::vector<double>& values) {
    b.u32le(static_cast<std::uint32_t>(values.size()));
    for (const double v : values) b.f64le(v);
}

void appendU32s(Bytes& b, const std::vector<std::uint32_t>& values) {
    b.u32le(static_cast<std::uint32_t>(values.size()));
    for (const std::uint32_t v : values) b.u32le(v);
}

void appendBool(Bytes& b, bool v) { b.u8(v ? 1 : 0); }

// Signed fields are cast to unsigned words of the same width, which keeps their bit pattern: a
// polarity of -1 is stored as FF FF FF FF.
void appendInfo(Bytes& b, const TuneSpec& t) {
    b.u32le(t.infoVersion);
    appendWide(b, t.name);
    appendWide(b, t.comment);
    b.u64le(static_cast<std::uint64_t>(t.lastSave));
    b.u32le(static_cast<std::uint32_t>(t.ionPolarity)).u32le(static_cast<std::uint32_t>(t.startBin));
    b.u32le(static_cast<std::uint32_t>(t.totalBins)).f32le(t.specPerSec).u32le(static_cast<std::uint32_t>(t.funcType));
}

// Version 2: the probe text, seven floats, the heater level, the auxiliary gas, the diverter and
// the calibrant valves.
void appendIonSource(Bytes& b, const TuneSpec& t) {
    b.u32le(t.ionSourceVersion);
    appendWide(b, t.sourceGroup);
    for (int i = 0; i < 7; ++i) b.f32le(0.0f);
    b.u32le(0).f32le(0.0f).u32le(0).u32le(0);
}

// Version 1: 38 fields in their stored order; only the flight tube, the data density, the delays
// and the polynomial order carry the fixture's own values.
void appendControl(Bytes& b, const TuneSpec& t) {
    b.u32le(t.controlVersion);
    for (int field = 1; field <= 13; ++field) b.f32le(0.0f);  // CapExit .. PulseVoltB
    b.f32le(t.flightTube);                                     // FlightTube
    b.f32le(0.0f).f32le(0.0f).f32le(0.0f);                     // IonReflector, PostAccel, ElecMultVolt
    b.u32le(0).u32le(0).u32le(0);                              // EnableRPS, ProtocolNum, EnableEnhance
    b.f32le(0.0f).f32le(0.0f);                                 // DeadTime, Offset
    b.u32le(static_cast<std::uint32_t>(t.dataDensity));        // DataDensity
    b.u32le(0).u32le(0).f32le(0.0f);                           // PulsesPerSpectrum, TriggerPos, TriggerDelay
    // The delays are the one part of variable length. With none, the 38 four-byte fields and the
    // version word make 156 bytes; two delays make it 164 and shift everything from here on.
    b.u32le(static_cast<std::uint32_t>(t.delays.size()));
    for (const std::int32_t d : t.delays) b.u32le(static_cast<std::uint32_t>(d));
    b.u32le(0).f32le(0.0f).f32le(0.0f);                        // ManTrapEnhance, MinSToNRatio, NoiseCeiling
    b.u32le(0).u32le(0);                                       // LowMZSToN, HiMZSToN
    b.u32le(static_cast<std::uint32_t>(t.polyOrder));          // PolyOrder
    b.u32le(0).u32le(0).u32le(0).u32le(0).u32le(0);            // LowMZ .. TrapEnhanceRange
}

void appendSyringe(Bytes& b, const TuneSpec& t) {
    b.u32le(t.syringeVersion);
    appendWide(b, t.syringeName);
    b.f32le(0.0f).f32le(0.0f);
    appendWide(b, u"");
}

void appendTune(Bytes& b, const TuneSpec& t) {
    b.u32le(t.version);
    appendInfo(b, t);
    appendIonSource(b, t);
    appendControl(b, t);
    appendSyringe(b, t);
    b.u32le(static_cast<std::uint32_t>(t.calPoints.size()));
    for (const auto& p : t.calPoints) {
        // Each point carries its own version word, taken from the one calPointVersion, so changing
        // that changes every point of the tune.
        b.u32le(t.calPointVersion);
        appendWide(b, p.name);
        appendDoubles(b, p.values);
    }
    appendDoubles(b, t.coefficients);
}

void appendPeriod(Bytes& b, const PeriodSpec& p) {
    b.u32le(p.version).u32le(p.periodId).u32le(p.compressMethod);
    appendBool(b, p.save);
    b.u32le(static_cast<std::uint32_t>(p.loops));
    // The two lists have separate counts, so a fixture may give them different lengths.
    appendU32s(b, p.tuneIds);
    appendU32s(b, p.numSpectra);
}

// The preferences library's evaluation block: tag "ICEV", version 1, the entries.
void appendEval(Bytes& b, const std::vector<EvalEntrySpec>& entries) {
    b.raw("ICEV").u32le(1).u32le(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        // The arrays of four are written without a count, so an entry is always 1 + 4 + 16 + 16 =
        // 37 bytes.
        appendBool(b, e.eic);
        for (const bool on : e.curvesOn) appendBool(b, on);
        for (const std::uint32_t id : e.ids) b.u32le(id);
        b.f64le(e.mz).f64le(e.tolerance);
    }
}

// Writes the count, then each key and its record through `append`. Nothing is sorted or merged:
// duplicate keys go out twice, and a period's key may differ from the id inside its record.
template <class Spec, class Append>
void appendMap(Bytes& b, const std::vector<std::pair<std::uint32_t, Spec>>& map, Append append) {
    b.u32le(static_cast<std::uint32_t>(map.size()));
    for (const auto& [key, record] : map) {
        b.u32le(key);
        append(b, record);
    }
}
}  // namespace

void appendWide(Bytes& b, const std::u16string& text) {
    // The prefix counts bytes, not characters: u"Tune" gives 8 and then four 2-byte units. A
    // surrogate pair counts as two units.
    b.u32le(static_cast<std::uint32_t>(2 * text.size()));
    for (const char16_t unit : text) b.u16le(unit);
}

ByteVector tuneBytes(const TuneSpec& tune) {
    Bytes b;
    appendTune(b, tune);
    return b.data;
}

ByteVector periodBytes(const PeriodSpec& period) {
    Bytes b;
    appendPeriod(b, period);
    return b.data;
}

ByteVector methodBytes(const MethodSpec& m) {
    Bytes b;
    b.u32le(m.version);
    appendWide(b, m.name);
    appendWide(b, m.description);
    // Version 1 goes straight from the description to the maps, without the evaluation block,
    // calibration mode and masses. Versions 1 and 2 end after the maps, version 3 adds the
    // preference bytes, and version 4 puts the persisted flag before them. A word such as 9 passes
    // all three tests and so gets the longest body.
    if (m.version != 1) {
        appendEval(b, m.evalEntries);
        b.u32le(static_cast<std::uint32_t>(m.calMode));
        appendDoubles(b, m.calMasses);
    }
    appendMap(b, m.tunes, appendTune);
    appendMap(b, m.periods, appendPeriod);
    if (m.version == 1 || m.version == 2) return b.data;
    if (m.version != 3) appendBool(b, m.persisted);
    b.u32le(static_cast<std::uint32_t>(m.evalPrefs.size())).raw(m.evalPrefs);
    return b.data;
}

ByteVector spectrumInfoBytes(const SpectrumSpec& s) {
    Bytes b;
    // Five words, an 8-byte double and three words: 20 + 8 + 12 = 40 bytes. The number of points
    // is not among them; it stands only in the amplitude object.
    b.u32le(s.infoVersion).u32le(s.number).u32le(s.runTime).u32le(s.tuneNum).u32le(s.totalSums);
    b.f64le(s.tic).u32le(static_cast<std::uint32_t>(s.polarity)).u32le(static_cast<std::uint32_t>(s.acqRate));
    b.u32le(s.compressed);
    return b.data;
}

ByteVector amplitudeBytes(const std::vector<double>& points) {
    Bytes b;
    appendDoubles(b, points);
    return b.data;
}

ByteVector externalCalibrationBytes(const TuneSpec& tune, std::uint32_t version) {
    Bytes b;
    // This word is separate from the tune's own version, so a test can make either one wrong while
    // the other stays valid.
    b.u32le(version);
    appendTune(b, tune);
    return b.data;
}

ByteVector lockMassBytes(const LockMassSpec& table) {
    Bytes b;
    // All three sections are written even when empty, so a default table is 16 bytes: the version
    // and three zero counts.
    b.u32le(table.version).u32le(static_cast<std::uint32_t>(table.coefficients.size()));
    for (const auto& [id, values] : table.coefficients) {
        b.u32le(id);
        appendDoubles(b, values);
    }
    b.u32le(static_cast<std::uint32_t>(table.errors.size()));
    for (const auto& [id, text] : table.errors) {
        b.u32le(id);
        appendWide(b, text);
    }
    b.u32le(static_cast<std::uint32_t>(table.preferences.size())).raw(table.preferences);
    return b.data;
}

TofBytes::TofBytes(std::uint32_t version, std::int64_t created) : m_version(version), m_created(created) {}

// Neither the type nor the data is checked, so a test can add unknown types or malformed records.
// Returning the object lets calls be chained.
TofBytes& TofBytes::object(std::uint32_t type, ByteVector data) {
    m_objects.push_back({type, std::move(data)});
    return *this;
}

TofBytes& TofBytes::method(const MethodSpec& method) { return object(kMethod, methodBytes(method)); }

TofBytes& TofBytes::spectrum(const SpectrumSpec& spectrum) { return info(spectrum).amplitudes(spectrum.points); }

TofBytes& TofBytes::info(const SpectrumSpec& spectrum) { return object(kSpectrumInfo, spectrumInfoBytes(spectrum)); }

TofBytes& TofBytes::amplitudes(const std::vector<double>& points) { return object(kSpectrumData, amplitudeBytes(points)); }

TofBytes& TofBytes::footer(const std::u16string& user, const std::u16string& description, std::uint32_t version) {
    // Replaces an earlier footer instead of adding a second one. The footer is kept out of
    // m_objects, so it stays last wherever it is set in the chain.
    m_footer.assign(1, Footer {user, description, version});
    return *this;
}

// Takes the object list as a parameter so that a reordered copy gets the same header and footer as
// the original.
ByteVector TofBytes::assemble(const std::vector<Object>& objects) const {
    Bytes b;
    tracfold_test::appendHeader(b, m_version, static_cast<std::uint64_t>(m_created));
    for (const auto& o : objects)
        tracfold_test::appendObject(b, {o.type, std::string(o.data.begin(), o.data.end())});
    if (!m_footer.empty()) tracfold_test::appendFooter(b, m_footer[0].user, m_footer[0].description, m_footer[0].version);
    return b.data;
}

ByteVector TofBytes::bytes() const { return assemble(m_objects); }

std::vector<TofBytes::Placed> TofBytes::objects() const {
    std::vector<Placed> placed;
    // The first object header follows the 12-byte container header, and each object header takes 8
    // bytes, so the first data starts at 20.
    std::size_t at = 12;
    for (const auto& o : m_objects) {
        placed.push_back({o.type, at, at + 8, o.data.size()});
        at += 8 + o.data.size();
    }
    if (!m_footer.empty()) {
        const auto& f = m_footer[0];
        // The footer data is 12 fixed bytes plus 2 for each UTF-16 unit: "operator" and "small
        // run" give 12 + 16 + 18 = 46.
        placed.push_back({kFooter, at, at + 8, 12 + 2 * f.user.size() + 2 * f.description.size()});
    }
    return placed;
}

std::size_t TofBytes::footerAt() const {
    std::size_t at = 12;
    for (const auto& o : m_objects) at += 8 + o.data.size();
    return at;
}

// Without a footer the cut falls at the full length, which truncated() accepts, so the whole file
// comes back.
ByteVector TofBytes::withoutFooter() const { return truncated(bytes(), footerAt()); }

ByteVector TofBytes::withObjectsSwapped(std::size_t a, std::size_t b) const {
    // Works on a copy, so the builder itself keeps its order; at() throws on an index outside the
    // list.
    auto objects = m_objects;
    std::swap(objects.at(a), objects.at(b));
    return assemble(objects);
}

ByteVector truncated(const ByteVector& bytes, std::size_t n) {
    // Checked first because moving the iterator past the end would be undefined; n equal to the
    // size is allowed.
    if (n > bytes.size()) throw std::out_of_range("truncated: longer than the file");
    return ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

ByteVector patchedU32(ByteVector bytes, std::size_t offset, std::uint32_t value) {
    kestrum_test::Bytes b;
    b.data = std::move(bytes);
    b.putU32le(offset, value);
    return std::move(b.data);
}

TuneSpec tuneNamed(const std::u16string& name, float specPerSec) {
    TuneSpec t;
    t.name = name;
    t.specPerSec = specPerSec;
    return t;
}

std::vector<SpectrumSpec> spectra(std::uint32_t count, std::uint32_t bins) {
    std::vector<SpectrumSpec> out;
    for (std::uint32_t n = 0; n < count; ++n) {
        SpectrumSpec s;
        s.number = n;
        s.runTime = 100 * (n + 1);
        s.tic = 1000.0 + n;
        // Up to 100 bins, no value occurs in two spectra, so mixed-up amplitudes show. Spectrum 1
        // has run time 200, tic 1001 and points 100 to 107 with 8 bins.
        for (std::uint32_t i = 0; i < bins; ++i) s.points.push_back(static_cast<double>(n * 100 + i));
        out.push_back(std::move(s));
    }
    return out;
}

// The objects come out as types 4, 1, 2, 1, 2, 3, so index 0 is the method and indices 1 to 4 are
// the two spectrum pairs.
TofBytes smallRun() {
    TofBytes file;
    file.method(MethodSpec {});
    for (const auto& s : spectra(2)) file.spectrum(s);
    file.footer(u"operator", u"small run");
    return file;
}

}  // namespace calvault_testing
