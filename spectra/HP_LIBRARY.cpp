/*
 * Opens a mass-spectral library folder and decodes its records for one hit at a time. Open()
 * resolves the paths, and file() maps a file when it is first needed and returns the same mapping
 * until it is reset. A hit index leads through hits[] to a zero-based entry, through header.ind to
 * a header record, and from there to the condensed spectrum; full.d is reached from the entry
 * through its own directory. Header and spectrum readers run in guarded(), which turns a short
 * read or broken value into a message and a -1 result.
 */
#include "spectra/HP_LIBRARY.h"

#include <algorithm>
#include <cmath>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "spectra/LibraryText.h"

namespace {

// The low 14 bits are a value and the top 2 bits choose its scale, in steps of 8: 0x4005 has value
// 5 at scale 8, giving 40. The largest word, 0xFFFF, gives 16383 * 512 = 8388096.
double decodeFullAbundance(std::uint32_t word) {
    static const double kScale[4] = {1, 8, 64, 512};
    return static_cast<double>(word & 0x3FFF) * kScale[(word >> 14) & 3];
}

}  // namespace

// The offset is relative to the view passed in. Adding the view's origin makes it a position in
// the whole file, so byte 18 of a record view is reported at that record's place.
HP_LIBRARY::BrokenValue::BrokenValue(const platform::ByteView& file, std::uint64_t offset, std::string_view what)
    : std::runtime_error(platform::cformat("%.*s at byte %llu of %.*s", static_cast<int>(what.size()), what.data(),
                                           static_cast<unsigned long long>(file.origin() + offset),
                                           static_cast<int>(file.name().size()), file.name().data())) {}

HP_LIBRARY::HP_LIBRARY(std::string_view path) {
    folder = path;
    Open();
    maxHits = kMaxCandidates;
    std::fill(std::begin(selectedPeaks), std::end(selectedPeaks), -1);
}

HP_LIBRARY::~HP_LIBRARY() { Close(); }

namespace {
// Indexed by FileId, so the order must follow that enum; a swapped pair would map one file and
// decode it as another.
constexpr const std::string HP_LIBRARY::*kNames[] = {
    &HP_LIBRARY::headerIndexName, &HP_LIBRARY::headerName, &HP_LIBRARY::condenseName,
    &HP_LIBRARY::condenseIndexName, &HP_LIBRARY::fullName, &HP_LIBRARY::casIndexName};
}  // namespace

const platform::MappedFile* HP_LIBRARY::file(FileId id, bool quiet) {
    if (!m_files[id]) {
        const std::string& name = this->*kNames[id];
        // A failed mapping is not remembered, so the next call tries the path again. An empty
        // name, as after Close() or for a folder with no full.d, skips the attempt and counts as a
        // failure.
        if (!name.empty()) m_files[id] = platform::MappedFile::open(name, nullptr, &m_watches[id]);
        if (!m_files[id]) {
            if (!quiet) platform::ui().messageBox("Could not open library file", "File Error", platform::MsgIcon::Warning);
            return nullptr;
        }
    }
    return m_files[id].get();
}

bool HP_LIBRARY::FilesChanged() {
    // Its files are found by name at every opening: one whose name now names another file (a
    // folder removed and copied anew) or none is another library, or none, and opens again.
    for (int id = 0; id < kFileCount; ++id)
        if (m_files[id] && (m_files[id]->cutUnderRead() || m_watches[id].changed() || m_watches[id].replaced())) return true;
    return false;
}

platform::ByteView HP_LIBRARY::view(FileId id, const platform::MappedFile& mapped) const {
    return platform::ByteView(mapped.bytes(), 0, this->*kNames[id]);
}

void HP_LIBRARY::readError(std::string_view where) const {
    platform::ui().messageBox("Unable to open file\n" + std::string(where), "Read Error", platform::MsgIcon::Warning);
}

void HP_LIBRARY::Open() {
    errorFlag = bufferA && bufferB ? 0 : 1;
    if (errorFlag) return;
    if (folder.view() == "Nill") {
        errorFlag = 1;
        return;
    }
    for (auto& f : m_files) f.reset();
    for (auto& w : m_watches) w = platform::FileWatch();
    const std::string dir = platform::toNativePath(folder.view());
    auto locate = [&](const char* name) {
        auto found = platform::findInFolder(dir, name);
        return found ? *found : platform::joinPath(dir, name);
    };
    headerIndexName = locate("header.ind");
    headerName = locate("header");
    condenseName = locate("condense");
    condenseIndexName = locate("condense.ind");
    fullName = locate("full.d");
    casIndexName = locate("cas.ind");

    const auto* index = file(kHeaderIndex, true);
    if (!index) {
        platform::ui().messageBox("You haven't selected a Mass Spectral library\nHence you won't be able to search spectra",
                                  "No Library", platform::MsgIcon::Warning);
        errorFlag = 1;
        return;
    }
    entryCount = 0;
    const auto b = view(kHeaderIndex, *index);
    // Another format word leaves entryCount at 0, and whole-library scans then accept no entry.
    // Slots begin at byte 8 and take 4 bytes, so a 48-byte index holds at most (48 - 8) / 4 = 10
    // entries, whatever its count field says.
    if (b.size() >= 8 && b.u16be(0) == kFormatWord) {
        // An index cannot list more entries than it has slots for.
        entryCount = static_cast<int>(std::min<std::uint64_t>(b.u24be(5), (b.size() - 8) / 4));
    }
    // Clearing the name is what makes FetchHit() take the condensed spectrum instead.
    if (!file(kFull, true)) fullName.clear();
    const auto* header = file(kHeader, true);
    headerFileSize = header ? static_cast<int>(std::min<std::size_t>(header->size(), INT32_MAX)) : 0;
}

void HP_LIBRARY::Close() {
    for (auto& f : m_files) f.reset();
    for (auto& w : m_watches) w = platform::FileWatch();
    headerIndexName.clear();
    headerName.clear();
    condenseName.clear();
    condenseIndexName.clear();
    fullName.clear();
    casIndexName.clear();
}

void HP_LIBRARY::AutoSearchPeakList(AutoSearchPeaks&) {}
void HP_LIBRARY::BatchSearch(std::string, int, MS_RUNHEADER) {}
void HP_LIBRARY::IgnoreText(std::string) {}

// Slots follow an 8-byte head, so entry 3 is read from byte 8 + 4 * 3 = 20. A stored 0 is passed
// back without a message, and callers report it through zeroPosition().
int HP_LIBRARY::HeaderRecordOffset(int i) {
    const auto* index = file(kHeaderIndex);
    if (!index) return -1;
    const auto b = view(kHeaderIndex, *index);
    int offset = -1;
    guarded([&] {
        if (i < 0 || static_cast<std::size_t>(i) >= hits.size()) throw BrokenValue(b, 0, "a hit outside the hit list");
        const std::int32_t entry = hits[static_cast<std::size_t>(i)];
        if (entry < 0) throw BrokenValue(b, 0, "a hit before the first entry");
        offset = static_cast<int>(b.u32be(8 + 4ULL * static_cast<std::uint32_t>(entry)));
    });
    return offset;
}

// Builds the error without throwing it, so one caller can show its text and another can throw it.
// The byte reported is the entry's slot in header.ind, because the bad value lies there.
HP_LIBRARY::BrokenValue HP_LIBRARY::zeroPosition(int i) const {
    const std::int32_t entry = i >= 0 && static_cast<std::size_t>(i) < hits.size() ? hits[static_cast<std::size_t>(i)] : 0;
    return BrokenValue(platform::ByteView({}, 0, headerIndexName), 8 + 4ULL * static_cast<std::uint32_t>(std::max(entry, 0)),
                       "a header record position of 0");
}

// Throws when there is no position, so it has to be called inside guarded(). Positions count from
// 1, hence the - 1.
platform::ByteView HP_LIBRARY::headerRecordOf(int i, const platform::ByteView& header, std::size_t bytes) {
    const int pos = HeaderRecordOffset(i);
    if (pos <= 0) throw zeroPosition(i);
    return header.upTo(static_cast<std::uint64_t>(pos) - 1, bytes);
}

int HP_LIBRARY::ReadHeaderRecord(int i) {
    const auto* header = file(kHeader);
    if (!header) return -1;
    const int pos = HeaderRecordOffset(i);
    if (pos <= 0) {
        if (pos == 0) readError(zeroPosition(i).what());
        return -1;
    }
    const bool ok = guarded([&] {
        const auto rec = view(kHeader, *header).upTo(static_cast<std::uint64_t>(pos) - 1, 1024);
        bytesExamined += 4 + rec.size();
        LibEntryHeader& h = TheEntryHeader;
        h.casNumber = rec.u32be(2);
        if (h.casNumber > 1000000000u) {
            h.casText = "N/A";
        } else if (h.casNumber >= 1000u) {
            // The last digit stands alone and the two before it form the middle group: 7732185
            // becomes 7732-18-5.
            const std::string digits = std::to_string(h.casNumber);
            const std::size_t n = digits.size();
            h.casText = digits.substr(0, n - 3) + '-' + digits.substr(n - 3, 2) + '-' + digits.substr(n - 1);
        } else {
            // Too short for the CAS form: show it plainly rather than the previous entry's text.
            h.casText = h.casNumber == 0 ? std::string() : std::to_string(h.casNumber);
        }
        // The stored weight is in thousandths. Adding 200 before the division rounds up from .800,
        // so 77800 gives 78 and 77799 gives 77.
        h.molWeight = static_cast<std::int32_t>((rec.u24be(7) + 200u) / 1000u);
        h.auxValue1 = static_cast<float>(rec.u16be(10) / 10u);
        h.auxValue2 = static_cast<float>(rec.u16be(12) / 10u);
        // ChemStation writes its texts in the Windows code page: kept as UTF-8 from here on.
        spectra::SetCodePageText(h.companyId, rec.sub(0, std::min<std::size_t>(rec.size(), 54)).cText(42));
        // The texts follow each other, each after its own length word, so a position depends on
        // the lengths before it. With L = 8 and M = 6 the name is at 56, the formula length at 64,
        // the formula at 66 and the info text at 74. A record too short for a length word counts
        // that length as 0.
        const std::uint64_t L = rec.size() >= 56 ? rec.u16be(54) : 0;
        spectra::SetCodePageText(h.name, rec.cText(56));
        const std::uint64_t M = 58 + L <= rec.size() ? rec.u16be(56 + L) : 0;
        spectra::SetCodePageText(h.formula, rec.cText(58 + L));
        spectra::SetCodePageText(h.info, rec.cText(60 + L + M));
        h.entryNumber = hits[static_cast<std::size_t>(i)];
        // ReadFullSpectrum() replaces this default with the stored maximum, so it has to run after
        // this method.
        h.maxAbundance = 10000;
        spectra::SetShownText(h.libraryName, folder.view());
    });
    return ok ? 0 : -1;
}

int HP_LIBRARY::ReadCondenseIndex(int m) {
    const auto* idx = file(kCondenseIndex);
    if (!idx) return -1;
    if (m < 1 || 4ULL * static_cast<std::uint64_t>(m) > idx->size()) return -1;  // no group for that mass
    fileOffset = static_cast<int>(view(kCondenseIndex, *idx).u32be(4ULL * static_cast<std::uint64_t>(m - 1)));
    return 0;
}

// The 26 mass words from byte 12 pair by position with the 26 abundance words from byte 64. An
// abundance word is 1000 times a natural logarithm, so 6908 gives about 1000. Decoding stops at
// the announced count, a zero mass or a full span; the unused peaks up to 26 get mass 0, which the
// searches read as the end of the list.
void HP_LIBRARY::decodeCondensed(const platform::ByteView& rec, std::span<MS_PEAK> peaks) {
    const int announced = static_cast<int>(rec.u16be(10));
    const int P = std::min(announced, kCondensePeaks);  // the record has room for 26
    int written = 0;
    for (int k = 0; k < P && static_cast<std::size_t>(written) < peaks.size(); ++k) {
        const std::uint32_t mass = rec.u16be(12 + 2ULL * static_cast<unsigned>(k)) & 0x7FF;
        if (mass == 0) break;
        const auto word = static_cast<std::int16_t>(rec.u16be(64 + 2ULL * static_cast<unsigned>(k)));
        MS_PEAK& p = peaks[static_cast<std::size_t>(written++)];
        p.Mass = static_cast<float>(mass);
        p.Abundance = std::exp(word / 1000.0);
        p.Flags = 17;
    }
    TheEntryHeader.peakCount = written;
    for (std::size_t r = static_cast<std::size_t>(written); r < std::min<std::size_t>(kCondensePeaks, peaks.size()); ++r)
        peaks[r].Mass = 0;
}

int HP_LIBRARY::ReadEntrySpectrum(int i, std::span<MS_PEAK> peaks) {
    const auto* condense = file(kCondense);
    if (!condense) return -1;
    const auto* header = file(kHeader);
    if (!header) return -1;
    const int pos = HeaderRecordOffset(i);
    if (pos <= 0) {
        if (pos == 0) readError(zeroPosition(i).what());
        return -1;
    }
    const bool ok = guarded([&] {
        const auto head = view(kHeader, *header).upTo(static_cast<std::uint64_t>(pos) - 1, 256);
        const std::uint32_t n = head.u32be(18);
        if (n == 0) throw BrokenValue(head, 18, "a condensed record number of 0");
        // Record numbers count from 1, so record 3 starts at 116 * 2 = 232. A 0 is refused above
        // because the unsigned subtraction would wrap.
        const std::uint64_t at = static_cast<std::uint64_t>(kCondenseRecord) * (n - 1);
        decodeCondensed(view(kCondense, *condense).sub(at, kCondenseRecord), peaks);
        bytesExamined += 4 + head.size() + kCondenseRecord;
    });
    return ok ? 0 : -1;
}

int HP_LIBRARY::ReadFullSpectrum(int i, std::span<MS_PEAK> peaks) {
    const auto* full = file(kFull);
    if (!full) return -1;
    const bool ok = guarded([&] {
        const auto b = view(kFull, *full);
        if (i < 0 || static_cast<std::size_t>(i) >= hits.size() || hits[static_cast<std::size_t>(i)] < 0)
            throw BrokenValue(b, 0, "a hit outside the hit list");
        const std::uint64_t D = b.u32be(260);
        if (D == 0) throw BrokenValue(b, 260, "a directory position of 0");
        // Positions in full.d count 16-bit words from 1, so D = 251 means byte 500. Directory
        // items take 12 bytes and begin with the spectrum's position, so entry 2 is looked up at
        // byte 524.
        const std::uint64_t entryAt = 2 * (D - 1) + 12ULL * static_cast<std::uint32_t>(hits[static_cast<std::size_t>(i)]);
        const std::uint64_t P = b.u32be(entryAt);
        if (P == 0) throw BrokenValue(b, entryAt, "a spectrum position of 0");
        const std::uint64_t headAt = 2 * (P - 1);
        const std::uint32_t W = b.u16be(headAt + 6);
        int count = static_cast<int>(std::min<std::uint32_t>(b.u16be(headAt + 12), kFullPeaksMax));
        const double largest = decodeFullAbundance(b.u16be(headAt + 16));
        const auto data = b.sub(headAt + 18, 2ULL * W);
        count = std::min<int>(count, static_cast<int>(W / 2));  // 4 bytes a peak within the W words announced
        // One place is held back for the mass-0 peak that ends the list: a span of 50 takes at
        // most 49 peaks.
        if (!peaks.empty()) count = std::min<int>(count, static_cast<int>(peaks.size()) - 1);
        else count = 0;
        for (int k = 0; k < count; ++k) {
            const std::uint64_t at = 4ULL * static_cast<unsigned>(k);
            MS_PEAK& p = peaks[static_cast<std::size_t>(k)];
            p.Mass = static_cast<float>(data.u16be(at) / 20u);
            p.Abundance = decodeFullAbundance(data.u16be(at + 2));
            p.Flags = 17;
        }
        TheEntryHeader.peakCount = count;
        TheEntryHeader.maxAbundance = static_cast<std::int32_t>(largest);
        bytesExamined += 8 + 18 + 2ULL * W;
        if (static_cast<std::size_t>(count) < peaks.size()) peaks[static_cast<std::size_t>(count)].Mass = 0;
    });
    return ok ? 0 : -1;
}

// The header goes first because it resets maxAbundance, which a full spectrum then overrides. The
// choice of spectrum rests on fullName alone, so a failed full read does not fall back to the
// condensed one.
void HP_LIBRARY::FetchHit(int i, std::span<MS_PEAK> peaks) {
    ReadHeaderRecord(i);
    if (!fullName.empty()) ReadFullSpectrum(i, peaks);
    else ReadEntrySpectrum(i, peaks);
    TheEntryHeader.score = i >= 0 && i < kPairCount ? scores[i] : 0;
    // This points into the caller's storage, which has to outlive the use of the header's peaks.
    TheEntryHeader.peaks = peaks.data();
    TheEntryHeader.structure.pointCount = 0;
    TheEntryHeader.structure.circleCount = 0;
    TheEntryHeader.structure.labelCount = 0;
}

int HP_LIBRARY::SelectEntry(int entryPlusOne) { return selectOneEntry(entryPlusOne); }
