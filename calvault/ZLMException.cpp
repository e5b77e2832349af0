#include "calvault/ZLMException.h"

#include <cstdint>

ZLMException::ZLMException(const std::wstring& message)
    : std::runtime_error("ZLM Exception with wide string. "), m_message(message) {}

ZLMException::~ZLMException() = default;

const char* ZLMException::what() const noexcept {
    try {
        std::string text = std::runtime_error::what();
        text.reserve(text.size() + m_message.size());
        for (const wchar_t unit : m_message) text.push_back(static_cast<char>(static_cast<std::uint32_t>(unit) & 0xFF));
        m_what = std::move(text);
        return m_what.c_str();
    } catch (...) {
        // Out of memory while building the text: the base message still names the exception.
        return std::runtime_error::what();
    }
}
