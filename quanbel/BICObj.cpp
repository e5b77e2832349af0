/*
 * Keeps a list of peak values beside the ion chromatogram it derives from, one entry for each
 * point added through AddBICPoint. Adding and purging go to the base and the list in turn, and
 * reads past the end of the list yield 0.0, so a list shorter than the points can still be drawn.
 * AddBICCurve takes times and amplitudes from the base and the other traces from the entries.
 * Loading reads into temporaries first and replaces what is held only once a record has been read
 * in full.
 */
#include "quanbel/BICObj.h"

#include <stdexcept>
#include <string>

#include "mervane/XMLBuilder.h"
#include "mervane/XMLText.h"
#include "calvault/NumberLists.h"
#include "platform/Archive.h"
#include "outside/tunesets/Preferences.h"
#include "outside/zmmseval/Evaluation.h"
#include "quanbel/ArchiveForms.h"
#include "quanbel/EvaluationSupport.h"
#include "quanbel/ICObjImpl.h"

namespace {

constexpr std::int32_t kCurrentVersion = 1;
// The stored size of one entry, 56 bytes, which bounds the count: with 112 bytes left, a count of
// 3 is refused. It must change together with the fields that storeEntries and loadEntries stream.
constexpr std::uint64_t kEntryBytes = 7 * sizeof(double);

// The field order here is the file format, so loadEntries has to name the fields in the same
// order.
void storeEntries(platform::Archive& ar, const std::vector<BICCurves>& entries) {
    ar << static_cast<std::uint32_t>(entries.size());
    for (const BICCurves& c : entries)
        ar << c.resolution << c.mass << c.noise << c.baseline << c.signalToNoise << c.area << c.bin;
}

std::vector<BICCurves> loadEntries(platform::Archive& ar) {
    std::vector<BICCurves> entries(quanbel_detail::ReadBoundedCount(ar, kEntryBytes, "BIC curve entry"));
    for (BICCurves& c : entries)
        ar >> c.resolution >> c.mass >> c.noise >> c.baseline >> c.signalToNoise >> c.area >> c.bin;
    return entries;
}

}  // namespace

BICObj::BICObj() : ICObj(TIC), m_curves(std::make_unique<std::vector<BICCurves>>()) {}

// Copies the list itself, not the pointer, so the two objects never share entries.
BICObj::BICObj(const BICObj& other) : ICObj(other), m_curves(std::make_unique<std::vector<BICCurves>>(*other.m_curves)) {}

BICObj& BICObj::operator=(const BICObj& other) {
    if (this == &other) return *this;
    ICObj::operator=(other);
    *m_curves = *other.m_curves;
    return *this;
}

BICObj::~BICObj() = default;

ResultFile::RESULT_TYPE BICObj::QResultType() const { return ResultFile::RT_BIC; }

std::wstring BICObj::QTitleString() const { return L"BIC"; }

void BICObj::Clear() {
    ICObj::Clear();
    m_curves->clear();
}

int BICObj::AddBICPoint(const BICPoint& point) {
    if (QStatus(0)) WStatus(STATUS_LOADED);
    // The point is both an ICPoint and a BICCurves; each of the two calls takes only its own half.
    AddICPoint(point);
    m_curves->push_back(point);
    // This is the entry index. It can differ from the point index after a version 0 record was
    // loaded, because that replaces the entries and leaves the points.
    return static_cast<int>(m_curves->size() - 1);
}

void BICObj::Purge(int n) {
    if (n < 0) throw std::invalid_argument("cannot purge " + std::to_string(n) + " points");
    // Tested before the base is touched, since erasing beyond the end of a vector is undefined.
    // With 5 entries, n = 5 empties the list and n = 6 changes nothing.
    if (m_curves->size() < static_cast<std::size_t>(n)) return;
    ICObj::Purge(n);
    m_curves->erase(m_curves->begin(), m_curves->begin() + n);
}

double BICObj::EntryValue(std::uint32_t i, double BICCurves::*value) const {
    // A caller's -1 arrives as 4294967295; read as signed it is reported as an error instead of
    // passing for an index beyond the entries.
    if (static_cast<std::int32_t>(i) < 0)
        throw std::invalid_argument("BIC entry " + std::to_string(static_cast<std::int32_t>(i)) + " is below 0");
    return i < m_curves->size() ? (*m_curves)[i].*value : 0.0;
}

double BICObj::QResolutionAt(std::uint32_t i) const { return EntryValue(i, &BICCurves::resolution); }
double BICObj::QMassAt(std::uint32_t i) const { return EntryValue(i, &BICCurves::mass); }
double BICObj::QBinAt(std::uint32_t i) const { return EntryValue(i, &BICCurves::bin); }
std::uint32_t BICObj::QNumCurveEntries() const { return static_cast<std::uint32_t>(m_curves->size()); }

bool BICObj::CalcSmoothResolution(const Preferences& prefs) {
    if (QStatus(0)) return false;
    try {
        std::vector<double> resolutions;
        resolutions.reserve(m_curves->size());
        for (const BICCurves& c : *m_curves) resolutions.push_back(c.resolution);
        // The resolutions stand where the amplitudes would, so the chromatogram smoothing can run
        // on them unchanged.
        ZMMSEVAL::ComCurve curve = quanbel_detail::chromatogramCurve(QRunTimesAsDoubles(), resolutions, prefs);
        // Only the smoothing set takes part.
        curve.params = ZMMSEVAL::EvalParams {};
        curve.params.smooth = prefs.ChromatogramParams().smooth;
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteSmooth, curve)) return false;
        // Written back only after the evaluation succeeded, so a false result leaves the trace as
        // it was. Both bounds are needed because the evaluation hands back its own y vector.
        for (std::size_t i = 0; i < m_curves->size() && i < curve.y.size(); ++i) (*m_curves)[i].resolution = curve.y[i];
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void BICObj::AddBICCurve(XMLBuilder& builder, const MZPeakField& field) const {
    // The points, not the entries, set the length, so both axes carry the same number of values.
    const std::uint32_t n = QNumCurvePoints();
    std::vector<std::uint32_t> times(n);
    std::vector<double> y(n, 0.0);
    for (std::uint32_t i = 0; i < n; ++i) {
        times[i] = QRunTimeAt(static_cast<int>(i));
        const BICCurves* c = i < m_curves->size() ? &(*m_curves)[i] : nullptr;
        switch (static_cast<std::int32_t>(field.type)) {
        case 0: y[i] = QAmplitudeAt(static_cast<int>(i)); break;
        case 1: y[i] = c ? c->mass : 0.0; break;
        case 2:
        case 3: y[i] = c ? c->resolution : 0.0; break;
        case 4: y[i] = c ? c->bin : 0.0; break;
        default: break;  // a trace of zeros
        }
    }
    builder.StartNode(L"Curve");
    builder.WAttribute(L"Id", std::to_wstring(QDataID()));
    builder.StartNode(L"Profile");
    builder.WNode(L"XAxis", CALVAULT::CvtIdList(times));
    // Nine significant digits would cut a bin of 123456.789012 to 123456.789; the fixed decimals
    // keep it whole.
    builder.WNode(L"YAxis", field.type == MZPeakField::Types {4} ? ToWStrWithReqdDecPrec(y) : ToWStrWithReqdPrec(y));
    builder.EndNode();
    builder.EndNode();
}

void BICObj::Serialize(platform::Archive& archive) {
    // Loading has to consume all three records too, or whatever follows in the archive would be
    // read from the wrong position. Each record read replaces what the one before it gave.
    for (int copy = 0; copy < 3; ++copy) {
        if (archive.IsLoading())
            Load(archive);
        else
            Store(archive);
    }
}

void BICObj::Store(platform::Archive& ar) const {
    ar << kCurrentVersion;
    StoreRecord(ar);
    storeEntries(ar, *m_curves);
}

void BICObj::Load(platform::Archive& ar) {
    // The call is virtual, so a derived class that reports another type is refused before a byte
    // is read.
    if (QResultType() != ResultFile::RT_BIC) throw ResultFile::ERR_WRONG_RESULT_TYPE;
    const std::int32_t version = quanbel_detail::ReadVersion(ar, kCurrentVersion);
    if (version == 0) {
        *m_curves = loadEntries(ar);
        // The old form has no chromatogram part: points, settings and peaks stay as they are.
        return;
    }
    // The chromatogram part is read into a copy (the old record forms read peaks into those held)
    // and taken only when the entries have been read as well. Status and data id are not stored.
    BICObj read(*this);
    read.LoadRecord(ar);
    std::vector<BICCurves> entries = loadEntries(ar);
    // The assignment below also copies status and data id through CurveCommand, so this object's
    // own are saved first and put back afterwards.
    const std::uint32_t status = QStatusWord();
    const std::uint32_t dataId = QDataID();
    ICObj::operator=(read);
    // Sets the whole word; WStatus would only OR bits into what the assignment left.
    WStatusWord(status);
    WDataID(dataId);
    *m_curves = std::move(entries);
}
