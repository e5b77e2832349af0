/*
 * Answers questions about a data file as XML in COM strings. The opening, closing and XML calls
 * run their work inside Guarded, which turns an exception into E_FAIL and a text in m_lastError
 * that QLastError hands out. A query takes its data from m_file, has Require throw when a file
 * call fails, builds the document and sets the output pointer last, so a failed call leaves the
 * pointer untouched. Tunes are calibrated on the way out. One Spectrum object is reused between
 * spectrum requests and dropped when a file is opened or closed or a request fails.
 */
#include "xmlgate/CommonDFReader.h"

#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/Tune.h"
#include "mervane/ABString.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLText.h"
#include "platform/com/ComSupport.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"

namespace {

// A data-file call that returned false, with the file's own text. It never leaves the reader.
struct DataFileException {
    std::wstring text;
};

// The binary form of a spectrum without points: deliberately not a standard exception, so that
// the caller reads the generic text.
struct EmptySpectrum {};

// A text as a COM string: one UTF-16 unit per wide character, sized once.
BSTR answerOf(const std::wstring& text) {
    // The cast keeps 16 bits, so the text must already hold one UTF-16 unit per wchar_t.
    BSTR b = platform::com::allocBstrForWriting(text.size());
    if (!b) throw std::bad_alloc();
    for (std::size_t i = 0; i < text.size(); ++i) b[i] = static_cast<char16_t>(text[i]);
    return b;
}

// The document's markup written straight into the COM string, sized once.
BSTR answerOf(const XMLBuilder& builder) {
    return builder.QXMLUtf16([](std::size_t units) {
        BSTR b = platform::com::allocBstrForWriting(units);
        if (!b) throw std::bad_alloc();
        return b;
    });
}

// "0 1 ... n-1": the positions, not the ids the records hold.
std::wstring MakeIdList(std::uint64_t n) {
    std::wstring list;
    for (std::uint64_t i = 0; i < n; ++i) {
        if (i) list += L' ';
        list += std::to_wstring(i);
    }
    return list;
}

// The doubles as they lie in memory (little-endian IEEE 754), encoded only when the answer is
// written: `values` outlives the builder's answer.
void base64Node(const XMLBuilder& builder, const wchar_t* name, const std::vector<double>& values) {
    try {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
        // The node keeps a view and no copy: three doubles are a view of 24 bytes. The vector must
        // stay unchanged until answerOf has run. Running out of memory here is thrown again with
        // the node's name, so that the error text tells which array it was.
        builder.WNodeBase64View(name, std::span<const std::uint8_t>(bytes, values.size() * sizeof(double)));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Error allocating memory for " + ABWideToUtf8(name));
    }
}

}  // namespace

CommonDFReader::CommonDFReader() { m_logger.Start(); }

CommonDFReader::~CommonDFReader() = default;

// Must be called from inside a catch handler: the bare throw picks up the exception being handled,
// and with none active it would end the program. EmptySpectrum matches none of the named types and
// so gets the "Unknown exception" text.
std::wstring CommonDFReader::ErrorText(const wchar_t* function) const {
    try {
        throw;
    } catch (const DataFileException& e) {
        return L"Data File error in " + std::wstring(function) + L" -- " + L" " + e.text;
    } catch (const _com_error& e) {
        return L"com_error in " + std::wstring(function) + L" -- " + L"HResult " + std::to_wstring(e.WCode()) + L" " +
               e.ErrorMessage();
    } catch (const std::exception& e) {
        return L"exception  in " + std::wstring(function) + L" -- " + L" " + ABNarrowToWideStr(e.what());
    } catch (...) {
        return L"Unknown exception in " + std::wstring(function);
    }
}

template <class Work>
HRESULT CommonDFReader::Guarded(const wchar_t* function, Work work) noexcept {
    try {
        return work();
    } catch (...) {
        try {
            m_lastError = ErrorText(function);
        } catch (...) {
            // No memory even for the text: once more, now for the memory failure itself; the
            // memory the work held is free by now.
            try {
                m_lastError = ErrorText(function);
            } catch (...) {
                m_lastError.clear();
            }
        }
    }
    return E_FAIL;
}

void CommonDFReader::Require(bool ok) const {
    if (!ok) throw DataFileException {m_file.QLastError()};
}

template <class Units>
HRESULT CommonDFReader::OpenPath(Units path) {
    return Guarded(L"CommonDFReader::OpenRead", [&] {
        m_spectrum.reset();
        // The path is copied unit by unit without decoding, so a surrogate pair stays two units.
        // The loaded spectrum is dropped first because it belongs to the earlier file, and it is
        // gone even when this open fails.
        Require(m_file.OpenRead(std::wstring(path.begin(), path.end())));
        return S_OK;
    });
}

HRESULT CommonDFReader::OpenRead(std::wstring_view path) { return OpenPath(path); }

HRESULT CommonDFReader::OpenRead(std::u16string_view path) { return OpenPath(path); }

HRESULT CommonDFReader::Close() {
    return Guarded(L"CommonDFReader::Close", [&] {
        m_spectrum.reset();
        Require(m_file.Close());
        return S_OK;
    });
}

HRESULT CommonDFReader::QDataDescriptor(BSTR* xml) {
    if (!xml) return E_POINTER;
    return Guarded(L"CommonDFReader::QDataDescriptor", [&] {
        std::uint32_t version = 0;
        long long created = 0;
        std::wstring user, description;
        int tunes = 0;
        std::uint32_t spectra = 0;
        Require(m_file.QDataFileVersion(version));
        Require(m_file.QCreateTime(created));
        Require(m_file.QCreateUser(user));
        Require(m_file.QDescription(description));
        Require(m_file.QNTunes(tunes));
        Require(m_file.QNumSpectra(spectra));
        XMLBuilder builder;
        builder.StartNode(L"TOFData");
        builder.StartNode(L"Info");
        builder.WNode(L"FileVersion", std::to_wstring(version));
        builder.WNode(L"Time", ToWStr(created));
        builder.WNode(L"User", user);
        builder.WNode(L"Desc", description);
        // A negative count gives an empty list; cast directly, -1 would become a count of about
        // 1.8e19. A count of 3 gives "0 1 2".
        builder.WNode(L"TuneIds", MakeIdList(tunes > 0 ? static_cast<std::uint64_t>(tunes) : 0));
        builder.WNode(L"SpecIds", MakeIdList(spectra));
        builder.EndNode();
        builder.EndNode();
        *xml = answerOf(builder);
        return S_OK;
    });
}

// Returns an empty text on success and the error otherwise, so callers test the text and not a
// flag.
std::wstring CommonDFReader::QCalibratedTune(CALVAULT::Tune& tune, std::uint32_t tuneNumber) const {
    // A lock-mass table calibrates spectra, not tunes: the tune stays as stored.
    if (m_file.QCalibrationMode() == CALVAULT::CalDataFile::LockMassCal)
        return m_file.QTune(tuneNumber, tune) ? std::wstring() : m_file.QLastError();
    // A text left by the refit is returned whatever its bool says, so a refit that returns true
    // with a text still counts as a failure.
    std::wstring text;
    // A refit that fails without a text must still fail: the tune would go out uncalibrated.
    if (!ZovCmds::GetCalibratedTune(m_file, static_cast<int>(tuneNumber), tune, text) && text.empty())
        text = L"Unable to calibrate tune " + std::to_wstring(tuneNumber);
    return text;
}

HRESULT CommonDFReader::QMethod(BSTR* xml) {
    if (!xml) return E_POINTER;
    return Guarded(L"CommonDFReader::QMethod", [&] {
        std::map<std::uint32_t, CALVAULT::Method> methods;
        Require(m_file.QMethod(methods));
        for (auto& [id, method] : methods) {
            method.AssignICIds();
            for (const std::uint32_t tuneNumber : method.QTuneIds()) {
                CALVAULT::Tune tune = method.QTune(tuneNumber);
                // The text goes straight into m_lastError: empty clears an older error, anything
                // else fails the whole answer without an exception. The tune is a copy, so the
                // calibrated values reach the XML through WTune below.
                m_lastError = QCalibratedTune(tune, tuneNumber);
                if (!m_lastError.empty()) return E_FAIL;
                method.WTune(tuneNumber, tune);
            }
        }
        XMLBuilder builder;
        builder.StartNode(L"TOFData");
        builder.StartNode(L"Methods");
        builder << methods;
        builder.EndNode();
        builder.EndNode();
        *xml = answerOf(builder);
        return S_OK;
    });
}

HRESULT CommonDFReader::QTune(int tuneNumber, BSTR* xml) {
    if (!xml) return E_POINTER;
    return Guarded(L"CommonDFReader::QTune", [&] {
        CALVAULT::Tune tune;
        const auto number = static_cast<std::uint32_t>(tuneNumber);
        Require(m_file.QTune(number, tune));
        m_lastError = QCalibratedTune(tune, number);
        if (!m_lastError.empty()) return E_FAIL;
        XMLBuilder builder;
        builder.StartNode(L"TOFData");
        builder << tune;
        builder.EndNode();
        *xml = answerOf(builder);
        return S_OK;
    });
}

HRESULT CommonDFReader::QSpectrumIndexArray(BSTR* xml) {
    if (!xml) return E_POINTER;
    return Guarded(L"CommonDFReader::QSpectrumIndexArray", [&] {
        std::vector<CALVAULT::RawSpectrumInfo> records;
        Require(m_file.QSpectraInfo(records));
        XMLBuilder builder;
        builder.StartNode(L"TOFData");
        builder.StartNode(L"Spectra");
        for (const auto& record : records) builder << record;
        builder.EndNode();
        builder.EndNode();
        *xml = answerOf(builder);
        return S_OK;
    });
}

HRESULT CommonDFReader::BuildSpectrumXML(int spectrumNumber, bool binary, BSTR* xml) {
    static constexpr const wchar_t* kFunction = L"CommonDFReader::BuildSpectrumXML";
    if (!xml) {
        // Storing the text may itself run out of memory, so it goes through Guarded too. That
        // result is ignored, since the caller gets E_POINTER either way.
        Guarded(kFunction, [&] {
            m_lastError = L"output pointer is null";
            return S_OK;
        });
        return E_POINTER;
    }
    return Guarded(kFunction, [&] {
        std::vector<CALVAULT::RawSpectrumInfo> records;
        Require(m_file.QSpectraInfo(records, {static_cast<std::uint32_t>(spectrumNumber)}));
        if (records.empty()) {
            m_lastError = L"Invalid spectrum Id (" + std::to_wstring(spectrumNumber) + L") error in " + kFunction;
            return E_FAIL;
        }
        try {
            // The builder's views point into this object, so m_spectrum must not be reset or
            // reloaded before answerOf has finished. On a failure the builder is already destroyed
            // when the handler resets it.
            const Spectrum& spectrum = LoadAndAssign(records.front());
            XMLBuilder builder;
            builder.StartNode(L"TOFData");
            if (binary)
                WriteSpectrumBinary(builder, spectrum);
            else
                WriteSpectrumText(builder, spectrum);
            builder.EndNode();
            *xml = answerOf(builder);
        } catch (...) {
            // Whatever a failure left half loaded goes: the next answer starts from a fresh object.
            m_spectrum.reset();
            throw;
        }
        return S_OK;
    });
}

Spectrum& CommonDFReader::LoadAndAssign(const CALVAULT::RawSpectrumInfo& info) {
    if (!m_spectrum) m_spectrum = std::make_unique<Spectrum>();
    Spectrum& spectrum = *m_spectrum;
    // A failed load answers as it does in a fresh object, whose status word stays 0 and which
    // Assign refuses; never with the scan loaded before.
    if (!spectrum.QSpectrum(m_file, info)) spectrum.WStatusWord(0);
    ZovCmds::Assign(spectrum);
    return spectrum;
}

void CommonDFReader::WriteSpectrumText(const XMLBuilder& builder, const Spectrum& spectrum) const {
    builder.StartNode(L"Spectra");
    builder << spectrum.QSpectrumIndex();
    builder.WNode(L"AmplPts", CALVAULT::ToWStr(spectrum.QAmplCurve()));
    builder.WNode(L"MZ", CALVAULT::ToWStr(*spectrum.QMZArray()));
    builder.EndNode();
}

void CommonDFReader::WriteSpectrumBinary(const XMLBuilder& builder, const Spectrum& spectrum) const {
    builder.StartNode(L"Spectra");
    builder << spectrum.QSpectrumIndex();
    // Bound by reference because the view needs the spectrum's own storage; a local copy would be
    // gone before answerOf encodes it.
    const std::vector<double>& amplitudes = spectrum.QAmplCurve().vector();
    if (amplitudes.empty()) throw EmptySpectrum {};
    base64Node(builder, L"BinDataBinary", amplitudes);
    const MZArray* mz = spectrum.QMZArray();
    if (!mz) throw std::runtime_error("MZ assignment not done because array is null");
    base64Node(builder, L"BinMZBinary", mz->vector());
    builder.EndNode();
}

HRESULT CommonDFReader::QLastError(BSTR* text) {
    if (!text) return E_POINTER;
    // Does not use Guarded, which would overwrite the very text being asked for. The text stays
    // stored, so it can be fetched again after E_OUTOFMEMORY.
    try {
        *text = answerOf(m_lastError);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
