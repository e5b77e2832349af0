#pragma once
// Container files written byte by byte from their layout, for fixtures the library did not write.
// Shared by Tracfold's tests and by the fixture writers of the libraries that store objects in it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace tracfold_test {

struct Object {
    std::uint32_t type;
    std::string data;
};

inline void appendHeader(kestrum_test::Bytes& b, std::uint32_t version = 5, std::uint64_t time = 1600000000) {
    b.u32le(version).u64le(time);
}

inline void appendObject(kestrum_test::Bytes& b, const Object& o) {
    b.u32le(o.type).u32le(static_cast<std::uint32_t>(o.data.size())).raw(o.data);
}

/// Footer object {3, N}, its body (version 1, user, description as UTF-16LE) and N again.
inline void appendFooter(kestrum_test::Bytes& b, const std::u16string& user = u"", const std::u16string& description = u"",
                         std::uint32_t version = 1) {
    const std::uint32_t n = static_cast<std::uint32_t>(12 + 2 * user.size() + 2 * description.size());
    b.u32le(3).u32le(n).u32le(version);
    b.u32le(static_cast<std::uint32_t>(2 * user.size()));
    for (const char16_t c : user) b.u16le(c);
    b.u32le(static_cast<std::uint32_t>(2 * description.size()));
    for (const char16_t c : description) b.u16le(c);
    b.u32le(n);
}

inline std::vector<Object> sampleObjects() {
    return {{1, "info"}, {2, std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8)}, {4, "method!"}, {2, ""}};
}

/// A complete file holding the sample objects.
inline std::vector<std::uint8_t> sampleFile() {
    kestrum_test::Bytes b;
    appendHeader(b);
    for (const auto& o : sampleObjects()) appendObject(b, o);
    appendFooter(b, u"op", u"run 1");
    return b.data;
}

}  // namespace tracfold_test
