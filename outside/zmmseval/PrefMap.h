#pragma once
// A flat map of named preference values, kept as texts: the exchange form of the evaluation
// settings. Numbers are written and read in the C locale; doubles with 17 significant digits so
// that they come back exactly.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

class XMLBuilder;
class XMLParser;

namespace ZMMSEVAL {

class PrefMap {
public:
    PrefMap() = default;

    void Set(const std::wstring& name, const std::wstring& text) { m_values[name] = text; }
    void SetDouble(const std::wstring& name, double value);
    void SetUInt(const std::wstring& name, std::uint32_t value);
    void SetInt(const std::wstring& name, std::int32_t value);
    void SetBool(const std::wstring& name, bool value);

    /// The text of a name, or nothing when the map lacks it.
    std::optional<std::wstring> QText(const std::wstring& name) const;
    /// Nothing when the name is absent; std::invalid_argument when its text is not such a value.
    std::optional<double> QDouble(const std::wstring& name) const;
    std::optional<std::uint32_t> QUInt(const std::wstring& name) const;
    std::optional<std::int32_t> QInt(const std::wstring& name) const;
    std::optional<bool> QBool(const std::wstring& name) const;

    const std::map<std::wstring, std::wstring>& QValues() const { return m_values; }
    std::size_t QSize() const { return m_values.size(); }
    void Clear() { m_values.clear(); }
    bool operator==(const PrefMap&) const = default;

private:
    std::map<std::wstring, std::wstring> m_values;
};

/// Writes element "PrefMap" under the open element, one "Pref" item a value with its "Name".
const XMLBuilder& operator<<(const XMLBuilder& builder, const PrefMap& map);
/// Replaces the map by the "PrefMap" element under the open element (empty when there is none).
/// Items of another name and items without a name are passed over; a repeated name keeps its first value.
const XMLParser& operator>>(const XMLParser& parser, PrefMap& map);

}  // namespace ZMMSEVAL
