/*
 * Turns message ids into texts and exceptions for the record codecs, and exception texts back into
 * wide strings for callers that keep a last error. ThrowMessage looks its text up through
 * CalvaultMessage, which reads the one shared table.
 */
#include "calvault/CalvaultStrings.h"

#include <stdexcept>

#include "mervane/ABString.h"
#include "platform/StringTable.h"

namespace CALVAULT {

// Built on first use, so no static initialiser of another library can find it unbuilt.
const platform::StringTable& CalvaultStringTable() {
    // The ids must stay in step with the MessageId enumerators, which are numbered by hand:
    // kInvalidTuneId is 105 and so throws "Invalid TuneId.". Initialising a local static is
    // thread-safe, so a first use from two threads builds the table once.
    static const platform::StringTable table {
        {101, "Error opening file."},
        {102, "Error closing file."},
        {103, "Error file not open."},
        {104, "Invalid TimePeriodId."},
        {105, "Invalid TuneId."},
        {106, "Filename cannot be empty."},
        {107, "Invalid file extension."},
        {108, "Error reading from data file."},
        {109, "File version could not be determined."},
        {110, "Invalid SpecId."},
        {111, "Invalid MethodId."},
        {112, "Unknown Method version."},
        {113, "Error loading Scanbank2.dll."},
        {114, "Unknown RawSpectrum version."},
        {115, "Unknown RawSpectrumInfo version."},
        {116, "Unknown TimePeriod version."},
        {117, "Unknown Tune version."},
        {118, "Unknown TuneCalPoint version."},
        {119, "Unknown TuneControl version."},
        {120, "Unknown TuneInfo version."},
        {121, "Unknown TuneIonSource version."},
        {122, "Unknown TuneSyringe version."},
        {123, "Error saving file."},
        {124, "Error deleting file."},
        {125, "Invalid CalPoint Index."},
        {126, "CalPoint maximum limit reached."},
        {127, "Unknown Ion Chromatogram Evaluation version."},
        {128, "Amplitude points binary write failure."},
        {129, "Amplitude points binary read failure."},
        {130, "Index out of bounds."},
    };
    return table;
}

std::string CalvaultMessage(std::uint32_t id) { return ABLoadNarrowStr(CalvaultStringTable(), id); }

void ThrowMessage(std::uint32_t id) { throw std::runtime_error(CalvaultMessage(id)); }

}  // namespace CALVAULT

namespace CALVAULT {

std::wstring WhatText(const char* what) {
    // A null pointer is treated as an empty text, since building a std::string from null is
    // undefined.
    const std::string text = what ? what : "";
    std::wstring wide = ABUtf8ToWide(text);
    // Converting back and comparing shows whether the bytes were valid UTF-8; any loss on the way
    // makes the two differ.
    if (ABWideToUtf8(wide) == text) return wide;
    wide.clear();
    // Each byte becomes the character with the same number: a lone 0xE9 gives U+00E9. Without the
    // unsigned char step, a signed char would extend it to a negative value and a wrong character.
    for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

}  // namespace CALVAULT
