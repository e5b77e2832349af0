#pragma once
// Cut files: a data file that ends early must be refused with a message or read with the reader's
// error (its message, ErrorFlag = 1), never read as a shorter run without a word.
//
//   expectCutsAreReported(fixture, "run.ms", {{"inside the header", 40}, {"inside scan 2", 900}});
//   expectEveryCutIsReported(fixture, "run.ms");   // every prefix, the same rule
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "readers/tests/ReaderTestSupport.h"

namespace kestrum_test {

/// Everything a run read as the program reads it gives: TIC, every scan's info and peaks, an ion
/// chromatogram over every scan. Two reads are equal when they delivered the same data.
struct RunContents {
    int scans = 0;
    std::vector<double> ticAbundance;
    std::vector<std::uint32_t> ticTime;
    std::vector<std::vector<double>> scanInfo;   // time parts, peak count, total of each scan
    std::vector<std::vector<double>> peaks;      // mass, abundance of each delivered peak
    std::vector<double> ionChromatogram;
    bool operator==(const RunContents&) const = default;
};

/// What opening and reading one path gave.
struct CutRead {
    bool opened = false;
    bool errorFlag = false;     // set at any point after opening
    std::string messages;       // every message shown, "[caption] text" one a line
    RunContents contents;
};

/// Opens `path` through the factory and reads it whole (ReadTic, each scan's info and spectrum,
/// one ion chromatogram over the full mass range), as readbench does.
inline CutRead readWholeRun(const std::string& path) {
    CutRead out;
    OpenedReader r(path);
    out.opened = r.opened();
    if (out.opened) {
        MS_FILE& reader = *r;
        reader.ReadTic();
        RunContents& c = out.contents;
        c.scans = std::max(0, std::min(reader.ScanCount(), 100000));
        if (reader.HasTic()) {
            c.ticAbundance = reader.TicAbundance;
            c.ticTime = reader.TicTime;
        }
        std::vector<MS_PEAK> room;
        for (int s = 1; s <= c.scans; ++s) {
            int h = 0, sec = 0, min = 0, count = 0, scanCount = 0;
            double total = 0;
            reader.ReadScanInfo(s, h, sec, min, count, total, scanCount);
            c.scanInfo.push_back({double(h), double(sec), double(min), double(count), total, double(scanCount)});
            std::vector<double> delivered;
            if (count > 0 && count < 10'000'000) {
                room.assign(static_cast<std::size_t>(count) + 50, MS_PEAK{});
                double maxAbundance = 0;
                int n = count;
                reader.ReadSpectrum(room, maxAbundance, n);
                for (int i = 0; i < std::min<int>(n, static_cast<int>(room.size())); ++i) {
                    delivered.push_back(room[static_cast<std::size_t>(i)].Mass);
                    delivered.push_back(room[static_cast<std::size_t>(i)].Abundance);
                }
                delivered.push_back(maxAbundance);
            }
            c.peaks.push_back(std::move(delivered));
        }
        c.ionChromatogram.assign(static_cast<std::size_t>(c.scans) + 1, 0.0);
        reader.ReadIonChromatogram(c.ionChromatogram, 1, c.scans, 1e9f, -1e9f);
        out.errorFlag = reader.ErrorFlag != 0;
    }
    out.messages = r.messages();
    return out;
}

/// A three-scan run read whole whose second scan's stored total was judged: scans 1 and 3 read as
/// stored (`totals`, `peaks` delivered), and scan 2 either as stored (`said` empty) or as damaged:
/// the one message `said`, its total drawn as 0, no peaks and no total offered.
inline void expectSecondScanJudged(const CutRead& read, const std::array<double, 3>& totals,
                                   const std::array<std::size_t, 3>& peaks, const std::string& said) {
    ASSERT_TRUE(read.opened) << read.messages;
    const RunContents& got = read.contents;
    ASSERT_EQ(got.ticAbundance.size(), 4u);
    ASSERT_EQ(got.peaks.size(), 3u);
    for (const std::size_t s : {0u, 2u}) {
        EXPECT_DOUBLE_EQ(got.ticAbundance[s], totals[s]) << "scan " << s + 1;
        EXPECT_EQ(got.peaks[s].size(), peaks[s] * 2 + 1) << "scan " << s + 1;   // mass and abundance a peak, then the maximum
    }
    if (said.empty()) {
        EXPECT_FALSE(read.errorFlag) << read.messages;
        EXPECT_DOUBLE_EQ(got.ticAbundance[1], totals[1]);
        EXPECT_EQ(got.peaks[1].size(), peaks[1] * 2 + 1);
        return;
    }
    EXPECT_TRUE(read.errorFlag);
    EXPECT_EQ(read.messages, said);
    EXPECT_DOUBLE_EQ(got.ticAbundance[1], 0.0);   // drawn as nothing, not as the damaged value
    EXPECT_EQ(got.scanInfo[1][3], 0.0);           // no peaks offered
    EXPECT_EQ(got.scanInfo[1][4], 0.0);           // and no total
    EXPECT_TRUE(got.peaks[1].empty());
}

/// A run read whole (`read`) that differs from `whole` only in scan `scan`'s stored total, now
/// `total`: kept as stored (`said` empty), or judged damaged with the one message `said`: its total
/// drawn as 0, no peaks and no total offered, its time kept, its ion-chromatogram entry 0. Every
/// other scan reads as in `whole`.
inline void expectScanTotalJudged(const CutRead& whole, const CutRead& read, std::size_t scan, double total,
                                  const std::string& said) {
    ASSERT_TRUE(whole.opened && !whole.errorFlag) << whole.messages;
    ASSERT_TRUE(read.opened) << read.messages;
    const RunContents& w = whole.contents;
    const RunContents& got = read.contents;
    ASSERT_EQ(got.ticAbundance.size(), w.ticAbundance.size());
    ASSERT_EQ(got.scanInfo.size(), w.scanInfo.size());
    ASSERT_EQ(got.ionChromatogram.size(), w.ionChromatogram.size());
    ASSERT_GE(scan, 1u);
    ASSERT_LE(scan, got.scanInfo.size());
    const std::size_t i = scan - 1;
    for (std::size_t s = 0; s < got.scanInfo.size(); ++s) {
        if (s == i) continue;
        EXPECT_EQ(got.ticAbundance[s], w.ticAbundance[s]) << "scan " << s + 1;
        EXPECT_EQ(got.scanInfo[s], w.scanInfo[s]) << "scan " << s + 1;
        EXPECT_EQ(got.peaks[s], w.peaks[s]) << "scan " << s + 1;
        EXPECT_EQ(got.ionChromatogram[s], w.ionChromatogram[s]) << "scan " << s + 1;
    }
    EXPECT_EQ(got.ticTime, w.ticTime);
    const std::vector<double> time(w.scanInfo[i].begin(), w.scanInfo[i].begin() + 3);
    EXPECT_EQ(std::vector<double>(got.scanInfo[i].begin(), got.scanInfo[i].begin() + 3), time) << "its time stands";
    if (said.empty()) {
        EXPECT_FALSE(read.errorFlag) << read.messages;
        EXPECT_EQ(got.ticAbundance[i], total);
        EXPECT_EQ(got.scanInfo[i][4], total);
        EXPECT_EQ(got.peaks[i], w.peaks[i]);
        EXPECT_EQ(got.ionChromatogram[i], w.ionChromatogram[i]);
        return;
    }
    EXPECT_TRUE(read.errorFlag);
    EXPECT_EQ(read.messages, said);
    EXPECT_EQ(got.ticAbundance[i], 0.0);      // drawn as nothing, not as the damaged value
    EXPECT_EQ(got.scanInfo[i][3], 0.0);       // no peaks offered
    EXPECT_EQ(got.scanInfo[i][4], 0.0);       // and no total
    EXPECT_TRUE(got.peaks[i].empty());
    EXPECT_EQ(got.ionChromatogram[i], 0.0);
}

/// Writes the set of files one read needs, with `file` standing for the file being cut; returns the
/// path to open. The default writes `file` alone under the given name.
using CutSetWriter = std::function<std::string(const TempDir&, const std::vector<std::uint8_t>& file)>;

inline CutSetWriter singleFile(const std::string& name) {
    return [name](const TempDir& dir, const std::vector<std::uint8_t>& file) { return dir.write(name, file); };
}

/// Why the read of a copy cut to `n` bytes is a silent shorter run, or "" when it is not: it was
/// refused with a message, reported its error with a message, or read exactly what the whole file gives.
inline std::string silentShortening(const CutRead& whole, const CutRead& cut) {
    if (!cut.opened) return cut.messages.empty() ? "refused without a message" : "";
    if (cut.errorFlag) return cut.messages.empty() ? "set its error flag without a message" : "";
    if (cut.contents == whole.contents) return "";
    return "read " + std::to_string(cut.contents.scans) + " of " + std::to_string(whole.contents.scans) +
           " scans without a word (messages: " + (cut.messages.empty() ? "none" : cut.messages) + ")";
}

struct CutPlace {
    const char* name;    // "inside the header", "between scans 1 and 2", "just before the end marker"
    std::size_t at;      // bytes kept
};

/// Each named cut of `file` is refused or reported with the reader's message, which names
/// `shownName` (the cut file's name) and a byte offset when the run opened.
inline void expectCutsAreReported(const std::vector<std::uint8_t>& file, const CutSetWriter& write,
                                  const std::string& shownName, const std::vector<CutPlace>& cuts) {
    TempDir wholeDir;
    const CutRead whole = readWholeRun(write(wholeDir, file));
    ASSERT_TRUE(whole.opened && !whole.errorFlag) << "the whole fixture must read cleanly: " << whole.messages;
    for (const CutPlace& cut : cuts) {
        SCOPED_TRACE(std::string(cut.name) + " (" + std::to_string(cut.at) + " of " + std::to_string(file.size()) +
                     " bytes)");
        ASSERT_LT(cut.at, file.size());
        TempDir dir;
        const CutRead r = readWholeRun(write(dir, {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut.at)}));
        EXPECT_TRUE(!r.opened || r.errorFlag) << "read as a run without an error: " << silentShortening(whole, r);
        EXPECT_FALSE(r.messages.empty());
        if (r.opened) {
            EXPECT_NE(r.messages.find(shownName), std::string::npos) << r.messages;
            EXPECT_NE(r.messages.find("byte"), std::string::npos) << r.messages;
        }
    }
}

inline void expectCutsAreReported(const std::vector<std::uint8_t>& file, const std::string& fileName,
                                  const std::vector<CutPlace>& cuts) {
    expectCutsAreReported(file, singleFile(fileName), fileName, cuts);
}

/// Every prefix of `file` (every `step`-th length) is refused or reported, or reads exactly as the
/// whole file does (a cut that loses nothing the reader uses).
inline void expectEveryCutIsReported(const std::vector<std::uint8_t>& file, const CutSetWriter& write,
                                     std::size_t step = 1, std::size_t from = 2) {
    TempDir wholeDir;
    const CutRead whole = readWholeRun(write(wholeDir, file));
    ASSERT_TRUE(whole.opened && !whole.errorFlag) << "the whole fixture must read cleanly: " << whole.messages;
    int silent = 0;
    for (std::size_t n = from; n < file.size(); n += std::max<std::size_t>(step, 1)) {
        TempDir dir;
        const CutRead r = readWholeRun(write(dir, {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)}));
        const std::string why = silentShortening(whole, r);
        if (!why.empty() && ++silent <= 5) ADD_FAILURE() << "cut to " << n << " of " << file.size() << " bytes: " << why;
    }
    EXPECT_EQ(silent, 0) << "cuts read silently";
}

inline void expectEveryCutIsReported(const std::vector<std::uint8_t>& file, const std::string& fileName,
                                     std::size_t step = 1) {
    expectEveryCutIsReported(file, singleFile(fileName), step);
}

/// Every cut of every file of a data set, the other files whole: `writeSet(dir)` writes the whole
/// set into `dir` and returns the path to open. Files named in `unchecked` (texts without any
/// structure a cut could break, such as a free title) are left whole. About `cuts` lengths a file.
inline void expectEveryCutOfEveryFileIsReported(const std::function<std::string(const TempDir&)>& writeSet,
                                                const std::vector<std::string>& unchecked = {},
                                                std::size_t cuts = 97) {
    TempDir base;
    writeSet(base);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base.path()))
        if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), base.path()).string());
    for (const std::string& name : names) {
        if (std::find(unchecked.begin(), unchecked.end(), name) != unchecked.end()) continue;
        SCOPED_TRACE("cutting " + name);
        std::ifstream in(base.file(name), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        const CutSetWriter write = [&](const TempDir& dir, const std::vector<std::uint8_t>& cut) {
            const std::string path = writeSet(dir);
            dir.write(name, cut);
            return path;
        };
        expectEveryCutIsReported(bytes, write, std::max<std::size_t>(1, bytes.size() / cuts), 0);
    }
}

}  // namespace kestrum_test
