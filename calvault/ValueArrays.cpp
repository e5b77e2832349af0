#include "calvault/ValueArrays.h"

#include <locale>
#include <new>
#include <sstream>

#include "calvault/CalvaultStrings.h"
#include "calvault/RecordIO.h"

namespace CALVAULT {
namespace {
// Points of a stream that cannot tell its length are read in pieces of this many, so a hostile
// count costs no more memory than the points that really arrive.
constexpr std::size_t kPiecePoints = 1 << 17;

bool failed(const std::ios& s) { return s.fail() || s.bad(); }

std::wstring exactText(const std::vector<double>& values) {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out << L' ';
        out << values[i];
    }
    if (!out) throw std::bad_alloc();  // a string stream out of memory keeps a cut text
    return out.str();
}
}  // namespace

BinaryWriter& operator<<(BinaryWriter& writer, const CURVE_AMPLArray& points) {
    if (points.vector().size() > 0xFFFFFFFFu) ThrowMessage(kAmplitudeWriteFailure);
    const auto count = static_cast<std::uint32_t>(points.vector().size());
    writer << count;
    auto& stream = writer.stream();
    // One block, as the doubles lie in memory (little-endian IEEE 754 on this host).
    if (count)
        stream.write(reinterpret_cast<const char*>(points.GetData()),
                     static_cast<std::streamsize>(std::uint64_t {count} * sizeof(double)));
    if (failed(stream)) ThrowMessage(kAmplitudeWriteFailure);
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, CURVE_AMPLArray& points) {
    std::uint32_t count = 0;
    reader >> count;
    auto& stream = reader.stream();
    const std::uint64_t bytes = std::uint64_t {count} * sizeof(double);
    if (const auto left = detail::BytesLeft(reader)) {
        if (bytes > *left) {
            stream.setstate(std::ios::failbit);
            ThrowMessage(kAmplitudeReadFailure);
        }
        points.SetSize(count);
        if (count) stream.read(reinterpret_cast<char*>(points.GetData()), static_cast<std::streamsize>(bytes));
    } else {
        auto& values = points.vector();
        values.clear();
        while (values.size() < count && !failed(stream)) {
            const std::size_t at = values.size();
            const std::size_t piece = std::min<std::size_t>(kPiecePoints, count - at);
            values.resize(at + piece);
            stream.read(reinterpret_cast<char*>(values.data() + at), static_cast<std::streamsize>(piece * sizeof(double)));
        }
    }
    if (failed(stream)) ThrowMessage(kAmplitudeReadFailure);
    return reader;
}

std::wstring ToWStr(const CURVE_AMPLArray& points) { return exactText(points.vector()); }
std::wstring ToWStr(const MZArray& values) { return exactText(values.vector()); }

void FromWStr(const std::wstring& text, CURVE_AMPLArray& points) { detail::ParseList(text, points.vector()); }

}  // namespace CALVAULT
