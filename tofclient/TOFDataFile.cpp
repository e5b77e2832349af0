/*
 * Sends each request to the XML access server as one call that fills a BSTR, then returns it as an
 * owned _bstr_t or throws. Requests on the reader object go through Ask and ask that same object
 * for the error text; the C exports go through askExport and CLI_QLastError. The text is fetched
 * straight after the failed call, before another call can replace it.
 */
#include "tofclient/TOFDataFile.h"

#include <stdexcept>

#include "mervane/ABString.h"
#include "platform/com/ComRuntime.h"

namespace {

// The server's texts are wide with one UTF-16 unit a character.
std::string narrow(BSTR text) {
    const auto units = platform::com::bstrView(text);
    return ABWideToUtf8(std::wstring(units.begin(), units.end()));
}

[[noreturn]] void throwCLastError() {
    BSTR text = nullptr;
    const HRESULT hr = CLI_QLastError(&text);
    // Takes over the BSTR without copying it, so it is freed on both throws below.
    const _bstr_t owned(text, false);
    if (FAILED(hr)) throw _com_error(hr);
    throw std::runtime_error(narrow(owned.GetBSTR()));
}

}  // namespace

TOFDataFile::TOFDataFile(const std::wstring& path) : TOFDataFile(path, CLSID_ABDFReader) {}

TOFDataFile::TOFDataFile(const std::wstring& path, const CLSID& clsid) {
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
        if (SUCCEEDED(OleRun(unknown))) unknown->QueryInterface(IID_IABDFReader, m_reader.putVoid());
        // Gives back the reference from CoCreateInstance; m_reader holds its own from
        // QueryInterface. If either step failed, m_reader is still empty and the test below
        // reports it.
        unknown->Release();
    }
    if (!m_reader) throw std::runtime_error("Unable to load data file reader object");
    const std::u16string units(path.begin(), path.end());
    const _bstr_t name {std::u16string_view(units)};
    // A throw here leaves the object unconstructed, so the destructor and its Close do not run;
    // m_reader still releases the reader.
    if (FAILED(m_reader->OpenRead(name.GetBSTR()))) ThrowLastError();
}

TOFDataFile::~TOFDataFile() {
    if (m_reader) m_reader->Close();  // a file that does not close is left to the object's end
}

void TOFDataFile::ThrowLastError() {
    BSTR text = nullptr;
    const HRESULT hr = m_reader->QLastError(&text);
    const _bstr_t owned(text, false);
    if (FAILED(hr)) throw _com_error(hr);
    throw std::runtime_error(narrow(owned.GetBSTR()));
}

template <class Call>
_bstr_t TOFDataFile::Ask(Call call) {
    if (!m_reader) throw std::runtime_error("Data file reader object not initialized");
    BSTR xml = nullptr;
    if (FAILED(call(xml))) ThrowLastError();
    return _bstr_t(xml, false);
}

_bstr_t TOFDataFile::QDataDescriptor() {
    return Ask([this](BSTR& xml) { return m_reader->QDataDescriptor(&xml); });
}

_bstr_t TOFDataFile::QSpectrumIndexArray() {
    return Ask([this](BSTR& xml) { return m_reader->QSpectrumIndexArray(&xml); });
}

_bstr_t TOFDataFile::QSpectrumBinary(int spectrumNumber) {
    return Ask([this, spectrumNumber](BSTR& xml) { return m_reader->QSpectrumBinary(spectrumNumber, &xml); });
}

TOFDataFile_C_Intf::TOFDataFile_C_Intf(const std::wstring& path) {
    // Anything but S_OK is a failure here, even a success code such as S_FALSE, which FAILED would
    // let pass.
    if (CLI_OpenRead(path.c_str()) != S_OK) throwCLastError();
}

// The file stays open on the process-wide reader for later spectrum requests.
TOFDataFile_C_Intf::~TOFDataFile_C_Intf() = default;

namespace {
template <class Export>
_bstr_t askExport(Export call) {
    BSTR xml = nullptr;
    if (call(&xml) != S_OK) throwCLastError();
    return _bstr_t(xml, false);
}
}  // namespace

_bstr_t TOFDataFile_C_Intf::QDataDescriptor() { return askExport([](BSTR* x) { return CLI_QDataDescriptor(x); }); }
_bstr_t TOFDataFile_C_Intf::QMethod() { return askExport([](BSTR* x) { return CLI_QMethod(x); }); }
_bstr_t TOFDataFile_C_Intf::QTune(int tuneNumber) {
    return askExport([tuneNumber](BSTR* x) { return CLI_QTune(tuneNumber, x); });
}
