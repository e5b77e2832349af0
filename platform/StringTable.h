#pragma once
// Each library's messages by numeric id, in place of the platform's string resources.
// A library keeps one table, built on first use inside a function (never a static
// initialiser that could run before the table is needed).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace platform {

class StringTable {
public:
    StringTable(std::initializer_list<std::pair<std::uint32_t, std::string_view>> entries) {
        for (const auto& [id, text] : entries) m_texts.emplace(id, std::string(text));
    }
    /// The message with this id, or nullopt when the table has none.
    std::optional<std::string_view> find(std::uint32_t id) const {
        const auto it = m_texts.find(id);
        if (it == m_texts.end()) return std::nullopt;
        return std::string_view(it->second);
    }
    std::size_t size() const { return m_texts.size(); }

private:
    std::unordered_map<std::uint32_t, std::string> m_texts;
};

/// The text every library raises when a message id is not in its table.
inline constexpr std::string_view kStringResourceError = "Error loading string resource";

}  // namespace platform
