#pragma once
// Result codes with messages for command code, and a small XML event notification.
#include <cstdint>
#include <memory>
#include <string>

#include "mervane/Export.h"

class XMLBuilder;

/// A command's outcome. Thrown by value; deliberately not a standard exception.
struct MERVANE_API XMLResultException {
    std::uint32_t code = 0;
    std::wstring message;
};

/// "file#function#line: " (each part optional; the file after its last '\') then message `code`
/// of Mervane's table. A code the table lacks throws ABStringResourceError.
MERVANE_API XMLResultException CreateXmlResult(const wchar_t* file, const wchar_t* function, std::uint32_t line,
                                               std::uint32_t code);
/// The same prefix followed by `message`; no table lookup.
MERVANE_API XMLResultException CreateXmlResult(const wchar_t* file, const wchar_t* function, std::uint32_t line,
                                               std::uint32_t code, const std::wstring& message);
/// Message `id` of Mervane's own string table.
MERVANE_API std::wstring LoadMervaneResourceStr(std::uint32_t id);

/// An element "Event" with the attribute "Id".
class MERVANE_API EventResult {
public:
    /// Values are defined by the users of the class.
    enum EventId : std::int32_t {};
    explicit EventResult(EventId id);
    ~EventResult();
    EventResult(const EventResult&) = delete;
    EventResult& operator=(const EventResult&) = delete;
    /// Closes the element (first call only) and returns the document's markup.
    std::wstring QXML();

private:
    std::unique_ptr<XMLBuilder> m_builder;
    bool m_ended = false;
};
