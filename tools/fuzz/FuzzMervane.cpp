// Fuzzes Mervane's binary reader (the first byte chooses what the rest is read as, record by
// record) and its XML parser (walked as the TOF client walks an answer).
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mervane/ABString.h"
#include "mervane/BinaryStream.h"
#include "mervane/XMLParser.h"
#include "mervane/XMLText.h"

namespace {

void readBinary(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t plan = size ? data[0] : 0;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    BinaryReader r(stream);
    try {
        for (int i = 0; i < 64; ++i) {
            switch ((plan >> ((i % 4) * 2)) & 3) {
            case 0: { std::wstring s; r >> s; break; }
            case 1: { std::vector<double> v; r >> v; break; }
            case 2: { std::vector<char> v; r >> v; break; }
            default: { ABInt64 v; r >> v; double d; r >> d; std::uint16_t u; r >> u; break; }
            }
        }
    } catch (const std::exception&) {
        // A short or corrupt stream throws: that is the reader's way to refuse it.
    }
}

void walk(const XMLParser& p, int depth) {
    std::wstring text;
    p.QText();
    p.QNodeXML();
    p.QAttribute(L"dt:dt", text);
    p.QNode(L"Bin", text);
    std::vector<std::uint8_t> bytes;
    const bool decoded = Base64Decode(text, bytes);
    // The same text as UTF-16 units, decoded where it lies, must agree.
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c <= 0xffff; })) {
        std::u16string units;
        for (const wchar_t c : text) units.push_back(static_cast<char16_t>(c));
        std::vector<std::uint8_t> room(units.size() / 4 * 3 + 3);
        const Base64Prefix prefix = Base64DecodePrefix(units, room.data());
        const bool whole = prefix.decoded && prefix.units == units.size();
        if (whole != decoded || (whole && !std::equal(bytes.begin(), bytes.end(), room.begin(), room.begin() + prefix.bytes)))
            __builtin_trap();
    }
    std::vector<double> x, y;
    p.QProfileNode(x, y);
    if (depth > 4) return;
    for (const wchar_t* name : {L"A", L"B", L"Item", L"Profile"}) {
        int count = 0;
        if (p.StartList(name, count)) {
            for (int i = 0; i < count && i < 8; ++i) {
                if (p.StartNode(L"Item")) {
                    walk(p, depth + 1);
                    p.EndNode();
                }
            }
            p.EndList();
        }
        if (p.StartNode(name)) {
            walk(p, depth + 1);
            p.EndNode();
        }
    }
}

void readXml(const std::uint8_t* data, std::size_t size) {
    XMLParser p;
    if (!p.LoadXML(ABUtf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size)))) return;
    p.QXML();
    try {
        for (const wchar_t* root : {L"A", L"R", L"S", L"Item", L"Profile"}) {
            if (!p.StartNode(root)) continue;
            walk(p, 0);
            p.EndNode();
        }
    } catch (const std::runtime_error&) {
        // The parser throws on a walk that leaves its stack (a caller's mistake, not the input's).
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] == '<') readXml(data, size);
    else readBinary(data, size);
    return 0;
}
