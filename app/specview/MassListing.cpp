/*
 * Turns a spectrum's peaks into listing rows and into the lines of text shown above them. The
 * constructor works out each peak's percentage of the base peak; fill compares these numbers with
 * the threshold and gives the list model peak indices instead of text. When the list asks for a
 * cell, cells formats the block of neighbours it lies in and keeps it. A new threshold therefore
 * reuses both the percentages and the formatted blocks. The information lines and the ion-plot
 * request work without the rows.
 */
#include "app/specview/MassListing.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "app/core/CKestrum32Doc.h"
#include "platform/DisplayText.h"
#include "platform/Text.h"

namespace specview {

namespace {

constexpr std::size_t kNamePiece = 70;

std::string padded(std::string text, int width) {
    // Like printf's width this is a minimum: a text that is already as long comes back uncut.
    if (text.size() < static_cast<std::size_t>(width)) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

// printf's "%<width>.<precision>f" without its locale switch: a profile spectrum formats 4 cells a
// point, and to_chars writes the same digits.
std::string fixed(double value, int precision, int width) {
    char buffer[512];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    // to_chars reports an error when the digits do not fit the buffer. The largest double has 309
    // digits before the point, so at four decimals the buffer is enough.
    if (r.ec != std::errc()) return platform::cformat("%*.*f", width, precision, value);
    return padded(std::string(buffer, r.ptr), width);
}

// The run's and the entry's texts are UTF-8 already: the reader and the library converted them as
// they read them.
void dataSpectrumLines(const ListedSpectrum& s, std::vector<std::string>& out) {
    const MS_FILE& r = *s.dataFile;
    out.push_back("File : " + dataFilePath(r));
    const std::pair<const char*, std::string_view> texts[] = {
        {"Title : ", r.RunTitle.view()},         {"Misc Info : ", r.MiscInfo.view()},
        {"Date Run : ", r.DateInjected.view()},  {"Operator : ", r.Operator.view()},
        {"Method   : ", r.MethodFile.view()},    {"Instrument: ", r.Instrument.view()},
        {"Inlet     : ", r.Inlet.view()},
    };
    for (const auto& [label, text] : texts)
        if (!text.empty()) out.push_back(label + std::string(text));
    // A non-zero LastScan takes the caller's title; otherwise the line is built from the current
    // scan's number.
    std::string scan = r.LastScan != 0 ? s.titleText : "Scan # : " + std::to_string(r.CurrentScan);
    if (!s.subtracted.empty()) scan += "    " + s.subtracted;
    out.push_back(scan + "      No of Peaks : " + std::to_string(s.peaks.size()));
}

void libraryEntryLines(const LibEntryHeader& e, std::vector<std::string>& out) {
    // The entry's number as the hit window's title and the hit list name it.
    out.push_back("Mass Spectral Library : " + e.libraryName.str() + "    Entry No  : " + std::to_string(e.entryNumber));
    // A long name in pieces of kNamePiece characters, never splitting one.
    std::string_view name = e.name.view();
    // A name of 150 characters gives lines of 70, 70 and 10, with the label on the first; an empty
    // name gives no line. remove_prefix counts bytes, hence the piece's size and not kNamePiece.
    for (bool first = true; !name.empty(); first = false) {
        const std::string_view piece = platform::firstUtf8Characters(name, kNamePiece);
        out.push_back((first ? "Lib Match  : " : std::string(11, ' ')) + std::string(piece));
        name.remove_prefix(piece.size());
    }
    out.push_back("Formula   : " + e.formula.str() + "    Mwt  : " + e.weightText() +
                  "    CAS No : " + std::to_string(e.casNumber));
    out.push_back("Comp ID  : " + e.companyId.str());
    out.push_back("Misc Info : " + e.info.str());
    out.push_back("Number of Peaks: " + std::to_string(e.peakCount));
}

}  // namespace

std::string dataFilePath(const MS_FILE& reader) {
    // The header field is cut at its capacity, on a character boundary; the path the reader was
    // opened with is whole.
    const std::string_view field = reader.FullPath.view();
    std::string whole = platform::displayName(reader.Path());
    // The opened path is used only when it is longer and begins with the field, so that it is the
    // same path with its tail restored. If the two differ otherwise, the header's text is shown.
    if (whole.size() > field.size() && whole.starts_with(field)) return whole;
    return std::string(field);
}

float relativeIntensity(double abundance, double maxAbundance) {
    // Without a base peak there is nothing to be relative to: every peak reads 0.
    if (maxAbundance == 0) return 0.0f;
    // The rounding steps are part of the result: merging them can change the last digit and move a
    // peak across the threshold. An abundance of 250 against 1000 gives 0.25, then 25.
    const float quotient = static_cast<float>(static_cast<double>(static_cast<float>(abundance)) / maxAbundance);
    return quotient * 100.0f;
}

float thresholdValue(std::string_view text) { return static_cast<float>(platform::typedDouble(text)); }

// The order must match the four strings built in MassListingRows::cells, which are picked by
// column number.
const std::array<MassListingColumn, 4> kMassListingColumns = {{
    {"Peak#", "Peak#", kestrum::SortKind::Int},
    {"Mass", "Mass         ", kestrum::SortKind::Float},
    {"Abs intensities", "Absolute intensities", kestrum::SortKind::Float},
    {"Relative Intensities", "Relative Intensities", kestrum::SortKind::Float},
}};

// The block count is rounded up: 130 peaks need (130 + 63) / 64 = 3 blocks, and no peaks need
// none. The percentages are computed at once because fill has to compare them all.
MassListingRows::MassListingRows(const ListedSpectrum& spectrum)
    : m_peaks(spectrum.peaks), m_dataSpectrum(spectrum.isDataSpectrum()),
      m_blocks((spectrum.peaks.size() + kBlock - 1) / kBlock) {
    m_relative.reserve(m_peaks.size());
    for (const MS_PEAK& p : m_peaks) m_relative.push_back(relativeIntensity(p.Abundance, spectrum.maxAbundance));
}

// The returned reference outlasts later calls: m_blocks keeps its size after construction, and a
// filled block is not replaced.
const std::array<std::string, 4>& MassListingRows::cells(std::size_t peak) const {
    if (peak >= m_peaks.size()) throw std::out_of_range("no such peak in the listing");
    auto& block = m_blocks[peak / kBlock];
    if (!block) {
        // m/z as "%9.5f" for a data spectrum, "%5.0f" for a library entry, from the digits the
        // float holds (280.90000, not 280.89999); intensities as "%6.4f".
        block = std::make_unique<Cells[]>(kBlock);
        // Peak 130 lies in block 2, which starts at 128, so it takes slot 2. In the last block the
        // loop stops at the spectrum's end and the slots beyond stay empty strings.
        const std::size_t first = peak - peak % kBlock;
        for (std::size_t i = first; i < std::min(first + kBlock, m_peaks.size()); ++i) {
            const MS_PEAK& p = m_peaks[i];
            block[i - first] = {std::to_string(i + 1), padded(platform::floatFixed(p.Mass, m_dataSpectrum ? 5 : 0), m_dataSpectrum ? 9 : 5),
                                fixed(p.Abundance, 4, 6), fixed(m_relative[i], 4, 6)};
        }
    }
    return block[peak % kBlock];
}

const std::string& MassListingRows::cell(std::intptr_t peak, int column) const {
    static const std::string none;
    // Unlike cells, this answers a bad index with an empty string instead of throwing. The sign is
    // tested before the cast, which would turn a negative index into a huge one.
    if (peak < 0 || static_cast<std::size_t>(peak) >= m_peaks.size() || column < 0 || column >= 4) return none;
    return cells(static_cast<std::size_t>(peak))[static_cast<std::size_t>(column)];
}

void MassListingRows::fill(kestrum::ListModel& list, std::string_view thresholdText) const {
    const float threshold = thresholdValue(thresholdText);
    // A percentage equal to the threshold is listed. The same test counts the rows to reserve and
    // then picks them, so the two agree.
    const auto listed = [threshold](float relative) { return !(threshold > relative); };
    list.clearRows();
    list.setCellSource(this);
    list.reserveRows(static_cast<std::size_t>(std::count_if(m_relative.begin(), m_relative.end(), listed)));
    for (std::size_t i = 0; i < m_relative.size(); ++i)
        if (listed(m_relative[i])) list.addSourcedRow(static_cast<std::intptr_t>(i));
}

std::vector<std::string> massListingInfoLines(const ListedSpectrum& spectrum, std::string_view thresholdText) {
    std::vector<std::string> lines;
    // Without a data file the entry is dereferenced, so it must then point to a header.
    if (spectrum.isDataSpectrum())
        dataSpectrumLines(spectrum, lines);
    else
        libraryEntryLines(*spectrum.entry, lines);
    if (!thresholdText.empty()) lines.push_back("Peak Threshold: " + std::string(thresholdText));
    return lines;
}

IonRequestOutcome requestIonPlots(CKestrum32Doc& doc, std::span<const std::string> selectedMasses, int* requested) {
    // Reset first, so that the early return also leaves a defined count.
    if (requested) *requested = 0;
    if (selectedMasses.empty()) return IonRequestOutcome::NothingSelected;
    const int filled = doc.RequestIonPlots(selectedMasses);
    if (requested) *requested = filled;
    // With three masses selected and two slots filled, requested is 2 and the outcome is
    // SlotsFull.
    return filled < static_cast<int>(selectedMasses.size()) ? IonRequestOutcome::SlotsFull
                                                            : IonRequestOutcome::AllRequested;
}

}  // namespace specview
