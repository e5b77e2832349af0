#pragma once
// Internal to Calvault: two-way maps between enumeration values and their texts, each built on
// first use by the function that owns it and only read afterwards.
#include <boost/bimap.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace CALVAULT::detail {

template <class E>
class EnumTexts {
public:
    EnumTexts(std::initializer_list<std::pair<E, const wchar_t*>> pairs) {
        for (const auto& [value, text] : pairs) m_map.insert({value, std::wstring(text)});
    }
    std::optional<std::wstring> text(E value) const {
        const auto it = m_map.left.find(value);
        if (it == m_map.left.end()) return std::nullopt;
        return it->second;
    }
    std::optional<E> value(const std::wstring& text) const {
        const auto it = m_map.right.find(text);
        if (it == m_map.right.end()) return std::nullopt;
        return it->second;
    }

private:
    boost::bimap<E, std::wstring> m_map;
};

}  // namespace CALVAULT::detail
