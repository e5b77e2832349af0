#pragma once
// Internal to Calvault: what the tune parts' codecs share.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "calvault/RecordIO.h"
#include "mervane/BinaryStream.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "mervane/XMLText.h"

namespace CALVAULT::detail {

/// Strings of the bounded binary forms keep at most this many UTF-16 units.
inline constexpr std::size_t kBoundedTextUnits = 256;
/// Lists of the bounded binary forms keep their first sixteen entries.
inline constexpr std::size_t kBoundedListEntries = 16;

/// Floats agree within 1e-6, the difference taken in single precision.
inline bool FloatsAgree(float a, float b) { return std::fabs(a - b) <= 1e-6f; }
/// Doubles agree within the same single-precision 1e-6, widened.
inline bool DoublesAgree(double a, double b) { return std::fabs(a - b) <= static_cast<double>(1e-6f); }

/// A string of a binary form; cut to its first 256 units in the bounded form.
inline void WriteText(BinaryWriter& writer, const std::wstring& text, bool bounded) {
    if (bounded && text.size() > kBoundedTextUnits)
        writer << text.substr(0, kBoundedTextUnits);
    else
        writer << text;
}

/// An optional child element: when present its text is read into `value`, else `value` stays.
template <class T>
void ReadChild(const XMLParser& parser, const wchar_t* name, T& value) {
    std::wstring text;
    if (parser.QNode(name, text)) ParseNumber(text, value);
}
inline void ReadChild(const XMLParser& parser, const wchar_t* name, std::wstring& value) {
    std::wstring text;
    if (parser.QNode(name, text)) value = text;
}

/// One plain field of a tune part: its name (also its XML element) and where it lives. A part's
/// forms walk its table of them, in the order the stored forms hold the fields.
template <class Part>
struct PartField {
    const wchar_t* name;
    std::variant<float Part::*, std::int32_t Part::*, ABInt64 Part::*, std::wstring Part::*,
                 std::vector<std::int32_t> Part::*>
        member;
};

template <class... F>
struct Visit : F... {
    using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class... F>
Visit(F...) -> Visit<F...>;

/// The fields in the binary form: numbers as they are, a list as its 32-bit count and entries.
template <class Part>
void WriteFields(BinaryWriter& writer, const Part& part, std::span<const PartField<Part>> fields, bool bounded) {
    for (const auto& field : fields) {
        std::visit(Visit {[&](std::wstring Part::*f) { WriteText(writer, part.*f, bounded); },
                          [&](std::vector<std::int32_t> Part::*f) {
                              const auto& list = part.*f;
                              const std::size_t n = bounded ? std::min(list.size(), kBoundedListEntries) : list.size();
                              writer << static_cast<std::uint32_t>(n);
                              for (std::size_t i = 0; i < n; ++i) writer << list[i];
                          },
                          [&](auto f) { writer << part.*f; }},
                   field.member);
    }
}

/// The reverse; a list's count is checked against the bytes there before it sizes the list.
template <class Part>
void ReadFields(BinaryReader& reader, Part& part, std::span<const PartField<Part>> fields) {
    for (const auto& field : fields) {
        std::visit(Visit {[&](std::vector<std::int32_t> Part::*f) {
                              std::uint32_t count = 0;
                              reader >> count;
                              ReadList(reader, count, sizeof(std::int32_t), part.*f,
                                       [&](std::int32_t& entry) { reader >> entry; });
                          },
                          [&](auto f) { reader >> part.*f; }},
                   field.member);
    }
}

/// Floats within 1e-6, everything else exactly.
template <class Part>
bool FieldsAgree(const Part& a, const Part& b, std::span<const PartField<Part>> fields) {
    for (const auto& field : fields) {
        const bool same = std::visit(Visit {[&](float Part::*f) { return FloatsAgree(a.*f, b.*f); },
                                            [&](auto f) { return a.*f == b.*f; }},
                                     field.member);
        if (!same) return false;
    }
    return true;
}

/// One child element a field, named after it.
template <class Part>
void WriteFieldNodes(const XMLBuilder& builder, const Part& part, std::span<const PartField<Part>> fields) {
    for (const auto& field : fields) {
        builder.WNode(field.name, std::visit(Visit {[&](std::wstring Part::*f) { return part.*f; },
                                                    [&](ABInt64 Part::*f) { return ::ToWStr(part.*f); },
                                                    [&](std::vector<std::int32_t> Part::*f) { return ListText(part.*f); },
                                                    [&](auto f) { return NumberText(part.*f); }},
                                             field.member));
    }
}

/// The reverse: an absent child keeps its field, except a list's, which must be there.
template <class Part>
void ReadFieldNodes(const XMLParser& parser, Part& part, std::span<const PartField<Part>> fields) {
    for (const auto& field : fields) {
        std::visit(Visit {[&](ABInt64 Part::*f) {
                              std::wstring text;
                              if (parser.QNode(field.name, text)) ::FromWStr(text, part.*f);
                          },
                          [&](std::vector<std::int32_t> Part::*f) {
                              ParseList(RequiredText(parser, field.name), part.*f);
                          },
                          [&](auto f) { ReadChild(parser, field.name, part.*f); }},
                   field.member);
    }
}

}  // namespace CALVAULT::detail
