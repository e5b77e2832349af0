#include "app/core/INTEGRATION.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

#include "app/core/MassSpectrum.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

constexpr const char* kIntegration = "Integration";
constexpr const char* kGlobals = "Chromat Globals";

// Intensities become integer levels by truncation toward zero.
std::int64_t trunc64(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}
// Areas are never negative; their total stops at the largest level rather than wrapping (a hostile
// file's intensities can fill a single area already).
std::int64_t addArea(std::int64_t total, std::int64_t area) {
    return total > std::numeric_limits<std::int64_t>::max() - area ? std::numeric_limits<std::int64_t>::max()
                                                                   : total + area;
}
std::uint32_t low32(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }
int truncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

INT_PEAK::INT_PEAK() = default;
INT_PEAK::~INT_PEAK() = default;

INTEGRATION::INTEGRATION(int first, int end, std::span<const double> intensity, PointTimes times,
                         platform::ColorRef traceColor, unsigned base, Form form)
    : TraceColor(traceColor) {
    // The point range is cut to the data really given: [first, end) must index both arrays.
    const int available = static_cast<int>(std::min<std::size_t>(
        std::min(intensity.size(), times.at.size()), static_cast<std::size_t>(std::numeric_limits<int>::max() - 1)));
    FirstPoint = std::clamp(first, 0, available);
    EndPoint = std::clamp(end, FirstPoint, available);
    Times = times.at;
    TimeMissing = std::move(times.missing);
    TimesPlaced = times.placed;
    TracePen = {platform::PenStyle::Solid, 1, TraceColor};
    LineColor = static_cast<platform::ColorRef>(platform::profile().getInt(kIntegration, "color", 0));
    LinePen = {platform::PenStyle::Solid, 1, LineColor};
    try {
        Intensity.assign(static_cast<std::size_t>(EndPoint) + 1, 0.0);
        Baseline.assign(static_cast<std::size_t>(EndPoint) + 1, 0);
    } catch (const std::bad_alloc&) {
        Intensity.clear();
        Baseline.clear();
        m_usable = false;
        platform::ui().messageBox("integration I_Plot", "Mem Error");
        return;
    }
    // The lowest level is the integrated range's own: the plot's bottom (`base`, often 0) is met by
    // no point of a run whose background never reaches it, and the baseline would never leave it.
    double lowest = std::numeric_limits<double>::infinity();
    for (int k = FirstPoint; k < EndPoint; ++k) {
        const double v = intensity[static_cast<std::size_t>(k)];
        Intensity[static_cast<std::size_t>(k)] = v;
        if (v < lowest) lowest = v;
    }
    if (!(lowest < std::numeric_limits<double>::infinity()))
        MinIntensity = base;
    else
        MinIntensity = lowest <= 0 ? 0u : lowest >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(lowest);
    readSettings();
    CreateLabelFont();
    if (form == Form::Automatic) {
        ComputeBaseline();
        DetectPeaks();
    }
    ScaleFactor = 1.0f;
}

INTEGRATION::~INTEGRATION() {
    auto& p = platform::profile();
    p.writeInt(kIntegration, "AreaPercent", ValueMode);
    p.writeInt(kIntegration, "ScanRT", IdMode);
    p.writeInt(kIntegration, "Limits", LimitsMode);
    p.writeInt(kIntegration, "color", static_cast<int>(LineColor));
}

void INTEGRATION::readSettings() {
    auto& p = platform::profile();
    ValueMode = p.getInt(kIntegration, "AreaPercent", 0);
    IdMode = p.getInt(kIntegration, "ScanRT", 2);
    LimitsMode = p.getInt(kIntegration, "Limits", 1);
    ThresholdText = p.getString(kGlobals, "Integration Threshold", "0.5");
    OnTimeText = p.getString(kGlobals, "Integration On Time", "2");
    OffTimeText = p.getString(kGlobals, "Integration Off Time", "100");
    Threshold = static_cast<float>(platform::typedDouble(ThresholdText));
    OnTime = static_cast<float>(platform::typedDouble(OnTimeText) * 60000);
    OffTime = static_cast<float>(platform::typedDouble(OffTimeText) * 60000);
    DrawBaseline = p.getInt(kGlobals, "Integration BaseLine", 0);
    DecimalPlacesText = p.getString(kGlobals, "Decimal Places", "2");
    NoSecondsRT = p.getInt(kGlobals, "No Seconds RT", 1) != 0;
    ShowUnits = p.getInt(kGlobals, "Peak Font Units", 0) != 0;
    LabelColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Peak Font color", 0));
    ValueColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Area Percent Font color", 0));
}

void INTEGRATION::ReloadSettings() {
    auto& p = platform::profile();
    DecimalPlacesText = p.getString(kGlobals, "Decimal Places", "2");
    NoSecondsRT = p.getInt(kGlobals, "No Seconds RT", 1) != 0;
    DrawBaseline = p.getInt(kGlobals, "Integration BaseLine", 0);
    ThresholdText = p.getString(kGlobals, "Integration Threshold", "5");
    OnTimeText = p.getString(kGlobals, "Integration On Time", "2");
    OffTimeText = p.getString(kGlobals, "Integration Off Time", "100");
    Threshold = static_cast<float>(platform::typedDouble(ThresholdText));
    OnTime = static_cast<float>(platform::typedDouble(OnTimeText) * 60000);
    OffTime = static_cast<float>(platform::typedDouble(OffTimeText) * 60000);
    BuildReportTable();
}

void INTEGRATION::Relabel() {
    auto& p = platform::profile();
    DecimalPlacesText = p.getString(kGlobals, "Decimal Places", "2");
    NoSecondsRT = p.getInt(kGlobals, "No Seconds RT", 1) != 0;
    ShowUnits = p.getInt(kGlobals, "Peak Font Units", 0) != 0;
    CreateLabelFont();
    for (auto& peak : Peaks) FindApex(*peak);
}

void INTEGRATION::CreateLabelFont() {
    auto& p = platform::profile();
    LabelFont = readProfileFont(kGlobals, "Peak");
    VerticalLabels = p.getInt(kGlobals, "Peak Font Vertical", 0) != 0;
    LabelColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Peak Font color", 0));
    if (VerticalLabels) {
        const int angle = platform::leadingInt(p.getString(kGlobals, "FontAngle", "90"));
        const int tenths = angle > 214748364 ? 2147483640 : angle < -214748364 ? -2147483640 : angle * 10;
        LabelFont.Escapement = LabelFont.Orientation = tenths;
    } else {
        LabelFont.Escapement = LabelFont.Orientation = 0;
    }
}

void INTEGRATION::CreatePrinterLabelFont(int logPixelsY) {
    PrinterLabelFont = printerFont(LabelFont, platform::profile().getInt(kGlobals, "Peak Font pointsize", 12), logPixelsY);
}

void INTEGRATION::DeleteAllPeaks() {
    ReportedPeaks.clear();
    Peaks.clear();
    Current = nullptr;
    TotalArea = 0;
    ReportedArea = 0;
}

void INTEGRATION::Reintegrate() {
    DeleteAllPeaks();
    ComputeBaseline();
    DetectPeaks();
}

namespace {
// The lowest valley bottom of [first, end): a bottom is the point before a rise that follows a fall,
// compared as the baseline pass compares (each point with the previous one truncated).
std::optional<std::int64_t> lowestValleyBottom(const std::vector<double>& y, int first, int end) {
    std::optional<std::int64_t> lowest;
    if (end <= first) return lowest;
    std::int64_t prev = trunc64(y[static_cast<std::size_t>(first)]);
    int falls = 0;
    for (int i = first; i < end; ++i) {
        const double v = y[static_cast<std::size_t>(i)];
        if (v > static_cast<double>(prev) && falls > 0) {
            const std::int64_t bottom = trunc64(y[static_cast<std::size_t>(i - 1)]);
            if (!lowest || bottom < *lowest) lowest = bottom;
            falls = 0;
        } else if (v < static_cast<double>(prev)) {
            ++falls;
        }
        prev = trunc64(v);
    }
    return lowest;
}
}  // namespace

void INTEGRATION::ComputeBaseline() {
    if (!m_usable || EndPoint <= FirstPoint) return;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    // Until the trace has come down to its lowest valley the level is the running minimum; from that
    // valley on it steps from valley bottom to valley bottom. A lowest point that is no valley (the
    // first or last point) would never be met in one, so the lowest valley counts.
    const std::optional<std::int64_t> lowestValley = lowestValleyBottom(Intensity, FirstPoint, EndPoint);
    std::int64_t level = trunc64(Intensity[at(FirstPoint)]);
    Baseline[at(FirstPoint)] = level;
    std::int64_t prev = level;
    int falls = 0;
    bool pastLowestValley = false;
    for (int i = FirstPoint; i < EndPoint; ++i) {
        const double v = Intensity[at(i)];
        if (v > static_cast<double>(prev)) {
            if (falls > 0) {
                // The previous point was the bottom of a valley.
                const std::int64_t bottom = trunc64(Intensity[at(i - 1)]);
                if (lowestValley && bottom == *lowestValley) pastLowestValley = true;
                // Each valley sets the level up to the next one: a peak's baseline then runs from the
                // valley before it to the valley after it, on a background that rises or falls. Earlier
                // levels are not pulled down to a later, lower valley, which would lay a falling
                // background's last valley under every peak before it.
                level = pastLowestValley ? bottom : std::min(Baseline[at(i - 1)], bottom);
                falls = 0;
            }
        } else if (v < static_cast<double>(prev)) {
            ++falls;
            if (!pastLowestValley && v < static_cast<double>(level)) level = trunc64(v);
        }
        Baseline[at(i)] = level;
        prev = trunc64(v);
        if (v == static_cast<double>(MinIntensity)) ReachedMinimum = 1;
    }
}

void INTEGRATION::DetectPeaks() {
    if (!m_usable) return;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    if (EndPoint <= FirstPoint) {
        BuildReportTable();
        return;
    }
    const std::int64_t step = trunc64(static_cast<double>(MinIntensity) * 0.2);
    int rises = 0, falls = 0;
    auto building = std::make_unique<INT_PEAK>();
    building->Start = FirstPoint;
    building->StartBase = low32(Baseline[at(FirstPoint)]);
    building->StartTime = Times[at(FirstPoint)];
    Current = building.get();

    auto open = [&](int i) {
        building->Start = std::max(i - rises - 1, FirstPoint);
        building->StartTime = Times[at(building->Start)];
        building->StartBase = low32(Baseline[at(i)]);
    };
    auto close = [&](int i) {
        building->End = i - 1;
        building->EndBase = low32(Baseline[at(i)]);
        building->EndTime = Times[at(i - 1)];
        if (building->End <= building->Start) return;  // never happens with the counters; kept safe
        ComputeArea(*building);
        FindApex(*building);
        Peaks.push_back(std::move(building));
        building = std::make_unique<INT_PEAK>();
        building->Start = i - 1;
        building->StartTime = Times[at(i - 1)];
        building->StartBase = low32(Baseline[at(i)]);
        Current = building.get();
    };

    for (int i = FirstPoint + 1; i < EndPoint; ++i) {
        const std::int64_t p = trunc64(Intensity[at(i - 1)]);
        const double v = Intensity[at(i)];
        if (v > static_cast<double>(p + step)) {
            if (falls >= 2) close(i);
            ++rises;
            falls = 0;
        } else if (v < static_cast<double>(p - step)) {
            if (rises >= 2) open(i);
            ++falls;
            rises = 0;
        } else if (v > static_cast<double>(p)) {
            ++rises;
            if (falls >= 3) close(i);
            falls = 0;
        } else if (v < static_cast<double>(p)) {
            ++falls;
            if (rises >= 3) open(i);
            rises = 0;
        }
    }
    building.reset();  // the unfinished peak
    Current = nullptr;
    BuildReportTable();
}

namespace {
// The level of a peak's baseline at point k: the straight line from its start to its end, with the
// slope a whole number of levels a point.
std::int64_t baseAt(const INT_PEAK& peak, int k) {
    const std::int64_t span = peak.End - peak.Start;
    const std::int64_t slope =
        span > 0 ? (static_cast<std::int64_t>(peak.EndBase) - static_cast<std::int64_t>(peak.StartBase)) / span : 0;
    return static_cast<std::int64_t>(peak.StartBase) + (k - peak.Start) * slope;
}
}  // namespace

void INTEGRATION::ComputeArea(INT_PEAK& peak) {
    peak.Area = 0;
    for (int k = peak.Start; k < peak.End; ++k) {
        const double b = static_cast<double>(baseAt(peak, k));
        const double v = Intensity[static_cast<std::size_t>(k)];
        if (b <= v) peak.Area = trunc64(static_cast<double>(peak.Area) + (v - b));
    }
    TotalArea = addArea(TotalArea, peak.Area);
}

void INTEGRATION::FindApex(INT_PEAK& peak) const {
    peak.ApexScan = 0;
    peak.Height = 0;
    peak.ApexTime = 0;
    std::int64_t highest = 0;
    for (int k = peak.Start; k < peak.End; ++k) {
        const double v = Intensity[static_cast<std::size_t>(k)];
        if (v > static_cast<double>(highest)) {
            highest = trunc64(v);
            peak.ApexScan = k + 1;
            peak.Height = highest;
            peak.ApexTime = timeAt(k);
        }
    }
    peak.RtLabel = ApexLabel(peak);
}

std::string INTEGRATION::ApexLabel(const INT_PEAK& peak) const {
    // The place a point without a time stands at is no time of the file: its scan names it.
    if (!TimeStated(peak.ApexScan - 1)) return "scan " + std::to_string(peak.ApexScan);
    return FormatRtLabel(peak.ApexTime);
}

std::string INTEGRATION::FormatRtLabel(std::uint32_t apexTime) const {
    if (!NoSecondsRT)
        return platform::cformat("%u:%02u", apexTime / 60000u, (apexTime % 60000u) / 1000u).substr(0, 27);
    // The decimals come from the settings: bounded so the text stays a label (it is cut to 27 anyway).
    const int decimals = std::clamp(platform::leadingInt(DecimalPlacesText), 0, 27);
    const float minutes = static_cast<float>(apexTime) / 60000.0f;
    return platform::cformat("%3.*f", decimals, static_cast<double>(minutes)).substr(0, 27);
}

bool INTEGRATION::InWindow(const INT_PEAK& peak) const {
    // A window of times cannot leave out a peak that has neither a time nor a place among times.
    if (!TimesPlaced && !TimeStated(peak.ApexScan - 1)) return true;
    const float t = static_cast<float>(peak.ApexTime);
    return OnTime < t && t < OffTime;
}

namespace {
// A share in percent, single precision; with a total of 0 every area is 0 too: no percent is
// finite and nothing is reported.
float percentOf(std::int64_t area, std::int64_t total) {
    if (total == 0) return std::numeric_limits<float>::quiet_NaN();
    return 100.0f * static_cast<float>(area) / static_cast<float>(total);
}
}  // namespace

void INTEGRATION::BuildReportTable() {
    ReportedPeaks.clear();
    TableCount = 0;
    // The threshold weighs each peak against the peaks of the time window; a peak outside it
    // is in no total and has no percent.
    std::int64_t windowArea = 0;
    for (const auto& peak : Peaks)
        if (InWindow(*peak)) windowArea = addArea(windowArea, peak->Area);
    for (auto& peak : Peaks) {
        peak->AreaPercent = InWindow(*peak) ? percentOf(peak->Area, windowArea) : 0.0f;
        if (TableCount >= kTableRows || !InWindow(*peak) || !(peak->AreaPercent > Threshold)) continue;
        ReportedPeaks.push_back(peak.get());
        ++TableCount;
    }
    // What is listed adds up to 100 %: each reported percent is a share of the reported peaks.
    ReportedArea = 0;
    for (const INT_PEAK* peak : ReportedPeaks) ReportedArea = addArea(ReportedArea, peak->Area);
    for (int r = 0; r < kTableRows; ++r) {
        const bool filled = r < TableCount;
        INT_PEAK* peak = filled ? ReportedPeaks[static_cast<std::size_t>(r)] : nullptr;
        if (peak) peak->AreaPercent = percentOf(peak->Area, ReportedArea);
        TableScan[r] = peak ? peak->ApexScan : 0;
        TableStart[r] = peak ? peak->Start : 0;
        TableAreaPercent[r] = peak ? peak->AreaPercent : 0;
        TableTime[r] = peak ? static_cast<int>(peak->ApexTime) : 0;
    }
}

int INTEGRATION::clampPoint(int index) const {
    return std::clamp(index, FirstPoint, std::max(FirstPoint, EndPoint - 1));
}

std::uint32_t INTEGRATION::timeAt(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < Times.size() ? Times[static_cast<std::size_t>(index)] : 0u;
}

void INTEGRATION::BeginManualPeak(int start, std::uint32_t startBase, std::uint32_t startTime) {
    m_pending = std::make_unique<INT_PEAK>();
    m_pending->Start = start;
    m_pending->StartBase = startBase;
    m_pending->StartTime = startTime;
    Current = m_pending.get();
}

void INTEGRATION::AddManualPeak(int end, std::uint32_t endBase, std::uint32_t endTime) {
    if (!m_pending) return;
    std::unique_ptr<INT_PEAK> peak = std::move(m_pending);
    Current = nullptr;
    if (!m_usable || EndPoint <= FirstPoint) return;
    peak->End = end;
    peak->EndBase = endBase;
    peak->EndTime = endTime;
    if (peak->End < peak->Start) {
        std::swap(peak->Start, peak->End);
        std::swap(peak->StartBase, peak->EndBase);
        std::swap(peak->StartTime, peak->EndTime);
    }
    // The view's indexes can lie beyond the trace (a drag past its ends): keep them on its points.
    if (const int s = clampPoint(peak->Start); s != peak->Start) {
        peak->Start = s;
        peak->StartTime = timeAt(s);
    }
    if (const int e = clampPoint(peak->End); e != peak->End) {
        peak->End = e;
        peak->EndTime = timeAt(e);
    }
    if (peak->End == peak->Start) ++peak->End;  // still inside: the arrays hold EndPoint+1 entries
    FindApex(*peak);
    ComputeArea(*peak);
    if (peak->Area == 0) return;

    // A peak counts its points from Start up to, not including, End; its end point is where the
    // next one may start, as a valley is shared by the two found peaks beside it. The new peak takes
    // its points from the peaks already there (found, or set by hand before), so that no point is
    // counted twice: a peak ending strictly inside it goes, and so does one whose apex it covers
    // (the same compound, marked again); any other peak it overlaps keeps the points on its apex's
    // side of the new one, ending on the new peak's start or starting on its end, with its baseline
    // as it was there. A peak it lies within keeps only that side; one left without a point goes.
    INT_PEAK* added = peak.get();
    const int from = added->Start, to = added->End;
    ReportedPeaks.clear();  // it may point at records removed here; the report is rebuilt below
    for (std::size_t i = 0; i < Peaks.size();) {
        INT_PEAK& old = *Peaks[i];
        const int apex = old.ApexScan - 1;
        const bool endsInside = old.EndTime > added->StartTime && old.EndTime < added->EndTime;
        const bool apexCovered = apex >= from && apex < to;
        bool goes = endsInside || apexCovered;
        if (!goes && old.Start < to && from < old.End) {
            if (apex < from) {
                old.EndBase = low32(baseAt(old, from));
                old.End = from;
                old.EndTime = timeAt(from);
            } else {
                old.StartBase = low32(baseAt(old, to));
                old.Start = to;
                old.StartTime = timeAt(to);
            }
            goes = old.End <= old.Start;
            if (!goes) {
                ComputeArea(old);
                const int apexBefore = old.ApexScan;
                FindApex(old);
                // An apex spectrum of another scan no longer belongs to it.
                if (old.ApexScan != apexBefore) old.Spectrum.reset();
            }
        }
        if (goes)
            Peaks.erase(Peaks.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // Every peak left lies before the new one or after it: it goes before the first after it.
    std::size_t insertAt = 0;
    while (insertAt < Peaks.size() && Peaks[insertAt]->Start < to) ++insertAt;
    Peaks.insert(Peaks.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(peak));
    TotalArea = 0;
    for (const auto& p : Peaks) TotalArea = addArea(TotalArea, p->Area);
    Current = added;

    const std::int64_t span = added->End - added->Start;
    const std::int64_t slope =
        (static_cast<std::int64_t>(added->EndBase) - static_cast<std::int64_t>(added->StartBase)) / span;
    Baseline[static_cast<std::size_t>(added->Start)] = added->StartBase;
    for (int k = added->Start + 1; k < added->End; ++k)
        Baseline[static_cast<std::size_t>(k)] = Baseline[static_cast<std::size_t>(k - 1)] + slope;
    Baseline[static_cast<std::size_t>(added->End)] = added->EndBase;
    BuildReportTable();
}

void INTEGRATION::SetScaleFactor(float factor) {
    if (!(factor > 0) || !(ScaleFactor > 0) || factor == ScaleFactor) return;
    const double ratio = static_cast<double>(factor) / ScaleFactor;
    const auto level = [&](std::uint32_t v) {
        const double scaled = v * ratio;
        return scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(scaled);
    };
    for (double& v : Intensity) v *= ratio;
    for (std::int64_t& b : Baseline) b = trunc64(static_cast<double>(b) * ratio);
    TotalArea = 0;
    for (auto& p : Peaks) {
        p->StartBase = level(p->StartBase);
        p->EndBase = level(p->EndBase);
        p->Height = trunc64(static_cast<double>(p->Height) * ratio);
        p->Area = trunc64(static_cast<double>(p->Area) * ratio);
        TotalArea = addArea(TotalArea, p->Area);
    }
    ReportedArea = 0;
    for (const INT_PEAK* p : ReportedPeaks) ReportedArea = addArea(ReportedArea, p->Area);
    MinIntensity = level(MinIntensity);
    ScaleFactor = factor;
}

bool INTEGRATION::RemovePeak(const INT_PEAK* peak) {
    for (auto it = Peaks.begin(); it != Peaks.end(); ++it) {
        if (it->get() != peak) continue;
        TotalArea -= (*it)->Area;
        ReportedPeaks.clear();
        Peaks.erase(it);
        Current = nullptr;
        BuildReportTable();
        return true;
    }
    return false;
}

bool INTEGRATION::RemovePeakByLabel(std::string_view label) {
    for (auto& p : Peaks)
        if (p->RtLabel.view() == label) return RemovePeak(p.get());
    return false;
}

// ---- Labels and drawing ----

std::string INTEGRATION::LabelLine1(const INT_PEAK& peak) const {
    switch (IdMode) {
        case 1: return std::to_string(peak.ApexScan);
        case 2: return peak.RtLabel.str() + (ShowUnits && TimeStated(peak.ApexScan - 1) ? " min " : "");
        default: return {};
    }
}

std::string INTEGRATION::LabelLine2(const INT_PEAK& peak) const {
    switch (ValueMode) {
        case 1: return ' ' + platform::gcvt(peak.AreaPercent, 3) + " %";
        case 2: return " A=" + std::to_string(peak.Area);
        case 3: return " BP=" + platform::gcvt(peak.BasePeakMass, 3);
        case 4: {
            if (!peak.Spectrum) return " ";
            // The name field holds the primary name followed by "$$"-separated synonyms.
            const std::string_view name = peak.Hit.name.view();
            return ' ' + std::string(name.substr(0, name.find("$$")));
        }
        case 5: return peak.Spectrum ? peak.Hit.formula.str() : std::string();
        default: return {};
    }
}

void INTEGRATION::DrawByScan(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                             unsigned yMin, int firstShown, bool forPrinter, double yOffset, int logPixelsY) {
    draw(dc, false, left, right, top, bottom, xScale, yScale, yMin, firstShown, forPrinter, 0, yOffset, logPixelsY);
}

void INTEGRATION::DrawByTime(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                             unsigned yMin, int firstShown, bool forPrinter, unsigned timeOrigin, double yOffset,
                             int logPixelsY) {
    draw(dc, true, left, right, top, bottom, xScale, yScale, yMin, firstShown, forPrinter, timeOrigin, yOffset,
         logPixelsY);
}

void INTEGRATION::draw(platform::Canvas& dc, bool byTime, int left, int right, int top, int bottom, float xScale,
                       float yScale, unsigned yMin, int firstShown, bool forPrinter, unsigned timeOrigin,
                       double yOffset, int logPixelsY) {
    LabelBoxes.clear();
    if (!m_usable) return;
    using platform::Point;
    const double origin = byTime ? static_cast<double>(timeOrigin) : static_cast<double>(firstShown);
    const auto X = [&](double pos) { return truncInt((pos - origin) * xScale + left); };
    const auto yFree = [&](double v) {
        return truncInt(bottom - ((v - static_cast<double>(yMin)) + yOffset) * yScale);
    };
    const auto Y = [&](double v) {
        if (v < static_cast<double>(yMin)) return bottom;
        return std::max(yFree(v), top);
    };
    const auto at = [](int i) { return static_cast<std::size_t>(i); };

    if (LimitsMode == 2) LinePen = {platform::PenStyle::Solid, 1, LineColor};
    dc.setPen(LinePen);
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    if (VerticalLabels)
        dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    else
        dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Bottom);
    const LogFont* font = &LabelFont;
    if (dc.isPrinting() || forPrinter) {
        CreatePrinterLabelFont(logPixelsY);
        font = &PrinterLabelFont;
    }
    dc.setFont(font->canvasFont());

    std::vector<const INT_PEAK*> list;
    if (byTime) {
        list.assign(ReportedPeaks.begin(), ReportedPeaks.end());
    } else {
        for (const auto& p : Peaks) list.push_back(p.get());
    }

    for (const INT_PEAK* pk : list) {
        const INT_PEAK& peak = *pk;
        if (!(peak.AreaPercent >= Threshold)) continue;
        if (peak.Start < FirstPoint || peak.End > EndPoint || peak.End <= peak.Start) continue;
        const int sx = X(byTime ? static_cast<double>(peak.StartTime) : peak.Start);
        const int ex = X(byTime ? static_cast<double>(peak.EndTime) : peak.End);
        bool inside = true;
        if (LimitsMode >= 1) {
            inside = false;
            if (sx >= left + 1 && sx <= right) {
                dc.moveTo({sx, Y(Intensity[at(peak.Start)])});
                dc.lineTo({sx, Y(peak.StartBase)});
                if (ex <= right) {
                    if (static_cast<double>(peak.EndBase) < static_cast<double>(yMin))
                        dc.moveTo({ex, bottom});
                    else
                        dc.lineTo({ex, Y(peak.EndBase)});
                    dc.lineTo({ex, Y(Intensity[at(peak.End)])});
                    inside = true;
                }
            }
        }
        if (LimitsMode == 2 && inside && peak.End - peak.Start <= 200) {
            std::vector<Point> trace;
            int prevX = 0, prevTop = 0, prevBase = 0;
            for (int k = peak.Start; k <= peak.End; ++k) {
                const int x = X(byTime ? static_cast<double>(timeAt(k)) : k);
                const double iv = Intensity[at(k)];
                const double bv = static_cast<double>(Baseline[at(k)]);
                const int ty = Y(iv), by = Y(bv);
                if (bv <= iv) dc.line({x, ty}, {x, by});
                if (k > peak.Start && x - prevX > 1) {
                    // Columns between two samples: interpolate the trace and the baseline heights.
                    for (int c = prevX + 1; c < x; ++c) {
                        const double f = static_cast<double>(c - prevX) / (x - prevX);
                        const int cy = std::max(top, truncInt(prevTop + (ty - prevTop) * f));
                        const int cb = truncInt(prevBase + (by - prevBase) * f);
                        if (cy < cb) dc.line({c, cy}, {c, cb});
                    }
                }
                prevX = x;
                prevTop = ty;
                prevBase = by;
                trace.push_back({x, ty});
            }
            dc.setPen(TracePen);
            dc.polyline(trace);
            dc.setPen(LinePen);
        }
        if (!inside) continue;
        int ax = 0;
        if (byTime) {
            ax = X(static_cast<double>(peak.ApexTime));
            if (ax < left + 1 || ax > right) continue;
        } else {
            ax = X(peak.ApexScan);
        }
        drawLabel(dc, peak, ax, yFree(static_cast<double>(peak.Height)), top);
    }

    if (DrawBaseline) {
        std::vector<Point> pts{{left, bottom}};
        for (int k = std::max(firstShown, FirstPoint); k < EndPoint; ++k) {
            const int x = byTime ? truncInt(left + (static_cast<double>(timeAt(k)) - timeOrigin) * xScale)
                                 : truncInt(left + static_cast<double>(k - firstShown) * xScale);
            if (x > right) break;
            const double level = static_cast<double>(Baseline[at(k)]) - static_cast<double>(yMin) + std::trunc(yOffset);
            pts.push_back({x, std::max(top, truncInt(bottom - level * yScale))});
        }
        dc.polyline(pts);
    }
}

void INTEGRATION::drawLabel(platform::Canvas& dc, const INT_PEAK& peak, int x, int y, int top) {
    const std::string line1 = LabelLine1(peak);
    const std::string line2 = LabelLine2(peak);
    const platform::Size s1 = line1.empty() ? platform::Size{} : dc.textExtent(line1);
    const platform::Size s2 = line2.empty() ? platform::Size{} : dc.textExtent(line2);
    platform::Point at1{x, y}, at2;
    // A leader belongs to its label: other texts keep clear of the box it crosses.
    const auto leader = [&](platform::Point from, platform::Point to) {
        dc.line(from, to);
        LabelBoxes.push_back({std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                              std::max(from.y, to.y) + 1});
    };
    if (!VerticalLabels) {
        const int h1 = s1.cy;
        const int H = s1.cy + s2.cy;
        const int W = std::max(s1.cx, s2.cx);
        if (y - top <= H) {
            // No room above the apex: a leader line to labels set below the top edge.
            const platform::Point from = y <= top ? platform::Point{x + 2, top + 1} : platform::Point{x + 1, y};
            leader(from, {x + h1, top + H + h1 - H / 2});
            at1 = {x + W / 2 + h1, top + H + h1};
        }
        at2 = {at1.x, at1.y - h1};
    } else {
        const int h1 = s1.cy;
        const int H = s1.cx + s2.cx;
        const int W = h1;
        at1 = {x - h1 / 2, y};
        if (y - top <= H) {
            leader({x, y}, {x + W / 2, top + H / 2});
            at1 = {x + W, top + H + W};
        }
        at2 = {at1.x, at1.y - s1.cx};
    }
    // A level line is bottom-centred on its point; a turned one reads upwards from it.
    const auto box = [this](platform::Point at, platform::Size s) {
        return VerticalLabels ? platform::Rect{at.x, at.y - s.cx, at.x + s.cy, at.y}
                              : platform::Rect{at.x - s.cx / 2, at.y - s.cy, at.x + (s.cx + 1) / 2, at.y};
    };
    if (!line1.empty()) {
        dc.setTextColor(LabelColor);
        dc.textOut(at1, line1);
        LabelBoxes.push_back(box(at1, s1));
    }
    if (!line2.empty()) {
        dc.setTextColor(ValueColor);
        dc.textOut(at2, line2);
        LabelBoxes.push_back(box(at2, s2));
    }
}
