#pragma once
// The working object of the XML access server: one calibrated TOF data file open for reading,
// every question about it answered with one XML document ("TOFData") in a COM string the caller
// owns. Failures are answered E_FAIL with a last-error text; a null output pointer E_POINTER.
// Nothing throws out of it. One object serves one caller at a time.
#include <memory>
#include <string>
#include <string_view>

#include "calvault/CalDataFile.h"
#include "platform/com/Bstr.h"
#include "xmlgate/AppLogger.h"

class Spectrum;
class XMLBuilder;

namespace CALVAULT {
class Tune;
}

class CommonDFReader {
public:
    CommonDFReader();
    ~CommonDFReader();
    CommonDFReader(const CommonDFReader&) = delete;
    CommonDFReader& operator=(const CommonDFReader&) = delete;

    /// The module whose resources the operations use.
    void WResourceHandle(const void* module) { m_module = module; }

    /// The path in UTF-16 units (one a wide character, or a COM string's own).
    HRESULT OpenRead(std::wstring_view path);
    HRESULT OpenRead(std::u16string_view path);
    HRESULT Close();
    HRESULT QDataDescriptor(BSTR* xml);
    HRESULT QMethod(BSTR* xml);
    HRESULT QTune(int tuneNumber, BSTR* xml);
    HRESULT QSpectrumIndexArray(BSTR* xml);
    /// Amplitudes and m/z values as texts of numbers, or (binary) as base64 of their doubles.
    HRESULT BuildSpectrumXML(int spectrumNumber, bool binary, BSTR* xml);
    /// A copy of the last-error text ("No Error" before any failure).
    HRESULT QLastError(BSTR* text);

private:
    template <class Work>
    HRESULT Guarded(const wchar_t* function, Work work) noexcept;
    /// The last-error text of the exception in flight.
    std::wstring ErrorText(const wchar_t* function) const;
    template <class Units>
    HRESULT OpenPath(Units path);
    /// Throws the data file's last error when a call of it returned false.
    void Require(bool ok) const;
    /// The tune with the calibration in force; "" on success, else why not.
    std::wstring QCalibratedTune(CALVAULT::Tune& tune, std::uint32_t tuneNumber) const;
    /// The scan of a spectrum record, loaded over the kept one, its m/z values assigned.
    Spectrum& LoadAndAssign(const CALVAULT::RawSpectrumInfo& info);
    void WriteSpectrumText(const XMLBuilder& builder, const Spectrum& spectrum) const;
    void WriteSpectrumBinary(const XMLBuilder& builder, const Spectrum& spectrum) const;

    const void* m_module = nullptr;
    CALVAULT::CalDataFile m_file;
    // The scan answered last, loaded again for each answer so that amplitudes and m/z values are
    // read and computed over arrays already sized, not allocated and zero-filled anew. Between
    // answers it holds at most the largest scan's two arrays (16 bytes a bin); a failure, Close
    // and OpenRead let it go. Like the file, it serves one caller at a time.
    std::unique_ptr<Spectrum> m_spectrum;
    std::wstring m_lastError = L"No Error";
    AppLogger m_logger {"tfapp", L"Xmlgate"};
};
