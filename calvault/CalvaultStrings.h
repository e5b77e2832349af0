#pragma once
// Internal to Calvault: its string table and the errors its record codecs throw.
#include <cstdint>
#include <string>

namespace platform {
class StringTable;
}

namespace CALVAULT {

const platform::StringTable& CalvaultStringTable();
/// Message `id` of the table, narrow.
std::string CalvaultMessage(std::uint32_t id);
/// Throws std::runtime_error with message `id`.
[[noreturn]] void ThrowMessage(std::uint32_t id);
/// An exception's what() as wide text: UTF-8 here; a text that is not is taken byte by byte.
std::wstring WhatText(const char* what);

enum MessageId : std::uint32_t {
    kErrorOpeningFile = 101,
    kErrorClosingFile = 102,
    kFileNotOpen = 103,
    kInvalidTimePeriodId = 104,
    kInvalidTuneId = 105,
    kEmptyFilename = 106,
    kInvalidExtension = 107,
    kErrorReading = 108,
    kUnknownFileVersion = 109,
    kInvalidSpecId = 110,
    kInvalidMethodId = 111,
    kUnknownMethodVersion = 112,
    kErrorLoadingLegacyLibrary = 113,
    kUnknownRawSpectrumVersion = 114,
    kUnknownRawSpectrumInfoVersion = 115,
    kUnknownTimePeriodVersion = 116,
    kUnknownTuneVersion = 117,
    kUnknownTuneCalPointVersion = 118,
    kUnknownTuneControlVersion = 119,
    kUnknownTuneInfoVersion = 120,
    kUnknownTuneIonSourceVersion = 121,
    kUnknownTuneSyringeVersion = 122,
    kErrorSaving = 123,
    kErrorDeleting = 124,
    kInvalidCalPointIndex = 125,
    kCalPointLimit = 126,
    kUnknownIonChromatogramVersion = 127,
    kAmplitudeWriteFailure = 128,
    kAmplitudeReadFailure = 129,
    kIndexOutOfBounds = 130,
};

}  // namespace CALVAULT
