/*
 * Moves a complete tune between memory, a binary stream, XML and a COM string, and exchanges its
 * mass calibration with TofCalibrate. The tune writes its own version word, then lets each part
 * write itself, then adds the calibration points and coefficients; ReadVerCur takes them back in
 * that same order. SerializeSizeLimit produces the same layout with shorter lists, so one reader
 * serves both. EncodeTune and DecodeTune wrap the full binary form in the bytes of a BSTR.
 */
#include "calvault/Tune.h"

#include <algorithm>
#include <sstream>

#include "calvault/CalvaultStrings.h"
#include "calvault/NumberLists.h"
#include "calvault/RecordIO.h"
#include "calvault/TofCalibrate.h"
#include "calvault/TuneText.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"

namespace CALVAULT {
namespace {
constexpr std::uint32_t kTuneVersion = 1;
constexpr std::uint32_t kControlVersion = 1;
// The bounded form keeps at most this many points and coefficients.
constexpr std::size_t kBoundedPoints = 20;
constexpr std::size_t kBoundedCoefficients = 20;
// The smallest stored calibration point: version word, empty name, empty value list.
constexpr std::uint64_t kMinCalPointBytes = 12;
}  // namespace

// The members get their own defaults first; the assignment then overwrites only density, order,
// points and coefficients with those of a default calibration.
Tune::Tune() { *this = TofCalibrate(); }

Tune& Tune::operator=(const TofCalibrate& calibration) {
    Control.DataDensity = calibration.QDataDensity();
    Control.PolyOrder = calibration.QPolyOrder();
    const int points = calibration.QNCalPoints();
    std::vector<TuneCalPoint> list;
    list.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        TuneCalPoint point;
        double mz = 0.0;
        double bin = 0.0;
        calibration.QCurrentCalPt(i, mz, bin, point.CalPointName);
        point.CalPoint = {mz, bin};
        list.push_back(std::move(point));
    }
    // The points are collected in a local list and moved in once complete, so an exception in the
    // loop leaves the previous points in place.
    CalPoints = std::move(list);

    std::vector<double> coefficients;
    calibration.QPolyCoefficients(coefficients);
    // A fit can hold more terms than points (the two-point quadratic holds three): keep every
    // term the order asks for, and none without points.
    std::size_t keep = 0;
    if (points > 0) {
        // Computed in 64 bits so that adding 1 to the largest 32-bit order cannot overflow.
        // Because points is above 0 here, the maximum is positive even for a negative order, which
        // keeps the cast to size_t below valid. Seven points with order 1 give max(7, 2) = 7; two
        // points with order 2 give max(2, 3) = 3.
        const long long wanted = std::max<long long>(points, static_cast<long long>(Control.PolyOrder) + 1);
        keep = std::min({coefficients.size(), kBoundedCoefficients, static_cast<std::size_t>(wanted)});
    }
    coefficients.resize(keep);
    PolyCoefficients = std::move(coefficients);
    return *this;
}

bool Tune::operator==(const Tune& o) const {
    if (this == &o) return true;
    // Equal sizes must be established first, because the loop indexes both vectors with one
    // counter.
    if (PolyCoefficients.size() != o.PolyCoefficients.size()) return false;
    for (std::size_t i = 0; i < PolyCoefficients.size(); ++i)
        if (!detail::DoublesAgree(PolyCoefficients[i], o.PolyCoefficients[i])) return false;
    return Info == o.Info && Source == o.Source && Control == o.Control && Syringe == o.Syringe &&
           CalPoints == o.CalPoints;
}

void Tune::SerializeSizeLimit(BinaryWriter& writer) const {
    try {
        writer << kTuneVersion;
        Info.SerializeSizeLimit(writer);
        Source.SerializeSizeLimit(writer);
        Control.SerializeSizeLimit(writer);
        Syringe.SerializeSizeLimit(writer);
        // The count written is the shortened one, matching the elements that follow. With 25
        // points the stream says 20 and holds 20; writing 25 would make the reader take
        // coefficient data for points.
        const std::size_t points = std::min(CalPoints.size(), kBoundedPoints);
        writer << static_cast<std::uint32_t>(points);
        for (std::size_t i = 0; i < points; ++i) CalPoints[i].SerializeSizeLimit(writer);
        const std::size_t coefficients = std::min(PolyCoefficients.size(), kBoundedCoefficients);
        writer << static_cast<std::uint32_t>(coefficients);
        for (std::size_t i = 0; i < coefficients; ++i) writer << PolyCoefficients[i];
    } catch (...) {
        // The bounded form never throws: its caller keeps whatever reached the stream, and the
        // stream's own state says that it is incomplete.
    }
}

void Tune::ReadVerCur(BinaryReader& reader) {
    reader >> Info >> Source;
    // Reads the control part with this file's own version constant instead of the part's >>
    // operator, so this constant and the one in TuneControl.cpp must change together.
    detail::ReadVersioned(reader, Control, kControlVersion, kUnknownTuneControlVersion);
    reader >> Syringe;
    std::uint32_t count = 0;
    reader >> count;
    detail::ReadList(reader, count, kMinCalPointBytes, CalPoints, [&](TuneCalPoint& point) { reader >> point; });
    reader >> PolyCoefficients;
}

BinaryWriter& operator<<(BinaryWriter& writer, const Tune& tune) {
    writer << kTuneVersion << tune.Info << tune.Source << tune.Control << tune.Syringe;
    writer << static_cast<std::uint32_t>(tune.CalPoints.size());
    for (const auto& point : tune.CalPoints) writer << point;
    writer << tune.PolyCoefficients;
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, Tune& tune) {
    return detail::ReadVersioned(reader, tune, kTuneVersion, kUnknownTuneVersion);
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const Tune& tune) {
    builder.StartNode(L"Tune");
    builder << tune.Info << tune.Source << tune.Control << tune.Syringe;
    builder.StartList(L"Calibration");
    for (const auto& point : tune.CalPoints) builder << point;
    builder.EndList();
    builder.WNode(L"PolyCoefficient", CvtDoubleList(tune.PolyCoefficients));
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, Tune& tune) {
    detail::EnterElement(parser, L"Tune");
    parser >> tune.Info >> tune.Source >> tune.Control >> tune.Syringe;
    // Emptied before the list is looked for, so a tune object that is reused does not keep old
    // points when the element is absent or append new ones to them.
    tune.CalPoints.clear();
    int count = 0;
    if (parser.StartList(L"Calibration", count)) {
        for (int i = 0; i < count; ++i) {
            // A fresh point for each element keeps an absent name attribute from inheriting the
            // name of the point before it.
            TuneCalPoint point;
            parser >> point;
            tune.CalPoints.push_back(std::move(point));
        }
        parser.EndList();
    }
    CvtDoubleList(detail::RequiredText(parser, L"PolyCoefficient"), tune.PolyCoefficients);
    parser.EndNode();
    return parser;
}

_bstr_t EncodeTune(const Tune& tune) {
    std::ostringstream out;
    BinaryWriter writer(out);
    writer << tune;
    const std::string bytes = out.str();
    // SysAllocStringByteLen takes a 32-bit length, so a longer form has to be refused before the
    // cast would shorten it.
    if (bytes.size() > 0xFFFFFFFFu) throw _com_error(E_OUTOFMEMORY);
    BSTR blob = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
    if (!blob) throw _com_error(E_OUTOFMEMORY);
    // Passing false hands the BSTR over without copying it; the returned _bstr_t frees it, so it
    // must not be freed here.
    return _bstr_t(blob, false);
}

Tune DecodeTune(BSTR blob) {
    const UINT length = SysStringByteLen(blob);
    // The byte length is used because the binary form may contain zero bytes, at which a search
    // for a terminator would stop. For a null blob the length is 0, and the pointer is then never
    // read.
    std::istringstream in(length ? std::string(reinterpret_cast<const char*>(blob), length) : std::string());
    BinaryReader reader(in);
    Tune tune;
    detail::ReadVersioned(reader, tune, kTuneVersion, kUnknownTuneVersion);
    return tune;
}

}  // namespace CALVAULT
