/*
 * Reads a run whose scans are found through a directory in two steps: the header locates the
 * directory, the directory names chunks of records, and each record gives a scan's time, total and
 * position. ReadHeader sizes the position arrays and ReadTic fills them, so the calls for single
 * scans go through RequireTic first. ReadScanInfo picks a scan and works out its peak count from
 * its first and last blocks. ReadSpectrum then reads that scan's blocks from the file, so it
 * depends on ReadScanInfo. ReadIonChromatogram walks the blocks of each scan itself and drops the
 * choice.
 */
#include "readers/SHRADER2.h"

#include <algorithm>

#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/ByteView.h"
#include "readers/SHRADER.h"


KESTRUM_READER_CREATOR(SHRADER2)

SHRADER2::SHRADER2(std::string path) : MS_FILE(std::move(path)) {
    Buffer.assign(5120, 0);
    BufferSize = 5120;
    if (OpenDataFile()) ReadHeader();
}

SHRADER2::~SHRADER2() = default;

int SHRADER2::ReadHeader() {
    if (!DataFile) return 1;
    bool shrader = false;
    const bool ok = Guarded("reading the run header", [&] {
        std::uint8_t hBytes[3 * kBlockBytes];
        DataFile->seek(0);
        const std::size_t got = DataFile->readSome(hBytes);
        // A first byte other than 0 marks this format. It is tested before the length, so a short
        // file of another kind is reported as not SHRADER2 and not as a short read.
        shrader = got > 0 && hBytes[0] != 0;
        if (!shrader) return;
        if (got < sizeof hBytes) throw platform::ShortRead(got, sizeof hBytes - got, DisplayName());
        const platform::ByteView h(hBytes, 0, DataFile->name());
        HeaderRecord& r = m_header;
        r.analysisDate = h.text(12, 11);
        r.startTime = h.text(32, 8);
        r.instrument = h.text(40, 39);
        r.operatorName = h.text(80, 39);
        // Taken as signed, so stored values from 0x8000 up turn negative and are refused below,
        // before the count sizes any array.
        r.scanCount = static_cast<std::int16_t>(h.u16le(224));
        r.directory = h.u16le(244);
        if (r.scanCount < 0) throw CorruptFile(224, platform::cformat("a scan count of %d", r.scanCount));
        const std::size_t n = static_cast<std::size_t>(r.scanCount);
        // Entry 0 is the directory itself and the chunks follow from entry 1, which is why later
        // lookups add 1.
        ChunkPositions.assign(n + 1, 0);
        ChunkPositions[0] = r.directory;
        // The extra entry is for the position after the last scan, which ReadScanInfo needs to
        // measure that scan. Until ReadTic fills them, the zeros are refused by SeekScan.
        ScanPositions.assign(n + 1, 0);
        SetHeaderText(RunTitle, h.text(256 + 4, 79));
        Organization = h.text(512 + 4, 79);
        r.analysisType = h.text(512 + 84, 20);
        SetHeaderText(Operator, r.operatorName);
        SetHeaderText(Instrument, r.instrument);
        SetHeaderText(DateInjected, r.analysisDate);
        NoScans = std::to_string(r.scanCount);
        StartTime.clear();
        SetUtf8HeaderText(RunFileName, ShownFileName());
    });
    if (!ok) return 1;
    if (!shrader) {
        Fail("Not SHRADER2 file", "File error");
        return 1;
    }
    return ErrorFlag;
}

void SHRADER2::ReadTic() {
    if (!DataFile || ErrorFlag) return;
    TicMin = 32000.0;
    TicMax = 0;
    const int n = m_header.scanCount;
    const bool ok = Guarded("reading the scan directory", [&] {
        // The directory's length is the first chunk's position (the word at D + 7) less D.
        const std::uint64_t d = m_header.directory;
        DataFile->seek(d + 7);
        const std::int32_t length = static_cast<std::int32_t>(DataFile->u16le()) - static_cast<std::int32_t>(d);
        // Also keeps out negative lengths, which would become huge in the unsigned division below.
        // A length of 8 gives 8 / 4 - 1 = 1 entry.
        if (length < 8) throw CorruptFile(d + 7, platform::cformat("a scan directory of %d bytes", length));
        // Chunks of 50 records for scans 1 .. n and the one record after them.
        const std::size_t needed = (static_cast<std::size_t>(n) + 1 + kRecordsPerChunk - 1) / kRecordsPerChunk;
        // Also bounded by the array, so a damaged length cannot write past ChunkPositions.
        const std::size_t entries = std::min<std::size_t>(static_cast<std::size_t>(length) / 4 - 1, ChunkPositions.size() - 1);
        DataFile->seek(d + 7);
        std::size_t found = 0;
        for (std::size_t i = 0; i < entries; ++i) {
            // Only the low three bytes are the position: 0x01000490 gives 0x490, byte 1168. A zero
            // position ends the list early.
            const std::uint32_t entry = DataFile->u32le() & 0xFFFFFFu;
            if (entry == 0) break;
            ChunkPositions[1 + i] = static_cast<std::int32_t>(entry);
            ++found;
        }
        // Checked before a chunk is read, so the loop below uses only entries the directory has
        // filled.
        if (found < needed)
            throw CorruptFile(d, platform::cformat("the scan directory names %zu of the %zu chunks the scans need", found,
                                                   needed));
        if (!AllocateTic(n)) {
            ErrorFlag = 1;
            return;
        }
        if (!GrowBuffer(kChunkBytes + 1)) return;
        for (std::size_t chunk = 0; chunk < needed; ++chunk) {
            DataFile->seek(static_cast<std::uint32_t>(ChunkPositions[1 + chunk]));
            DataFile->read(Buffer.data(), kChunkBytes);
            for (std::size_t i = 0; i < kRecordsPerChunk; ++i) {
                // Counts records across chunks from 0: record 3 of chunk 1 is k = 53, which
                // belongs to scan 54.
                const std::size_t k = chunk * kRecordsPerChunk + i;
                if (k > static_cast<std::size_t>(n)) break;
                const auto r = platform::ByteView(Buffer).sub(i * kRecordBytes, kRecordBytes);
                // Stored before the next test, because of record n only the position is wanted: it
                // marks the end of the last scan, and the TIC arrays have no entry for it.
                ScanPositions[k] = static_cast<std::int32_t>(r.u32le(11));
                if (k == static_cast<std::size_t>(n)) break;
                const double total = r.u32le(7);
                TicTime[k] = r.u32le(3);
                TicAbundance[k] = total;
                TicMin = std::min(TicMin, total);
                TicMax = std::max(TicMax, total);
            }
        }
        // StartTime takes the time of the last scan, turned from milliseconds into minutes: 754200
        // gives 12.57. A run without scans has no entry to read.
        if (n > 0) StartTime = platform::gcvt(TicTime[static_cast<std::size_t>(n) - 1] / 60000.0, 4);
    });
    // The curve is dropped whole, so a failed read does not leave a TIC that is right only up to
    // some chunk.
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
    }
}

// Returns false and leaves b unchanged when less than a block remains. On success the file stands
// on the next block, so repeated calls walk through a scan.
bool SHRADER2::ReadBlock(Block& b) {
    std::uint8_t rawBytes[kBlockBytes];
    if (DataFile->remaining() < kBlockBytes) return false;
    const platform::ByteView raw = platform::readRecord(*DataFile, rawBytes);
    b.scan = raw.u16le(0);
    // Held to the number of slots, because the peak loops and the count in ReadScanInfo rely on
    // it.
    b.peakCount = std::min<std::uint16_t>(raw.u16le(6), kSlotsPerBlock);
    b.lowMass = raw.u16le(10);
    b.highMass = raw.u16le(14);
    for (std::size_t i = 0; i < kSlotsPerBlock; ++i) {
        const auto s = raw.sub(16 + 8 * i, 8);
        // The first word is the fraction in steps of 0.00001 and the second the whole mass: 25000
        // and 149 give 149.25.
        b.slots[i].mass = s.u16le(0) / 100000.0 + s.u16le(2);
        b.slots[i].abundance = s.u32le(4);
    }
    return true;
}

void SHRADER2::SeekScan(int scan, float high, float low) {
    MassWindowHigh = high;
    MassWindowLow = low;
    // The scan must lie within 1 .. n and RequireTic must have succeeded, as neither is checked
    // here. Positions count from 1, so a stored 769 means byte 768, and 0 is no position.
    const std::int32_t position = ScanPositions[static_cast<std::size_t>(scan) - 1];
    if (position < 1 || static_cast<std::uint64_t>(position) - 1 + kBlockBytes > DataFile->size())
        throw CorruptFile(0, platform::cformat("scan %d's data at %d lie outside the file", scan, position));
    // Only places the file and reads no block. The caller must compare the scan number of what it
    // reads next.
    DataFile->seek(static_cast<std::uint64_t>(position) - 1);
}

void SHRADER2::ReadInfoRecord(int scan, std::uint32_t& timeMs, std::uint32_t& total) {
    const std::size_t k = static_cast<std::size_t>(scan) - 1;
    // Scan 54 gives k = 53, so its record is number 3 in the chunk at ChunkPositions[2]. The time
    // stands 3 bytes into the record, with the total straight after it, the same fields ReadTic
    // takes.
    const auto chunk = static_cast<std::uint32_t>(ChunkPositions[1 + k / kRecordsPerChunk]);
    DataFile->seek(chunk + (k % kRecordsPerChunk) * kRecordBytes + 3);
    timeMs = DataFile->u32le();
    total = DataFile->u32le();
}

void SHRADER2::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                            double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = m_header.scanCount;
    // Cleared before any check, so that after a failure ReadSpectrum finds no scan to deliver.
    m_current = 0;
    m_announced = 0;
    if (!DataFile || ErrorFlag || scan < 1 || scan > m_header.scanCount || !RequireTic()) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        SeekScan(scan, 0, 0);
        if (!ReadBlock(m_first)) return;
        int count = m_first.peakCount;
        std::uint16_t lowest = m_first.lowMass;
        // Only the last block of a scan is taken to be partly filled, so a first block with free
        // slots is the whole scan and no other block needs reading.
        if (m_first.peakCount == kSlotsPerBlock) {
            // A full block: the scan's last block lies k whole blocks on, by the next scan's position.
            const std::int64_t position = ScanPositions[static_cast<std::size_t>(scan) - 1];
            // For the last scan this is the extra entry that ReadTic took from the record after
            // it.
            const std::int64_t next = ScanPositions[static_cast<std::size_t>(scan)];
            std::int64_t k = next > position ? (next - position) / static_cast<std::int64_t>(kBlockBytes) : 0;
            // When the distance is an exact number of blocks, the block k on already belongs to
            // the next scan. A distance of 3 blocks gives k = 3, corrected to 2; one of 2 blocks
            // and some bytes stays at 2.
            if (k > 0 && position + static_cast<std::int64_t>(kBlockBytes) * k == next) --k;
            if (k > 0) {
                DataFile->seek(static_cast<std::uint64_t>(position - 1 + static_cast<std::int64_t>(kBlockBytes) * k));
                Block last;
                if (!ReadBlock(last)) throw CorruptFile(DataFile->position(), "the scan's last block is missing");
                // The k blocks before the last one are counted as full without being read.
                count = last.peakCount + static_cast<int>(kSlotsPerBlock * k);
                lowest = last.lowMass;
            }
        }
        // Converted before the subtraction, so a lowest mass of 0 gives -1. The lowest comes from
        // the last block, as masses descend.
        TheSpectrumMassRange.Lower = static_cast<float>(lowest) - 1.0f;
        TheSpectrumMassRange.Upper = static_cast<float>(m_first.highMass) + 1.0f;
        std::uint32_t t = 0, total = 0;
        ReadInfoRecord(scan, t, total);
        totalIntensity = total;
        // A time of 754200 ms gives 12 minutes and 34 seconds.
        minutes = static_cast<int>(t / 60000);
        seconds = static_cast<int>((t % 60000) / 1000);
        peakCount = m_announced = count;
        // Set last, so that an exception on the way leaves no scan chosen.
        m_current = scan;
    });
}

void SHRADER2::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    std::size_t delivered = 0;
    if (DataFile && m_current > 0) {
        const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(m_announced), peaks.size());
        Guarded(platform::cformat("reading the peaks of scan %d", m_current), [&] {
            SeekScan(m_current, 0, 0);
            Block b;
            // Stops at the first block of another scan, even if the count worked out from the
            // positions was higher; peakCount then tells what was really delivered.
            while (delivered < wanted && ReadBlock(b) && b.scan == m_current) {
                for (std::size_t i = 0; i < b.peakCount && delivered < wanted; ++i) {
                    MS_PEAK& p = peaks[delivered++];
                    p.Mass = static_cast<float>(b.slots[i].mass);
                    p.Abundance = b.slots[i].abundance;
                    p.Flags = kPeakAvailable;
                    maxAbundance = std::max(maxAbundance, p.Abundance);
                }
            }
        });
    }
    peakCount = static_cast<int>(delivered);
}

void SHRADER2::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (!DataFile || ErrorFlag || !RequireTic()) return;
    const std::int64_t from = std::max(firstScan, 1);
    // Scans first to last - 1 are covered.
    const std::int64_t to = std::min<std::int64_t>({static_cast<std::int64_t>(lastScan) - 1, m_header.scanCount,
                                                    static_cast<std::int64_t>(out.size())});
    if (from > to) return;
    Guarded(platform::cformat("reading the ion chromatogram at scan %lld", static_cast<long long>(from)), [&] {
        for (std::int64_t s = from; s <= to; ++s) {
            double& sum = out[static_cast<std::size_t>(s) - 1];
            // Cleared before the seek, so a scan that cannot be reached leaves 0 and not an old
            // value.
            sum = 0.0;
            // The window is passed unscaled, because ReadBlock already gives real masses.
            SeekScan(static_cast<int>(s), highMass, lowMass);
            Block b;
            bool below = false;
            while (!below && ReadBlock(b) && b.scan == s) {
                for (std::size_t i = 0; i < b.peakCount; ++i) {
                    const double mass = b.slots[i].mass;
                    if (mass > highMass) continue;
                    if (mass < lowMass) {   // masses descend: the scan is done
                        // Ends the walk over the scan's blocks as well, which the break alone
                        // would not do.
                        below = true;
                        break;
                    }
                    sum += b.slots[i].abundance;   // the whole value, as the spectrum shows it
                }
            }
        }
    });
    // The next ReadSpectrum needs a new ReadScanInfo.
    m_current = 0;
}

void SHRADER2::PrintHeader(platform::Canvas& dc) {
    MS_FILE::PrintHeader(dc);
    SHRADER::PrintHeaderLines(dc, *this);
}

void SHRADER2::ListHeader(std::vector<std::string>& list) {
    const HeaderRecord& r = m_header;
    list.push_back("******SHRADER2 Header Information*********");
    list.push_back("Run File Name : " + FullPath.str());
    list.push_back("Run Name      : " + RunTitle.str());
    list.push_back("Operator      : " + Operator.str());
    list.push_back("Organization  : " + platform::cp1252ToUtf8(Organization));
    list.push_back("Instrument    : " + Instrument.str());
    list.push_back("No Scans      : " + std::to_string(r.scanCount));
    list.push_back("Analysis Date : " + platform::cp1252ToUtf8(r.analysisDate));
    // This is the text from the file's header, not the StartTime member that ReadTic sets.
    list.push_back("Start Time    : " + platform::cp1252ToUtf8(r.startTime));
    list.push_back("Analysis Type : " + platform::cp1252ToUtf8(r.analysisType));
}
