/*
 * Passes legacy file calls on to a reader made by a process-wide factory, and hands out the
 * sequences of a method record. A RawDataFile owns its reader from a successful Open until a
 * successful Close; in between, each query goes through one helper that checks for an open file
 * and keeps the reader's error text. The factory must be installed before Open, since it is
 * consulted at that moment.
 */
#include "outside/scanbank2/Scanbank2.h"

#include <stdexcept>
#include <string>

namespace {
// A function-local static is constructed on first use, so a factory can be installed even during
// another file's static initialisation.
LegacyReaderFactory& installedFactory() {
    static LegacyReaderFactory factory;
    return factory;
}
}  // namespace

// The bound is the number of sequences added, not the count in the image. The returned reference
// is valid until the next AddSequence, which may move the vector's elements.
const LegacySequence& MethodRecordObj::sequence(std::int16_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_sequences.size())
        throw std::out_of_range("legacy method record holds no sequence " + std::to_string(index));
    return m_sequences[static_cast<std::size_t>(index)];
}

void MethodRecordObj::GetSequence(std::int16_t index, std::int16_t& periodId, std::int16_t& numTunes,
                                  std::int16_t& loops, COMPRESS_METHOD& compress, bool& save) const {
    // The lookup comes first, so an index out of range throws before any output is written.
    const LegacySequence& s = sequence(index);
    periodId = s.periodId;
    numTunes = s.numTunes;
    loops = s.loops;
    compress = s.compress;
    save = s.save;
}

void MethodRecordObj::GetSequenceTunes(std::int16_t index, DWORDArray& tuneIds, DWORDArray& spectrumCounts) const {
    const LegacySequence& s = sequence(index);
    tuneIds.Copy(s.tuneIds);
    spectrumCounts.Copy(s.spectrumCounts);
}

RawDataFile::RawDataFile() = default;

RawDataFile::~RawDataFile() = default;

// `text` may be null. The code is derived from the stored text, which a later success doesn't
// clear, so ask only after a call has returned false.
RawDataFile::ERR_CODE RawDataFile::GetLastError(std::wstring* text) const {
    if (text) *text = m_lastError;
    return m_lastError.empty() ? ERR_NONE : ERR_FAILED;
}

bool RawDataFile::Open(const std::wstring& path) {
    // If the old file can't be closed, it stays open and the new path isn't tried.
    if (!Close()) return false;
    auto reader = MakeReader();
    if (!reader) {
        m_lastError = kNoReaderText;
        return false;
    }
    if (!reader->Open(path)) {
        m_lastError = reader->LastError();
        return false;
    }
    // The reader is adopted only after it has opened the file, so a failed Open leaves the object
    // closed with an empty file name.
    m_reader = std::move(reader);
    m_fileName = path;
    return true;
}

bool RawDataFile::Close() {
    if (!m_reader) return true;
    // A failed close keeps the reader and the file name, so the caller can try again.
    if (!m_reader->Close()) {
        m_lastError = m_reader->LastError();
        return false;
    }
    m_reader.reset();
    m_fileName.clear();
    return true;
}

// Runs `call` on the open reader. On failure the reader's text is copied at once, so it outlives
// the reader.
template <class Call>
bool RawDataFile::forward(Call&& call) {
    if (!m_reader) {
        m_lastError = L"Legacy TOF data file is not open.";
        return false;
    }
    if (call(*m_reader)) return true;
    m_lastError = m_reader->LastError();
    return false;
}

bool RawDataFile::QDataDescriptor(DataDescObj& descriptor) {
    return forward([&](LegacyReader& r) { return r.QDataDescriptor(descriptor); });
}
bool RawDataFile::QMethodRecord(MethodRecordObj& record) {
    return forward([&](LegacyReader& r) { return r.QMethodRecord(record); });
}
bool RawDataFile::QNTunes(int& count) {
    return forward([&](LegacyReader& r) { return r.QNTunes(count); });
}
bool RawDataFile::QTune(int index, SimpleTune& tune) {
    return forward([&](LegacyReader& r) { return r.QTune(index, tune); });
}
bool RawDataFile::QTuneSpectraList(int tuneId, SpectrumIndexArray& list) {
    return forward([&](LegacyReader& r) { return r.QTuneSpectraList(tuneId, list); });
}
bool RawDataFile::QTuneSpectraList(const DWORDArray& tuneIds, SpectrumIndexArray& list) {
    return forward([&](LegacyReader& r) { return r.QTuneSpectraList(tuneIds, list); });
}
bool RawDataFile::QTimeSpectraList(std::uint32_t first, std::uint32_t last, SpectrumIndexArray& list) {
    return forward([&](LegacyReader& r) { return r.QTimeSpectraList(first, last, list); });
}
bool RawDataFile::ListToSia(const DWORDArray& spectrumNumbers, SpectrumIndexArray& list) {
    return forward([&](LegacyReader& r) { return r.ListToSia(spectrumNumbers, list); });
}
bool RawDataFile::QSpectrum(const RawSpectrumIndexObj& entry, SimpleTune& tune, CURVE_AMPLArrayLegacy& amplitudes) {
    return forward([&](LegacyReader& r) { return r.QSpectrum(entry, tune, amplitudes); });
}

LegacyReaderFactory RawDataFile::SetReaderFactory(LegacyReaderFactory factory) {
    // Files already open keep the readers they own; the change affects readers made afterwards.
    // Passing the returned factory back in restores the earlier state.
    LegacyReaderFactory previous = std::move(installedFactory());
    installedFactory() = std::move(factory);
    return previous;
}

std::unique_ptr<LegacyReader> RawDataFile::MakeReader() {
    const auto& factory = installedFactory();
    // Calling an empty std::function would throw, so that case is answered with a null pointer,
    // just like a factory that returns none.
    return factory ? factory() : nullptr;
}

// Uses a reader of its own that is destroyed on return, so its error text is lost and the caller
// learns only success or failure.
bool CalDataFile::LoadExternalCalibration(const std::wstring& path, SimpleTune& tune) {
    auto reader = RawDataFile::MakeReader();
    return reader && reader->LoadExternalCalibration(path, tune);
}
