// The fetch: an entry's record read again from its library file, its fields and peaks answered.
#include "nistsearch/MspFolderEngine.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

#include "nistsearch/NistStructureDrawing.h"
#include "platform/DisplayText.h"
#include "platform/Text.h"

void MspFolderEngine::fetch(NistSearchRequest& q) {
    NistHitInfo* info = q.hitInfo;
    if (!info) {
        q.resultCode = kBadRequest;
        return;
    }
    if (q.entryId < 1 || q.entryId > static_cast<std::int64_t>(m_entryCount)) {
        q.resultCode = kNoSuchEntry;
        return;
    }
    const Entry& e = entryAt(static_cast<std::size_t>(q.entryId - 1));
    // The record again, as the index found it; a file changed since the attach gives no entry.
    std::string text(e.length, '\0');
    std::ifstream in(m_libraries[e.library].file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(e.offset));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    std::optional<NistTextRecord> record;
    NistTextReading reading;
    reading.structures = true;
    if (in.gcount() == static_cast<std::streamsize>(text.size()))
        parseNistText(text, [&](const NistTextRecordView& r) {
            if (!record) record = NistTextRecord::from(r);
        }, reading);
    std::string room;
    if (!record || answeredText(record->name, kNistNameChars, room) != nameOf(e)) {
        q.resultCode = kBadLibrary;
        return;
    }

    std::memset(info->reserved0, 0, sizeof info->reserved0);
    info->reserved16 = 0;
    info->reserved24 = 0;
    info->entryNumber = e.dbNumber > 0 ? e.dbNumber : q.entryId;
    info->casNumber = e.cas;
    info->molWeight = e.molWeight;
    // Every text in UTF-8, as the index keeps the name.
    platform::copyCutUtf8(info->name, sizeof info->name, nameOf(e));
    platform::copyCutUtf8(info->formula, sizeof info->formula, answeredText(record->formula, kNistFormulaChars, room));
    if (info->sourceText && info->sourceBytes > 0)
        platform::copyCutUtf8(info->sourceText, static_cast<std::size_t>(info->sourceBytes),
                              answeredText(record->comment, std::string_view::npos, room));
    info->synonymCount = 0;
    if (info->synonyms && info->synonymBytes > 0) {
        // Zero-ended one after another, as many whole ones as the buffer holds; the rest zero.
        const auto bytes = static_cast<std::size_t>(info->synonymBytes);
        std::memset(info->synonyms, 0, bytes);
        std::size_t used = 0;
        for (const auto& synonym : record->synonyms) {
            const std::string_view s = answeredText(synonym, std::string_view::npos, room);
            if (used + s.size() + 1 > bytes) break;
            std::memcpy(info->synonyms + used, s.data(), s.size());
            used += s.size() + 1;
            ++info->synonymCount;
        }
    }
    if (NistSpectrum* s = q.hitSpectrum) {
        // The peaks the index holds, as the entry was scored.
        msp::RawPeaks work;
        std::vector<msp::ScaledPeak> peaks;
        msp::entryPeaks(record->peaks.data(), record->peaks.size(), work, peaks);
        if (peaks.size() > static_cast<std::size_t>(kNistSpectrumPeaks)) {
            // The most abundant ones, back in mass order.
            std::stable_sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.abundance > b.abundance; });
            peaks.resize(kNistSpectrumPeaks);
            std::sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.mass < b.mass; });
        }
        *s = NistSpectrum{};
        s->peakCount = static_cast<std::int32_t>(peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            s->masses[i] = peaks[i].mass;
            s->abundances[i] = peaks[i].abundance;
        }
    }
    // The drawing of the record's molecule (from an SDF file); none for the others.
    if (q.structure) drawNistStructure(record->molecule, *q.structure);
}
