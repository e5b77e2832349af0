/*
 * Reads a run stored as equal blocks without an index, so scans are found by seeking to a block
 * and walking on. NextBlock decodes one block and moves the file past it; SeekScan builds on it
 * and leaves the block it stops at in m_block. ReadTic walks from the first scan block to the end
 * block. ReadScanInfo gathers a scan's blocks in m_scanBlocks and ReadSpectrum delivers from there
 * without touching the file, so ReadScanInfo must come first. ReadIonChromatogram walks on from
 * SeekScan and drops the gathered blocks.
 */
#include "readers/SHRADER.h"

#include <algorithm>

#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/ByteView.h"

KESTRUM_READER_CREATOR(SHRADER)

SHRADER::SHRADER(std::string path) : MS_FILE(std::move(path)) {
    Buffer.assign(5120, 0);   // room for 20 blocks
    BufferSize = 5120;
    if (OpenDataFile()) ReadHeader();
}

SHRADER::~SHRADER() = default;

int SHRADER::ReadHeader() {
    if (!DataFile) return 1;
    bool shrader = false;
    const bool ok = Guarded("reading the run header", [&] {
        std::uint8_t hBytes[kBlockBytes];
        DataFile->seek(0);
        const std::size_t got = DataFile->readSome(hBytes);
        // The format is decided before the length is checked: a short file of another kind is
        // called not Shrader, a short one of this kind a short read. The early return below still
        // counts as success for Guarded, and the refusal follows after it.
        shrader = got > 2 && hBytes[2] == 2;
        if (!shrader) return;
        if (got < kBlockBytes) throw platform::ShortRead(got, kBlockBytes - got, DisplayName());
        const platform::ByteView h(hBytes, 0, DataFile->name());
        HeaderRecord& r = m_header;
        r.runName = h.text(8, 70);
        r.text78 = h.text(78, 8);
        r.operatorName = h.text(86, 28);
        r.instrument = h.text(114, 16);
        r.text130 = h.text(130, 12);
        r.analysisDate = h.text(142, 10);
        r.upperMass = h.u16le(158);
        r.lowerMass = h.u16le(160);
        r.interscanDelay = h.text(190, 4);
        r.startTime = h.text(198, 8);
        // The scan number of the last scan: the first word of the block before the end block.
        const std::uint64_t size = DataFile->size();
        // Without this check the unsigned size - 2 * kBlockBytes below would wrap for a shorter
        // file.
        if (size < 2 * kBlockBytes) throw CorruptFile(size, "the file has no room for a scan and its end block");
        // The scan count stands in the block before the end block: a file that does not end with
        // whole blocks and its end block was cut, and the count would be any word.
        DataFile->seek(size - kBlockBytes);
        if (size % kBlockBytes != 0 || DataFile->u16le() < kEndBlock)
            throw CorruptFile(size, "the file ends without its end block");
        // In a file of 2560 bytes, 10 blocks, the end block starts at 2304 and the last scan block
        // at 2048; the scan number there serves as the count.
        DataFile->seek(size - 2 * kBlockBytes);
        r.scanCount = DataFile->u16le();
        // A number this high would mean a second end block where the last scan should stand.
        if (r.scanCount >= kEndBlock)
            throw CorruptFile(size - 2 * kBlockBytes, platform::cformat("a scan count of %u", unsigned{r.scanCount}));
        SetHeaderText(RunTitle, r.runName);
        SetHeaderText(Operator, r.operatorName);
        SetHeaderText(Instrument, r.instrument);
        SetHeaderText(DateInjected, r.analysisDate);
        NoScans = std::to_string(r.scanCount);
        SetUtf8HeaderText(RunFileName, ShownFileName());
    });
    if (!ok) return 1;
    if (!shrader) {
        Fail("Not Shrader file", "File error");
        return 1;
    }
    return ErrorFlag;
}

// At the end of the file b is left as it was, so callers must test the result before they use the
// block.
bool SHRADER::NextBlock(Block& b) {
    std::uint8_t rawBytes[kBlockBytes];
    if (DataFile->remaining() < kBlockBytes) return false;
    const platform::ByteView raw = platform::readRecord(*DataFile, rawBytes);
    b.scan = raw.u16le(0);
    b.word2 = raw.u16le(2);
    b.largestAbundance = raw.u16le(4);
    // Held to the number of slots, since the peak loops index slots by this count and would run
    // past the array on a damaged block.
    b.peakCount = std::min<std::uint16_t>(raw.u16le(6), kSlotsPerBlock);
    // All slots are decoded whatever the count. The last one, i = 59, takes bytes 244 to 247, and
    // the total follows at 248.
    for (std::size_t i = 0; i < kSlotsPerBlock; ++i) {
        b.slots[i][0] = raw.u16le(8 + 4 * i);
        b.slots[i][1] = raw.u16le(10 + 4 * i);
    }
    b.totalOver8 = raw.u16le(248);
    b.lowMassX10 = raw.u16le(250);
    b.highMassX10 = raw.u16le(252);
    b.seconds = raw.u16le(254);
    return true;
}

void SHRADER::ReadTic() {
    if (!DataFile || ErrorFlag) return;
    TicMin = 32000.0;
    TicMax = 0;
    const int n = m_header.scanCount;
    if (!AllocateTic(n)) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the scans for the TIC", [&] {
        // Only scan numbers 1 .. n have an entry; the walk ends at the end block or the file's end.
        const auto finish = [&](std::uint16_t c, std::uint16_t total, std::uint16_t seconds) {
            // Guards the arrays, which have n entries: a block numbered 0 or above the count is
            // passed over.
            if (c < 1 || c > n) return;
            // Totals are stored divided by 8, so a stored 5000 stands for 40000.
            const double value = total * 8.0;
            TicAbundance[c - 1u] = value;
            TicTime[c - 1u] = seconds * 1000u;
            TicMin = std::min(TicMin, value);
            TicMax = std::max(TicMax, value);
        };
        DataFile->seek(kBlockBytes);
        Block block;
        if (!NextBlock(block)) return;
        // These three hold the scan being walked, which is stored only when a larger number shows
        // that it is over. For blocks numbered 1, 1, 2 and the end block, the third block stores
        // scan 1 with the values of its second block, and the end block stores scan 2 and stops
        // the loop.
        std::uint16_t c = block.scan;
        std::uint16_t total = block.totalOver8, seconds = block.seconds;
        while (c < kEndBlock) {
            if (!NextBlock(block)) {
                finish(c, total, seconds);
                break;
            }
            if (block.scan > c) {
                finish(c, total, seconds);
                c = block.scan;
            }
            total = block.totalOver8;
            seconds = block.seconds;
        }
    });
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
    }
}

// Needs an open file, and throws when the file ends before the scan, so callers run it inside
// Guarded.
void SHRADER::SeekScan(int scan, float high, float low) {
    MassWindowHigh = high;
    MassWindowLow = low;
    // Each scan takes at least one block after the header, so with numbers rising by one from 1,
    // scan b cannot begin before block b. If scan 1 fills blocks 1 and 2, the search for scan 2
    // starts at block 2 and walks on to block 3.
    const int b = std::clamp<int>(scan, 1, std::max<int>(m_header.scanCount, 1));
    DataFile->seek(std::min<std::uint64_t>(std::uint64_t(b) * kBlockBytes, DataFile->size()));
    if (!NextBlock(m_block)) throw CorruptFile(DataFile->position(), platform::cformat("scan %d is missing", b));
    // May also stop on a higher number or on the end block when scan b has no block, so a caller
    // that needs just this scan must compare m_block.scan.
    while (m_block.scan < b) {
        if (!NextBlock(m_block)) throw CorruptFile(DataFile->position(), platform::cformat("scan %d is missing", b));
    }
}

void SHRADER::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                           double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = m_header.scanCount;
    // Emptied before any check, so that after a failed call ReadSpectrum delivers nothing.
    m_scanBlocks.clear();
    m_announced = 0;
    if (!DataFile || ErrorFlag || scan < 1 || scan > m_header.scanCount) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        SeekScan(scan, 0, 0);
        if (m_block.scan != scan) return;   // the file holds no block of this scan
        // The scan's blocks, however many (a vector, not a fixed 20-block buffer).
        const std::uint16_t number = m_block.scan;
        // The loop after this reads one block too many to see the number change. That block is
        // dropped, which does no harm because each later read seeks first.
        m_scanBlocks.push_back(m_block);
        Block next;
        while (NextBlock(next) && next.scan == number) m_scanBlocks.push_back(next);
        int sum = 0;
        for (const Block& b : m_scanBlocks) sum += b.peakCount;
        const Block& first = m_scanBlocks.front();
        // Times are whole seconds here: 125 gives 2 minutes 5 seconds, and hundredths stays 0.
        seconds = first.seconds % 60;
        minutes = first.seconds / 60;
        totalIntensity = first.totalOver8 * 8.0;
        peakCount = m_announced = sum;
        // Masses descend through the scan, so the lowest stands in the last block and the highest
        // in the first. The division drops the tenths before the range is widened by 1: 453 gives
        // 44 and 5007 gives 501.
        TheSpectrumMassRange.Lower = static_cast<float>(m_scanBlocks.back().lowMassX10 / 10 - 1);
        TheSpectrumMassRange.Upper = static_cast<float>(first.highMassX10 / 10 + 1);
    });
}

void SHRADER::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    std::size_t delivered = 0;
    // A span shorter than the scan cuts the list after its highest masses, as the blocks are
    // delivered in stored order.
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(m_announced), peaks.size());
    for (const Block& b : m_scanBlocks) {
        for (std::size_t i = 0; i < b.peakCount && delivered < wanted; ++i) {
            MS_PEAK& p = peaks[delivered++];
            p.Mass = static_cast<float>(b.slots[i][0] / 10.0);
            p.Abundance = b.slots[i][1];
            p.Flags = kPeakAvailable;
        }
    }
    // Read from the block and not from the delivered peaks, so a short span does not change it.
    if (!m_scanBlocks.empty()) maxAbundance = m_scanBlocks.front().largestAbundance;   // as stored
    peakCount = static_cast<int>(delivered);
}

void SHRADER::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (!DataFile || ErrorFlag) return;
    const int n = m_header.scanCount;
    // The scan numbered last is itself left out, so a range of one scan number returns below
    // without touching out.
    const std::int64_t last = std::min<std::int64_t>(lastScan, static_cast<std::int64_t>(out.size()));
    const int from = std::max(firstScan, 1);
    if (from >= last || from > n) return;
    const float high = highMass * 10.0f;
    const float low = lowMass * 10.0f;
    Guarded(platform::cformat("reading the ion chromatogram at scan %d", from), [&] {
        // The window is scaled by 10 like the stored masses, so 50 to 100 is compared as 500 to
        // 1000, both ends included.
        SeekScan(from, high, low);
        std::int64_t c = m_block.scan;
        if (c >= 1 && c <= last) out[static_cast<std::size_t>(c) - 1] = 0.0;
        for (;;) {
            // Clears the entry one ahead: here c is still the scan of the block before, and index
            // c belongs to scan c + 1. A scan's entry is thus cleared before its first block is
            // added and not again during its later blocks. The first scan has no block before it
            // and is cleared above the loop.
            if (c >= 0 && c < static_cast<std::int64_t>(out.size())) out[static_cast<std::size_t>(c)] = 0.0;
            c = m_block.scan;
            if (c >= kEndBlock) break;
            // Scan numbers outside the range and the run are passed over.
            if (c >= 1 && c <= n && c < last) {
                for (std::size_t i = 0; i < m_block.peakCount; ++i) {
                    const float mass = m_block.slots[i][0];
                    if (mass > high) continue;
                    // Leaves only this block; a further block of the same scan is still looked at
                    // and stops at its first slot.
                    if (mass < low) break;   // masses descend: the rest lie below the window
                    out[static_cast<std::size_t>(c) - 1] += m_block.slots[i][1];
                }
            }
            if (!NextBlock(m_block)) break;
            if (!(c + 1 < last)) break;
        }
    });
    // The gathered scan is given up, so ReadScanInfo must run again before ReadSpectrum.
    m_scanBlocks.clear();
}

void SHRADER::PrintHeaderLines(platform::Canvas& dc, const MS_FILE& file) {
    // At least 1, so that the lines keep apart even if the measured height is 0. A height of 16
    // puts them at y = 1, 16, 32 and 48.
    const int h = std::max(1, dc.textExtent("10").cy);
    dc.textOut({20, 1}, "File        :  " + file.FullPath.str());
    dc.textOut({20, h}, "Title       :  " + file.RunTitle.str());
    dc.textOut({20, 2 * h}, "Operator    :  " + file.Operator.str());
    dc.textOut({20, 3 * h}, "Date Acquired : " + file.DateInjected.str());
}

void SHRADER::PrintHeader(platform::Canvas& dc) {
    MS_FILE::PrintHeader(dc);
    PrintHeaderLines(dc, *this);
}

void SHRADER::ListHeader(std::vector<std::string>& list) {
    const HeaderRecord& r = m_header;
    list.push_back("******Shrader Header Information*********");
    list.push_back("Run File Name : " + FullPath.str());
    list.push_back("Run Name      : " + RunTitle.str());
    list.push_back("Operator      : " + Operator.str());
    list.push_back("Instrument    : " + Instrument.str());
    list.push_back("No Scans      : " + std::to_string(r.scanCount));
    // The texts in m_header are kept as the file has them, in code page 1252, and are converted
    // only here.
    list.push_back("Analysis Date : " + platform::cp1252ToUtf8(r.analysisDate));
    list.push_back("Start Time    : " + platform::cp1252ToUtf8(r.startTime));
    list.push_back("Interscan Delay:" + platform::cp1252ToUtf8(r.interscanDelay));
    list.push_back("Upper mass    : " + std::to_string(r.upperMass));
    list.push_back("Lower mass    : " + std::to_string(r.lowerMass));
}
