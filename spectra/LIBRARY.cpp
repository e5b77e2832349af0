#include "spectra/LIBRARY.h"

#include <algorithm>
#include <new>

#include "platform/Ui.h"

std::array<SearchPeak, kSearchSpectrumSize> TheSearchSpectrum{};
LibEntryHeader TheEntryHeader;
BrowserQuery TheBrowserQuery;
SearchSettings TheSearchSettings;

void LibEntryHeader::clearForNoHits() {
    casNumber = 0;
    molWeight = 0;
    maxAbundance = 0;
    auxValue1 = auxValue2 = 0;
    auxValue3 = 0;
    peakCount = 0;
    std::fill(std::begin(reserved), std::end(reserved), 0);
    entryNumber = 0;
    score = 0;
    casText.clear();
    companyId.clear();
    formula.clear();
    name.clear();
    info.clear();
    libraryName.clear();
}

platform::FixedText<128>& BrowserQuery::qdata(int k) {
    switch (k) {
        case 0: return Qdata0;
        case 1: return Qdata1;
        case 2: return Qdata2;
        default: return Qdata3;
    }
}

void ResetSearchRecords() {
    TheSearchSpectrum.fill({});
    TheEntryHeader = LibEntryHeader{};
    TheBrowserQuery = BrowserQuery{};
    TheSearchSettings = SearchSettings{};
}

LIBRARY::LIBRARY() {
    try {
        bufferA = std::make_unique<std::uint8_t[]>(kBufferSize);
        bufferB = std::make_unique<std::uint8_t[]>(kBufferSize);
    } catch (const std::bad_alloc&) {
        errorFlag = 1;  // the set discards a library that could not get its buffers
    }
}

LIBRARY::~LIBRARY() = default;

void LIBRARY::ResetHitList() {
    if (hits.empty()) return;
    std::fill(hits.begin(), hits.begin() + std::min<std::size_t>(hitCount, hits.size()), 0);
    hitCount = 0;
    if (hitCapacity > 1024) {
        hits.clear();
        hits.shrink_to_fit();
        hitCapacity = 0;
    }
}

int LIBRARY::GrowHitList() {
    const std::size_t newCapacity = static_cast<std::size_t>(hitCapacity) + hitCount + 1024;
    try {
        hits.resize(newCapacity, 0);
    } catch (const std::bad_alloc&) {
        platform::ui().messageBox("Mem Allocation Error ", "MEM Error", platform::MsgIcon::Warning);
        return -1;
    }
    std::fill(hits.begin() + std::min<std::size_t>(static_cast<std::size_t>(std::max(keptCount, 0)), newCapacity),
              hits.end(), 0);
    hitCapacity = static_cast<unsigned>(newCapacity);
    return 0;
}

void LIBRARY::SortHits() {
    const unsigned n = std::min<unsigned>(hitCount, kPairCount);
    if (hits.size() < n) {
        hits.resize(std::max<std::size_t>(n, 1024), 0);
        hitCapacity = static_cast<unsigned>(hits.size());
    }
    bool taken[kPairCount] = {};
    for (unsigned i = 0; i < n; ++i) {
        int best = -1;
        for (unsigned j = 0; j < n; ++j) {
            if (taken[j]) continue;
            // Among equal scores the later pair wins.
            if (best < 0 || static_cast<unsigned>(pairs[j].score) >= static_cast<unsigned>(pairs[best].score)) best = static_cast<int>(j);
        }
        hits[i] = pairs[best].entryNumber;
        scores[i] = pairs[best].score;
        taken[best] = true;
        pairs[best].score = 0;
    }
}

bool LIBRARY::appendHit(std::int32_t entry) {
    if (static_cast<unsigned>(keptCount) >= hitCapacity && GrowHitList() != 0) return false;
    hits[static_cast<std::size_t>(keptCount++)] = entry;
    return true;
}

bool LIBRARY::hitListContains(std::int32_t entry) const {
    const auto end = hits.begin() + std::min<std::size_t>(static_cast<std::size_t>(std::max(keptCount, 0)), hits.size());
    return std::find(hits.begin(), end, entry) != end;
}
