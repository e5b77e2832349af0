#include "app/chromview/ION_PLOT.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "app/chromview/ChromAxes.h"
#include "app/core/BatchPath.h"
#include "app/core/INTEGRATION.h"
#include "app/core/MassSpectrum.h"
#include "platform/Profile.h"
#include "platform/SaveFile.h"
#include "platform/Text.h"
#include "readers/MS_FILE.h"

namespace {
constexpr const char* kSection = "Chromat Globals";
using chromview::truncToInt;

std::uint32_t truncToUnsigned(double v) {
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}
// Room for a series over scans up to `last`: last + 1 entries, none for an impossible range.
std::size_t seriesSize(int last) { return last < 0 ? 1 : static_cast<std::size_t>(last) + 1; }
}  // namespace

ION_PLOT::ION_PLOT(MS_FILE* reader, const IonPlotSettings* settings, int index)
    : Index(index), Reader(reader), Settings(settings) {}

ION_PLOT::ION_PLOT(MS_FILE* reader, int firstScan, int lastScan, std::uint32_t base, const IonPlotSettings* settings,
                   int index, std::span<const double> data, std::span<const std::uint32_t> times)
    : ION_PLOT(reader, settings, index) {
    MassText = settings->MassText[static_cast<std::size_t>(index)];
    const int m = platform::leadingInt(MassText.view());
    MassHigh = static_cast<float>(m + platform::typedDouble(settings->NegMassFraction));
    MassLow = static_cast<float>(m - platform::typedDouble(settings->PosMassFraction));
    if (m >= 1) {
        Title = platform::cformat("%.2f - %.2f Ion Plot", MassLow, MassHigh);
    } else {
        Title = reader ? reader->RunFileName.str() : std::string();
        WholeFile = 1;
    }
    BaseIntensity = MinIntensity = base;
    FirstScan = firstScan;
    LastScan = lastScan;
    Expansion = static_cast<float>(platform::typedDouble(settings->ExpansionText));
    if (!data.empty()) {
        Data.assign(seriesSize(lastScan), 0.0);
        // Given data are the reader's own series (its spare entry after the last scan is no scan).
        const std::size_t given = std::min<std::size_t>(data.size(), static_cast<std::size_t>(std::numeric_limits<int>::max()));
        int end = std::min(lastScan, static_cast<int>(given));
        if (reader) end = std::min(end, reader->ScanCount());
        DataBegin = std::max(firstScan, 0);
        DataEnd = std::max(end, DataBegin);
        for (int i = DataBegin; i < DataEnd; ++i) {
            Data[static_cast<std::size_t>(i)] = data[static_cast<std::size_t>(i)];
            if (data[static_cast<std::size_t>(i)] < MinIntensity) MinIntensity = truncToUnsigned(data[static_cast<std::size_t>(i)]);
        }
    } else {
        ReadIonData();
    }
    ScanTimes = times;
    loadStyle();
}

std::unique_ptr<ION_PLOT> ION_PLOT::MakeWholeFile(MS_FILE* reader, int firstScan, int lastScan, std::uint32_t base,
                                              const IonPlotSettings* settings, int index,
                                              std::span<const std::uint32_t> times, std::string_view legend) {
    std::unique_ptr<ION_PLOT> t(new ION_PLOT(reader, settings, index));
    t->MassText = !legend.empty() ? legend : reader ? reader->RunFileName.view() : std::string_view();
    t->Title = t->MassText.str();
    t->BaseIntensity = t->MinIntensity = base;
    t->FirstScan = firstScan;
    t->LastScan = lastScan;
    t->Expansion = static_cast<float>(platform::typedDouble(settings->ExpansionText));
    t->ScanTimes = times;
    t->ReadAlignedTotal();
    t->WholeFile = 1;
    t->loadStyle();
    return t;
}

void ION_PLOT::loadStyle() {
    platform::Profile& p = platform::profile();
    const std::string n = std::to_string(Index);
    const platform::ColorRef def = Index >= 0 && Index < 9 ? kDefaultColors[Index] : 0;
    Color = static_cast<platform::ColorRef>(p.getInt(kSection, "Peak color " + n, static_cast<int>(def)));
    LineThickness = platform::leadingInt(p.getString(kSection, "Line Thickness " + n, "1"));
}

ION_PLOT::~ION_PLOT() {
    platform::Profile& p = platform::profile();
    const std::string n = std::to_string(Index);
    p.writeInt(kSection, "Peak color " + n, static_cast<int>(Color));
    p.writeString(kSection, "Line Thickness " + n, std::to_string(LineThickness));
}

void ION_PLOT::ReadIonData() {
    Data.assign(seriesSize(LastScan), 0.0);
    // A file changed since it was opened is not read, and a read it changed under is dropped.
    FileChanged = Reader && !Reader->ReadsAsOpened();
    if (Reader && !FileChanged) {
        Reader->ReadIonChromatogram(Data, FirstScan, LastScan, MassHigh, MassLow);
        FileChanged = !Reader->ReadsAsOpened();
        if (FileChanged) Data.assign(Data.size(), 0.0);
    }
    DataBegin = std::max(FirstScan, 0);
    DataEnd = std::max(DataBegin, std::min(LastScan, Reader ? Reader->ScanCount() : 0));
    DataScale = Expansion;
    for (int i = std::max(FirstScan, 0); i < LastScan && static_cast<std::size_t>(i) < Data.size(); ++i) {
        double& v = Data[static_cast<std::size_t>(i)];
        if (v < MinIntensity) MinIntensity = truncToUnsigned(v);
        v *= Expansion;
    }
}

void ION_PLOT::ReadAlignedTotal() {
    const int n = Reader ? Reader->ScanCount() : 0;
    const int N = LastScan;
    Data.assign(seriesSize(std::max(n, N)) + 100, 0.0);
    DataScale = 1.0;
    DataBegin = DataEnd = std::max(FirstScan, 0);
    if (!Reader || !Reader->HasTic()) return;
    const auto& R = Reader->TicTime;
    const auto& A = Reader->TicAbundance;
    double off = 0;
    if (platform::profile().getInt("Chrom Lib", "OffsetLIBchecked", 0) != 0 && Settings)
        off = Settings->LibraryOffset * 60000.0;
    const bool sameAxis = ScanTimes.data() == R.data() || ScanTimes.empty();
    if (sameAxis) {
        // On its own times the trace is its run, every scan of it, whatever range the window shows.
        const int own = std::min(n, static_cast<int>(std::min(A.size(), R.size())));
        for (int i = 0; i < own; ++i) Data[static_cast<std::size_t>(i)] = A[static_cast<std::size_t>(i)];
        DataBegin = 0;
        DataEnd = std::max(own, 0);
        return;
    }
    // On another time axis: for each of its times the scan (shifted by the library offset) that
    // lies nearest, and nothing before the run's first scan or after its last.
    const auto limit = R.begin() + std::clamp<std::ptrdiff_t>(n, 0, static_cast<std::ptrdiff_t>(R.size()));
    for (int j = std::max(FirstScan, 0); j < N; ++j) {
        if (static_cast<std::size_t>(j) >= ScanTimes.size() || limit == R.begin()) break;
        const double want = ScanTimes[static_cast<std::size_t>(j)] - off;
        if (want < R.front()) {
            DataBegin = DataEnd = j + 1;
            continue;
        }
        const auto it = std::lower_bound(R.begin(), limit, want, [](std::uint32_t a, double b) { return a < b; });
        if (it == limit) break;
        std::size_t s = static_cast<std::size_t>(it - R.begin());
        if (it != R.begin() && want - *(it - 1) < *it - want) --s;
        if (s >= static_cast<std::size_t>(n) || s >= A.size()) break;
        Data[static_cast<std::size_t>(j)] = A[s];
        DataEnd = j + 1;
    }
}

double ION_PLOT::StackOffset(double maxIntensity) {
    const double frac = chromview::stackFraction(Settings ? Settings->OffsetPercent() : 0);
    int c = Settings ? Settings->EnabledCount() : 1;
    TracesInStack = c;
    const double D = maxIntensity / (1.0 - frac);
    if (c <= 1) return 0.0;
    const bool btb = Settings && Settings->BackToBack;
    if (btb) {
        TracesInStack = 2;
        c = 2;
    }
    if (Index != 0 && btb) return frac * D;
    return (c - Index - 1) * D * frac;
}

void ION_PLOT::DrawByScan(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                          std::uint32_t base, int firstScan, int lastScan, bool printing, double maxIntensity,
                          int printDpi, double fit) {
    draw(dc, false, left, right, top, bottom, xScale, yScale, base, firstScan, lastScan, printing, 0, 0, maxIntensity,
         printDpi, fit);
}

void ION_PLOT::DrawByTime(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                          std::uint32_t base, int firstScan, int lastScan, bool printing, std::uint32_t startTime,
                          std::uint32_t endTime, double maxIntensity, int printDpi, double fit) {
    draw(dc, true, left, right, top, bottom, xScale, yScale, base, firstScan, lastScan, printing, startTime, endTime,
         maxIntensity, printDpi, fit);
}

void ION_PLOT::draw(platform::Canvas& dc, bool byTime, int left, int right, int top, int bottom, float xScale,
                    float yScale, std::uint32_t base, int firstScan, int lastScan, bool printing,
                    std::uint32_t startTime, std::uint32_t endTime, double maxIntensity, int printDpi, double fit) {
    // A drawing that ends early writes no labels: none of an earlier drawing counts as written.
    if (Integration) Integration->LabelBoxes.clear();
    const bool forPrinter = printing || dc.isPrinting();
    int width = LineThickness;
    if (forPrinter) width = dc.pageRect().width() * LineThickness / 1700;
    dc.setPen({platform::PenStyle::Solid, width, Color});
    if (firstScan < FirstScan || lastScan > LastScan) {
        FirstScan = firstScan;
        LastScan = lastScan;
        BaseIntensity = base;
        if (WholeFile)
            ReadAlignedTotal();
        else
            ReadIonData();
    }
    if (lastScan == firstScan || maxIntensity - BaseIntensity == 0) return;
    if (!(fit > 0) || !std::isfinite(fit)) fit = 1.0;
    const double off = StackOffset(maxIntensity);
    const bool mirrored = Index != 0 && Settings && Settings->BackToBack;
    const double o = mirrored ? -(maxIntensity - off) : off;
    auto yOf = [&](int i) {
        const double d = ValueAt(i) * fit;
        const double v = mirrored ? maxIntensity - d : d;
        float y = static_cast<float>(bottom - (v - base + o) * yScale);
        if (y < 0 && mirrored) return static_cast<float>(bottom);
        return std::clamp(y, static_cast<float>(top), static_cast<float>(bottom));
    };
    // Only the scans the trace has are drawn: a run shorter than the window's, or starting later,
    // gets no line over the part of the window it has no scans for. The line reaches an edge only
    // where the trace has scans beyond it, and breaks where a scan has no value (its peaks lost).
    std::vector<std::vector<platform::Point>> runs(1);
    const auto add = [&](platform::Point p) { runs.back().push_back(p); };
    const auto gap = [&] {
        if (!runs.back().empty()) runs.emplace_back();
    };
    bool toLeft = false, toRight = false;
    if (byTime) {
        // A run of its own stands at its own times: its scans from the left edge's time to the
        // right edge's, whichever scans of the window's run those are.
        const int n = std::min(DataEnd, static_cast<int>(std::min<std::size_t>(ScanTimes.size(), Data.size())));
        int first = -1, last = -1;
        for (int i = std::max(DataBegin, 0); i < n; ++i) {
            const std::uint32_t t = ScanTimes[static_cast<std::size_t>(i)];
            if (t < startTime || t > endTime) continue;
            if (first < 0) {
                first = i;
                toLeft = (t == startTime || i > std::max(DataBegin, 0)) && HasValueAt(i);
            }
            last = i;
            if (!HasValueAt(i)) {
                gap();
                continue;
            }
            const double x = (static_cast<double>(t) - startTime) * xScale + left;
            add({truncToInt(x), truncToInt(yOf(i))});
        }
        if (first < 0) return;
        toRight = (ScanTimes[static_cast<std::size_t>(last)] == endTime || last + 1 < n) && HasValueAt(last);
        if (toLeft) runs.front().insert(runs.front().begin(), {left, runs.front().front().y});
    } else {
        const int from = std::max(firstScan, DataBegin);
        const int end = std::min(lastScan, DataEnd);
        if (end <= from) return;
        runs.back().reserve(static_cast<std::size_t>(end - from) + 2);
        if (from == firstScan && HasValueAt(firstScan))
            add({left, truncToInt(std::max<float>(static_cast<float>(top), yOf(firstScan)))});
        for (int i = from; i < end; ++i) {
            if (!HasValueAt(i)) gap();
            else add({truncToInt((i - firstScan) * xScale + left), truncToInt(yOf(i))});
        }
        toRight = end == lastScan && HasValueAt(end - 1);
    }
    if (runs.back().empty()) runs.pop_back();
    if (runs.empty()) return;
    if (toRight) runs.back().push_back({right, runs.back().back().y});
    for (const auto& run : runs) {
        // A scan with a value between two without is a dot of the line's width.
        if (run.size() == 1) dc.line(run.front(), {run.front().x + 1, run.front().y});
        else dc.polyline(run);
    }
    dc.moveTo(runs.back().back());
    if (forPrinter && Settings && Settings->Enabled[1]) {
        const platform::Size e = dc.textExtent(Title);
        dc.setTextColor(Color);
        dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
        dc.textOut({right - e.cx - 5, top + (Index + 1) * e.cy}, Title);
    }
    if (Integration && Integration->Usable()) {
        // The marks follow the shrunk line: its scale, and the bottom and offset in its units.
        const float ys = static_cast<float>(yScale * fit);
        const double of = o / fit;
        const double b = base / fit;
        const std::uint32_t bf = b >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(b);
        if (byTime)
            Integration->DrawByTime(dc, left, right, top, bottom, xScale, ys, bf, firstScan, forPrinter,
                                    startTime, of, printDpi);
        else
            Integration->DrawByScan(dc, left, right, top, bottom, xScale, ys, bf, firstScan, forPrinter, of,
                                    printDpi);
    }
}

void ION_PLOT::PaintLegend(platform::Canvas& dc, const platform::Rect& r, bool selected) const {
    dc.fillRect(r, selected ? 0xC8C8FFu : platform::rgb(192, 192, 192));
    dc.setPen({platform::PenStyle::Solid, 1, 0x808080});
    dc.setBrush({true, 0});
    dc.rectangle(r);
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setTextColor(Color);
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    // A fixed-width face whose digits stand about 9 pixels tall in the 20-pixel legend, near the
    // old system's OEM font; "TIC" still fits its 30 pixels.
    dc.setFont({"Monospace", 18, 400});
    dc.setClip(r);
    dc.textOut({r.left + 1, r.top + 3}, MassText.view());
    dc.setClip(std::nullopt);
    // The selection corner: a small blue triangle at the top left.
    dc.setPen({platform::PenStyle::Solid, 1, 0xFA0000});
    dc.setBrush({false, 0xFA0000});
    const platform::Point corner[] = {{r.left, r.top}, {r.left + 5, r.top}, {r.left, r.top + 5}};
    dc.polygon(corner);
}

void ION_PLOT::SetExpansion(float e) {
    if (e == 0 || !std::isfinite(e)) e = 1;
    if (e == Expansion) return;
    const double ratio = Expansion != 0 ? e / static_cast<double>(Expansion) : 1.0;
    Expansion = e;
    if (ratio > 0) {
        for (int i = std::max(FirstScan, 0); i < LastScan && static_cast<std::size_t>(i) < Data.size(); ++i)
            Data[static_cast<std::size_t>(i)] *= ratio;
        DataScale *= ratio;
    }
    // The integration's heights and areas follow the same factor, so the marks stay on the trace.
    if (Integration) Integration->SetScaleFactor(e);
}

void ION_PLOT::FindBasePeaks() {
    if (!Integration || !Reader) return;
    MassSpectrum scratch;
    // Spectra of a file changed since it was opened name no base mass (0): none of them is read.
    const bool changed = !Reader->ReadsAsOpened();
    for (INT_PEAK* peak : Integration->ReportedPeaks) {
        if (changed) {
            peak->BasePeakMass = 0;
            continue;
        }
        int peakCount = 0;
        int scanCount = 0;
        double total = 0;
        Reader->ReadScanInfo(peak->ApexScan, scratch.Hundredths, scratch.Seconds, scratch.Minutes, peakCount, total,
                             scanCount);
        if (peakCount < 0) peakCount = 0;
        if (peakCount > scratch.Capacity() && !scratch.ReplacePeaks(peakCount + 50)) return;
        double maxAbundance = 0;
        Reader->ReadSpectrum(scratch.Peaks, maxAbundance, scratch.NumPeaks);
        scratch.NumPeaks = std::clamp(scratch.NumPeaks, 0, scratch.Capacity());
        scratch.MaxAbundance = 1.0;
        // Each peak starts afresh: a spectrum without a peak above 1.0 has no base mass (0).
        scratch.BasePeakMass = 0;
        for (int i = scratch.NumPeaks - 1; i >= 0; --i) {
            const MS_PEAK& p = scratch.Peaks[static_cast<std::size_t>(i)];
            if (p.Mass >= scratch.LowerMass - 0.5f && p.Abundance > scratch.MaxAbundance) {
                scratch.MaxAbundance = p.Abundance;
                scratch.BasePeakMass = p.Mass;
            }
        }
        peak->BasePeakMass = scratch.BasePeakMass;
    }
    if (!changed && !Reader->ReadsAsOpened())
        for (INT_PEAK* peak : Integration->ReportedPeaks) peak->BasePeakMass = 0;
}

bool ION_PLOT::HasValueAt(int i) const {
    // A total is the reader's record of the scan; an extracted ion needs the scan's peaks.
    return WholeFile || !Reader || (!FileChanged && Reader->PeaksOf(i + 1) == ScanPeaks::Held);
}

std::unique_ptr<INTEGRATION> ION_PLOT::MakeIntegration(INTEGRATION::Form form) const {
    PointTimes times(ScanTimes);
    // The points are the reader's scans when the trace stands at its reader's times.
    if (Reader && ScanTimes.data() == Reader->TicTime.data()) {
        times.placed = !Reader->TimesMissing();
        times.missing.resize(ScanTimes.size(), false);
        for (std::size_t k = 0; k < ScanTimes.size() && k < static_cast<std::size_t>(INT32_MAX); ++k)
            times.missing[k] = !Reader->HasTime(static_cast<int>(k) + 1);
    }
    return std::make_unique<INTEGRATION>(FirstScan, LastScan, Data, std::move(times), Color, BaseIntensity, form);
}

std::span<const std::uint32_t> ION_PLOT::RunTimes() const {
    // The reader's own times for its own run (a trace's times are its reader's but for a series
    // aligned to another run).
    if (Reader && WholeFile && ScanTimes.data() != Reader->TicTime.data()) return ScanTimes;
    return Reader ? std::span<const std::uint32_t>(Reader->TicTime) : ScanTimes;
}

std::vector<double> ION_PLOT::RunValues() const {
    const int n = Reader ? Reader->ScanCount() : std::max(DataEnd, 0);
    const bool aligned = WholeFile && Reader && ScanTimes.data() != Reader->TicTime.data();
    // What is held covers the run (or the series is aligned to another run's times): as held.
    if (aligned || (DataBegin <= 0 && DataEnd >= n) || !Reader || n <= 0) {
        std::vector<double> v;
        for (int i = std::max(DataBegin, 0); i < DataEnd; ++i) v.push_back(OwnValueAt(i));
        if (!aligned) v.insert(v.begin(), static_cast<std::size_t>(std::max(DataBegin, 0)), 0.0);
        return v;
    }
    // A trace made on part of the run (a zoom, or "Un Zoom" one scan short of the end): the run.
    if (WholeFile) {
        const auto& A = Reader->TicAbundance;
        return std::vector<double>(A.begin(), A.begin() + std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(A.size())));
    }
    std::vector<double> v(static_cast<std::size_t>(n) + 1, 0.0);
    if (Reader->ReadsAsOpened()) Reader->ReadIonChromatogram(v, 0, n, MassHigh, MassLow);
    if (!Reader->ReadsAsOpened()) {
        FileChanged = true;
        v.assign(v.size(), 0.0);
    }
    v.resize(static_cast<std::size_t>(n));
    return v;
}

namespace {

// A value as the run holds it: whole counts as whole numbers ("1402983", not "1.40298e+06"),
// fractions with every digit it needs to read back the same.
std::string wholeValue(double v) {
    if (!std::isfinite(v)) return platform::cformat("%g", v);
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : platform::cformat("%.17g", v);
}

std::string listingText(const ION_PLOT& t, std::string_view sep) {
    std::ostringstream out;
    const char* eol = "\r\n";
    // In a CSV file the title line is one cell, quoted where the title holds a comma or a quote.
    const std::string titleLine = "Run Title: " + (t.Reader ? t.Reader->RunTitle.str() : std::string());
    out << (sep == "," ? platform::csvCell(titleLine) : titleLine) << eol;
    if (t.MassText == "TIC") {
        out << "TIC" << eol << eol;
    } else {
        out << "******Ion Plot listing******" << "\tMass : ";
        // A whole-file trace has no mass window: its line runs on into the column titles.
        if (t.MassHigh != 0) out << platform::cformat("%g", t.MassLow) << " to " << platform::cformat("%g", t.MassHigh) << eol << eol;
    }
    const std::span<const std::uint32_t> times = t.RunTimes();
    const bool aligned = t.WholeFile && t.Reader && times.data() != t.Reader->TicTime.data();
    // A run that states no times lists its scans by number; a scan it states none for, by its
    // number in the time column ("scan 108"), never at the place it is drawn at.
    const bool byNumber = !aligned && t.Reader && t.Reader->TimesMissing();
    if (byNumber) out << "Scan" << sep << "Intensity " << eol << "No" << eol << eol;
    else out << "Retention" << sep << "Intensity " << eol << "Time(msec)" << eol << eol;
    // A row for every scan of the trace's run, with the reader's values: the expansion only
    // magnifies the drawing, a zoom only shows part of the run, and a shorter run's missing scans
    // are not rows of zeros. A scan whose peaks its reader could not offer has no value: its row
    // says why.
    const std::vector<double> values = t.RunValues();
    const std::size_t first = aligned ? static_cast<std::size_t>(std::max(t.DataBegin, 0)) : 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::size_t i = first + k;
        const int index = static_cast<int>(std::min<std::size_t>(i, INT32_MAX));
        if (byNumber) out << i + 1;
        else if (!aligned && t.Reader && !t.Reader->HasTime(index + 1)) out << "scan " << i + 1;
        else out << (i < times.size() ? times[i] : 0u);
        out << sep;
        if (t.HasValueAt(index)) out << wholeValue(values[k]);
        else if (t.FileChanged) out << "not read: file changed since it was opened";
        else out << (t.Reader->PeaksOf(index + 1) == ScanPeaks::Lost ? "peaks lost" : "peaks damaged");
        out << eol;
    }
    return std::move(out).str();
}

// The listing replaces the file only once whole; a failure is said with the file and why.
bool writeListing(const ION_PLOT& t, const std::string& path, std::string_view sep) {
    return platform::saveFile(path, listingText(t, sep));
}

}  // namespace

bool ION_PLOT::WriteListing(const std::string& path) const { return writeListing(*this, path, "\t\t"); }
bool ION_PLOT::WriteListingCsv(const std::string& path) const { return writeListing(*this, path, ","); }

std::string ION_PLOT::BatchCsvPath(std::string_view fullPath, std::string_view saveDirectory, std::string_view title) {
    return batchCsvPath(fullPath, saveDirectory, title);
}

std::string ION_PLOT::ExportBatchCsv() const {
    if (!Reader) return {};
    const std::string path = batchCsvPath(Reader->Path(), Title);
    return WriteListingCsv(path) ? path : std::string();
}
