/*
 * Forms exceptions from a result code, a message and an optional source position, and wraps an
 * XMLBuilder to produce a single Event element.
 */
#include "mervane/XMLResult.h"

#include <sstream>

#include "mervane/ABString.h"
#include "mervane/MervaneStrings.h"
#include "mervane/XMLBuilder.h"

std::wstring LoadMervaneResourceStr(std::uint32_t id) { return ABLoadString(MervaneStringTable(), id); }

XMLResultException CreateXmlResult(const wchar_t* file, const wchar_t* function, std::uint32_t line, std::uint32_t code,
                                   const std::wstring& message) {
    std::wostringstream text;
    if (file) {
        const std::wstring name = file;
        const auto slash = name.rfind(L'\\');
        text << (slash == std::wstring::npos ? name : name.substr(slash + 1)) << L'#';
    }
    if (function) text << function << L'#';
    if (line != 0) text << line << L": ";
    text << message;
    return XMLResultException {code, text.str()};
}

XMLResultException CreateXmlResult(const wchar_t* file, const wchar_t* function, std::uint32_t line,
                                   std::uint32_t code) {
    // The code doubles as the id of its message.
    return CreateXmlResult(file, function, line, code, LoadMervaneResourceStr(code));
}

EventResult::EventResult(EventId id) : m_builder(std::make_unique<XMLBuilder>()) {
    m_builder->StartNode(L"Event");
    m_builder->WAttribute(L"Id", std::to_wstring(static_cast<std::int32_t>(id)));
}

EventResult::~EventResult() = default;

std::wstring EventResult::QXML() {
    // A second EndNode would find the stack empty and throw, so the flag lets QXML be called
    // repeatedly.
    if (!m_ended) {
        m_builder->EndNode();
        m_ended = true;
    }
    return m_builder->QXML();
}
