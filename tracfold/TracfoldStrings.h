#pragma once
// Internal to Tracfold: its string table and the error it throws inside its operations.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {
class StringTable;
}

namespace TRACFOLD {

const platform::StringTable& TracfoldStringTable();
/// Message `id` of the table, narrow.
std::string TracfoldMessage(std::uint32_t id);
/// Thrown inside the library with message `id`; the public surfaces turn it into their form.
[[noreturn]] void ThrowMessage(std::uint32_t id);

enum MessageId : std::uint32_t {
    kErrorOpening = 101,
    kErrorReading = 102,
    kErrorWriting = 103,
    kErrorAccessing = 104,
    kNotOpen = 105,
    kNotOpenForReading = 106,
    kNotOpenForWriting = 107,
    kBufferNotInitialized = 108,
    kUnknownFileHeaderVersion = 109,
    kUnknownFileFooterVersion = 110,
    kFooterSizeMismatch = 111,
    kUnknownObjectHeaderVersion = 112,
    kEndOfFile = 113,
    kInvalidObjectId = 114,
    kThreadFailed = 115,
    kSnapshotOpen = 116,
    kSnapshotRead = 117,
    kSnapshotWrite = 118,
    kNotOpened = 119,
    kBufferTooSmall = 120,
};

}  // namespace TRACFOLD
