/*
 * Keeps the message texts under numeric ids and turns an id into a string or a thrown
 * std::runtime_error. The ids must agree with MessageId in the header: kNotOpened is 119, so
 * ThrowMessage(kNotOpened) throws "File not opened".
 */
#include "tracfold/TracfoldStrings.h"

#include "mervane/ABString.h"
#include "platform/StringTable.h"

namespace TRACFOLD {

// Built on first use, so no static initialiser of another library can find it unbuilt.
const platform::StringTable& TracfoldStringTable() {
    // Initialised once even when several threads arrive together, as the language makes the others
    // wait.
    static const platform::StringTable table {
        {101, "Error opening data file."},
        {102, "Error reading from data file."},
        {103, "Error writing to data file."},
        {104, "Error accessing data file."},
        {105, "Error file not open."},
        {106, "Error file not open for reading."},
        {107, "Error file not open for writing."},
        {108, "Buffer not initialized error."},
        {109, "Unknown FileHeader version."},
        {110, "Unknown FileFooter version."},
        {111, "FileFooter size mismatch."},
        {112, "Unknown ObjectHeader version."},
        {113, "Reached end of file."},
        {114, "Invalid ObjectId."},
        {115, "Failed to create download thread."},
        {116, "Unable to open snapshot file"},
        {117, "Failed creating snapshot file"},
        {118, "Failed to write the snapshot buffer"},
        {119, "File not opened"},
        {120, "Buffer smaller than the object."},
    };
    return table;
}

std::string TracfoldMessage(std::uint32_t id) { return ABLoadNarrowStr(TracfoldStringTable(), id); }

// Catching std::exception is enough to get the text from what(), as the download worker does.
void ThrowMessage(std::uint32_t id) { throw std::runtime_error(TracfoldMessage(id)); }

}  // namespace TRACFOLD
