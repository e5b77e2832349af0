/*
 * Checks the step-by-step copy of container files against a sample built byte by byte. The parts
 * of that sample end at 12, 24, 40, 55, 63 and 101 bytes. Sources are cut at or between these
 * ends, and a snapshot must equal the longest prefix made of whole parts. Some tests drive
 * CopyStep themselves for exact results; others let the worker run and wait on its state instead
 * of a clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "mervane/ABString.h"
#include "platform/BinaryInput.h"
#include "tracfold/DataFile.h"
#include "tracfold/DataFileDownload.h"
#include "tracfold/testing/ContainerBytes.h"

using namespace tracfold_test;

namespace {
std::wstring w(const std::string& path) { return ABUtf8ToWide(path); }

// Adds bytes [from, to) at the end of the file. The stream closes on return, so the next copy step
// can see them.
void append(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data() + from), static_cast<std::streamsize>(to - from));
}

std::vector<std::uint8_t> prefix(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<long>(n)};
}

/// Where each part of the sample file ends: the header, each object, the complete file.
std::vector<std::size_t> sampleBoundaries() {
    // The header ends at 12, and each object adds 8 plus its data, so "info" ends at 24. The
    // footer adds 8 + 26 + 4 = 38 bytes, from 63 to 101.
    std::vector<std::size_t> ends {12};
    for (const auto& o : sampleObjects()) ends.push_back(ends.back() + 8 + o.data.size());
    ends.push_back(sampleFile().size());
    return ends;
}

std::vector<std::uint8_t> snapshot(DataFileDownload& d, const kestrum_test::TempDir& dir) {
    const auto path = dir.file("snapshot.TOFdata2");
    d.SaveSnapshot(w(path));
    return platform::readWholeFile(path);
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}
}  // namespace

TEST(DataFileDownload, SnapshotsHoldExactlyTheCompleteObjectsWhileTheSourceGrows) {
    kestrum_test::TempDir dir;
    const auto source = dir.file("source.TOFdata2");
    const auto whole = sampleFile();
    const auto ends = sampleBoundaries();
    dir.write("source.TOFdata2", std::vector<std::uint8_t>());
    DataFileDownload d;
    d.Open(w(source), w(dir.file("copy.TOFdata2")), DataFileDownload::Start::Manual);
    std::size_t written = 0;
    // Grow the source a few bytes at a time, cutting through every part of the layout.
    for (std::size_t n = 0; n <= whole.size(); n += 3) {
        const std::size_t upTo = std::min(n, whole.size());
        append(source, whole, written, upTo);
        written = upTo;
        const bool complete = d.CopyStep();
        // The expected length is the last boundary at or below upTo: with 39 bytes written it is
        // 24, with 42 it is 40.
        std::size_t consistent = 0;
        for (const std::size_t e : ends)
            if (e <= upTo) consistent = e;
        EXPECT_EQ(snapshot(d, dir), prefix(whole, consistent)) << upTo;
        EXPECT_EQ(complete, upTo == whole.size()) << upTo;
    }
    // The loop ends with 99 of the 101 bytes written, so the last two come here and completion is
    // tested apart.
    append(source, whole, written, whole.size());
    EXPECT_TRUE(d.CopyStep());
    EXPECT_TRUE(d.IsComplete());
    EXPECT_EQ(snapshot(d, dir), whole);
    EXPECT_TRUE(d.QLastError().empty());
}

// Ten bytes are fewer than the 12-byte header, so the consistent end stays 0. Both steps copy the
// same bytes to offset 0, and the copy still holds them only once.
TEST(DataFileDownload, ASourceOfTenBytesLeavesTheSnapshotEmpty) {
    kestrum_test::TempDir dir;
    const auto source = dir.write("source.TOFdata2", prefix(sampleFile(), 10));
    const auto copy = dir.file("copy.TOFdata2");
    DataFileDownload d;
    d.Open(w(source), w(copy), DataFileDownload::Start::Manual);
    EXPECT_FALSE(d.CopyStep());
    EXPECT_FALSE(d.CopyStep());
    EXPECT_TRUE(snapshot(d, dir).empty());
    EXPECT_EQ(platform::readWholeFile(copy), prefix(sampleFile(), 10));
    EXPECT_FALSE(d.HasFailed());
}

TEST(DataFileDownload, AHeaderVersionOtherThanFiveStopsWithAnError) {
    kestrum_test::TempDir dir;
    kestrum_test::Bytes b;
    appendHeader(b, 4);
    appendObject(b, {1, "abc"});
    const auto source = dir.write("source.TOFdata2", b.data);
    const auto copy = dir.file("copy.TOFdata2");
    DataFileDownload d;
    d.Open(w(source), w(copy), DataFileDownload::Start::Manual);
    EXPECT_FALSE(d.CopyStep());
    EXPECT_TRUE(d.HasFailed());
    EXPECT_EQ(d.QLastError(), L"Unknown FileHeader version.");
    // Later steps copy nothing more.
    append(source, sampleFile(), 0, 40);
    EXPECT_FALSE(d.CopyStep());
    // The copy keeps its 12 + 8 + 3 = 23 bytes: they reach the destination before the version is
    // judged, and a step after the failure returns before copying.
    EXPECT_EQ(platform::readWholeFile(copy).size(), b.size());
    EXPECT_TRUE(snapshot(d, dir).empty());
}

TEST(DataFileDownload, AWorkerStopsByItselfOnAnUnknownVersion) {
    kestrum_test::TempDir dir;
    kestrum_test::Bytes b;
    appendHeader(b, 7);
    const auto source = dir.write("source.TOFdata2", b.data);
    DataFileDownload d;
    d.Open(w(source), w(dir.file("copy.TOFdata2")));
    while (!d.HasFailed()) std::this_thread::yield();
    EXPECT_EQ(d.QLastError(), L"Unknown FileHeader version.");
    d.Close();
    EXPECT_EQ(d.QLastError(), L"Unknown FileHeader version.");  // kept after Close
}

TEST(DataFileDownload, WaitsForTheFooterSizeTheWriterPutsInLast) {
    kestrum_test::TempDir dir;
    auto whole = sampleFile();
    // Index 4 is the end of the fourth object, byte 63, where the footer header begins. Its size
    // is 26, so clearing the low byte at 67 makes it 0.
    const std::size_t footerHeader = sampleBoundaries()[sampleObjects().size()];
    auto unpatched = whole;
    unpatched[footerHeader + 4] = 0;  // the footer header still says {3, 0}
    const auto source = dir.write("source.TOFdata2", unpatched);
    DataFileDownload d;
    d.Open(w(source), w(dir.file("copy.TOFdata2")), DataFileDownload::Start::Manual);
    EXPECT_FALSE(d.CopyStep());
    EXPECT_EQ(snapshot(d, dir), prefix(whole, footerHeader));
    dir.write("source.TOFdata2", whole);
    // The second step copies again from byte 63 and so picks up the real size; going on from the
    // copy's old length would have kept the 0.
    EXPECT_TRUE(d.CopyStep());
    EXPECT_EQ(snapshot(d, dir), whole);
}

TEST(DataFileDownload, AWriterKilledBeforeItsCloseLeavesEveryCompleteObjectInTheSnapshot) {
    kestrum_test::TempDir dir;
    const auto whole = sampleFile();
    const auto ends = sampleBoundaries();
    // Killed halfway through its third object: no footer.
    const std::size_t cut = ends[2] + 5;
    const auto source = dir.write("source.TOFdata2", prefix(whole, cut));
    const auto copy = dir.file("copy.TOFdata2");
    // DataFile needs the footer and refuses this source, while the download still delivers the
    // first 40 bytes.
    TRACFOLD::DataFile broken;
    EXPECT_FALSE(broken.OpenRead(w(source)));
    EXPECT_EQ(broken.QLastError(), L"Error reading from data file.");
    DataFileDownload d;
    d.Open(w(source), w(copy), DataFileDownload::Start::Manual);
    EXPECT_FALSE(d.CopyStep());
    EXPECT_EQ(snapshot(d, dir), prefix(whole, ends[2]));
    EXPECT_EQ(platform::readWholeFile(copy).size(), cut);  // the copy is longer than its consistent prefix
}

TEST(DataFileDownload, CopiesAFileTheContainerWroteAndTheCopyOpens) {
    kestrum_test::TempDir dir;
    const auto source = dir.file("source.TOFdata2");
    {
        // The destructor at the end of this scope writes the footer, without which the worker
        // would go on polling.
        TRACFOLD::DataFile f;
        ASSERT_TRUE(f.OpenWrite(w(source)));
        for (int i = 0; i < 3; ++i) {
            TRACFOLD::ObjectHeader h(TRACFOLD::ObjectHeader::ObjSpectrumData, 4);
            long long id = 0;
            ASSERT_TRUE(f.WriteObject(h, id, std::span<const char>("data", 4)));
        }
    }
    DataFileDownload d;
    d.Open(w(source), w(dir.file("copy.TOFdata2")));
    while (!d.IsComplete() && !d.HasFailed()) std::this_thread::yield();  // the worker ends by itself
    ASSERT_FALSE(d.HasFailed()) << ABWideToUtf8(d.QLastError());
    d.Close();
    EXPECT_EQ(platform::readWholeFile(dir.file("copy.TOFdata2")), platform::readWholeFile(source));
    TRACFOLD::DataFile copy;
    EXPECT_TRUE(copy.OpenRead(w(dir.file("copy.TOFdata2"))));
}

TEST(DataFileDownload, CloseStopsAWorkerThatWouldNeverFinish) {
    kestrum_test::TempDir dir;
    // 30 bytes end 6 bytes into the second object's header, so the copy cannot complete and only
    // Close ends the worker.
    const auto source = dir.write("source.TOFdata2", prefix(sampleFile(), 30));
    DataFileDownload d;
    d.Open(w(source), w(dir.file("copy.TOFdata2")));
    d.Close();
    EXPECT_FALSE(d.IsComplete());
    EXPECT_EQ(errorOf([&] { d.SaveSnapshot(w(dir.file("s"))); }), "File not opened");
    d.Close();  // safe when idle
}

TEST(DataFileDownload, ReportsOpenAndSnapshotFailures) {
    kestrum_test::TempDir dir;
    DataFileDownload d;
    EXPECT_EQ(errorOf([&] { d.SaveSnapshot(w(dir.file("s"))); }), "File not opened");
    EXPECT_EQ(errorOf([&] { d.CopyStep(); }), "File not opened");
    const auto missing = dir.file("missing.TOFdata2");
    const auto copy = dir.file("copy.TOFdata2");
    const std::string opening = errorOf([&] { d.Open(w(missing), w(copy)); });
    // rfind with position 0 tests only the start of the text; the errno part after it is checked
    // on its own.
    EXPECT_EQ(opening.rfind("Error opening (" + missing + ") and transferring to (" + copy + ").", 0), 0u) << opening;
    EXPECT_NE(opening.find(" errno = 2 reason "), std::string::npos) << opening;
    const auto source = dir.write("source.TOFdata2", sampleFile());
    // Here the source opens and the destination's directory is missing, so the second open fails.
    // The object stays usable after both failures, as the next Open shows.
    const std::string destination = errorOf([&] { d.Open(w(source), w(dir.file("no/copy"))); });
    EXPECT_EQ(destination.rfind("Error opening destination file(" + dir.file("no/copy") + ") and reading from (", 0), 0u)
        << destination;
    d.Open(w(source), w(copy), DataFileDownload::Start::Manual);
    EXPECT_EQ(errorOf([&] { d.SaveSnapshot(w(dir.file("no/snapshot"))); }), "Unable to open snapshot file");
}

// Run under ThreadSanitizer too: snapshots from another thread against the worker and Close.
TEST(DataFileDownload, SnapshotsFromAnotherThreadAreAlwaysConsistentAndCloseEndsEverything) {
    kestrum_test::TempDir dir;
    const auto whole = sampleFile();
    const auto ends = sampleBoundaries();
    const std::set<std::size_t> consistent(ends.begin(), ends.end());
    // The footer never arrives, so the worker is still polling when Close comes.
    const std::size_t available = whole.size() - 10;
    const auto source = dir.write("source.TOFdata2", prefix(whole, 0));
    DataFileDownload d;
    d.Open(w(source), w(dir.file("copy.TOFdata2")));
    std::atomic<bool> stop {false};
    std::atomic<std::size_t> largest {0};
    // Only the snapshot thread touches this until it is joined, so it needs no lock.
    std::vector<std::size_t> bad;
    std::thread snapshotter([&] {
        int i = 0;
        while (!stop) {
            const auto path = dir.file("snap" + std::to_string(i++ % 2));
            try {
                d.SaveSnapshot(w(path));
            } catch (const std::runtime_error&) {
                continue;  // "File not opened" once Close has run
            }
            const auto bytes = platform::readWholeFile(path);
            // An empty snapshot is right until the header is complete; any other length must be a
            // boundary, and the bytes a true prefix of the sample.
            if (!bytes.empty() && (!consistent.count(bytes.size()) || bytes != prefix(whole, bytes.size())))
                bad.push_back(bytes.size());
            largest = std::max<std::size_t>(largest, bytes.size());
        }
    });
    // Pieces of 7 bytes cut through headers and data while the worker copies and the other thread
    // takes snapshots.
    for (std::size_t n = 0; n < available; n += 7) append(source, whole, n, std::min(n + 7, available));
    // Wait (without a clock) until the worker has copied every complete object.
    while (largest < ends[ends.size() - 2] && !d.HasFailed()) std::this_thread::yield();
    // stop is set only after Close, so snapshots are still being tried while the files are closed
    // and may meet the idle object.
    d.Close();
    stop = true;
    snapshotter.join();
    EXPECT_TRUE(bad.empty());
    EXPECT_FALSE(d.IsComplete());
}
