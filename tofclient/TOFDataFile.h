#pragma once
// The program's clients of the XML access server. TOFDataFile holds one ABDFReader object opened
// on one data file for its whole life; TOFDataFile_C_Intf opens the file on the server's one
// process-wide reader behind its C exports and leaves it open there. Every failure becomes a
// std::runtime_error with the server's last-error text.
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/com/ComSupport.h"
#include "xmlgate/xmlgate.h"

class TOFDataFile {
public:
    /// Creates the reader object and opens the file in it. "Unable to load data file reader
    /// object" when the class cannot be created; the server's text when the file does not open.
    explicit TOFDataFile(const std::wstring& path);
    /// Closes the file (a failure is ignored) and releases the object.
    virtual ~TOFDataFile();
    TOFDataFile(const TOFDataFile&) = delete;
    TOFDataFile& operator=(const TOFDataFile&) = delete;

    _bstr_t QDataDescriptor();
    _bstr_t QSpectrumIndexArray();
    /// The spectrum of that spectrum number in binary form, from this object's own file.
    _bstr_t QSpectrumBinary(int spectrumNumber);

protected:
    /// For tests: the object of another class id.
    TOFDataFile(const std::wstring& path, const CLSID& clsid);

private:
    template <class Call>
    _bstr_t Ask(Call call);
    [[noreturn]] void ThrowLastError();

    platform::com::ComPtr<IABDFReader> m_reader;
};

class TOFDataFile_C_Intf {
public:
    /// Opens the file on the server's process-wide reader, where it stays after this object goes.
    explicit TOFDataFile_C_Intf(const std::wstring& path);
    virtual ~TOFDataFile_C_Intf();

    _bstr_t QDataDescriptor();
    _bstr_t QMethod();
    _bstr_t QTune(int tuneNumber);
};
