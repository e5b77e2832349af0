#pragma once
// Shared by every reader's tests: open a file through the factory with a recording UI and a fresh
// profile, drive every base operation in any order, and sweep truncated or corrupted fixtures.
//
//   kestrum_test::TempDir dir;
//   OpenedReader r(dir.write("run.ms", bytes));
//   ASSERT_TRUE(r.opened()) << r.messages();
//   r->ReadTic();
//   expectEveryPrefixIsSafe(bytes, "run.ms");        // never crashes, always says why it refused
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "platform/DisplayText.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"
#include "readers/MS_FILE.h"

namespace kestrum_test {

/// A reader opened through IdentifyMassSpecFile, with the messages it showed. The recording UI
/// and the profile stay installed while this object lives (the reader's later operations use them).
class OpenedReader {
    // Declared first so they are installed before the factory runs and removed after the reader.
    platform::ScopedRecordingUi m_ui;
    platform::ScopedMemoryProfile m_profile;

public:
    /// dataSet: resolve through IdentifyDataSet (folders) instead of Identify.
    explicit OpenedReader(const std::string& path, bool dataSet = false, platform::ProfileData settings = {})
        : m_profile(std::move(settings)) {
        IdentifyMassSpecFile factory;
        if (dataSet) {
            resolvedPath = factory.IdentifyDataSet(path);
            result = resolvedPath.empty() ? 1 : 0;
        } else {
            result = factory.Identify(path);
            resolvedPath = result == 0 ? path : std::string();
        }
        chosenReader = factory.ChosenReader;
        reader = std::move(factory.MassSpecFile);
    }

    bool opened() const { return result == 0 && reader != nullptr; }
    MS_FILE* operator->() const { return reader.get(); }
    MS_FILE& operator*() const { return *reader; }
    platform::RecordingUi& ui() { return m_ui.get(); }
    /// All message texts shown so far, one a line (for assertion output).
    std::string messages() {
        std::string out;
        for (const auto& m : m_ui->messages) out += "[" + m.caption + "] " + m.text + "\n";
        return out;
    }

    int result = 1;
    std::string resolvedPath;
    std::string chosenReader;
    std::unique_ptr<MS_FILE> reader;   // destroyed before the UI and the profile it may still use
};

/// Calls every base operation in the order a careless caller might (before and after ReadTic, scans
/// out of range, empty rooms). Checks what can be checked generically: counts stay within the
/// room given, the scan count agrees with NoScans. Sanitizers catch the rest.
inline void exerciseEveryOperation(MS_FILE& r) {
    std::vector<std::string> lines;
    r.ListHeader(lines);
    platform::RecordingCanvas canvas;
    r.PrintHeader(canvas);

    int n = std::max(0, r.ScanCount());
    if (n > 10'000'000) {   // no fixture is that large: the reader took a count from the file unchecked
        ADD_FAILURE() << "scan count " << n << " was not checked against the file";
        n = 10'000'000;
    }
    const auto probeScans = [&](bool readSpectra) {
        for (int scan : {-1, 0, 1, 2, n / 2, n - 1, n, n + 1}) {
            int hundredths = -1, seconds = -1, minutes = -1, peaks = -1, count = -1;
            double total = -1;
            r.ReadScanInfo(scan, hundredths, seconds, minutes, peaks, total, count);
            EXPECT_GE(peaks, 0) << "scan " << scan;
            if (!readSpectra || peaks <= 0) continue;
            const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(peaks) + 50, 1'000'000);
            std::vector<MS_PEAK> spectrum(room);
            double maxAbundance = -1;
            int delivered = peaks;
            r.ReadSpectrum(spectrum, maxAbundance, delivered);
            EXPECT_GE(delivered, 0);
            EXPECT_LE(static_cast<std::size_t>(delivered), room);
            // A smaller room than announced must be respected as well.
            std::vector<MS_PEAK> tiny(1);
            delivered = peaks;
            r.ReadScanInfo(scan, hundredths, seconds, minutes, peaks, total, count);
            r.ReadSpectrum(tiny, maxAbundance, delivered);
            EXPECT_LE(delivered, 1);
        }
        std::vector<double> out(static_cast<std::size_t>(n) + 1, 0.0);
        r.ReadIonChromatogram(out, 0, n, 5000.0f, 0.0f);
        r.ReadIonChromatogram(out, n + 5, n, 91.5f, 90.5f);       // first above last: nothing
        std::vector<double> shortOut(1, 0.0);
        r.ReadIonChromatogram(shortOut, 1, n + 10, 5000.0f, 0.0f); // room smaller than the range
    };
    probeScans(true);    // before ReadTic: must be safe for every reader
    r.ReadTic();
    if (r.HasTic()) {
        EXPECT_EQ(r.TicAbundance.size(), static_cast<std::size_t>(r.ScanCount()) + 1);
    }
    probeScans(true);
    r.ListHeader(lines);
}

/// Whether `text` is valid UTF-8 (what every header field and line must be).
inline bool isUtf8(std::string_view text) { return platform::displayText(text) == text; }

/// The header texts of `r` as the program shows them: every field, every ListHeader line and every
/// PrintHeader text is UTF-8; `shown` (UTF-8, from bytes the fixture wrote) stands in `field` and in
/// one of the lines, and nowhere converted a second time ("Âµ" for "µ").
inline void expectHeaderTextShownOnce(MS_FILE& r, std::string_view field, std::string_view shown) {
    const std::string twice = platform::cp1252ToUtf8(shown);
    ASSERT_NE(twice, std::string(shown)) << "the case needs a character outside ASCII";
    EXPECT_NE(field.find(shown), std::string_view::npos) << field;
    const std::pair<const char*, std::string_view> fields[] = {
        {"RunFileName", r.RunFileName.view()}, {"RunTitle", r.RunTitle.view()},   {"FullPath", r.FullPath.view()},
        {"MiscInfo", r.MiscInfo.view()},       {"Operator", r.Operator.view()},   {"DateInjected", r.DateInjected.view()},
        {"Instrument", r.Instrument.view()},   {"Inlet", r.Inlet.view()},         {"MethodFile", r.MethodFile.view()}};
    for (const auto& [name, text] : fields) {
        EXPECT_TRUE(isUtf8(text)) << name << ": " << text;
        EXPECT_EQ(text.find(twice), std::string_view::npos) << name << " converted twice: " << text;
    }
    std::vector<std::string> lines;
    r.ListHeader(lines);
    int holding = 0;
    for (const std::string& line : lines) {
        EXPECT_TRUE(isUtf8(line)) << line;
        EXPECT_EQ(line.find(twice), std::string::npos) << "converted twice: " << line;
        if (line.find(shown) != std::string::npos) ++holding;
    }
    EXPECT_GE(holding, 1) << "no header line shows " << shown;
    platform::RecordingCanvas canvas;
    r.PrintHeader(canvas);
    for (const auto* t : canvas.texts()) {
        EXPECT_TRUE(isUtf8(t->text)) << t->text;
        EXPECT_EQ(t->text.find(twice), std::string::npos) << "printed converted twice: " << t->text;
    }
}

/// Opens `bytes` written as `fileName` in a fresh folder and exercises the reader when it opens.
/// Returns whether it opened. A refusal must come with a message (unless `silentRefusalOk`).
inline bool openAndExercise(const std::vector<std::uint8_t>& bytes, const std::string& fileName,
                            bool silentRefusalOk = false) {
    TempDir dir;
    const std::string path = dir.write(fileName, bytes);
    OpenedReader r(path);
    if (!r.opened()) {
        if (!silentRefusalOk) {
            EXPECT_FALSE(r.ui().messages.empty()) << "refused " << bytes.size() << " bytes silently";
        }
        return false;
    }
    exerciseEveryOperation(*r);
    return true;
}

/// Every prefix of a fixture (0 .. size-1 bytes) opens or is refused with a message, and an opened
/// one survives every operation. Returns how many prefixes opened.
inline int expectEveryPrefixIsSafe(const std::vector<std::uint8_t>& bytes, const std::string& fileName,
                                   std::size_t step = 1) {
    int opened = 0;
    for (std::size_t n = 0; n < bytes.size(); n += std::max<std::size_t>(step, 1)) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        // The shortest prefixes have no first word and may be refused without a message by design.
        opened += openAndExercise(prefix, fileName, /*silentRefusalOk=*/n < 2) ? 1 : 0;
    }
    return opened;
}

/// One corruption of a fixture: `width` bytes (1, 2 or 4, big- or little-endian) at `offset` set to `value`.
struct Corruption {
    const char* name;
    std::size_t offset;
    int width;
    std::uint32_t value;
    bool bigEndian = true;
};

inline std::vector<std::uint8_t> corrupted(std::vector<std::uint8_t> bytes, const Corruption& c) {
    for (int i = 0; i < c.width; ++i) {
        const int shift = c.bigEndian ? 8 * (c.width - 1 - i) : 8 * i;
        if (c.offset + static_cast<std::size_t>(i) < bytes.size())
            bytes[c.offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((c.value >> shift) & 0xFF);
    }
    return bytes;
}

}  // namespace kestrum_test
