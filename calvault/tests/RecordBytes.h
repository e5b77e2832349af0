#pragma once
// Byte fixtures for the record tests, written from the records' layouts, and small helpers to
// run a record through the binary streams and the XML forms.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mervane/BinaryStream.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "platform/testing/TestSupport.h"

namespace calvault_test {

using ByteVector = std::vector<std::uint8_t>;

/// Appends a wide string as the chain writes it: its byte count, then UTF-16LE units.
inline kestrum_test::Bytes& wstr(kestrum_test::Bytes& b, const std::u16string& text) {
    b.u32le(static_cast<std::uint32_t>(2 * text.size()));
    for (const char16_t unit : text) b.u16le(unit);
    return b;
}

/// The bytes `write` puts into a binary writer.
inline ByteVector written(const std::function<void(BinaryWriter&)>& write) {
    std::ostringstream out;
    BinaryWriter writer(out);
    write(writer);
    const std::string s = out.str();
    return ByteVector(s.begin(), s.end());
}

template <class T>
ByteVector bytesOf(const T& record) {
    return written([&](BinaryWriter& w) { w << record; });
}

inline std::istringstream streamOf(const ByteVector& bytes) {
    return std::istringstream(std::string(bytes.begin(), bytes.end()));
}

/// Reads `record` from `bytes`; returns the bytes left unread.
template <class T>
std::size_t readFrom(const ByteVector& bytes, T& record) {
    auto in = streamOf(bytes);
    BinaryReader reader(in);
    reader >> record;
    return bytes.size() - static_cast<std::size_t>(in.tellg());
}

/// The record's XML form as the document element.
template <class T>
std::wstring recordXml(const T& record) {
    XMLBuilder builder;
    builder << record;
    return builder.QXML();
}

/// `record` after reading the document `xml` into it.
template <class T>
T recordFromXml(const std::wstring& xml, T record = {}) {
    XMLParser parser;
    EXPECT_TRUE(parser.LoadXML(xml));
    parser >> record;
    return record;
}

/// The text of the std::runtime_error `action` throws ("" when it throws nothing).
inline std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

/// A stream buffer that cannot seek, as a pipe: the readers cannot know what is left.
class UnseekableBuf : public std::streambuf {
public:
    explicit UnseekableBuf(std::string data) : m_data(std::move(data)) {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

private:
    std::string m_data;
};

/// A stream buffer with room for `capacity` bytes; writing more fails.
class FixedBuf : public std::streambuf {
public:
    explicit FixedBuf(std::size_t capacity) : m_data(capacity, '\0') { setp(m_data.data(), m_data.data() + capacity); }

private:
    std::string m_data;
};

}  // namespace calvault_test
