/*
 * Holds the stream checks, XML element lookups and number formatting that the record codecs share.
 * Counts are compared with the bytes left before they size memory, and a missing XML element
 * becomes an exception, so codecs need no checks of their own.
 */
#include "calvault/RecordIO.h"

#include <new>
#include <stdexcept>

#include "mervane/XMLParser.h"
#include "mervane/XMLResult.h"

namespace CALVAULT::detail {

std::optional<std::uint64_t> BytesLeft(BinaryReader& reader) {
    // Works on the buffer directly, so measuring does not change the stream's state flags.
    auto* buffer = reader.stream().rdbuf();
    if (!buffer || reader.stream().fail()) return std::nullopt;
    const auto here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1)) return std::nullopt;
    const auto end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    // Returns to the old position before the end is judged, so the next read continues where it
    // was.
    buffer->pubseekpos(here, std::ios::in);
    if (end == std::streampos(-1) || end < here) return std::nullopt;
    return static_cast<std::uint64_t>(end - here);
}

// With 20 bytes left, 3 items of 8 bytes need 24 and are refused, while 2 pass.
void CheckCount(BinaryReader& reader, std::uint64_t count, std::uint64_t width, const char* failure) {
    const auto left = BytesLeft(reader);
    // An unknown length passes unchecked; ReadList then grows its list item by item.
    if (!left || width == 0) return;
    // count < 2^32 and width is small: the product cannot overflow 64 bits.
    if (count * width > *left) {
        reader.stream().setstate(std::ios::failbit);
        throw std::runtime_error(failure);
    }
}

std::uint32_t ReadVersion(BinaryReader& reader) {
    std::uint32_t version = 0;
    reader >> version;
    return version;
}

void ThrowMissingElement(const wchar_t* name) { throw XMLResultException {1001, name}; }

void EnterElement(const XMLParser& parser, const wchar_t* name) {
    if (!parser.StartNode(name)) ThrowMissingElement(name);
}

std::wstring RequiredText(const XMLParser& parser, const wchar_t* name) {
    std::wstring text;
    if (!parser.QNode(name, text)) ThrowMissingElement(name);
    return text;
}

namespace {
template <class T>
std::wstring streamText(const T& value) {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    if (!out) throw std::bad_alloc();  // a string stream out of memory keeps a cut text
    return out.str();
}
}  // namespace

std::wstring NumberText(double value) { return streamText(value); }
std::wstring NumberText(float value) { return streamText(value); }
std::wstring NumberText(std::int32_t value) { return streamText(value); }
std::wstring NumberText(std::uint32_t value) { return streamText(value); }

}  // namespace CALVAULT::detail
