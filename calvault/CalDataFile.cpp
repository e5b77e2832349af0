/*
 * Keeps one recalibration, external or lock-mass, beside an open data file and lays it over the
 * stored tune when a caller asks for the current calibration. OpenRead clears the old state, opens
 * the file through the base class, then tries the companion first as an external calibration and
 * after that as a lock-mass table. The setters swap one kind for the other, and the mode is worked
 * out from what is held rather than stored. Failures are thrown inside each operation and turned
 * into the last error by its own catch block. Saving encodes in memory first and replaces the file
 * afterwards.
 */
#include "calvault/CalDataFile.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "calvault/CalvaultStrings.h"
#include "calvault/LockMassTable.h"
#include "calvault/RawDataWrapper.h"
#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "calvault/Tune.h"
#include "calvault/ZLMException.h"
#include "mervane/ABString.h"
#include "mervane/BinaryStream.h"
#include "platform/FileReplace.h"
#include "platform/Logging.h"
#include "platform/Paths.h"

namespace CALVAULT {
namespace {
constexpr const char* kLogger = "calvault";
constexpr std::uint32_t kExternalVersion = 2;
constexpr std::uint32_t kTuneVersion = 1;
constexpr std::uint32_t kLockMassMark = 0x80000000;
// The lock-mass polynomial is of order 2: c0, c1 and c2 are all read.
constexpr std::size_t kLockMassTerms = 3;

std::wstring operationName(const wchar_t* operation) { return std::wstring(L"CALVAULT::CalDataFile::") + operation; }

/// Call from inside a catch block: the text of the exception being handled for `file`, logged
/// at ERROR when `log` is set.
std::wstring handle(const std::wstring& file, const wchar_t* operation, bool log = true, int line = __builtin_LINE()) {
    std::wstring text;
    try {
        // Rethrows the exception in flight so that one function can sort it by type. Called
        // outside a catch block, this would end the program through std::terminate. ZLMException
        // is tested first because its text is already wide, while other what() texts need
        // WhatText.
        throw;
    } catch (const ZLMException& e) {
        text = e.QMessage() + L" FileName = " + file;
    } catch (const std::exception& e) {
        text = WhatText(e.what()) + L" FileName = " + file;
    } catch (...) {
        text = L"Unknown exception in " + operationName(operation) + L" for file " + file;
    }
    if (log) {
        // Callers run this inside their own catch blocks, so an exception from logging would
        // escape an operation that promises to return false.
        try {
            if (platform::logEnabled(kLogger, platform::LogLevel::Error))
                platform::logMessage(kLogger, platform::LogLevel::Error, ABWideToUtf8(text), "CalDataFile",
                                     ABWideToUtf8(operationName(operation)).c_str(), line);
        } catch (...) {
            // The text still reaches the caller as its last error.
        }
    }
    return text;
}

/// The path split as the companion rule needs it, as the file system names it: everything up to
/// the file name, and the file name without its extension (a '\' in it is the name's own). None
/// when the path names no file.
struct PathParts {
    std::string folder;
    std::string base;
    std::string with(const wchar_t* ext) const { return folder + base + ABWideToUtf8(ext); }
};

std::optional<PathParts> splitDataPath(const std::wstring& path) {
    const std::string native = ABNativePath(path);
    const std::size_t slash = native.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string name = native.substr(nameAt);
    // Only the last extension goes: "/d/run.1.dat" gives folder "/d/" and base "run.1". A name
    // such as ".dat" has its dot at 0, is erased to nothing and counts as no file.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    if (name.empty()) return std::nullopt;
    return PathParts {native.substr(0, nameAt), name};
}

/// The existing companion `base + ext` in `folder`, whatever its letter case.
std::optional<std::string> existingCompanion(const PathParts& parts, const wchar_t* ext) {
    return platform::findCompanion(parts.with(ext));
}

/// The external-calibration reader: false when the file cannot be opened; a file of another
/// kind or version throws. `tune` changes only when the whole tune was read.
bool readExternalCalibration(const std::wstring& path, Tune& tune) {
    std::ifstream in(ABNativePath(path), std::ios::binary);
    if (!in) return false;
    BinaryReader reader(in);
    std::uint32_t version = 0;
    reader >> version;
    if (version != kExternalVersion) {
        // The top bit of the first word marks a lock-mass file, so it is tested before the version
        // is reported as unsupported. OpenRead relies on this refusal to go on and read the
        // companion as a table.
        if (version & kLockMassMark) throw ZLMException(L"Lockmass file " + path + L" can't be applied as external calibration");
        throw ZLMException(L"Calibration file " + path + L" is version " + std::to_wstring(version) +
                           L" which is no longer supported.");
    }
    std::uint32_t tuneVersion = 0;
    reader >> tuneVersion;
    if (tuneVersion != kTuneVersion) ThrowMessage(kUnknownTuneVersion);
    // Decoding goes into a local tune, so an exception halfway leaves the caller's tune untouched.
    Tune read;
    read.ReadVerCur(reader);
    tune = std::move(read);
    return true;
}

/// The external-calibration writer: false on any failure, the old file kept.
bool writeExternalCalibration(const std::wstring& path, const Tune& tune) {
    try {
        std::ostringstream out;
        BinaryWriter writer(out);
        // The complete image is built in memory before the disk is touched, so an encoding failure
        // cannot damage an existing file. The version word must come first, because the reader
        // checks it before anything else.
        writer << kExternalVersion << tune;
        const std::string bytes = out.str();
        platform::replaceFileContents(ABNativePath(path), std::span<const char>(bytes.data(), bytes.size()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

// The calibration state behind the facade. Non-empty coefficients in `external` are the sole sign
// that an external calibration is loaded, so dropping one means clearing that vector; the rest of
// the tune may hold old values. An external calibration hides a table, which is why the code that
// installs one kind also removes the other.
struct CalDataFile::Impl {
    Tune external;
    std::unique_ptr<LockMassTable> table;

    // Cleared explicitly so that a new object starts in StoredCal whatever coefficients a default
    // Tune carries.
    Impl() { external.PolyCoefficients.clear(); }

    bool externalLoaded() const { return !external.PolyCoefficients.empty(); }
    CalibrationMode mode() const {
        if (externalLoaded()) return ExternalCal;
        // A table without entries counts as no table: it can be held and read back, yet the stored
        // calibration applies.
        if (table && table->QNumEntries() > 0) return LockMassCal;
        return StoredCal;
    }
    void setDefault() {
        external.PolyCoefficients.clear();
        table.reset();
    }
};

CalDataFile::CalDataFile() : m_impl(std::make_unique<Impl>()) {}

CalDataFile::~CalDataFile() = default;

bool CalDataFile::OpenRead(const std::wstring& path) {
    try {
        // Runs before the open, so a calibration from a previous file cannot be applied to the new
        // one, and it is gone even when the open fails.
        m_impl->setDefault();
        // Throwing the base class's error sends it through the catch block below, which adds the
        // file name and logs it.
        if (!DataFileIntf::OpenRead(path)) throw ZLMException(QLastError());
    } catch (...) {
        StoreLastError(handle(path, L"OpenRead"));
        return false;
    }
    // The file is open: a companion that cannot be used leaves the stored calibration in force.
    try {
        // A second try block, because from here on a failure is recorded but the answer stays
        // true.
        std::wstring companion;
        if (!GetExtCalFilename(path, companion)) return true;
        Tune external;
        // No error text is requested, so the expected refusal of a lock-mass file is not logged.
        // Any refusal leads to the table attempt below, and that attempt's error is the one
        // reported.
        if (LoadExternalCalibration(companion, external)) {
            m_impl->external = std::move(external);
            return true;
        }
        std::ifstream in(ABNativePath(companion), std::ios::binary);
        // Loaded into a local and installed only when complete; if Load throws, the held table
        // stays null and the mode remains StoredCal.
        LockMassTable table;
        table.Load(in);
        m_impl->table = std::make_unique<LockMassTable>(table);
    } catch (...) {
        StoreLastError(handle(path, L"OpenRead"));
    }
    return true;
}

bool CalDataFile::Close() {
    try {
        if (!DataFileIntf::Close()) throw ZLMException(QLastError());
        // Reached only after the base class has closed the file, so a failed close keeps the
        // calibration in force.
        SetDefault();
        return true;
    } catch (...) {
        StoreLastError(handle(QFileName(), L"Close"));
        return false;
    }
}

bool CalDataFile::QCurrentCal(const RawSpectrumInfo& info, Tune& tune) const {
    try {
        // The stored tune is fetched in every mode, since a recalibration replaces just the
        // calibration part of it.
        if (!QTune(info.QTuneNum(), tune)) throw ZLMException(QLastError());
        switch (m_impl->mode()) {
            case ExternalCal:
                // Going through TofCalibrate carries over the calibration alone; assigning the
                // external Tune directly would overwrite the stored tune's other settings too.
                tune = TofCalibrate(m_impl->external);
                break;
            case LockMassCal: {
                const std::uint32_t spectrum = info.QSpectrumNum();
                std::vector<double> coefficients = m_impl->table->QCoefficients(spectrum);
                // The table comes from a file: an order-2 polynomial needs all three terms.
                if (coefficients.size() < kLockMassTerms)
                    throw ZLMException(L"Lockmass coefficients for spectrum id " + std::to_wstring(spectrum) +
                                       L" are incomplete");
                tune.PolyCoefficients = std::move(coefficients);
                // The stored tune may have another order, so it is set together with the
                // coefficients it describes.
                tune.Control.PolyOrder = 2;
                break;
            }
            case StoredCal:
                break;
        }
        return true;
    } catch (...) {
        StoreLastError(handle(QFileName(), L"QCurrentCal"));
        return false;
    }
}

bool CalDataFile::QCurrentCal(std::uint32_t tuneId, Tune& tune) const {
    try {
        if (!QTune(tuneId, tune)) throw ZLMException(QLastError());
        switch (m_impl->mode()) {
            case ExternalCal:
                tune = TofCalibrate(m_impl->external);
                return true;
            case LockMassCal:
                // A plain return rather than a throw, so that this expected answer neither
                // replaces the last error nor logs anything. By now `tune` has already been
                // through the stored lookup, so callers must go by the result.
                return false;
            case StoredCal:
                return true;
        }
        return true;
    } catch (...) {
        StoreLastError(handle(QFileName(), L"QCurrentCal"));
        return false;
    }
}

CalDataFile::CalibrationMode CalDataFile::QCalibrationMode() const { return m_impl->mode(); }

bool CalDataFile::QIsExternalCal() const { return m_impl->externalLoaded(); }

void CalDataFile::SetExternalCalibration(const TofCalibrate& calibration) {
    try {
        m_impl->external = calibration;
        // Dropped after the assignment, so if copying the calibration throws, the table is still
        // there.
        m_impl->table.reset();
    } catch (...) {
        StoreLastError(handle(QFileName(), L"SetExternalCalibration"));
    }
}

void CalDataFile::SetDefault() { m_impl->setDefault(); }

LockMassTable CalDataFile::QLockMassTable() const { return m_impl->table ? *m_impl->table : LockMassTable {}; }

void CalDataFile::WLockMassTable(const LockMassTable& table) {
    // mode() tests the external calibration first, so leaving its coefficients in place would keep
    // the new table from taking effect.
    m_impl->external.PolyCoefficients.clear();
    m_impl->table = std::make_unique<LockMassTable>(table);
}

Preferences CalDataFile::QPreferences() const {
    if (m_impl->mode() != LockMassCal)
        throw ZLMException(L"Data file isn't lockmass corrected, no preferences to retrieve");
    return m_impl->table->QPreferences();
}

bool CalDataFile::SaveCalibration(const LockMassTable& table) const {
    try {
        std::uint32_t spectra = 0;
        if (!QNumSpectra(spectra)) throw ZLMException(QLastError());
        const unsigned errors = table.QNumErrors();
        const unsigned entries = table.QNumEntries();
        // Must precede the entry count check, which would otherwise refuse such a table. With 100
        // spectra, 100 errors answer true without writing, and a companion already on disk stays
        // as it is; 98 entries and 2 errors go on and are refused below. A file with no spectra
        // and a table with no errors also ends here.
        if (errors == spectra) return true;  // every spectrum failed: nothing to keep
        if (entries != spectra) {
            // The text's unbalanced ")" is the instrument software's own.
            StoreLastError(L"There are " + std::to_wstring(spectra) + L" spectra in the data file and there are " +
                           std::to_wstring(entries) + L" lockmass coefficients specified and " +
                           std::to_wstring(errors) + L") detected.");
            return false;
        }
        const auto parts = splitDataPath(QFileName());
        if (!parts) throw ZLMException(L"The data file's path names no file");
        // Over a ".tofcal2" companion of any case; a legacy ".tofcal" one is left alone.
        const auto existing = existingCompanion(*parts, L".tofcal2");
        // Reusing the spelling found on disk avoids a second companion that differs only in letter
        // case.
        const std::string target = existing ? *existing : parts->with(L".tofcal2");
        std::ostringstream out;
        table.Save(out);
        // Save has finished by this point, so an exception from it cannot touch the companion on
        // disk.
        const std::string bytes = out.str();
        platform::replaceFileContents(target, std::span<const char>(bytes.data(), bytes.size()));
        return true;
    } catch (...) {
        StoreLastError(handle(QFileName(), L"SaveCalibration"));
        return false;
    }
}

bool CalDataFile::GetExtCalFilename(const std::wstring& path, std::wstring& name) {
    const auto parts = splitDataPath(path);
    if (!parts) {
        name.clear();
        return false;
    }
    // The order decides which companion wins when both exist: ".tofcal2" hides ".tofcal", so a
    // table written by SaveCalibration is the one found at the next open.
    for (const wchar_t* ext : {L".tofcal2", L".tofcal"}) {
        if (auto found = existingCompanion(*parts, ext)) {
            name = ABUtf8ToWide(*found);
            return true;
        }
    }
    // The name is filled in even though the answer is false, so a caller can use it to create the
    // companion.
    name = ABUtf8ToWide(parts->with(L".tofcal2"));
    return false;
}

bool CalDataFile::LoadExternalCalibration(const std::wstring& path, Tune& tune, std::wstring* errorText) {
    try {
        // False means the file could not be opened and leads to the legacy attempt. An exception
        // means it opened but was refused or unreadable, and that ends the call without trying the
        // legacy library.
        if (readExternalCalibration(path, tune)) return true;
    } catch (...) {
        if (errorText) *errorText = handle(path, L"LoadExternalCalibration");
        return false;
    }
    // The legacy reader works on a copy that starts from the caller's values, so a failed attempt
    // leaves `tune` as it was.
    Tune legacy = tune;
    if (RawDataWrapper::LoadExternalCalibration(path, legacy)) {
        tune = std::move(legacy);
        return true;
    }
    if (errorText) *errorText = L"Calibration file doesn't exist";
    return false;
}

bool CalDataFile::SaveExternalCalibration(const std::wstring& path, const Tune& tune) {
    try {
        return writeExternalCalibration(path, tune);
    } catch (...) {
        // Called for its log entry; the text is dropped because a static function has no object to
        // keep a last error in. Exceptions derived from std::exception were already turned into
        // false by the writer.
        handle(path, L"SaveExternalCalibration");
        return false;
    }
}

}  // namespace CALVAULT
