#pragma once
// Internal to Calvault: what every record codec shares. Counts read from a stream are checked
// against the bytes the stream really holds before they size anything; number texts are read
// and written in the classic locale, whatever the process locale is.
#include <cstdint>
#include <locale>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "calvault/CalvaultStrings.h"
#include "mervane/BinaryStream.h"

class XMLParser;

namespace CALVAULT::detail {

/// Bytes left in the reader's stream, when the stream can tell (files and string streams can).
std::optional<std::uint64_t> BytesLeft(BinaryReader& reader);

/// Throws std::runtime_error(`failure`) (and fails the stream) when `count` items of at least
/// `width` bytes each cannot be in what the stream has left.
void CheckCount(BinaryReader& reader, std::uint64_t count, std::uint64_t width, const char* failure);

/// Reads a list of `count` items of at least `width` stream bytes each into `list`: resized to
/// `count` and filled in place when the stream holds enough, else grown item by item (streams
/// that cannot tell their length), so a hostile count never sizes an allocation by itself.
template <class T, class ReadOne>
void ReadList(BinaryReader& reader, std::uint32_t count, std::uint64_t width, std::vector<T>& list, ReadOne readOne) {
    CheckCount(reader, count, width, "Binary read failure.");
    if (BytesLeft(reader)) {
        list.resize(count);
        for (auto& item : list) readOne(item);
        return;
    }
    list.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        T item {};
        readOne(item);
        list.push_back(std::move(item));
    }
}

/// The version word that begins every record.
std::uint32_t ReadVersion(BinaryReader& reader);

/// A record with one known version: its version word must be `version` (else message
/// `unknownMessage`, the record unchanged), then its body.
template <class T>
BinaryReader& ReadVersioned(BinaryReader& reader, T& record, std::uint32_t version, std::uint32_t unknownMessage) {
    if (ReadVersion(reader) != version) ThrowMessage(unknownMessage);
    record.ReadVerCur(reader);
    return reader;
}

/// Enters the required element `name`, or throws as a missing element.
void EnterElement(const XMLParser& parser, const wchar_t* name);
/// The text of the required child element `name`, or throws as a missing element.
std::wstring RequiredText(const XMLParser& parser, const wchar_t* name);

/// A required element is missing from an XML form: result code 1001, the element's name as the
/// whole message.
[[noreturn]] void ThrowMissingElement(const wchar_t* name);

/// Number texts: integers in decimal, floating values in the default form of a stream
/// (general notation, 6 significant digits).
std::wstring NumberText(double value);
std::wstring NumberText(float value);
std::wstring NumberText(std::int32_t value);
std::wstring NumberText(std::uint32_t value);

/// A wide input stream over `text` in the classic locale.
inline std::wistringstream ClassicInput(const std::wstring& text) {
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    return in;
}

/// Reads one number from the front of `text` (leading blanks skipped, the rest ignored); what
/// a text that is not a number gives is the stream's answer (0).
template <class T>
void ParseNumber(const std::wstring& text, T& value) {
    auto in = ClassicInput(text);
    in >> value;
}

/// Empties `values`, then appends numbers of `text` up to the first that does not read.
template <class T>
void ParseList(const std::wstring& text, std::vector<T>& values) {
    values.clear();
    auto in = ClassicInput(text);
    T value {};
    while (in >> value) values.push_back(value);
}

/// Values in decimal (or the stream's default form), one blank apart.
template <class T>
std::wstring ListText(const std::vector<T>& values) {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out << L' ';
        out << values[i];
    }
    if (!out) throw std::bad_alloc();  // a string stream out of memory keeps a cut text
    return out.str();
}

}  // namespace CALVAULT::detail
